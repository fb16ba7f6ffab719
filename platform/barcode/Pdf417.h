#pragma once
// A PDF417 symbol over zint. The settings keep the names the prescription
// print sets them by; the data goes in as bytes, without ECI.

#include <QByteArray>
#include <QImage>
#include <QString>

namespace platform::barcode {

class TPDF417 {
public:
  int DataColumns = 0;            // 0: the encoder chooses
  int ErrorCorrectionLevel = -1;  // 0 to 8; -1: the encoder chooses
  bool QuietZone = true;
  QByteArray DataToEncode;

  // The symbol, one pixel a module, rows three modules high; a null image
  // and *error set when it cannot be encoded.
  QImage Image(QString *error = nullptr) const;
  // The same symbol as PNG bytes; empty on failure.
  QByteArray Png(QString *error = nullptr) const;
  // Writes the symbol as an enhanced metafile. width and height are the
  // picture's size in pixels the symbol is scaled to fit (aspect kept);
  // border is the white margin in modules added on top of the quiet zone;
  // rowHeight the height of a row in modules.
  bool ExportToEMF(const QString &path, int width, int height, int border, int rowHeight,
                   QString *error = nullptr) const;
};

}  // namespace platform::barcode
