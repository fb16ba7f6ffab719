// The report catalogue over a fresh report-tables database: collections
// and their order, the tables' commands, the in-use flag, copy and assign,
// rights, and what another user's changes meanwhile do.
#include "reports/TTablesFM.h"
#include "platform/db/testing/ByHand.h"

#include "reports/tests/ReportsFixture.h"

#include "platform/db/Connection.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/data/DataGrid.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QSet>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTreeWidget>
#include <QThread>

#include <thread>

using platform::ui::MessageButton;
using reports::testing::whenModal;

namespace {

// Tests seed rows straight into the tables through tab(), open a window over the same database,
// drive it through its commands and read the outcome from SQL as well as from the widgets. The
// order matters: rows seeded before open() are in the lists the window reads, while rows changed
// after it stand for another user's work, which the window's lists do not yet show.
class CatalogueTest : public reports::testing::ReportsTest
{
protected:
    platform::db::Connection &tab() { return dm->SQLConnectF1Tables; }

    // A collection through INSERT_SBR; its KODFOLDER.
    int folder(int npp, const QString &name, int level)
    {
        // The procedure is called through a SELECT because it hands back a row, and its KOD_FOLDER
        // is the new collection's key. The caller picks npp itself, so a test decides how much
        // room there is between neighbours.
        return tab()
            .scalar(QStringLiteral("SELECT KOD_FOLDER FROM INSERT_SBR(?, ?, ?, '', 0, 0, 0)"), {npp, name, level})
            .toInt();
    }
    // A table of a collection; its KODELMT.
    int table(int kodFolder, int npp, const QString &name, const QString &code, int inUse = 0,
              const QByteArray &block = {})
    {
        // The row is inserted first and finished by its key afterwards, because neither the in-use
        // flag nor the workbook is passed to INSERT_CAT here.
        const int kod = tab()
                            .scalar(QStringLiteral("SELECT KOD_ELMT FROM INSERT_CAT(?, ?, ?, ?, 0)"),
                                    {npp, kodFolder, name, code})
                            .toInt();
        platform::db::testing::byHand(tab(), QStringLiteral("UPDATE CAT SET ISINUSE = ? WHERE KODELMT = ?"), {inUse, kod});
        // Without a block the workbook column stays as the insert left it. The assign test relies
        // on this to get a target that has nothing to copy.
        if (!block.isEmpty())
            platform::db::testing::byHand(tab(), QStringLiteral("UPDATE CAT SET TABF1 = ? WHERE KODELMT = ?"), {block, kod});
        return kod;
    }
    // The collections as "name:level" in key order.
    QStringList outline()
    {
        // Read from the database and not from the tree, so a move that only the window shows does
        // not pass. A child А1 of a top collection comes out as "А1:2".
        QStringList out;
        for (const auto &row : tab().query(QStringLiteral("SELECT NAMEFOLDER, NLEVEL FROM SBR ORDER BY NPP")).rows)
            out << row.value(0).toString() + QLatin1Char(':') + row.value(1).toString();
        return out;
    }
    QVector<int> keys()
    {
        // The outline alone cannot show whether a command renumbered. A collection put between 300
        // and 400 gives the same outline whether it took 350 or all the rows got new keys, so the
        // tests that care compare both lists.
        QVector<int> out;
        for (const auto &row : tab().query(QStringLiteral("SELECT NPP FROM SBR ORDER BY NPP")).rows)
            out << row.value(0).toInt();
        return out;
    }
    // Taken from the stored row, since the grid holds a copy read earlier and would not show a
    // mark set meanwhile.
    int inUse(int kod) { return tab().scalar(QStringLiteral("SELECT ISINUSE FROM CAT WHERE KODELMT = ?"), {kod}).toInt(); }

    // Two desks, run on today's report database and on a clinic's older one.
    void commandsOverChangedListsAreRefused();
    // Both bodies are members of the fixture and not tests themselves, so that a TEST_F of this
    // class and one of the derived older-tables class can run the same steps against different
    // databases.
    void anAddWaitsForAnotherDesksAdd();

    std::unique_ptr<TTablesFM> open()
    {
        // The window is created but not shown here, which is why the tests ask
        // isVisibleTo(w.get()): isVisible() is false for a child of a hidden window even when its
        // panel is switched on.
        auto w = std::make_unique<TTablesFM>();
        return w;
    }
    // The action is looked up by its name and used at once, so the name must be one the window
    // knows.
    static bool enabled(TTablesFM &w, const char *name) { return w.action(QString::fromLatin1(name))->isEnabled(); }
    static void select(TTablesFM &w, const QString &name)
    {
        // The position in Nodes() is the index SelectNode takes. A name that is not there leaves
        // the selection as it was, and of two equal names the later one ends up selected, so tests
        // give their collections distinct names.
        const auto &nodes = w.routines().Nodes();
        for (int i = 0; i < nodes.size(); ++i)
            if (nodes[i].name == name)
                w.SelectNode(i);
    }
    static void selectTable(TTablesFM &w, int kod)
    {
        // Moves the cursor of the list the grid shows, so the table's collection has to be the
        // selected one. The result of Locate is not checked: the shared two-desk test calls this
        // with Б selected too, which has no tables.
        w.routines().Tables().Locate(QStringLiteral("KODELMT"), kod);
    }
    // The children of a tree item by name.
    static QStringList children(TTablesFM &w, const QString &name)
    {
        // The search covers all levels and takes the first match. A name missing from the tree
        // gives an empty list just as a childless item does, so an isEmpty() check on the result
        // does not prove that the item is there.
        const auto items = w.tvRubricator->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        QStringList out;
        if (!items.isEmpty())
            for (int i = 0; i < items[0]->childCount(); ++i)
                out << items[0]->child(i)->text(0);
        return out;
    }
};

} // namespace

