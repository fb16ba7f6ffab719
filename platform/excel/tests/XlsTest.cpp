// Old .xls workbooks: our compound-file and BIFF8 record reading (names,
// cells, formula results, merges), on files built by TestWorkbooks.
#include "platform/excel/testing/TestWorkbooks.h"

#include "platform/excel/BiffGlobals.h"
#include "platform/excel/CompoundFile.h"
#include "platform/excel/WorkbookReader.h"
#include "platform/excel/WorkbookSource.h"

#include <QDate>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace excel_test;
using platform::excel::CellValue;
using platform::excel::CompoundFile;
using platform::excel::readBiffGlobals;
using platform::excel::SheetArea;
using platform::excel::WorkbookReader;

namespace {

// Row and column numbers go in counted from zero, rows before columns, while SheetArea comes out
// counted from one as sheet, first row, first column, last row, last column.
XlsName refName(const QString &name, int sheet, int firstRow, int lastRow, int firstColumn, int lastColumn) {
  XlsName n;
  n.name = name;
  n.sheet = sheet;
  n.firstRow = firstRow;
  n.lastRow = lastRow;
  n.firstColumn = firstColumn;
  n.lastColumn = lastColumn;
  return n;
}

// Leaves the sheet and area fields at their defaults and gives the parsed expression byte by byte,
// for names that are not one plain area.
XlsName formulaName(const QString &name, const QByteArray &rgce) {
  XlsName n;
  n.name = name;
  n.rgce = rgce;
  return n;
}

// Extra rows go in from row index 3 and fill the first column alone, so the top three rows that
// the tests name and read stay the same for any count.
QList<XlsSheet> drugSheets(int extraRows = 0) {
  XlsSheet s{"Лист1", {{0, 0, QString("Код")}, {0, 1, QString("Название")},
                       {1, 0, 12.0},            {1, 1, QString("Аспирин")},
                       {2, 0, 12.5},            {2, 1, QString("Анальгин")},
                       {1, 2, QDate(2024, 3, 5)}}};
  for (int r = 0; r < extraRows; ++r) s.cells.append({3 + r, 0, double(r)});
  return {s, XlsSheet{"Справка", {{0, 0, QString("x")}}}};
}

class XlsFile : public ::testing::Test {
protected:
  // An EXPECT is used because ASSERT needs a void function; after a failed write the path is still
  // returned. The counter gives each call its own file, so a later book never overwrites an
  // earlier one.
  QString write(const QList<XlsSheet> &sheets, const QList<XlsName> &names) {
    const QString path = dir.filePath(QStringLiteral("book%1.xls").arg(++n));
    EXPECT_TRUE(writeFile(path, compoundFile(biffWorkbookStream(sheets, names))));
    return path;
  }
  QTemporaryDir dir;
  int n = 0;
};

} // namespace

