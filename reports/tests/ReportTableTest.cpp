// The workbook contract without a window: a new table, the layout cell,
// structure editing over the sheet sets, recalculation and control checks.
#include "reports/ReportTable.h"

#include "core/qelCommon.h"
#include "platform/sheet/Workbook.h"
#include "platform/ui/Messages.h"
#include "platform/ui/testkit/TestKit.h"

#include <gtest/gtest.h>

using namespace reports;
using platform::sheet::Workbook;

namespace {

// As the window runs a structure command: its refusal shown.
StructureResult shown(StructureResult r)
{
    // Structure functions hand a refusal back in the result instead of showing it. Showing it here
    // lets the tests read its text from messages, and returning the result lets the call be
    // wrapped in an assertion.
    if (r.box)
        platform::ui::showBox(*r.box);
    return r;
}

class ReportTableTest : public platform::ui::testkit::MessagesTest
{
protected:
    void SetUp() override
    {
        MessagesTest::SetUp();
        // These are globals shared by all tests in the program, and some tests change them. They
        // are set again before the table is built, so the order of the tests does not matter.
        SideColumnCount = 2;
        CollectLevels = false;
        InitNewTable(book);
    }
    // A table of `instances` instances with body rows 101..(100 + rows).
    void fillBody(int rows, int cols)
    {
        for (int s : Instances(book))
            for (int r = 1; r <= rows; ++r) {
                // A number encodes its own place as row * 10 + column: C102 gets 23 and D103 gets
                // 34. The expected sums and shifts below rest on this, and every instance sheet
                // gets the same values.
                book.SetTextSRC(s, 100 + r, 2, QStringLiteral("строка %1").arg(r));
                for (int c = 3; c < 3 + cols; ++c)
                    book.SetNumberSRC(s, 100 + r, c, r * 10 + c);
            }
    }
    Workbook book;
};

} // namespace

TEST_F(ReportTableTest, NewTableHasTheLayoutAndSettings)
{
    EXPECT_EQ(book.NumSheets(), 3);
    // The layout cell holds two numbers in fields five characters wide with one character between
    // them, hence offsets 0 and 6: title rows first, head rows second.
    EXPECT_EQ(book.TextSRC(1, 1, 1).mid(0, 5).trimmed(), QStringLiteral("1"));
    EXPECT_EQ(book.TextSRC(1, 1, 1).mid(6, 5).trimmed(), QStringLiteral("1"));
    const double settings[] = {0, 0, 0, 0, 0, 0, 1, 1, 2, 0};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(book.NumberSRC(2, 2 + i, 1), settings[i]) << "row " << 2 + i;
    EXPECT_EQ(book.TextSRC(2, 99, 3), QStringLiteral("Скрытые\r\nстроки"));
    EXPECT_EQ(book.TextSRC(3, 101, 2), QStringLiteral("Скрытые колонки"));
    EXPECT_EQ(book.SheetName(3), QStringLiteral(" "));
    EXPECT_EQ(book.Sheet(), 1);
    // The title ends at row 99 and the head starts at 100. A new table has one title row, so the
    // rows above it are in reserve and hidden.
    EXPECT_TRUE(book.RowHidden(98));
    EXPECT_FALSE(book.RowHidden(99));
    EXPECT_TRUE(book.ColHidden(1));
    EXPECT_EQ(book.ColWidth(2), 7168);
    EXPECT_EQ(book.RowText(100), QStringLiteral("---"));
    EXPECT_EQ(LastHeadRow, 100);
    EXPECT_EQ(book.ActiveRow(), 101);
    EXPECT_EQ(book.ActiveCol(), 3);
    // The recalculation order and the totals placements are read from globals after this call;
    // only the edit bar flag is taken from the returned structure.
    const TableSettings s = ReadSettings(book);
    EXPECT_EQ(RecalcOrder, 1);
    EXPECT_EQ(RowTotalsPlacement, 1);
    EXPECT_EQ(ColumnTotalsPlacement, 2);
    EXPECT_FALSE(s.editBar);
}

