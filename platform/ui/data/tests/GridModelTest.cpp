/*
 * Drives a DataGrid over an in-memory ClientDataSet and checks that the two stay in step. The
 * tests move the dataset's cursor or the grid's current index, sort, search and click titles, then
 * read the result back through the grid's model and the dataset. Model rows count from 0 and RecNo
 * from 1, so row 1 is record 2. Each test builds its own dataset before its grid, so the grid is
 * destroyed first.
 */
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/text/IniFile.h"
#include "platform/ui/data/DataGrid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTemporaryDir>

using namespace platform;
using db::ClientDataSet;
using db::ColumnInfo;
using db::FieldType;

namespace {

// The names are out of order and of mixed case, so that load order, a sort blind to case and a
// sort by character code all give different sequences.
void load(ClientDataSet &ds)
{
    ColumnInfo id{"ID", {}, {}, FieldType::Integer, 0, 0, true};
    ColumnInfo name{"NAME", {}, {}, FieldType::String, 20, 0, true};
    ds.LoadData({id, name}, {{1, QStringLiteral("в")}, {2, QStringLiteral("а")}, {3, QStringLiteral("Б")}});
}

// Reads the display text in the model's present row order, so one comparison checks both sorting
// and formatting.
QStringList shown(const QAbstractItemModel &m, int column)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.index(r, column).data().toString();
    return out;
}

TEST(DataGrid, CurrentRowFollowsTheCursorBothWays)
{
    ClientDataSet ds;
    load(ds);
    ui::DataGrid grid;
    grid.setDataSet(&ds);
    EXPECT_EQ(grid.currentIndex().row(), 0);
    ds.Last();
    EXPECT_EQ(grid.currentIndex().row(), 2);
    grid.setCurrentIndex(grid.model()->index(1, 1));
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_EQ(ds.FieldByName("NAME").AsString(), QStringLiteral("а"));

    // Leaving a row being edited posts it, as any scroll does.
    ds.Edit();
    ds.FieldByName("NAME").SetAsString("я");
    grid.setCurrentIndex(grid.model()->index(0, 0));
    EXPECT_EQ(ds.State(), db::DataSetState::Browse);
    EXPECT_EQ(grid.model()->index(1, 1).data().toString(), QStringLiteral("я"));
    // The appended row shows before it is posted: 3 records and the pending one make 4 rows, with
    // the cursor on row 3. Cancel takes it away again.
    ds.Append();
    EXPECT_EQ(grid.model()->rowCount(), 4);
    EXPECT_EQ(grid.currentIndex().row(), 3);
    ds.Cancel();
    EXPECT_EQ(grid.model()->rowCount(), 3);
}

// Hidden with its window, a grid skips laying out its titles and columns
// and following the cursor; shown again with rows changed meanwhile, it
// looks as one never hidden, on the dataset's row.
TEST(DataGrid, ShownAgainAfterHidingWithItsWindowItIsLaidOutAfresh)
{
    // Both datasets get the same records, but only the first grid is shown before they grow; the
    // other gives the geometry to compare with, since header sizes depend on font and style.
    ClientDataSet rows, same;
    load(rows);
    load(same);
    QWidget window, other;
    auto *grid = new ui::DataGrid(&window), *fresh = new ui::DataGrid(&other);
    grid->setDataSet(&rows);
    fresh->setDataSet(&same);
    grid->gridModel()->setColumns({{QStringLiteral("ID"), QStringLiteral("Код"), 44},
                                   {QStringLiteral("NAME"), QStringLiteral("Имя"), 150}});
    for (QWidget *w : {&window, &other})
        w->resize(300, 200);
    for (ui::DataGrid *g : {grid, fresh})
        g->setGeometry(0, 0, 300, 200);
    window.show();
    // Lets the first showing be laid out, so that the hiding starts from a finished layout.
    QApplication::processEvents();
    window.hide();
    for (int i = 4; i <= 1200; ++i) {
        rows.AppendRecord({i, QStringLiteral("длинное имя %1").arg(i)});
        same.AppendRecord({i, QStringLiteral("длинное имя %1").arg(i)});
    }
    // A change made with the controls held resets the grid's rows.
    rows.DisableControls();
    rows.Locate(QStringLiteral("ID"), 700);
    rows.EnableControls();
    window.show();
    other.show();
    QApplication::processEvents();
    // The IDs run from 1 without gaps, so ID 700 stands in row 699.
    EXPECT_EQ(grid->currentIndex().row(), 699);
    EXPECT_EQ(grid->columnWidth(0), 44);
    EXPECT_EQ(grid->columnWidth(1), 150);
    // Row 699 lies far below a 200 pixel window, so this holds only if the grid has scrolled to
    // it.
    EXPECT_TRUE(grid->viewport()->rect().intersects(grid->visualRect(grid->currentIndex())));
    EXPECT_EQ(grid->verticalHeader()->count(), 1200);
    EXPECT_EQ(grid->verticalHeader()->geometry(), fresh->verticalHeader()->geometry());
    EXPECT_EQ(grid->horizontalHeader()->geometry(), fresh->horizontalHeader()->geometry());
    EXPECT_EQ(grid->viewport()->geometry(), fresh->viewport()->geometry());

    // A header hidden alone in a grid shown still gives up its room.
    grid->verticalHeader()->hide();
    fresh->verticalHeader()->hide();
    QApplication::processEvents();
    EXPECT_EQ(grid->viewport()->geometry(), fresh->viewport()->geometry());
    EXPECT_EQ(grid->viewport()->x(), fresh->viewport()->x());
}

