// Crafted formulas and workbook blocks: refused with a Russian reason,
// without a crash or a large allocation.
#include <gtest/gtest.h>

#include <QDataStream>
#include <QFile>
#include <QTemporaryDir>

#include "platform/sheet/Formula.h"
#include "platform/sheet/Workbook.h"

using namespace platform::sheet;

namespace {

quint32 crc32(const QByteArray &b) {
  quint32 c = 0xFFFFFFFFu;
  for (char ch : b) {
    c ^= quint8(ch);
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return c ^ 0xFFFFFFFFu;
}

// A version-1 block written field by field, as the first layout had it.
class V1Block {
public:
  V1Block() : s(&bytes, QIODevice::WriteOnly) {
    s.setVersion(QDataStream::Qt_6_0);
    s.setByteOrder(QDataStream::LittleEndian);
    s.setFloatingPointPrecision(QDataStream::DoublePrecision);
    s.writeRawData("VLSHEET\0", 8);
    s << quint32(1) << qint32(1) << qint32(kMaxRows) << qint32(kMaxCols) << QStringLiteral("Arial") << qint32(10)
      << qint32(204);
    for (int i = 0; i < 7; ++i) s << true;
    s << qint32(100) << qint32(1) << qint32(0) << qint32(0);  // scale, next picture, no names, no formats
  }
  // A sheet whose rows are (row number, cells as (column, formula text)).
  void sheet(const QList<QPair<int, QList<QPair<int, QString>>>> &rows) {
    s << QStringLiteral("Лист") << true << qint32(1) << qint32(1) << qint32(1) << qint32(1) << qint32(1) << qint32(1)
      << qint32(1) << qint32(1) << qint32(0) << qint32(0) << true << true;
    s << 0.75 << 0.75 << 1.0 << 1.0 << 0.5 << 0.5 << QString() << QString() << qint32(100);
    for (int i = 0; i < 7; ++i) s << false;
    s << QString() << qint32(0) << qint32(0) << qint32(rows.size());
    for (const auto &[r, cells] : rows) {
      s << qint32(r) << qint32(-1) << false << false << QString() << qint32(cells.size());
      for (const auto &[c, f] : cells) s << quint16(c) << quint8(2) << f;
    }
    s << qint32(0);
  }
  QDataStream s;
  QByteArray finish() {
    QByteArray out = bytes;
    QDataStream t(&out, QIODevice::Append);
    t.setByteOrder(QDataStream::LittleEndian);
    t << crc32(bytes);
    return out;
  }

private:
  QByteArray bytes;
};

}  // namespace

TEST(SheetHostile, DeepOrLongFormulasAreRefused) {
  const QString cases[] = {
      QString(3000, '(') + '1' + QString(3000, ')'),
      QString(3000, '-') + '1',
      QStringLiteral("ABS(").repeated(3000) + '1' + QString(3000, ')'),
      QStringLiteral("1+").repeated(5000) + '1',
  };
  for (const QString &f : cases) {
    QString err;
    EXPECT_FALSE(Formula::parse(f, &err));
    EXPECT_TRUE(err.startsWith(QStringLiteral("Формула"))) << err.toStdString();
  }
  // Real formulas nest far less.
  EXPECT_TRUE(Formula::parse(QString(100, '(') + '1' + QString(100, ')')));
  EXPECT_TRUE(Formula::parse(QStringLiteral("1+").repeated(2000) + '1'));
}

TEST(SheetHostile, CraftedBlocksAreRefusedQuickly) {
  struct Case {
    const char *what;
    QByteArray blob;
    const char *why;
  };
  std::vector<Case> cases;
  {
    V1Block b;  // declares 10 000 sheets
    b.s << qint32(10000);
    for (int i = 0; i < 100; ++i) b.sheet({});
    cases.push_back({"sheets", b.finish(), "число листов"});
  }
  {
    V1Block b;  // each sheet's one row is the last row, each row's one cell the last column
    b.s << qint32(1000);
    for (int i = 0; i < 1000; ++i) b.sheet({{kMaxRows, {{kMaxCols, QStringLiteral("1")}}}});
    cases.push_back({"far cells", b.finish(), "больше, чем он может содержать"});
  }
  {
    V1Block b;  // a formula 3000 parentheses deep
    b.s << qint32(1);
    b.sheet({{1, {{1, QString(3000, '(') + '1' + QString(3000, ')')}}}});
    cases.push_back({"deep formula", b.finish(), "вложена"});
  }
  QTemporaryDir dir;
  for (const Case &c : cases) {
    Workbook wb;
    wb.SetTextRC(1, 1, QStringLiteral("остаётся"));
    QString err;
    EXPECT_FALSE(wb.ReadFromBlob(c.blob, &err)) << c.what;
    EXPECT_TRUE(err.contains(QString::fromUtf8(c.why))) << c.what << ": " << err.toStdString();
    EXPECT_EQ(wb.TextRC(1, 1), QStringLiteral("остаётся"));
    // The same block as a .vts file: the message names the file.
    const QString path = dir.filePath(QStringLiteral("%1.vts").arg(c.what));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(c.blob);
    f.close();
    int type = kFileOwn;
    EXPECT_FALSE(wb.Read(path, type, &err));
    EXPECT_TRUE(err.contains(path)) << err.toStdString();
  }
  // A well-formed version-1 block still reads.
  V1Block ok;
  ok.s << qint32(1);
  ok.sheet({{2, {{3, QStringLiteral("1+1")}}}});
  Workbook wb;
  QString err;
  ASSERT_TRUE(wb.ReadFromBlob(ok.finish(), &err)) << err.toStdString();
  EXPECT_EQ(wb.NumberRC(2, 3), 2);
  EXPECT_EQ(wb.SheetName(1), QStringLiteral("Лист"));
}