TEST_F(ReportTableTest, LayoutCellGivesTheHeadRange)
{
    // Title rows do not move the end of the head, as they grow upwards from 99. Three head rows
    // take 100 to 102, so LastHeadRow is 99 + 3 = 102.
    book.SetTextSRC(1, 1, 1, LayoutText(2, 3));
    ASSERT_TRUE(ReadLayout(book));
    EXPECT_EQ(TitleRowCount, 2);
    EXPECT_EQ(HeadRowCount, 3);
    EXPECT_EQ(LastHeadRow, 102);
    // Not two numbers: the values stay, the conversion message comes back.
    book.SetTextSRC(1, 1, 1, QStringLiteral("x"));
    QString error;
    EXPECT_FALSE(ReadLayout(book, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(LastHeadRow, 102);
}

TEST_F(ReportTableTest, TitleTakesEightInsertionsThenRefuses)
{
    // The title starts with one row, and each insertion reveals one more above it. After eight it
    // covers rows 91 to 99, the limit of nine. The selection is set anew for each pass.
    for (int i = 0; i < 8; ++i) {
        book.SetSelection(99, 2, 99, 2);
        ASSERT_TRUE(shown(InsertAtSelection(book)).changed) << i;
    }
    EXPECT_EQ(TitleRowCount, 9);
    EXPECT_FALSE(book.RowHidden(91));
    book.SetSelection(99, 2, 99, 2);
    EXPECT_FALSE(shown(InsertAtSelection(book)).changed);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("В заголовке не может быть больше 9 строк")});
    // Deleting down to one title row, then the last one is refused.
    messages.clear();
    for (int i = 0; i < 8; ++i) {
        book.SetSelection(99, 2, 99, 2);
        ASSERT_TRUE(shown(DeleteAtSelection(book)).changed);
    }
    EXPECT_EQ(TitleRowCount, 1);
    EXPECT_TRUE(book.RowHidden(98));
    // The count is read from sheet 2, a service sheet: the layout cell has to stay in step there
    // too, not only on the instance.
    EXPECT_EQ(book.TextSRC(2, 1, 1).mid(0, 5).trimmed(), QStringLiteral("1"));
    book.SetSelection(99, 2, 99, 2);
    EXPECT_FALSE(shown(DeleteAtSelection(book)).changed);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("В заголовке должна остаться хотя бы 1 строка")});
}

TEST_F(ReportTableTest, HeadKeepsOneRow)
{
    book.SetSelection(100, 2, 100, 2);
    EXPECT_FALSE(shown(DeleteAtSelection(book)).changed);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("В шапке должна быть хотя бы одна строка")});
    messages.clear();
    book.SetSelection(100, 2, 100, 2);
    ASSERT_TRUE(shown(InsertAtSelection(book)).changed);
    // Unlike the title, the head grows downwards, so the body now starts at row 102 and every
    // address counted from LastHeadRow moves with it.
    EXPECT_EQ(LastHeadRow, 101);
    EXPECT_EQ(book.RowText(101), QStringLiteral("---"));
    EXPECT_EQ(book.TextSRC(3, 1, 1).mid(6, 5).trimmed(), QStringLiteral("2"));
    book.SetSelection(101, 2, 101, 2);
    EXPECT_EQ(shown(DeleteAtSelection(book)).status, QStringLiteral("Редактирование боковика"));
    EXPECT_EQ(LastHeadRow, 100);
}

