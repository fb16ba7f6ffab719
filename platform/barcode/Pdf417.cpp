/*
 * Encodes bytes as a PDF417 symbol with zint and gives it out as an image, PNG bytes or a
 * metafile. The output methods start from makeSymbol, which applies the settings and encodes;
 * Image and ExportToEMF then choose a scale and let zint draw, while Png saves what Image returns.
 * Each call builds its own zint symbol and frees it at the end, so nothing is kept between calls.
 * Failures come back as an empty result or false, with a text in *error if the caller passed one.
 */
#include "platform/barcode/Pdf417.h"

#include <QBuffer>
#include <QFile>

#include <zint.h>

#include <algorithm>
#include <memory>

namespace platform::barcode {

namespace {

struct SymbolDeleter {
  void operator()(zint_symbol *s) const { ZBarcode_Delete(s); }
};
using Symbol = std::unique_ptr<zint_symbol, SymbolDeleter>;

// Returns an encoded symbol owned by the caller, or an empty pointer with *error set. border is in
// modules and goes on all four sides.
Symbol makeSymbol(const TPDF417 &p, int border, QString *error) {
  Symbol s(ZBarcode_Create());
  if (!s) {
    if (error) *error = QStringLiteral("Нет памяти для штрих-кода");
    return {};
  }
  s->symbology = BARCODE_PDF417;
  s->input_mode = DATA_MODE;
  s->option_1 = p.ErrorCorrectionLevel;
  s->option_2 = std::clamp(p.DataColumns, 0, 30);
  s->whitespace_width = border;
  s->whitespace_height = border;
  s->output_options = p.QuietZone ? BARCODE_QUIET_ZONES : BARCODE_NO_QUIET_ZONES;
  s->show_hrt = 0;
  if (p.DataToEncode.isEmpty()) {
    if (error) *error = QStringLiteral("Нет данных для штрих-кода");
    return {};
  }
  // The length is passed along, so zero bytes inside the data do not end it.
  const int rc = ZBarcode_Encode(s.get(), reinterpret_cast<const unsigned char *>(p.DataToEncode.constData()),
                                 int(p.DataToEncode.size()));
  // Codes below ZINT_ERROR are warnings: the symbol exists and is used.
  if (rc >= ZINT_ERROR) {
    if (error) *error = QStringLiteral("Штрих-код не построен: ") + QString::fromLatin1(s->errtxt);
    return {};
  }
  return s;
}

}  // namespace

QImage TPDF417::Image(QString *error) const {
  Symbol s = makeSymbol(*this, 0, error);
  if (!s) return {};
  s->scale = 0.5f;  // zint's scale 1 draws a module two pixels wide
  if (ZBarcode_Buffer(s.get(), 0) >= ZINT_ERROR || !s->bitmap) {
    if (error) *error = QStringLiteral("Штрих-код не построен: ") + QString::fromLatin1(s->errtxt);
    return {};
  }
  QImage img(s->bitmap_width, s->bitmap_height, QImage::Format_RGB32);
  // zint's bitmap holds three bytes a pixel, row after row without padding, so one running pointer
  // is enough. The pixels are copied because the bitmap is freed with the symbol.
  const unsigned char *px = s->bitmap;
  for (int y = 0; y < s->bitmap_height; ++y)
    for (int x = 0; x < s->bitmap_width; ++x, px += 3) img.setPixel(x, y, qRgb(px[0], px[1], px[2]));
  return img;
}

QByteArray TPDF417::Png(QString *error) const {
  const QImage img = Image(error);
  if (img.isNull()) return {};
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!img.save(&buffer, "PNG")) {
    if (error) *error = QStringLiteral("Не удалось записать рисунок штрих-кода");
    return {};
  }
  return bytes;
}

bool TPDF417::ExportToEMF(const QString &path, int width, int height, int border, int rowHeight,
                          QString *error) const {
  Symbol s = makeSymbol(*this, std::max(0, border), error);
  if (!s) return false;
  // The size of the encoded symbol decides the scale that fits the box.
  const int modulesWide = s->width + 2 * s->whitespace_width;
  const int modulesHigh = s->rows * std::max(1, rowHeight) + 2 * s->whitespace_height;
  // Halved because scale 1 is two pixels a module. For 200 by 60 modules in a 400 by 240 box the
  // ratios are 2 and 4; the smaller gives scale 1. The floor of 0.5 wins over a very small box,
  // and a size of zero or less leaves zint's default scale.
  if (modulesWide > 0 && modulesHigh > 0 && width > 0 && height > 0)
    s->scale = std::max(0.5f, std::min(float(width) / modulesWide, float(height) / modulesHigh) / 2.0f);
  const QByteArray name = QFile::encodeName(path);
  // outfile is a fixed array that also needs the closing zero, so a name exactly as long as the
  // array is refused too. zint picks the format by the extension, hence the check for .emf.
  if (name.size() >= int(sizeof(s->outfile)) || !path.endsWith(QStringLiteral(".emf"), Qt::CaseInsensitive)) {
    if (error) *error = QStringLiteral("Недопустимое имя файла штрих-кода: ") + path;
    return false;
  }
  std::copy(name.begin(), name.end(), s->outfile);
  s->outfile[name.size()] = '\0';
  if (ZBarcode_Print(s.get(), 0) >= ZINT_ERROR) {
    if (error) *error = QStringLiteral("Не удалось записать файл штрих-кода: ") + QString::fromLatin1(s->errtxt);
    return false;
  }
  return true;
}

}  // namespace platform::barcode
