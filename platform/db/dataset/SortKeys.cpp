/*
 * Turns the sort fields of a list of rows into byte strings and puts the row numbers in the order
 * of those strings. The keys lie end to end in one buffer, written by build() or by the caller
 * between start() and endRow(), and the offsets beside it tell where one stops and the next
 * begins. Sorting works on small entries holding the head of a key and its row number, and goes
 * back to the buffer when two heads are equal. A list may be sorted in one go by order(), or batch
 * by batch with sortRows(), which leaves sorted runs for order() to merge.
 */
#include "platform/db/dataset/SortKeys.h"

#include "platform/db/Value.h"
#include "platform/db/dataset/ValueOrder.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace platform::db {

namespace {

// What a part's values are; a part takes the kind of its first non-NULL value.
enum class Kind { None, Text, Integral, Numeric, Double, Date, DateTime, Time };

// Writes scale for a Numeric and leaves it alone otherwise, so with the caller's initial 0 the
// scale check in build() passes for the other kinds.
Kind kindOf(const QVariant &v, int &scale)
{
    switch (v.metaType().id()) {
    case QMetaType::QString:
        return Kind::Text;
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
    case QMetaType::ULongLong: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Bool:
        return Kind::Integral;
    case QMetaType::Double: case QMetaType::Float:
        return Kind::Double;
    case QMetaType::QDate:
        return Kind::Date;
    case QMetaType::QDateTime:
        return Kind::DateTime;
    case QMetaType::QTime:
        return Kind::Time;
    default:
        if (v.metaType().id() == qMetaTypeId<Numeric>()) {
            scale = v.value<Numeric>().scale;
            return Kind::Numeric;
        }
        return Kind::None;
    }
}

// Highest byte first, so that memcmp orders the bytes as the numbers: 255 ends in 00 FF and 256 in
// 01 00.
void appendUnsigned(QByteArray &out, quint64 u)
{
    char b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = char(u >> (56 - 8 * i));
    out.append(b, 8);
}

// Flipping the sign bit moves negative numbers below the others: -1 becomes 7F FF … FF and 0
// becomes 80 00 … 00.
void appendSigned(QByteArray &out, qint64 v) { appendUnsigned(out, quint64(v) ^ (quint64(1) << 63)); }

// False when the value does not fit the part's kind.
bool appendValue(QByteArray &out, const QVariant &v, Kind kind, bool ci)
{
    switch (kind) {
    case Kind::Text:
        ValueOrder::appendTextKey(out, v.toString(), ci);
        return true;
    case Kind::Integral:
        appendSigned(out, v.toLongLong());
        return true;
    case Kind::Numeric:
        // The scale is not in the key, which works because build() accepts a single scale per
        // part.
        appendSigned(out, v.value<Numeric>().value);
        return true;
    case Kind::Double: {
        double d = v.toDouble();
        if (std::isnan(d))
            return false;
        if (d == 0)
            d = 0;  // -0 equals 0
        quint64 u;
        std::memcpy(&u, &d, 8);
        // A larger magnitude means a smaller negative number, so negatives have all their bits
        // inverted, while the rest just get the top bit set. 1.0 goes from 3FF0… to BFF0…, and
        // -1.0 from BFF0… to 400F…, below it.
        appendUnsigned(out, (u >> 63) ? ~u : (u | (quint64(1) << 63)));
        return true;
    }
    case Kind::Date: {
        const QDate d = v.toDate();
        if (!d.isValid())
            return false;
        appendSigned(out, d.toJulianDay());
        return true;
    }
    case Kind::DateTime: {
        const QDateTime d = v.toDateTime();
        if (!d.isValid())
            return false;
        // The instant is what counts: equal moments given in different time zones get equal keys.
        appendSigned(out, d.toMSecsSinceEpoch());
        return true;
    }
    case Kind::Time: {
        const QTime t = v.toTime();
        if (!t.isValid())
            return false;
        appendSigned(out, t.msecsSinceStartOfDay());
        return true;
    }
    case Kind::None:
        break;
    }
    return false;
}

} // namespace

void SortKeys::clear()
{
    bytes_.clear();
    end_ = 0;
    offsets_.clear();
    entries_ = {};
    spare_ = {};
    runEnds_.clear();
}

// The row count just reserves space; rows() follows the endRow() calls. The leading 0 lets key i
// run from offsets_[i] to offsets_[i + 1].
void SortKeys::start(int rows)
{
    clear();
    offsets_.reserve(size_t(rows) + 1);
    offsets_.push_back(0);
}

