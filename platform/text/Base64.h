// Base64 (RFC 4648, no line breaks) of a string of bytes: the prescription
// barcode carries its packed record in this form.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

namespace platform::text {

// Encodes one group of one to three bytes into four characters, "=" filled.
QByteArray Base64EncodeGroup(const char *bytes, int count);
// Reads `input` to its end in blocks of 510 bytes and appends the text to `output`.
void Base64EncodeStream(QIODevice &input, QIODevice &output);
QString Base64EncodeString(const QByteArray &bytes);

} // namespace platform::text
