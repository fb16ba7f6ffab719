// The hospital's care standards and high-tech care kinds: the standards'
// panel (duplicate codes, the delete guard), both reloads from the fund's
// DBF files with their numbering and their failures, the menu commands
// over the shared datasets, and the kinds as the stay card's picker.
#include "references/ReferenceLoaders.h"
#include "references/TariffOpeners.h"
#include "references/TfmStandart.h"
#include "references/TfmStandartOpeners.h"
#include "references/TfmVMP.h"
#include "references/tests/DbfFixture.h"
#include "references/tests/ReferencesFixture.h"

#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/data/DataGrid.h"

#include <QLineEdit>
#include <QTest>

using platform::ui::MessageButton;
using platform::ui::testkit::triggerAction;
using platform::ui::testkit::typeText;

namespace {

// Runs the care standards and high-tech care kinds windows from their menu commands and checks the
// tables, the id generator and the messages afterwards. Reload tests write a DBF file in one of
// these layouts, queue it as the answer to the file chooser and trigger the load action.
// withStandards() opens the standards window, runs the test's steps on it and makes sure it
// closes. Both windows work over datasets shared with other books, so some tests first let another
// book use them.
const QStringList kStandartLayout{"KOD;C;20", "NAME;C;30", "MKB_FROM;C;10", "MKB_TO;C;10"};
// NAME_K is 254 wide here, more than the 250 characters the loaded row ends up with, so a long
// name has to be cut on the way in.
const QStringList kVmpLayout{"ID_VMP;C;10", "COD_VMP;C;12", "NAME_K;C;254", "MKB10;C;254", "MODEL_K;C;254",
                             "VID;C;1", "METOD_K;C;254", "ID_METOD;C;10", "DAT;D;8", "VMPPROFIL;C;5", "VMP_GR;C;5"};

// Starts from an empty registry holding just the standards' windows, which supply the miStandart
// and miVMP commands and the CODVMP picker used below.
class StandardsTest : public ReferencesDbTest
{
protected:
    void SetUp() override
    {
        ReferencesDbTest::SetUp();
        // Without a connected data module there is nothing to register the windows over, so a
        // fatal failure in the base stops here too.
        if (HasFatalFailure())
            return;
        registry().Clear();
        RegisterStandartWindows(registry());
    }
    void TearDown() override
    {
        registry().Clear();
        ReferencesDbTest::TearDown();
    }
    void addStandard(int id, const QString &code, const QString &name)
    {
        row(QStringLiteral("STANDART"))
            .set(QStringLiteral("ID"), id)
            .set(QStringLiteral("KOD"), code)
            .set(QStringLiteral("NAME"), name)
            .insert();
    }
    // Gives each row as "ID|KOD|NAME|MKB1|MKB2" with a null shown as an empty part, so
    // "1|S1|Пневмония||" is a standard without diagnoses.
    QStringList standards()
    {
        QStringList out;
        const auto r = db().query(QStringLiteral("SELECT ID, KOD, NAME, MKB1, MKB2 FROM STANDART ORDER BY ID"));
        for (const auto &cells : r.rows) {
            QStringList text;
            for (const QVariant &v : cells)
                text << v.toString();
            out << text.join(QLatin1Char('|'));
        }
        return out;
    }
    int generator()
    {
        // A step of 0 reads the generator without moving it; RDB$DATABASE is Firebird's table of
        // exactly one row.
        return db().scalar(QStringLiteral("SELECT GEN_ID(GEN_STANDART_ID, 0) FROM RDB$DATABASE")).toInt();
    }
    // The standards window as its menu command opens it, `work` run on it.
    void withStandards(const std::function<void(TfmStandart *)> &work)
    {
        // Set inside the callback, so a command that opens no window fails the test instead of
        // skipping its checks.
        bool shown = false;
        platform::ui::testkit::whenModal<TfmStandart>([&](TfmStandart *fm) {
            shown = true;
            work(fm);
            // The window refuses to close while its panel is open. A failed ASSERT inside `work`
            // leaves only that lambda, so the panel may still be open here and has to be
            // cancelled, or the modal call would never end.
            if (fm->Panel() != TfmStandart::PanelState::Hidden)
                fm->acCancelExecute();
            fm->reject();
        });
        EXPECT_TRUE(registry().Run(QStringLiteral("miStandart"), nullptr));
        EXPECT_TRUE(shown);
    }
};

TEST_F(StandardsTest, ADuplicateCodeIsRefusedOnAddButAcceptedThroughEdit)
{
    addStandard(1, QStringLiteral("S1"), QStringLiteral("Пневмония"));
    addStandard(2, QStringLiteral("S2"), QStringLiteral("Бронхит"));
    // The generator is set to the highest stored id, so the standard added below gets 3.
    db().setGenerator(QStringLiteral("GEN_STANDART_ID"), 2);
    withStandards([&](TfmStandart *fm) {
        triggerAction(fm, QStringLiteral("acAdd"));
        ASSERT_EQ(fm->Panel(), TfmStandart::PanelState::Adding);
        EXPECT_FALSE(fm->acSave->isEnabled()) << "no code, no name";
        typeText(fm->edDBKod, QStringLiteral("S1"));
        EXPECT_FALSE(fm->acSave->isEnabled()) << "no name";
        typeText(fm->edDBName, QStringLiteral("астма"));
        // The first letter is raised while typing: "астма" becomes "Астма".
        EXPECT_EQ(fm->edDBName->text(), QStringLiteral("Астма"));
        fm->acSaveExecute();
        EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Стандарт с таким кодом уже есть в справочнике")});
        EXPECT_EQ(messages.records().back().caption, QStringLiteral("Ошибка"));
        // The refusal keeps the panel and what was typed, and puts the focus on the code that has
        // to change.
        EXPECT_EQ(fm->Panel(), TfmStandart::PanelState::Adding);
        EXPECT_EQ(fm->focusWidget(), fm->edDBKod);

        // Selecting the text first makes the typing replace "S1" rather than add to it.
        fm->edDBKod->selectAll();
        typeText(fm->edDBKod, QStringLiteral("S3"));
        typeText(fm->edMKB1, QStringLiteral("J45"));
        fm->acSaveExecute();
        EXPECT_EQ(fm->Panel(), TfmStandart::PanelState::Hidden);

        // Editing has no such check.
        ASSERT_TRUE(fm->DataSet()->Locate(QStringLiteral("KOD"), QStringLiteral("S2")));
        triggerAction(fm, QStringLiteral("acEdit"));
        // An open panel blocks the window's other commands, so a second row cannot be started in
        // the middle of an edit.
        EXPECT_FALSE(fm->acAdd->isEnabled());
        EXPECT_FALSE(fm->acExit->isEnabled());
        fm->edDBKod->selectAll();
        typeText(fm->edDBKod, QStringLiteral("S1"));
        fm->acSaveExecute();
        EXPECT_EQ(fm->Panel(), TfmStandart::PanelState::Hidden);
    });
    EXPECT_EQ(standards(), (QStringList{QStringLiteral("1|S1|Пневмония||"), QStringLiteral("2|S1|Бронхит||"),
                                        QStringLiteral("3|S3|Астма|J45|")}));
}

TEST_F(StandardsTest, TheAddToggleDropsTheRowAndThePanelKeepsTheWindowOpen)
{
    withStandards([&](TfmStandart *fm) {
        triggerAction(fm, QStringLiteral("acAdd"));
        EXPECT_FALSE(fm->dbgStandart->isEnabled());
        // done() is what the window's closing goes through; with the panel open it must have no
        // effect.
        fm->done(QDialog::Rejected);
        EXPECT_TRUE(fm->isVisible());
        // The same action that opened the panel now cancels it and drops the row it had added, so
        // nothing reaches the table.
        triggerAction(fm, QStringLiteral("acAdd"));
        EXPECT_EQ(fm->Panel(), TfmStandart::PanelState::Hidden);
        EXPECT_TRUE(fm->DataSet()->IsEmpty());
        EXPECT_TRUE(fm->dbgStandart->isEnabled());
    });
    EXPECT_TRUE(standards().isEmpty());
}

TEST_F(StandardsTest, ACodeAStayHoldsIsNotDeletedAndAFreeOneIsAfterTheQuestion)
{
    addStandard(1, QStringLiteral("S1"), QStringLiteral("Пневмония"));
    addStandard(2, QStringLiteral("S2"), QStringLiteral("Бронхит"));
    // The stay refers to the standard by its code text, not by its id.
    row(QStringLiteral("STACIONAR"))
        .set(QStringLiteral("IDH"), 1)
        .set(QStringLiteral("IDP"), 1)
        .set(QStringLiteral("STANDART"), QStringLiteral("S1"))
        .insert();
    withStandards([&](TfmStandart *fm) {
        ASSERT_TRUE(fm->DataSet()->Locate(QStringLiteral("KOD"), QStringLiteral("S1")));
        triggerAction(fm, QStringLiteral("acDel"));
        // Here the use in stays is checked before any question: no answer is queued and the
        // refusal is the only record.
        ASSERT_EQ(messages.records().size(), 1u);
        EXPECT_EQ(messages.records()[0].text,
                  QStringLiteral("Этот код стандарта имеется в записях по пациентам.\r\rУдаление невозможно."));
        EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Информация"));

        // The records are emptied so that the question for the free code is counted from zero.
        messages.clear();
        ASSERT_TRUE(fm->DataSet()->Locate(QStringLiteral("KOD"), QStringLiteral("S2")));
        messages.queueAnswer(MessageButton::Yes);
        triggerAction(fm, QStringLiteral("acDel"));
        EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Вы действительно хотите удалить \"Бронхит\" ?")});
        EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Подтверждение"));
    });
    EXPECT_EQ(standards(), QStringList{QStringLiteral("1|S1|Пневмония||")});
}

