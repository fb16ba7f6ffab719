/*
 * Checks the binary block a workbook is saved to and loaded from. One helper fills a workbook with
 * varied properties, and the tests then write it, read it into another workbook and compare blocks
 * byte for byte. The same comparison serves to show that a refused block changed nothing and that
 * Reset leaves no stored trace.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>

#include "platform/sheet/Workbook.h"

using namespace platform::sheet;

namespace {

// A workbook that carries every kind of property the block stores.
void fillEverything(Workbook &wb) {
  wb.SetDefaultFont(QStringLiteral("Times New Roman"), 10);
  wb.SetDefaultFontCharSet(204);
  wb.SetMaxRow(5000);
  // Sheets 2 and 3 must exist before they are named, and sheet 2 must have its name before the
  // formula in D1 refers to it.
  wb.InsertSheets(2, 2);
  wb.SetSheetName(2, QStringLiteral("Строки"));
  wb.SetSheetName(3, QStringLiteral(" "));
  wb.SetNumberRC(1, 1, 12.5);
  wb.SetTextRC(1, 2, QStringLiteral("текст"));
  wb.SetEntryRC(1, 3, QStringLiteral("01.02.2020"));
  wb.SetFormulaRC(1, 4, QStringLiteral("A1*2+Строки!B2"));
  wb.SetEntryRC(1, 5, QStringLiteral("#N/A"));
  // The formatting calls that follow act on A1:B2, until the selection moves to A3:A4 for the
  // validation rule.
  wb.SetSelection(1, 1, 2, 2);
  wb.SetFont(QStringLiteral("Arial"), 14, true, true, true, true, 0x0000FF, true, true);
  wb.SetAlignment(kAlignCenter, true, kAlignTop, 90);
  // The outline has style 2 and the sides style 1. On an outer edge the outline wins, so B2 gets 2
  // at the bottom and 1 at the top.
  wb.SetBorder(2, 1, 1, 1, 1, 0, 0xFF0000, 0, 0, 0, 0);
  wb.SetPattern(1, 0xFFFF, 0xC0C0C0);
  wb.SetProtection(false, true);
  wb.SetNumberFormat(QStringLiteral("0.00;[Red]-0.00"));
  wb.SetMergeCells(true);
  wb.SetSelection(3, 1, 4, 1);
  wb.SetValidationRule(QStringLiteral("A3>0"), QStringLiteral("Нужно больше нуля"));
  wb.SetRowHidden(6, true);
  wb.SetColHidden(7, true);
  wb.SetRowHeight(8, 9, 566);
  wb.SetColWidth(2, 2, 7168);
  wb.SetRowText(100, QStringLiteral("---"));
  wb.SetRowPageBreak(30, true);
  wb.SetColPageBreak(5, true);
  wb.SetDefinedName(QStringLiteral("База"), QStringLiteral("Лист1!$A$1:$B$2"));
  PageSetup p;
  p.leftMargin = 0.4; p.header = QStringLiteral("Сегодня &D"); p.footer = QStringLiteral("&P из &N");
  p.scale = 85; p.landscape = true; p.noColor = true; p.centerHoriz = true; p.gridLines = true;
  p.rowHeadings = true; p.printArea = QStringLiteral("$A$1:$D$20");
  wb.SetPageSettings(p);
  wb.SetFixedRows(2);
  wb.SetTopRow(3);
  wb.SetShowZeroValues(false);
  wb.SetShowTabs(false);
  wb.SetViewScale(75);
  wb.ObjCreatePicture(9, 99, 21, 104, QByteArray("\x89PNG\r\n", 6), QStringLiteral("png"));
  wb.SetSheet(2);
  wb.SetNumberRC(2, 2, 1);
  // Selected after the write to B2, because an edit goes to all selected sheets, and after
  // SetSheet, because moving to a sheet outside the group ends the group.
  wb.SetSheetSelected(3, true);
  // Switched off last, so that D1 can still follow the write to B2 on the second sheet: 12.5*2+1 =
  // 26.
  wb.SetAutoRecalc(false);
}

}  // namespace

// Equal blocks show that what was written is also read. A property left out of the block would go
// unnoticed that way, hence the separate look at single values.
TEST(SheetStorage, EveryPropertyRoundTripsByteForByte) {
  Workbook wb;
  fillEverything(wb);
  const QByteArray first = wb.WriteToBlob();
  Workbook back;
  QString err;
  ASSERT_TRUE(back.ReadFromBlob(first, &err)) << err.toStdString();
  EXPECT_EQ(back.WriteToBlob(), first);
  // spot checks that the properties came back, not only the bytes
  EXPECT_EQ(back.Sheet(), 2);
  EXPECT_TRUE(back.SheetSelected(3));
  EXPECT_EQ(back.SheetName(2), QStringLiteral("Строки"));
  EXPECT_EQ(back.FormulaSRC(1, 1, 4), QStringLiteral("A1*2+Строки!B2"));
  EXPECT_EQ(back.NumberSRC(1, 1, 4), 26);
  EXPECT_EQ(back.FormattedTextSRC(1, 1, 1), QStringLiteral("12,50"));
  EXPECT_EQ(back.CellFormatSRC(1, 2, 2).bottom.style, 2);  // the outline
  EXPECT_EQ(back.CellFormatSRC(1, 2, 2).top.style, 1);
  EXPECT_EQ(back.TypeSRC(1, 1, 5), kTypeError);
  // The RC calls work on the current sheet, and the block brought back sheet 2 as current. This
  // comes after the check of the selected sheets, since it ends the group.
  back.SetSheet(1);
  EXPECT_EQ(back.ValidationTextRC(4, 1), QStringLiteral("Нужно больше нуля"));
  EXPECT_TRUE(back.RowHidden(6));
  EXPECT_TRUE(back.ColHidden(7));
  EXPECT_EQ(back.RowHeight(9), 566);
  EXPECT_EQ(back.ColWidth(2), 7168);
  EXPECT_EQ(back.PageSettings().footer, QStringLiteral("&P из &N"));
  // Stored as "База" and found as "база": names are looked up without regard to case.
  EXPECT_EQ(back.DefinedName(QStringLiteral("база")), QStringLiteral("Лист1!$A$1:$B$2"));
  EXPECT_EQ(back.MaxRow(), 5000);
  EXPECT_FALSE(back.AutoRecalc());
  EXPECT_EQ(back.ObjPicture(back.ObjFirstID())->y2, 104);
}

// The same workbook meets all the bad blocks in turn, so anything a failed read left behind would
// show in the comparison with the block taken beforehand.
TEST(SheetStorage, DamagedOrForeignBlockLeavesWorkbookAsItWas) {
  Workbook source;
  fillEverything(source);
  const QByteArray good = source.WriteToBlob();
  QByteArray flipped = good;
  // One changed bit in the middle keeps the length and the start of the block intact, so the
  // damage has to be found in the content.
  flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x40);
  const QByteArray cases[] = {
      QByteArray(), QByteArray("not a workbook at all"), good.left(good.size() / 2), flipped,
      QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(100, '\0')};
  Workbook wb;
  wb.SetTextRC(1, 1, QStringLiteral("остаётся"));
  const QByteArray before = wb.WriteToBlob();
  for (const QByteArray &bad : cases) {
    QString err;
    EXPECT_FALSE(wb.ReadFromBlob(bad, &err));
    EXPECT_FALSE(err.isEmpty());
    EXPECT_EQ(wb.WriteToBlob(), before);
  }
}

TEST(SheetStorage, ResetGivesOneEmptySheetWithDefaults) {
  Workbook wb;
  fillEverything(wb);
  wb.Reset();
  EXPECT_EQ(wb.NumSheets(), 1);
  EXPECT_EQ(wb.LastRow(), 0);
  EXPECT_EQ(wb.PageSettings().header, QStringLiteral("&A"));
  EXPECT_EQ(wb.PageSettings().footer, QStringLiteral("Page &P"));
  // Compared with a new workbook, so any stored setting that survives Reset makes the test fail.
  EXPECT_EQ(wb.WriteToBlob(), Workbook().WriteToBlob());
}

TEST(SheetStorage, EveryDoubleComesBackBitForBit) {
  // Includes negative zero, the smallest subnormal (4.9e-324) and sums that need 17 digits.
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so the literal is already rounded
  // before it is stored.
  const double cases[] = {0.1, -2.5, 1.2345678, 1e-300, 1e300, -0.0, 0.1 + 0.2, 123456789012345678.0,
                          2.0 / 3, -1e22, 1e23, 4.9e-324, -123456.789e-10, 9007199254740993.0, 1e16 + 2,
                          12345678901234567890.0, -98765432109876543210.0};
  Workbook wb;
  for (int i = 0; i < int(std::size(cases)); ++i) wb.SetNumberRC(1, 2 * i + 1, cases[i]);  // gaps between cells too
  const QByteArray blob = wb.WriteToBlob();
  Workbook back;
  QString err;
  ASSERT_TRUE(back.ReadFromBlob(blob, &err)) << err.toStdString();
  for (int i = 0; i < int(std::size(cases)); ++i) {
    const double got = back.NumberRC(1, 2 * i + 1);
    // Compared as bytes, because == takes -0.0 and 0.0 for equal and would miss a lost sign.
    EXPECT_EQ(std::memcmp(&got, &cases[i], sizeof(double)), 0) << i << ": " << got;
  }
}