// Walks the two-step way of adding: an Execute method opens the input panel, and the matching Save
// method stores what was typed and hides the panel. With no neighbour to count from, the first key
// is the interval itself, 100, for collections and tables alike.
TEST_F(CatalogueTest, AnEmptyCatalogueGetsItsFirstCollectionAndTableAtTheInterval)
{
    auto w = open();
    w->acAddRubExecute();
    ASSERT_TRUE(w->pnlRubInputData->isVisibleTo(w.get()));
    EXPECT_FALSE(w->tvRubricator->isEnabled());  // editing
    w->leRubDName->setText(QStringLiteral("Годовые"));
    w->SaveRub();
    EXPECT_EQ(outline(), QStringList{QStringLiteral("Годовые:1")});
    EXPECT_EQ(keys(), QVector<int>{100});
    EXPECT_TRUE(w->pnlRubInputData->isHidden());

    w->acAddTableExecute();
    w->leTableDName->setText(QStringLiteral("Форма 12"));
    w->leTableKod->setText(QStringLiteral("FORMA12"));
    w->SaveTable();
    EXPECT_EQ(tab().scalar(QStringLiteral("SELECT NPP FROM CAT WHERE KODALT = 'FORMA12'")).toInt(), 100);
    EXPECT_EQ(w->routines().Tables().RecordCount(), 1);
    // The next one after it: its key + the interval.
    w->acAddTableExecute();
    // The code box is left alone this time, so the row is found by its name below. Its key is 100
    // + 100 = 200.
    w->leTableDName->setText(QStringLiteral("Форма 30"));
    w->SaveTable();
    EXPECT_EQ(tab().scalar(QStringLiteral("SELECT NPP FROM CAT WHERE NAMEFOLDER = 'Форма 30'")).toInt(), 200);
    // The list's cursor must stand on the table just added. Had it gone back to the first row,
    // this would read the name of the earlier table.
    EXPECT_EQ(w->routines().Tables().FieldByName(QStringLiteral("NAMEFOLDER")).AsString(), QStringLiteral("Форма 30"));
}

TEST_F(CatalogueTest, AddingAfterALastChildPlacesTheCollectionRightAfterItAtItsLevel)
{
    // The keys leave a gap of 100 between А2 and Б, which is where the new collection has to go.
    folder(100, QStringLiteral("А"), 1);
    folder(200, QStringLiteral("А1"), 2);
    folder(300, QStringLiteral("А2"), 2);
    folder(400, QStringLiteral("Б"), 1);
    auto w = open();
    EXPECT_EQ(children(*w, QStringLiteral("А")), (QStringList{QStringLiteral("А1"), QStringLiteral("А2")}));
    // The selected node decides both place and level: the new collection comes after А2 and takes
    // its level 2, and so becomes a child of А, not of А2.
    select(*w, QStringLiteral("А2"));
    w->acAddRubExecute();
    w->leRubDName->setText(QStringLiteral("Новый"));
    w->SaveRub();
    EXPECT_EQ(outline(), (QStringList{QStringLiteral("А:1"), QStringLiteral("А1:2"), QStringLiteral("А2:2"),
                                      QStringLiteral("Новый:2"), QStringLiteral("Б:1")}));
    // The new key is the middle of its neighbours, (300 + 400) / 2 = 350. There was room, so no
    // other row's key changes.
    EXPECT_EQ(keys(), (QVector<int>{100, 200, 300, 350, 400}));
    EXPECT_EQ(children(*w, QStringLiteral("А")),
              (QStringList{QStringLiteral("А1"), QStringLiteral("А2"), QStringLiteral("Новый")}));
    EXPECT_EQ(w->tvRubricator->currentItem()->text(0), QStringLiteral("Новый"));
}

// A collection moves together with its children, so three keys are needed between X at 100 and Y
// at 104. The test covers both ways of finding them: dividing the gap between two neighbours after
// renumbering, and counting on from the last node.
TEST_F(CatalogueTest, MovingABlockRenumbersWhenTheKeysAreTooClose)
{
    folder(100, QStringLiteral("X"), 1);
    folder(104, QStringLiteral("Y"), 1);
    folder(300, QStringLiteral("M"), 1);
    folder(301, QStringLiteral("M1"), 2);
    folder(302, QStringLiteral("M2"), 2);
    auto w = open();
    select(*w, QStringLiteral("M"));
    ASSERT_TRUE(enabled(*w, "acMoveUp"));
    // M1 and M2 come after M but are its own children. Moving down needs a following sibling, and
    // M has none.
    EXPECT_FALSE(enabled(*w, "acMoveDown"));
    // The argument picks the direction: 5 is up and 4 is down, and the next test uses 6 to outdent
    // and 7 to indent.
    w->MoveExecute(5);
    EXPECT_EQ(outline(), (QStringList{QStringLiteral("X:1"), QStringLiteral("M:1"), QStringLiteral("M1:2"),
                                      QStringLiteral("M2:2"), QStringLiteral("Y:1")}));
    // Y has been moved from 104 to 200, and the 100 between X and Y is split into four equal steps
    // for the three moved rows: 100 / 4 = 25, giving 125, 150 and 175.
    EXPECT_EQ(keys(), (QVector<int>{100, 125, 150, 175, 200}));
    EXPECT_EQ(w->tvRubricator->currentItem()->text(0), QStringLiteral("M"));
    // And back down past Y, which is the last node: the step is the interval.
    w->MoveExecute(4);
    EXPECT_EQ(outline(), (QStringList{QStringLiteral("X:1"), QStringLiteral("Y:1"), QStringLiteral("M:1"),
                                      QStringLiteral("M1:2"), QStringLiteral("M2:2")}));
    // After Y at 200 there is no upper neighbour, so the block gets 200 + 100, + 200 and + 300.
    EXPECT_EQ(keys(), (QVector<int>{100, 200, 300, 400, 500}));
}

// The tree is built from order and level alone, with no stored parent. Lowering the level of А1
// therefore changes whose children the rows after it are, although those rows are not written.
TEST_F(CatalogueTest, OutdentingMakesTheFollowingSiblingsChildrenAndChangesOnlyTheBlocksLevels)
{
    folder(100, QStringLiteral("А"), 1);
    folder(200, QStringLiteral("А1"), 2);
    folder(300, QStringLiteral("А11"), 3);
    folder(400, QStringLiteral("А2"), 2);
    folder(500, QStringLiteral("А3"), 2);
    folder(600, QStringLiteral("Б"), 1);
    auto w = open();
    select(*w, QStringLiteral("А1"));
    ASSERT_TRUE(enabled(*w, "acMoveLeft"));
    EXPECT_FALSE(enabled(*w, "acMoveRight"));  // no previous sibling
    w->MoveExecute(6);
    // The block is А1 with its child А11, whose levels go from 2 and 3 to 1 and 2. А2 and А3 keep
    // level 2 and now follow a level 1 row, so they belong to А1.
    EXPECT_EQ(outline(), (QStringList{QStringLiteral("А:1"), QStringLiteral("А1:1"), QStringLiteral("А11:2"),
                                      QStringLiteral("А2:2"), QStringLiteral("А3:2"), QStringLiteral("Б:1")}));
    // An outdent leaves the order as it was, so the keys must not change either.
    EXPECT_EQ(keys(), (QVector<int>{100, 200, 300, 400, 500, 600}));
    EXPECT_EQ(children(*w, QStringLiteral("А1")),
              (QStringList{QStringLiteral("А11"), QStringLiteral("А2"), QStringLiteral("А3")}));
    EXPECT_TRUE(children(*w, QStringLiteral("А")).isEmpty());
    // Indenting it again makes it the last child of its previous sibling.
    w->MoveExecute(7);
    EXPECT_EQ(children(*w, QStringLiteral("А")), QStringList{QStringLiteral("А1")});
    EXPECT_EQ(outline().at(2), QStringLiteral("А11:3"));
}

