/*
 * Finds PDF417 symbols in an image with ZXing and returns their raw bytes. The page is turned into
 * 8-bit grey first; a bare symbol is enlarged onto a white page and then read the same way.
 */
#include "platform/barcode/testing/Pdf417Reader.h"

#include <QPainter>

// Has to stand before the ZXing header, which looks at it when included.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

namespace platform::barcode::testing {

QList<QByteArray> readPdf417s(const QImage &page)
{
    const QImage grey = page.convertToFormat(QImage::Format_Grayscale8);
    if (grey.isNull())
        return {};
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::PDF417);
    QList<QByteArray> found;
    // The view only points at the pixels of grey, which must outlive the call. The line length is
    // passed because Qt pads rows to four bytes: a width of 61 takes 64.
    for (const ZXing::Result &r :
         ZXing::ReadBarcodes(ZXing::ImageView(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                              int(grey.bytesPerLine())),
                             hints))
        if (r.isValid())
            found << QByteArray(reinterpret_cast<const char *>(r.bytes().data()), int(r.bytes().size()));
    return found;
}

QByteArray readPdf417(const QImage &page)
{
    const QList<QByteArray> found = readPdf417s(page);
    return found.isEmpty() ? QByteArray() : found.first();
}

QByteArray readPdf417Symbol(const QImage &symbol)
{
    if (symbol.isNull())
        return {};
    // A symbol 100 pixels wide gives a page of 340: 300 for the symbol and 20 of white on either
    // side.
    QImage page(symbol.width() * 3 + 40, symbol.height() * 3 + 40, QImage::Format_Grayscale8);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.drawImage(QRect(20, 20, symbol.width() * 3, symbol.height() * 3), symbol);
    // Drawing must be finished before the page is read.
    painter.end();
    return readPdf417(page);
}

} // namespace platform::barcode::testing
