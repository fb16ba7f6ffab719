// The main window's ways into the visit editor: modes, captions, the visit
// list's filter for the time the editor is open, the empty list, the right
// a new hypertension visit needs, and the policy check that can keep a new
// visit from opening.
#include "visits/VisitOpeners.h"
#include "visits/RegisterVisits.h"
#include "core/Registry.h"
#include "visits/tests/VisitEditorFixture.h"

#include "platform/db/dataset/DataSetProvider.h"

#include <QComboBox>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

using namespace visits;
using namespace visits::testing;

namespace {

// Runs `look` on the editor once it shows modally, then closes it; notes
// how often one showed.
class EditorWatch
{
public:
    // Opening the editor blocks until it is closed, so the test cannot act on it from the next
    // statement. A timer keeps firing inside the modal loop and finds the editor there. The watch
    // must therefore exist before the opener is called, and stay alive until it returns.
    explicit EditorWatch(std::function<void(TVisitsFM &)> look = {}) : m_look(std::move(look))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *editor = qobject_cast<TVisitsFM *>(QApplication::activeModalWidget());
            // Other modal windows are passed over. The editor is remembered before `look` runs, so
            // a further tick during its work neither counts it twice nor calls `look` again.
            if (!editor || editor == m_last)
                return;
            m_last = editor;
            ++shown;
            if (m_look)
                m_look(*editor);
            // The mode is overwritten only after `look` has run, so `look` still sees the one the
            // opener chose. Closing ends the modal loop and lets the opener return.
            editor->ExistingMode = 1;
            editor->close();
        });
        m_timer.start();
    }
    // Stays 0 when an opener refuses or only asks, which is how the tests prove that no editor
    // appeared.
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
    // The values are copied out while the editor is open; once the opener returns, the editor can
    // no longer be asked.
    EditorWatch watch([&](TVisitsFM &e) {
        caption = e.windowTitle();
        idShown = e.stbVisitData->panelText(1);
        mode = e.ExistingMode;
        kind = e.VisitKind;
    });
    EXPECT_TRUE(OpenVisitEditor(nullptr, VisitOpener::ViewVisits));
    EXPECT_EQ(watch.shown, 1);
    EXPECT_EQ(caption, QStringLiteral("Регистрация посещений - Петров Иван Иванович"));
    // Visit 12 has the latest date, 10 March, and the editor stands on it.
    EXPECT_EQ(idShown, QStringLiteral("12"));
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(kind, 0);
    // Neither global pointer to the editor may outlive the opening.
    EXPECT_EQ(VisitsFM, nullptr);
    EXPECT_EQ(dm->VisitEditor, nullptr);
}

