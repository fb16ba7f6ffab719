/*
 * Exercises the workbook through its public calls: entries, formulas, copying, shifting, sorting,
 * validation, sheet groups, names and pictures. Each test builds its own workbook, with rows,
 * columns and sheets counted from 1. Calls ending in RC address the current sheet, while those
 * ending in SRC take the sheet number first. Most edits are followed by a look at formula text as
 * well as values, because a reference can be rewritten wrongly and still give a plausible number.
 */
#include <gtest/gtest.h>

#include "platform/sheet/Workbook.h"

using namespace platform::sheet;

// CopyRange takes the destination first, then the source workbook (null for the same one), its
// sheet and the source range. Relative references move by the distance between the two: from C to
// W is 20 columns, so C101:C103 becomes W101:W103.
TEST(SheetWorkbook, CopyAdjustsRelativeReferences) {
  Workbook wb;
  // The rule over a row: typed in C104, copied into W104, applied to D104.
  const int W = 23, C = 3, D = 4;
  ASSERT_TRUE(wb.SetEntryRC(104, C, QStringLiteral("=SUM(C101:C103)")));
  wb.CopyRange(104, W, 104, W, nullptr, 0, 104, C, 104, C);
  EXPECT_EQ(wb.EntryRC(104, W), QStringLiteral("=SUM(W101:W103)"));
  wb.CopyRange(104, D, 104, D, nullptr, 0, 104, W, 104, W);
  EXPECT_EQ(wb.EntryRC(104, D), QStringLiteral("=SUM(D101:D103)"));
  // and between workbooks, with formats and values
  Workbook other;
  other.SetSelection(1, 1, 1, 1);
  other.SetNumberFormat(QStringLiteral("0.00"));
  other.SetNumberRC(1, 1, 2);
  other.SetFormulaRC(2, 1, QStringLiteral("A1*$A$1"));
  // A1:A2 of the other workbook lands on C5:C6, four rows down and two columns right. A1 becomes
  // C5, while $A$1 stays as it is.
  wb.CopyRange(5, C, 6, C, &other, 1, 1, 1, 2, 1);
  EXPECT_EQ(wb.FormulaRC(6, C), QStringLiteral("C5*$A$1"));
  EXPECT_EQ(wb.FormattedTextRC(5, C), QStringLiteral("2,00"));
  // a larger destination repeats the source
  wb.SetNumberRC(1, 1, 1);
  wb.SetFormulaRC(1, 2, QStringLiteral("A1+1"));
  // B1 alone fills B2:B4. B4 lies three rows below the source, so A1 turns into A4 there.
  wb.CopyRange(2, 2, 4, 2, nullptr, 0, 1, 2, 1, 2);
  EXPECT_EQ(wb.FormulaRC(4, 2), QStringLiteral("A4+1"));
}

