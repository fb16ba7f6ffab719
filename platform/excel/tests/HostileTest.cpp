// Damaged and crafted workbooks: each gives a Russian reason naming the
// file, quickly and without a large allocation.
#include "platform/excel/testing/TestWorkbooks.h"

#include "platform/excel/WorkbookReader.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace excel_test;
using platform::excel::WorkbookReader;

namespace {

class Hostile : public ::testing::Test {
protected:
  QString path(const QString &name) { return dir.filePath(name); }
  void expectRefused(const QString &file, const QString &why) {
    WorkbookReader reader;
    EXPECT_FALSE(reader.Open(path(file))) << file.toStdString();
    EXPECT_TRUE(reader.ErrorText().contains(path(file))) << reader.ErrorText().toStdString();
    EXPECT_TRUE(reader.ErrorText().contains(why)) << reader.ErrorText().toStdString();
  }
  QTemporaryDir dir;
};

// Patches a little-endian 32-bit field at every occurrence of a zip
// header signature.
void patchZipField(QByteArray &zip, const QByteArray &signature, int offset, quint32 value) {
  for (qsizetype at = zip.indexOf(signature); at >= 0; at = zip.indexOf(signature, at + 4))
    for (int i = 0; i < 4; ++i) zip[at + offset + i] = char((value >> (8 * i)) & 0xFF);
}

} // namespace

TEST_F(Hostile, OdsRepeatCountsAreBounded) {
  const struct {
    const char *file;
    const char *rows;
  } cases[] = {
      // a million rows of 16 384 cells each
      {"huge.ods", "<table:table-row table:number-rows-repeated=\"1048576\"><table:table-cell "
                   "office:value-type=\"float\" office:value=\"1\" table:number-columns-repeated=\"16384\"/>"
                   "</table:table-row>"},
      // counts beyond 32 bits
      {"overflow.ods", "<table:table-row table:number-rows-repeated=\"99999999999999\"><table:table-cell "
                       "office:value-type=\"float\" office:value=\"1\" "
                       "table:number-columns-repeated=\"4294967297\"/></table:table-row>"},
  };
  for (const auto &c : cases) {
    ASSERT_TRUE(writeOds(path(c.file), odsContent(QString::fromUtf8(c.rows), {})));
    expectRefused(c.file, "повторов ячеек");
  }
  // Empty repeated rows and columns (as every office suite writes them) cost nothing.
  ASSERT_TRUE(writeOds(path("tail.ods"),
                       odsContent("<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"7\"/>"
                                  "<table:table-cell table:number-columns-repeated=\"16383\"/></table:table-row>"
                                  "<table:table-row table:number-rows-repeated=\"1048575\">"
                                  "<table:table-cell table:number-columns-repeated=\"16384\"/></table:table-row>",
                                  {})));
  WorkbookReader reader;
  ASSERT_TRUE(reader.Open(path("tail.ods"))) << reader.ErrorText().toStdString();
  EXPECT_EQ(reader.Range({1, 1, 1, 1, 1}).Value(1, 1).number, 7);
}

TEST_F(Hostile, XlsxContainerIsCheckedFirst) {
  ASSERT_TRUE(writeXlsx(path("good.xlsx"), {{0, 0, 1.0}}, {}));
  QFile f(path("good.xlsx"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray good = f.readAll();

  // Every part declares 2 GiB once inflated.
  QByteArray huge = good;
  patchZipField(huge, QByteArray("PK\x01\x02", 4), 24, 0x80000000u);
  patchZipField(huge, QByteArray("PK\x03\x04", 4), 22, 0x80000000u);
  ASSERT_TRUE(writeFile(path("huge.xlsx"), huge));
  expectRefused("huge.xlsx", "объявлена размером");

  // Compressed sizes beyond the archive itself.
  QByteArray beyond = good;
  patchZipField(beyond, QByteArray("PK\x01\x02", 4), 20, 0x7FFFFFF0u);
  ASSERT_TRUE(writeFile(path("beyond.xlsx"), beyond));
  expectRefused("beyond.xlsx", "");
}