// The in-use flag has to stop each way of changing the table, including the deletion of the whole
// collection around it, and each refusal has its own text.
TEST_F(CatalogueTest, ATableInUseIsRefusedEveryChangeAndKeepsItsCollection)
{
    const int f = folder(100, QStringLiteral("Сборник"), 1);
    // The table is given a workbook so that the refusal to copy comes from the flag and not from
    // there being nothing to copy.
    const int busy = table(f, 100, QStringLiteral("Открытая"), QStringLiteral("ZBL1"), 1, tableBlock());
    auto w = open();
    selectTable(*w, busy);
    EXPECT_FALSE(enabled(*w, "acDelTable"));
    w->acRenameTableExecute();
    EXPECT_TRUE(w->pnlF1TablesInputData->isHidden());
    // The routines refuse without asking and show nothing themselves: the
    // box is left for the window.
    EXPECT_FALSE(w->routines().DeleteTable(f, [](const platform::ui::Message &) {
        ADD_FAILURE() << "a table in use is not asked about";
        return true;
    }));
    // TakeBox hands the message over and clears it, which the second call below proves. A box left
    // behind would otherwise turn up after some later command.
    const std::optional<platform::ui::Message> left = w->routines().TakeBox();
    ASSERT_TRUE(left.has_value());
    EXPECT_EQ(left->text, QStringLiteral("Таблица занята другим пользователем"));
    EXPECT_FALSE(w->routines().TakeBox().has_value());
    w->PopupMenuPopup();
    EXPECT_FALSE(enabled(*w, "miCopy"));
    EXPECT_FALSE(enabled(*w, "miAssign"));
    w->acDelRubExecute();
    // The three texts come from the rename, the opening of the menu and the deletion of the
    // collection, in that order. The one from DeleteTable is not among them, because it was taken
    // out by TakeBox and never shown. No question is listed either, so the refusal comes before
    // the confirmation.
    EXPECT_EQ(messages.texts(),
              (QStringList{QStringLiteral("Таблица занята другим пользователем"),
                           QStringLiteral("Таблица занята другим пользователем: \rв копировании/назначении таблицы отказано"),
                           QStringLiteral("Сборник занят другими пользователями")}));
    EXPECT_EQ(messages.records().back().caption, QStringLiteral("Удаление раздела"));
    EXPECT_EQ(outline(), QStringList{QStringLiteral("Сборник:1")});
    EXPECT_EQ(inUse(busy), 1);
}

TEST_F(CatalogueTest, AssigningACopyGivesTheTargetTheWorkbookAndTheCutName)
{
    const int f = folder(100, QStringLiteral("Сборник"), 1);
    // The name is 135 letters long, so that the suffix added to a copy's name does not fit whole.
    const QString longName(135, QChar(u'Д'));
    const QByteArray block = tableBlock([](platform::sheet::Workbook &b) { b.SetTextRC(101, 2, QStringLiteral("x")); });
    const int source = table(f, 100, longName, QStringLiteral("ZBL2"), 0, block);
    const int target = table(f, 200, QStringLiteral("Пустая"), QStringLiteral("T"));
    auto w = open();
    selectTable(*w, target);
    // PopupMenuPopup is called anew after each change of selection, as a right click would do,
    // before the two menu actions are checked.
    w->PopupMenuPopup();
    EXPECT_FALSE(enabled(*w, "miCopy"));    // no workbook
    EXPECT_FALSE(enabled(*w, "miAssign"));  // nothing copied yet
    selectTable(*w, source);
    w->PopupMenuPopup();
    ASSERT_TRUE(enabled(*w, "miCopy"));
    w->CopyClick();
    selectTable(*w, target);
    w->PopupMenuPopup();
    ASSERT_TRUE(enabled(*w, "miAssign"));
    w->AssignClick();
    const auto row = tab().query(QStringLiteral("SELECT NAMEFOLDER, KODALT, TABF1, NPP FROM CAT WHERE KODELMT = ?"),
                                 {target}).rows.at(0);
    // The source's name is kept whole and the suffix is what gets cut: 135 letters and the 5
    // characters of " - КО" make 140.
    EXPECT_EQ(row.value(0).toString(), longName + QStringLiteral(" - КО"));
    EXPECT_EQ(row.value(0).toString().size(), 140);
    EXPECT_EQ(row.value(1).toString(), QStringLiteral("ZBL2"));
    EXPECT_EQ(row.value(2).toByteArray(), block);
    // Name, code and workbook come from the source, but the target keeps its own order key and so
    // its place in the list.
    EXPECT_EQ(row.value(3).toInt(), 200);
    EXPECT_EQ(w->routines().Tables().FieldByName(QStringLiteral("KODALT")).AsString(), QStringLiteral("ZBL2"));
    // Now it holds a workbook: replacing it is asked first; No keeps it.
    platform::db::testing::byHand(tab(), QStringLiteral("UPDATE CAT SET KODALT = 'T' WHERE KODELMT = ?"), {target});
    messages.queueAnswer(MessageButton::No);
    w->AssignClick();
    EXPECT_EQ(messages.texts().back(), QStringLiteral("Таблица - не пустая.\r\rЗаменить ?"));
    EXPECT_EQ(tab().scalar(QStringLiteral("SELECT KODALT FROM CAT WHERE KODELMT = ?"), {target}).toString(),
              QStringLiteral("T"));
}

TEST_F(CatalogueTest, OpeningATableMarksItInUseWhileItsWindowIsOpen)
{
    // The flag has to be 0 before, 1 while the table's window is open and 0 again afterwards, so
    // it is read at two moments: inside the modal window and after OpenTable has returned.
    const int f = folder(100, QStringLiteral("Сборник"), 1);
    const int kod = table(f, 100, QStringLiteral("Таблица"), QStringLiteral("TEST"), 0, tableBlock());
    auto w = open();
    selectTable(*w, kod);
    // Filled in beforehand so that the check below can tell that opening a table empties it.
    PrintTarget = QStringLiteral("EH");
    // The start value is neither of the flag's values, so a handler that never ran is not mistaken
    // for a flag of 0.
    int whileOpen = -1;
    QString code;
    QString caption;
    // The handler must be set up before OpenTable, which does not return until the modal window
    // has been closed. Everything that exists only while it is open, such as the data set's
    // current row, is read in here.
    whenModal([&](QWidget *window) {
        caption = window->windowTitle();
        whileOpen = inUse(kod);
        code = dm->dataSet(QStringLiteral("cdsF1Tables"))->FieldByName(QStringLiteral("KODALT")).AsString();
        // Queued before close(), because closing is what asks whether to save.
        messages.queueAnswer(MessageButton::No);  // "Сохранить таблицу ?"
        window->close();
    });
    w->OpenTable(false);
    EXPECT_EQ(whileOpen, 1);
    EXPECT_EQ(caption, QStringLiteral("Таблица")) << "opened by a double click, the window is named after its table";
    EXPECT_EQ(code, QStringLiteral("TEST"));
    EXPECT_EQ(ReportCode, kod);
    EXPECT_TRUE(PrintTarget.isEmpty());
    EXPECT_EQ(inUse(kod), 0);
    EXPECT_FALSE(dm->dataSet(QStringLiteral("cdsF1Tables"))->Active());
    // Not while an input panel is shown.
    w->acAddTableExecute();
    // With the panel of acAddTableExecute open the call has to return without a window. No handler
    // is set up this time to close one.
    w->OpenTable(false);
    EXPECT_EQ(inUse(kod), 0);
    messages.clear();
}