TEST_F(ReportTableTest, BodyRowsReachRowSheetsAndColumnsColumnSheets)
{
    InsertSheet(book);  // two instances: sheets 1, 2; service sheets 3, 4
    ASSERT_EQ(book.NumSheets(), 4);
    fillBody(3, 2);
    // Sheet 3 is the row service sheet. Its rows run parallel to the body rows, so this formula
    // has to travel with row 102.
    book.SetTextSRC(3, 102, RowFormulaColumn(), QStringLiteral("=C101"));
    book.SetTextSRC(1, 95, 3, QStringLiteral("заголовок"));
    book.SetSheet(1);
    book.SetSelection(102, 2, 102, 2);
    // The new blank row takes place 102 and pushes the old one to 103, on both instances and on
    // the row service sheet.
    ASSERT_TRUE(shown(InsertAtSelection(book)).changed);
    for (int s : {1, 2})
        EXPECT_EQ(book.TextSRC(s, 103, 2), QStringLiteral("строка 2")) << s;
    EXPECT_EQ(book.TextSRC(3, 103, RowFormulaColumn()), QStringLiteral("=C101"));
    EXPECT_TRUE(book.TextSRC(1, 102, 2).isEmpty());

    book.SetSelection(101, 3, 101, 3);
    ASSERT_TRUE(shown(InsertAtSelection(book)).changed);
    // The value 13 was written to C101 and now stands in D101. A column insertion shifts the body
    // on each instance, while the title text in row 95 stays in column 3.
    for (int s : {1, 2})
        EXPECT_EQ(book.NumberSRC(s, 101, 4), 13) << s;
    EXPECT_EQ(book.TextSRC(1, 95, 3), QStringLiteral("заголовок"));      // the title does not shift
    EXPECT_EQ(book.NumberSRC(4, 1, 4), 0);
    EXPECT_EQ(book.TextSRC(3, 103, RowFormulaColumn()), QStringLiteral("=C101"));  // row sheet untouched
    // The edit reaches several sheets, but none except the current one may be left selected
    // afterwards.
    for (int s : AllSheets(book))
        EXPECT_TRUE(s == book.Sheet() || !book.SheetSelected(s)) << s;
}

TEST_F(ReportTableTest, SortingOrdersEveryRowSheetAlike)
{
    InsertSheet(book);
    const int rs = RowServiceSheet(book);
    // Each row is split over three sheets: its name on sheet 1, its key on sheet 2 and its level
    // on the row service sheet. Key 3 goes with "r3" and level 30, so a sheet left out of the sort
    // would show up as a mismatch.
    const double keys[] = {3, 1, 2};
    for (int i = 0; i < 3; ++i) {
        book.SetTextSRC(1, 101 + i, 2, QStringLiteral("r%1").arg(keys[i]));
        book.SetNumberSRC(2, 101 + i, 3, keys[i]);
        book.SetNumberSRC(rs, 101 + i, LevelColumn(), keys[i] * 10);
    }
    // The sort key is the column of the selected cell on the current sheet, so sheet 2 must be
    // current before the selection is made. True sorts upwards, false downwards.
    book.SetSheet(2);
    SelectCurrentOnly(book);
    book.SetSelection(101, 3, 101, 3);
    SortBody(book, true);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(book.NumberSRC(2, 101 + i, 3), i + 1);
        EXPECT_EQ(book.TextSRC(1, 101 + i, 2), QStringLiteral("r%1").arg(i + 1));
        EXPECT_EQ(book.NumberSRC(rs, 101 + i, LevelColumn()), (i + 1) * 10);
    }
    SortBody(book, false);
    EXPECT_EQ(book.TextSRC(1, 101, 2), QStringLiteral("r3"));
    EXPECT_EQ(book.LastColForRow(101), 3);  // the key column is cleared again
}

TEST_F(ReportTableTest, SheetsAreDeletedAsARunButNeverAll)
{
    book.SetSheet(1);
    // The book has three sheets here, but two are service sheets: the refusal counts instances
    // only.
    EXPECT_FALSE(shown(DeleteSheets(book)).changed);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Лист только один: удалить нельзя")});
    messages.clear();
    InsertSheet(book);
    InsertSheet(book);
    ASSERT_EQ(book.NumSheets(), 5);
    book.SetTextSRC(3, 101, 2, QStringLiteral("третий"));
    // With three instances, sheets 4 and 5 are the service sheets.
    book.SetSheet(4);
    EXPECT_FALSE(shown(DeleteSheets(book)).changed);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Служебный лист удалить нельзя")});
    book.SetSheet(1);
    // All three instances are selected, yet this is not refused: the first two go and the last one
    // stays. Five sheets become three, and the text of the old sheet 3 is then found on sheet 1.
    SelectSheets(book, {1, 2, 3});
    ASSERT_TRUE(shown(DeleteSheets(book)).changed);
    EXPECT_EQ(book.NumSheets(), 3);
    EXPECT_EQ(book.TextSRC(1, 101, 2), QStringLiteral("третий"));
}

