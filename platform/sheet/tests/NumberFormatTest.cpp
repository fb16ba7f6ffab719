/*
 * Checks the text that number formats produce and the numbers read back from typed text, calling
 * the functions of NumberFormat.h directly, without a workbook. The format codes are written in
 * English style while the expected output has decimal commas, blanks between thousands and Russian
 * month names. Dates travel as serial day numbers, so a date goes through serialFromDate before it
 * is formatted.
 */
#include <gtest/gtest.h>

#include "platform/sheet/NumberFormat.h"

using namespace platform::sheet;

TEST(SheetNumberFormat, RendersRussianStyle) {
  const double jan12 = serialFromDate(QDate(1998, 1, 12));
  struct Case { double v; const char *format; const char *out; };
  // Ties round up here: 2.5 under "0" gives 3 and 0.125 under "0%" gives 13%. A slash in a date
  // format comes out as a dot. The backslash in ?\?/ breaks up what older C++ rules read as a
  // trigraph.
  const Case cases[] = {
      {12.5, "0.00", "12,50"},
      {12.5, "General", "12,5"},
      {0.1 + 0.2, "General", "0,3"},
      {1234567, "General", "1234567"},
      {12.5, "0", "13"},
      {2.5, "0", "3"},
      {-12.5, "0.00;[Red]-0.00", "-12,50"},
      {12.345, "0.0", "12,3"},
      {12.3456, "0.000", "12,346"},
      {7, "000", "007"},
      {0.5, "#.0", ",5"},
      {12, "#.00", "12,00"},
      {-5, "#;[Red]-#", "-5"},
      {1234567.891, "# ##0", "1 234 568"},
      {1234.5, "$#,##0.00_);($#,##0.00)", "$1 234,50 "},
      {-1234.5, "$#,##0.00_);($#,##0.00)", "($1 234,50)"},
      {0.125, "0%", "13%"},
      {0.5, "0.00%", "50,00%"},
      {1.25, "# ?\?/??", "1  1/4 "},
      {jan12, "m/d/yy", "1.12.98"},
      {jan12, "mmm/yy", "янв.98"},
      {jan12, "mmm/yyyy", "янв.1998"},
      {jan12, "mmmm/yy", "январь.98"},
      {jan12, "mmmm/yyyy", "январь.1998"},
      {jan12, "dd/mm/yy", "12.01.98"},
      {jan12, "dd/mm/yyyy", "12.01.1998"},
      {jan12, "dd/mmm/yy", "12.янв.98"},
      {jan12, "dd/mmm/yyyy", "12.янв.1998"},
      {jan12 + 0.5 + 90.0 / 86400, "dd.mm.yyyy hh:mm:ss", "12.01.1998 12:01:30"},
      {1234.5, "0.00E+00", "1,23E+03"},
      {42, "@", "42"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(formatNumber(c.v, QString::fromUtf8(c.format)).toStdString(), c.out) << c.format << " " << c.v;
}

TEST(SheetNumberFormat, FractionsOfLongDenominatorsAndHugeWholes) {
  // A denominator of a dozen places is sought among five, and padded to all
  // twelve; a whole part past any integer type is written out in full.
  EXPECT_EQ(formatNumber(0.123, QStringLiteral("# ?/????????????")), QStringLiteral(" 123/1000        "));
  // The unused fraction still takes its width: one blank before it and three for ?/?, so four
  // blanks end the text.
  EXPECT_EQ(formatNumber(1e20, QStringLiteral("# ?/?")), QStringLiteral("100000000000000000000    "));
}

TEST(SheetNumberFormat, ColourTagAndTextSections) {
  QString colour;
  EXPECT_EQ(formatNumber(-3, QStringLiteral("0.00;[Red]-0.00"), &colour), QStringLiteral("-3,00"));
  EXPECT_EQ(colour, QStringLiteral("Red"));
  EXPECT_EQ(formatValue(Value::str(QStringLiteral("абв")), QStringLiteral("0.00")), QStringLiteral("абв"));
  // The fourth section applies to text, with @ standing for the string. The format above has no
  // such section, so its text passes unchanged.
  EXPECT_EQ(formatValue(Value::str(QStringLiteral("x")), QStringLiteral("0;-0;0;\"<\"@\">\"")), QStringLiteral("<x>"));
}

TEST(SheetNumberFormat, ReadsTypedNumbersAndDates) {
  double d = 0;
  EXPECT_TRUE(parseNumberText(QStringLiteral("12,5"), d));
  EXPECT_EQ(d, 12.5);
  EXPECT_TRUE(parseNumberText(QStringLiteral("-3.25"), d));
  EXPECT_EQ(d, -3.25);
  EXPECT_FALSE(parseNumberText(QStringLiteral("1.2.3"), d));
  EXPECT_FALSE(parseNumberText(QStringLiteral("12 шт"), d));
  EXPECT_TRUE(parseDateText(QStringLiteral("01.02.2020"), d));
  EXPECT_EQ(dateFromSerial(d), QDate(2020, 2, 1));
  // Day zero of the serial count.
  EXPECT_EQ(serialFromDate(QDate(1899, 12, 30)), 0);
  EXPECT_FALSE(parseDateText(QStringLiteral("31.02.2020"), d));
}
