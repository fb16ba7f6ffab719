/*
 * Checks formulas from two sides. The table tests put each formula into one cell of a small
 * prepared workbook and compare the text that cell then shows, so parsing, calculation and display
 * are covered together. The remaining tests work on Formula alone: they parse text, expect a
 * reason when it is refused, and compare the text produced after normalising, shifting or a change
 * of the sheet's rows. Formula objects stay unchanged by shifting and adjusting, so one parsed
 * formula serves several checks.
 */
#include <gtest/gtest.h>

#include "platform/sheet/Formula.h"
#include "platform/sheet/Workbook.h"

using namespace platform::sheet;

namespace {

// A1..A3 = 10, 20, 30; B1 = "абв"; B2 = " a  b "; C1 = 0; D1 = 01.02.2020
struct Fixture {
  Workbook wb;
  Fixture() {
    wb.SetNumberRC(1, 1, 10);
    wb.SetNumberRC(2, 1, 20);
    wb.SetNumberRC(3, 1, 30);
    wb.SetTextRC(1, 2, QStringLiteral("абв"));
    wb.SetTextRC(2, 2, QStringLiteral(" a  b "));
    wb.SetNumberRC(1, 3, 0);
    wb.SetEntryRC(1, 4, QStringLiteral("01.02.2020"));
  }
  QString eval(const QString &f) {
    // Every formula goes into J10, outside the prepared data, so none of them reads its own cell;
    // ROW()*1000+COLUMN() gives 10010 there. A refused formula is recorded as a failure, and the
    // cell's text is still returned.
    QString err;
    EXPECT_TRUE(wb.SetFormulaRC(10, 10, f, &err)) << f.toStdString() << ": " << err.toStdString();
    return wb.TextRC(10, 10);
  }
};

}  // namespace

