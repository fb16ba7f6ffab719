// Rich text (RTF) for the protocol window. The writer puts out fonts, sizes,
// bold, italic, underline, alignment, bullets and indents of a document; the
// reader takes that subset from any RTF file, skips control words it does
// not know while keeping their text, ignores the destinations it does not
// show (font and colour tables, pictures, "\*" groups), and loads a damaged
// file as far as it goes. A file that is not RTF is plain text in code page
// 1251. Reading never fails and its memory grows with the input only. The
// fonts a file names are asked for by their metric twins (MetricFonts.h),
// as the sheets and grids ask for them; written back, a file names them as
// it did.
#pragma once

#include <QByteArray>

class QTextDocument;

namespace platform::rtf {

// Whether the bytes start as an RTF file does ("{\rtf").
bool isRtf(const QByteArray &data);

// The document as RTF (ANSI code page 1251; other characters as \u).
QByteArray write(const QTextDocument &document);

// Replaces the document's content by the file's (RTF or plain text).
void read(const QByteArray &data, QTextDocument &document);

} // namespace platform::rtf
