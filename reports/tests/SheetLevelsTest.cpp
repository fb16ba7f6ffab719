// The sheet list's tree of levels and the totals over sheet levels.
#include "reports/SheetLevels.h"
#include "reports/ReportTable.h"
#include "reports/TSheetListFM.h"

#include "core/qelCommon.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/view/SheetView.h"
#include "platform/ui/testkit/TestKit.h"

#include <QTreeWidget>

#include <cmath>

#include <gtest/gtest.h>

using namespace reports;
using platform::sheet::Workbook;

namespace {

// Fixture around one workbook that SetUp turns into a new table. withLevels adds sheets but
// removes none, so a test that tries several layouts calls InitNewTable between them; otherwise
// sheets of a longer layout would stay behind a shorter one.
class SheetLevelsTest : public platform::ui::testkit::MessagesTest
{
protected:
    void SetUp() override
    {
        MessagesTest::SetUp();
        SideColumnCount = 2;
        InitNewTable(book);
    }
    // Instances with these levels (C14); on sheet s C101 = 1, C102 = 2^s and
    // D101 = 100, so a sum shows which sheets went in.
    void withLevels(const QList<QString> &levels)
    {
        while (InstanceCount(book) < levels.size()) {
            book.SetSheet(1);
            SelectCurrentOnly(book);
            InsertSheet(book);
        }
        for (int s = 1; s <= levels.size(); ++s) {
            book.SetTextSRC(s, 14, 3, levels[s - 1]);
            book.SetNumberSRC(s, 101, 3, 1);
            book.SetNumberSRC(s, 102, 3, std::ldexp(1.0, s));  // 2^s, past 31 sheets too
            book.SetNumberSRC(s, 101, 4, 100);
        }
        // Sheet 1 is left current: the tree test clears C14 on the current sheet, and the list
        // test expects the item of sheet 1 to be chosen.
        book.SetSheet(1);
        SelectCurrentOnly(book);
    }
    static QList<QString> levels(std::initializer_list<int> l)
    {
        QList<QString> out;
        for (int v : l)
            out.append(QString::number(v));
        return out;
    }
    Workbook book;
};

} // namespace

TEST_F(SheetLevelsTest, GroupSheetsReceiveTheSheetsOneLevelBelow)
{
    // 2, 2, 1: sheet 3 gets sheets 1 + 2; a zero sum leaves the cell empty.
    withLevels(levels({2, 2, 1}));
    // 5 and -5 add up to 0, and the 77 already in the group sheet has to go, so an empty cell
    // proves that a zero sum clears the old amount and is not just skipped.
    book.SetNumberSRC(1, 103, 3, 5);
    book.SetNumberSRC(2, 103, 3, -5);
    book.SetNumberSRC(3, 103, 3, 77);
    QString error;
    ASSERT_TRUE(CalcSheetLevelTotals(book, &error)) << error.toStdString();
    EXPECT_EQ(book.NumberSRC(3, 101, 3), 2);
    EXPECT_EQ(book.NumberSRC(3, 102, 3), 2 + 4);
    EXPECT_EQ(book.NumberSRC(3, 101, 4), 200);
    EXPECT_EQ(book.TypeSRC(3, 103, 3), platform::sheet::kTypeEmpty);
    EXPECT_EQ(book.Sheet(), 3);  // the group sheet written last stays current
}