TEST(DataGrid, SortsThroughAClientIndexAndKeepsItsLayout)
{
    ClientDataSet ds;
    load(ds);
    ui::DataGrid grid;
    grid.setObjectName("dbgStandart");
    grid.setDataSet(&ds);
    auto *m = grid.gridModel();
    m->column("ID").title = QStringLiteral("Код");
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Код"));
    ds.Locate("ID", 3);
    m->sort(1, Qt::DescendingOrder);
    // Descending and blind to case gives в, Б, а; by character code the capital Б would come last.
    EXPECT_EQ(shown(*m, 1), (QStringList{"в", "Б", "а"}));
    EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 3);  // the same row stays current
    // ID 3 was in row 2 before the sort and is in row 1 after it; the current index moves with the
    // record.
    EXPECT_EQ(grid.currentIndex().row(), 1);

    QTemporaryDir dir;
    text::IniFile ini(dir.filePath("StatVellor.INI"));
    // The move comes before the width: view column 0 is NAME only from here on, so the 140 pixels
    // are saved under NAME.
    m->moveColumn("NAME", 0);
    grid.setColumnWidth(0, 140);
    ASSERT_TRUE(grid.saveLayout(ini, "STANDART"));
    // Written under "STANDART" and read as "Standart": section names match whatever their case.
    // The key starts with the grid's object name, so a grid restoring this layout needs the same
    // name.
    EXPECT_EQ(ini.ReadString("Standart", "dbgStandart.NAME", ""), QStringLiteral("0,140,2"));

    ClientDataSet other;
    load(other);
    ui::DataGrid again;
    again.setObjectName("dbgStandart");
    again.setDataSet(&other);
    again.restoreLayout(ini, "Standart");
    EXPECT_EQ(again.gridModel()->fieldAt(0), QStringLiteral("NAME"));
    EXPECT_EQ(again.columnWidth(0), 140);
    // The second dataset was loaded unsorted, so this order comes from the restored layout alone.
    EXPECT_EQ(shown(*again.gridModel(), 0), (QStringList{"в", "Б", "а"}));

    // A hidden column leaves the model itself, not just the view, so one of the two is counted.
    again.gridModel()->setColumnVisible("ID", false);
    EXPECT_EQ(again.model()->columnCount(), 1);
}

} // namespace

