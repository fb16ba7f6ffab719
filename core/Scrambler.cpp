#include "core/Scrambler.h"

#include "platform/text/CodePage.h"

#include <QStringList>

#include <cctype>

const QString kScrambledMarker = QStringLiteral("HEX:");

namespace {

enum class Direction { Scramble, Unscramble };

// XORs each byte with the high half of a 16-bit key that then moves on depending on the scrambled
// byte, so a byte's result depends on those before it.
QByteArray run(const QByteArray &input, std::uint16_t startKey,
               std::uint16_t multiplier, std::uint16_t addend, Direction d)
{
    QByteArray out(input.size(), Qt::Uninitialized);
    std::uint16_t k = startKey;
    for (qsizetype i = 0; i < input.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(input[i]);
        const auto o = static_cast<std::uint8_t>(b ^ (k >> 8));
        out[i] = static_cast<char>(o);
        // Both directions must feed the scrambled byte into the key, or they would drift apart
        // after the first byte. With key 0x0100, 0x41 becomes 0x40; going back, 0x40 is the input,
        // and both sides use 0x40 here.
        const std::uint16_t c = d == Direction::Scramble ? o : b;
        // In 32-bit unsigned: the 16-bit operands would otherwise promote to
        // int, whose product overflows. The low 16 bits are the same.
        const std::uint32_t next = (std::uint32_t{c} + k) * std::uint32_t{multiplier} + addend;
        k = static_cast<std::uint16_t>(next);
    }
    return out;
}

} // namespace

// `key` is written only after all three numbers pass, so a failed parse leaves the caller's value
// alone.
bool ScramblerKey::parse(const QString &text, ScramblerKey &key)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 3)
        return false;
    std::uint16_t v[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        const uint n = parts[i].trimmed().toUInt(&ok, 10);
        // The range is tested before narrowing; 65536 would otherwise become 0 unnoticed.
        if (!ok || n > 0xFFFF)
            return false;
        v[i] = static_cast<std::uint16_t>(n);
    }
    key = {v[0], v[1], v[2]};
    return true;
}

ScramblerKey ScramblerKey::fromEnvironment(bool *malformed)
{
    ScramblerKey key;
    if (malformed)
        *malformed = false;
    const QString text = qEnvironmentVariable("VELLOR_SCRAMBLE_KEY");
    // A variable set to an empty text counts as unset, not as malformed.
    if (text.isEmpty())
        return key;
    ScramblerKey parsed;
    if (parse(text, parsed))
        return parsed;
    if (malformed)
        *malformed = true;
    return key;
}

// The result is built in a separate buffer first, so `input` and `output` may be the same array.
void ObfuscateText(const QByteArray &input, std::uint16_t startKey,
                   std::uint16_t multiplier, QByteArray &output,
                   std::uint16_t addend)
{
    output = run(input, startKey, multiplier, addend, Direction::Scramble);
}

void DeobfuscateText(const QByteArray &input, std::uint16_t startKey,
                     std::uint16_t multiplier, QByteArray &output,
                     std::uint16_t addend)
{
    output = run(input, startKey, multiplier, addend, Direction::Unscramble);
}

QString ObfuscateSetting(const QString &plain, const ScramblerKey &key, bool *ok)
{
    if (ok)
        *ok = true;
    if (plain.isEmpty())
        return QString();
    bool encoded = false;
    const QByteArray bytes = platform::text::toCp1251(plain, &encoded);
    if (!encoded) {
        // An empty text and an unencodable one both return an empty string; only this flag tells
        // them apart.
        if (ok)
            *ok = false;
        return QString();
    }
    QByteArray scrambled;
    ObfuscateText(bytes, key.startKey,
                  key.multiplier, scrambled, key.addend);
    return kScrambledMarker + QString::fromLatin1(scrambled.toHex().toUpper());
}

QString DeobfuscateSetting(const QString &stored, const ScramblerKey &key)
{
    if (!stored.startsWith(kScrambledMarker, Qt::CaseInsensitive))
        return QString();
    const QString hex = stored.mid(kScrambledMarker.size());
    if (hex.size() % 2 != 0)
        return QString();
    // QByteArray::fromHex skips characters that are not hex, so broken input would decode to
    // something shorter instead of being refused. The 0x7F limit keeps the answer independent of
    // the locale that isxdigit follows.
    for (QChar c : hex)
        if (!isxdigit(static_cast<unsigned char>(c.toLatin1())) || c.unicode() > 0x7F)
            return QString();
    QByteArray plain;
    DeobfuscateText(QByteArray::fromHex(hex.toLatin1()), key.startKey,
                    key.multiplier, plain, key.addend);
    return platform::text::fromCp1251(plain);
}
