/*
 * Turns numbers, text and dates into the fixed-width bytes of a DBF field, and raw field bytes
 * back into display text. Numbers travel as an integer mantissa with a scale: a double is first
 * scaled to such a mantissa when small enough, then rounded to the field's decimals,
 * right-aligned, and refused with a DbfError when too wide. Text is left-aligned and cut instead.
 * The number and text functions that write into a caller's buffer handle the common cases directly
 * and hand the rest to their QByteArray counterparts. For display, a number is parsed to a
 * mantissa and printed with a comma.
 */
#include "platform/dbf/DbfCodec.h"

#include "platform/dbf/DbfError.h"
#include "platform/text/CodePage.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace platform::dbf::codec {

namespace {

constexpr qint64 kPow10[] = {1LL,
                             10LL,
                             100LL,
                             1000LL,
                             10000LL,
                             100000LL,
                             1000000LL,
                             10000000LL,
                             100000000LL,
                             1000000000LL,
                             10000000000LL,
                             100000000000LL,
                             1000000000000LL,
                             10000000000000LL,
                             100000000000000LL,
                             1000000000000000LL,
                             10000000000000000LL,
                             100000000000000000LL,
                             1000000000000000000LL};

DbfError tooWide(const DbfField &f, const QString &text)
{
    return DbfError(DbfErrorKind::Conversion,
                    QStringLiteral("Число %1 не помещается в поле %2 (N%3.%4)")
                        .arg(text, f.name)
                        .arg(f.length)
                        .arg(f.decimals));
}

// Digits of |mantissa| at `scale` as "int.frac" ("0.05", "12"), sign apart.
QByteArray plainDigits(quint64 magnitude, int scale)
{
    QByteArray digits = QByteArray::number(magnitude);
    if (scale <= 0)
        return digits;
    // With 5 at scale 2, two zeros are put in front to give 005, and the point before the last two
    // digits makes 0.05.
    if (digits.size() <= scale)
        digits.prepend(QByteArray(scale - digits.size() + 1, '0'));
    digits.insert(digits.size() - scale, '.');
    return digits;
}

// Characters to code page 866 bytes, made once from the code page's own
// decoding: the characters it holds, each on its byte (0 for the others,
// whose text goes the converter's way with its '?').
struct Cp866Table
{
    std::vector<unsigned char> byte = std::vector<unsigned char>(0x10000, 0);
    Cp866Table()
    {
        for (int b = 1; b < 0x80; ++b)
            byte[size_t(b)] = static_cast<unsigned char>(b);
        for (int b = 0x80; b < 0x100; ++b) {
            bool ok = false;
            const QString ch = platform::text::fromCp866(QByteArray(1, char(b)), &ok);
            // The first byte that decodes to a character keeps it, and the ASCII entries set above
            // are not displaced.
            if (ok && ch.size() == 1 && byte[ch.at(0).unicode()] == 0)
                byte[ch.at(0).unicode()] = static_cast<unsigned char>(b);
        }
    }
};

const Cp866Table &cp866()
{
    // Built on the first call; C++ makes this initialisation happen once even with several
    // threads, and the table is only read afterwards.
    static const Cp866Table table;
    return table;
}

} // namespace

// Divides by the power of ten being dropped and rounds half away from zero: -5 from scale 3 to 2
// has quotient 0 and remainder 5, so it becomes -1. When newScale is not smaller the mantissa
// comes back unchanged, still at its old scale.
qint64 roundToScale(qint64 mantissa, int scale, int newScale)
{
    const int drop = scale - newScale;
    if (drop <= 0)
        return mantissa;
    // On the magnitude, unsigned: 10^19 still fits, and beyond it every
    // 64-bit mantissa is below half a unit.
    const bool negative = mantissa < 0;
    const quint64 mag = negative ? 0 - static_cast<quint64>(mantissa) : static_cast<quint64>(mantissa);
    quint64 q = 0;
    quint64 r = mag;
    quint64 p = 0;
    if (drop <= 18) {
        p = static_cast<quint64>(kPow10[drop]);
    } else if (drop == 19) {
        p = static_cast<quint64>(kPow10[18]) * 10u;
    } else {
        return 0;
    }
    q = mag / p;
    r = mag % p;
    // Written without doubling r: with a mantissa of -2^63 and p of 10^19, 2r would wrap to 0 and
    // the round up would be lost.
    if (r >= p - r)
        ++q;
    // q <= 2^63 / 10 + 1: no overflow back to signed.
    return negative ? -static_cast<qint64>(q) : static_cast<qint64>(q);
}