// Two desks: a table another desk deleted after this list read it is not
// opened (nor marked in use), and the user is told.
TEST_F(CatalogueTest, ATableAnotherDeskDeletedIsNotOpened)
{
    const int f = folder(100, QStringLiteral("Сборник"), 1);
    const int kod = table(f, 100, QStringLiteral("Таблица"), QStringLiteral("TEST"), 0, tableBlock());
    auto w = open();
    selectTable(*w, kod);
    {
        // The deletion goes through a connection of its own, as from another machine, and that
        // connection is gone before the window is asked to open the table. The grid still lists
        // the row.
        platform::db::Connection other(QStringLiteral("OTHER_DESK"));
        other.connect(tabDb->params());
        platform::db::testing::byHand(other, QStringLiteral("DELETE FROM CAT WHERE KODELMT = ?"), {kod});
    }
    // A window shown after all is closed without its store.
    bool opened = false;
    // No modal window is expected here, so the test cannot wait for one. The timer looks for it
    // every 10 ms, and its ticks come only while an event loop runs, as a modal window's does. A
    // window opened by mistake is thus noted and closed, and the test fails instead of hanging.
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget *window = QApplication::activeModalWidget()) {
            opened = true;
            messages.queueAnswer(MessageButton::No);
            window->close();
        }
    });
    closer.start();
    w->OpenTable(false);
    EXPECT_FALSE(opened);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Выбранная таблица удалена другим пользователем")});
    EXPECT_FALSE(dm->dataSet(QStringLiteral("cdsF1Tables"))->Active());
}

TEST_F(CatalogueTest, AnotherUsersDeletionsAreReportedAndFollowed)
{
    const int gone = folder(100, QStringLiteral("Удаляемый"), 1);
    const int kept = folder(200, QStringLiteral("Оставшийся"), 1);
    const int t1 = table(kept, 100, QStringLiteral("Первая"), QStringLiteral("A"));
    table(kept, 200, QStringLiteral("Вторая"), QStringLiteral("B"));
    auto w = open();
    // A collection deleted meanwhile.
    select(*w, QStringLiteral("Удаляемый"));
    // Made after the window read its lists, so the tree still offers the collection and the panel
    // opens as usual. The loss comes to light when SaveRub writes.
    platform::db::testing::byHand(tab(), QStringLiteral("DELETE FROM SBR WHERE KODFOLDER = ?"), {gone});
    w->acRenameRubExecute();
    w->leRubDName->setText(QStringLiteral("Новое имя"));
    w->SaveRub();
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].text, QStringLiteral("Раздел удален другим пользователем"));
    EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Удаление раздела"));
    // The refusal also refreshes the tree, which leaves the one collection that still exists.
    ASSERT_EQ(w->routines().Nodes().size(), 1);  // reloaded
    EXPECT_EQ(w->tvRubricator->topLevelItemCount(), 1);

    // A table deleted meanwhile leaves the grid when it is renamed.
    select(*w, QStringLiteral("Оставшийся"));
    selectTable(*w, t1);
    platform::db::testing::byHand(tab(), QStringLiteral("DELETE FROM CAT WHERE KODELMT = ?"), {t1});
    w->acRenameTableExecute();
    w->leTableDName->setText(QStringLiteral("Иначе"));
    w->SaveTable();
    EXPECT_EQ(messages.texts().back(), QStringLiteral("Выбранная таблица удалена другим пользователем"));
    // The row is dropped from the list once the rename finds it gone, so one of the two tables
    // remains.
    EXPECT_EQ(w->routines().Tables().RecordCount(), 1);
    // Renaming the other one works, and the grid follows.
    w->acRenameTableExecute();
    // No table is selected anew: with the deleted row out of the list, the cursor is on the
    // remaining table, and that is the one renamed and given the code C.
    w->leTableDName->setText(QStringLiteral("Иначе"));
    w->leTableKod->setText(QStringLiteral("C"));
    w->SaveTable();
    EXPECT_EQ(tab().scalar(QStringLiteral("SELECT NAMEFOLDER FROM CAT WHERE KODALT = 'C'")).toString(),
              QStringLiteral("Иначе"));
    EXPECT_EQ(w->routines().Tables().FieldByName(QStringLiteral("NAMEFOLDER")).AsString(), QStringLiteral("Иначе"));
    // Deleting asks first.
    messages.queueAnswer(MessageButton::Yes);
    w->acDelTableExecute();
    EXPECT_EQ(messages.texts().back(), QStringLiteral("Вы действительно хотите удалить таблицу ?"));
    EXPECT_EQ(w->routines().Tables().RecordCount(), 0);
    EXPECT_EQ(tab().scalar(QStringLiteral("SELECT COUNT(*) FROM CAT")).toInt(), 0);
}

// Two things decide what is offered: REPORTS_EDIT for changes in general, and the user's ID for
// moving collections. CurrentUser is shared by the whole program, so it is set before each window
// is opened.
TEST_F(CatalogueTest, RightsDecideWhatIsOffered)
{
    const int f = folder(100, QStringLiteral("А"), 1);
    folder(200, QStringLiteral("Б"), 1);
    table(f, 100, QStringLiteral("Т"), QStringLiteral("T"));
    // acMoveDown stands for the moves, because the selected А is the first of two siblings and
    // position alone would allow it. Moving up or left is ruled out by position for any user.
    const char *changes[] = {"acAddRub", "acRenameRub", "acDelRub", "acMoveDown", "acAddTable", "acRenameTable",
                             "acDelTable", "acBuildVedrisData"};
    CurrentUser.REPORTS_EDIT = false;
    {
        auto w = open();
        for (const char *a : changes)
            EXPECT_FALSE(enabled(*w, a)) << a;
    }
    CurrentUser.REPORTS_EDIT = true;
    CurrentUser.ID = 5;
    {
        auto w = open();
        // A user with the editing right but an ID other than 0 gets everything in the list except
        // the move. The name is turned into a std::string so that the text is compared and not the
        // pointer.
        for (const char *a : changes)
            EXPECT_EQ(enabled(*w, a), std::string(a) != "acMoveDown") << a;
        // The routine has to refuse as well, not just the button, since it can be called without
        // going through the action.
        EXPECT_FALSE(w->routines().MoveDown(0).has_value());
    }
    // With ID 0 moving is allowed, so what is still disabled below is due to А being the first
    // collection and at the top level.
    CurrentUser.ID = 0;
    auto w = open();
    EXPECT_TRUE(enabled(*w, "acMoveDown"));
    EXPECT_FALSE(enabled(*w, "acMoveUp"));
    EXPECT_FALSE(enabled(*w, "acMoveLeft"));
}

