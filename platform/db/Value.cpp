/*
 * Handles exact decimals as an integer plus a number of decimal places, so 12.30 is 1230 at scale
 * 2. Values come from text or from a double, rescaled moves them between scales, and comparison
 * first brings both sides to the larger scale, so 1.5 equals 1.50.
 */
#include "platform/db/Value.h"

#include <cmath>

namespace platform::db {

namespace {

// Exact for n up to 18, the largest power of ten that fits in qint64; zero gives 1.
qint64 pow10(int n)
{
    qint64 r = 1;
    for (int i = 0; i < n; ++i)
        r *= 10;
    return r;
}

// Both at the larger scale, as 128-bit values so that comparison never overflows.
std::pair<__int128, __int128> aligned(const Numeric &a, const Numeric &b)
{
    const int s = qMax(a.scale, b.scale);
    return {__int128(a.value) * pow10(s - a.scale), __int128(b.value) * pow10(s - b.scale)};
}

} // namespace

QString Numeric::toString(QChar separator) const
{
    const bool negative = value < 0;
    // Work on the magnitude as unsigned so that the minimum int64 survives.
    const quint64 mag = negative ? quint64(0) - quint64(value) : quint64(value);
    QString digits = QString::number(mag);
    if (scale > 0) {
        // Pads until a digit stands before the separator: 5 at scale 2 becomes "005", then "0.05".
        if (digits.size() <= scale)
            digits = QString(scale - digits.size() + 1, QLatin1Char('0')) + digits;
        digits.insert(digits.size() - scale, separator);
    }
    return negative ? QLatin1Char('-') + digits : digits;
}

double Numeric::toDouble() const
{
    return double(value) / double(pow10(scale));
}

Numeric Numeric::rescaled(int newScale) const
{
    if (newScale == scale)
        return *this;
    if (newScale > scale)
        return Numeric(value * pow10(newScale - scale), newScale);
    const qint64 div = pow10(scale - newScale);
    qint64 q = value / div;
    const qint64 r = value % div;
    // From scale 2 to 1, 125 gives q 12 and r 5, so it rounds to 13. The sign comes from value
    // because q may be zero: -5 from scale 1 to 0 gives -1.
    if (2 * (r < 0 ? -r : r) >= div)
        q += value < 0 ? -1 : 1;
    return Numeric(q, newScale);
}

Numeric Numeric::fromString(const QString &text, int scale, bool *ok)
{
    if (ok)
        *ok = false;
    const QString t = text.trimmed();
    int i = 0;
    bool negative = false;
    if (i < t.size() && (t.at(i) == QLatin1Char('-') || t.at(i) == QLatin1Char('+'))) {
        negative = t.at(i) == QLatin1Char('-');
        ++i;
    }
    QString intPart, fracPart;
    bool seenSep = false;
    for (; i < t.size(); ++i) {
        const QChar c = t.at(i);
        // isDigit also accepts digits of other scripts, so the range is limited to ASCII.
        if (c.isDigit() && c.unicode() < 128) {
            (seenSep ? fracPart : intPart) += c;
        } else if ((c == QLatin1Char('.') || c == QLatin1Char(',')) && !seenSep) {
            seenSep = true;
        } else {
            return {};
        }
    }
    // A lone sign or separator is refused here, while "5." and ".5" pass.
    if (intPart.isEmpty() && fracPart.isEmpty())
        return {};
    const QString all = intPart + fracPart;
    // int64 holds 18 significant digits safely.
    int firstNonZero = 0;
    // Leading zeros do not count towards the limit; the last digit is kept even when it is zero.
    while (firstNonZero < all.size() - 1 && all.at(firstNonZero) == QLatin1Char('0'))
        ++firstNonZero;
    if (all.size() - firstNonZero > 18)
        return {};
    Numeric n(all.toLongLong(), int(fracPart.size()));
    if (negative)
        n.value = -n.value;
    QString intDigits = intPart;
    while (intDigits.startsWith(QLatin1Char('0')))
        intDigits.remove(0, 1);
    // Leaves room for the target scale: 17 integer digits at scale 2 would need 19, so they are
    // refused.
    if (intDigits.size() + scale > 18)
        return {};
    if (ok)
        *ok = true;
    // Surplus fraction digits are rounded, not refused: "1.005" at scale 2 gives 1.01.
    return n.rescaled(scale);
}

Numeric Numeric::fromDouble(double v, int scale)
{
    // Rounds the binary product, so 1.005 at scale 2 gives 1.00: the product falls just under
    // 100.5.
    return Numeric(std::llround(v * double(pow10(scale))), scale);
}

bool operator==(const Numeric &a, const Numeric &b)
{
    const auto [x, y] = aligned(a, b);
    return x == y;
}

bool operator<(const Numeric &a, const Numeric &b)
{
    const auto [x, y] = aligned(a, b);
    return x < y;
}

double numberOf(const QVariant &v)
{
    // QVariant has no conversion of its own for Numeric, so it is unpacked first.
    if (v.metaType() == QMetaType::fromType<Numeric>())
        return v.value<Numeric>().toDouble();
    return v.toDouble();
}

} // namespace platform::db