TEST_F(XlsFile, NamedRangeAndCells) {
  // 400 extra rows push the stream past 4096 bytes into regular sectors.
  for (int extra : {0, 400}) {
    const XlsName name = refName("Импорт", 0, 0, 2, 0, 2);
    const QByteArray stream = biffWorkbookStream(drugSheets(extra), {name});
    // Holds the two rounds on different storage paths: below 4096 bytes a compound file keeps a
    // stream in its mini stream. Without this check, a change in the sample data could leave one
    // path untested.
    ASSERT_EQ(stream.size() >= 4096, extra > 0);
    WorkbookReader reader;
    ASSERT_TRUE(reader.Open(write(drugSheets(extra), {name})))
        << reader.ErrorText().toStdString();
    EXPECT_EQ(reader.FileFormat(), WorkbookReader::Format::Xls);
    EXPECT_EQ(reader.SheetCount(), 2);
    EXPECT_EQ(reader.SheetName(2), "Справка");
    ASSERT_EQ(reader.NamesCount(), 1);
    EXPECT_EQ(reader.NamesItem(1).name, "Импорт");
    const auto range = reader.RefersToRange(1);
    ASSERT_TRUE(range);
    EXPECT_EQ(range->RowsCount(), 3);
    EXPECT_EQ(range->ColumnsCount(), 3);
    EXPECT_EQ(range->Text(1, 2), "Название");
    EXPECT_EQ(range->Text(2, 1), "12");
    EXPECT_EQ(range->Value(2, 1), CellValue::fromNumber(12));
    // The text has a decimal comma and 12.0 above shows no fraction, while Value keeps the plain
    // number.
    EXPECT_EQ(range->Text(3, 1), "12,5");
    EXPECT_EQ(range->Value(3, 2), CellValue::fromText("Анальгин"));
    EXPECT_EQ(range->Value(2, 3).dateTime(), QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    EXPECT_EQ(range->Text(2, 3), "05.03.2024");
    // Outside the 3 by 3 range and without a cell in either round: the answer is an empty value,
    // not a failure.
    EXPECT_TRUE(range->Value(9, 9).isEmpty());
  }
}

TEST_F(XlsFile, RangeStartsAtItsTopLeftCell) {
  WorkbookReader reader;
  ASSERT_TRUE(reader.Open(write(drugSheets(), {refName("Data", 0, 1, 2, 1, 1)})));
  const auto range = reader.RefersToRange(1);
  ASSERT_TRUE(range);
  // Zero-based rows 1 to 2 in column 1 become rows 2 to 3 in column 2, so the range's own cell (1,
  // 1) is the sheet's row 2, column 2.
  EXPECT_EQ(range->Area(), (SheetArea{1, 2, 2, 3, 2}));
  EXPECT_EQ(range->Text(1, 1), "Аспирин");
}

TEST_F(XlsFile, NameCounts) {
  const XlsName first = refName("Первый", 0, 0, 2, 0, 1);
  const XlsName second = refName("второй", 1, 0, 0, 0, 0);
  XlsName printArea = refName({}, 0, 0, 5, 0, 5);
  printArea.builtInCode = 6;
  printArea.scope = 1;
  XlsName filter = refName({}, 0, 0, 0, 0, 0);
  filter.builtInCode = 13;
  filter.scope = 1;
  filter.hidden = true;
  WorkbookReader reader;

  // One reader opens all three books in turn, so each Open has to replace the names of the book
  // before.
  ASSERT_TRUE(reader.Open(write(drugSheets(), {})));
  EXPECT_EQ(reader.NamesCount(), 0);

  ASSERT_TRUE(reader.Open(write(drugSheets(), {printArea, first, filter})));
  EXPECT_EQ(reader.NamesCount(), 1);  // built-in names are not import areas
  ASSERT_EQ(reader.AllNames().size(), 3);
  // AllNames is indexed from zero and includes built-in names. This one was written with an empty
  // name, so its text comes from code 6.
  EXPECT_EQ(reader.AllNames()[0].name, "Print_Area");
  EXPECT_TRUE(reader.AllNames()[0].builtIn);
  EXPECT_EQ(reader.AllNames()[0].scopeSheet, 1);

  // Ignoring case, "в" sorts before "п"; a comparison by character code would put the capital "П"
  // first.
  ASSERT_TRUE(reader.Open(write(drugSheets(), {second, first})));
  ASSERT_EQ(reader.NamesCount(), 2);
  // Listed by name ignoring case, as the names collection lists them.
  EXPECT_EQ(reader.NamesItem(1).name, "второй");
  EXPECT_EQ(reader.NamesItem(1).area, (SheetArea{2, 1, 1, 1, 1}));
  EXPECT_EQ(reader.NamesItem(2).name, "Первый");
}

TEST_F(XlsFile, NamesThatAreNoRange) {
  const XlsName constant = formulaName("Курс", QByteArray("\x1F", 1) + QByteArray(8, '\0'));   // ptgNum 0
  const XlsName deleted = formulaName("Удалён", QByteArray("\x3D", 1) + QByteArray(10, '\0'));  // ptgAreaErr3d
  const XlsName badSheet = refName("Чужой", 7, 0, 0, 0, 0);  // no such EXTERNSHEET entry
  // ptgMemFunc around a union of two areas: the first one counts.
  const QByteArray areas = area3d(0, 0, 1, 0, 1) + area3d(1, 0, 0, 0, 0) + QByteArray("\x10", 1);
  // The token is followed by a two-byte little-endian length of the inner expression. The high
  // byte is written as zero, so the areas must stay under 256 bytes.
  const XlsName both = formulaName("Оба", QByteArray("\x29", 1) + char(areas.size()) + char(0) + areas);
  WorkbookReader reader;
  ASSERT_TRUE(reader.Open(write(drugSheets(), {constant, deleted, badSheet, both})));
  // Names without a usable range still count and keep their place; RefersToRange is what turns
  // them down.
  ASSERT_EQ(reader.NamesCount(), 4);
  for (int i = 1; i <= 4; ++i) {
    const auto name = reader.NamesItem(i);
    const auto range = reader.RefersToRange(i);
    // The collection is sorted, so position does not follow the order of writing and each name is
    // recognised by its text.
    if (name.name == "Оба") {
      ASSERT_TRUE(range);
      EXPECT_EQ(range->Area(), (SheetArea{1, 1, 1, 2, 2}));
    } else {
      EXPECT_FALSE(range) << name.name.toStdString();
      EXPECT_EQ(reader.ErrorText(), QString("Имя \"%1\" не ссылается на диапазон ячеек книги").arg(name.name));
    }
  }
}

TEST(BiffGlobals, RefusesWhatIsNotBiff8) {
  QString error;
  // Read little-endian: record 0x0809, length 8, version 0x0500.
  EXPECT_FALSE(readBiffGlobals(QByteArray::fromHex("0908080000051000"), &error));  // BIFF5 BOF
  EXPECT_FALSE(error.isEmpty());
  QByteArray cut = biffWorkbookStream(drugSheets(), {});
  cut.truncate(40);
  EXPECT_FALSE(readBiffGlobals(cut, &error));

  // A record cut anywhere, or a NAME whose lengths overrun it, is read
  // without reaching past the bytes (the sanitizer build watches this).
  const QByteArray full = biffWorkbookStream(drugSheets(), {refName("Импорт", 0, 0, 2, 0, 1)});
  // The results are dropped on purpose, since every shorter prefix, the empty one included, only
  // has to be read within its bounds.
  for (qsizetype n = 0; n < full.size(); ++n) readBiffGlobals(full.left(n), nullptr);
  QByteArray lying = full;
  qsizetype nameAt = 0;
  // Each record is a two-byte id, a two-byte body length and the body, so a step is 4 plus the
  // length. The walk has no end check and relies on the stream holding a NAME record.
  while (qFromLittleEndian<quint16>(lying.constData() + nameAt) != 0x0018)
    nameAt += 4 + qFromLittleEndian<quint16>(lying.constData() + nameAt + 2);
  lying[nameAt + 4 + 3] = char(0xFF);  // cch
  lying[nameAt + 4 + 4] = char(0xFF);  // cce
  const auto g = readBiffGlobals(lying, nullptr);
  ASSERT_TRUE(g);
  ASSERT_EQ(g->names.size(), 1);
  // The lengths that overrun cost the name its area, but the name itself stays listed and the
  // globals are still accepted.
  EXPECT_FALSE(g->names[0].area);
}

TEST(CompoundFile, BrokenContainers) {
  // 5000 bytes lie in regular sectors, while the 700 of the small file below lie in the mini
  // stream, so the cuts exercise both.
  const QByteArray good = compoundFile(QByteArray(5000, 'x'));
  CompoundFile cf;
  ASSERT_TRUE(cf.open(good, nullptr));
  // Stream names are matched without regard to case: the same stream is asked for as "Workbook"
  // below.
  EXPECT_EQ(cf.stream("WORKBOOK"), QByteArray(5000, 'x'));
  EXPECT_FALSE(cf.stream("Book"));

  QString error;
  // 300 bytes do not even hold the 512-byte header.
  EXPECT_FALSE(cf.open(good.left(300), &error));
  // Cut files fail or give what their directory states, never reading past
  // the end (the sanitizer build watches this).
  const QByteArray small = compoundFile(QByteArray(700, 'y'));
  for (const QByteArray &file : {good, small}) {
    // Starts with the bare header; steps of 50 make most cuts fall inside a sector.
    for (qsizetype n = 512; n < file.size(); n += 50) {
      if (!cf.open(file.left(n), nullptr)) continue;
      const auto s = cf.stream("Workbook");
      if (s) {
        EXPECT_TRUE(s->isEmpty() || s->size() == 5000 || s->size() == 700) << n;
      }
    }
  }
  EXPECT_FALSE(cf.open(QByteArray(1024, 'x'), &error));

  // A FAT entry that points back to its own sector must not loop.
  QByteArray loop = good;
  // The FAT is the first sector after the header and has four bytes an entry, so entry 2 is at 512
  // + 8 = 520. Opening still succeeds, because the damage only shows when the stream's chain is
  // followed.
  qToLittleEndian<quint32>(2, loop.data() + 512 + 2 * 4);
  ASSERT_TRUE(cf.open(loop, nullptr));
  EXPECT_FALSE(cf.stream("Workbook"));

  // A stream longer than the file.
  QByteArray big = good;
  // The directory sector starts at 1024, the second 128-byte entry is the stream's, and its size
  // field is at 120 within it: offset 1272.
  qToLittleEndian<quint32>(0x7FFFFFFF, big.data() + 1024 + 128 + 120);
  ASSERT_TRUE(cf.open(big, nullptr));
  EXPECT_FALSE(cf.stream("Workbook"));
}

TEST_F(XlsFile, Biff5WorkbookIsRefusedWithAReason) {
  const QString path = dir.filePath("old.xls");
  // The zeros complete the eight-byte body that the record header announces, and the stream is
  // stored under the name "Book".
  ASSERT_TRUE(writeFile(path, compoundFile(QByteArray::fromHex("0908080000051000") + QByteArray(100, '\0'), "Book")));
  WorkbookReader reader;
  EXPECT_FALSE(reader.Open(path));
  EXPECT_TRUE(reader.ErrorText().contains("Excel 5.0/95")) << reader.ErrorText().toStdString();
  EXPECT_FALSE(reader.IsOpen());
}

TEST_F(XlsFile, FormulaResultsTimesAndMerges) {
  // The lists are plain cells, formula cells given by their results, and merges as first row,
  // first column, last row, last column, from zero.
  XlsSheet s{"Лист1",
             {{0, 0, QString("Итого")}, {1, 0, QTime(18, 0)}},
             {{0, 1, 1.2345678},
              {0, 2, QString("текст результата")},
              {0, 3, true},
              {0, 4, QVariant::fromValue(XlsError{0x07})}},
             {{2, 0, 3, 2}}};
  WorkbookReader reader;
  ASSERT_TRUE(reader.Open(write({s}, {}))) << reader.ErrorText().toStdString();
  const auto range = reader.Range({1, 1, 1, 4, 5});
  EXPECT_EQ(range.Value(1, 2), CellValue::fromNumber(1.2345678));
  // BIFF8 keeps a formula's text result in a separate STRING record after the formula, unlike the
  // number, boolean and error results.
  EXPECT_EQ(range.Value(1, 3), CellValue::fromText("текст результата"));
  EXPECT_EQ(range.Value(1, 4), CellValue::fromBool(true));
  EXPECT_EQ(range.Value(1, 5), CellValue::fromError("#DIV/0!"));
  // A time is a fraction of a day: 18 / 24 = 0.75.
  EXPECT_EQ(range.Value(2, 1), CellValue::fromDateSerial(0.75));
  EXPECT_EQ(range.Text(2, 1), "18:00:00");
  const auto &sheet = reader.Source()->sheets().front();
  ASSERT_EQ(sheet.merges.size(), 1u);
  // The merge {2, 0, 3, 2} becomes rows 3 to 4, columns 1 to 3. The sheet number stays 0 here,
  // since the list already belongs to one sheet.
  EXPECT_EQ(sheet.merges[0], (SheetArea{0, 3, 1, 4, 3}));
}