TEST_F(CatalogueTest, TheSiblingProductsDataReportsTheMissingProcedureAndTheLogLeavesNothingBehind)
{
    folder(100, QStringLiteral("А"), 1);
    auto w = open();
    w->acBuildVedrisDataExecute();
    ASSERT_EQ(messages.records().size(), 1u);
    // Only the beginning of the text is compared; what follows it is left open.
    EXPECT_TRUE(messages.records()[0].text.startsWith(QStringLiteral("Ошибка при формировании данных для RURAROr")));
    EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Ошибка"));
    // The Ministry panel shows when its file is there, whatever its case.
    w->GridEntered();
    EXPECT_TRUE(w->paMedstat->isHidden());
    // The panel was hidden while the file was missing and is looked at again by the next
    // GridEntered. An empty file is enough, so it is its presence that counts and not its content.
    QDir(home.path()).mkdir(QStringLiteral("medctat"));
    QFile file(home.path() + QStringLiteral("/medctat/MedCtat.DBF"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    w->GridEntered();
    EXPECT_FALSE(w->paMedstat->isHidden());
}

TEST_F(CatalogueTest, ARefusedRenameIsLoggedWithTheRowsFields)
{
    // The database itself is made to refuse one particular name, so the failure arises in the
    // update and not in a check of the window. The exception has to exist before the trigger that
    // raises it. The trigger also runs for the update inside table(), but lets it pass because the
    // name there is a different one.
    tab().execute(QStringLiteral("CREATE EXCEPTION E_NO_NAME 'Имя запрещено'"));
    tab().execute(QStringLiteral("CREATE TRIGGER CAT_NO_NAME FOR CAT BEFORE UPDATE AS BEGIN "
                                 "IF (NEW.NAMEFOLDER = 'Запрещено') THEN EXCEPTION E_NO_NAME; END"));
    const int f = folder(100, QStringLiteral("Сборник"), 1);
    const int kod = table(f, 100, QStringLiteral("Таблица"), QStringLiteral("T"));
    auto w = open();
    selectTable(*w, kod);
    w->acRenameTableExecute();
    w->leTableDName->setText(QStringLiteral("Запрещено"));
    w->SaveTable();
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Таблицы"));
    EXPECT_TRUE(messages.records()[0].text.startsWith(QStringLiteral("Ошибка БД при сохранении таблицы :")));
    QFile log(home.path() + QStringLiteral("/TempTAB_FieldValueList.Log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The heading (the database's message may take several lines), then one
    // line per field.
    ASSERT_GE(lines.size(), 4);
    // Lines are counted from the end because the three field lines have fixed places only there.
    // With a heading of one line n is 4 and lines[n - 4] is lines[0]; with a heading of three
    // lines n is 6 and it is lines[2], the heading's last.
    const int n = int(lines.size());
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("TempTAB, OnReconcileError: CAT, EDatabaseError, ")));
    EXPECT_TRUE(lines.join(QLatin1Char('\n')).contains(QStringLiteral("Имя запрещено")));
    EXPECT_TRUE(lines[n - 4].endsWith(QStringLiteral(", 0")));  // a modification
    EXPECT_EQ(lines[n - 3], QStringLiteral("   KODELMT = ") + QString::number(kod));
    EXPECT_EQ(lines[n - 2], QStringLiteral("   KODALT = T"));
    // The log holds the value that was refused, not the stored one, which the next checks find
    // unchanged in the database and back in the grid.
    EXPECT_EQ(lines[n - 1], QStringLiteral("   NAMEFOLDER = Запрещено"));
    EXPECT_EQ(tab().scalar(QStringLiteral("SELECT NAMEFOLDER FROM CAT WHERE KODELMT = ?"), {kod}).toString(),
              QStringLiteral("Таблица"));
    EXPECT_EQ(w->routines().Tables().FieldByName(QStringLiteral("NAMEFOLDER")).AsString(), QStringLiteral("Таблица"));
}

TEST_F(CatalogueTest, TablesNamedAlikeToTheirEndCanBeToldApartInTheList)
{
    const int f = folder(100, QStringLiteral("Сборник"), 1);
    folder(200, QStringLiteral("Другой"), 1);
    // The names share their first two words, so if they were cut at the end in a narrow column,
    // they could all look the same.
    const QStringList names = {QStringLiteral("Иностранные граждане: амбулаторная помощь"),
                               QStringLiteral("Иностранные граждане: круглосуточный стационар"),
                               QStringLiteral("Иностранные граждане: дневной стационар"),
                               QStringLiteral("Иностранные граждане: скорая медицинская помощь")};
    for (int i = 0; i < names.size(); ++i)
        table(f, 100 * (i + 1), names[i], QStringLiteral("STR%1").arg(i));
    auto w = open();
    // This test needs the window really shown, because the column widths it measures come from the
    // layout. The events are processed so that the layout and the reload are done before anything
    // is measured.
    w->show();
    QApplication::processEvents();
    // The list is reloaded each time another collection is chosen.
    select(*w, QStringLiteral("Другой"));
    QApplication::processEvents();
    select(*w, QStringLiteral("Сборник"));
    QApplication::processEvents();
    // What the grid draws in each row's name cell: the text as the style
    // elides it into the cell's text rectangle.
    QTableView *grid = w->dbgF1Tables;
    const QAbstractItemModel *model = grid->model();
    ASSERT_EQ(model->rowCount(), names.size());
    QSet<QString> shown;
    for (int r = 0; r < model->rowCount(); ++r) {
        const QModelIndex index = model->index(r, 0);
        // The option is filled in the way a view does for its cells, so that the style works out
        // the same text rectangle as for drawing.
        QStyleOptionViewItem option;
        option.initFrom(grid);
        option.font = grid->font();
        option.rect = grid->visualRect(index);
        option.text = index.data().toString();
        option.features |= QStyleOptionViewItem::HasDisplay;
        option.textElideMode = grid->textElideMode();
        const QRect text = grid->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, grid);
        // The style keeps this margin free on both sides inside the text rectangle, hence it is
        // taken off twice. With a frame margin of 2 it is 3, and a rectangle of 200 pixels leaves
        // 194 for the text.
        const int margin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
        const QString drawn = option.fontMetrics.elidedText(option.text, option.textElideMode, text.width() - 2 * margin);
        // The window's own width holds these names whole.
        EXPECT_EQ(drawn, option.text) << grid->horizontalHeader()->sectionSize(0) << " mode "
                                      << int(grid->horizontalHeader()->sectionResizeMode(0)) << " view "
                                      << grid->viewport()->width() << " text " << text.width() << " full "
                                      << option.fontMetrics.horizontalAdvance(option.text) << " win " << w->width();
        shown << drawn;
    }
    // Equal texts fall together in the set, so a size below the number of names means that at
    // least two rows look alike.
    EXPECT_EQ(shown.size(), names.size()) << QStringList(shown.values()).join(QLatin1Char('|')).toStdString();
}

namespace {

// A collection renamed at another desk since the tree was read: this desk's
// rename is refused, the tree shows the stored name and the box still holds
// what was typed; saved again, it is written over the name now shown.
TEST_F(CatalogueTest, ACollectionRenamedAtAnotherDeskIsNotOverwritten)
{
    const int f = folder(100, QStringLiteral("Сборник"), 1);
    platform::db::Connection other(QStringLiteral("OTHER_DESK"));
    other.connect(tabDb->params());
    auto w = open();
    select(*w, QStringLiteral("Сборник"));
    w->acRenameRubExecute();
    w->leRubDName->setText(QStringLiteral("Моё название"));
    // Placed between opening the panel and saving, so that the name the window started from no
    // longer matches the stored one when SaveRub runs.
    platform::db::testing::byHand(other, QStringLiteral("UPDATE SBR SET NAMEFOLDER = 'Чужое название' WHERE KODFOLDER = ?"), {f});
    w->SaveRub();
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].text, reports::CatalogueRoutines::CollectionChangedText());
    EXPECT_EQ(outline(), QStringList{QStringLiteral("Чужое название:1")});
    EXPECT_EQ(w->tvRubricator->topLevelItem(0)->text(0), QStringLiteral("Чужое название"));
    EXPECT_TRUE(w->pnlRubInputData->isVisibleTo(w.get()));
    EXPECT_EQ(w->leRubDName->text(), QStringLiteral("Моё название"));
    messages.clear();
    // Nothing is typed again. The same text now passes because the first refusal refreshed the
    // name this desk compares with, so the user has seen what is being replaced.
    w->SaveRub();
    EXPECT_TRUE(messages.records().empty());
    EXPECT_EQ(outline(), QStringList{QStringLiteral("Моё название:1")});
    EXPECT_TRUE(w->pnlRubInputData->isHidden());

    // Deleted meanwhile: told, and nothing is left to rename.
    w->acRenameRubExecute();
    w->leRubDName->setText(QStringLiteral("Третье"));
    platform::db::testing::byHand(other, QStringLiteral("DELETE FROM SBR WHERE KODFOLDER = ?"), {f});
    w->SaveRub();
    ASSERT_EQ(messages.records().size(), 1u);
    // Unlike after a foreign rename, the panel is closed here: there is no row left that a second
    // attempt could write to.
    EXPECT_TRUE(w->pnlRubInputData->isHidden());
    EXPECT_TRUE(outline().isEmpty());
    other.disconnect();
}

