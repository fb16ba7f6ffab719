/*
 * Turns bytes into Base64 text. The string form wraps its bytes in buffers and runs the stream
 * form, which reads block by block and hands each group of up to three bytes to the group encoder.
 */
#include "platform/text/Base64.h"

#include <QBuffer>

namespace platform::text {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// A multiple of three, so that "=" can only follow the last block.
constexpr int kBlockSize = 510;
} // namespace

QByteArray Base64EncodeGroup(const char *bytes, int count)
{
    // Bytes past count read as zero: the single byte "M" (0x4D) gives "TQ==".
    const auto byte = [&](int i) { return i < count ? quint32(quint8(bytes[i])) : 0u; };
    const quint32 v = (byte(0) << 16) | (byte(1) << 8) | byte(2);
    QByteArray out(4, '=');
    out[0] = kAlphabet[(v >> 18) & 0x3F];
    out[1] = kAlphabet[(v >> 12) & 0x3F];
    if (count > 1)
        out[2] = kAlphabet[(v >> 6) & 0x3F];
    if (count > 2)
        out[3] = kAlphabet[v & 0x3F];
    return out;
}

void Base64EncodeStream(QIODevice &input, QIODevice &output)
{
    char block[kBlockSize];
    for (;;) {
        const qint64 read = input.read(block, kBlockSize);
        // Both the end (0) and a read error (-1) stop the loop.
        if (read <= 0)
            break;
        QByteArray text;
        // Rounds up to whole groups: 510 bytes need 680 characters.
        text.reserve(int(read + 2) / 3 * 4);
        for (int i = 0; i < read; i += 3)
            text += Base64EncodeGroup(block + i, int(qMin<qint64>(3, read - i)));
        output.write(text);
    }
}

QString Base64EncodeString(const QByteArray &bytes)
{
    QBuffer input;
    input.setData(bytes);
    input.open(QIODevice::ReadOnly);
    QBuffer output;
    output.open(QIODevice::WriteOnly);
    Base64EncodeStream(input, output);
    return QString::fromLatin1(output.data());
}

} // namespace platform::text