TEST_F(ReportTableTest, FormulaRowWritesPlainSumsInUnflaggedColumns)
{
    fillBody(3, 3);
    const int rs = RowServiceSheet(book), cs = ColServiceSheet(book);
    // Stored as "Формула над строкой" copies it from C104 into column W.
    book.SetFormulaSRC(rs, 104, RowFormulaColumn(), QStringLiteral("W101+W102+W103"));
    // A 1 in row 1 of the column service sheet marks the column as fixed, so the row formula must
    // pass over D and leave the 77 below.
    book.SetNumberSRC(cs, 1, 4, 1);   // column D is fixed
    book.SetNumberSRC(1, 104, 4, 77);
    book.SetFormulaSRC(rs, 105, RowFormulaColumn(), QStringLiteral("W101/0"));
    // The 5 is there to be wiped: without it the empty cell expected after the division error
    // would prove nothing.
    book.SetNumberSRC(1, 105, 3, 5);
    CalcRow(book, 1);
    // The references are relative to column W, so in C they read C101+C102+C103 = 69 and in E they
    // give 75. Only the value is left in the cell, not the formula.
    EXPECT_EQ(book.NumberSRC(1, 104, 3), 13 + 23 + 33);
    EXPECT_EQ(book.NumberSRC(1, 104, 5), 15 + 25 + 35);
    EXPECT_TRUE(book.FormulaSRC(1, 104, 3).isEmpty());
    EXPECT_EQ(book.NumberSRC(1, 104, 4), 77);
    EXPECT_TRUE(book.TextSRC(1, 105, 3).isEmpty());  // a division error leaves the cell empty

    // A formula over a column, as copied from E101 "=C101*2" into row 121.
    book.SetFormulaSRC(cs, LastHeadRow + 21, 5, QStringLiteral("C121*2"));
    CalcCol(book, 1);
    EXPECT_EQ(book.NumberSRC(1, 102, 5), 46);
}

TEST_F(ReportTableTest, LevelTotalsNestAtTheTop)
{
    const int rs = RowServiceSheet(book);
    // Rows 101 to 106 form a tree: 102 holds 103 and 104, 105 holds 106, and 101 holds 102 and
    // 105. In C that gives 4 + 5 = 9, then 7, then 9 + 7 = 16 at the top.
    const int levels[] = {1, 2, 3, 3, 2, 3};
    const double values[] = {0, 0, 4, 5, 0, 7};
    for (int i = 0; i < 6; ++i) {
        book.SetNumberSRC(rs, 101 + i, LevelColumn(), levels[i]);
        book.SetNumberSRC(1, 101 + i, 3, values[i]);
        book.SetNumberSRC(1, 101 + i, 4, values[i] * 10);
    }
    book.SetNumberSRC(1, 101, 5, 99);  // nothing under it in E: the total keeps its value
    RowTotalsPlacement = 1;
    ColumnTotalsPlacement = 3;
    EXPECT_TRUE(CalcItogUD(book, 1).isEmpty());
    EXPECT_EQ(book.NumberSRC(1, 102, 3), 9);
    EXPECT_EQ(book.NumberSRC(1, 105, 3), 7);
    EXPECT_EQ(book.NumberSRC(1, 101, 3), 16);
    EXPECT_EQ(book.NumberSRC(1, 101, 4), 160);
    EXPECT_EQ(book.NumberSRC(1, 101, 5), 99);

    // Collecting adds to what the total row held; a level jump is named.
    CollectLevels = true;
    // The total row starts at 1 and its only detail row holds 7, so collecting gives 8; without it
    // the total would be 7 again.
    book.SetNumberSRC(1, 105, 3, 1);
    book.SetNumberSRC(rs, 107, LevelColumn(), 1);
    // Level 3 straight after level 1 skips level 2, so row 108 is the one reported.
    book.SetNumberSRC(rs, 108, LevelColumn(), 3);
    EXPECT_EQ(CalcItogUD(book, 1), QStringList{QStringLiteral("Неправильный номер уровня в строке 108")});
    EXPECT_EQ(book.NumberSRC(1, 105, 3), 8);
}