// The reload numbers from 1 in the file's order and sets the generator
// after the commit; a failing record, or a file of another name, leaves
// the old rows and the generator as they were.
TEST_F(StandardsTest, TheReloadRenumbersAndAFailureKeepsTheOldBook)
{
    addStandard(40, QStringLiteral("OLD"), QStringLiteral("Старый"));
    db().setGenerator(QStringLiteral("GEN_STANDART_ID"), 40);
    const QString tooLong(20, QLatin1Char('X')); // KOD holds 16
    // The 20-character code fits the file's column but not the table's. The failure comes at the
    // third record, after two good ones, so these must be undone as well.
    const QVector<QVariantMap> failing{{{"KOD", "A"}, {"NAME", "Первый"}},
                                       {{"KOD", "B"}, {"NAME", "Второй"}},
                                       {{"KOD", tooLong}, {"NAME", "Третий"}}};
    withStandards([&](TfmStandart *fm) {
        messages.queueFile(writeDbf(home.path(), QStringLiteral("STANDART.DBF"), kStandartLayout, failing));
        triggerAction(fm, QStringLiteral("acExcel"));
        ASSERT_EQ(messages.texts().size(), 1) << messages.texts().join(QLatin1Char('\n')).toStdString();
        // The open window must show the old row again after the failed load, not an empty or
        // half-filled list.
        EXPECT_EQ(fm->DataSet()->RecordCount(), 1);

        messages.clear();
        // The record itself is good; the different file name alone must stop the load, without a
        // message.
        messages.queueFile(writeDbf(home.path(), QStringLiteral("standart_2024.dbf"), kStandartLayout,
                                    {{{"KOD", "N"}, {"NAME", "Новый"}}}));
        triggerAction(fm, QStringLiteral("acExcel"));
        EXPECT_EQ(messages.records().size(), 1u) << "only the chooser";
    });
    EXPECT_EQ(standards(), QStringList{QStringLiteral("40|OLD|Старый||")});
    EXPECT_EQ(generator(), 40);

    messages.clear();
    withStandards([&](TfmStandart *fm) {
        EXPECT_EQ(messages.records().size(), 0u);
        // The lower-case name is accepted just as "STANDART.DBF" was. "B7" stands before "A1" in
        // the file, so numbering by code would give a different result from the expected file
        // order.
        messages.queueFile(writeDbf(home.path(), QStringLiteral("standart.dbf"), kStandartLayout,
                                    {{{"KOD", "B7"}, {"NAME", "Второй"}, {"MKB_FROM", "J10"}, {"MKB_TO", "J18.9"}},
                                     {{"KOD", "A1"}, {"NAME", "Первый"}}}));
        triggerAction(fm, QStringLiteral("acExcel"));
        EXPECT_EQ(messages.records().size(), 1u) << "no box after a load";
        EXPECT_EQ(fm->DataSet()->RecordCount(), 2);
    });
    EXPECT_EQ(standards(), (QStringList{QStringLiteral("1|B7|Второй|J10|J18.9"), QStringLiteral("2|A1|Первый||")}));
    // The generator moves down from 40 to the number of loaded rows, so the next standard added
    // would get 3.
    EXPECT_EQ(generator(), 2);
}

