// Workbooks written by other programs (openpyxl, libxlsxwriter, a hand-made
// .ods content.xml) read cell by cell through both readers: the spreadsheet
// model and the imports.
#include <gtest/gtest.h>

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <xlsxwriter.h>
#include <zip.h>

#include "platform/excel/WorkbookReader.h"
#include "platform/sheet/NumberFormat.h"
#include "platform/sheet/Workbook.h"

using namespace platform::sheet;
using platform::excel::CellValue;
using platform::excel::WorkbookReader;

namespace {

// Runs a Python script with the file path as its argument; the output is
// the script's standard output. The system's Python is the one that has the
// Debian package python3-openpyxl.
bool runPython(const QString &script, const QStringList &args, QByteArray *output = nullptr) {
  QProcess p;
  // With -c, Python sets sys.argv[0] to "-c", so the first entry of args reaches the script as
  // sys.argv[1].
  p.start(QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3"), QStringList{QStringLiteral("-c"), script} + args);
  // waitForFinished gives false both when the interpreter can't be started and when 60 seconds
  // pass. An uncaught Python exception, such as a failed import, ends with a non-zero exit code.
  // Either way the failure recorded here is non-fatal and carries the script's standard error, so
  // callers wrap the call in ASSERT_TRUE to stop the test.
  if (!p.waitForFinished(60000) || p.exitCode() != 0) {
    ADD_FAILURE() << p.readAllStandardError().toStdString();
    return false;
  }
  if (output) *output = p.readAllStandardOutput();
  return true;
}

// openpyxl stores formulas without results, so whatever the test expects of B1:B4 has to be
// computed on reading. The C++ raw string leaves the backslash-n of A6 for Python to turn into a
// line break. The try/except at the end covers both shapes of defined_names: a list-like object
// with append, and a dictionary keyed by name.
const char *const kOpenpyxlBook = R"PY(
import sys, datetime, openpyxl
from openpyxl.workbook.defined_name import DefinedName
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Данные"
ws["A1"] = 1.2345678
ws["A2"] = 0.25
ws["A2"].number_format = "0%"
ws["A3"] = datetime.time(18, 0)
ws["A3"].number_format = "h:mm:ss"
ws["A4"] = True
ws["A5"] = "#N/A"
ws["A6"] = "первая\nвторая"
ws["B1"] = "=Нет!A1"
ws["B2"] = "=ROUNDUP(1.0000000001,0)"
ws["B3"] = "=A1*2"
ws["B4"] = "=ROUND(1E+16+1,0)"
ws["C1"] = "объединено"
ws.merge_cells("C1:D2")
ws["E1"] = "после"
ws2 = wb.create_sheet("Второй")
ws2["A1"] = 7
name = DefinedName("Ставка", attr_text="Данные!$A$1")
try:
    wb.defined_names.append(name)
except AttributeError:
    wb.defined_names["Ставка"] = name
wb.save(sys.argv[1])
)PY";

// Returns void because the ASSERT macros need it. A failed assertion therefore leaves only this
// helper; the calling test goes on and fails when it tries to read the file.
void writeZip(const QString &path, const QList<QPair<const char *, QByteArray>> &parts) {
  int err = 0;
  zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_TRUE(z);
  for (const auto &[name, bytes] : parts) {
    // The last argument, 0, leaves the buffer with the caller, and libzip reads it only in
    // zip_close. The bytes must live until then, which they do because parts refers to the
    // caller's list.
    zip_source_t *src = zip_source_buffer(z, bytes.constData(), zip_uint64_t(bytes.size()), 0);
    ASSERT_GE(zip_file_add(z, name, src, ZIP_FL_ENC_UTF_8), 0);
  }
  // The archive is written to disk here, so an unwritable path or a bad source may show up only in
  // this result.
  ASSERT_EQ(zip_close(z), 0);
}

}  // namespace

