// .xlsx and .ods workbooks, and files that cannot be read.
#include "platform/excel/testing/TestWorkbooks.h"

#include "platform/excel/WorkbookReader.h"

#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace excel_test;
using platform::excel::CellValue;
using platform::excel::SheetArea;
using platform::excel::WorkbookReader;

namespace {

// Indexes count from 0 here and from 1 in a range, so the cell {1, 0} is read as Value(2, 1). The
// third row has no third cell, which leaves an empty one to read.
const QList<Cell> kDrugCells = {
    {0, 0, QString("Код")}, {0, 1, QString("Название")}, {0, 2, QString("Дата")},
    {1, 0, 12.0},           {1, 1, QString("Аспирин")},  {1, 2, QDate(2024, 3, 5)},
    {2, 0, 12.5},           {2, 1, true},
};

// Each test gets its own fixture and so a fresh temporary directory, which lets file names such as
// a.xlsx recur.
class Workbooks : public ::testing::Test {
protected:
  QString path(const QString &name) { return dir.filePath(name); }
  QTemporaryDir dir;
};

} // namespace

// Writes the workbook with libxlsxwriter and reads it back through the named range, comparing both
// the typed Value and the display Text.
TEST_F(Workbooks, XlsxNamedRangeAndCells) {
  ASSERT_TRUE(writeXlsx(path("a.xlsx"), kDrugCells, {{"Импорт", "='Лист1'!$A$1:$C$3"}}));
  WorkbookReader reader;
  ASSERT_TRUE(reader.Open(path("a.xlsx"))) << reader.ErrorText().toStdString();
  EXPECT_EQ(reader.FileFormat(), WorkbookReader::Format::Xlsx);
  EXPECT_EQ(reader.SheetName(2), "Второй");
  ASSERT_EQ(reader.NamesCount(), 1);
  EXPECT_EQ(reader.NamesItem(1).name, "Импорт");
  const auto range = reader.RefersToRange(1);
  // RefersToRange may answer with nothing, so this ASSERT keeps the dereferences below from
  // running on an empty result.
  ASSERT_TRUE(range);
  EXPECT_EQ(range->RowsCount(), 3);
  EXPECT_EQ(range->ColumnsCount(), 3);
  EXPECT_EQ(range->Text(1, 1), "Код");
  EXPECT_EQ(range->Text(2, 1), "12");
  EXPECT_EQ(range->Value(2, 1), CellValue::fromNumber(12));
  EXPECT_EQ(range->Text(3, 1), "12,5");
  EXPECT_EQ(range->Value(2, 2), CellValue::fromText("Аспирин"));
  // The file stores the date as a plain number; the cell's dd.mm.yyyy format is what makes it a
  // date.
  EXPECT_EQ(range->Value(2, 3).kind, CellValue::Kind::Date);
  EXPECT_EQ(range->Value(2, 3).dateTime().date(), QDate(2024, 3, 5));
  EXPECT_EQ(range->Text(2, 3), "05.03.2024");
  EXPECT_EQ(range->Value(3, 2), CellValue::fromBool(true));
  // Inside the range but never written, so it reads as empty and is no error.
  EXPECT_TRUE(range->Value(3, 3).isEmpty());
}