// A negative type code marks a cell whose value comes from a formula. A typed date is kept as its
// serial number, which TextRC returns bare (43862), while EntryRC gives back the date as typed.
// The cases share A1, so each entry also has to replace the one before it.
TEST(SheetWorkbook, EntryTypesAndFormulaValuesAtOnce) {
  Workbook wb;
  struct Case { const char *entry; int type; const char *text; const char *entryBack; };
  const Case cases[] = {
      {"12,5", kTypeNumber, "12,5", "12,5"},
      {"01.02.2020", kTypeNumber, "43862", "01.02.2020"},
      {"абв", kTypeText, "абв", "абв"},
      {"=1+1", -kTypeNumber, "2", "=1+1"},
      {"=\"x\"", -kTypeText, "x", "=\"x\""},
      {"=1/0", -kTypeError, "#DIV/0!", "=1/0"},
      {"", kTypeEmpty, "", ""},
  };
  for (const auto &c : cases) {
    ASSERT_TRUE(wb.SetEntryRC(1, 1, QString::fromUtf8(c.entry))) << c.entry;
    EXPECT_EQ(wb.TypeRC(1, 1), c.type) << c.entry;
    EXPECT_EQ(wb.TextRC(1, 1).toStdString(), c.text) << c.entry;
    EXPECT_EQ(wb.EntryRC(1, 1).toStdString(), c.entryBack) << c.entry;
  }
  // Entered again because the last case left the cell empty.
  wb.SetEntryRC(1, 1, QStringLiteral("01.02.2020"));
  EXPECT_EQ(wb.FormattedTextRC(1, 1), QStringLiteral("01.02.2020"));
  // text stays text even when it looks like a number
  wb.SetTextRC(2, 1, QStringLiteral("007"));
  EXPECT_EQ(wb.TypeRC(2, 1), kTypeText);
  EXPECT_EQ(wb.TextRC(2, 1), QStringLiteral("007"));
  QString err;
  EXPECT_FALSE(wb.SetFormulaRC(3, 1, QStringLiteral("SUM(("), &err));
  EXPECT_FALSE(err.isEmpty());
  // A formula that fails to parse leaves the cell untouched, here empty.
  EXPECT_EQ(wb.TypeRC(3, 1), kTypeEmpty);
}

// A3 depends on A1 both directly and through A2, so A2 has to be computed first: 5*2 + 5 = 15.
// With recalculation off the old 15 stays until Recalc gives 6*2 + 6 = 18.
TEST(SheetWorkbook, DependentsFollowWhenAutoRecalcIsOn) {
  Workbook wb;
  wb.SetNumberRC(1, 1, 1);
  wb.SetFormulaRC(2, 1, QStringLiteral("A1*2"));
  wb.SetFormulaRC(3, 1, QStringLiteral("A2+A1"));
  wb.SetNumberRC(1, 1, 5);
  EXPECT_EQ(wb.NumberRC(3, 1), 15);
  wb.SetAutoRecalc(false);
  wb.SetNumberRC(1, 1, 6);
  EXPECT_EQ(wb.NumberRC(3, 1), 15);
  wb.Recalc();
  EXPECT_EQ(wb.NumberRC(3, 1), 18);
}

TEST(SheetWorkbook, CircularReferenceGivesAnErrorValue) {
  Workbook wb;
  wb.SetFormulaRC(1, 1, QStringLiteral("B1+1"));
  // This write closes the loop, and A1, entered earlier without any fault, has to turn into an
  // error as well.
  wb.SetFormulaRC(1, 2, QStringLiteral("A1+1"));
  EXPECT_EQ(wb.TypeRC(1, 2), -kTypeError);
  EXPECT_EQ(wb.TextRC(1, 1), QStringLiteral("#CIRC!"));
  wb.SetFormulaRC(2, 1, QStringLiteral("A2"));
  EXPECT_EQ(wb.TextRC(2, 1), QStringLiteral("#CIRC!"));
  // a long cycle deeper than the evaluator's stack budget
  wb.SetAutoRecalc(false);
  // Each cell of column E refers to the one below, and row 3000 back to row 1. With recalculation
  // off, dependents do not follow each write while the loop is being built.
  for (int r = 1; r < 3000; ++r) wb.SetFormulaRC(r, 5, QStringLiteral("E%1+1").arg(r + 1));
  wb.SetFormulaRC(3000, 5, QStringLiteral("E1"));
  wb.SetAutoRecalc(true);
  EXPECT_EQ(wb.TypeRC(1, 5), -kTypeError);
  // and a long chain that is not a cycle still computes
  wb.SetAutoRecalc(false);
  for (int r = 1; r < 3000; ++r) wb.SetFormulaRC(r, 6, QStringLiteral("F%1+1").arg(r + 1));
  wb.SetAutoRecalc(true);
  // The last cell gets its number once the chain stands, so the change has to travel up through
  // 2999 formulas, each adding 1 to the starting 1: F1 is 3000.
  wb.SetNumberRC(3000, 6, 1);
  EXPECT_EQ(wb.NumberRC(1, 6), 3000);
}