// One file goes through both readers in turn. Workbook is asked by row and column, with the sheet
// number in front for the SRC methods; WorkbookReader is asked through the range of a defined
// name.
TEST(SheetForeignFiles, OpenpyxlWorkbookCellByCell) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("openpyxl.xlsx"));
  ASSERT_TRUE(runPython(QString::fromUtf8(kOpenpyxlBook), {path}));

  Workbook wb;
  int type = 0;
  QString err;
  ASSERT_TRUE(wb.Read(path, type, &err)) << err.toStdString();
  EXPECT_EQ(wb.SheetName(1), QStringLiteral("Данные"));
  // Exact comparison is meant: the file's decimal text must come back as the very same double, not
  // as a value rounded for display.
  EXPECT_EQ(wb.NumberRC(1, 1), 1.2345678);
  EXPECT_EQ(wb.FormattedTextRC(2, 1), QStringLiteral("25%"));
  // Times are fractions of a day: 18:00 is 18/24 = 0.75. The number format alone turns that into
  // 18:00:00 in the next check.
  EXPECT_EQ(wb.NumberRC(3, 1), 0.75);
  EXPECT_EQ(wb.FormattedTextRC(3, 1), QStringLiteral("18:00:00"));
  EXPECT_EQ(wb.TypeRC(4, 1), kTypeLogical);
  EXPECT_EQ(wb.TypeRC(5, 1), kTypeError);
  EXPECT_EQ(wb.TextRC(5, 1), QStringLiteral("#N/A"));
  EXPECT_EQ(wb.TextRC(6, 1), QStringLiteral("первая\nвторая"));
  // A formula to a missing sheet is that cell's #REF!, the rest reads on.
  EXPECT_EQ(wb.FormulaRC(1, 2), QStringLiteral("Нет!A1"));
  EXPECT_EQ(wb.TextRC(1, 2), QStringLiteral("#REF!"));
  EXPECT_EQ(wb.FormulaRC(2, 2), QStringLiteral("ROUNDUP(1.0000000001,0)"));
  // The result is 2 only if the tenth decimal of the argument survives parsing and rounding. An
  // argument cut to 1.000000000 would give 1.
  EXPECT_EQ(wb.NumberRC(2, 2), 2);
  // Doubling changes only the exponent of a double, so the product equals the literal 2.4691356
  // exactly and needs no tolerance.
  EXPECT_EQ(wb.NumberRC(3, 2), 2.4691356);
  EXPECT_EQ(wb.FormulaRC(4, 2), QStringLiteral("ROUND(1E+16+1,0)"));
  // Above 2^53 neighbouring doubles are 2 apart, so 1e16 + 1 rounds back to 1e16 on both sides.
  // The check is that ROUND returns so large a number undisturbed.
  EXPECT_EQ(wb.NumberRC(4, 2), 1e16 + 1);
  ASSERT_EQ(wb.Merges(1).size(), 1u);
  // Rect takes top row, left column, bottom row, right column, so C1:D2 is {1, 3, 2, 4}.
  EXPECT_EQ(wb.Merges(1)[0], (Rect{1, 3, 2, 4}));
  EXPECT_EQ(wb.TextRC(1, 5), QStringLiteral("после"));
  EXPECT_EQ(wb.DefinedName(QStringLiteral("Ставка")), QStringLiteral("Данные!$A$1"));
  // The arguments are sheet, row, column: this is A1 of the second sheet.
  EXPECT_EQ(wb.NumberSRC(2, 1, 1), 7);

  WorkbookReader reader;
  ASSERT_TRUE(reader.Open(path)) << reader.ErrorText().toStdString();
  ASSERT_EQ(reader.NamesCount(), 1);
  EXPECT_EQ(reader.NamesItem(1).name, QStringLiteral("Ставка"));
  // The name refers to A1 alone, yet the checks below read rows 2 to 6 through it. Coordinates
  // count from the range's top left cell and may reach past its end, so row r here is sheet row r.
  const auto rate = reader.RefersToRange(1);
  ASSERT_TRUE(rate);
  EXPECT_EQ(rate->Value(1, 1), CellValue::fromNumber(1.2345678));
  EXPECT_EQ(rate->Text(2, 1), QStringLiteral("25%"));
  // This reader reports a cell with a time format as a date serial, a kind of its own, where
  // Workbook gave the plain number 0.75 for the same cell.
  EXPECT_EQ(rate->Value(3, 1), CellValue::fromDateSerial(0.75));
  EXPECT_EQ(rate->Value(4, 1), CellValue::fromBool(true));
  EXPECT_EQ(rate->Value(5, 1), CellValue::fromError(QStringLiteral("#N/A")));
  EXPECT_EQ(rate->Value(6, 1), CellValue::fromText(QStringLiteral("первая\nвторая")));
}

TEST(SheetForeignFiles, InlineStringsAndCachedResultsOfLibxlsxwriter) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("inline.xlsx"));
  lxw_workbook_options opt{};
  // In this mode libxlsxwriter flushes each row as the next one begins, so cells have to be
  // written in ascending row order, as they are below.
  opt.constant_memory = LXW_TRUE;  // strings written inline
  lxw_workbook *book = workbook_new_opt(QFile::encodeName(path).constData(), &opt);
  lxw_worksheet *sh = workbook_add_worksheet(book, "Лист1");
  // libxlsxwriter counts rows and columns from 0: (0, 0) is the A1 that the readers below call (1,
  // 1).
  worksheet_write_string(sh, 0, 0, "строка в ячейке", nullptr);
  // The stored result is a deliberate mismatch: 0 for a formula that points to a missing sheet.
  // Workbook must answer #REF! for it further down, not the 0 from the file.
  worksheet_write_formula_num(sh, 1, 0, "=Нет!A1", nullptr, 0);
  worksheet_write_number(sh, 2, 0, 1.2345678, nullptr);
  // Closing writes the file and frees the workbook with its sheets, so book and sh must not be
  // used after this line.
  ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);

  Workbook wb;
  int type = 0;
  QString err;
  ASSERT_TRUE(wb.Read(path, type, &err)) << err.toStdString();
  EXPECT_EQ(wb.TextRC(1, 1), QStringLiteral("строка в ячейке"));
  EXPECT_EQ(wb.TextRC(2, 1), QStringLiteral("#REF!"));
  EXPECT_EQ(wb.NumberRC(3, 1), 1.2345678);
  WorkbookReader reader;
  ASSERT_TRUE(reader.Open(path));
  // The braces hold sheet, first row, first column, last row, last column: A1:A3 of sheet 1.
  EXPECT_EQ(reader.Range({1, 1, 1, 3, 1}).Value(1, 1), CellValue::fromText(QStringLiteral("строка в ячейке")));
  EXPECT_EQ(reader.Range({1, 1, 1, 3, 1}).Value(3, 1), CellValue::fromNumber(1.2345678));
}

