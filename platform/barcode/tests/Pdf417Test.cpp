#include "platform/barcode/Pdf417.h"
#include "platform/barcode/testing/Pdf417Reader.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using platform::barcode::TPDF417;
using platform::barcode::testing::readPdf417Symbol;

namespace {

TPDF417 prescriptionSymbol(const QByteArray &text) {
  TPDF417 p;
  p.DataColumns = 7;
  p.ErrorCorrectionLevel = 3;
  p.QuietZone = false;
  p.DataToEncode = text;
  return p;
}

}  // namespace

TEST(Pdf417, PrescriptionSettingsDecodeBackToTheBytes) {
  QByteArray text("p");
  for (int i = 0; i < 224; ++i) text.append("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[(i * 7) % 64]);
  const QImage img = prescriptionSymbol(text).Image();
  ASSERT_FALSE(img.isNull());
  // Start, left indicator, seven data columns, right indicator, stop; no
  // quiet zone, so the first column is the start pattern's dark bar.
  EXPECT_EQ(img.width(), 17 + 17 + 7 * 17 + 17 + 18);
  EXPECT_EQ(qGray(img.pixel(0, 0)), 0);
  EXPECT_EQ(readPdf417Symbol(img), text);
  // PNG bytes of the same symbol
  QImage fromPng;
  ASSERT_TRUE(fromPng.loadFromData(prescriptionSymbol(text).Png(), "PNG"));
  EXPECT_EQ(readPdf417Symbol(fromPng), text);
}

TEST(Pdf417, EmfFileAndRefusals) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("shkod.emf"));
  QString error;
  ASSERT_TRUE(prescriptionSymbol("p123").ExportToEMF(path, 400, 240, 0, 3, &error)) << error.toStdString();
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray head = f.read(44);
  ASSERT_EQ(head.size(), 44);
  EXPECT_EQ(head.mid(40, 4), QByteArray(" EMF"));

  // Nothing to encode, a file that is not a metafile, a folder that is missing.
  EXPECT_TRUE(prescriptionSymbol({}).Image(&error).isNull());
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(prescriptionSymbol("p1").ExportToEMF(dir.filePath(QStringLiteral("x.png")), 400, 240, 0, 3, &error));
  EXPECT_FALSE(prescriptionSymbol("p1").ExportToEMF(dir.filePath(QStringLiteral("no/such/shkod.emf")), 400, 240, 0,
                                                   3, &error));
  EXPECT_FALSE(error.isEmpty());
}
