/*
 * Keeps dataset rows as compact memory blocks and reads single values out of them. RowLayout sorts
 * the columns into parts by value size, RowPacker gathers one row from a fetch buffer, another
 * block or variants and writes the block, and PackedRow and its Reader find a value by counting
 * presence bits. A packer is reset, staged and then finished for each row. A block holds no types
 * or scales, so it has to be read with the layout it was packed with. Large arenas share emptied 2
 * MB chunks through a process-wide list under a mutex.
 */
#include "platform/db/dataset/PackedRow.h"

#include "platform/db/dataset/ValueOrder.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <ibase.h>

#include <sys/mman.h>

#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>

namespace platform::db {

namespace {

// The block: a flags byte, the presence bits (column i: byte i/8, bit i%8),
// where the bytes of the texts and blobs begin, their ends, the fixed
// parts, the bytes. A text is found by the bits before it alone.
constexpr uchar kWideEnds = 1;               // the ends take four bytes, else two
constexpr quint32 kNullText = 0x80000000u;   // a null QString / QByteArray
constexpr quint32 kWideText = 0x40000000u;   // UTF-16, not one byte a character
// The lower 30 bits hold the end itself, so the texts and blobs of one row stay below 1 GB;
// writeOut refuses more.
constexpr quint32 kEndMask = 0x3FFFFFFFu;
constexpr quint32 kShortMax = 0x3FFFu;       // ends in two bytes: 14 bits, the two flags above
constexpr quint16 kShortNull = 0x8000u;
constexpr quint16 kShortWide = 0x4000u;

// Bytes of one value in each fixed part, indexed by RowLayout's part numbers; texts and blobs have
// no entry.
constexpr size_t kPartSize[] = {8, 4, 1};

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
// 64 letters and 13 signs make 77 entries, so the codes in use end at 0xCC.
constexpr int kHighCount = int(sizeof kHigh / sizeof kHigh[0]);
constexpr uchar kNarrowYo = 0x80 + 64;  // Ё; ё follows it

// One-byte code of a character, -1 when it has none.
inline int narrowCode(char32_t c)
{
    if (c < 0x80)
        return int(c);
    // The letters run without a gap in both forms, so the code is plain arithmetic: U+0430 gives
    // 0x80 + 0x20 = 0xA0.
    if (c >= 0x0410 && c <= 0x044F)
        return int(0x80 + (c - 0x0410));
    // Entries below 64 are the letters handled above; only the signs are searched.
    for (int i = 64; i < kHighCount; ++i)
        if (kHigh[i] == c)
            return 0x80 + i;
    return -1;
}

// One character without a code makes the whole text wide. Halves of a surrogate pair have none,
// and an empty text counts as narrow.
bool isNarrow(QStringView s)
{
    for (const QChar c : s)
        if (narrowCode(c.unicode()) < 0)
            return false;
    return true;
}

// The exact type a variant must hold to be packed into the slot. -1 equals no type id, so a value
// in an Any column cannot be packed.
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

// Copies instead of casting, because values in a block lie at any address: a single flags byte
// already shifts all that follows.
template<typename T> T get(const uchar *p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

bool fitsInt32(qint64 v) { return v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max(); }

inline int popcount64(quint64 x)
{
#if defined(__POPCNT__)
    return std::popcount(x);
#else
    // Without the instruction std::popcount is a library call per word.
    x = x - ((x >> 1) & 0x5555555555555555ULL);
    // Bits are summed in pairs, then in fours, then in bytes; the multiplication adds the eight
    // byte counts into the top byte. The sum is 64 at most and fits there.
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return int((x * 0x0101010101010101ULL) >> 56);
#endif
}

// Word w of a block's presence bits.
inline quint64 presenceWord(const uchar *bits, int w, int bitmapBytes)
{
    quint64 x = 0;
    const int from = 8 * w;
    // The last word may be short and is put together byte by byte, so nothing behind the bits is
    // read as presence. With 70 columns there are 9 bytes: word 0 takes eight, word 1 takes one.
    if (from + 8 <= bitmapBytes)
        std::memcpy(&x, bits + from, 8);
    else
        for (int i = from; i < bitmapBytes; ++i)
            x |= quint64(bits[i]) << (8 * (i - from));
    return x;
}

// Where a block's parts begin and which of its columns are present.
struct BlockReader {
    const uchar *b;
    const RowLayout &layout;
    // Room for 256 columns without a heap allocation; wider layouts use large.
    quint64 small[4];
    std::vector<quint64> large;
    // Points into small or large of this same object, so a reader must not be copied: the copy
    // would still look into the original.
    const quint64 *words;

    BlockReader(const uchar *block, const RowLayout &l) : b(block), layout(l)
    {
        quint64 *w = small;
        if (l.words > 4) {
            large.resize(size_t(l.words));
            w = large.data();
        }
        for (int i = 0; i < l.words; ++i)
            w[i] = presenceWord(b + 1, i, l.bitmapBytes);
        words = w;
    }
    bool present(int column) const { return (words[column / 64] >> (column % 64)) & 1u; }
    // Number of present columns of one part, which gives the length of that part in the block.
    int countPart(int part) const
    {
        int n = 0;
        const quint64 *m = layout.masks[part].data();
        for (int i = 0; i < layout.words; ++i)
            n += popcount64(words[i] & m[i]);
        return n;
    }
    // The place of a column within its part is the number of present columns of the same part
    // before it. For column 70 that is all of word 0 and the lower 6 bits of word 1.
    int countBefore(int part, int column) const
    {
        int n = 0;
        const quint64 *m = layout.masks[part].data();
        const int w = column / 64;
        for (int i = 0; i < w; ++i)
            n += popcount64(words[i] & m[i]);
        const int bit = column % 64;
        if (bit)
            n += popcount64(words[w] & m[w] & ((quint64(1) << bit) - 1));
        return n;
    }
    bool wideEnds() const { return b[0] & kWideEnds; }
    // The ends begin behind the flags byte, the presence bits and the field with the start of the
    // data.
    size_t endsBase() const { return 1 + size_t(layout.bitmapBytes) + (wideEnds() ? 4 : 2); }
    // The slot of a present fixed column.
    const uchar *fixedSlot(int part, int column) const
    {
        // For columns Int32, Text, Int64, Int32, all present and with short ends: 1 + 1 + 2 = 4,
        // one end makes 6, the eight-byte part makes 14, and one Int32 before column 3 puts it at
        // byte 18.
        size_t off = endsBase() + (wideEnds() ? 4 : 2) * size_t(countPart(RowLayout::Var));
        for (int p = 0; p < part; ++p)
            off += kPartSize[p] * size_t(countPart(p));
        return b + off + kPartSize[part] * size_t(countBefore(part, column));
    }
    // Where the fixed parts begin, in the order they are stored.
    void fixedBases(size_t (&base)[RowLayout::Var]) const
    {
        // These are starting points for a pass over all columns, where each value read moves its
        // base on; that spares counting bits for each column.
        size_t off = endsBase() + (wideEnds() ? 4 : 2) * size_t(countPart(RowLayout::Var));
        for (int p = 0; p < RowLayout::Var; ++p) {
            base[p] = off;
            off += kPartSize[p] * size_t(countPart(p));
        }
    }
    // The bytes of a present text or blob column and its flags.
    const uchar *var(int column, quint32 &bytes, quint32 &flags) const
    {
        return varAt(countBefore(RowLayout::Var, column), bytes, flags);
    }
    // The same of the k-th present text or blob column.
    const uchar *varAt(int k, quint32 &bytes, quint32 &flags) const
    {
        const bool wide = wideEnds();
        const uchar *head = b + 1 + layout.bitmapBytes;
        // Stored in the block, so a text is reached without counting the fixed columns.
        const size_t dataStart = wide ? get<quint32>(head) : get<quint16>(head);
        const uchar *ends = head + (wide ? 4 : 2);
        // Ends are counted from the start of the data. Texts of 3 and 5 bytes have the ends 3 and
        // 8; the second begins at the first one's end.
        const auto endAt = [&](int i, quint32 &f) -> quint32 {
            if (wide) {
                const quint32 e = get<quint32>(ends + 4 * size_t(i));
                f = e & ~kEndMask;
                return e & kEndMask;
            }
            const quint16 e = get<quint16>(ends + 2 * size_t(i));
            // The short flags are turned into the long ones, so callers test one set.
            f = (e & kShortNull ? kNullText : 0) | (e & kShortWide ? kWideText : 0);
            return e & kShortMax;
        };
        quint32 unused = 0;
        const quint32 start = k == 0 ? 0 : endAt(k - 1, unused);
        const quint32 end = endAt(k, flags);
        bytes = end - start;
        return b + dataStart + start;
    }
};

QString narrowString(const uchar *d, qsizetype len)
{
    QString s(len, Qt::Uninitialized);
    QChar *out = s.data();
    // The bytes have to be codes made by this file's packing, as kHigh is indexed without a range
    // test.
    for (qsizetype i = 0; i < len; ++i)
        out[i] = d[i] < 0x80 ? QChar(d[i]) : QChar(kHigh[d[i] - 0x80]);
    return s;
}

// A present text or blob column's value from its bytes and flags.
QVariant varValue(const RowLayout::Column &c, const uchar *d, quint32 bytes, quint32 flags)
{
    if (c.slot == RowLayout::Slot::Bytes) {
        // A null array and an empty one are kept apart, so the variant comes back as it went in.
        if (flags & kNullText)
            return QVariant(QByteArray());
        return QVariant(QByteArray(reinterpret_cast<const char *>(d), qsizetype(bytes)));
    }
    if (flags & kNullText)
        return QVariant(QString());
    // Gives an empty string that is not null; the null one was told apart by its flag above.
    if (bytes == 0)
        return QVariant(QString::fromLatin1("", 0));
    if (flags & kWideText) {
        // Copied into a string of its own, because the units in the block need not be aligned.
        QString s(qsizetype(bytes / 2), Qt::Uninitialized);
        std::memcpy(s.data(), d, bytes);
        return QVariant(s);
    }
    return QVariant(narrowString(d, qsizetype(bytes)));
}

// A present fixed column's value from its slot.
QVariant fixedValue(const RowLayout::Column &c, const uchar *slot)
{
    using S = RowLayout::Slot;
    switch (c.slot) {
    case S::Int32: return QVariant(int(get<qint32>(slot)));
    case S::Int64: return QVariant(qlonglong(get<qint64>(slot)));
    case S::Double: return QVariant(get<double>(slot));
    // The block has the unscaled number alone; 1250 in a column of scale 2 is 12.50.
    case S::Numeric: return QVariant::fromValue(Numeric(get<qint64>(slot), c.scale));
    case S::Bool: return QVariant(*slot != 0);
    case S::Date: return QVariant(QDate::fromJulianDay(get<qint32>(slot)));
    case S::Time: return QVariant(QTime::fromMSecsSinceStartOfDay(get<qint32>(slot)));
    case S::DateTime:
        // Day and time of day are two 4-byte numbers, put together as local time. stageValues
        // accepts local times only for this reason.
        return QVariant(QDateTime(QDate::fromJulianDay(get<qint32>(slot)),
                                  QTime::fromMSecsSinceStartOfDay(get<qint32>(slot + 4))));
    default: return {};
    }
}

// Texts in these two character sets are not taken as UTF-8: rawSlot gives them no slot, and
// rawFits then refuses the statement.
constexpr unsigned kRawNone = 0;
constexpr unsigned kRawOctets = 1;
constexpr qint64 kJulianOfIscEpoch = 2400001;  // 17.11.1858, day 0 of ISC_DATE

inline bool continuation(uchar b) { return (b & 0xC0) == 0x80; }

// One code point of UTF-8 at p[i]; its length in `used`, 0 when malformed.
char32_t decodeOne(const uchar *p, qsizetype i, qsizetype len, int &used)
{
    // Callers must look at `used`, not at the returned value, which may be a number that was
    // computed and then refused.
    const uchar b = p[i];
    used = 0;
    if (b < 0x80) {
        used = 1;
        return b;
    }
    if ((b >> 5) == 0x6 && i + 1 < len && continuation(p[i + 1])) {
        const char32_t cp = (char32_t(b & 0x1F) << 6) | (p[i + 1] & 0x3F);
        // A smaller number would have fitted one byte; such overlong forms count as malformed. For
        // D0 90 the result is 0x400 + 0x10 = U+0410.
        if (cp >= 0x80)
            used = 2;
        return cp;
    }
    if ((b >> 4) == 0xE && i + 2 < len && continuation(p[i + 1]) && continuation(p[i + 2])) {
        const char32_t cp = (char32_t(b & 0x0F) << 12) | (char32_t(p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F);
        // Refuses overlong forms and the surrogate range, which has no meaning of its own in
        // UTF-8.
        if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF))
            used = 3;
        return cp;
    }
    if ((b >> 3) == 0x1E && i + 3 < len && continuation(p[i + 1]) && continuation(p[i + 2])
        && continuation(p[i + 3])) {
        const char32_t cp = (char32_t(b & 0x07) << 18) | (char32_t(p[i + 1] & 0x3F) << 12)
                            | (char32_t(p[i + 2] & 0x3F) << 6) | (p[i + 3] & 0x3F);
        if (cp >= 0x10000 && cp <= 0x10FFFF)
            used = 4;
        return cp;
    }
    // Reached for a stray continuation byte and for a sequence cut off by the end of the text.
    return 0;
}

// One-byte codes of U+0400..U+047F (two UTF-8 bytes D0/D1 and a trailing
// byte), 0 for those that have none: the Russian letters by one look-up.
constexpr auto kCyrillicNarrow = [] {
    std::array<uchar, 128> t{};
    for (int cp = 0x0410; cp <= 0x044F; ++cp)
        t[size_t(cp - 0x0400)] = uchar(0x80 + (cp - 0x0410));
    // Ё and ё lie outside the run of letters, at U+0401 and U+0451, and take the two codes after
    // it.
    t[0x01] = kNarrowYo;
    t[0x51] = kNarrowYo + 1;
    return t;
}();

// The same by the two bytes read as one number less 0xD080: D0 80..BF and
// D1 80..BF in one range, 0 for every other pair (no continuation byte).
constexpr auto kCyrillicPair = [] {
    std::array<uchar, 0x140> t{};
    for (int i = 0; i < 0x40; ++i) {
        // Second bytes 80..BF after D0 are the entries 0..0x3F.
        t[size_t(i)] = kCyrillicNarrow[size_t(i)];
        // D1 80 less 0xD080 is 0x100, so the second half of the letters starts there. The gap
        // between stays 0 and falls through to the full decoder.
        t[size_t(0x100 + i)] = kCyrillicNarrow[size_t(0x40 + i)];
    }
    return t;
}();

// UTF-8 as one byte a character into out; the number of bytes written, -1
// when a character has no one-byte code, -2 when the text is malformed.
qsizetype utf8ToNarrow(const uchar *p, qsizetype len, uchar *out)
{
    // Writes one byte at most for each byte read, so out needs len bytes.
    qsizetype o = 0;
    for (qsizetype i = 0; i < len;) {
        const uchar b = p[i];
        if (b < 0x80) {
            out[o++] = b;
            ++i;
            continue;
        }
        // A Russian letter: one look-up of the pair (most of a list's text).
        if (i + 1 < len) {
            // A pair below 0xD080 wraps round to a huge unsigned number, so the one comparison
            // checks both ends of the range. D0 96 gives entry 0x16 and the code 0x86, the letter
            // Ж.
            const unsigned pair = (unsigned(b) << 8 | p[i + 1]) - 0xD080u;
            if (pair < kCyrillicPair.size()) {
                if (const uchar code = kCyrillicPair[pair]) {
                    out[o++] = code;
                    i += 2;
                    continue;
                }
            }
        }
        int used = 0;
        const char32_t cp = decodeOne(p, i, len, used);
        if (!used)
            return -2;
        const int code = narrowCode(cp);
        // Gives up at the first character without a code. The rest has not been checked by then;
        // utf8ToWide reads the text again from its start and finds what is malformed there.
        if (code < 0)
            return -1;
        out[o++] = uchar(code);
        i += used;
    }
    return o;
}

// UTF-8 as UTF-16 into out (two bytes a unit, unaligned); units written, -1 when malformed.
qsizetype utf8ToWide(const uchar *p, qsizetype len, uchar *out)
{
    // Needs 2 * len bytes in out: one byte of ASCII becomes two, and the longer sequences grow
    // less or not at all.
    qsizetype o = 0;
    const auto unit = [&](char16_t u) {
        std::memcpy(out + 2 * o, &u, 2);
        ++o;
    };
    for (qsizetype i = 0; i < len;) {
        int used = 0;
        const char32_t cp = decodeOne(p, i, len, used);
        if (!used)
            return -1;
        // Above U+FFFF a character takes two units: U+1F600 less 0x10000 is 0xF600, which gives
        // D83D and DE00.
        if (cp >= 0x10000) {
            unit(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
            unit(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            unit(char16_t(cp));
        }
        i += used;
    }
    return o;
}

// The slot the fetch's value of a raw column takes; Any when none does.
RowLayout::Slot rawSlot(const RawColumn &c)
{
    using S = RowLayout::Slot;
    switch (c.type) {
    // The database gives the scale as a negative number, so below 0 means digits after the point.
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

// The sort key bytes of each one-byte character (case folded) and whether
// it is upper case, from ValueOrder itself.
struct NarrowKeys {
    // Three bytes for each character, of which length are in use; writeNarrowTextKey copies all
    // three.
    uchar bytes[256][3];
    uchar length[256];
    bool upper[256];
    NarrowKeys()
    {
        for (int c = 0; c < 256; ++c) {
            // Codes beyond the table get the first letter from narrowChar, so all 256 entries are
            // filled.
            const QChar ch = PackedRow::narrowChar(uchar(c));
            QByteArray folded, cased;
            ValueOrder::appendTextKey(folded, QStringView(&ch, 1), true);
            ValueOrder::appendTextKey(cased, QStringView(&ch, 1), false);
            // folded: the character's bytes and a terminator; cased adds the case flag.
            length[c] = uchar(folded.size() - 1);
            std::memcpy(bytes[c], folded.constData(), length[c]);
            // The key made with case ends in the character's case flag.
            upper[c] = cased.back() != 0;
        }
    }
};

const NarrowKeys &narrowKeys()
{
    // Built once, on first use; the language makes this initialization hold for several threads.
    static const NarrowKeys k;
    return k;
}

} // namespace

// A code outside the table gives the first letter instead of reading past the end.
QChar PackedRow::narrowChar(uchar c) { return c < 0x80 ? QChar(c) : QChar(kHigh[c - 0x80 < kHighCount ? c - 0x80 : 0]); }

// Writes the folded bytes of all characters, a zero, and with case one flag for each character. As
// the flags come last, texts are ordered by their letters first, and case decides only between
// equal ones.
char *PackedRow::writeNarrowTextKey(char *p, const uchar *data, qsizetype length, bool caseInsensitive)
{
    const NarrowKeys &k = narrowKeys();
    for (qsizetype i = 0; i < length; ++i) {
        const uchar c = data[i];
        // A copy of fixed size, then a step by the real length. It may write up to two bytes past
        // the character's key, so the buffer has to be sized with narrowTextKeyBound.
        std::memcpy(p, k.bytes[c], 3);
        p += k.length[c];
    }
    *p++ = 0;
    if (!caseInsensitive)
        for (qsizetype i = 0; i < length; ++i)
            *p++ = k.upper[data[i]] ? 1 : 0;
    return p;
}

void PackedRow::appendNarrowTextKey(QByteArray &out, const uchar *data, qsizetype length, bool caseInsensitive)
{
    const qsizetype start = out.size();
    // Grows to the upper bound first and is cut to the real end below, so the writer needs no
    // checks.
    out.resize(start + narrowTextKeyBound(length));
    char *end = writeNarrowTextKey(out.data() + start, data, length, caseInsensitive);
    out.truncate(end - out.constData());
}

// ---------------------------------------------------------------- layout

void RowLayout::add(FieldType type, int scale)
{
    // The type selects the slot, that is how a value is stored, and the slot then selects the part
    // by its size. SmallInt is widened to the slot of Integer.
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
    switch (c.slot) {
    case Slot::Int64: case Slot::Double: case Slot::Numeric: case Slot::DateTime: c.part = Eight; break;
    case Slot::Int32: case Slot::Date: case Slot::Time: c.part = Four; break;
    case Slot::Bool: c.part = One; break;
    case Slot::Text: case Slot::Bytes: c.part = Var; break;
    // Without a part the column gets no mask and no place in the block; a row with a value there
    // has to stay loose.
    case Slot::Any: c.part = None; break;
    }
    columns.push_back(c);
}

// To be called after the last add: readers and packers rely on the masks and sizes made here.
void RowLayout::finish()
{
    // One word at least, so the arrays exist for a layout without columns too.
    words = std::max(1, int((columns.size() + 63) / 64));
    // Eight columns a byte, rounded up: 9 columns take 2 bytes.
    bitmapBytes = int((columns.size() + 7) / 8);
    for (auto &m : masks)
        m.assign(size_t(words), 0);
    // Each part has a mask with the bits of its columns. Int32 in columns 0 and 3 gives the mask
    // 1001 in binary, and masking the presence bits with it leaves only those to count.
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].part != None)
            masks[columns[i].part][i / 64] |= quint64(1) << (i % 64);
}

// ---------------------------------------------------------------- arena

namespace {
// A large result's rows fill chunks of 2 MB, mapped on their own so that
// memory is not held by the C heap's arenas. They are not advised as huge
// pages: each fresh huge page is cleared whole on its first touch, which
// measured far slower (+60 % on opening 300 000 rows) than faulting small
// pages in as the rows fill them.
constexpr size_t kLargeChunk = size_t(2) << 20;
// Emptied chunks kept mapped for the next arena, up to this much. The first
// write to a fresh page is what a large open paid most for on this virtual
// machine (about 5 ms a megabyte, against 0.1 ms to write a page again; a
// fresh mapping, MAP_POPULATE or MADV_FREE pages alike), so a dataset
// opened again, or another after it, fills pages already in place.
constexpr size_t kSpareBytes = size_t(128) << 20;

// Shared by all arenas of the process, so the list is touched only under the mutex.
struct SpareChunks {
    std::mutex mutex;
    std::vector<uchar *> chunks;  // of kLargeChunk bytes each
};

SpareChunks &spares()
{
    static SpareChunks *s = new SpareChunks;  // never destroyed: arenas may outlive statics
    return *s;
}

// A mapping of size bytes (a kept one when there is one), or null.
uchar *mapChunk(size_t size)
{
    // Only chunks of the standard size are kept and taken again. Such a chunk still holds the
    // bytes of earlier rows, so its user must write all it later reads.
    if (size == kLargeChunk) {
        SpareChunks &s = spares();
        std::lock_guard lock(s.mutex);
        if (!s.chunks.empty()) {
            uchar *c = s.chunks.back();
            s.chunks.pop_back();
            return c;
        }
    }
    void *m = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return m == MAP_FAILED ? nullptr : static_cast<uchar *>(m);
}

void unmapChunk(uchar *data, size_t size)
{
    if (size == kLargeChunk) {
        SpareChunks &s = spares();
        std::lock_guard lock(s.mutex);
        // Keeps up to 128 / 2 = 64 chunks; further ones go back to the system.
        if (s.chunks.size() * kLargeChunk < kSpareBytes) {
            s.chunks.push_back(data);
            return;
        }
    }
    ::munmap(data, size);
}
} // namespace

// Counts chunks mapped for living arenas. Spare chunks and those from malloc are not in it.
std::atomic<qint64> RowArena::mappedBytes_{0};

qint64 RowArena::spareBytes()
{
    SpareChunks &s = spares();
    std::lock_guard lock(s.mutex);
    return qint64(s.chunks.size() * kLargeChunk);
}

uchar *RowArena::allocate(size_t bytes)
{
    // Rounds up to a multiple of 4 (65 becomes 68), which leaves the low bits of every block's
    // address zero for the tags PackedRow keeps in its pointer.
    bytes = (bytes + 3) & ~size_t(3);
    // What is left of the old chunk is given up; a row is never split between chunks.
    if (bytes > left_) {
        // A row larger than the usual chunk gets a chunk of its own size.
        Chunk c{nullptr, std::max(bytes, chunkSize_), false};
        if (c.size >= kLargeChunk) {
            // Rounds up to whole chunks of 2 MB: 3 MB become 4.
            c.size = (c.size + kLargeChunk - 1) & ~(kLargeChunk - 1);
            c.data = mapChunk(c.size);
            c.mapped = c.data != nullptr;
            if (c.mapped)
                mappedBytes_ += qint64(c.size);
        }
        // Small chunks come from malloc, and so does a large one that could not be mapped;
        // `mapped` stays false and clear then uses free.
        if (!c.data) {
            c.data = static_cast<uchar *>(std::malloc(c.size));
            if (!c.data)
                throw std::bad_alloc();
        }
        chunks_.push_back(c);
        next_ = c.data;
        left_ = c.size;
        // Doubling keeps a small result small while a large one soon reaches chunks of 2 MB.
        chunkSize_ = std::min(chunkSize_ * 2, kLargeChunk);
    }
    uchar *p = next_;
    next_ += bytes;
    left_ -= bytes;
    return p;
}

// Ends all blocks given out at once. PackedRows that borrow from this arena must not be read
// afterwards.
void RowArena::clear()
{
    for (const Chunk &c : chunks_) {
        if (c.mapped) {
            unmapChunk(c.data, c.size);
            // Taken off also when the chunk goes to the spare list, which spareBytes counts.
            mappedBytes_ -= qint64(c.size);
        } else
            std::free(c.data);
    }
    chunks_.clear();
    next_ = nullptr;
    left_ = 0;
    chunkSize_ = 1024;
}

// ---------------------------------------------------------------- reading

void PackedRow::clear()
{
    // Three kinds of ownership: a loose Row is deleted, a block from malloc is freed, and a
    // borrowed block is left to its arena or packer.
    if (p_ & kLoose)
        delete reinterpret_cast<Row *>(p_ & ~kTags);
    else if (p_ && !(p_ & kBorrowed))
        std::free(reinterpret_cast<void *>(p_));
    p_ = 0;
}

QVariant PackedRow::value(int column, const RowLayout &layout) const
{
    // A row without a block reads as NULL in each column.
    if (!p_)
        return {};
    // A loose row answers from its own values; the layout is not used for it.
    if (p_ & kLoose)
        return reinterpret_cast<const Row *>(p_ & ~kTags)->value(column);
    if (column < 0 || column >= layout.count())
        return {};
    const BlockReader r(block(), layout);
    if (!r.present(column))
        return {};
    const RowLayout::Column &c = layout.columns[size_t(column)];
    if (c.part == RowLayout::Var) {
        quint32 bytes = 0, flags = 0;
        const uchar *d = r.var(column, bytes, flags);
        return varValue(c, d, bytes, flags);
    }
    if (c.part == RowLayout::None)
        return {};
    return fixedValue(c, r.fixedSlot(c.part, column));
}

// False means the number cannot be had this way (no block, a loose row, another type) and the
// caller has to ask otherwise. NULL is an answer: true with 0.
bool PackedRow::integer(int column, const RowLayout &layout, qint64 &out) const
{
    if (!p_ || (p_ & kLoose) || column < 0 || column >= layout.count())
        return false;
    const RowLayout::Slot slot = layout.columns[size_t(column)].slot;
    if (slot != RowLayout::Slot::Int32 && slot != RowLayout::Slot::Int64)
        return false;
    const BlockReader r(block(), layout);
    if (!r.present(column)) {
        out = 0;
        return true;
    }
    const uchar *v = r.fixedSlot(layout.columns[size_t(column)].part, column);
    out = slot == RowLayout::Slot::Int64 ? get<qint64>(v) : get<qint32>(v);
    return true;
}

PackedRow::Text PackedRow::text(int column, const RowLayout &layout) const
{
    Text t;
    texts(&column, 1, layout, &t);
    return t;
}

// Reads the presence bits once for all columns asked, which is what it gains over calls of text
// one by one.
void PackedRow::texts(const int *columns, int count, const RowLayout &layout, Text *out) const
{
    if (!p_ || (p_ & kLoose)) {
        for (int i = 0; i < count; ++i)
            out[i] = Text{};
        return;
    }
    const BlockReader r(block(), layout);
    for (int i = 0; i < count; ++i) {
        const int column = columns[i];
        Text &t = out[i];
        t = Text{};
        // Such a column keeps the default Text, which differs from the kind Null given for an
        // absent value.
        if (column < 0 || column >= layout.count() || layout.columns[size_t(column)].slot != RowLayout::Slot::Text)
            continue;
        if (!r.present(column)) {
            t.kind = Text::Null;
            continue;
        }
        quint32 bytes = 0, flags = 0;
        // Points into the block, without a copy: the Text is good only while the row's block
        // stays.
        t.data = r.var(column, bytes, flags);
        if (flags & kNullText) {
            t.kind = Text::NullString;
        } else if (flags & kWideText) {
            t.kind = Text::Wide;
            t.length = qsizetype(bytes / 2);
        } else {
            t.kind = Text::Narrow;
            t.length = qsizetype(bytes);
        }
    }
}

PackedRow::Reader::Reader(const PackedRow &row, const RowLayout &layout) { reset(row, layout); }

// Works out the start of each part once, so several values of a row can be read cheaply. The block
// and the layout are kept by pointer and have to outlive the reader's use.
void PackedRow::Reader::reset(const PackedRow &row, const RowLayout &layout)
{
    b_ = nullptr;
    // The reader's own words hold 256 columns. For a wider layout, and for an empty or loose row,
    // b_ stays null and the values have to be read another way.
    if (!row.p_ || (row.p_ & kLoose) || layout.words > 4)
        return;
    const BlockReader r(row.block(), layout);
    b_ = r.b;
    layout_ = &layout;
    // Copied, because r and its words end with this call.
    std::copy(r.words, r.words + layout.words, words_);
    wideEnds_ = r.wideEnds();
    base_[RowLayout::Var] = r.endsBase();
    size_t off = base_[RowLayout::Var] + (wideEnds_ ? 4 : 2) * size_t(r.countPart(RowLayout::Var));
    for (int p = RowLayout::Eight; p < RowLayout::Var; ++p) {
        base_[p] = off;
        off += kPartSize[p] * size_t(r.countPart(p));
    }
}

// Same count as BlockReader::countBefore, on the words copied by reset.
int PackedRow::Reader::before(int part, int column) const
{
    const quint64 *m = layout_->masks[part].data();
    const int w = column >> 6;
    int n = 0;
    for (int i = 0; i < w; ++i)
        n += popcount64(words_[i] & m[i]);
    if (const int bit = column & 63)
        n += popcount64(words_[w] & m[w] & ((quint64(1) << bit) - 1));
    return n;
}

// The column must be present and of a fixed part. For an absent one the count would lead to the
// slot of the next present value.
const uchar *PackedRow::Reader::fixed(int column) const
{
    const int part = layout_->columns[size_t(column)].part;
    return b_ + base_[part] + kPartSize[part] * size_t(before(part, column));
}

qint64 PackedRow::Reader::integer(int column) const
{
    const uchar *p = fixed(column);
    // Every slot but Int64 is read as four bytes, so this is for integer columns.
    return slot(column) == RowLayout::Slot::Int64 ? get<qint64>(p) : get<qint32>(p);
}

double PackedRow::Reader::real(int column) const { return get<double>(fixed(column)); }

Numeric PackedRow::Reader::numeric(int column) const
{
    return Numeric(get<qint64>(fixed(column)), layout_->columns[size_t(column)].scale);
}

qint32 PackedRow::Reader::julianDay(int column) const { return get<qint32>(fixed(column)); }

// Follows the same arithmetic as BlockReader::varAt; a change of the ends or their flags has to be
// made in both and in writeOut.
PackedRow::Text PackedRow::Reader::text(int column) const
{
    Text t;
    if (!present(column)) {
        t.kind = Text::Null;
        return t;
    }
    const uchar *head = b_ + 1 + layout_->bitmapBytes;
    const uchar *ends = head + (wideEnds_ ? 4 : 2);
    const int k = before(RowLayout::Var, column);
    quint32 start = 0, end = 0, flags = 0;
    if (wideEnds_) {
        start = k == 0 ? 0 : get<quint32>(ends + 4 * size_t(k - 1)) & kEndMask;
        const quint32 e = get<quint32>(ends + 4 * size_t(k));
        end = e & kEndMask;
        flags = e & ~kEndMask;
    } else {
        start = k == 0 ? 0 : get<quint16>(ends + 2 * size_t(k - 1)) & kShortMax;
        const quint16 e = get<quint16>(ends + 2 * size_t(k));
        end = e & kShortMax;
        flags = (e & kShortNull ? kNullText : 0) | (e & kShortWide ? kWideText : 0);
    }
    const size_t dataStart = wideEnds_ ? get<quint32>(head) : get<quint16>(head);
    t.data = b_ + dataStart + start;
    if (flags & kNullText) {
        t.kind = Text::NullString;
    } else if (flags & kWideText) {
        t.kind = Text::Wide;
        t.length = qsizetype((end - start) / 2);
    } else {
        t.kind = Text::Narrow;
        t.length = qsizetype(end - start);
    }
    return t;
}

QString PackedRow::toString(const Text &t)
{
    // An absent value and a stored null string both give a null QString; an empty narrow text
    // gives one that is empty but not null.
    switch (t.kind) {
    case Text::Narrow:
        return t.length == 0 ? QString::fromLatin1("", 0) : narrowString(t.data, t.length);
    case Text::Wide: {
        QString s(t.length, Qt::Uninitialized);
        std::memcpy(s.data(), t.data, size_t(t.length) * 2);
        return s;
    }
    default:
        return QString();
    }
}

Row PackedRow::unpack(const RowLayout &layout) const
{
    if (p_ & kLoose)
        return *reinterpret_cast<const Row *>(p_ & ~kTags);
    // Has as many values as the layout, also when a shorter row was packed; the rest are invalid
    // variants.
    Row out(layout.count());
    if (!p_)
        return out;
    // One pass over the block: each part's present columns are stored in
    // column order, so their slots follow one another.
    const BlockReader r(block(), layout);
    size_t at[RowLayout::Var];
    r.fixedBases(at);
    int texts = 0;
    for (int i = 0; i < layout.count(); ++i) {
        if (!r.present(i))
            continue;
        const RowLayout::Column &c = layout.columns[size_t(i)];
        if (c.part == RowLayout::Var) {
            quint32 bytes = 0, flags = 0;
            // Counts only texts and blobs that are present, as their ends are stored without gaps.
            const uchar *d = r.varAt(texts++, bytes, flags);
            out[i] = varValue(c, d, bytes, flags);
        } else if (c.part != RowLayout::None) {
            out[i] = fixedValue(c, r.b + at[c.part]);
            at[c.part] += kPartSize[c.part];
        }
    }
    return out;
}

// A check to make once for a statement before its rows go through packRaw. The layout may have
// further columns behind the fetched ones.
bool PackedRow::rawFits(const QVector<RawColumn> &columns, const RowLayout &layout)
{
    if (columns.size() > layout.count())
        return false;
    for (int i = 0; i < columns.size(); ++i) {
        const RowLayout::Slot slot = rawSlot(columns[i]);
        const RowLayout::Column &c = layout.columns[size_t(i)];
        if (slot == RowLayout::Slot::Any || slot != c.slot)
            return false;
        // The layout's scale is positive, the raw one negative: 2 has to meet -2, or the unscaled
        // numbers would be read with a wrong point.
        if (slot == RowLayout::Slot::Numeric && c.scale != -columns[i].scale)
            return false;
    }
    return true;
}

// Packs a fetched row without making variants. On false `out` is unchanged, and the caller can
// take the way through values.
bool PackedRow::packRaw(const char *buffer, const QVector<RawColumn> &columns, const Row *tail,
                        const RowLayout &layout, PackedRow &out)
{
    // One packer a thread, made again when the layout changes.
    thread_local std::unique_ptr<RowPacker> packer;
    // Keeping the packer saves allocating its buffers for each row.
    if (!packer || packer->layout().columns != layout.columns)
        packer = std::make_unique<RowPacker>(layout);
    if (columns.size() > layout.count())
        return false;
    packer->planRaw(columns);
    packer->reset();
    if (!packer->stageRaw(buffer))
        return false;
    // The tail is indexed like the whole row: its values are taken from the first column behind
    // the fetched ones, and those before are not looked at.
    if (tail && !packer->stageValues(*tail, int(columns.size())))
        return false;
    return packer->finish(out, nullptr);
}

PackedRow PackedRow::pack(const Row &row, const RowLayout &layout, RowArena *arena)
{
    PackedRow out;
    // Packing is refused when the row would not come back exactly as it is; then a full copy is
    // kept behind the kLoose tag. Reading works for both forms.
    if (row.size() <= layout.count()) {
        RowPacker packer(layout);
        if (packer.stageValues(row, 0) && packer.finish(out, arena))
            return out;
    }
    out.p_ = reinterpret_cast<std::uintptr_t>(new Row(row)) | kLoose;
    return out;
}

// ---------------------------------------------------------------- packing

RowPacker::RowPacker(const RowLayout &layout) : layout_(layout)
{
    int counts[RowLayout::kParts] = {0, 0, 0, 0};
    for (const RowLayout::Column &c : layout.columns)
        if (c.part != RowLayout::None)
            ++counts[c.part];
    // Room for a row with each column present, so the fixed parts need not grow while staging.
    for (int p = 0; p < 3; ++p)
        fixed_[p].resize(kPartSize[p] * size_t(counts[p]));
    ends_.resize(size_t(counts[RowLayout::Var]));
    present_.assign(size_t(layout.words), 0);
    data_.resize(256);
}

// Forgets the staged row but keeps the buffers. Without it the next row would be added to the
// values of the last one.
void RowPacker::reset()
{
    std::fill(present_.begin(), present_.end(), 0);
    used_[0] = used_[1] = used_[2] = 0;
    varCount_ = 0;
    dataUsed_ = 0;
}

// Columns have to be staged in ascending order: values are appended to their part, while a reader
// finds them by counting the columns before.
void RowPacker::put(int column, const void *value)
{
    switch (layout_.columns[size_t(column)].part) {
    case RowLayout::Eight: put8(column, value); break;
    case RowLayout::Four: put4(column, value); break;
    case RowLayout::One: put1(column, *static_cast<const uchar *>(value)); break;
    default: break;
    }
}

// Reserves without taking: the space counts only when putVar moves dataUsed_, so a caller may ask
// for the worst case. The next call may move the buffer and end the pointer.
uchar *RowPacker::reserveData(size_t bytes)
{
    if (dataUsed_ + bytes > data_.size())
        data_.resize(std::max(data_.size() * 2, dataUsed_ + bytes));
    return data_.data() + dataUsed_;
}

void RowPacker::putVar(int column, size_t bytes, quint32 flags)
{
    present_[size_t(column / 64)] |= quint64(1) << (column % 64);
    dataUsed_ += bytes;
    // The end is the running sum of all bytes so far. The limit keeps the cast to 32 bits from
    // wrapping; a row that reaches it is refused by writeOut, which tests dataUsed_ itself.
    ends_[varCount_++] = quint32(std::min<size_t>(dataUsed_, kEndMask + 1)) | flags;
}

// Turns column types into simple operations once, so stageRaw has no types to work out for each
// row. There must not be more columns than the layout has; packRaw checks that first.
void RowPacker::planRaw(const QVector<RawColumn> &columns)
{
    using S = RowLayout::Slot;
    plan_.clear();
    for (int i = 0; i < columns.size(); ++i) {
        const RawColumn &c = columns[i];
        const bool numeric = layout_.columns[size_t(i)].slot == S::Numeric;
        RawOp o;
        o.column = i;
        o.offset = c.offset;
        o.nullOffset = c.nullOffset;
        switch (c.type) {
        case SQL_SHORT: o.op = numeric ? RawOp::ShortToNumeric : RawOp::ShortToInt; break;
        case SQL_LONG: o.op = numeric ? RawOp::LongToNumeric : RawOp::Long; break;
        // Taken over as eight bytes unchanged: a 64-bit number with a scale is stored unscaled
        // too, so it needs no case of its own.
        case SQL_INT64: case SQL_DOUBLE: case SQL_D_FLOAT: o.op = RawOp::Eight; break;
        case SQL_FLOAT: o.op = RawOp::Float; break;
        case SQL_TYPE_DATE: o.op = RawOp::Date; break;
        case SQL_TYPE_TIME: o.op = RawOp::Time; break;
        case SQL_TIMESTAMP: o.op = RawOp::Timestamp; break;
        case SQL_BOOLEAN: o.op = RawOp::Bool; break;
        case SQL_VARYING: o.op = RawOp::Varying; break;
        // Fixed-length text does not carry its length in the buffer, unlike SQL_VARYING, so the
        // plan keeps it.
        case SQL_TEXT: o.op = RawOp::Char; o.length = c.length; break;
        default: o.op = RawOp::Unsupported; break;
        }
        plan_.push_back(o);
    }
}

bool RowPacker::stageText(int column, const uchar *s, qsizetype len, bool fixedChar)
{
    // Enough for the wide form, the longer of the two; the narrow try and the wide one write to
    // the same place.
    uchar *out = reserveData(size_t(len) * 2);
    qsizetype n = utf8ToNarrow(s, len, out);
    quint32 flags = 0;
    if (n == -2)
        return false;
    if (n == -1) {
        n = utf8ToWide(s, len, out);
        if (n < 0)
            return false;
        // Fixed-length columns are padded with spaces, which are cut off. Here n still counts
        // units and becomes bytes below.
        if (fixedChar)
            while (n > 0 && get<char16_t>(out + 2 * (n - 1)) == u' ')
                --n;
        n *= 2;
        flags = kWideText;
    } else if (fixedChar) {
        while (n > 0 && out[n - 1] == ' ')
            --n;
    }
    putVar(column, size_t(n), flags);
    return true;
}

bool RowPacker::stageRaw(const char *buffer)
{
    for (const RawOp &o : plan_) {
        // A non-zero indicator means NULL: nothing is staged, and the absent presence bit says so.
        if (get<short>(reinterpret_cast<const uchar *>(buffer + o.nullOffset)) != 0)
            continue;
        const uchar *p = reinterpret_cast<const uchar *>(buffer + o.offset);
        switch (o.op) {
        case RawOp::Long: put4(o.column, p); break;
        case RawOp::ShortToInt: {
            const qint32 x = get<short>(p);
            put4(o.column, &x);
            break;
        }
        case RawOp::ShortToNumeric: {
            // Widened with its sign; the scale stays in the layout.
            const qint64 x = get<short>(p);
            put8(o.column, &x);
            break;
        }
        case RawOp::LongToNumeric: {
            const qint64 x = get<qint32>(p);
            put8(o.column, &x);
            break;
        }
        case RawOp::Eight: put8(o.column, p); break;
        case RawOp::Float: {
            const double d = get<float>(p);
            put8(o.column, &d);
            break;
        }
        case RawOp::Date: {
            // Moves the day count to Julian days: day 1, 18.11.1858, becomes 2400002.
            const qint32 d = qint32(get<qint32>(p) + kJulianOfIscEpoch);
            put4(o.column, &d);
            break;
        }
        case RawOp::Time: {
            // The database counts time in tenths of a millisecond: 327000000 / 10 = 32700000 ms is
            // 9:05:00. The last digit is dropped.
            const qint32 ms = qint32(get<quint32>(p) / 10);
            put4(o.column, &ms);
            break;
        }
        case RawOp::Timestamp: {
            const qint32 v[2] = {qint32(get<qint32>(p) + kJulianOfIscEpoch), qint32(get<quint32>(p + 4) / 10)};
            put8(o.column, v);
            break;
        }
        case RawOp::Bool: put1(o.column, *p ? 1 : 0); break;
        case RawOp::Varying:
            // A two-byte length stands before the text.
            if (!stageText(o.column, p + 2, get<unsigned short>(p), false))
                return false;
            break;
        case RawOp::Char:
            if (!stageText(o.column, p, qsizetype(o.length), true))
                return false;
            break;
        case RawOp::Unsupported:
            return false;
        }
    }
    return true;
}

// Takes over the first `count` columns of a block without decoding them. The block must have been
// packed with an equal layout, as its bytes are read by this packer's.
bool RowPacker::stagePacked(const PackedRow &row, int count)
{
    if (!row.isPacked())
        return false;
    const BlockReader r(row.block(), layout_);
    count = std::min(count, layout_.count());
    for (int i = 0; i < count; ++i) {
        if (!r.present(i))
            continue;
        const RowLayout::Part part = layout_.columns[size_t(i)].part;
        if (part == RowLayout::Var) {
            quint32 bytes = 0, flags = 0;
            const uchar *from = r.var(i, bytes, flags);
            uchar *out = reserveData(bytes);
            if (bytes)
                std::memcpy(out, from, bytes);
            // The flags go along, so a null text stays null and wide text is not taken for narrow.
            putVar(i, bytes, flags);
        } else if (part != RowLayout::None) {
            put(i, r.fixedSlot(part, i));
        }
    }
    return true;
}

bool RowPacker::stageValues(const Row &row, int from)
{
    using S = RowLayout::Slot;
    const int n = layout_.count();
    // A longer row has values without a column; refusing it keeps them from being lost.
    if (row.size() > n)
        return false;
    for (int i = from; i < n; ++i) {
        if (i >= row.size())
            break;
        const QVariant &v = row.at(i);
        // An invalid variant is NULL and is stored as an absent bit.
        if (!v.isValid())
            continue;
        const RowLayout::Column &c = layout_.columns[size_t(i)];
        // No conversion is made: a value of a neighbouring type, such as an int in a 64-bit
        // column, would come back with another type, so the row is refused.
        if (v.metaType().id() != metaTypeOf(c.slot))
            return false;
        const void *d = v.constData();
        switch (c.slot) {
        case S::Any: return false;
        case S::Int32: { const qint32 x = *static_cast<const int *>(d); put(i, &x); break; }
        case S::Int64: { const qint64 x = *static_cast<const qlonglong *>(d); put(i, &x); break; }
        case S::Double: put(i, d); break;
        case S::Numeric: {
            const Numeric &x = *static_cast<const Numeric *>(d);
            // The block keeps no scale, so 1.5 in a column of scale 2 would be read back as 0.15.
            if (x.scale != c.scale)
                return false;
            put(i, &x.value);
            break;
        }
        case S::Bool: { const uchar b = *static_cast<const bool *>(d) ? 1 : 0; put(i, &b); break; }
        case S::Date: {
            const QDate &x = *static_cast<const QDate *>(d);
            // An invalid date inside a valid variant has no form in the block, nor has a day
            // beyond 32 bits.
            if (!x.isValid() || !fitsInt32(x.toJulianDay()))
                return false;
            const qint32 j = qint32(x.toJulianDay());
            put(i, &j);
            break;
        }
        case S::Time: {
            const QTime &x = *static_cast<const QTime *>(d);
            if (!x.isValid())
                return false;
            const qint32 ms = x.msecsSinceStartOfDay();
            put(i, &ms);
            break;
        }
        case S::DateTime: {
            const QDateTime &x = *static_cast<const QDateTime *>(d);
            // Times of another time specification are refused, as reading gives local time.
            if (!x.isValid() || x.timeSpec() != Qt::LocalTime || !fitsInt32(x.date().toJulianDay()))
                return false;
            const qint32 pair[2] = {qint32(x.date().toJulianDay()), x.time().msecsSinceStartOfDay()};
            put(i, pair);
            break;
        }
        case S::Text: {
            const QString &s = *static_cast<const QString *>(d);
            uchar *out = reserveData(size_t(s.size()) * 2);
            // A null string is empty and therefore narrow: it takes no bytes, and the flag alone
            // tells it from an empty one.
            quint32 flags = s.isNull() ? kNullText : 0;
            size_t bytes;
            if (isNarrow(s)) {
                for (qsizetype k = 0; k < s.size(); ++k)
                    out[k] = uchar(narrowCode(s[k].unicode()));
                bytes = size_t(s.size());
            } else {
                flags |= kWideText;
                bytes = size_t(s.size()) * 2;
                std::memcpy(out, s.constData(), bytes);
            }
            putVar(i, bytes, flags);
            break;
        }
        case S::Bytes: {
            const QByteArray &a = *static_cast<const QByteArray *>(d);
            uchar *out = reserveData(size_t(a.size()));
            if (!a.isEmpty())
                std::memcpy(out, a.constData(), size_t(a.size()));
            putVar(i, size_t(a.size()), a.isNull() ? kNullText : 0);
            break;
        }
        }
    }
    return true;
}

bool RowPacker::writeOut(PackedRow &out, RowArena *arena, bool borrowed)
{
    if (dataUsed_ > kEndMask)
        return false;
    const size_t fixedBytes = used_[0] + used_[1] + used_[2];
    const size_t head = 1 + size_t(layout_.bitmapBytes);
    // Tried with short ends first. Five columns with three Int32 and texts of 3 and 5 bytes: 2 for
    // flags and bits, 2 for this number, 4 for the ends and 12 fixed put the data at 20, and the
    // block takes 28 bytes.
    size_t dataStart = head + 2 + 2 * size_t(varCount_) + fixedBytes;
    // Two bytes do not suffice when an end passes 16383 or the data start passes 65535; then the
    // start and all ends take four.
    const bool wideEnds = dataUsed_ > kShortMax || dataStart > 0xFFFF;
    if (wideEnds)
        dataStart = head + 4 + 4 * size_t(varCount_) + fixedBytes;
    const size_t total = dataStart + dataUsed_;
    if (total > kEndMask)
        return false;
    uchar *b;
    // Blocks in the arena or in scratch_ are marked borrowed, so PackedRow::clear does not free
    // them; only one from malloc belongs to the row.
    std::uintptr_t tag = PackedRow::kBorrowed;
    if (borrowed) {
        if (scratch_.size() < total)
            scratch_.resize(std::max(total, scratch_.size() * 2));
        b = scratch_.data();
    } else if (arena) {
        b = arena->allocate(total);
    } else {
        b = static_cast<uchar *>(std::malloc(total));
        if (!b)
            throw std::bad_alloc();
        tag = 0;
    }
    uchar *p = b;
    *p++ = wideEnds ? kWideEnds : 0;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    if (layout_.bitmapBytes > 0)
        std::memcpy(p, present_.data(), size_t(layout_.bitmapBytes));
#else
    for (int i = 0; i < layout_.bitmapBytes; ++i)
        p[i] = uchar(present_[size_t(i / 8)] >> (8 * (i % 8)));
#endif
    p += layout_.bitmapBytes;
    if (wideEnds) {
        const quint32 d = quint32(dataStart);
        std::memcpy(p, &d, 4);
        p += 4;
        if (varCount_ > 0)
            std::memcpy(p, ends_.data(), 4 * size_t(varCount_));
        p += 4 * size_t(varCount_);
    } else {
        const quint16 d = quint16(dataStart);
        std::memcpy(p, &d, 2);
        p += 2;
        for (int k = 0; k < varCount_; ++k) {
            // The staged ends have the flags in the two top bits of 32; the short form moves them
            // to the top bits of 16.
            const quint32 e = ends_[size_t(k)];
            const quint16 s = quint16((e & kShortMax) | (e & kNullText ? kShortNull : 0)
                                      | (e & kWideText ? kShortWide : 0));
            std::memcpy(p, &s, 2);
            p += 2;
        }
    }
    // An unused part may have no storage at all: memcpy from null is
    // undefined even for no bytes.
    for (int part = 0; part < 3; ++part) {
        if (used_[part] > 0)
            std::memcpy(p, fixed_[part].data(), used_[part]);
        p += used_[part];
    }
    // The bytes come last, exactly at dataStart, after the parts whose sizes were summed above.
    if (dataUsed_)
        std::memcpy(p, data_.data(), dataUsed_);
    // The old content goes only now, after all that can fail, so a refused row leaves `out` as it
    // was.
    out.clear();
    out.p_ = reinterpret_cast<std::uintptr_t>(b) | tag;
    return true;
}

// Shows the staged values as a row without allocating a block for it. The row lies in scratch_, so
// it is good until the next preview; values staged later are not in it. When the row cannot be
// written, it is empty.
const PackedRow &RowPacker::preview()
{
    if (!writeOut(preview_, nullptr, true))
        preview_.clear();
    return preview_;
}

// Leaves the staged values in place, so a row may be previewed first and then finished; reset
// clears them for the next.
bool RowPacker::finish(PackedRow &out, RowArena *arena) { return writeOut(out, arena, false); }

} // namespace platform::db