TEST(SheetWorkbook, ValidationRuleRefusesWriteAndRaisesEvent) {
  Workbook wb;
  int events = 0;
  ValidationFailedArgs seen;
  // The arguments come by reference, so a handler can answer through them. This one merely counts
  // and keeps a copy, which leaves the refusal in force.
  QObject::connect(&wb, &Workbook::ValidationFailed, [&](ValidationFailedArgs &a) { ++events; seen = a; });
  wb.SetNumberRC(1, 1, 100);
  wb.SetSelection(2, 1, 3, 1);
  ASSERT_TRUE(wb.SetValidationRule(QStringLiteral("A2<=A1"), QStringLiteral("Больше строки выше")));
  // set on a range, the rule moves with each cell
  EXPECT_EQ(wb.ValidationRuleRC(3, 1), QStringLiteral("A3<=A2"));
  EXPECT_TRUE(wb.SetNumberRC(2, 1, 50));
  // The rule in this cell reads A3<=A2, and 60 is above the 50 just written. In A2 the same rule
  // let 50 pass against 100.
  EXPECT_FALSE(wb.SetNumberRC(3, 1, 60));
  EXPECT_EQ(events, 1);
  EXPECT_EQ(seen.row, 3);
  EXPECT_EQ(seen.message, QStringLiteral("Больше строки выше"));
  EXPECT_EQ(wb.TypeRC(3, 1), kTypeEmpty);  // the refused value is not kept
  EXPECT_FALSE(wb.SetEntryRC(3, 1, QStringLiteral("70")));
  // a rule that does not parse is refused when it is set
  QString err;
  EXPECT_FALSE(wb.SetValidationRule(QStringLiteral("A2<=("), QStringLiteral("x"), &err));
  // The failed call leaves the earlier rule in place.
  EXPECT_EQ(wb.ValidationRuleRC(2, 1), QStringLiteral("A2<=A1"));
  // the handler may keep the value all the same
  QObject::disconnect(&wb, &Workbook::ValidationFailed, nullptr, nullptr);
  QObject::connect(&wb, &Workbook::ValidationFailed, [](ValidationFailedArgs &a) { a.action = 1; });
  EXPECT_TRUE(wb.SetNumberRC(3, 1, 60));
  // an empty rule removes it
  wb.SetSelection(2, 1, 3, 1);
  ASSERT_TRUE(wb.SetValidationRule(QString(), QString()));
  EXPECT_TRUE(wb.ValidationRuleRC(3, 1).isEmpty());
}

// Sheets 1, 2 and 4 form the group, and sheet 3 is left out to show that edits pass it by. The
// value, the font, the hidden row and the insertion are all done once, from sheet 1.
TEST(SheetWorkbook, EditWhileThreeSheetsAreSelectedReachesAll) {
  Workbook wb;
  wb.InsertSheets(2, 3);
  wb.SetSheetSelected(2, true);
  wb.SetSheetSelected(4, true);
  wb.SetEntryRC(5, 2, QStringLiteral("42"));
  wb.SetSelection(5, 2, 5, 2);
  wb.SetFont(QStringLiteral("Times New Roman"), 12, true, false, false, false, 0xFF, false, false);
  wb.SetRowHidden(7, true);
  // EditInsert works at the selection, so it returns to A1 first. One new row on top moves the
  // value from B5 to B6 and the hidden row from 7 to 8.
  wb.SetSelection(1, 1, 1, 1);
  wb.EditInsert(kShiftRows);
  for (int s : {1, 2, 4}) {
    EXPECT_EQ(wb.NumberSRC(s, 6, 2), 42) << s;
    EXPECT_TRUE(wb.CellFormatSRC(s, 6, 2).bold) << s;
    EXPECT_TRUE(wb.sheetData(s).row(8)->hidden) << s;
  }
  EXPECT_EQ(wb.TypeSRC(3, 6, 2), kTypeEmpty);
  // leaving the group for a sheet outside it ends the group
  wb.SetSheet(3);
  EXPECT_FALSE(wb.SheetSelected(2));
}