// Empty input counts as blank, which lets displayText read the first byte afterwards.
bool isBlank(const QByteArray &raw)
{
    for (char c : raw)
        if (c != ' ' && c != '\0')
            return false;
    return true;
}

// Accepts an optional sign, digits and at most one point or comma, and fails on anything else or
// when there are no digits. -12,50 gives mantissa -1250 and scale 2; trailing zeros are kept in
// the scale. The outputs are written only on success.
bool parseDecimal(const QByteArray &text, qint64 *mantissa, int *scale)
{
    const QByteArray t = text.trimmed();
    int i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) {
        negative = t[i] == '-';
        ++i;
    }
    quint64 value = 0;
    int digits = 0;
    int fraction = -1;
    for (; i < t.size(); ++i) {
        const char c = t[i];
        if (c == '.' || c == ',') {
            if (fraction >= 0)
                return false;
            fraction = 0;
            continue;
        }
        if (c < '0' || c > '9')
            return false;
        // Leaves room for whatever digit follows, so the multiplication cannot overflow; the
        // largest magnitude accepted is 9223372036854775799.
        if (value > (std::numeric_limits<qint64>::max() - 9) / 10)
            return false;
        value = value * 10 + static_cast<quint64>(c - '0');
        ++digits;
        if (fraction >= 0)
            ++fraction;
    }
    if (digits == 0)
        return false;
    *mantissa = negative ? -static_cast<qint64>(value) : static_cast<qint64>(value);
    *scale = fraction < 0 ? 0 : fraction;
    return true;
}

namespace {

// The mantissa brought to the field's decimals, rounding half away from
// zero: its magnitude, sign and the scale it then has.
struct FieldScaled {
    quint64 magnitude;
    int scale;
    bool negative;
};

// Only reduces the scale: 12345 at 3 for a field with 2 decimals becomes 1235 at 2. A smaller
// scale is returned as it is, and the callers write the missing zeros as text, since multiplying
// the mantissa could overflow.
FieldScaled toFieldScale(qint64 mantissa, int scale, int decimals)
{
    qint64 m = mantissa;
    int s = scale;
    if (s > decimals) {
        m = roundToScale(m, s, decimals);
        s = decimals;
    }
    const bool negative = m < 0;
    return {negative ? 0 - static_cast<quint64>(m) : static_cast<quint64>(m), s, negative};
}

} // namespace

// 5 at scale 0 in a field of length 8 with 2 decimals becomes 5.00 after four spaces. A number
// that is too long throws rather than losing digits.
QByteArray encodeDecimal(const DbfField &f, qint64 mantissa, int scale)
{
    const int decimals = f.decimals;
    const FieldScaled scaled = toFieldScale(mantissa, scale, decimals);
    const bool negative = scaled.negative;
    quint64 magnitude = scaled.magnitude;
    const int s = scaled.scale;
    QByteArray digits = plainDigits(magnitude, s);
    if (s < decimals) {
        if (s == 0)
            digits.append('.');
        digits.append(QByteArray(decimals - s, '0'));
    }
    if (negative && magnitude != 0)
        digits.prepend('-');
    if (digits.size() > f.length)
        throw tooWide(f, QString::fromLatin1(digits));
    return QByteArray(f.length - digits.size(), ' ') + digits;
}

