// The medical services book: classes, services, the pick, "Дубли", the
// Ministry load with its clearing, and the move of a class.
#include "references/TFindBoxFM.h"
#include "platform/db/testing/ByHand.h"
#include "references/TfmKSGview.h"
#include "references/TfmMedUsl.h"
#include "references/tests/ReferencesFixture.h"

#include "core/ProgramFolder.h"
#include "platform/db/Value.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/dbf/DbfCreator.h"
#include "platform/dbf/DbfTable.h"
#include "platform/ui/data/DataGrid.h"

#include <QLineEdit>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTest>

#include <algorithm>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace platform::ui::testkit;
using platform::ui::MessageButton;

namespace {

// Classes are a nested-set tree in TREEUSL under a root with key 1; services lie in INDUSL and
// point to their class by REF_ID. Tests build both through TfmMedUslStore, run the TfmMedUsl
// window's actions with the answers to its questions queued beforehand, and read the tables back
// by SQL. The order matters: the window shows the tree as it last read it, so classes added after
// its creation stay out of sight until it reads again.
class ServicesTest : public ReferencesDbTest
{
protected:
    void SetUp() override
    {
        ReferencesDbTest::SetUp();
        CurrentUser.REF_SERVICES_EDIT = true;
        CurrentUser.ID = 7;
        SetProgramFolder(home.path());
    }
    void TearDown() override
    {
        SetProgramFolder(QString());
        ReferencesDbTest::TearDown();
    }
    int cls(int parent, const QString &name)
    {
        // Of the returned pair the first is the new class's key; parent 1 puts the class at the
        // top, under the root.
        return TfmMedUslStore(db()).InsertClass(parent, name, 0).first;
    }
    // A null code reaches the store as an empty text, which is not the same as no code, so the
    // UPDATE then makes KOD_ALT really NULL. The duplicates test depends on that.
    int service(int classKey, const QVariant &code, const QString &name = QStringLiteral("услуга"))
    {
        const int id = TfmMedUslStore(db()).InsertService(classKey, name, code.toString(), 0, 0);
        if (code.isNull())
            platform::db::testing::byHand(db(), QStringLiteral("UPDATE INDUSL SET KOD_ALT = NULL WHERE ID_INDICES = ?"), {id});
        return id;
    }
    QList<int> serviceKeys()
    {
        QList<int> out;
        for (const auto &row : db().query(QStringLiteral("SELECT ID_INDICES FROM INDUSL ORDER BY ID_INDICES")).rows)
            out << row.value(0).toInt();
        return out;
    }
    // The tree as "level:name" lines in the order REF_GET returns them, the root (level 0) left
    // out. A class А holding А1, with Б beside it, gives 1:А, 2:А1, 1:Б, so both a wrong level and
    // a wrong order show.
    QStringList shape()
    {
        QStringList out;
        for (const auto &row : db().query(QStringLiteral("SELECT F_N_LEVEL, F_DISPLAY_NAME FROM REF_GET")).rows)
            if (row.value(0).toInt() > 0)
                out << QStringLiteral("%1:%2").arg(row.value(0).toInt()).arg(row.value(1).toString());
        return out;
    }
    // In a nested set of n nodes the left and right numbers run from 1 to 2n. Three rows, the root
    // included, must therefore end at 6; a gap left by a removed or moved class makes the last
    // number too high.
    bool nestedSetWhole()
    {
        const auto r = db().query(QStringLiteral("SELECT COUNT(*), MIN(N_LEFT), MAX(N_RIGHT) FROM TREEUSL"));
        return r.rows[0].value(1).toInt() == 1 && r.rows[0].value(2).toInt() == 2 * r.rows[0].value(0).toInt();
    }
};

TEST_F(ServicesTest, EnterOnAServicePicksItAndCancelLeavesNoPick)
{
    const int c = cls(1, QStringLiteral("Хирургия"));
    service(c, QStringLiteral("A16.01.001"), QStringLiteral("Удаление"));
    {
        // Left by reject(), the window gives an empty pick. The block ends this window before the
        // second one is created.
        TfmMedUsl fm;
        EXPECT_TRUE(fm.Picked.code.isEmpty());
        fm.reject();
        EXPECT_TRUE(fm.Picked.code.isEmpty() && fm.Picked.name.isEmpty());
    }
    TfmMedUsl fm;
    fm.show();
    // Selecting the class fills the grid, and its one service is the row Enter takes.
    ASSERT_TRUE(fm.SelectClass(c));
    QTest::keyClick(fm.Grid(), Qt::Key_Return);
    EXPECT_EQ(fm.result(), QDialog::Accepted);
    EXPECT_EQ(fm.Picked.code, QStringLiteral("A16.01.001"));
    EXPECT_EQ(fm.Picked.name, QStringLiteral("Удаление"));
    EXPECT_EQ(SelectedServiceClassKey, QString::number(c));
}

// The services window's picker: several rows at once, in the list's order,
// with their reference price and UET; at most 20.
TEST_F(ServicesTest, SeveralServicesArePickedInTheListsOrder)
{
    const int c = cls(1, QStringLiteral("Стоматология"));
    // B01 to B22: two more than the limit, for the last check.
    for (int i = 1; i <= 22; ++i)
        service(c, QStringLiteral("B%1").arg(i, 2, 10, QLatin1Char('0')));
    platform::db::testing::byHand(db(), QStringLiteral("UPDATE INDUSL SET TARIF = 150.5, UET = 2 WHERE KOD_ALT = 'B03'"));
    TfmMedUsl fm;
    fm.SetMultiSelect(true);
    fm.show();
    ASSERT_TRUE(fm.SelectClass(c));
    auto *grid = fm.Grid();
    // Looks through the columns one by one, so the test does not depend on where the code stands;
    // -1 if no row holds it.
    const auto rowOf = [&](const QString &code) {
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            for (int col = 0; col < grid->model()->columnCount(); ++col)
                if (grid->model()->index(r, col).data().toString().trimmed() == code)
                    return r;
        return -1;
    };
    const auto select = [&](const QString &code) {
        grid->selectionModel()->select(grid->model()->index(rowOf(code), 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    };
    grid->clearSelection();
    // The order B05, B03, B09 is sorted in neither direction, so a pick that came back in the
    // order of selection would fail.
    select(QStringLiteral("B05"));
    select(QStringLiteral("B03"));
    select(QStringLiteral("B09"));
    auto picked = fm.SelectedServices();
    ASSERT_EQ(picked.size(), 3);
    QStringList codes;
    for (const auto &p : picked)
        codes << p.code;
    QStringList expected{QStringLiteral("B03"), QStringLiteral("B05"), QStringLiteral("B09")};
    // Sorted by grid row rather than by code, since the list's order is the window's own.
    std::sort(expected.begin(), expected.end(),
              [&](const QString &a, const QString &b) { return rowOf(a) < rowOf(b); });
    EXPECT_EQ(codes, expected);
    const auto b03 = std::find_if(picked.begin(), picked.end(), [](const auto &p) { return p.code == QLatin1String("B03"); });
    EXPECT_DOUBLE_EQ(b03->tarif, 150.5);
    EXPECT_DOUBLE_EQ(b03->uet, 2);

    grid->selectAll();
    EXPECT_EQ(fm.SelectedServices().size(), 20);
}

TEST_F(ServicesTest, ClassesAndServicesAreEditedThroughThePanels)
{
    const int c = cls(1, QStringLiteral("Хирургия"));
    TfmMedUsl fm;
    ASSERT_TRUE(fm.SelectClass(c));
    triggerAction(&fm, QStringLiteral("acNewLevel"));
    typeText(fm.ClassNameEdit(), QStringLiteral("Малая"));
    triggerAction(&fm, QStringLiteral("acSaveClass"));
    EXPECT_EQ(shape(), (QStringList{QStringLiteral("1:Хирургия"), QStringLiteral("2:Малая")}));
    // A class with sub-classes cannot be deleted.
    ASSERT_TRUE(fm.SelectClass(c));
    EXPECT_FALSE(fm.findChild<QAction *>(QStringLiteral("acDelClass"))->isEnabled());

    // An empty price stores 0.
    const int leaf = db().query(QStringLiteral("SELECT ID_REF FROM TREEUSL WHERE DISPLAY_NAME = 'Малая'")).rows[0].value(0).toInt();
    ASSERT_TRUE(fm.SelectClass(leaf));
    triggerAction(&fm, QStringLiteral("acNewService"));
    typeText(fm.ServiceNameEdit(), QStringLiteral("Перевязка"));
    typeText(fm.ServiceCodeEdit(), QStringLiteral("A15.01.001"));
    // The decimal comma stays as typed in the field and is stored as 1.5.
    typeText(fm.ServiceUetEdit(), QStringLiteral("1,5"));
    EXPECT_EQ(fm.ServiceUetEdit()->text(), QStringLiteral("1,5"));
    triggerAction(&fm, QStringLiteral("acSaveService"));
    const auto row = db().query(QStringLiteral("SELECT REF_ID, TARIF, UET FROM INDUSL"));
    ASSERT_EQ(row.rows.size(), 1);
    EXPECT_EQ(row.value(0, QStringLiteral("REF_ID")).toInt(), leaf);
    EXPECT_DOUBLE_EQ(row.value(0, QStringLiteral("TARIF")).value<platform::db::Numeric>().toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(row.value(0, QStringLiteral("UET")).value<platform::db::Numeric>().toDouble(), 1.5);

    // Deleting a leaf class removes its services.
    messages.queueAnswer(MessageButton::Yes);
    // Малая is still the selected class and has no sub-classes, so it can be deleted. Its service
    // goes with it, and the selection falls back to the parent.
    triggerAction(&fm, QStringLiteral("acDelClass"));
    EXPECT_EQ(shape(), QStringList{QStringLiteral("1:Хирургия")});
    EXPECT_TRUE(serviceKeys().isEmpty());
    EXPECT_EQ(fm.SelectedKey(), c);
}

// Of each group the lowest key stays; two services without a code are duplicates.
TEST_F(ServicesTest, DublKeepsTheFirstOfEachGroup)
{
    const int c = cls(1, QStringLiteral("Прочее"));
    const int first = service(c, QStringLiteral("B01.001"));
    service(c, QStringLiteral("B01.001"));
    const int noCode = service(c, QVariant());
    service(c, QVariant());
    const int other = service(c, QStringLiteral("B01.002"));
    TfmMedUsl fm;
    messages.queueAnswer(MessageButton::Yes);
    triggerAction(&fm, QStringLiteral("acDubl"));
    // Five services form three groups: B01.001 twice, no code twice, B01.002 once. The lower key
    // of each pair stays. In SQL two NULLs are not equal under =, so the pair without a code needs
    // handling of its own.
    EXPECT_EQ(serviceKeys(), (QList<int>{first, noCode, other}));
    // Text 0 is the question, text 1 the result; value() gives an empty text if there is none, so
    // the check fails without a crash.
    EXPECT_TRUE(messages.texts().value(1).startsWith(QStringLiteral("Запрос на удаление дубликатов выполнен")));
    messages.clear();
    // With nothing left to delete there is no question, which is why no answer is queued.
    triggerAction(&fm, QStringLiteral("acDubl"));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Дубликаты записей не обнаружены")});
}

TEST_F(ServicesTest, EndDatesDecideWhichRecordsLoad)
{
    // The limit is 31.12.2014, that day included: 30.12.2014 no longer loads. An empty date means
    // no end and loads. A text that is no date, such as 32.13.2014, does not load either, but
    // valid turns false, which tells a broken record from an expired one. QDate values follow the
    // same limit.
    const struct { QVariant datEnd; bool loads, valid; } cases[] = {
        {QString(), true, true},           {QStringLiteral("31.12.2014"), true, true},
        {QStringLiteral("01.01.2020"), true, true}, {QStringLiteral("30.12.2014"), false, true},
        {QStringLiteral("01.06.2013"), false, true}, {QStringLiteral("32.13.2014"), false, false},
        {QStringLiteral("когда-то"), false, false}, {QDate(2015, 1, 1), true, true},
        {QDate(2010, 1, 1), false, true}};
    for (const auto &c : cases) {
        bool valid = true;
        EXPECT_EQ(TfmMedUslStore::Qualifies(c.datEnd, &valid), c.loads) << c.datEnd.toString().toStdString();
        EXPECT_EQ(valid, c.valid) << c.datEnd.toString().toStdString();
    }
}

TEST_F(ServicesTest, NomenclatureLoadClearsOnlyLatinAAndBServices)
{
    const int surgery = cls(1, QStringLiteral("Хирургия"));
    const int sub = cls(surgery, QStringLiteral("Подкласс"));
    const int mixed = cls(1, QStringLiteral("Смешанный"));
    // Three services that must go, b01.1 showing that small letters count as well. The Cyrillic С
    // below looks like a Latin letter but is another character, and that service stays.
    service(surgery, QStringLiteral("A16.01"));
    service(sub, QStringLiteral("b01.1"));
    service(mixed, QStringLiteral("A11.2"));
    const int kept = service(mixed, QStringLiteral("С-01")); // Cyrillic "С"
    platform::db::testing::RowBuilder(db(), QStringLiteral("INDUSL")) // a service without a class row
        .set(QStringLiteral("ID_INDICES"), 9999)
        .set(QStringLiteral("REF_ID"), 999)
        .set(QStringLiteral("KOD_ALT"), QStringLiteral("B99"))
        .insert();
    const int orphan = 9999;

    const QString dbf = QDir(home.path()).filePath(QStringLiteral("NOMEN.DBF"));
    platform::dbf::DbfCreator creator;
    creator.addFields({QStringLiteral("COD_USL;C;20"), QStringLiteral("NAME;C;200"), QStringLiteral("DAT_END;C;10")});
    ASSERT_TRUE(creator.create(dbf));
    {
        // The table goes out of scope at the end of this block, before the window opens the same
        // file.
        platform::dbf::DbfTable t;
        t.setDatabaseName(home.path());
        t.setTableName(QStringLiteral("NOMEN.DBF"));
        t.open();
        // By their end dates the first two load, the third misses the limit by a day, and the
        // fourth cannot be read: its code is named in a message and it is not loaded.
        const struct { const char *code, *end; } records[] = {
            {"A01.01.001", ""}, {"A01.01.002", "31.12.2014"}, {"A01.01.003", "30.12.2014"}, {"A01.01.004", "xx"}};
        for (const auto &r : records) {
            t.append();
            t.setString(QStringLiteral("COD_USL"), QString::fromUtf8(r.code));
            t.setString(QStringLiteral("NAME"), QStringLiteral("Услуга ") + QString::fromUtf8(r.code));
            t.setString(QStringLiteral("DAT_END"), QString::fromUtf8(r.end));
            t.post();
        }
    }

    TfmMedUsl fm;
    ASSERT_TRUE(fm.SelectClass(mixed));
    messages.queueAnswer(MessageButton::Yes);
    messages.queueFile(dbf);
    triggerAction(&fm, QStringLiteral("acLoadDbf"));
    const QStringList texts = messages.texts();
    EXPECT_TRUE(texts.join(QLatin1Char('|')).contains(QStringLiteral("A01.01.004"))) << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(texts.last().startsWith(QStringLiteral("Номенклатура услуг МЗ загружена! 2")));

    // "Подкласс" and then "Хирургия" were left empty and went; "Смешанный"
    // keeps its Cyrillic service.
    EXPECT_EQ(shape(), (QStringList{QStringLiteral("1:Смешанный"),
                                    QStringLiteral("1:Номенклатура услуг МЗ 2018")}));
    // Two classes were removed and one added, so the numbers must have been closed up and then
    // extended.
    EXPECT_TRUE(nestedSetWhole());
    const QList<int> keys = serviceKeys();
    EXPECT_TRUE(keys.contains(kept));
    // Its class 999 does not exist, so this service has to be found by its code, not by way of the
    // tree.
    EXPECT_FALSE(keys.contains(orphan));
    // Codes A16.01 and A11.2 do not start with A01, so the count is of loaded services alone.
    EXPECT_EQ(db().query(QStringLiteral("SELECT COUNT(*) FROM INDUSL WHERE KOD_ALT STARTING WITH 'A01'")).rows[0].value(0).toInt(), 2);
    // The window keeps showing the old tree until it is reopened.
    EXPECT_EQ(fm.Tree()->topLevelItemCount(), 2);
}

TEST_F(ServicesTest, NoToTheClearingQuestionChangesNothing)
{
    const int c = cls(1, QStringLiteral("Хирургия"));
    service(c, QStringLiteral("A16.01"));
    TfmMedUsl fm;
    messages.queueAnswer(MessageButton::No);
    // No file is queued: after No the command has to end before it needs one.
    triggerAction(&fm, QStringLiteral("acLoadDbf"));
    EXPECT_EQ(serviceKeys().size(), 1);
    EXPECT_EQ(shape().size(), 1);
}

TEST_F(ServicesTest, AMovedClassKeepsItsKeyAndServicesAndNeedsTheRight)
{
    const int a = cls(1, QStringLiteral("А"));
    const int a1 = cls(a, QStringLiteral("А1"));
    const int b = cls(1, QStringLiteral("Б"));
    const int s = service(a1, QStringLiteral("A01"));
    TfmMedUsl fm;
    // Refused are a drop into the class's own branch, a drop onto the parent it already has, and a
    // drop onto itself.
    EXPECT_FALSE(fm.CanDrop(a, a1, false));
    EXPECT_FALSE(fm.CanDrop(a1, a, false));
    EXPECT_FALSE(fm.CanDrop(a, a, true));
    EXPECT_TRUE(fm.CanDrop(a, b, false));

    CurrentUser.REF_SERVICES_EDIT = false;
    // DropClass() has to respect the right itself: called directly without it, it leaves the tree
    // alone.
    fm.DropClass(a, b, false);
    EXPECT_EQ(shape(), (QStringList{QStringLiteral("1:А"), QStringLiteral("2:А1"), QStringLiteral("1:Б")}));

    CurrentUser.REF_SERVICES_EDIT = true;
    messages.queueAnswer(MessageButton::Ok);
    fm.DropClass(a, b, false);
    // The branch moves whole: А goes from level 1 to 2 and takes А1 from 2 to 3.
    EXPECT_EQ(shape(), (QStringList{QStringLiteral("1:Б"), QStringLiteral("2:А"), QStringLiteral("3:А1")}));
    // The service still points to А1 by the same key; a move that gave the class a new key would
    // break this link.
    EXPECT_EQ(db().query(QStringLiteral("SELECT REF_ID FROM INDUSL WHERE ID_INDICES = ?"), {s}).rows[0].value(0).toInt(), a1);
    EXPECT_TRUE(nestedSetWhole());
    // In Firebird's RDB$TRIGGERS a 0 here means active. Whatever a move does to REF_BD0 in
    // between, the trigger has to be on again afterwards.
    EXPECT_EQ(db().query(QStringLiteral("SELECT RDB$TRIGGER_INACTIVE FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'REF_BD0'"))
                  .rows[0].value(0).toInt(), 0);
}

// A fresh book holds only its root: the root shows, and a first class is
// added under it.
TEST_F(ServicesTest, FreshBookShowsItsRootAndTakesAFirstClass)
{
    TfmMedUsl fm;
    fm.show();
    ASSERT_EQ(fm.Tree()->topLevelItemCount(), 1);
    EXPECT_EQ(fm.Tree()->topLevelItem(0)->text(0), QStringLiteral("Медицинские услуги"));
    EXPECT_EQ(fm.SelectedKey(), 1);
    for (const char *name : {"acNewClass", "acNewLevel"})
        EXPECT_TRUE(fm.findChild<QAction *>(QString::fromLatin1(name))->isEnabled()) << name;
    // The root is not treated as a class: it cannot be edited or deleted and takes no services.
    for (const char *name : {"acEditClass", "acDelClass", "acNewService"})
        EXPECT_FALSE(fm.findChild<QAction *>(QString::fromLatin1(name))->isEnabled()) << name;
    // With the root selected there is no level to share, so the new class goes under the root, at
    // level 1.
    triggerAction(&fm, QStringLiteral("acNewClass"));
    typeText(fm.ClassNameEdit(), QStringLiteral("Хирургия"));
    fm.acSaveClassExecute();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(shape(), QStringList{QStringLiteral("1:Хирургия")});
    EXPECT_TRUE(nestedSetWhole());
    // With a class the root is out of sight again.
    ASSERT_EQ(fm.Tree()->topLevelItemCount(), 1);
    EXPECT_EQ(fm.Tree()->topLevelItem(0)->text(0), QStringLiteral("Хирургия"));
    EXPECT_TRUE(fm.findChild<QAction *>(QStringLiteral("acNewService"))->isEnabled());
    EXPECT_FALSE(fm.RightNote()->isVisible());
}

// Without the right every command is off, and the window says which right
// that is.
TEST_F(ServicesTest, WithoutTheRightTheWindowNamesTheRight)
{
    CurrentUser.REF_SERVICES_EDIT = false;
    TfmMedUsl fm;
    fm.show();
    for (const char *name : {"acNewClass", "acNewLevel", "acNewService", "acLoadDbf"})
        EXPECT_FALSE(fm.findChild<QAction *>(QString::fromLatin1(name))->isEnabled()) << name;
    EXPECT_TRUE(fm.RightNote()->isVisible());
    EXPECT_TRUE(fm.RightNote()->text().contains(QStringLiteral("«Справочник услуг» (Изменение)")));
}

// "Поиск" hands the find box's text to the services viewer (a pick there
// is this window's pick: ReferenceViewerTest).
TEST_F(ServicesTest, FindOpensTheServicesViewerWithTheTypedText)
{
    cls(1, QStringLiteral("Хирургия"));
    TfmMedUsl fm;
    fm.show();
    auto *find = fm.findChild<QAction *>(QStringLiteral("acFind"));
    EXPECT_EQ(find->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
    QString seen, table;
    whenModal<TFindBoxFM>([&](TFindBoxFM *box) {
        // Set from inside the first handler: the viewer opens in answer to Enter in the find box,
        // so it has to be waited for before the key is pressed.
        whenModal<TfmKSGview>([&](TfmKSGview *viewer) {
            seen = KsgCriterionKind;
            table = ViewerTableName;
            viewer->reject();
        });
        auto *edit = box->findChild<QLineEdit *>();
        typeText(edit, QStringLiteral("a16"));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    triggerAction(&fm, QStringLiteral("acFind"));
    // The viewer takes the code's letters in upper case.
    EXPECT_EQ(seen, QStringLiteral("A16"));
    EXPECT_EQ(table, QStringLiteral("INDUSL"));
    EXPECT_NE(fm.result(), QDialog::Accepted);
}

// The tree shows what the shared classes' dataset no longer holds (it was
// read again meanwhile): the move is refused and the tree restored.
TEST_F(ServicesTest, AMoveOfABranchTheTreeDoesNotShowIsRefused)
{
    const int a = cls(1, QStringLiteral("А"));
    const int b = cls(1, QStringLiteral("Б"));
    TfmMedUsl fm;
    cls(a, QStringLiteral("А1")); // added elsewhere, not shown yet
    // The dataset now holds А1 while the window's tree still shows А without it. Moving А by what
    // the tree shows would leave А1 out of account.
    dm->dataSet(QStringLiteral("cdsUsl"))->Close();
    dm->dataSet(QStringLiteral("cdsUsl"))->Open();
    messages.queueAnswer(MessageButton::Ok);
    fm.DropClass(a, b, false);
    ASSERT_EQ(messages.texts().size(), 2);
    EXPECT_EQ(messages.texts()[1], QStringLiteral("Обнаружены некорректные данные в дереве услуг.\r"
                                                  "Будет произведено восстановление данных."));
    EXPECT_EQ(shape(), (QStringList{QStringLiteral("1:А"), QStringLiteral("2:А1"), QStringLiteral("1:Б")}));
    ASSERT_EQ(fm.Tree()->topLevelItemCount(), 2);
    EXPECT_EQ(fm.Tree()->topLevelItem(0)->childCount(), 1); // the tree was read again
    // The single class passes. In the second list class 99 carries 98 as its last value, a key
    // that is not in the branch, and the check fails.
    EXPECT_TRUE(TfmMedUslStore::BranchIsWhole({{QStringLiteral("А"), 2, a, 1, 1}}, {a}));
    EXPECT_FALSE(TfmMedUslStore::BranchIsWhole({{QStringLiteral("А"), 2, a, 1, 1}, {QStringLiteral("Х"), 3, 99, 3, 98}},
                                               {a, 99}));
}

} // namespace
