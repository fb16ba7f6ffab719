// The reference viewer: picks by key, the search over the services, the
// materials tariffs by mode, a key without rows, the patients' code
// procedure, the look-up without showing, the load button and the
// services window's "Поиск".
#include "references/RegisterReferences.h"
#include "references/api/ReferenceLinks.h"
#include "references/TFindBoxFM.h"
#include "references/TfmKSGview.h"
#include "references/TfmMedUsl.h"
#include "references/TfmMedUslStore.h"
#include "references/tests/DbfFixture.h"
#include "references/tests/ReferencesFixture.h"

#include "core/ProgramFolder.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/data/DataGrid.h"

#include <QAction>
#include <QLineEdit>
#include <QProgressBar>
#include <QToolBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace platform::ui::testkit;
using platform::ui::MessageButton;

namespace {

// Drives the modal reference viewer through global variables and checks what the user would get
// back. A test stores rows, show() writes the table key into ViewerTableName, the callback given
// to whenModal acts on the open window, and the picked row lands in `picked`. Some tests go round
// show(): one builds the window without showing it, others reach it through the registry's links
// or the services window. ViewerTableName, DialogUseMode and KsgCriterionKind are read by the
// viewer rather than passed to it, so they must be set before it is created.
class ViewerTest : public ReferencesDbTest
{
protected:
    void SetUp() override
    {
        ReferencesDbTest::SetUp();
        SetProgramFolder(home.path());
        // These globals outlive a test, so a key or mode left by an earlier one would send the
        // viewer to another table. KsgCriterionKind is not reset here; the services search sets it
        // for its own cases.
        ViewerTableName.clear();
        DialogUseMode = 0;
    }
    void TearDown() override
    {
        SetProgramFolder(QString());
        // Some tests register the reference windows and links; they are dropped before the base
        // fixture takes the database down.
        registry().Clear();
        ReferencesDbTest::TearDown();
    }
    // Shows the viewer on `key`, lets `work` act on it, and returns whether
    // it closed with OK; the row it gave back is in `picked`.
    bool show(const QString &key, std::function<void(TfmKSGview *)> work)
    {
        ViewerTableName = key;
        // The callback has to be armed first, because ShowReferenceViewer does not return until
        // the window closes. For the same reason `work` must end by closing the window, by a pick,
        // Esc, reject() or the close button.
        whenModal<TfmKSGview>([work](TfmKSGview *fm) { work(fm); });
        const std::optional<PickedRow> row = ShowReferenceViewer(nullptr);
        // A close without a pick overwrites `picked` with an empty row, so the result of an
        // earlier call in the same test cannot pass for this one.
        picked = row.value_or(PickedRow{});
        return row.has_value();
    }
    PickedRow picked;
};

TEST_F(ViewerTest, PicksReturnTheKeysColumnsAndKeysWithoutPickDoNothing)
{
    row(QStringLiteral("V001")).set(QStringLiteral("SCODE"), QStringLiteral("A01.01.001"))
        .set(QStringLiteral("NAME"), QStringLiteral("Сбор анамнеза")).insert();
    // MRF_NAME is filled although the case expects an empty name, so a name taken from the row
    // would be noticed. The number 3 comes back as the text "3".
    row(QStringLiteral("N007")).set(QStringLiteral("ID_MRF"), 3).set(QStringLiteral("MRF_NAME"), QStringLiteral("HER2")).insert();
    row(QStringLiteral("KSGDZP")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KSG"), QStringLiteral("st1")).insert();
    struct Case
    {
        const char *key;
        bool picked;
        QString code, name;
    };
    // A book without names gives the code alone.
    for (const Case &c : {Case{"V001", true, "A01.01.001", "Сбор анамнеза"}, Case{"N007", true, "3", ""},
                          Case{"KSGDZP", false, "", ""}}) {
        SCOPED_TRACE(c.key);
        const bool ok = show(QString::fromLatin1(c.key), [](TfmKSGview *fm) {
            // With a single row the cursor already stands on the one to pick, so Return needs no
            // move before it.
            EXPECT_EQ(fm->cdsDis->RecordCount(), 1);
            QTest::keyClick(fm->DBGrid3, Qt::Key_Return);
            if (fm->isVisible()) // no pick: Esc leaves
                QTest::keyClick(fm->DBGrid3, Qt::Key_Escape);
        });
        EXPECT_EQ(ok, c.picked);
        EXPECT_EQ(picked.code, c.code);
        EXPECT_EQ(picked.name, c.name);
    }
}

TEST_F(ViewerTest, ServicesSearchTheCodeOrTheNameWithTheTextBound)
{
    // The services are stored through the store the services window uses, and InsertClass gives
    // the class id first in its pair.
    TfmMedUslStore store(db());
    const int cls = store.InsertClass(1, QStringLiteral("Класс"), 0).first;
    store.InsertService(cls, QStringLiteral("Прием врача"), QStringLiteral("B01.001.001"), 0, 0);
    store.InsertService(cls, QStringLiteral("Повторный ПРИЕМ"), QStringLiteral("A02.001"), 0, 0);
    store.InsertService(cls, QStringLiteral("Осмотр д'Арсонваля"), QStringLiteral("A03.001"), 0, 0);
    struct Case
    {
        QString typed, stored;
        QStringList codes;
    };
    // "b01" can match only a code and "прием" only names, in either case of letters. The two names
    // come back as A02 before B01, the reverse of the order they were inserted in. The apostrophe
    // in "д'ар" would end a string literal if the text were pasted into the SQL.
    for (const Case &c : {Case{"b01", "B01", {"B01.001.001"}}, Case{"прием", "ПРИЕМ", {"A02.001", "B01.001.001"}},
                          Case{"д'ар", "Д'АР", {"A03.001"}}}) {
        SCOPED_TRACE(c.typed.toStdString());
        // The typed text goes in through this global, and the viewer leaves it in upper case:
        // "b01" is "B01" after the call.
        KsgCriterionKind = c.typed;
        QStringList codes;
        bool panelHidden = false;
        const bool ok = show(QStringLiteral("INDUSL"), [&](TfmKSGview *fm) {
            // The state is copied out while the window exists and compared after it has closed.
            panelHidden = fm->pnBottom->isHidden();
            for (fm->cdsDis->First(); !fm->cdsDis->Eof(); fm->cdsDis->Next())
                codes << fm->cdsDis->FieldByName(QStringLiteral("KOD_ALT")).AsString();
            // The walk above ends at Eof, so the cursor is brought back; otherwise Return would
            // not pick codes.first().
            fm->cdsDis->First();
            QTest::keyClick(fm->DBGrid3, Qt::Key_Return);
        });
        EXPECT_TRUE(ok);
        EXPECT_TRUE(panelHidden);
        EXPECT_EQ(KsgCriterionKind, c.stored);
        EXPECT_EQ(codes, c.codes);
        EXPECT_EQ(picked.code, c.codes.first());
    }
}

TEST_F(ViewerTest, MaterialsModeShowsTheTariffsPicksNothingAndIsResetOnClose)
{
    row(QStringLiteral("TAR_OML")).set(QStringLiteral("ID_ZAP"), 5).insert();
    // Mode 3 wins over the key: the viewer is asked for V019 but must query TAR_OML. It has to be
    // back at 0 after the close, or the next opening would show the tariffs again.
    DialogUseMode = 3;
    const bool ok = show(QStringLiteral("V019"), [](TfmKSGview *fm) {
        EXPECT_EQ(fm->cdsDis->CommandText(), QStringLiteral("select * from TAR_OML"));
        EXPECT_EQ(fm->cdsDis->FieldByName(QStringLiteral("ID_ZAP")).AsInteger(), 5);
        // Return must leave the window open in this mode, so the close button is what ends the
        // modal call.
        QTest::keyClick(fm->DBGrid3, Qt::Key_Return);
        EXPECT_TRUE(fm->isVisible());
        fm->bClose->click();
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(DialogUseMode, 0);
    EXPECT_TRUE(picked.code.isEmpty());
}

// "Служебные процедуры" right after the start: no key. The error is shown,
// the grid stays empty, and the patients' code procedure is there for a
// user who may update the database, and only for him.
TEST_F(ViewerTest, NoKeyShowsTheErrorAndCodeProcedureNeedsTheUpdateRight)
{
    core::testing::PatientRow(db(), 41).code(QStringLiteral("старый")).insert();
    for (const bool right : {false, true}) {
        SCOPED_TRACE(right);
        CurrentUser.DB_UPDATE = right;
        messages.clear();
        // An answer is queued only for the pass with the right. Without it the action is disabled,
        // trigger() does nothing and no question comes up to use the answer.
        if (right)
            messages.queueAnswer(MessageButton::Yes);
        show(QString(), [right](TfmKSGview *fm) {
            EXPECT_FALSE(fm->cdsDis->Active());
            EXPECT_EQ(fm->DBGrid3->model()->rowCount(), 0);
            EXPECT_EQ(fm->acZamkod->isEnabled(), right);
            fm->acZamkod->trigger(); // Ctrl+Z
            fm->reject();
        });
        // The error comes while the window opens, before the callback can trigger the action, so
        // it is the first record in both passes.
        ASSERT_FALSE(messages.records().empty());
        EXPECT_EQ(messages.records().front().caption, QStringLiteral("Ошибка"));
        // The first pass must leave "старый" in place, which is also the starting value of the
        // second; there the code becomes the patient's IDP, 41.
        EXPECT_EQ(scalar(QStringLiteral("select KOD_PATIENT from PATIENT where IDP = 41")).toString(),
                  right ? QStringLiteral("41") : QStringLiteral("старый"));
        EXPECT_EQ(messages.texts().contains(QStringLiteral("Меняем код пациента на идентификатор?")), right);
    }
}

TEST_F(ViewerTest, DentalServicesAreALookUpWithoutShowing)
{
    row(QStringLiteral("STOMUSL")).set(QStringLiteral("KODMVP"), 12).set(QStringLiteral("KODRF"), QStringLiteral("A16.07"))
        .insert();
    ViewerTableName = QStringLiteral("STOMUSL");
    QWidget owner;
    // The constructor alone opens the dataset, so the key is set above it and show() is never
    // called. The owner widget deletes the window at the end of the test.
    auto *fm = new TfmKSGview(&owner);
    ASSERT_TRUE(fm->cdsDis->Active());
    EXPECT_TRUE(fm->cdsDis->Locate(QStringLiteral("KODMVP"), 12));
    EXPECT_EQ(fm->cdsDis->FieldByName(QStringLiteral("KODRF")).AsString(), QStringLiteral("A16.07"));
}

// The services window's dental look-up and its F3, through the links.
TEST_F(ViewerTest, DentalLinksLookUpAndShowTheDentalServices)
{
    row(QStringLiteral("STOMUSL")).set(QStringLiteral("KODMVP"), 5).set(QStringLiteral("KODRF"), QStringLiteral("A16.07.002"))
        .set(QStringLiteral("UET"), 2.5).insert();
    row(QStringLiteral("STOMUSL")).set(QStringLiteral("KODMVP"), 12).set(QStringLiteral("KODRF"), QStringLiteral("A16.07.010"))
        .insert();
    RegisterReferences(registry());
    // A different table is set beforehand to prove that the look-up, which needs STOMUSL for
    // itself, puts the caller's key back.
    ViewerTableName = QStringLiteral("INDUSL");
    // Link() returns a callable and the second pair of brackets runs it. The rows come keyed by
    // KODMVP, here 5 and 12.
    const QHash<int, links::DentalService> rows = registry().Link(links::DentalServices)();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.value(5).kodrf, QStringLiteral("A16.07.002"));
    EXPECT_DOUBLE_EQ(rows.value(5).uet, 2.5);
    EXPECT_EQ(rows.value(12).kodrf, QStringLiteral("A16.07.010"));
    EXPECT_EQ(ViewerTableName, QStringLiteral("INDUSL")) << "the caller's table is kept";

    QString shown;
    whenModal<TfmKSGview>([&](TfmKSGview *fm) {
        shown = ViewerTableName;
        EXPECT_TRUE(fm->cdsDis->Locate(QStringLiteral("KODMVP"), 12));
        fm->reject();
    });
    // The link takes the table as an argument, and `shown` proves it reached ViewerTableName by
    // the time the window was open. The rejected window makes the link return false.
    EXPECT_FALSE(registry().Link(links::ReferenceViewer)(nullptr, QStringLiteral("STOMUSL")));
    EXPECT_EQ(shown, QStringLiteral("STOMUSL"));
}

// The load button needs the classifiers' edit right. With it: a file of
// another name changes nothing and says nothing; a file that cannot be
// read says so with the reader's reason.
TEST_F(ViewerTest, LoadButtonNeedsTheRightAndRefusesOtherAndBrokenFiles)
{
    CurrentUser.REF_REGISTER_EDIT = false;
    show(QStringLiteral("V024"), [](TfmKSGview *fm) {
        EXPECT_FALSE(fm->bLoad->isEnabled());
        fm->reject();
    });
    CurrentUser.REF_REGISTER_EDIT = true;
    row(QStringLiteral("V024")).set(QStringLiteral("IDDKK"), QStringLiteral("OLD")).insert();
    // This is a readable table with a row "new" in it, so only its name can keep that row out of
    // V024.
    const QString copy = writeDbf(home.path(), QStringLiteral("v024_new.dbf"),
                                  {"IDDKK;C;10", "DKKNAME;C;50", "DATEBEG;D;8", "DATEEND;D;8"}, {{{"IDDKK", "new"}}});
    // The name matches the expected one apart from the case of the extension, so the file gets
    // past the name check and fails in the reader.
    const QString broken = QDir(home.path()).filePath(QStringLiteral("V024.DBF"));
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a table");
    }
    // Queued files are handed out in order: the first click gets the misnamed copy, the second the
    // broken file.
    messages.queueFile(copy);
    messages.queueFile(broken);
    show(QStringLiteral("V024"), [](TfmKSGview *fm) {
        fm->bLoad->click();
        fm->bLoad->click();
        EXPECT_EQ(fm->cdsDis->RecordCount(), 1);
        fm->reject();
    });
    EXPECT_EQ(scalar(QStringLiteral("select IDDKK from V024")).toString(), QStringLiteral("OLD"));
    const auto &records = messages.records();
    ASSERT_EQ(records.size(), 3u); // two choosers and one box
    EXPECT_EQ(records[0].filter, QStringLiteral("Справочник |V024.dbf"));
    EXPECT_EQ(records[2].caption, QStringLiteral("Ошибка"));
    EXPECT_TRUE(records[2].text.startsWith(QStringLiteral("Не удалось открыть файл DBF.")));
    // The text must be longer than the fixed opening, which shows that a reason was added to it.
    EXPECT_GT(records[2].text.size(), QStringLiteral("Не удалось открыть файл DBF.").size());
}

TEST_F(ViewerTest, LoadThroughTheWindowShowsTheNewRows)
{
    const QString path = writeDbf(home.path(), QStringLiteral("N007.dbf"), {"ID_MRF;N;5", "MRF_NAME;C;70"},
                                  {{{"ID_MRF", 1}, {"MRF_NAME", "a"}}, {{"ID_MRF", 2}, {"MRF_NAME", "b"}}});
    messages.queueFile(path);
    show(QStringLiteral("N007"), [](TfmKSGview *fm) {
        // The count goes from 0 to 2 in the same window, so the load has to refresh the open
        // dataset and not just the table.
        EXPECT_EQ(fm->cdsDis->RecordCount(), 0);
        fm->bLoad->click();
        EXPECT_EQ(fm->cdsDis->RecordCount(), 2);
        EXPECT_TRUE(fm->ProgressBar1->isHidden());
        fm->reject();
    });
    // texts() leaves the file chooser out, so the closing message is the only entry.
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Справочник загружен!")});
}

TEST_F(ViewerTest, ServicesWindowFindOpensTheViewerOnTheServices)
{
    RegisterReferences(registry());
    CurrentUser.REF_SERVICES_EDIT = true;
    TfmMedUslStore store(db());
    const int cls = store.InsertClass(1, QStringLiteral("Хирургия"), 0).first;
    store.InsertService(cls, QStringLiteral("Удаление"), QStringLiteral("A16.01.001"), 0, 0);
    TfmMedUsl fm;
    fm.show();
    QString table;
    whenModal<TFindBoxFM>([&table](TFindBoxFM *box) {
        // The dialogs are nested: the viewer's callback is armed inside the find box's, before the
        // Return that leads to the viewer. Armed later, it would miss the window and the modal
        // call would hang.
        whenModal<TfmKSGview>([&table](TfmKSGview *viewer) {
            table = ViewerTableName;
            QTest::keyClick(viewer->DBGrid3, Qt::Key_Return);
        });
        auto *edit = box->findChild<QLineEdit *>();
        typeText(edit, QStringLiteral("a16"));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    triggerAction(&fm, QStringLiteral("acFind"));
    EXPECT_EQ(table, QStringLiteral("INDUSL"));
    // The pick travels back through both dialogs and closes the services window itself as
    // accepted, with the row in Picked.
    EXPECT_EQ(fm.result(), QDialog::Accepted);
    EXPECT_EQ(fm.Picked.code, QStringLiteral("A16.01.001"));
}

} // namespace