TEST(SheetWorkbook, InsertingAndDeletingRowsMovesReferences) {
  Workbook wb;
  wb.SetNumberRC(101, 3, 1);
  wb.SetNumberRC(102, 3, 2);
  wb.SetNumberRC(103, 3, 3);
  wb.SetFormulaRC(104, 3, QStringLiteral("SUM(C101:C103)"));
  wb.InsertSheets(2, 1);
  wb.SetSheet(2);
  wb.SetFormulaRC(1, 1, QStringLiteral("Лист1!C104*2"));
  wb.SetSheet(1);
  // The range is one cell in column A, but kShiftRows moves whole rows, so column C shifts too.
  // The sum goes to C105 and its range to C102:C104, and the reference from the second sheet
  // follows.
  wb.InsertRange(100, 1, 100, 1, kShiftRows);
  EXPECT_EQ(wb.FormulaRC(105, 3), QStringLiteral("SUM(C102:C104)"));
  EXPECT_EQ(wb.NumberRC(105, 3), 6);
  EXPECT_EQ(wb.FormulaSRC(2, 1, 1), QStringLiteral("Лист1!C105*2"));
  // Row 103 now holds the 2 that was entered in row 102. Without it the range shrinks by a row and
  // the sum is 1 + 3 = 4.
  wb.DeleteRange(103, 1, 103, 1, kShiftRows);
  EXPECT_EQ(wb.FormulaRC(104, 3), QStringLiteral("SUM(C102:C103)"));
  EXPECT_EQ(wb.NumberRC(104, 3), 4);
  // cells shifted sideways in one row only
  wb.SetNumberRC(1, 1, 7);
  wb.SetFormulaRC(2, 1, QStringLiteral("A1"));
  // Only row 1 shifts: the 7 goes from A1 to B1, and the formula stays in A2 but now points to B1.
  wb.InsertRange(1, 1, 1, 1, kShiftHorizontal);
  EXPECT_EQ(wb.NumberRC(1, 2), 7);
  EXPECT_EQ(wb.FormulaRC(2, 1), QStringLiteral("B1"));
  // This deletes the very cell the formula refers to, so there is nothing left to point at.
  wb.DeleteRange(1, 2, 1, 2, kShiftHorizontal);
  EXPECT_EQ(wb.FormulaRC(2, 1), QStringLiteral("#REF!"));
}

TEST(SheetWorkbook, ClearKindsMoveAndSort) {
  Workbook wb;
  wb.SetNumberRC(1, 1, 3);
  wb.SetSelection(1, 1, 1, 1);
  wb.SetNumberFormat(QStringLiteral("0.00"));
  // Clearing values keeps the format and clearing formats keeps the value. After kClearAll nothing
  // of the cell remains, and LastRow drops to 0.
  wb.ClearRange(1, 1, 1, 1, kClearValues);
  EXPECT_EQ(wb.TypeRC(1, 1), kTypeEmpty);
  EXPECT_EQ(wb.NumberFormat(), QStringLiteral("0.00"));
  wb.SetNumberRC(1, 1, 3);
  wb.ClearRange(1, 1, 1, 1, kClearFormats);
  EXPECT_EQ(wb.FormattedTextRC(1, 1), QStringLiteral("3"));
  wb.ClearRange(1, 1, 1, 1, kClearAll);
  EXPECT_EQ(wb.LastRow(), 0);

  wb.SetNumberRC(2, 1, 5);
  wb.SetFormulaRC(2, 3, QStringLiteral("A2*2"));
  // The last two arguments are distances, not a target: three rows down and one column right takes
  // A2 to B5. Unlike a copy, a move makes formulas elsewhere follow the moved cell.
  wb.MoveRange(2, 1, 2, 1, 3, 1);
  EXPECT_EQ(wb.NumberRC(5, 2), 5);
  EXPECT_EQ(wb.FormulaRC(2, 3), QStringLiteral("B5*2"));
  EXPECT_EQ(wb.LastRow(), 5);
  EXPECT_EQ(wb.LastColForRow(2), 3);

  Workbook s;
  const char *names[] = {"в", "а", "б", "а"};
  const double nums[] = {1, 2, 3, 1};
  for (int r = 0; r < 4; ++r) {
    s.SetTextRC(r + 1, 1, QString::fromUtf8(names[r]));
    s.SetNumberRC(r + 1, 2, nums[r]);
  }
  // Sorted by column 1 ascending, then by column 2 descending, as the minus sign asks. The two
  // rows with "а" therefore come out with 2 before 1.
  s.Sort(1, 1, 4, 2, 1, -2);
  QString got;
  for (int r = 1; r <= 4; ++r) got += s.TextRC(r, 1) + s.TextRC(r, 2);
  EXPECT_EQ(got, QStringLiteral("а2а1б3в1"));
}