TEST(SheetForeignFiles, HandMadeOdsCellByCell) {
  // The first row holds A1 spanning 2 by 2, covered B1, then C1 and D1. The second row starts with
  // one covered element repeated twice for A2 and B2, so its values are C2, D2 and E2. Several
  // shown texts differ from the stored values on purpose: E2 displays 1,23 but holds 1.2345678, so
  // a reader that took the text would fail.
  const QByteArray content = R"XML(<?xml version="1.0" encoding="UTF-8"?>
<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" office:version="1.2">
<office:automatic-styles>
 <number:percentage-style style:name="N1"><number:number number:decimal-places="1" number:min-integer-digits="1"/><number:text>%</number:text></number:percentage-style>
 <number:time-style style:name="N2"><number:hours number:style="long"/><number:text>:</number:text><number:minutes number:style="long"/></number:time-style>
 <style:style style:name="ce1" style:family="table-cell" style:data-style-name="N1"/>
 <style:style style:name="ce2" style:family="table-cell" style:data-style-name="N2"><style:text-properties fo:font-weight="bold"/></style:style>
</office:automatic-styles>
<office:body><office:spreadsheet><table:table table:name="Лист 1">
 <table:table-row>
  <table:table-cell table:number-columns-spanned="2" table:number-rows-spanned="2" office:value-type="string"><text:p>шапка</text:p></table:table-cell>
  <table:covered-table-cell/>
  <table:table-cell office:value-type="percentage" office:value="0.125" table:style-name="ce1"><text:p>12,5%</text:p></table:table-cell>
  <table:table-cell office:value-type="time" office:time-value="PT18H00M00S" table:style-name="ce2"><text:p>18:00</text:p></table:table-cell>
 </table:table-row>
 <table:table-row>
  <table:covered-table-cell table:number-columns-repeated="2"/>
  <table:table-cell office:value-type="boolean" office:boolean-value="true"><text:p>ИСТИНА</text:p></table:table-cell>
  <table:table-cell office:value-type="string"><text:p>первая</text:p><text:p>вторая</text:p></table:table-cell>
  <table:table-cell office:value-type="float" office:value="1.2345678" table:formula="of:=[.C2]*0+1.2345678"><text:p>1,23</text:p></table:table-cell>
 </table:table-row>
</table:table>
<table:named-expressions><table:named-range table:name="Ставка" table:base-cell-address="$'Лист 1'.$A$1" table:cell-range-address="$'Лист 1'.$C$1:.$D$2"/></table:named-expressions>
</office:spreadsheet></office:body></office:document-content>)XML";
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("hand.ods"));
  // The package holds just the type entry and content.xml, with neither a manifest nor a styles
  // part, so both readers have to manage with these two.
  writeZip(path, {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", content}});

  Workbook wb;
  int type = 0;
  QString err;
  ASSERT_TRUE(wb.Read(path, type, &err)) << err.toStdString();
  EXPECT_EQ(wb.SheetName(1), QStringLiteral("Лист 1"));
  EXPECT_EQ(wb.TextRC(1, 1), QStringLiteral("шапка"));
  // Covered cells keep their columns: the values stay right of the merge.
  EXPECT_EQ(wb.NumberRC(1, 3), 0.125);
  EXPECT_EQ(wb.FormattedTextRC(1, 3), QStringLiteral("12,5%"));
  // The time is stored as the duration PT18H00M00S, which has to become the day fraction 18/24 =
  // 0.75.
  EXPECT_EQ(wb.NumberRC(1, 4), 0.75);
  EXPECT_EQ(wb.FormattedTextRC(1, 4), QStringLiteral("18:00"));
  // Bold comes from the automatic style ce2, the same one that links D1 to its time format, so
  // both halves of a style have to be followed.
  EXPECT_TRUE(wb.CellFormatSRC(1, 1, 4).bold);
  EXPECT_EQ(wb.TypeRC(2, 3), kTypeLogical);
  // The two text:p paragraphs of one cell are joined by a line break.
  EXPECT_EQ(wb.TextRC(2, 4), QStringLiteral("первая\nвторая"));
  // The stored text is of:=[.C2]*0+1.2345678: the of:= prefix, the brackets and the dot before the
  // cell go away.
  EXPECT_EQ(wb.FormulaRC(2, 5), QStringLiteral("C2*0+1.2345678"));
  // C2 is TRUE, and TRUE*0 is 0, so computing the formula gives the same number that the file
  // stores.
  EXPECT_EQ(wb.NumberRC(2, 5), 1.2345678);
  ASSERT_EQ(wb.Merges(1).size(), 1u);
  EXPECT_EQ(wb.Merges(1)[0], (Rect{1, 1, 2, 2}));
  // The address changes notation from $'Лист 1'.$C$1:.$D$2: the dot becomes an exclamation mark,
  // the $ before the sheet name is dropped and the second corner no longer has a dot.
  EXPECT_EQ(wb.DefinedName(QStringLiteral("Ставка")), QStringLiteral("'Лист 1'!$C$1:$D$2"));

  WorkbookReader reader;
  ASSERT_TRUE(reader.Open(path)) << reader.ErrorText().toStdString();
  // The range is C1:D2, so (1, 1) is C1, (1, 2) is D1, (2, 1) is C2 and (2, 2) is D2.
  const auto range = reader.RefersToRange(1);
  ASSERT_TRUE(range);
  EXPECT_EQ(range->Value(1, 1), CellValue::fromNumber(0.125));
  EXPECT_EQ(range->Value(1, 2), CellValue::fromDateSerial(0.75));
  EXPECT_EQ(range->Value(2, 1), CellValue::fromBool(true));
  EXPECT_EQ(range->Text(2, 2), QStringLiteral("первая\nвторая"));
}

// Checks the writer with a foreign reader: the book is built here, saved, dumped as text by
// openpyxl, and each dumped cell is compared with what this Workbook still holds in memory.
TEST(SheetForeignFiles, OurXlsxReadsBackInOpenpyxlWithEveryCachedValue) {
  Workbook wb;
  wb.SetSheetName(1, QStringLiteral("Лист1"));
  wb.SetNumberRC(1, 1, 2);
  const char *formulas[] = {"A1*3", "A1>1", "1/0", "\"x\"&A1", "Нет!A1", "ROUND(1E+16+1,0)", "NOT(A1>1)"};
  // The formulas fill A2 to A8. With A1 = 2 they give 6, TRUE, #DIV/0!, "x2", #REF!, 1e16 and
  // FALSE, so number, text, logical and error results all occur.
  for (int i = 0; i < 7; ++i) ASSERT_TRUE(wb.SetFormulaRC(2 + i, 1, QString::fromUtf8(formulas[i])));
  wb.SetNumberRC(1, 2, 1.2345678);
  wb.SetTextRC(2, 2, QStringLiteral("две\nстроки"));
  // SetEntryRC interprets its text as typed input, so this cell holds an error value, unlike the
  // text cell above it.
  wb.SetEntryRC(3, 2, QStringLiteral("#N/A"));
  // The arguments are top row, left column, bottom row, right column, so C5:D6 gets merged. That
  // lies outside columns A and B, which the loop below compares.
  wb.SetSelection(5, 3, 6, 4);
  wb.SetMergeCells(true);
  ASSERT_TRUE(wb.SetDefinedName(QStringLiteral("Ставка"), QStringLiteral("Лист1!$B$1")));
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("ours.xlsx"));
  QString err;
  ASSERT_TRUE(wb.Write(path, kFileExcel97, &err)) << err.toStdString();

  QByteArray out;
  // data_only=True makes openpyxl return the stored results in place of the formulas. Each value
  // is printed with %r, which writes a line break as backslash and n, so each cell stays on one
  // line with three tab-separated fields.
  ASSERT_TRUE(runPython(QStringLiteral(R"PY(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1], data_only=True)
ws = wb["Лист1"]
for row in ws.iter_rows():
    for c in row:
        if c.value is not None:
            print("%s\t%s\t%r" % (c.coordinate, c.data_type, c.value))
names = wb.defined_names.definedName if hasattr(wb.defined_names, "definedName") else wb.defined_names.values()
for n in names:
    print("name\t%s\t%s" % (n.name, n.attr_text))
for m in ws.merged_cells.ranges:
    print("merge\t%s" % m)
)PY"),
                        {path}, &out));
  // Keyed by the first field: a cell reference, "name" or "merge". Inserting an existing key
  // replaces the entry, which suffices because the book has one name and one merge.
  QMap<QString, QStringList> seen;
  for (const QString &line : QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts)) {
    const QStringList f = line.split('\t');
    seen.insert(f[0], f.mid(1));
  }
  // Every cell holding a value has it in the file, with its type.
  for (int r = 1; r <= 8; ++r)
    for (int c = 1; c <= 2; ++c) {
      const Value v = wb.ValueSRC(1, r, c);
      // Empty cells such as B4 are skipped, as the script doesn't print them either.
      if (v.isEmpty()) continue;
      const QString ref = cellName(r, c);
      ASSERT_TRUE(seen.contains(ref)) << ref.toStdString();
      const QStringList got = seen[ref];
      switch (v.type) {
      case ValueType::Number:
        EXPECT_EQ(got[0], "n") << ref.toStdString();
        // Python's repr of a float is the shortest text that reads back as the same double, so the
        // exact comparison holds.
        EXPECT_EQ(got[1].toDouble(), v.number) << ref.toStdString();
        break;
      case ValueType::Text:
        EXPECT_EQ(got[0], "s") << ref.toStdString();
        // Rebuilds Python's repr by hand: quotes around the text, and a line break as two
        // characters. This works for texts free of apostrophes and backslashes; a new test text
        // with one would need more escaping here.
        EXPECT_EQ(got[1], '\'' + QString(v.text).replace('\n', QStringLiteral("\\n")) + '\'') << ref.toStdString();
        break;
      case ValueType::Bool:
        EXPECT_EQ(got[0], "b") << ref.toStdString();
        // A logical value is kept in the number field, with non-zero meaning true.
        EXPECT_EQ(got[1], v.number != 0 ? "True" : "False") << ref.toStdString();
        break;
      case ValueType::Error:
        EXPECT_EQ(got[0], "e") << ref.toStdString();
        EXPECT_EQ(got[1], '\'' + errorText(v.error) + '\'') << ref.toStdString();
        break;
      default: break;
      }
    }
  EXPECT_EQ(wb.TextRC(4, 1), QStringLiteral("#DIV/0!"));  // the cases above include each type
  // A negative type code marks the result of a formula. The constant TRUE in the openpyxl test
  // above gives plain kTypeLogical.
  EXPECT_EQ(wb.TypeRC(3, 1), -kTypeLogical);
  ASSERT_TRUE(seen.contains("name"));
  EXPECT_EQ(seen["name"], (QStringList{QStringLiteral("Ставка"), QStringLiteral("Лист1!$B$1")}));
  ASSERT_TRUE(seen.contains("merge"));
  EXPECT_EQ(seen["merge"], QStringList{QStringLiteral("C5:D6")});
}