TEST_F(StandardsTest, TheStandardsOpenOverTheirTableAfterTheKsgGroups)
{
    addStandard(1, QStringLiteral("S1"), QStringLiteral("Пневмония"));
    // Two groups against one standard: the row count alone tells which table the shared dataset is
    // showing.
    row(QStringLiteral("KSG")).set(QStringLiteral("ID"), 1).set(QStringLiteral("COD_KSG"), QStringLiteral("st1")).insert();
    row(QStringLiteral("KSG")).set(QStringLiteral("ID"), 2).set(QStringLiteral("COD_KSG"), QStringLiteral("st2")).insert();
    PrepareKsgGroups();
    // Confirms that cdsStandart really holds the groups beforehand; the window then has to point
    // it back at STANDART by itself.
    ASSERT_EQ(dm->dataSet(QStringLiteral("cdsStandart"))->RecordCount(), 2);
    withStandards([&](TfmStandart *fm) {
        ASSERT_EQ(fm->DataSet()->RecordCount(), 1);
        EXPECT_EQ(fm->DataSet()->FieldByName(QStringLiteral("KOD")).AsString(), QStringLiteral("S1"));
    });
}

TEST_F(StandardsTest, WithoutTheRightTheStandardsAreOnlyShown)
{
    addStandard(1, QStringLiteral("S1"), QStringLiteral("Пневмония"));
    // SetUp granted this right, so it is withdrawn before the window opens and sets its actions.
    CurrentUser.REF_REGISTER_EDIT = false;
    withStandards([&](TfmStandart *fm) {
        for (QAction *a : {fm->acAdd, fm->acEdit, fm->acDel, fm->acExcel})
            EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
        EXPECT_TRUE(fm->acExit->isEnabled());
    });
}