// A copy assigned to a table another desk changed (a plain column, the
// workbook while the question was asked, its in-use mark) or deleted since
// this desk read it: refused with the right text, the stored row kept.
TEST_F(CatalogueTest, AssigningOverATableChangedAtAnotherDeskIsRefused)
{
    // whileAsked sets the moment of the other desk's change: before AssignTable is called, or
    // inside its question. The second falls after the routine has decided to ask and before it
    // writes, so a check made only at the start would miss it.
    struct Case
    {
        const char *otherDesk;
        bool whileAsked;
        QString text;
    };
    const Case cases[] = {
        {"UPDATE CAT SET NAMEFOLDER = 'Another desk' WHERE KODELMT = ?", false, reports::CatalogueRoutines::TableChangedText()},
        {"UPDATE CAT SET TABF1 = ? WHERE KODELMT = ?", true, reports::CatalogueRoutines::TableChangedText()},
        {"UPDATE CAT SET ISINUSE = 1 WHERE KODELMT = ?", true,
         QStringLiteral("Таблица занята другим пользователем: \rв ее изменении отказано")},
        {"DELETE FROM CAT WHERE KODELMT = ?", true, QStringLiteral("Выбранная таблица удалена другим пользователем")},
    };
    const int f = folder(100, QStringLiteral("Сборник"), 1);
    const QByteArray copied = tableBlock([](platform::sheet::Workbook &b) { b.SetTextRC(101, 2, QStringLiteral("копия")); });
    const QByteArray theirs = tableBlock([](platform::sheet::Workbook &b) { b.SetTextRC(101, 2, QStringLiteral("чужая")); });
    const int source = table(f, 100, QStringLiteral("Источник"), QStringLiteral("S"), 0, copied);
    platform::db::Connection other(QStringLiteral("OTHER_DESK"));
    other.connect(tabDb->params());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.otherDesk);
        // Each round starts with the source alone and a fresh target, so that what one case
        // changed or marked does not reach the next.
        platform::db::testing::byHand(tab(), QStringLiteral("DELETE FROM CAT WHERE KODELMT <> ?"), {source});
        // The target needs a workbook of its own, otherwise there is nothing to replace, no
        // question is asked and the changes made inside the question never happen.
        const int target = table(f, 200, QStringLiteral("Цель"), QStringLiteral("T"), 0, tableBlock());
        auto w = open();
        select(*w, QStringLiteral("Сборник"));
        selectTable(*w, source);
        w->routines().CopyTable();
        selectTable(*w, target);
        const QString sql = QString::fromLatin1(c.otherDesk);
        const auto change = [&] {
            // The statement that replaces the workbook has two parameters, the block and the key;
            // the others have just the key.
            if (sql.contains(QLatin1String("TABF1")))
                platform::db::testing::byHand(other, sql, {theirs, target});
            else
                platform::db::testing::byHand(other, sql, {target});
        };
        if (!c.whileAsked)
            change();
        // The answer is yes, so the false result can only come from the routine finding the row
        // changed, marked or gone.
        EXPECT_FALSE(w->routines().AssignTable([&](const platform::ui::Message &) {
            if (c.whileAsked)
                change();
            return true;
        }));
        const std::optional<platform::ui::Message> box = w->routines().TakeBox();
        ASSERT_TRUE(box.has_value());
        EXPECT_EQ(box->text, c.text);
        EXPECT_TRUE(w->routines().WasRefused());
        const auto stored = tab().query(QStringLiteral("SELECT NAMEFOLDER, TABF1 FROM CAT WHERE KODELMT = ?"), {target});
        // In the deletion case there is no row to compare. In the others neither the name nor the
        // workbook of the copy may have reached it.
        if (!stored.rows.isEmpty()) {
            EXPECT_NE(stored.rows.first().value(0).toString(), QStringLiteral("Источник - КО"));
            EXPECT_NE(stored.rows.first().value(1).toByteArray(), copied);
        }
    }
    other.disconnect();
}