// Runs to the end of the buffer, so call it right after a part is appended, before the next one.
// The NULL marker is inverted too: 00 becomes FF and 01 becomes FE, which puts NULLs last in a
// descending part.
void SortKeys::invert(qsizetype from)
{
    char *b = bytes_.data();
    for (qsizetype i = from; i < bytes_.size(); ++i)
        b[i] = char(~uchar(b[i]));
}

bool SortKeys::build(int rows, const std::vector<Part> &parts,
                     const std::function<QVariant(int row, int part)> &value)
{
    start(rows);
    std::vector<Kind> kinds(parts.size(), Kind::None);
    std::vector<int> scales(parts.size(), 0);
    for (int r = 0; r < rows; ++r) {
        for (size_t p = 0; p < parts.size(); ++p) {
            const QVariant v = value(r, int(p));
            const qsizetype start = bytes_.size();
            if (!v.isValid() || v.isNull()) {
                bytes_.append('\0');
            } else {
                int scale = 0;
                const Kind k = kindOf(v, scale);
                if (k == Kind::None)
                    return clear(), false;
                // A key does not record its kind or scale, so values of two kinds in one part
                // would be compared as if they were alike; the first mismatch gives up the whole
                // build. NULLs never get here and fit a part of any kind.
                if (kinds[p] == Kind::None) {
                    kinds[p] = k;
                    scales[p] = scale;
                } else if (kinds[p] != k || scales[p] != scale) {
                    return clear(), false;
                }
                bytes_.append('\1');
                if (!appendValue(bytes_, v, k, parts[p].ci))
                    return clear(), false;
            }
            if (parts[p].desc)
                invert(start);
        }
        endRow();
    }
    return true;
}

// Loads the head as two big-endian numbers, so comparing them as integers equals comparing the
// bytes. A key shorter than 16 bytes is filled up with zeros: 01 80 gives a first number of
// 0x0180000000000000.
void SortKeys::makeEntries(Entry *out, size_t from, size_t to) const
{
    const uchar *base = reinterpret_cast<const uchar *>(bytes_.constData());
    for (size_t i = from; i < to; ++i) {
        const uchar *k = base + offsets_[i];
        const qsizetype len = std::min<qsizetype>(16, offsets_[i + 1] - offsets_[i]);
        quint64 h[2] = {0, 0};
        if (len == 16) {
            std::memcpy(h, k, 16);
            h[0] = qFromBigEndian(h[0]);
            h[1] = qFromBigEndian(h[1]);
        } else {
            for (qsizetype j = 0; j < 16; ++j)
                h[j / 8] = (h[j / 8] << 8) | (j < len ? k[j] : 0);
        }
        *out++ = {{h[0], h[1]}, int(i)};
    }
}

// A total order (the row numbers decide between equal keys), so that runs
// sorted apart and merged come out exactly as one sort would give them.
bool SortKeys::less(const Entry &a, const Entry &b) const
{
    if (a.head[0] != b.head[0])
        return a.head[0] < b.head[0];
    if (a.head[1] != b.head[1])
        return a.head[1] < b.head[1];
    const QByteArrayView x = key(a.row), y = key(b.row);
    // If one key ends within the head, equal heads mean the longer one has just zeros where the
    // other was padded, so the sizes below decide.
    if (x.size() > 16 && y.size() > 16) {
        const int c = std::memcmp(x.data() + 16, y.data() + 16, size_t(std::min(x.size(), y.size()) - 16));
        if (c != 0)
            return c < 0;
    }
    if (x.size() != y.size())
        return x.size() < y.size();
    return a.row < b.row;
}

