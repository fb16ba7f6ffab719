#include "platform/db/dataset/PackedRow.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <ibase.h>

#include <cstdlib>
#include <cstring>
#include <limits>

namespace platform::db {

namespace {

constexpr quint32 kNullText = 0x80000000u;  // a null QString / QByteArray
constexpr quint32 kWideText = 0x40000000u;  // UTF-16, not one byte a character
constexpr quint32 kEndMask = 0x3FFFFFFFu;
constexpr quint32 kHeader = 4;              // the block's size

// Characters 0x80..0xFF of the one-byte form: the Russian alphabet and the
// few signs Russian text has beside ASCII.
constexpr char16_t kHigh[] = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C,
    0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429,
    0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436,
    0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443,
    0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
    0x0401, 0x0451, 0x2116, 0x00AB, 0x00BB, 0x2014, 0x2013, 0x00A0, 0x00B0, 0x2019, 0x201C, 0x201D, 0x201E,
};
constexpr int kHighCount = int(sizeof kHigh / sizeof kHigh[0]);

// One-byte code of a character, -1 when it has none.
inline int narrowCode(char16_t c)
{
    if (c < 0x80)
        return c;
    if (c >= 0x0410 && c <= 0x044F)
        return 0x80 + (c - 0x0410);
    for (int i = 64; i < kHighCount; ++i)
        if (kHigh[i] == c)
            return 0x80 + i;
    return -1;
}

bool isNarrow(QStringView s)
{
    for (const QChar c : s)
        if (narrowCode(c.unicode()) < 0)
            return false;
    return true;
}

quint32 slotSize(RowLayout::Slot s)
{
    using S = RowLayout::Slot;
    switch (s) {
    case S::Any: return 0;
    case S::Bool: return 1;
    case S::Int32: case S::Date: case S::Time: case S::Text: case S::Bytes: return 4;
    case S::Int64: case S::Double: case S::Numeric: case S::DateTime: return 8;
    }
    return 0;
}

int metaTypeOf(RowLayout::Slot s)
{
    using S = RowLayout::Slot;
    switch (s) {
    case S::Any: return -1;
    case S::Int32: return QMetaType::Int;
    case S::Int64: return QMetaType::LongLong;
    case S::Double: return QMetaType::Double;
    case S::Numeric: return qMetaTypeId<Numeric>();
    case S::Date: return QMetaType::QDate;
    case S::Time: return QMetaType::QTime;
    case S::DateTime: return QMetaType::QDateTime;
    case S::Bool: return QMetaType::Bool;
    case S::Text: return QMetaType::QString;
    case S::Bytes: return QMetaType::QByteArray;
    }
    return -1;
}

template<typename T> void put(uchar *p, T v) { std::memcpy(p, &v, sizeof v); }
template<typename T> T get(const uchar *p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

bool fitsInt32(qint64 v) { return v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max(); }

// Writes one column's value into a row being packed: a null sets the
// column's bit, text and bytes go to the variable part at varEnd. `narrow`
// says the text was found to fit one byte a character.
void packValue(uchar *b, const RowLayout::Column &c, int i, const QVariant &v, bool narrow, quint32 &varEnd)
{
    using S = RowLayout::Slot;
    uchar *slot = b + c.offset;
    if (!v.isValid()) {
        b[kHeader + i / 8] |= uchar(1u << (i % 8));
        if (c.slot == S::Text || c.slot == S::Bytes)
            put<quint32>(slot, varEnd);
        return;
    }
    switch (c.slot) {
    case S::Any: break;
    case S::Int32: put<qint32>(slot, *static_cast<const int *>(v.constData())); break;
    case S::Int64: put<qint64>(slot, *static_cast<const qlonglong *>(v.constData())); break;
    case S::Double: put<double>(slot, *static_cast<const double *>(v.constData())); break;
    case S::Numeric: put<qint64>(slot, v.value<Numeric>().value); break;
    case S::Bool: *slot = *static_cast<const bool *>(v.constData()) ? 1 : 0; break;
    case S::Date: put<qint32>(slot, qint32(v.toDate().toJulianDay())); break;
    case S::Time: put<qint32>(slot, v.toTime().msecsSinceStartOfDay()); break;
    case S::DateTime: {
        const QDateTime d = v.toDateTime();
        put<qint32>(slot, qint32(d.date().toJulianDay()));
        put<qint32>(slot + 4, d.time().msecsSinceStartOfDay());
        break;
    }
    case S::Text: {
        const QString &s = *static_cast<const QString *>(v.constData());
        quint32 flags = s.isNull() ? kNullText : 0;
        uchar *d = b + varEnd;
        if (narrow) {
            for (const QChar ch : s)
                *d++ = uchar(narrowCode(ch.unicode()));
            varEnd += quint32(s.size());
        } else {
            flags |= kWideText;
            std::memcpy(d, s.constData(), size_t(s.size()) * 2);
            varEnd += quint32(s.size()) * 2;
        }
        put<quint32>(slot, varEnd | flags);
        break;
    }
    case S::Bytes: {
        const QByteArray &a = *static_cast<const QByteArray *>(v.constData());
        std::memcpy(b + varEnd, a.constData(), size_t(a.size()));
        varEnd += quint32(a.size());
        put<quint32>(slot, varEnd | (a.isNull() ? kNullText : 0));
        break;
    }
    }
}

} // namespace

void RowLayout::add(FieldType type, int scale)
{
    Column c;
    switch (type) {
    case FieldType::SmallInt: case FieldType::Integer: c.slot = Slot::Int32; break;
    case FieldType::BigInt: c.slot = Slot::Int64; break;
    case FieldType::Numeric: c.slot = Slot::Numeric; c.scale = scale; break;
    case FieldType::Float: case FieldType::Double: c.slot = Slot::Double; break;
    case FieldType::String: case FieldType::FixedChar: case FieldType::Memo: c.slot = Slot::Text; break;
    case FieldType::Blob: c.slot = Slot::Bytes; break;
    case FieldType::Date: c.slot = Slot::Date; break;
    case FieldType::Time: c.slot = Slot::Time; break;
    case FieldType::Timestamp: c.slot = Slot::DateTime; break;
    case FieldType::Boolean: c.slot = Slot::Bool; break;
    case FieldType::Unknown: c.slot = Slot::Any; break;
    }
    columns.push_back(c);
}

void RowLayout::finish()
{
    quint32 pos = kHeader + quint32((columns.size() + 7) / 8);
    int lastVar = -1;
    for (size_t i = 0; i < columns.size(); ++i) {
        Column &c = columns[i];
        c.offset = pos;
        pos += slotSize(c.slot);
        if (c.slot == Slot::Text || c.slot == Slot::Bytes) {
            c.previousVar = lastVar;
            lastVar = int(i);
        }
    }
    fixedEnd = pos;
}

void PackedRow::clear()
{
    if (p_ & 1u)
        delete reinterpret_cast<Row *>(p_ & ~std::uintptr_t(1));
    else if (p_)
        std::free(reinterpret_cast<void *>(p_));
    p_ = 0;
}

PackedRow PackedRow::pack(const Row &row, const RowLayout &layout)
{
    using S = RowLayout::Slot;
    const int n = layout.count();
    PackedRow out;
    auto loose = [&] {
        out.p_ = reinterpret_cast<std::uintptr_t>(new Row(row)) | 1u;
        return std::move(out);
    };
    if (row.size() > n)
        return loose();

    // First pass: can every value go in its slot, and how much text is there.
    quint64 varBytes = 0;
    quint64 narrowMask = 0;  // texts of the first 64 columns that take one byte a character
    for (int i = 0; i < n && i < row.size(); ++i) {
        const QVariant &v = row.at(i);
        if (!v.isValid())
            continue;
        const RowLayout::Column &c = layout.columns[size_t(i)];
        if (v.metaType().id() != metaTypeOf(c.slot))
            return loose();
        switch (c.slot) {
        case S::Numeric:
            if (v.value<Numeric>().scale != c.scale)
                return loose();
            break;
        case S::Date:
            if (const QDate d = v.toDate(); !d.isValid() || !fitsInt32(d.toJulianDay()))
                return loose();
            break;
        case S::Time:
            if (!v.toTime().isValid())
                return loose();
            break;
        case S::DateTime: {
            const QDateTime d = v.toDateTime();
            if (!d.isValid() || d.timeSpec() != Qt::LocalTime || !fitsInt32(d.date().toJulianDay()))
                return loose();
            break;
        }
        case S::Text: {
            const QString &s = *static_cast<const QString *>(v.constData());
            if (i < 64 && isNarrow(s)) {
                narrowMask |= quint64(1) << i;
                varBytes += quint64(s.size());
            } else {
                varBytes += quint64(s.size()) * 2;
            }
            break;
        }
        case S::Bytes:
            varBytes += quint64(static_cast<const QByteArray *>(v.constData())->size());
            break;
        default:
            break;
        }
    }
    const quint64 total = layout.fixedEnd + varBytes;
    if (total > kEndMask)
        return loose();

    auto *b = static_cast<uchar *>(std::malloc(size_t(total)));
    if (!b)
        throw std::bad_alloc();
    put<quint32>(b, quint32(total));
    std::memset(b + kHeader, 0, layout.fixedEnd - kHeader);
    quint32 varEnd = layout.fixedEnd;
    for (int i = 0; i < n; ++i) {
        const QVariant &v = i < row.size() ? row.at(i) : QVariant();
        packValue(b, layout.columns[size_t(i)], i, v, i < 64 && (narrowMask >> i) & 1u, varEnd);
    }
    out.p_ = reinterpret_cast<std::uintptr_t>(b);
    return out;
}

QVariant PackedRow::value(int column, const RowLayout &layout) const
{
    using S = RowLayout::Slot;
    if (!p_)
        return {};
    if (p_ & 1u)
        return reinterpret_cast<const Row *>(p_ & ~std::uintptr_t(1))->value(column);
    if (column < 0 || column >= layout.count())
        return {};
    const auto *b = reinterpret_cast<const uchar *>(p_);
    if (b[kHeader + column / 8] & (1u << (column % 8)))
        return {};
    const RowLayout::Column &c = layout.columns[size_t(column)];
    const uchar *slot = b + c.offset;
    switch (c.slot) {
    case S::Any: return {};
    case S::Int32: return QVariant(int(get<qint32>(slot)));
    case S::Int64: return QVariant(qlonglong(get<qint64>(slot)));
    case S::Double: return QVariant(get<double>(slot));
    case S::Numeric: return QVariant::fromValue(Numeric(get<qint64>(slot), c.scale));
    case S::Bool: return QVariant(*slot != 0);
    case S::Date: return QVariant(QDate::fromJulianDay(get<qint32>(slot)));
    case S::Time: return QVariant(QTime::fromMSecsSinceStartOfDay(get<qint32>(slot)));
    case S::DateTime:
        return QVariant(QDateTime(QDate::fromJulianDay(get<qint32>(slot)),
                                  QTime::fromMSecsSinceStartOfDay(get<qint32>(slot + 4))));
    case S::Text: case S::Bytes: {
        const quint32 word = get<quint32>(slot);
        const quint32 end = word & kEndMask;
        const quint32 start = c.previousVar < 0
            ? layout.fixedEnd
            : get<quint32>(b + layout.columns[size_t(c.previousVar)].offset) & kEndMask;
        const uchar *d = b + start;
        const qsizetype len = qsizetype(end - start);
        if (c.slot == S::Bytes) {
            if (word & kNullText)
                return QVariant(QByteArray());
            return QVariant(QByteArray(reinterpret_cast<const char *>(d), len));
        }
        if (word & kNullText)
            return QVariant(QString());
        if (len == 0)
            return QVariant(QString::fromLatin1("", 0));
        if (word & kWideText)
            return QVariant(QString(reinterpret_cast<const QChar *>(d), len / 2));
        QString s(len, Qt::Uninitialized);
        QChar *out = s.data();
        for (qsizetype i = 0; i < len; ++i)
            out[i] = d[i] < 0x80 ? QChar(d[i]) : QChar(kHigh[d[i] - 0x80]);
        return QVariant(s);
    }
    }
    return {};
}

namespace {

constexpr unsigned kRawNone = 0;
constexpr unsigned kRawOctets = 1;
constexpr qint64 kJulianOfIscEpoch = 2400001;  // 17.11.1858, day 0 of ISC_DATE

inline bool continuation(uchar b) { return (b & 0xC0) == 0x80; }

// UTF-8 into UTF-16 code units appended to out; false on a malformed sequence.
bool decodeUtf8(const uchar *p, qsizetype len, std::vector<char16_t> &out)
{
    for (qsizetype i = 0; i < len; ++i) {
        const uchar b = p[i];
        if (b < 0x80) {
            out.push_back(b);
        } else if ((b >> 5) == 0x6 && i + 1 < len && continuation(p[i + 1])) {
            const char32_t cp = (char32_t(b & 0x1F) << 6) | (p[i + 1] & 0x3F);
            if (cp < 0x80)
                return false;
            out.push_back(char16_t(cp));
            i += 1;
        } else if ((b >> 4) == 0xE && i + 2 < len && continuation(p[i + 1]) && continuation(p[i + 2])) {
            const char32_t cp = (char32_t(b & 0x0F) << 12) | (char32_t(p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F);
            if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))
                return false;
            out.push_back(char16_t(cp));
            i += 2;
        } else if ((b >> 3) == 0x1E && i + 3 < len && continuation(p[i + 1]) && continuation(p[i + 2])
                   && continuation(p[i + 3])) {
            const char32_t cp = (char32_t(b & 0x07) << 18) | (char32_t(p[i + 1] & 0x3F) << 12)
                                | (char32_t(p[i + 2] & 0x3F) << 6) | (p[i + 3] & 0x3F);
            if (cp < 0x10000 || cp > 0x10FFFF)
                return false;
            out.push_back(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
            i += 3;
        } else {
            return false;
        }
    }
    return true;
}

// The slot the fetch's value of a raw column takes; Any when none does.
RowLayout::Slot rawSlot(const RawColumn &c)
{
    using S = RowLayout::Slot;
    switch (c.type) {
    case SQL_SHORT: case SQL_LONG: return c.scale < 0 ? S::Numeric : S::Int32;
    case SQL_INT64: return c.scale < 0 ? S::Numeric : S::Int64;
    case SQL_FLOAT: case SQL_DOUBLE: case SQL_D_FLOAT: return S::Double;
    case SQL_TEXT: case SQL_VARYING:
        return (c.charset == kRawNone || c.charset == kRawOctets) ? S::Any : S::Text;
    case SQL_TYPE_DATE: return S::Date;
    case SQL_TYPE_TIME: return S::Time;
    case SQL_TIMESTAMP: return S::DateTime;
    case SQL_BOOLEAN: return S::Bool;
    default: return S::Any;
    }
}

struct TextPiece {
    size_t start = 0;
    qsizetype length = 0;  // UTF-16 units
    bool narrow = true;
};

} // namespace

bool PackedRow::rawFits(const QVector<RawColumn> &columns, const RowLayout &layout)
{
    if (columns.size() > layout.count())
        return false;
    for (int i = 0; i < columns.size(); ++i) {
        const RowLayout::Slot slot = rawSlot(columns[i]);
        const RowLayout::Column &c = layout.columns[size_t(i)];
        if (slot == RowLayout::Slot::Any || slot != c.slot)
            return false;
        if (slot == RowLayout::Slot::Numeric && c.scale != -columns[i].scale)
            return false;
    }
    return true;
}

bool PackedRow::packRaw(const char *buffer, const QVector<RawColumn> &columns, const Row *tail,
                        const RowLayout &layout, PackedRow &out)
{
    using S = RowLayout::Slot;
    thread_local std::vector<char16_t> units;
    thread_local std::vector<TextPiece> pieces;
    const int n = layout.count();
    const int rawCount = int(columns.size());
    units.clear();
    pieces.assign(size_t(n), TextPiece{});
    const auto isNull = [&](int i) { return *reinterpret_cast<const short *>(buffer + columns[i].nullOffset) != 0; };

    // First pass: the texts decoded, and how much room they take.
    quint64 varBytes = 0;
    for (int i = 0; i < rawCount; ++i) {
        const RawColumn &c = columns[i];
        if (c.type != SQL_TEXT && c.type != SQL_VARYING)
            continue;
        if (isNull(i))
            continue;
        const uchar *p = reinterpret_cast<const uchar *>(buffer + c.offset);
        qsizetype len;
        if (c.type == SQL_VARYING) {
            unsigned short l;
            std::memcpy(&l, p, sizeof l);
            len = l;
            p += 2;
        } else {
            len = qsizetype(c.length);
        }
        TextPiece &piece = pieces[size_t(i)];
        piece.start = units.size();
        if (!decodeUtf8(p, len, units))
            return false;
        if (c.type == SQL_TEXT)
            while (units.size() > piece.start && units.back() == u' ')
                units.pop_back();
        piece.length = qsizetype(units.size() - piece.start);
        for (size_t k = piece.start; k < units.size() && piece.narrow; ++k)
            piece.narrow = narrowCode(units[k]) >= 0;
        varBytes += quint64(piece.length) * (piece.narrow ? 1 : 2);
    }
    for (int i = rawCount; i < n; ++i) {
        const QVariant v = tail && i < tail->size() ? tail->at(i) : QVariant();
        if (!v.isValid())
            continue;
        const RowLayout::Column &c = layout.columns[size_t(i)];
        if (v.metaType().id() != metaTypeOf(c.slot))
            return false;
        switch (c.slot) {
        case S::Numeric:
            if (v.value<Numeric>().scale != c.scale)
                return false;
            break;
        case S::Date:
            if (const QDate d = v.toDate(); !d.isValid() || !fitsInt32(d.toJulianDay()))
                return false;
            break;
        case S::Time:
            if (!v.toTime().isValid())
                return false;
            break;
        case S::DateTime: {
            const QDateTime d = v.toDateTime();
            if (!d.isValid() || d.timeSpec() != Qt::LocalTime || !fitsInt32(d.date().toJulianDay()))
                return false;
            break;
        }
        case S::Text: {
            const QString &s = *static_cast<const QString *>(v.constData());
            TextPiece &piece = pieces[size_t(i)];
            piece.narrow = isNarrow(s);
            varBytes += quint64(s.size()) * (piece.narrow ? 1 : 2);
            break;
        }
        case S::Bytes:
            varBytes += quint64(static_cast<const QByteArray *>(v.constData())->size());
            break;
        default:
            break;
        }
    }
    const quint64 total = layout.fixedEnd + varBytes;
    if (total > kEndMask)
        return false;

    auto *b = static_cast<uchar *>(std::malloc(size_t(total)));
    if (!b)
        throw std::bad_alloc();
    put<quint32>(b, quint32(total));
    std::memset(b + kHeader, 0, layout.fixedEnd - kHeader);
    quint32 varEnd = layout.fixedEnd;
    for (int i = 0; i < rawCount; ++i) {
        const RowLayout::Column &lc = layout.columns[size_t(i)];
        uchar *slot = b + lc.offset;
        if (isNull(i)) {
            b[kHeader + i / 8] |= uchar(1u << (i % 8));
            if (lc.slot == S::Text || lc.slot == S::Bytes)
                put<quint32>(slot, varEnd);
            continue;
        }
        const RawColumn &c = columns[i];
        const char *p = buffer + c.offset;
        switch (c.type) {
        case SQL_SHORT: {
            short x;
            std::memcpy(&x, p, sizeof x);
            if (lc.slot == S::Numeric)
                put<qint64>(slot, x);
            else
                put<qint32>(slot, x);
            break;
        }
        case SQL_LONG: {
            qint32 x;
            std::memcpy(&x, p, sizeof x);
            if (lc.slot == S::Numeric)
                put<qint64>(slot, x);
            else
                put<qint32>(slot, x);
            break;
        }
        case SQL_INT64: std::memcpy(slot, p, 8); break;
        case SQL_FLOAT: {
            float x;
            std::memcpy(&x, p, sizeof x);
            put<double>(slot, double(x));
            break;
        }
        case SQL_DOUBLE: case SQL_D_FLOAT: std::memcpy(slot, p, 8); break;
        case SQL_TYPE_DATE: {
            qint32 d;
            std::memcpy(&d, p, sizeof d);
            put<qint32>(slot, qint32(d + kJulianOfIscEpoch));
            break;
        }
        case SQL_TYPE_TIME: {
            quint32 t;
            std::memcpy(&t, p, sizeof t);
            put<qint32>(slot, qint32(t / 10));
            break;
        }
        case SQL_TIMESTAMP: {
            qint32 d;
            quint32 t;
            std::memcpy(&d, p, sizeof d);
            std::memcpy(&t, p + 4, sizeof t);
            put<qint32>(slot, qint32(d + kJulianOfIscEpoch));
            put<qint32>(slot + 4, qint32(t / 10));
            break;
        }
        case SQL_BOOLEAN: *slot = *reinterpret_cast<const uchar *>(p) ? 1 : 0; break;
        case SQL_TEXT: case SQL_VARYING: {
            const TextPiece &piece = pieces[size_t(i)];
            const char16_t *u = units.data() + piece.start;
            uchar *d = b + varEnd;
            quint32 flags = 0;
            if (piece.narrow) {
                for (qsizetype k = 0; k < piece.length; ++k)
                    d[k] = uchar(narrowCode(u[k]));
                varEnd += quint32(piece.length);
            } else {
                flags = kWideText;
                std::memcpy(d, u, size_t(piece.length) * 2);
                varEnd += quint32(piece.length) * 2;
            }
            put<quint32>(slot, varEnd | flags);
            break;
        }
        default:
            break;
        }
    }
    for (int i = rawCount; i < n; ++i) {
        const QVariant v = tail && i < tail->size() ? tail->at(i) : QVariant();
        packValue(b, layout.columns[size_t(i)], i, v, pieces[size_t(i)].narrow, varEnd);
    }
    out.clear();
    out.p_ = reinterpret_cast<std::uintptr_t>(b);
    return true;
}

Row PackedRow::unpack(const RowLayout &layout) const
{
    if (p_ & 1u)
        return *reinterpret_cast<const Row *>(p_ & ~std::uintptr_t(1));
    Row out(layout.count());
    if (p_)
        for (int i = 0; i < layout.count(); ++i)
            out[i] = value(i, layout);
    return out;
}

} // namespace platform::db