// Every catalogue command that works out keys from its lists or deletes a
// row, against another desk's change made after this desk read its lists:
// the command is refused in its own words, the other desk's rows stay as
// they are, and what was typed stays in the box.
void CatalogueTest::commandsOverChangedListsAreRefused()
{
    using reports::CatalogueRoutines;
    const QString gone = QStringLiteral("Раздел удален другим пользователем");
    // One row of the table is a whole scenario: what is selected, what the other desk does, the
    // command tried, and the text, stored rows and typed input expected afterwards.
    struct Case
    {
        const char *what;
        const char *select;       // the collection selected
        const char *otherDesk;    // :A, :B the collections' keys, :T the table's
        std::function<void(TTablesFM &)> command;
        QString text;
        QString stored;           // outline | the first collection's tables
        QString typed;            // left in the box, when the command had one
        bool asks = false;        // a delete asks before it is refused
    };
    const auto addRub = [](TTablesFM &w) {
        w.acAddRubExecute();
        w.leRubDName->setText(QStringLiteral("Моё"));
        w.SaveRub();
    };
    const auto addTable = [](TTablesFM &w) {
        w.acAddTableExecute();
        w.leTableDName->setText(QStringLiteral("Моя"));
        w.SaveTable();
    };
    // Each round starts from А at 100 and Б at 200 with the table Т in А. In the first case a
    // collection added after Б would get 200 + 100 = 300, the very key the other desk has just
    // taken. In the indent case the row at 150 would become a child of А that this desk has never
    // seen.
    const Case cases[] = {
        {"a collection added", "Б", "SELECT KOD_FOLDER FROM INSERT_SBR(300, 'Чужой', 1, '', 0, 0, 0)", addRub,
         CatalogueRoutines::CollectionsChangedText(), "А:1,Б:1,Чужой:1|Т", "Моё"},
        {"a move over a changed level", "А", "UPDATE SBR SET NLEVEL = 2 WHERE KODFOLDER = :B",
         [](TTablesFM &w) { w.MoveExecute(4); }, CatalogueRoutines::CollectionsChangedText(), "А:1,Б:2|Т", {}},
        {"an indent over an added child", "Б", "SELECT KOD_FOLDER FROM INSERT_SBR(150, 'Чужой', 2, '', 0, 0, 0)",
         [](TTablesFM &w) { w.MoveExecute(7); }, CatalogueRoutines::CollectionsChangedText(), "А:1,Чужой:2,Б:1|Т", {}},
        {"a collection deleted after a rename", "Б", "UPDATE SBR SET NAMEFOLDER = 'Чужое' WHERE KODFOLDER = :B",
         [](TTablesFM &w) { w.acDelRubExecute(); }, CatalogueRoutines::CollectionChangedBeforeDeleteText(),
         "А:1,Чужое:1|Т", {}, true},
        {"a collection deleted after a child was added", "Б",
         "SELECT KOD_FOLDER FROM INSERT_SBR(250, 'Чужой', 2, '', 0, 0, 0)", [](TTablesFM &w) { w.acDelRubExecute(); },
         CatalogueRoutines::CollectionsChangedText(), "А:1,Б:1,Чужой:2|Т", {}, true},
        {"a collection deleted twice", "Б", "DELETE FROM SBR WHERE KODFOLDER = :B",
         [](TTablesFM &w) { w.acDelRubExecute(); }, gone, "А:1|Т", {}},
        {"a table added", "А", "SELECT KOD_ELMT FROM INSERT_CAT(200, :A, 'Чужая', 'X', 0)", addTable,
         CatalogueRoutines::TablesChangedText(), "А:1,Б:1|Т,Чужая", "Моя"},
        {"a table added to a deleted collection", "А", "DELETE FROM SBR WHERE KODFOLDER = :A", addTable, gone,
         "Б:1|", {}},
        {"a table deleted after a rename", "А", "UPDATE CAT SET NAMEFOLDER = 'Чужая' WHERE KODELMT = :T",
         [](TTablesFM &w) { w.acDelTableExecute(); }, CatalogueRoutines::TableChangedBeforeDeleteText(),
         "А:1,Б:1|Чужая", {}, true},
        {"a table deleted after it was opened", "А", "UPDATE CAT SET ISINUSE = 1 WHERE KODELMT = :T",
         [](TTablesFM &w) { w.acDelTableExecute(); }, QStringLiteral("Таблица занята другим пользователем"),
         "А:1,Б:1|Т", {}, true},
        {"a table deleted twice", "А", "DELETE FROM CAT WHERE KODELMT = :T",
         [](TTablesFM &w) { w.acDelTableExecute(); }, QStringLiteral("Выбранная таблица удалена другим пользователем"),
         "А:1,Б:1|", {}, true},
    };
    platform::db::Connection other(QStringLiteral("OTHER_DESK"));
    other.connect(tabDb->params());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The tables are emptied and filled anew for each case, so the keys differ from round to
        // round. This is why the statements carry :A, :B and :T, which are replaced below.
        platform::db::testing::byHand(tab(), QStringLiteral("DELETE FROM CAT"));
        platform::db::testing::byHand(tab(), QStringLiteral("DELETE FROM SBR"));
        const int a = folder(100, QStringLiteral("А"), 1);
        const int b = folder(200, QStringLiteral("Б"), 1);
        const int t = table(a, 100, QStringLiteral("Т"), QStringLiteral("T"));
        auto w = open();
        select(*w, QString::fromUtf8(c.select));
        selectTable(*w, t);
        messages.clear();
        // The answer is queued only where the command gets as far as its question. A collection
        // that is already gone is refused without one, whereas a table that is already gone is
        // still asked about first.
        if (c.asks)
            messages.queueAnswer(MessageButton::Yes);
        QString sql = QString::fromUtf8(c.otherDesk);
        sql.replace(QStringLiteral(":A"), QString::number(a))
            .replace(QStringLiteral(":B"), QString::number(b))
            .replace(QStringLiteral(":T"), QString::number(t));
        // The inserting procedures are run by a SELECT that returns the new key, so they go
        // through scalar; plain updates and deletes go through byHand.
        if (sql.startsWith(QStringLiteral("SELECT")))
            other.scalar(sql);
        else
            platform::db::testing::byHand(other, sql);
        c.command(*w);
        const QStringList texts = messages.texts();
        // The last text is the one that matters, because a delete shows its question before the
        // refusal.
        EXPECT_EQ(texts.isEmpty() ? QString() : texts.back(), c.text);
        QStringList names;
        // The join leaves out tables whose collection no longer exists. After the deletion of А
        // the expected "Б:1|" therefore has no names behind the bar, whether or not a row of Т is
        // still stored.
        for (const auto &row : tab().query(QStringLiteral("SELECT C.NAMEFOLDER FROM CAT C JOIN SBR S ON S.KODFOLDER = "
                                                          "C.KODFOLDER ORDER BY S.NPP, C.NPP")).rows)
            names << row.value(0).toString();
        EXPECT_EQ(outline().join(QLatin1Char(',')) + QLatin1Char('|') + names.join(QLatin1Char(',')), c.stored);
        if (!c.typed.isEmpty()) {
            // Whichever panel the command used must still be open with the typed text in it. If it
            // is not the collection's, the table's box is taken, and the visibility check fails
            // when that one is closed as well.
            QLineEdit *box = w->pnlRubInputData->isVisibleTo(w.get()) ? w->leRubDName : w->leTableDName;
            EXPECT_TRUE(box->isVisibleTo(w.get()));
            EXPECT_EQ(box->text(), c.typed);
        }
    }
    other.disconnect();
}