TEST_F(SheetLevelsTest, DeeperGroupsAreTotalledFirstAndLeftoversGoFurtherDown)
{
    // 3, 3, 2, 2, 1: sheet 3 gets 1 + 2 first, then sheet 5 the updated 3 + 4.
    withLevels(levels({3, 3, 2, 2, 1}));
    QString error;
    ASSERT_TRUE(CalcSheetLevelTotals(book, &error)) << error.toStdString();
    EXPECT_EQ(book.NumberSRC(3, 102, 3), 2 + 4);
    // Sheet 3 holds 6 by now and sheet 4 adds 16, which makes 22. Totalling level 1 first would
    // have taken sheet 3's old 8 and given 24.
    EXPECT_EQ(book.NumberSRC(5, 102, 3), 2 + 4 + 16);
    EXPECT_EQ(book.NumberSRC(5, 101, 3), 3);

    // 3, 1, 2, 1: no group sheet takes sheet 1 at level 2, so sheet 4 does.
    InitNewTable(book);
    withLevels(levels({3, 1, 2, 1}));
    ASSERT_TRUE(CalcSheetLevelTotals(book, nullptr));
    // Sheet 4 gets 2 from sheet 1 and 8 from sheet 3. Sheet 2 stands directly after sheet 1 but is
    // two levels up, and it keeps its own 4.
    EXPECT_EQ(book.NumberSRC(4, 102, 3), 2 + 8);
    EXPECT_EQ(book.NumberSRC(2, 102, 3), 4);

    // 2, 1, 2: sheet 3's amounts are written nowhere.
    InitNewTable(book);
    withLevels(levels({2, 1, 2}));
    ASSERT_TRUE(CalcSheetLevelTotals(book, nullptr));
    // Sheet 2 takes sheet 1, so its 4 becomes 2. Amounts go to a group sheet further on in the
    // book, and none follows sheet 3.
    EXPECT_EQ(book.NumberSRC(2, 102, 3), 2);
    EXPECT_EQ(book.NumberSRC(3, 102, 3), 8);
}

TEST_F(SheetLevelsTest, FixedColumnsFlaggedRowsAndConditionsOfGroupSheets)
{
    withLevels(levels({2, 2, 1}));
    const int flags = ColServiceSheet(book);
    book.SetNumberSRC(flags, 1, 4, 1);    // D is fixed
    book.SetNumberSRC(flags, 102, 1, 1);  // row 102 takes no totals
    book.SetSheet(3);
    SelectCurrentOnly(book);
    // The rule goes to the selected cell of the current sheet, so sheet 3 is made current and C101
    // selected first. After the totals the cell carries 1=1, which always holds, in place of
    // C101<0.
    book.SetSelection(101, 3, 101, 3);
    ASSERT_TRUE(book.SetValidationRule(QStringLiteral("C101<0"), QStringLiteral("Отрицательное")));
    ASSERT_TRUE(CalcSheetLevelTotals(book, nullptr));
    EXPECT_EQ(book.NumberSRC(3, 101, 3), 2);
    // Without the two flags D101 would become 200 and C102 would become 6.
    EXPECT_EQ(book.NumberSRC(3, 101, 4), 100);  // kept
    EXPECT_EQ(book.NumberSRC(3, 102, 3), 8);    // kept
    EXPECT_EQ(book.ValidationRuleRC(101, 3), QStringLiteral("1=1"));
}

TEST_F(SheetLevelsTest, BadLevelsStopBeforeAnythingIsWritten)
{
    struct Case { QList<QString> levels; const char *error; };
    const Case cases[] = {
        {{QStringLiteral("2"), QStringLiteral("x"), QStringLiteral("1")}, "В листе 2 неправильный номер уровня: x"},
        {{QStringLiteral("2"), QStringLiteral("2"), QStringLiteral("0")}, "В листах таблицы не заданы уровни"},
    };
    for (const Case &c : cases) {
        InitNewTable(book);
        withLevels(c.levels);
        QString error;
        EXPECT_FALSE(CalcSheetLevelTotals(book, &error));
        EXPECT_EQ(error, QString::fromUtf8(c.error));
        // 8 is sheet 3's own 2^3; a written total would show 6. Level 0 is a number, yet it is
        // refused as well, with a message that names no sheet.
        EXPECT_EQ(book.NumberSRC(3, 102, 3), 8);
    }
    // All at level 1: nothing to total.
    InitNewTable(book);
    withLevels(levels({1, 1}));
    EXPECT_TRUE(CalcSheetLevelTotals(book, nullptr));
    EXPECT_EQ(book.NumberSRC(2, 102, 3), 4);
}