// One reader opens three files in a row, so the counts also show that names of the earlier
// workbook do not carry over.
TEST_F(Workbooks, XlsxNameCounts) {
  WorkbookReader reader;
  ASSERT_TRUE(writeXlsx(path("none.xlsx"), kDrugCells, {{"Курс", "=0.96"}}));
  ASSERT_TRUE(reader.Open(path("none.xlsx")));
  ASSERT_EQ(reader.NamesCount(), 1);
  // The name is counted, but a constant such as 0.96 refers to no cells.
  EXPECT_FALSE(reader.RefersToRange(1));

  ASSERT_TRUE(writeXlsx(path("zero.xlsx"), kDrugCells, {}));
  ASSERT_TRUE(reader.Open(path("zero.xlsx")));
  EXPECT_EQ(reader.NamesCount(), 0);

  // A sheet-local Cyrillic name, a print area and a second range.
  ASSERT_TRUE(writeXlsx(path("two.xlsx"), kDrugCells,
                        {{"Импорт", "='Лист1'!$A$1:$C$3"},
                         {"Второй!Местное", "='Второй'!$B$2"},
                         {"Лист1!_xlnm.Print_Area", "='Лист1'!$A$1:$F$20"}}));
  ASSERT_TRUE(reader.Open(path("two.xlsx"))) << reader.ErrorText().toStdString();
  // The print area appears in AllNames and is left out of NamesCount, hence 3 against 2.
  ASSERT_EQ(reader.NamesCount(), 2);
  EXPECT_EQ(reader.AllNames().size(), 3);
  // The sheet prefix is gone from the name and has become scopeSheet, 2 for the second sheet.
  EXPECT_EQ(reader.NamesItem(2).name, "Местное");
  EXPECT_EQ(reader.NamesItem(2).scopeSheet, 2);
  // Sheet 2, then row 2 and column 2 as both the first and the last corner, since $B$2 is a single
  // cell.
  EXPECT_EQ(reader.NamesItem(2).area, (SheetArea{2, 2, 2, 2, 2}));
  EXPECT_EQ(reader.RefersToRange(1)->Text(2, 1), "12");  // cells still read
}

TEST_F(Workbooks, OdsNamedRangeAndCells) {
  // Repeat counts shape the grid: the third row element stands for rows 3 and 4 and its first cell
  // for columns 1 and 2, so one element yields four equal numbers. The last element adds 1048570
  // empty rows of 16384 cells, which must not be expanded into stored content.
  const QString rows = QStringLiteral(
      "<table:table-row>"
      "<table:table-cell office:value-type=\"string\"><text:p>Код</text:p></table:table-cell>"
      "<table:table-cell office:value-type=\"string\"><text:p>Название<text:s text:c=\"2\"/>ЛС</text:p></table:table-cell>"
      "<table:table-cell office:value-type=\"string\"><text:p>Дата</text:p></table:table-cell>"
      "</table:table-row>"
      "<table:table-row>"
      "<table:table-cell office:value-type=\"float\" office:value=\"12\"><text:p>12</text:p></table:table-cell>"
      "<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"true\"><text:p>ИСТИНА</text:p></table:table-cell>"
      "<table:table-cell office:value-type=\"date\" office:date-value=\"2024-03-05T10:30:00\"><text:p>05.03.24</text:p></table:table-cell>"
      "</table:table-row>"
      "<table:table-row table:number-rows-repeated=\"2\">"
      "<table:table-cell table:number-columns-repeated=\"2\" office:value-type=\"float\" office:value=\"12.5\"><text:p>12,50</text:p></table:table-cell>"
      "<table:table-cell/>"
      "</table:table-row>"
      "<table:table-row table:number-rows-repeated=\"1048570\"><table:table-cell table:number-columns-repeated=\"16384\"/></table:table-row>");
  // The range address names the sheet only before the colon; .$C$4 lies on the same sheet.
  ASSERT_TRUE(writeOds(path("a.ods"),
                       odsContent(rows, "<table:named-range table:name=\"Импорт\" "
                                        "table:base-cell-address=\"$'Лист 1'.$A$1\" "
                                        "table:cell-range-address=\"$'Лист 1'.$A$1:.$C$4\"/>")));
  WorkbookReader reader;
  ASSERT_TRUE(reader.Open(path("a.ods"))) << reader.ErrorText().toStdString();
  EXPECT_EQ(reader.FileFormat(), WorkbookReader::Format::Ods);
  ASSERT_EQ(reader.NamesCount(), 1);
  const auto range = reader.RefersToRange(1);
  ASSERT_TRUE(range);
  EXPECT_EQ(range->RowsCount(), 4);
  EXPECT_EQ(range->ColumnsCount(), 3);
  EXPECT_EQ(range->Text(1, 2), "Название  ЛС");
  EXPECT_EQ(range->Text(2, 1), "12");
  EXPECT_EQ(range->Value(2, 1), CellValue::fromNumber(12));
  EXPECT_EQ(range->Value(2, 2), CellValue::fromBool(true));
  EXPECT_EQ(range->Value(2, 3).dateTime(), QDateTime(QDate(2024, 3, 5), QTime(10, 30)));
  // The text comes from text:p, so it lacks the 10:30 that Value keeps.
  EXPECT_EQ(range->Text(2, 3), "05.03.24");  // as the file shows it
  // Row 4, column 2 exists only through both repeats.
  EXPECT_EQ(range->Value(4, 2), CellValue::fromNumber(12.5));
  EXPECT_EQ(range->Text(4, 2), "12,50");
  EXPECT_TRUE(range->Value(4, 3).isEmpty());
}

