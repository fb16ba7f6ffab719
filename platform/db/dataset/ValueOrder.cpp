/*
 * Compares two field values of possibly different types and builds byte keys that sort text the
 * same way. compare settles nulls first, then tries text, numbers, dates, times and bytes, and
 * falls back to comparing the text forms when no common type is found. compareText and
 * appendTextKey share primaryWeight and isUpper; a change to the weights must keep both in
 * agreement, including the byte ranges the key relies on.
 */
#include "platform/db/dataset/ValueOrder.h"

#include "platform/db/Value.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

namespace platform::db {

namespace {

// Primary weight of a character: case folded, Cyrillic after every other
// letter block of the BMP, Ё right after Е.
inline uint primaryWeight(QChar c)
{
    ushort u = c.unicode();
    if (u < 128) {
        if (u >= 'A' && u <= 'Z')
            u = ushort(u + 32);
        return u;
    }
    const ushort l = c.toLower().unicode();
    // The letters are four apart to leave room for Ё: Е weighs 0x10000 + 20, Ё 0x10000 + 22 and Ж
    // 0x10000 + 24. Weights stay even because the text key halves them.
    if (l >= 0x0430 && l <= 0x044F)
        return 0x10000u + uint(l - 0x0430) * 4u;
    if (l == 0x0451) // ё
        return 0x10000u + uint(0x0435 - 0x0430) * 4u + 2u;
    return l;
}

inline bool isUpper(QChar c)
{
    const ushort u = c.unicode();
    if (u < 128)
        return u >= 'A' && u <= 'Z';
    return c.isUpper();
}

int typeId(const QVariant &v) { return v.metaType().id(); }

bool isIntegral(const QVariant &v)
{
    switch (typeId(v)) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
    case QMetaType::ULongLong: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

bool isNumericType(const QVariant &v) { return typeId(v) == qMetaTypeId<Numeric>(); }

// Exact form when the value is integral or Numeric.
bool toExact(const QVariant &v, Numeric &out)
{
    if (isNumericType(v)) {
        out = v.value<Numeric>();
        return true;
    }
    // Whole numbers get scale 0, so they can meet a Numeric without passing through a double.
    if (isIntegral(v)) {
        out = Numeric(v.toLongLong(), 0);
        return true;
    }
    return false;
}

double toDouble(const QVariant &v)
{
    if (isNumericType(v))
        return v.value<Numeric>().toDouble();
    return v.toDouble();
}

// Text as a number: exact when it parses as one, else a double; ok=false when neither.
bool textToNumber(const QString &text, QVariant &out)
{
    bool ok = false;
    const QString t = text.trimmed();
    const qlonglong i = t.toLongLong(&ok);
    if (ok) {
        out = QVariant(i);
        return true;
    }
    int dot = t.indexOf(QLatin1Char('.'));
    if (dot < 0)
        dot = t.indexOf(QLatin1Char(','));
    if (dot >= 0) {
        // The scale is the number of characters after the mark: "12,50" has length 5 and its mark
        // at 2, which gives 2.
        const Numeric n = Numeric::fromString(t, int(t.size() - dot - 1), &ok);
        if (ok) {
            out = QVariant::fromValue(n);
            return true;
        }
    }
    QString d = t;
    d.replace(QLatin1Char(','), QLatin1Char('.'));
    const double x = d.toDouble(&ok);
    if (ok)
        out = QVariant(x);
    return ok;
}

QDateTime toDateTime(const QVariant &v)
{
    switch (typeId(v)) {
    case QMetaType::QDate:
        // A date counts as its first moment, so it equals a timestamp at midnight of that day and
        // precedes later ones.
        return v.toDate().startOfDay();
    case QMetaType::QDateTime:
        return v.toDateTime();
    case QMetaType::QString:
        return ValueOrder::parseDateTime(v.toString());
    default:
        return {};
    }
}

template<typename T>
int cmp3(const T &a, const T &b) { return a < b ? -1 : (b < a ? 1 : 0); }

} // namespace

bool ValueOrder::isNumber(const QVariant &v)
{
    return isIntegral(v) || isNumericType(v) || typeId(v) == QMetaType::Double
        || typeId(v) == QMetaType::Float;
}

bool ValueOrder::isText(const QVariant &v) { return typeId(v) == QMetaType::QString; }

bool ValueOrder::isDateLike(const QVariant &v)
{
    return typeId(v) == QMetaType::QDate || typeId(v) == QMetaType::QDateTime;
}

int ValueOrder::compareText(QStringView a, QStringView b, bool caseInsensitive)
{
    const qsizetype n = qMin(a.size(), b.size());
    int caseTie = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ca = a[i], cb = b[i];
        if (ca == cb)
            continue;
        const uint wa = primaryWeight(ca), wb = primaryWeight(cb);
        if (wa != wb)
            return wa < wb ? -1 : 1;
        // Only the first case difference is kept, and it counts only if weights and lengths are
        // equal. "Ab" against "aB" gives 1, as lower case goes first; "A" against "ab" gives -1
        // because it is shorter.
        if (caseTie == 0 && !caseInsensitive)
            caseTie = isUpper(ca) && !isUpper(cb) ? 1 : (!isUpper(ca) && isUpper(cb) ? -1 : 0);
    }
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return caseTie;
}

void ValueOrder::appendTextKey(QByteArray &out, QStringView text, bool caseInsensitive)
{
    // Primary weights up to a zero terminator, then one upper-case flag per
    // character: compareText breaks a tie of equal weights at the first
    // character whose case differs. A weight takes one byte for ASCII and
    // the Russian letters, three for the rest of the BMP between them; the
    // lead bytes keep the weights' order and no key is a prefix of another.
    const qsizetype start = out.size();
    // Reserves the longest possible key: three weight bytes and one flag per character, plus the
    // terminator. The unused tail is cut off at the end.
    out.resize(start + text.size() * (caseInsensitive ? 3 : 4) + 1);
    char *p = out.data() + start;
    for (const QChar c : text) {
        // ASCII takes 0x01 to 0x80, leaving zero to the terminator; 0x81 leads the three-byte
        // form, and the Russian letters take 0x82 to 0xC0. "Aё" with case becomes 62 8D 00 01 00.
        const uint w = primaryWeight(c);
        if (w < 0x80) {
            *p++ = char(w + 1);
        } else if (w < 0x10000) {
            *p++ = char(0x81);
            *p++ = char(w >> 8);
            *p++ = char(w);
        } else {
            *p++ = char(0x82 + (w - 0x10000) / 2);
        }
    }
    *p++ = 0;
    if (!caseInsensitive)
        for (const QChar c : text)
            *p++ = isUpper(c) ? 1 : 0;
    out.truncate(p - out.constData());
}

QDateTime ValueOrder::parseDateTime(const QString &text)
{
    static const QRegularExpression re(QStringLiteral(
        R"(^\s*(\d{1,2})\.(\d{1,2})\.(\d{4})(?:\s+(\d{1,2}):(\d{2})(?::(\d{2}))?)?\s*$)"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return {};
    // The pattern checks only the digit counts; QDate turns down a day such as 31.02.2024, and
    // QTime below does the same for an hour such as 25.
    const QDate d(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    if (!d.isValid())
        return {};
    QTime t(0, 0);
    if (m.hasCaptured(4)) {
        t = QTime(m.captured(4).toInt(), m.captured(5).toInt(),
                  m.hasCaptured(6) ? m.captured(6).toInt() : 0);
        if (!t.isValid())
            return {};
    }
    return QDateTime(d, t);
}

int ValueOrder::compare(const QVariant &a, const QVariant &b, bool caseInsensitive)
{
    const bool an = a.isNull() || !a.isValid(), bn = b.isNull() || !b.isValid();
    // Two nulls are equal here, unlike in SQL, and a null precedes any value.
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);

    // Text against text is the common case: keep it first and fast.
    const bool at = isText(a), bt = isText(b);
    if (at && bt)
        return compareText(a.toString(), b.toString(), caseInsensitive);

    const bool anum = isNumber(a), bnum = isNumber(b);
    if (anum || bnum) {
        QVariant x = a, y = b;
        // A number against text that is no number, such as 5 against "abc", is compared as text,
        // so the pair still gets an order.
        if (!anum && !(at && textToNumber(a.toString(), x)))
            return compareText(a.toString(), b.toString(), caseInsensitive);
        if (!bnum && !(bt && textToNumber(b.toString(), y)))
            return compareText(a.toString(), b.toString(), caseInsensitive);
        Numeric ex, ey;
        // Exact comparison comes first because a double cannot tell 9007199254740993 from
        // 9007199254740992. One inexact side is enough to send both through double.
        if (toExact(x, ex) && toExact(y, ey))
            return ex == ey ? 0 : (ex < ey ? -1 : 1);
        return cmp3(toDouble(x), toDouble(y));
    }

    if (isDateLike(a) || isDateLike(b)) {
        const QDateTime x = toDateTime(a), y = toDateTime(b);
        // Both sides must convert: a date against "01.02.2024" is compared in time, against "abc"
        // as text.
        if (x.isValid() && y.isValid())
            return cmp3(x, y);
        return compareText(a.toString(), b.toString(), caseInsensitive);
    }

    if (typeId(a) == QMetaType::QTime && typeId(b) == QMetaType::QTime)
        return cmp3(a.toTime(), b.toTime());
    if (typeId(a) == QMetaType::QByteArray && typeId(b) == QMetaType::QByteArray)
        return cmp3(a.toByteArray(), b.toByteArray());
    return compareText(a.toString(), b.toString(), caseInsensitive);
}

} // namespace platform::db