// Writes exactly f.length bytes with no terminator, so the buffer must hold that many. The width
// is checked before the first byte is written, so a throw leaves the buffer as it was.
void encodeDecimalInto(const DbfField &f, qint64 mantissa, int scale, char *out)
{
    const int decimals = f.decimals;
    if (scale == 0 && decimals == 0) {
        // A whole number into a field without decimals, as most of a
        // registry's numbers go: the digits, right-aligned.
        char text[24];
        char *const end = text + sizeof text;
        char *p = end;
        quint64 m = mantissa < 0 ? 0 - static_cast<quint64>(mantissa) : static_cast<quint64>(mantissa);
        do {
            *--p = char('0' + m % 10);
            m /= 10;
        } while (m != 0);
        if (mantissa < 0)
            *--p = '-';
        const int length = int(end - p);
        if (length > f.length)
            throw tooWide(f, QString::fromLatin1(p, length));
        const int pad = f.length - length;
        for (int i = 0; i < pad; ++i)
            out[i] = ' ';
        for (int i = 0; i < length; ++i)
            out[pad + i] = p[i];
        return;
    }
    // The limit of 32 keeps the text built below within its 80 characters: at most 32 decimals, a
    // point, 19 whole digits and a sign make 53.
    if (scale < 0 || decimals < 0 || decimals > 32) {
        const QByteArray bytes = encodeDecimal(f, mantissa, scale);
        std::memcpy(out, bytes.constData(), size_t(f.length));
        return;
    }
    const FieldScaled scaled = toFieldScale(mantissa, scale, decimals);
    const bool negative = scaled.negative;
    quint64 magnitude = scaled.magnitude;
    const int s = scaled.scale;
    const bool signedText = negative && magnitude != 0;
    // Right to left: the zeros up to the field's decimals, the fraction,
    // the point, the whole part, the sign.
    char text[80];
    char *const end = text + sizeof text;
    char *p = end;
    for (int i = s; i < decimals; ++i)
        *--p = '0';
    if (s > 0) {
        for (int i = 0; i < s; ++i) {
            *--p = char('0' + magnitude % 10);
            magnitude /= 10;
        }
        *--p = '.';
    } else if (decimals > 0) {
        *--p = '.';
    }
    do {
        *--p = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (signedText)
        *--p = '-';
    const int length = int(end - p);
    if (length > f.length)
        throw tooWide(f, QString::fromLatin1(p, length));
    std::memset(out, ' ', size_t(f.length - length));
    std::memcpy(out + (f.length - length), p, size_t(length));
}

// Takes the short way under the same size limit as encodeDouble; infinities, NaN, very large
// values and fields with more than 18 decimals go there, where the first two are refused.
void encodeDoubleInto(const DbfField &f, double value, char *out)
{
    const int d = qBound(0, f.decimals, 18);
    if (std::isfinite(value) && d == f.decimals) {
        const double scaled = value * static_cast<double>(kPow10[d]);
        if (std::fabs(scaled) < 9.0e15)
            return encodeDecimalInto(f, std::llround(scaled), d, out);
    }
    const QByteArray bytes = encodeDouble(f, value);
    std::memcpy(out, bytes.constData(), size_t(f.length));
}

QByteArray encodeDouble(const DbfField &f, double value)
{
    if (!std::isfinite(value))
        throw DbfError(DbfErrorKind::Conversion,
                       QStringLiteral("Значение поля %1 не является числом").arg(f.name));
    const int d = qBound(0, f.decimals, 18);
    const double scaled = value * static_cast<double>(kPow10[d]);
    // Below 2^53, so whole units are still exact in a double and llround cannot overflow. 1.25
    // with one decimal scales to 12.5 and is stored as 1.3.
    if (std::fabs(scaled) < 9.0e15)
        return encodeDecimal(f, std::llround(scaled), d);
    // Too large for an exact mantissa: the field cannot hold it anyway unless
    // it is very wide, so the C library's text decides.
    const QByteArray text = QByteArray::number(value, 'f', d);
    if (text.size() > f.length)
        throw tooWide(f, QString::fromLatin1(text));
    return QByteArray(f.length - text.size(), ' ') + text;
}

QByteArray encodeText(const DbfField &f, const QString &text)
{
    QByteArray bytes = platform::text::toCp866Lossy(text);
    if (bytes.size() > f.length)
        bytes.truncate(f.length);
    else
        bytes.append(QByteArray(f.length - bytes.size(), ' '));
    return bytes;
}

// Returns 0 for NUL and for characters the code page lacks, so a caller must treat 0 as no match.
unsigned char cp866Byte(char16_t c) { return cp866().byte[c]; }

void encodeTextInto(const DbfField &f, const QString &text, char *out)
{
    const Cp866Table &table = cp866();
    const qsizetype n = qMin<qsizetype>(text.size(), f.length);
    const QChar *chars = text.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = chars[i].unicode();
        const unsigned char b = table.byte[u];
        if (b == 0) {
            // NUL, or a character the code page lacks: the converter's way.
            const QByteArray bytes = encodeText(f, text);
            std::memcpy(out, bytes.constData(), size_t(f.length));
            return;
        }
        out[i] = static_cast<char>(b);
    }
    std::memset(out + n, ' ', size_t(f.length - n));
}