namespace {

// A sheet part of an .xlsx, for looking at what was written.
QByteArray zipPart(const QString &path, const char *name) {
  int err = 0;
  zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
  // A missing archive, a missing part and a short read all give an empty array, so a caller's
  // contains() check then fails instead of crashing.
  if (!z) return {};
  QByteArray out;
  zip_stat_t st;
  if (zip_stat(z, name, 0, &st) == 0) {
    if (zip_file_t *f = zip_fopen(z, name, 0)) {
      // st.size is the uncompressed size, and zip_fread must deliver exactly that many bytes. A
      // partial part is dropped, not returned.
      out.resize(qsizetype(st.size));
      if (zip_fread(f, out.data(), st.size) != zip_int64_t(st.size)) out.clear();
      zip_fclose(f);
    }
  }
  // The archive was only read, so it is closed by discarding, which frees the handle without
  // writing anything.
  zip_discard(z);
  return out;
}

// The <c> element of one cell in a sheet part.
QByteArray cellXml(const QByteArray &sheet, const char *ref) {
  // The closing quote belongs to the search text, so A1 doesn't match A10. The search relies on r
  // being the first attribute of the element.
  const qsizetype at = sheet.indexOf(QByteArray("<c r=\"") + ref + '"');
  if (at < 0) return {};
  const qsizetype tagEnd = sheet.indexOf('>', at);
  // An element without content, such as <c r="B2" s="1"/>, ends at its own tag. Searching on for
  // </c> would run into the next cell and return its content too.
  if (tagEnd > 0 && sheet[tagEnd - 1] == '/') return sheet.mid(at, tagEnd + 1 - at);
  const qsizetype end = sheet.indexOf("</c>", at);
  // The 4 is the length of "</c>", so the closing tag is part of the result.
  return end < 0 ? QByteArray() : sheet.mid(at, end + 4 - at);
}

// Leaves office:document-content open: each test appends its styles and body and then the closing
// tag.
const char *const kOdsHead = R"XML(<?xml version="1.0" encoding="UTF-8"?>
<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"
 xmlns:calcext="urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0"
 xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" office:version="1.2">
)XML";

}  // namespace