TEST_F(Workbooks, OdsNameCounts) {
  const QString row = "<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"1\"/></table:table-row>";
  WorkbookReader reader;
  ASSERT_TRUE(writeOds(path("zero.ods"), odsContent(row, "")));
  ASSERT_TRUE(reader.Open(path("zero.ods")));
  EXPECT_EQ(reader.NamesCount(), 0);
  // This cell has no text:p, so its text is made from the value.
  EXPECT_EQ(reader.Range({1, 1, 1, 1, 1}).Text(1, 1), "1");

  ASSERT_TRUE(writeOds(path("two.ods"),
                       odsContent(row, "<table:named-range table:name=\"A\" table:cell-range-address=\"$'Лист 1'.$A$1\"/>"
                                       "<table:named-expression table:name=\"B\" table:expression=\"of:=1+1\"/>")));
  ASSERT_TRUE(reader.Open(path("two.ods")));
  ASSERT_EQ(reader.NamesCount(), 2);
  // A is a range and B an expression: both are counted, but only A has cells behind it.
  EXPECT_TRUE(reader.RefersToRange(1));
  EXPECT_FALSE(reader.RefersToRange(2));
}

// Covers failures at different depths: no file, no known format, a zip without a workbook, a cut
// archive, and broken XML inside an intact zip.
TEST_F(Workbooks, UnreadableFilesGiveAReason) {
  ASSERT_TRUE(writeFile(path("text.xls"), "Код;Название\n1;Аспирин\n"));
  ASSERT_TRUE(writeZip(path("other.xlsx"), {{"readme.txt", "nothing"}}));
  ASSERT_TRUE(writeXlsx(path("good.xlsx"), kDrugCells, {}));
  QFile good(path("good.xlsx"));
  ASSERT_TRUE(good.open(QIODevice::ReadOnly));
  // A zip keeps its directory at the end, so the first 600 bytes still begin like an archive but
  // have lost the list of parts.
  ASSERT_TRUE(writeFile(path("cut.xlsx"), good.readAll().left(600)));
  ASSERT_TRUE(writeOds(path("bad.ods"), "<office:document-content><unclosed>"));
  // The content types are complete and point to the workbook part; only xl/workbook.xml is broken,
  // with elements that are never closed.
  ASSERT_TRUE(writeZip(path("bad.xlsx"),
                       {{"[Content_Types].xml", "<Types><Override PartName=\"/xl/workbook.xml\" "
                                                "ContentType=\"application/vnd.openxmlformats-officedocument."
                                                "spreadsheetml.sheet.main+xml\"/>"},
                        {"xl/workbook.xml", "<workbook><sheets>"}}));

  // Nothing writes missing.xls, which gives the first case. The expected texts are only the start
  // of each message; the path is checked separately.
  const struct {
    QString file;
    QString start;
  } cases[] = {
      {"missing.xls", "Файл не найден: "},
      {"text.xls", "Файл не является книгой Excel (xls, xlsx) или OpenDocument (ods): "},
      {"other.xlsx", "Файл не является книгой Excel"},
      {"cut.xlsx", "Не удалось прочитать книгу "},
      {"bad.ods", "Не удалось прочитать книгу "},
      {"bad.xlsx", "Не удалось прочитать книгу "},
  };
  for (const auto &c : cases) {
    WorkbookReader reader;
    // Opens a good workbook first, so that the failed Open has something to drop; on a fresh
    // reader the IsOpen and NamesCount checks would prove nothing.
    ASSERT_TRUE(reader.Open(path("good.xlsx")));
    EXPECT_FALSE(reader.Open(path(c.file))) << c.file.toStdString();
    EXPECT_TRUE(reader.ErrorText().startsWith(c.start)) << reader.ErrorText().toStdString();
    EXPECT_TRUE(reader.ErrorText().contains(path(c.file)));
    EXPECT_FALSE(reader.IsOpen());  // the workbook opened before is dropped
    EXPECT_EQ(reader.NamesCount(), 0);
  }
}