TEST_F(ReportTableTest, ColumnTotalsOnTheLeftAndTheOrderTable)
{
    const int cs = ColServiceSheet(book);
    const int levels[] = {1, 2, 2};
    for (int i = 0; i < 3; ++i) {
        // Column levels are kept 13 rows below the head on the column service sheet. C is the
        // total over D and E, whose values are 3 and 6, hence 9.
        book.SetNumberSRC(cs, LastHeadRow + 13, 3 + i, levels[i]);
        book.SetNumberSRC(1, 101, 3 + i, i * 3);
    }
    ColumnTotalsPlacement = 2;
    RowTotalsPlacement = 3;
    CalcItogUD(book, 1);
    EXPECT_EQ(book.NumberSRC(1, 101, 3), 9);

    // The two functions must be inverses for all six orders of the three steps, so that a number
    // turned into letters comes back unchanged.
    for (int order = 1; order <= 6; ++order)
        EXPECT_EQ(RecalcOrderOf(RecalcSteps(order)), order);
    EXPECT_EQ(RecalcSteps(5), QStringLiteral("TRC"));
}

TEST_F(ReportTableTest, ControlCheckListsEveryBrokenCondition)
{
    fillBody(5, 2);  // C10r = 10r + 3, D10r = 10r + 4
    const int rs = RowServiceSheet(book), cs = ColServiceSheet(book);
    book.SetTextSRC(1, 100, 3, QStringLiteral("гр.3"));
    book.SetTextSRC(1, 100, 4, QStringLiteral("гр.4"));
    book.SetTextSRC(1, 99, 2, QStringLiteral("Форма 12"));
    book.SetNumberSRC(1, 102, 3, 60);
    book.SetNumberSRC(1, 104, 3, 3);
    book.SetNumberSRC(1, 105, 3, 7);
    // This blanks the 33 in C103. The check fills blanks with zeros before it tests anything, and
    // 0 meets C103<50, so the cell adds no finding.
    book.SetTextSRC(1, 103, 3, QString());
    // The condition is written for the first body row and shifted down the column for each cell.
    // The row below it holds the explanation printed under a finding.
    book.SetTextSRC(cs, LastHeadRow + 22, 3, QStringLiteral("C101<50"));
    book.SetTextSRC(cs, LastHeadRow + 23, 3, QStringLiteral("Меньше 50"));
    // A row condition is written for column C and shifted to the right, with its explanation in
    // the next column. C105 fails as 7 <= 3, and D105 fails as 54 <= 44.
    book.SetTextSRC(rs, 105, RowConditionColumn(), QStringLiteral("C105<=C104"));
    book.SetTextSRC(rs, 105, RowConditionColumn() + 1, QStringLiteral("Строка 5 не больше строки 4"));

    const ControlFindings f = CheckControlConditions(book, QStringLiteral("Таблица 12"));
    EXPECT_FALSE(ControlCheckRunning);
    EXPECT_EQ(book.NumberSRC(1, 103, 3), 0);  // blanks became zeros first
    EXPECT_EQ(f.errors, 3);                   // C102; C105 and D105 by the row
    const QStringList lines = f.text.split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 4);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Таблица \"Таблица 12\"     ")));
    EXPECT_EQ(lines[1], QStringLiteral("Страница \" Форма 12     \""));
    EXPECT_EQ(lines[2], QString());
    // Findings quote the condition as shifted to the failing cell, C102<50, and not as stored.
    // Column findings come before row findings.
    EXPECT_EQ(lines[3], QStringLiteral("Ячейка C102 со значением 60 и условием C102<50"));
    EXPECT_EQ(lines[4], QStringLiteral("   Меньше 50"));
    EXPECT_EQ(lines[5], QStringLiteral("Ячейка C105 со значением 7 и условием C105<=C104"));
    EXPECT_EQ(lines[6], QStringLiteral("   Строка 5 не больше строки 4"));
    EXPECT_EQ(lines[7], QStringLiteral("Ячейка D105 со значением 54 и условием D105<=D104"));
    // The check must leave no validation rule behind on the cells it tested.
    EXPECT_TRUE(book.ValidationRuleRC(105, 3).isEmpty());

    const QString listing = ListControlConditions(book, QStringLiteral("Таблица 12"));
    // The listing, unlike the findings, gives each condition once as it was stored, with its
    // explanation below; the row condition closes it.
    EXPECT_TRUE(listing.contains(QStringLiteral("\r\n\r\n     C101<50\r\n             Меньше 50\r\n")));
    EXPECT_TRUE(listing.endsWith(QStringLiteral("     C105<=C104\r\n             Строка 5 не больше строки 4\r\n")));
}