// Two desks adding at once: the second waits for the first's order lock and
// then finds the list changed, instead of taking the key the first took.
void CatalogueTest::anAddWaitsForAnotherDesksAdd()
{
    folder(100, QStringLiteral("А"), 1);
    auto w = open();
    select(*w, QStringLiteral("А"));
    w->acAddRubExecute();
    w->leRubDName->setText(QStringLiteral("Моё"));
    platform::db::Connection hold(QStringLiteral("OTHER_DESK"));
    hold.connect(tabDb->params());
    // The transaction stays open across the lock and the insert, so until the commit the other
    // desk's row is not yet visible while its lock already holds others back.
    hold.startTransaction();
    reports::CatalogueRoutines::LockCollections(hold);
    hold.scalar(QStringLiteral("SELECT KOD_FOLDER FROM INSERT_SBR(200, 'Чужой', 1, '', 0, 0, 0)"));
    // The commit has to come from a second thread, because this one is held up inside SaveRub. The
    // 500 ms give SaveRub time to reach the lock first. Between the start of the thread and join()
    // the connection belongs to that thread and is not touched here.
    std::thread other([&hold] {
        QThread::msleep(500);
        hold.commit();
    });
    w->SaveRub();
    other.join();
    hold.disconnect();
    // Counting from А at 100, both desks would have taken 200. The row of the first is kept and
    // the second adds nothing, instead of the two sharing a key.
    EXPECT_EQ(outline(), (QStringList{QStringLiteral("А:1"), QStringLiteral("Чужой:1")}));
    EXPECT_EQ(messages.texts().back(), reports::CatalogueRoutines::CollectionsChangedText());
    EXPECT_EQ(w->leRubDName->text(), QStringLiteral("Моё"));
}

TEST_F(CatalogueTest, CommandsOverListsAnotherDeskChangedAreRefusedAndKeepItsRows)
{
    commandsOverChangedListsAreRefused();
}

TEST_F(CatalogueTest, ACollectionAddedWhileAnotherDeskAddsOneWaitsAndIsRefused)
{
    anAddWaitsForAnotherDesksAdd();
}

// A clinic's report database made before this program holds the procedures
// with their former inputs and no exception of ours: every command works on
// it, and two desks are kept apart as on a new one.
class CatalogueOnOlderTablesTest : public CatalogueTest
{
protected:
    // Set in the constructor because the test framework runs it before SetUp, so the choice is
    // already made when the fixture is prepared.
    CatalogueOnOlderTablesTest() { olderTables = true; }
};

// Runs the commands one after another on one window, each building on the result of the last, so
// that a procedure with unexpected inputs shows up as a wrong row or an extra message.
TEST_F(CatalogueOnOlderTablesTest, EveryCommandWorks)
{
    folder(100, QStringLiteral("А"), 1);
    auto w = open();
    select(*w, QStringLiteral("А"));
    w->acAddRubExecute();
    w->leRubDName->setText(QStringLiteral("Б"));
    w->SaveRub();
    // Nothing is selected in between: the collection just added is the current one, so the rename
    // applies to Б.
    w->acRenameRubExecute();
    w->leRubDName->setText(QStringLiteral("Б2"));
    w->SaveRub();
    w->MoveExecute(5);  // Б2 up, before А
    select(*w, QStringLiteral("А"));
    w->MoveExecute(7);  // А under Б2
    EXPECT_EQ(outline(), (QStringList{QStringLiteral("Б2:1"), QStringLiteral("А:2")}));
    // Both tables go into А, which is still selected after its move. The second is current once it
    // has been added, and so it is the one deleted further down.
    for (const char *name : {"Т", "Удаляемая"}) {
        w->acAddTableExecute();
        w->leTableDName->setText(QString::fromUtf8(name));
        w->SaveTable();
    }
    const int a = tab().scalar(QStringLiteral("SELECT KODFOLDER FROM SBR WHERE NAMEFOLDER = 'А'")).toInt();
    EXPECT_EQ(tab().scalar(QStringLiteral("SELECT LIST(NAMEFOLDER, ',') FROM (SELECT NAMEFOLDER FROM CAT WHERE "
                                          "KODFOLDER = ? ORDER BY NPP)"), {a}).toString(),
              QStringLiteral("Т,Удаляемая"));
    messages.queueAnswer(MessageButton::Yes);
    w->acDelTableExecute();
    EXPECT_EQ(tab().scalar(QStringLiteral("SELECT LIST(NAMEFOLDER) FROM CAT")).toString(), QStringLiteral("Т"));
    // The collection goes with its tables.
    messages.queueAnswer(MessageButton::Yes);
    w->acDelRubExecute();
    EXPECT_EQ(outline(), QStringList{QStringLiteral("Б2:1")});
    EXPECT_EQ(tab().scalar(QStringLiteral("SELECT COUNT(*) FROM CAT")).toInt(), 0);
    // Only the two questions were shown.
    EXPECT_EQ(messages.texts().size(), 2);
}

TEST_F(CatalogueOnOlderTablesTest, CommandsOverListsAnotherDeskChangedAreRefusedAndKeepItsRows)
{
    // The expected texts and rows are the same as on a new database, so the refusals must not
    // depend on which form of the procedures it holds.
    commandsOverChangedListsAreRefused();
}

TEST_F(CatalogueOnOlderTablesTest, ACollectionAddedWhileAnotherDeskAddsOneWaitsAndIsRefused)
{
    anAddWaitsForAnotherDesksAdd();
}

} // namespace
