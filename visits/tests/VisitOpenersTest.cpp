// The main window's ways into the visit editor: modes, captions, the visit
// list's filter for the time the editor is open, the empty list, the right
// a new hypertension visit needs, and the policy check that can keep a new
// visit from opening.
#include "visits/VisitOpeners.h"
#include "visits/tests/VisitEditorFixture.h"

#include "platform/db/dataset/DataSetProvider.h"

#include <QTimer>

using namespace visits;
using namespace visits::testing;

namespace {

// Runs `look` on the editor once it shows modally, then closes it; notes
// how often one showed.
class EditorWatch
{
public:
    explicit EditorWatch(std::function<void(TVisitsFM &)> look = {}) : m_look(std::move(look))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *editor = qobject_cast<TVisitsFM *>(QApplication::activeModalWidget());
            if (!editor || editor == m_last)
                return;
            m_last = editor;
            ++shown;
            if (m_look)
                m_look(*editor);
            editor->ExistingMode = 1;
            editor->close();
        });
        m_timer.start();
    }
    int shown = 0;

private:
    QTimer m_timer;
    std::function<void(TVisitsFM &)> m_look;
    TVisitsFM *m_last = nullptr;
};

class VisitOpenersTest : public VisitEditorTest
{
protected:
    void SetUp() override
    {
        VisitEditorTest::SetUp();
        addBooks();
    }
};

TEST_F(VisitOpenersTest, ViewOpenerCaptionsTheEditorAndOpensOnTheLastVisit)
{
    addVisit(10, 1, QDate(2024, 3, 1));
    addVisit(11, 1, QDate(2024, 3, 5));
    addVisit(12, 2, QDate(2024, 3, 10));
    openPatient();
    QString caption, idShown;
    int mode = -1, kind = -1;
    EditorWatch watch([&](TVisitsFM &e) {
        caption = e.windowTitle();
        idShown = e.stbVisitData->panelText(1);
        mode = e.ExistingMode;
        kind = e.VisitKind;
    });
    EXPECT_TRUE(OpenVisitEditor(nullptr, VisitOpener::ViewVisits));
    EXPECT_EQ(watch.shown, 1);
    EXPECT_EQ(caption, QStringLiteral("Регистрация посещений - Петров Иван Иванович"));
    EXPECT_EQ(idShown, QStringLiteral("12"));
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(VisitsFM, nullptr);
    EXPECT_EQ(dm->VisitEditor, nullptr);
}

TEST_F(VisitOpenersTest, EmptyListSaysThereAreNoVisitsWhateverTheRight)
{
    openPatient();
    for (bool right : {true, false}) {
        SCOPED_TRACE(right);
        CurrentUser.VISITS_EDIT = right;
        EditorWatch watch;
        EXPECT_FALSE(OpenVisitEditor(nullptr, VisitOpener::ViewVisits));
        EXPECT_EQ(watch.shown, 0);
        ASSERT_EQ(messages.records().size(), 1u);
        EXPECT_EQ(messages.records()[0].text, QStringLiteral("Посещений нет"));
        EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Сообщение"));
        EXPECT_EQ(VisitsFM, nullptr);
        messages.clear();
    }
}

TEST_F(VisitOpenersTest, PregnancyOpenerFiltersForItsTimeAndPutsTheOldFilterBack)
{
    addVisit(10, 1, QDate(2024, 3, 1), [](VisitRow &v) { v.set(QStringLiteral("VISIT_IS_PREG"), 1); });
    addVisit(11, 1, QDate(2024, 3, 5));
    openPatient();
    ClientDataSet *visits = dm->cdsVisit;
    const QString before = visits->Filter();
    ASSERT_EQ(before, QStringLiteral("VISIT_IS_AG = 1"));
    QString filter, caption;
    bool filtered = false;
    int count = 0, kind = -1;
    EditorWatch watch([&](TVisitsFM &e) {
        filter = visits->Filter();
        filtered = visits->Filtered();
        count = visits->RecordCount();
        caption = e.windowTitle();
        kind = e.VisitKind;
    });
    EXPECT_TRUE(OpenVisitEditor(nullptr, VisitOpener::PregnancyVisits));
    EXPECT_EQ(filter, QStringLiteral("VISIT_IS_PREG = 1"));
    EXPECT_TRUE(filtered);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(caption, QStringLiteral("Посещение беременной - Петров Иван Иванович"));
    EXPECT_EQ(visits->Filter(), before);
    EXPECT_FALSE(visits->Filtered());

    // An error on the way in puts the list back too.
    auto *source = dm->ProviderOf(dm->dataSet(QStringLiteral("cdsDispensary")))->DataSet();
    const QString statement = source->CommandText();
    source->SetCommandText(QStringLiteral("select * from NO_SUCH_TABLE where IDP = :PATIENT_ID"));
    EXPECT_ANY_THROW(OpenVisitEditor(nullptr, VisitOpener::PregnancyVisits));
    source->SetCommandText(statement);
    EXPECT_EQ(visits->Filter(), before);
    EXPECT_FALSE(visits->Filtered());
    EXPECT_EQ(VisitsFM, nullptr);
}

TEST_F(VisitOpenersTest, NewHypertensionVisitNeedsItsRight)
{
    addVisit(10, 1, QDate(2024, 3, 1));
    openPatient();
    CurrentUser.VISITS_AG_EDIT = false;
    EditorWatch watch;
    EXPECT_FALSE(OpenVisitEditor(nullptr, VisitOpener::AddAGVisit));
    EXPECT_EQ(watch.shown, 0);
    EXPECT_FALSE(dm->cdsVisit->Filtered());
}

TEST_F(VisitOpenersTest, MissingFullListKeepsTheNewVisitClosed)
{
    openPatient();
    dm->BackupPathTab = home.filePath(QStringLiteral("nowhere/tab.fdb"));
    ClientDataSet *initial = dm->dataSet(QStringLiteral("cdsInitialValues"));
    if (!initial->Active())
        initial->Open();
    initial->IsEmpty() ? initial->Append() : initial->Edit();
    initial->FieldByName(QStringLiteral("CHFULL")).SetAsInteger(1);
    initial->Post();
    EditorWatch watch;
    EXPECT_FALSE(OpenVisitEditor(nullptr, VisitOpener::NewVisit));
    EXPECT_EQ(watch.shown, 0);
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_TRUE(messages.records()[0].text.endsWith(QStringLiteral("full.dbf\" отсутствует!")));
}

} // namespace
