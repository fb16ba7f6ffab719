// Reads a PDF417 symbol back, so a test checks what a printout or a picture
// carries rather than how it was drawn.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>

namespace platform::barcode::testing {

// The bytes of every PDF417 symbol on a page (any format; read as grey).
QList<QByteArray> readPdf417s(const QImage &page);

// The bytes of the first PDF417 symbol on a page (any format; read as
// grey); empty when none can be read.
QByteArray readPdf417(const QImage &page);

// The symbol as drawn, without a quiet zone: scaled three times on a white
// margin first, as a reader needs it.
QByteArray readPdf417Symbol(const QImage &symbol);

} // namespace platform::barcode::testing