// Results the engine cannot compute stay as the file stored them: errors as
// errors (whichever type the office records beside them), so IFERROR over
// them takes its fallback; the formulas keep their text and go back into
// the files unchanged; a function's missing result shows #NAME?.
TEST(SheetForeignFiles, FormulasWeCannotComputeKeepTheirTextAndResult) {
  // The two error cells record their error differently. A1 claims to be an empty string, A2 the
  // number 0; only calcext:value-type says error, and only the shown text says which one. B3 has a
  // formula with no stored result at all, the case that must show #NAME?.
  const QByteArray content = kOdsHead + QByteArray(R"XML(<office:body><office:spreadsheet><table:table table:name="Лист1">
 <table:table-row>
  <table:table-cell table:formula="of:=NA()" office:value-type="string" office:string-value="" calcext:value-type="error"><text:p>#N/A</text:p></table:table-cell>
  <table:table-cell table:formula="of:=IFERROR([.A1];&quot;нет&quot;)" office:value-type="string" office:string-value="нет" calcext:value-type="string"><text:p>нет</text:p></table:table-cell>
  <table:table-cell office:value-type="float" office:value="1" calcext:value-type="float"><text:p>1</text:p></table:table-cell>
 </table:table-row>
 <table:table-row>
  <table:table-cell table:formula="of:=VLOOKUP(5;[.C1:.C3];1;0)" office:value-type="float" office:value="0" calcext:value-type="error"><text:p>#N/A</text:p></table:table-cell>
  <table:table-cell table:formula="of:=IFERROR([.A2];-1)" office:value-type="float" office:value="-1" calcext:value-type="float"><text:p>-1</text:p></table:table-cell>
  <table:table-cell office:value-type="float" office:value="3" calcext:value-type="float"><text:p>3</text:p></table:table-cell>
 </table:table-row>
 <table:table-row>
  <table:table-cell table:formula="of:=STDEV([.C1:.C2])" office:value-type="float" office:value="1.4142135623731" calcext:value-type="float"><text:p>1,41</text:p></table:table-cell>
  <table:table-cell table:formula="of:=FOO()"/>
 </table:table-row>
</table:table></office:spreadsheet></office:body></office:document-content>)XML");
  QTemporaryDir dir;
  const QString ods = dir.filePath(QStringLiteral("errors.ods"));
  writeZip(ods, {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", content}});

  // What every reading of the book must show.
  const auto expectBook = [](const Workbook &wb, const char *what) {
    // Adds the source of the book to each failure message, as the same checks run for the .ods,
    // the .xlsx and the blob.
    SCOPED_TRACE(what);
    // Negative because the error is a formula's result; a plain error cell would give kTypeError
    // itself.
    EXPECT_EQ(wb.TypeRC(1, 1), -kTypeError);
    EXPECT_EQ(wb.TextRC(1, 1), QStringLiteral("#N/A"));
    EXPECT_EQ(wb.FormulaRC(1, 1), QStringLiteral("NA()"));
    EXPECT_EQ(wb.TextRC(1, 2), QStringLiteral("нет"));
    EXPECT_EQ(wb.TextRC(2, 1), QStringLiteral("#N/A"));
    EXPECT_EQ(wb.FormulaRC(2, 1), QStringLiteral("VLOOKUP(5,C1:C3,1,0)"));
    EXPECT_EQ(wb.NumberRC(2, 2), -1);
    // C1 and C2 are 1 and 3, whose deviation as a double is 1.4142135623730951. The file stores
    // the shorter 1.4142135623731, so this exact comparison passes only for the stored result, not
    // for a recomputed one.
    EXPECT_EQ(wb.NumberRC(3, 1), 1.4142135623731);
    EXPECT_EQ(wb.FormulaRC(3, 1), QStringLiteral("STDEV(C1:C2)"));
    EXPECT_EQ(wb.TextRC(3, 2), QStringLiteral("#NAME?"));
    EXPECT_EQ(wb.FormulaRC(3, 2), QStringLiteral("FOO()"));
  };

  Workbook wb;
  int type = 0;
  QString err;
  ASSERT_TRUE(wb.Read(ods, type, &err)) << err.toStdString();
  expectBook(wb, "ods");
  // A change the formulas read is no reason to compute them.
  wb.SetNumberRC(1, 3, 2);
  wb.Recalc();
  // With C1 now 2 and C2 still 3, a computed deviation would be about 0.7071.
  EXPECT_EQ(wb.NumberRC(3, 1), 1.4142135623731);

  const QString xlsx = dir.filePath(QStringLiteral("again.xlsx"));
  ASSERT_TRUE(wb.Write(xlsx, kFileExcel97, &err)) << err.toStdString();
  const QByteArray sheet = zipPart(xlsx, "xl/worksheets/sheet1.xml");
  EXPECT_TRUE(cellXml(sheet, "A1").contains("<f>NA()</f>")) << cellXml(sheet, "A1").toStdString();
  EXPECT_TRUE(cellXml(sheet, "A3").contains("<f>STDEV(C1:C2)</f>")) << cellXml(sheet, "A3").toStdString();
  Workbook fromXlsx;
  ASSERT_TRUE(fromXlsx.Read(xlsx, type, &err)) << err.toStdString();
  // The change to C1 doesn't disturb these checks, because they look only at columns A and B.
  expectBook(fromXlsx, "xlsx");

  Workbook fromBlob;
  ASSERT_TRUE(fromBlob.ReadFromBlob(wb.WriteToBlob(), &err)) << err.toStdString();
  expectBook(fromBlob, "own store");
  // Reading a blob and writing it again must reproduce the same bytes, which also catches losses
  // that expectBook doesn't look at.
  EXPECT_EQ(fromBlob.WriteToBlob(), wb.WriteToBlob());
}

// Newer functions keep their prefixes, text our parser does not take stays
// as written, and the references of a formula it does take follow a row
// inserted above them.
TEST(SheetForeignFiles, ForeignFormulasOfAnXlsxGoBackUnchanged) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("newer.xlsx"));
  lxw_workbook *book = workbook_new(QFile::encodeName(path).constData());
  lxw_worksheet *sh = workbook_add_worksheet(book, "Лист1");
  // The stored 1.5 is deliberately not the deviation of 1 and 2, which is about 0.7071. Seeing 1.5
  // later proves that the result was kept and not computed.
  worksheet_write_formula_num(sh, 0, 0, "=_xlfn.STDEV.S(B1:B2)", nullptr, 1.5);
  // A space between two references is the intersection operator: B1:B2 and B2 share B2, which
  // holds the stored result 2.
  worksheet_write_formula_num(sh, 1, 0, "=SUM(B1:B2 B2)", nullptr, 2);
  worksheet_write_number(sh, 0, 1, 1, nullptr);
  worksheet_write_number(sh, 1, 1, 2, nullptr);
  ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);

  Workbook wb;
  int type = 0;
  QString err;
  ASSERT_TRUE(wb.Read(path, type, &err)) << err.toStdString();
  EXPECT_EQ(wb.FormulaRC(1, 1), QStringLiteral("_xlfn.STDEV.S(B1:B2)"));
  EXPECT_EQ(wb.NumberRC(1, 1), 1.5);
  EXPECT_EQ(wb.FormulaRC(2, 1), QStringLiteral("SUM(B1:B2 B2)"));
  EXPECT_EQ(wb.NumberRC(2, 1), 2);

  const QString again = dir.filePath(QStringLiteral("again.xlsx"));
  ASSERT_TRUE(wb.Write(again, kFileExcel97, &err)) << err.toStdString();
  const QByteArray sheet = zipPart(again, "xl/worksheets/sheet1.xml");
  // Checking formula and value as one string makes sure that the prefix and the stored result both
  // stay with the cell.
  EXPECT_TRUE(cellXml(sheet, "A1").contains("<f>_xlfn.STDEV.S(B1:B2)</f><v>1.5</v>")) << cellXml(sheet, "A1").toStdString();
  EXPECT_TRUE(cellXml(sheet, "A2").contains("<f>SUM(B1:B2 B2)</f><v>2</v>")) << cellXml(sheet, "A2").toStdString();

  // EditInsert works on the selection, so selecting A1 puts the new row above everything.
  wb.SetSelection(1, 1, 1, 1);
  wb.EditInsert(kShiftRows);
  // The formula moved from A1 to A2 and its range from B1:B2 to B2:B3, while the stored 1.5 came
  // along without being recomputed.
  EXPECT_EQ(wb.FormulaRC(2, 1), QStringLiteral("_xlfn.STDEV.S(B2:B3)"));
  EXPECT_EQ(wb.NumberRC(2, 1), 1.5);
  // The cell moved from A2 to A3, but its formula is held as plain text, with no parsed references
  // to adjust.
  EXPECT_EQ(wb.FormulaRC(3, 1), QStringLiteral("SUM(B1:B2 B2)"));
}