TEST_F(ReportTableTest, ACellBreakingBothConditionsIsReportedTwiceColumnFirst)
{
    fillBody(2, 1);
    const int rs = RowServiceSheet(book), cs = ColServiceSheet(book);
    book.SetTextSRC(1, 100, 3, QStringLiteral("гр.3"));
    book.SetNumberSRC(1, 102, 3, 7);
    book.SetTextSRC(cs, LastHeadRow + 22, 3, QStringLiteral("C101<5"));
    book.SetTextSRC(rs, 102, RowConditionColumn(), QStringLiteral("C102<6"));
    const ControlFindings f = CheckControlConditions(book, QStringLiteral("T"));
    EXPECT_EQ(f.errors, 3);  // C101 13, C102 7 by the column; C102 by the row
    const int column = f.text.indexOf(QStringLiteral("Ячейка C102 со значением 7 и условием C102<5"));
    const int row = f.text.indexOf(QStringLiteral("Ячейка C102 со значением 7 и условием C102<6"));
    // indexOf gives -1 for a missing text. This line rules that out for the column finding, and
    // the next one then rules it out for the row finding too.
    EXPECT_GE(column, 0);
    EXPECT_GT(row, column);
}

TEST_F(ReportTableTest, EmptyRowsHideButMarkedRowsStayHidden)
{
    fillBody(1, 1);
    const int rs = RowServiceSheet(book), cs = ColServiceSheet(book);
    // A zero counts as empty, and so does a row with nothing but side text, so row 102 qualifies
    // for hiding.
    book.SetNumberSRC(1, 102, 3, 0);
    book.SetTextSRC(1, 102, 2, QStringLiteral("пустая"));
    book.SetTextSRC(1, 103, 2, QStringLiteral("помеченная"));
    book.SetNumberSRC(1, 103, 4, 5);  // D is fixed: its value does not count
    book.SetNumberSRC(cs, 1, 4, 1);
    book.SetTextSRC(rs, 103, 3, kHideMark);
    HideMarkedRows(book, true);
    EXPECT_TRUE(book.sheetData(1).row(103)->hidden);
    HideEmptyRows(book, true);
    EXPECT_TRUE(book.sheetData(1).row(102)->hidden);
    EXPECT_FALSE(book.RowHidden(101));
    // Showing the empty rows again must not undo the other switch: row 103 also counts as empty,
    // but its mark keeps it hidden.
    HideEmptyRows(book, false);  // "Показать пустые строки" switched on
    EXPECT_FALSE(book.RowHidden(102));
    EXPECT_TRUE(book.RowHidden(103));
    EXPECT_EQ(book.NumberSRC(rs, 4, 1), 0);
}