namespace {

// Typing in a grid that searches moves to the first row whose current
// column begins with the text, blind to case; a pause starts afresh.
TEST(DataGrid, IncrementalSearchMovesToTheFirstRowBeginningWithTheText)
{
    ClientDataSet ds;
    ColumnInfo name{"NAME", {}, {}, FieldType::String, 20, 0, true};
    ColumnInfo code{"CODE", {}, {}, FieldType::String, 5, 0, true};
    ds.LoadData({name, code}, {{QStringLiteral("Москва"), QStringLiteral("77")},
                               {QStringLiteral("Мурманск"), QStringLiteral("51")},
                               {QStringLiteral("Омск"), QStringLiteral("55")}});
    ui::DataGrid grid;
    grid.setDataSet(&ds);
    // Sends each character straight to the grid, with text but no key code, so neither a shown
    // window nor the focus is needed.
    const auto type = [&grid](const QString &text) {
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(&grid, &press);
        }
    };
    grid.setIncrementalSearch(true);
    // "м" alone already fits Москва in row 1; the second letter makes it "му" and moves the cursor
    // on to Мурманск.
    type(QStringLiteral("му"));
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_EQ(grid.currentIndex().row(), 1);
    type(QStringLiteral("x"));
    EXPECT_EQ(ds.RecNo(), 2) << "no row begins with it: the cursor stays";
    QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(&grid, &back);
    // The letter that found nothing was still kept in the text; otherwise Backspace would have
    // left only "м".
    EXPECT_EQ(grid.searchText(), QStringLiteral("му"));

    // A change of column starts the search afresh, or the next key would extend "му".
    grid.setCurrentIndex(grid.model()->index(1, 1)); // the code column
    type(QStringLiteral("5"));
    EXPECT_EQ(ds.RecNo(), 2);
    // The text is now "55": "5" stopped at 51 in record 2, and the second digit moves on to record
    // 3.
    type(QStringLiteral("5"));
    EXPECT_EQ(ds.RecNo(), 3);
}

} // namespace

namespace {

TEST(DataGrid, SortsByTwoTitlesWhenTheSecondJoinsTheFirst)
{
    ClientDataSet ds;
    ColumnInfo day{"DAY", {}, {}, FieldType::Date, 0, 0, true};
    ColumnInfo at{"AT", {}, {}, FieldType::Time, 0, 0, true};
    // Two rows share a day and differ in time, so a second sort key has something to decide.
    ds.LoadData({day, at}, {{QDate(2024, 3, 1), QTime(15, 0)},
                            {QDate(2024, 2, 1), QTime(12, 0)},
                            {QDate(2024, 3, 1), QTime(9, 5)}});
    ui::DataGrid grid;
    grid.setDataSet(&ds);
    grid.gridModel()->setColumns({{"DAY", "Дата", 0, true, false, "dd.MM.yyyy"}, {"AT", "Вызов", 0, true, false, "HH:mm"}});
    auto &m = *grid.gridModel();
    EXPECT_EQ(shown(m, 1), (QStringList{"15:00", "12:00", "09:05"}));

    // Without the option a second title sorts alone.
    grid.clickTitle(0, false);
    grid.clickTitle(1, true);
    // By time alone the February row lands in the middle; were the day still a key, its 12:00
    // would lead.
    EXPECT_EQ(shown(m, 1), (QStringList{"09:05", "12:00", "15:00"}));

    grid.setMultiTitleSort(true);
    // A plain click drops the earlier keys and leaves the day alone, to which the Ctrl click adds
    // the time.
    grid.clickTitle(0, false);
    grid.clickTitle(1, true);
    EXPECT_EQ(shown(m, 0), (QStringList{"01.02.2024", "01.03.2024", "01.03.2024"}));
    EXPECT_EQ(shown(m, 1), (QStringList{"12:00", "09:05", "15:00"}));
    EXPECT_EQ(m.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Вызов ▲"));
    // Clicked again with Ctrl, a chosen title turns its direction.
    grid.clickTitle(1, true);
    // Only the time turned: 12:00 still leads as the February row, while 15:00 now precedes 09:05
    // within 1 March.
    EXPECT_EQ(shown(m, 1), (QStringList{"12:00", "15:00", "09:05"}));
    EXPECT_EQ(m.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Вызов ▼"));
    // A plain click goes back to one title.
    grid.clickTitle(1, false);
    EXPECT_EQ(m.sortKeys().size(), 1);
    EXPECT_EQ(m.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Дата"));

    // With the sort keys cleared first, the arrow checked below can come only from the marker.
    m.sortBy({});
    m.setSortMarkers({{"DAY", Qt::AscendingOrder}});
    EXPECT_EQ(m.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Дата ▲"));
}

} // namespace