TEST(SheetWorkbook, DefinedNamesAndSelectionText) {
  Workbook wb;
  wb.SetNumberRC(1, 1, 4);
  wb.SetNumberRC(2, 1, 6);
  ASSERT_TRUE(wb.SetDefinedName(QStringLiteral("Итог"), QStringLiteral("Лист1!$A$1:$A$2")));
  wb.SetFormulaRC(3, 1, QStringLiteral("SUM(Итог)"));
  EXPECT_EQ(wb.NumberRC(3, 1), 10);
  wb.SetNumberRC(1, 1, 5);
  // The change reaches the formula through the name: 5 + 6 = 11.
  EXPECT_EQ(wb.NumberRC(3, 1), 11);
  // A name that reads as a cell reference is refused.
  EXPECT_FALSE(wb.SetDefinedName(QStringLiteral("A1"), QStringLiteral("1")));
  // The corners are given in reverse and are put in order.
  wb.SetSelection(5, 3, 2, 1);
  EXPECT_EQ(wb.Selection(), QStringLiteral("$A$2:$C$5"));
  EXPECT_EQ(wb.SelEndRow(), 5);
}

// ObjFirstID and ObjNextID walk the pictures, and 0 ends the walk. Cutting removes the selected
// picture, and pasting adds one after the remaining picture, so its id is read from the walk and
// the bytes are compared to show that it is the same image.
TEST(SheetWorkbook, PicturesByIdAndThroughTheClipboard) {
  Workbook wb;
  int a = wb.ObjCreatePicture(9, 99, 21, 104, QByteArray("png-a"), QStringLiteral("png"));
  int b = wb.ObjCreatePicture(42, 99, 54, 104, QByteArray("png-b"), QStringLiteral("png"));
  EXPECT_EQ(wb.ObjFirstID(), a);
  EXPECT_EQ(wb.ObjNextID(a), b);
  EXPECT_EQ(wb.ObjNextID(b), 0);
  ASSERT_TRUE(wb.ObjSelect(a));
  wb.EditCut();
  EXPECT_EQ(wb.ObjFirstID(), b);
  ASSERT_TRUE(wb.CanEditPaste());
  wb.EditPaste();
  int c = wb.ObjNextID(b);
  ASSERT_NE(c, 0);
  double x1, y1, x2, y2;
  ASSERT_TRUE(wb.ObjSetPos(c, 1, 2, 3, 4));
  ASSERT_TRUE(wb.ObjGetPos(c, x1, y1, x2, y2));
  EXPECT_EQ(x1 + y1 + x2 + y2, 10);
  EXPECT_EQ(wb.ObjPicture(c)->data, QByteArray("png-a"));
}