TEST(SheetFormula, TableOfResults) {
  Fixture fx;
  struct Case { const char *formula; const char *text; };
  // Some results need a second look. In -2^2 the minus binds before the power, giving 4.
  // ROUND(2.675,2) is 2,68 although the nearest double lies just below 2.675. COUNTA(A1:B3) is 5
  // because B3 is empty. Month 14 of 2020 is February 2021, serial 44228. MOD takes the divisor's
  // sign, so MOD(-3,5) is 2.
  const Case cases[] = {
      {"SUM(A1:A3)", "60"},
      {"1+2*3-4/2", "5"},
      {"-2^2", "4"},
      {"(1+2)*3", "9"},
      {"50%", "0,5"},
      {"A1&\"-\"&B1", "10-абв"},
      {"1=1", "TRUE"},
      {"A2<=A1", "FALSE"},
      {"\"abc\"<>\"ABC\"", "FALSE"},
      {"ROUND(2.675,2)", "2,68"},
      {"ROUND(-1.5,0)", "-2"},
      {"ROUND(1234,-2)", "1200"},
      {"INT(-1.5)", "-2"},
      {"ABS(-3)", "3"},
      {"IF(A1>5,\"да\",\"нет\")", "да"},
      {"IF(A1>50,1)", "FALSE"},
      {"AND(1,A1>5)", "TRUE"},
      {"OR(0,A1<5)", "FALSE"},
      {"NOT(0)", "TRUE"},
      {"MIN(A1:A3,5)", "5"},
      {"MAX(A1:A3)", "30"},
      {"AVERAGE(A1:A3)", "20"},
      {"COUNT(A1:B3)", "3"},
      {"COUNTA(A1:B3)", "5"},
      {"COUNTIF(A1:A3,\">15\")", "2"},
      {"COUNTIF(B1:B3,\"аб*\")", "1"},
      {"SUMIF(A1:A3,\"<>20\")", "40"},
      {"SUMIF(B1:B3,\"абв\",A1:A3)", "10"},
      {"ADDRESS(101,3,4)", "C101"},
      {"ADDRESS(2,28)", "$AB$2"},
      {"ADDRESS(2,3,2)", "C$2"},
      {"CONCATENATE(\"a\",1.5,\"b\")", "a1,5b"},
      {"LEFT(B1,2)&RIGHT(B1)&MID(\"абвгд\",2,3)", "абвбвг"},
      {"LEN(B1)", "3"},
      {"TRIM(B2)", "a b"},
      {"UPPER(B1)&LOWER(\"ЁЖ\")", "АБВёж"},
      {"TEXT(12.5,\"0.00\")", "12,50"},
      {"TEXT(D1,\"dd/mm/yyyy\")", "01.02.2020"},
      {"VALUE(\"12,5\")+1", "13,5"},
      {"DATE(2020,2,1)=D1", "TRUE"},
      {"DATE(2020,14,1)", "44228"},
      {"YEAR(D1)*100+MONTH(D1)", "202002"},
      {"DAY(D1)", "1"},
      {"TODAY()>43000", "TRUE"},
      {"ISBLANK(Z99)", "TRUE"},
      {"ISNUMBER(A1)", "TRUE"},
      {"ISERROR(1/0)", "TRUE"},
      {"IFERROR(1/0,7)", "7"},
      {"ROW()*1000+COLUMN()", "10010"},
      {"ROW(C5)+COLUMN(C5)", "8"},
      {"MOD(-3,5)", "2"},
      // errors
      {"1/0", "#DIV/0!"},
      {"1/C1", "#DIV/0!"},
      {"\"x\"+1", "#VALUE!"},
      {"SUM(1/0,1)", "#DIV/0!"},
      {"NOSUCH(1)", "#NAME?"},
      {"undefined_name+1", "#NAME?"},
      {"Нет!A1", "#REF!"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(fx.eval(QString::fromUtf8(c.formula)).toStdString(), c.text) << c.formula;
}

// Where the office suites agree: percentages and ISO dates read as numbers,
// sheet names quoted in ADDRESS, dates before 1900 (serials below 0), and a
// reference to a missing sheet being #REF! wherever a range is asked for.
TEST(SheetFormula, FunctionsAgreeWithTheOfficeSuites) {
  Fixture fx;
  struct Case { const char *formula; const char *text; };
  // Serial 0 is 30.12.1899, so the day before is -1. A year of 99 counts from 1900 and means 1999,
  // serial 36161. The criterion "1000%" reads as the number 10 and so matches A1 alone.
  const Case cases[] = {
      {"VALUE(\"25%\")", "0,25"},
      {"VALUE(\"12,5 %\")", "0,125"},
      {"\"50%\"*4", "2"},
      {"VALUE(\"2024-03-05\")", "45356"},
      {"VALUE(\"2024-02-30\")", "#VALUE!"},
      {"COUNTIF(A1:A3,\"1000%\")", "1"},
      {"ADDRESS(1,1,1,1,\"Лист 2\")", "'Лист 2'!$A$1"},
      {"ADDRESS(2,3,4,1,\"Лист2\")", "Лист2!C2"},
      {"ADDRESS(1,1,1,1,\"2024\")", "'2024'!$A$1"},
      {"ADDRESS(1,1,1,1,\"д'Артаньян\")", "'д''Артаньян'!$A$1"},
      {"DATE(1899,12,30)", "0"},
      {"DATE(1899,12,29)", "-1"},
      {"DATE(1850,6,15)", "-18095"},
      {"DATE(99,1,1)", "36161"},
      {"DATE(-1,1,1)", "#NUM!"},
      {"DATE(10000,1,1)", "#NUM!"},
      {"YEAR(-1)*10000+MONTH(-1)*100+DAY(-1)", "18991229"},
      {"YEAR(DATE(1850,6,15))", "1850"},
      {"TEXT(DATE(1850,6,15),\"dd.mm.yyyy\")", "15.06.1850"},
      {"YEAR(1E+300)", "#NUM!"},
      {"COUNTIF(Нет!A1:A3,\">0\")", "#REF!"},
      {"SUMIF(A1:A3,\">0\",Нет!B1:B3)", "#REF!"},
      {"SUM(Нет!A1:A3)", "#REF!"},
      {"IFERROR('Нет листа'!A1,\"нет\")", "нет"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(fx.eval(QString::fromUtf8(c.formula)).toStdString(), c.text) << c.formula;
}

TEST(SheetFormula, RefusesTextThatIsNotAFormula) {
  // In order: an unclosed bracket, a missing operand, half a range, an open string, a surplus
  // bracket, empty text, two values without an operator, and an unknown error name.
  for (const char *bad : {"SUM(A1:A3", "1+", "A1:", "\"open", "(1))", "", "1 2", "#WHAT"}) {
    QString err;
    EXPECT_FALSE(Formula::parse(QString::fromUtf8(bad), &err).has_value()) << bad;
    EXPECT_FALSE(err.isEmpty()) << bad;
  }
}

TEST(SheetFormula, TextIsNormalisedAndSheetNamesQuoted) {
  struct Case { const char *in, *out; };
  // A reversed range is put in order with each $ staying on its own coordinate: $B$2:A1 becomes
  // A1:$B$2.
  const Case cases[] = {
      {"=sum( a1:b2 ; 3 )", "SUM(A1:B2,3)"},
      {"$B$2:A1", "A1:$B$2"},
      {"'Лист 2'!A1+Лист1!$C$3", "'Лист 2'!A1+Лист1!$C$3"},
      // numbers keep the text they were written with
      {"\"a\"\"b\"&1.5E-7+1.0000000001*1E308", "\"a\"\"b\"&1.5E-7+1.0000000001*1E308"},
  };
  for (const auto &c : cases) {
    auto f = Formula::parse(QString::fromUtf8(c.in));
    ASSERT_TRUE(f) << c.in;
    EXPECT_EQ(f->text().toStdString(), c.out);
  }
}

TEST(SheetFormula, ShiftMovesRelativePartsOnly) {
  auto f = Formula::parse(QStringLiteral("SUM(C101:C103)+$A$1+B$2+$D4"));
  ASSERT_TRUE(f);
  // One row down and one column left: C101 becomes B102, B$2 keeps its row and becomes A$2, $D4
  // keeps its column and becomes $D5.
  EXPECT_EQ(f->shifted(1, -1).text(), QStringLiteral("SUM(B102:B104)+$A$1+A$2+$D5"));
  // falling off the sheet is #REF!
  EXPECT_EQ(f->shifted(0, -3).text(), QStringLiteral("SUM(#REF!)+$A$1+#REF!+$D4"));
}

TEST(SheetFormula, LayoutChangesMoveAndCutReferences) {
  auto f = Formula::parse(QStringLiteral("SUM(A2:A5)+A1+A3+Other!A3"));
  ASSERT_TRUE(f);
  // Two rows are inserted before row 3 of sheet S. A5 moves to A7, so A2:A5 grows to A2:A7; A1
  // lies above and stays.
  LayoutChange ins{LayoutChange::InsertRows, QStringLiteral("S"), 3, 2};
  EXPECT_EQ(f->adjusted(ins, QStringLiteral("S")).text(), QStringLiteral("SUM(A2:A7)+A1+A5+Other!A3"));
  // Deleting row 3 shortens the range by one row, but the single reference A3 has nothing left to
  // point to.
  LayoutChange del{LayoutChange::DeleteRows, QStringLiteral("S"), 3, 1};
  EXPECT_EQ(f->adjusted(del, QStringLiteral("S")).text(), QStringLiteral("SUM(A2:A4)+A1+#REF!+Other!A3"));
  // Rows 2 to 5 go, which is the whole range, so it can't be shortened and becomes #REF!.
  LayoutChange delAll{LayoutChange::DeleteRows, QStringLiteral("S"), 2, 4};
  EXPECT_EQ(f->adjusted(delAll, QStringLiteral("S")).text(), QStringLiteral("SUM(#REF!)+A1+#REF!+Other!A3"));
  // another sheet's layout leaves unqualified references alone
  EXPECT_EQ(f->adjusted(ins, QStringLiteral("T")).text(), f->text());
}
