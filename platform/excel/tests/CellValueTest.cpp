/*
 * Checks how a cell value becomes display text and a QVariant, and how a number format shapes a
 * number. The two table-driven tests compare each case with Russian-style output: a decimal comma
 * and dd.mm.yyyy dates. Dates are serial day numbers whose fraction is the time of day.
 */
#include "platform/excel/CellValue.h"

#include <QDate>
#include <gtest/gtest.h>

using platform::excel::CellValue;
using platform::excel::displayText;
using platform::excel::formatNumber;
using platform::excel::isDateFormat;

// The serial 45356 is 05.03.2024; the fraction .4375 is 10.5 hours, hence 10:30, and a whole
// serial shows no time. Text keeps its outer spaces.
TEST(CellValue, GeneralTextIsRussianStyle) {
  const struct {
    CellValue value;
    QString text;
  } cases[] = {
      {CellValue::fromNumber(12), "12"},
      {CellValue::fromNumber(12.5), "12,5"},
      {CellValue::fromNumber(-0.25), "-0,25"},
      {CellValue::fromNumber(0.1 + 0.2), "0,3"},  // 15 significant digits hide the binary tail
      {CellValue::fromNumber(123456789012), "123456789012"},
      {CellValue::fromNumber(1e20), "1E+20"},
      {CellValue::fromBool(true), "ИСТИНА"},
      {CellValue::fromBool(false), "ЛОЖЬ"},
      {CellValue::fromDateSerial(45356), "05.03.2024"},
      {CellValue::fromDateSerial(45356.4375), "05.03.2024 10:30"},
      {CellValue::fromText(" Код "), " Код "},
      {CellValue::fromError("#N/A"), "#N/A"},
      {CellValue::empty(), ""},
  };
  for (const auto &c : cases) EXPECT_EQ(displayText(c.value), c.text) << c.text.toStdString();
}

// An empty cell and an error both give an invalid QVariant, so the variant alone cannot tell them
// apart.
TEST(CellValue, VariantKeepsTheType) {
  EXPECT_EQ(CellValue::fromNumber(12).toVariant().typeId(), QMetaType::Double);
  EXPECT_EQ(CellValue::fromText("x").toVariant().toString(), "x");
  EXPECT_EQ(CellValue::fromDateSerial(45356.5).toVariant().toDateTime(), QDateTime(QDate(2024, 3, 5), QTime(12, 0)));
  EXPECT_EQ(CellValue::fromBool(true).toVariant().typeId(), QMetaType::Bool);
  EXPECT_FALSE(CellValue::empty().toVariant().isValid());
  EXPECT_FALSE(CellValue::fromError("#DIV/0!").toVariant().isValid());
}

// With an empty code the id alone picks the format. A date code decides whether date and time
// appear but not their layout: dd/mm/yyyy and d mmmm yyyy both give 05.03.2024.
TEST(CellValue, FormatCodes) {
  const QString nbsp(QChar(0x00A0));
  const struct {
    double number;
    int id;
    QString code;
    QString text;
    bool date;
  } cases[] = {
      {45356, 14, "", "05.03.2024", true},
      {45356.5, 22, "", "05.03.2024 12:00", true},
      {0.5, 20, "", "12:00:00", true},
      {45356, 164, "dd/mm/yyyy", "05.03.2024", true},
      {45356, 165, "[$-419]d mmmm yyyy;@", "05.03.2024", true},
      {45356.75, 166, "dd.mm.yy hh:mm", "05.03.2024 18:00", true},
      {0.75, 167, "hh:mm", "18:00", true},
      {1234.5, 2, "", "1234,50", false},
      {1234567.891, 4, "", "1" + nbsp + "234" + nbsp + "567,89", false},
      {0.125, 10, "", "12,50%", false},
      {-3.14159, 168, "0.000", "-3,142", false},
      {12, 169, "[Red]0.00", "12,00", false},
      {12, 170, "\"day \"0", "12", false},  // a quoted d is no date
      {12.5, 0, "", "12,5", false},
      {12.5, 171, "General", "12,5", false},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(formatNumber(c.number, c.id, c.code), c.text) << c.code.toStdString() << " id " << c.id;
    EXPECT_EQ(isDateFormat(c.id, c.code), c.date) << c.code.toStdString() << " id " << c.id;
  }
}