TEST_F(VisitOpenersTest, EmptyListOffersTheFirstVisitToWhoMayAddOne)
{
    openPatient();
    struct Case
    {
        VisitOpener opener;
        bool right;
        const char *text;
    };
    const Case cases[] = {
        {VisitOpener::ViewVisits, false, "Посещений нет"},
        {VisitOpener::ViewVisits, true, "Посещений пока нет. Добавить новое посещение?"},
        {VisitOpener::ViewAGVisits, false, "Посещений нет"},
        {VisitOpener::ViewAGVisits, true, "Диспанерных АГ-посещений нет. Добавить ?"},
        // The pregnancy visits ask whatever the right.
        {VisitOpener::PregnancyVisits, false, "Диспанерных посещений беременной нет. Добавить ?"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // One flag sets both rights, so each case is either a user who may add visits of both
        // sorts or one who may add neither.
        CurrentUser.VISITS_EDIT = CurrentUser.VISITS_AG_EDIT = c.right;
        // A question is expected with the right, or for the pregnancy visits without it. Only then
        // is an answer queued; the plain notice needs none. Both a No and the notice end with
        // false and no editor.
        const bool asked = c.right || c.opener == VisitOpener::PregnancyVisits;
        if (asked)
            messages.queueAnswer(platform::ui::MessageButton::No);
        EditorWatch watch;
        EXPECT_FALSE(OpenVisitEditor(nullptr, c.opener));
        EXPECT_EQ(watch.shown, 0);
        ASSERT_EQ(messages.records().size(), 1u);
        EXPECT_EQ(messages.records()[0].text, QString::fromUtf8(c.text));
        EXPECT_EQ(messages.records()[0].caption, asked ? QStringLiteral("Подтверждение") : QStringLiteral("Сообщение"));
        EXPECT_EQ(VisitsFM, nullptr);
        // Each case counts exactly one message, so the record is emptied before the next.
        messages.clear();
    }

    // Yes opens the editor on a new visit of the first case.
    CurrentUser.VISITS_EDIT = true;
    messages.queueAnswer(platform::ui::MessageButton::Yes);
    int mode = -1, handle = 0;
    bool inserting = false;
    // State and number are read before the cancel, which takes the dataset out of Insert. With no
    // earlier visit the new one gets F_HANDLE_ID 1.
    EditorWatch watch([&](TVisitsFM &e) {
        mode = e.ExistingMode;
        inserting = dm->cdsVisit->State() == platform::db::DataSetState::Insert;
        handle = dm->cdsVisit->FieldByName(QStringLiteral("F_HANDLE_ID")).AsInteger();
        e.acCancelExecute();
    });
    EXPECT_TRUE(OpenVisitEditor(nullptr, VisitOpener::ViewVisits));
    EXPECT_EQ(watch.shown, 1);
    EXPECT_EQ(mode, 0);
    EXPECT_TRUE(inserting);
    EXPECT_EQ(handle, 1);
    // Cancelled: nothing stays behind.
    EXPECT_TRUE(dm->cdsVisit->IsEmpty());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VISITS")), 0);
}

TEST_F(VisitOpenersTest, NewVisitCommandOpensTheEditorAdding)
{
    // One earlier visit with a RESULT is present, and the new visit gets F_HANDLE_ID 2, where the
    // empty list gave 1.
    addVisit(10, 1, QDate(2024, 3, 1), [](VisitRow &v) { v.set(QStringLiteral("RESULT"), 1); });
    openPatient();
    RegisterVisits(registry());
    int mode = -1, handle = 0;
    EditorWatch watch([&](TVisitsFM &e) {
        mode = e.ExistingMode;
        handle = dm->cdsVisit->FieldByName(QStringLiteral("F_HANDLE_ID")).AsInteger();
        e.acCancelExecute();
    });
    EXPECT_TRUE(registry().Run(QStringLiteral("acNewVisit"), nullptr));
    // This class adds no TearDown of its own, so the shared registry is emptied here, before the
    // checks.
    registry().Clear();
    EXPECT_EQ(watch.shown, 1);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(handle, 2);
}

TEST_F(VisitOpenersTest, PregnancyOpenerFiltersForItsTimeAndPutsTheOldFilterBack)
{
    addVisit(10, 1, QDate(2024, 3, 1), [](VisitRow &v) { v.set(QStringLiteral("VISIT_IS_PREG"), 1); });
    addVisit(11, 1, QDate(2024, 3, 5));
    openPatient();
    ClientDataSet *visits = dm->cdsVisit;
    // The dataset keeps filter text and the switch that applies it apart. Here the text is already
    // set while the filter is off, so both have to be put back: restoring the text alone would
    // leave the list filtered.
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
    // Of the two visits only visit 10 carries the pregnancy mark.
    EXPECT_EQ(count, 1);
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(caption, QStringLiteral("Посещение беременной - Петров Иван Иванович"));
    EXPECT_EQ(visits->Filter(), before);
    EXPECT_FALSE(visits->Filtered());

    // An error on the way in puts the list back too.
    auto *source = dm->ProviderOf(dm->dataSet(QStringLiteral("cdsDispensary")))->DataSet();
    const QString statement = source->CommandText();
    // A statement on a table that does not exist makes the dispensary list fail to open, so the
    // opener leaves by an exception instead of returning. The real statement is put back before
    // the checks.
    source->SetCommandText(QStringLiteral("select * from NO_SUCH_TABLE where IDP = :PATIENT_ID"));
    EXPECT_ANY_THROW(OpenVisitEditor(nullptr, VisitOpener::PregnancyVisits));
    source->SetCommandText(statement);
    EXPECT_EQ(visits->Filter(), before);
    EXPECT_FALSE(visits->Filtered());
    EXPECT_EQ(VisitsFM, nullptr);
}

TEST_F(VisitOpenersTest, HypertensionCommandsOpenTheCard)
{
    addVisit(10, 1, QDate(2024, 3, 1), [](VisitRow &v) { v.set(QStringLiteral("VISIT_IS_AG"), 1); });
    openPatient();
    // A registry local to the test is filled, so nothing has to be cleared afterwards.
    Registry registry;
    RegisterVisits(registry);
    bool tree = false, card = false;
    int kind = -1;
    EditorWatch watch([&](TVisitsFM &e) {
        kind = e.VisitKind;
        tree = e.tvVisitInfo->isVisible();
        card = e.cbEducationType->isEnabled() && e.pgcFullVisit->count() == 11;
    });
    // The command is fetched and checked before it is called. The one for adding a patient is only
    // checked for being registered, not run.
    const Registry::Command view = registry.CommandFor(QStringLiteral("acViewAGVisits"));
    ASSERT_TRUE(view);
    EXPECT_TRUE(view(nullptr));
    EXPECT_EQ(watch.shown, 1);
    EXPECT_EQ(kind, 1);
    EXPECT_TRUE(tree);
    EXPECT_TRUE(card);
    EXPECT_TRUE(registry.CommandFor(QStringLiteral("acAddAGPatient")));
}

// A visit exists, so the refusal cannot come from an empty list. The refused opening must also
// leave the visit list unfiltered.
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
    // The path leads into a folder that is not there, and CHFULL is set to 1 below; with both, the
    // new visit is refused and one message names the absent file.
    dm->BackupPathTab = home.filePath(QStringLiteral("nowhere/tab.fdb"));
    ClientDataSet *initial = dm->dataSet(QStringLiteral("cdsInitialValues"));
    if (!initial->Active())
        initial->Open();
    // A field can be set only on a row being inserted or edited, so an empty dataset gets a new
    // row and a filled one is edited.
    initial->IsEmpty() ? initial->Append() : initial->Edit();
    initial->FieldByName(QStringLiteral("CHFULL")).SetAsInteger(1);
    initial->Post();
    EditorWatch watch;
    EXPECT_FALSE(OpenVisitEditor(nullptr, VisitOpener::NewVisit));
    EXPECT_EQ(watch.shown, 0);
    ASSERT_EQ(messages.records().size(), 1u);
    // Only the end is compared, because the path before it depends on the test's home folder.
    EXPECT_TRUE(messages.records()[0].text.endsWith(QStringLiteral("full.dbf\" отсутствует!")));
}

} // namespace