// ---- High-tech care kinds ---------------------------------------------------

TEST_F(StandardsTest, TheKindsOfTheYearAreLoadedAndAnEmptyGroupIsZero)
{
    // Each record tries one rule for the year 2024. 1 January and 1 May are taken, 31 December
    // 2023 and the record without a date are left out. The 300-character name checks the cutting,
    // and the third record has no group.
    const QVector<QVariantMap> kinds{
        {{"ID_VMP", "11"}, {"COD_VMP", "01.00.1"}, {"NAME_K", QString(300, QChar(0x0416))}, {"DAT", QDate(2024, 1, 1)},
         {"VMP_GR", "3"}, {"ID_METOD", "7"}, {"VID", "1"}},
        {{"ID_VMP", "12"}, {"COD_VMP", "01.00.2"}, {"NAME_K", "Старый"}, {"DAT", QDate(2023, 12, 31)}},
        {{"ID_VMP", "13"}, {"COD_VMP", "01.00.3"}, {"NAME_K", "Без группы"}, {"DAT", QDate(2024, 5, 1)}},
        {{"ID_VMP", "14"}, {"COD_VMP", "01.00.4"}, {"NAME_K", "Без даты"}}};
    // This row is not in the file, so it must be gone after the load.
    row(QStringLiteral("VMP")).set(QStringLiteral("ID_VMP"), 99).insert();
    const QString path = writeDbf(home.path(), QStringLiteral("vmp.dbf"), kVmpLayout, kinds);
    platform::dbf::DbfTable t;
    t.open(path, platform::dbf::DbfTable::Access::ReadOnly);
    const ReferenceLoader *loader = FindReferenceLoader(QStringLiteral("VMP"), 0);
    ASSERT_NE(loader, nullptr);
    // The year comes from the date in this context, so a fixed day in 2024 keeps the result
    // independent of the clock.
    const ReferenceLoadContext in2024{QStringLiteral("0026"), 0, QDate(2024, 6, 15)};
    QString error;
    ASSERT_EQ(RunReferenceLoad(db(), *loader, t, path, in2024, {}, &error), ReferenceLoadResult::Loaded)
        << error.toStdString();
    const auto r = db().query(QStringLiteral(
        "SELECT ID_VMP, COD_VMP, char_length(NAME_K), VMP_GR, ID_METOD, VID FROM VMP ORDER BY ID_VMP"));
    QStringList rows;
    for (const auto &cells : r.rows) {
        QStringList text;
        for (const QVariant &v : cells)
            text << v.toString();
        rows << text.join(QLatin1Char('|'));
    }
    // The long name is stored with 250 characters. The missing group becomes 0, while the missing
    // method and VID stay empty.
    EXPECT_EQ(rows, (QStringList{QStringLiteral("11|01.00.1|250|3|7|1"), QStringLiteral("13|01.00.3|10|0||")}));
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(StandardsTest, TheKindsWindowReloadsOnlyVmpDbfAndAFailureKeepsTheOldKinds)
{
    row(QStringLiteral("VMP")).set(QStringLiteral("ID_VMP"), 99).set(QStringLiteral("COD_VMP"), QStringLiteral("old")).insert();
    // The window takes the year from the clock, so the records are dated in the current one; with
    // a fixed date they would be skipped once that year had passed.
    const QDate thisYear(QDate::currentDate().year(), 1, 1);
    bool shown = false;
    platform::ui::testkit::whenModal<TfmVMP>([&](TfmVMP *fm) {
        shown = true;
        EXPECT_EQ(fm->DataSet()->RecordCount(), 1);
        // "x3" cannot become a number, so the load fails at the third record. The two before it
        // must not remain, and the old kind stays the only row.
        messages.queueFile(writeDbf(home.path(), QStringLiteral("VMP.DBF"), kVmpLayout,
                                    {{{"ID_VMP", "1"}, {"COD_VMP", "a"}, {"DAT", thisYear}},
                                     {{"ID_VMP", "2"}, {"COD_VMP", "b"}, {"DAT", thisYear}},
                                     {{"ID_VMP", "x3"}, {"COD_VMP", "c"}, {"DAT", thisYear}}}));
        triggerAction(fm, QStringLiteral("acExcel"));
        EXPECT_EQ(messages.texts().size(), 1);
        EXPECT_EQ(fm->DataSet()->RecordCount(), 1);

        messages.clear();
        // The same file name is written again, now with good data, to show that a failed load does
        // not prevent the next one.
        messages.queueFile(writeDbf(home.path(), QStringLiteral("VMP.DBF"), kVmpLayout,
                                    {{{"ID_VMP", "1"}, {"COD_VMP", "a"}, {"DAT", thisYear}}}));
        triggerAction(fm, QStringLiteral("acExcel"));
        EXPECT_EQ(messages.records().size(), 1u) << "only the chooser";
        EXPECT_EQ(fm->DataSet()->RecordCount(), 1);
        // The count is 1 before and after this load, so the code is compared to prove that the old
        // kind was replaced.
        EXPECT_EQ(fm->DataSet()->FieldByName(QStringLiteral("COD_VMP")).AsString(), QStringLiteral("a"));
        fm->reject();
    });
    EXPECT_TRUE(registry().Run(QStringLiteral("miVMP"), nullptr));
    EXPECT_TRUE(shown);
}

// The picker leaves the chosen kind current in the shared dataset (the
// service tariffs had pointed it elsewhere); Esc chooses nothing.
TEST_F(StandardsTest, ThePickerLeavesTheChosenKindCurrentAndEscChoosesNothing)
{
    for (const auto &[id, code, name] : {std::tuple{5, "02.00.1", "Бета"}, std::tuple{6, "02.00.2", "Альфа"}})
        row(QStringLiteral("VMP"))
            .set(QStringLiteral("ID_VMP"), id)
            .set(QStringLiteral("COD_VMP"), QString::fromLatin1(code))
            .set(QStringLiteral("NAME_K"), QString::fromUtf8(name))
            .set(QStringLiteral("VMP_GR"), id * 10)
            .insert();
    // Points the shared dataset at other data before the picker opens, so the picker has to set it
    // up anew on each pass.
    PrepareServiceTariffs(1);
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        SCOPED_TRACE(key == Qt::Key_Return ? "Enter" : "Esc");
        QString group;
        platform::ui::testkit::whenModal<TfmVMP>([&](TfmVMP *fm) {
            // Sorted by the name: "Альфа" first.
            QTest::keyClick(fm->dbgStandart, Qt::Key_Down);
            // The group is read before the key closes the window. It was stored as id * 10, so 50
            // means the cursor moved from "Альфа" (6) to "Бета" (5).
            group = fm->edGR->text();
            QTest::keyClick(fm->dbgStandart, key);
        });
        const auto picked = registry().Pick(QStringLiteral("CODVMP"), nullptr);
        EXPECT_EQ(group, QStringLiteral("50"));
        // Esc comes after the same move of the cursor, so it is the key, not the position, that
        // decides whether a kind is returned.
        if (key == Qt::Key_Escape) {
            EXPECT_FALSE(picked.has_value());
            continue;
        }
        ASSERT_TRUE(picked.has_value());
        EXPECT_EQ(picked->key, 5);
        EXPECT_EQ(picked->code, QStringLiteral("02.00.1"));
        const auto *kinds = dm->dataSet(QStringLiteral("FcdsTarifusl"));
        // The window is closed by now, but a caller can still read further columns of the chosen
        // kind from the shared dataset.
        EXPECT_EQ(kinds->FieldByName(QStringLiteral("VMP_GR")).AsInteger(), 50);
    }
}

} // namespace