void SortKeys::sortEntries(Entry *entries, size_t n, Entry *spare) const
{
    const auto less = [this](const Entry &a, const Entry &b) { return this->less(a, b); };
    // A long list: by the heads' bytes from the first (a byte all the keys
    // of a part share costs no move), each part on its own; parts that are
    // short, or past the heads, by comparing.
    constexpr size_t kCompareBelow = 48;
    if (n < kCompareBelow) {
        std::sort(entries, entries + n, less);
        return;
    }
    const auto byteOf = [](const Entry &e, int b) { return uchar(e.head[b / 8] >> (56 - 8 * (b % 8))); };
    struct Range {
        size_t from, count;
        int byte;
    };
    // A list of pending ranges takes the place of recursion; they do not overlap, so the order in
    // which they are handled is free.
    std::vector<Range> parts{{0, n, 0}};
    while (!parts.empty()) {
        const Range p = parts.back();
        parts.pop_back();
        Entry *a = entries + p.from;
        // At byte 16 the heads are used up and less() reads the rest of the keys. std::sort is not
        // stable, but the row numbers in less() leave no ties.
        if (p.count < kCompareBelow || p.byte == 16) {
            std::sort(a, a + p.count, less);
            continue;
        }
        size_t counts[256] = {};
        for (size_t i = 0; i < p.count; ++i)
            ++counts[byteOf(a[i], p.byte)];
        if (counts[byteOf(a[0], p.byte)] == p.count) {
            parts.push_back({p.from, p.count, p.byte + 1});
            continue;
        }
        size_t next[256];
        size_t at = 0;
        for (int d = 0; d < 256; ++d) {
            next[d] = at;
            // A group of one entry is already in its final place. Start positions are running
            // sums: counts 3, 0, 2 give 0, 3, 3.
            if (counts[d] > 1)
                parts.push_back({p.from + at, counts[d], p.byte + 1});
            at += counts[d];
        }
        for (size_t i = 0; i < p.count; ++i)
            spare[next[byteOf(a[i], p.byte)]++] = a[i];
        // Copied back before the next range is taken, since they all use spare from its beginning.
        std::memcpy(static_cast<void *>(a), spare, p.count * sizeof(Entry));
    }
}

// Needs at least two runs. With ends {100, 150, 180} it merges entries 100..149 with 150..179 and
// leaves {100, 180}.
void SortKeys::mergeLastRuns()
{
    const size_t k = runEnds_.size();
    const size_t from = k > 2 ? runEnds_[k - 3] : 0, middle = runEnds_[k - 2], to = runEnds_[k - 1];
    if (spare_.size() < to - from)
        spare_.resize(to - from);
    std::merge(entries_.begin() + qsizetype(from), entries_.begin() + qsizetype(middle),
               entries_.begin() + qsizetype(middle), entries_.begin() + qsizetype(to), spare_.begin(),
               [this](const Entry &a, const Entry &b) { return less(a, b); });
    std::copy(spare_.begin(), spare_.begin() + qsizetype(to - from), entries_.begin() + qsizetype(from));
    runEnds_.erase(runEnds_.end() - 2);
}

void SortKeys::sortRows()
{
    // Rows below entries_.size() are already in some run; without new rows no empty run is added.
    const size_t from = entries_.size(), to = size_t(rows());
    if (to <= from)
        return;
    entries_.resize(to);
    makeEntries(entries_.data() + from, from, to);
    if (spare_.size() < to - from)
        spare_.resize(to - from);
    sortEntries(entries_.data() + from, to - from, spare_.data());
    runEnds_.push_back(to);
    // Runs merged as they come to about the size of the one before: few
    // runs, each entry moved a few times.
    while (runEnds_.size() >= 2) {
        const size_t k = runEnds_.size();
        const size_t last = runEnds_[k - 1] - runEnds_[k - 2];
        const size_t before = runEnds_[k - 2] - (k > 2 ? runEnds_[k - 3] : 0);
        // With runs of 1000, 300 and 200, 300 is not above 400, so they become 500; 1000 is not
        // above 1000 either, so one run of 1500 remains.
        if (before > 2 * last)
            break;
        mergeLastRuns();
    }
}

std::vector<int> SortKeys::order()
{
    const size_t n = size_t(rows());
    std::vector<int> out(n);
    if (runEnds_.empty()) {
        // All at once: no copy of the entries kept.
        const auto entries = std::make_unique_for_overwrite<Entry[]>(n);
        makeEntries(entries.get(), 0, n);
        if (n >= 2) {
            const auto spare = std::make_unique_for_overwrite<Entry[]>(n);
            sortEntries(entries.get(), n, spare.get());
        }
        for (size_t i = 0; i < n; ++i)
            out[i] = entries[i].row;
        return out;
    }
    // Rows keyed after the last sortRows() call still need a run of their own.
    sortRows();
    while (runEnds_.size() > 2)
        mergeLastRuns();
    // The last two runs merged straight into the row numbers.
    const Entry *a = entries_.data(), *aEnd = a + runEnds_.front(), *b = aEnd, *bEnd = entries_.data() + n;
    int *o = out.data();
    // With a single run b starts at its end, so this loop is skipped and the next one copies
    // everything.
    while (a != aEnd && b != bEnd)
        *o++ = less(*b, *a) ? (b++)->row : (a++)->row;
    for (; a != aEnd; ++a)
        *o++ = a->row;
    for (; b != bEnd; ++b)
        *o++ = b->row;
    return out;
}

} // namespace platform::db