TEST_F(SheetLevelsTest, TheTreeNestsByLevelFromTheLastSheetBack)
{
    // Sheets 1..6 at 2, 2, 1, 3, 2, 1: listed 6, 5, 4, 3, 2, 1.
    withLevels(levels({2, 2, 1, 3, 2, 1}));
    book.SetTextSRC(6, 99, 2, QStringLiteral("Всего"));
    book.SetTextSRC(6, 99, 4, QStringLiteral("по району"));
    book.SetRowHidden(99, false);
    const QVector<SheetTreeNode> nodes = BuildSheetTree(book);
    ASSERT_EQ(nodes.size(), 6);
    // sheet: 6(1) top; 5(2) under 6; 4(3) under 5; 3(1) top; 2(2) under 3; 1(2) under 3
    const int parents[] = {-1, 0, 1, -1, 3, 3};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(nodes[i].sheet, 6 - i);
        EXPECT_EQ(nodes[i].parent, parents[i]) << i;
        EXPECT_TRUE(nodes[i].expanded);
    }
    // The heading joins the texts of B99 and D99 with a space. Sheet 5 has none there and falls
    // back on its sheet name.
    EXPECT_EQ(nodes[0].text, QStringLiteral("Всего по району"));
    EXPECT_EQ(nodes[1].text, book.SheetName(5));

    // An empty level is written as 1.
    book.ClearRange(14, 3, 14, 3, platform::sheet::kClearValues);
    BuildSheetTree(book);
    EXPECT_EQ(book.NumberSRC(1, 14, 3), 1);
}

TEST_F(SheetLevelsTest, LargeTreesExpandOnlyTheirTopLevels)
{
    // 150 sheets under one top sheet: levels 1 to 4 (or 1 to 3).
    for (int deepest : {4, 3}) {
        InitNewTable(book);
        QList<QString> l;
        for (int i = 0; i < 149; ++i)
            l.append(QString::number(2 + i % (deepest - 1)));
        // From the last sheet back: the top sheet, then 2, 3, (4,) 2, 3, ...
        std::reverse(l.begin(), l.end());
        l.append(QStringLiteral("1"));
        withLevels(l);
        const QVector<SheetTreeNode> nodes = BuildSheetTree(book);
        ASSERT_EQ(nodes.size(), 150);
        int maxDepth = 0;
        for (const SheetTreeNode &n : nodes) {
            maxDepth = std::max(maxDepth, n.depth);
            // Depth counts from 0, so level 4 is depth 3. With four levels the nodes at depths 0
            // and 1 open; with three, just the top one.
            EXPECT_EQ(n.expanded, deepest == 4 ? n.depth < 2 : n.depth == 0) << deepest << " " << n.sheet;
        }
        EXPECT_EQ(maxDepth, deepest - 1);
    }
}

TEST_F(SheetLevelsTest, TheListChoosesASheetAndRunsTheTotals)
{
    withLevels(levels({2, 2, 1}));
    platform::sheet::SheetView view(&book);
    TSheetListFM list(view);
    list.FormActivate();
    ASSERT_EQ(list.trvObj->topLevelItemCount(), 1);
    // The tree lists sheets from the last one back: the top item is sheet 3, child 0 is sheet 2
    // and child 1 is sheet 1.
    QTreeWidgetItem *top = list.trvObj->topLevelItem(0);
    EXPECT_EQ(top->childCount(), 2);
    EXPECT_EQ(list.trvObj->currentItem(), top->child(1));  // sheet 1 is current
    list.trvObj->setCurrentItem(top->child(0));
    list.trvObj->setFocus();
    list.trvObjDblClick();
    EXPECT_EQ(book.Sheet(), 2);

    list.imCalcItogClick();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Подсчет итогов завершен!")});
    EXPECT_EQ(book.NumberSRC(3, 102, 3), 2 + 4);
}