// An .ods number format of two sections, the negative one coloured, keeps
// both (the suite writes the first as a style of its own that the second
// maps to), and the .xlsx written from it carries the same format.
TEST(SheetForeignFiles, OdsFormatSectionsAndColoursAreKept) {
  // In N4 the main style is the negative section: a red colour and a literal minus, with a map
  // that sends values of 0 and above to N4P0. N5 has two maps, above 0 to N5P0 and below 0 to the
  // blue, bracketed N5P1, which leaves its own text for zero.
  const QByteArray content = kOdsHead + QByteArray(R"XML(<office:automatic-styles>
 <number:number-style style:name="N4P0" style:volatile="true"><number:number number:decimal-places="2" number:min-decimal-places="2" number:min-integer-digits="1" number:grouping="true"/></number:number-style>
 <number:number-style style:name="N4"><style:text-properties fo:color="#ff0000"/><number:text>-</number:text><number:number number:decimal-places="2" number:min-decimal-places="2" number:min-integer-digits="1" number:grouping="true"/><style:map style:condition="value()&gt;=0" style:apply-style-name="N4P0"/></number:number-style>
 <number:number-style style:name="N5P0" style:volatile="true"><number:number number:decimal-places="0" number:min-integer-digits="1"/></number:number-style>
 <number:number-style style:name="N5P1" style:volatile="true"><style:text-properties fo:color="#0000ff"/><number:text>(</number:text><number:number number:decimal-places="0" number:min-integer-digits="1"/><number:text>)</number:text></number:number-style>
 <number:number-style style:name="N5"><number:text>ноль</number:text><style:map style:condition="value()&gt;0" style:apply-style-name="N5P0"/><style:map style:condition="value()&lt;0" style:apply-style-name="N5P1"/></number:number-style>
 <style:style style:name="ce1" style:family="table-cell" style:data-style-name="N4"/>
 <style:style style:name="ce2" style:family="table-cell" style:data-style-name="N5"/>
</office:automatic-styles>
<office:body><office:spreadsheet><table:table table:name="Лист1">
 <table:table-row>
  <table:table-cell table:style-name="ce1" office:value-type="float" office:value="-1234.5"><text:p>-1 234,50</text:p></table:table-cell>
  <table:table-cell table:style-name="ce1" office:value-type="float" office:value="1234.5"><text:p>1 234,50</text:p></table:table-cell>
  <table:table-cell table:style-name="ce2" office:value-type="float" office:value="-7"><text:p>(7)</text:p></table:table-cell>
  <table:table-cell table:style-name="ce2" office:value-type="float" office:value="0"><text:p>ноль</text:p></table:table-cell>
 </table:table-row>
</table:table></office:spreadsheet></office:body></office:document-content>)XML");
  QTemporaryDir dir;
  const QString ods = dir.filePath(QStringLiteral("formats.ods"));
  writeZip(ods, {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", content}});

  const auto expectBook = [](const Workbook &wb, const char *what) {
    SCOPED_TRACE(what);
    // The mapped style comes first in the code although the main style holds the negative section,
    // because sections are ordered positive, negative, zero.
    EXPECT_EQ(wb.CellFormatSRC(1, 1, 1).numberFormat, QStringLiteral("#,##0.00;[RED]-#,##0.00"));
    // The minus shown is the literal one of the second section, which formats the number without
    // its sign. Adding the sign as well would print two.
    EXPECT_EQ(wb.FormattedTextRC(1, 1), QStringLiteral("-1 234,50"));
    EXPECT_EQ(wb.FormattedTextRC(1, 2), QStringLiteral("1 234,50"));
    EXPECT_EQ(wb.CellFormatSRC(1, 1, 3).numberFormat, QStringLiteral("0;[BLUE]\"(\"0\")\";\"ноль\""));
    EXPECT_EQ(wb.FormattedTextRC(1, 3), QStringLiteral("(7)"));
    EXPECT_EQ(wb.FormattedTextRC(1, 4), QStringLiteral("ноль"));
  };
  Workbook wb;
  int type = 0;
  QString err;
  ASSERT_TRUE(wb.Read(ods, type, &err)) << err.toStdString();
  expectBook(wb, "ods");
  QString colour;
  // Only the colour matters here, so the returned text is ignored. -1234.5 selects the second
  // section and with it RED.
  formatNumber(-1234.5, wb.CellFormatSRC(1, 1, 1).numberFormat, &colour);
  EXPECT_EQ(colour, QStringLiteral("RED"));

  const QString xlsx = dir.filePath(QStringLiteral("formats.xlsx"));
  ASSERT_TRUE(wb.Write(xlsx, kFileExcel97, &err)) << err.toStdString();
  Workbook back;
  ASSERT_TRUE(back.Read(xlsx, type, &err)) << err.toStdString();
  expectBook(back, "xlsx");
}

// Error values go into an .xlsx as errors: a plain one as an error cell (no
// formula), a formula's as its typed result; the circular-reference error,
// which the files lack, as #VALUE!.
TEST(SheetForeignFiles, ErrorValuesAreWrittenAsErrors) {
  Workbook wb;
  wb.SetEntryRC(1, 1, QStringLiteral("#N/A"));
  // B1 refers to itself, which is the simplest circular reference.
  ASSERT_TRUE(wb.SetFormulaRC(1, 2, QStringLiteral("B1+1")));
  ASSERT_TRUE(wb.SetFormulaRC(1, 3, QStringLiteral("1/0")));
  ASSERT_EQ(wb.TextRC(1, 2), QStringLiteral("#CIRC!"));
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("errors.xlsx"));
  QString err;
  ASSERT_TRUE(wb.Write(path, kFileExcel97, &err)) << err.toStdString();

  const QByteArray sheet = zipPart(path, "xl/worksheets/sheet1.xml");
  // shape is the expected end of the cell's XML. Comparing only the end leaves other attributes,
  // such as a style, free to stand before t.
  struct Case { const char *ref, *shape; bool formula; };
  const Case cases[] = {
      {"A1", "t=\"e\"><v>#N/A</v></c>", false},
      {"B1", "t=\"e\"><f>B1+1</f><v>#VALUE!</v></c>", true},
      {"C1", "t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>", true},
  };
  for (const Case &c : cases) {
    const QByteArray xml = cellXml(sheet, c.ref);
    EXPECT_TRUE(xml.endsWith(c.shape)) << xml.toStdString();
    EXPECT_EQ(xml.contains("<f>"), c.formula) << xml.toStdString();
  }
  WorkbookReader reader;
  ASSERT_TRUE(reader.Open(path)) << reader.ErrorText().toStdString();
  const auto range = reader.Range({1, 1, 1, 1, 3});
  EXPECT_EQ(range.Value(1, 1), CellValue::fromError(QStringLiteral("#N/A")));
  // This reader returns the result stored in the file, hence #VALUE!. Workbook computes B1+1 again
  // when it reads the same file, finds the circle and shows #CIRC! in the last check.
  EXPECT_EQ(range.Value(1, 2), CellValue::fromError(QStringLiteral("#VALUE!")));
  EXPECT_EQ(range.Value(1, 3), CellValue::fromError(QStringLiteral("#DIV/0!")));
  Workbook back;
  int type = 0;
  ASSERT_TRUE(back.Read(path, type, &err)) << err.toStdString();
  // The type is positive and the formula empty: the error came back as a plain value.
  EXPECT_EQ(back.TypeRC(1, 1), kTypeError);
  EXPECT_TRUE(back.FormulaRC(1, 1).isEmpty());
  EXPECT_EQ(back.TextRC(1, 2), QStringLiteral("#CIRC!"));
}