// The range is taken before Quit and read after it, so it must not depend on the reader still
// being open.
TEST_F(Workbooks, RangeOutlivesQuit) {
  ASSERT_TRUE(writeXlsx(path("a.xlsx"), kDrugCells, {{"Импорт", "='Лист1'!$A$1:$C$3"}}));
  WorkbookReader reader;
  ASSERT_TRUE(reader.Open(path("a.xlsx")));
  const auto range = reader.RefersToRange(1);
  reader.Quit();
  EXPECT_FALSE(reader.IsOpen());
  ASSERT_TRUE(range);
  EXPECT_EQ(range->Text(2, 2), "Аспирин");
}

TEST_F(Workbooks, NoCellsReadFromSheetsThatHaveCellsIsAnError) {
  // The sheet's relationship names it with a type we do not read as a
  // worksheet, so nothing would be read although the part holds a cell.
  const QByteArray types =
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Override "
      "PartName=\"/xl/workbook.xml\" ContentType=\"application/"
      "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/></Types>";
  const QByteArray rels =
      "<Relationships><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
      "relationships/officeDocument\" Target=\"/xl/workbook.xml\"/></Relationships>";
  const QByteArray workbook =
      "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets><sheet "
      "name=\"Лист1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
  // Builds the one part that differs between the two runs: the last word of the relationship type.
  auto workbookRels = [](const char *type) {
    return QByteArray("<Relationships><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
                      "officeDocument/2006/relationships/") +
           type + "\" Target=\"/xl/worksheets/sheet1.xml\"/></Relationships>";
  };
  const QByteArray sheet = "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>5</v></c></row></sheetData></worksheet>";
  // The worksheet run is the control: it shows that the hand-written package is readable, so the
  // chartsheet refusal comes from the relationship type alone.
  for (const char *type : {"worksheet", "chartsheet"}) {
    const QString file = path(QStringLiteral("%1.xlsx").arg(QString::fromLatin1(type)));
    ASSERT_TRUE(writeZip(file, {{"[Content_Types].xml", types},
                                {"_rels/.rels", rels},
                                {"xl/workbook.xml", workbook},
                                {"xl/_rels/workbook.xml.rels", workbookRels(type)},
                                {"xl/worksheets/sheet1.xml", sheet}}));
    WorkbookReader reader;
    const bool worksheet = QByteArray(type) == "worksheet";
    // Open itself has to fail for chartsheet; a workbook that opened without its cells would pass
    // for an empty one.
    EXPECT_EQ(reader.Open(file), worksheet) << reader.ErrorText().toStdString();
    if (worksheet) EXPECT_EQ(reader.Range({1, 1, 1, 1, 1}).Value(1, 1), CellValue::fromNumber(5));
    else EXPECT_TRUE(reader.ErrorText().contains(QStringLiteral("не удалось прочитать"))) << reader.ErrorText().toStdString();
  }
}