// Writes eight characters without a terminator, 20240305 for 5 March 2024; the year must lie
// between 0 and 9999 for each place to be a digit.
void encodeDateInto(const QDate &date, char *out)
{
    int year = 0, month = 0, day = 0;
    date.getDate(&year, &month, &day);
    out[0] = char('0' + year / 1000);
    out[1] = char('0' + year / 100 % 10);
    out[2] = char('0' + year / 10 % 10);
    out[3] = char('0' + year % 10);
    out[4] = char('0' + month / 10);
    out[5] = char('0' + month % 10);
    out[6] = char('0' + day / 10);
    out[7] = char('0' + day % 10);
}

QString numberText(qint64 mantissa, int scale)
{
    // 1250 at scale 2 becomes 125 at 1 and prints as 12,5; the scale test ends the loop for zero
    // and keeps the zeros of a whole 100.
    while (scale > 0 && mantissa % 10 == 0) {
        mantissa /= 10;
        --scale;
    }
    const bool negative = mantissa < 0;
    const quint64 magnitude = negative ? 0 - static_cast<quint64>(mantissa)
                                       : static_cast<quint64>(mantissa);
    QByteArray digits = plainDigits(magnitude, scale);
    digits.replace('.', ',');
    if (negative)
        digits.prepend('-');
    return QString::fromLatin1(digits);
}

QString displayText(const DbfField &f, const QByteArray &raw)
{
    if (isBlank(raw))
        return {};
    switch (f.type) {
    case DbfFieldType::Numeric:
    case DbfFieldType::Float: {
        qint64 m = 0;
        int s = 0;
        if (parseDecimal(raw, &m, &s))
            return numberText(m, s);
        return QString::fromLatin1(raw.trimmed());
    }
    case DbfFieldType::Date: {
        // The raw bytes must match the pattern in full; 20240305 shows as 05.03.2024, while
        // 20241301 has no valid month and is shown as stored.
        const QDate d = QDate::fromString(QString::fromLatin1(raw), QStringLiteral("yyyyMMdd"));
        if (d.isValid())
            return d.toString(QStringLiteral("dd.MM.yyyy"));
        return QString::fromLatin1(raw.trimmed());
    }
    case DbfFieldType::Logical: {
        const char c = raw[0];
        if (c == 'T' || c == 't' || c == 'Y' || c == 'y')
            return QStringLiteral("True");
        if (c == 'F' || c == 'f' || c == 'N' || c == 'n')
            return QStringLiteral("False");
        return {};
    }
    default: {
        // Only the padding at the end goes; leading spaces belong to the value and stay.
        qsizetype end = raw.size();
        while (end > 0 && (raw[end - 1] == ' ' || raw[end - 1] == '\0'))
            --end;
        return platform::text::fromCp866(raw.left(end));
    }
    }
}

} // namespace platform::dbf::codec
