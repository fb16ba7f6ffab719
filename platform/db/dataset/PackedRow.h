#pragma once
// A stored row of a ClientDataSet in one block that holds only the values
// the row has: a bit per column says whether it has one, then the numbers
// and dates of the present columns (eight-byte ones, then four-byte ones,
// then flags), then the ends of the present texts and blobs and their
// bytes (one byte a character for Russian and ASCII text, UTF-16
// otherwise). A column's place follows from the bits before it, so a
// register of 90 columns of which a dozen are filled takes about what
// those dozen hold. A row whose values are not of the column's type keeps
// its QVariants as they are, so reading gives back exactly what was stored.
//
// The rows a dataset fetches live in its arena and go with it; a row
// packed on its own (an edit, an insert) owns its block.

#include "platform/db/Statement.h"
#include "platform/db/Value.h"

#include <QByteArray>
#include <QVariant>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace platform::db {

struct RowLayout {
    enum class Slot : quint8 { Any, Int32, Int64, Double, Numeric, Date, Time, DateTime, Bool, Text, Bytes };
    // Where a present value goes: by its size, texts and blobs last.
    enum Part : quint8 { Eight, Four, One, Var, None, kParts = None };
    struct Column {
        Slot slot = Slot::Any;
        Part part = None;
        int scale = 0;  // Numeric
        friend bool operator==(const Column &, const Column &) = default;
    };
    std::vector<Column> columns;
    int words = 0;                   // 64-bit words of the presence bits
    int bitmapBytes = 0;
    std::vector<quint64> masks[kParts];  // the columns of each part, by word

    void add(FieldType type, int scale);
    void finish();  // after the last add
    int count() const { return int(columns.size()); }
};

// Blocks of many rows in few allocations; freed all at once.
class RowArena {
public:
    RowArena() = default;
    ~RowArena() { clear(); }
    RowArena(const RowArena &) = delete;
    RowArena &operator=(const RowArena &) = delete;
    uchar *allocate(size_t bytes);  // 4-byte aligned
    void clear();
    // What every arena holds in its own mappings (outside the C heap's count).
    static qint64 mappedBytes() { return mappedBytes_; }
    // Emptied chunks kept mapped for later arenas (in no arena's count).
    static qint64 spareBytes();

private:
    struct Chunk {
        uchar *data;
        size_t size;
        bool mapped;
    };
    std::vector<Chunk> chunks_;
    static std::atomic<qint64> mappedBytes_;
    uchar *next_ = nullptr;
    size_t left_ = 0;
    size_t chunkSize_ = 1024;
};

class PackedRow {
public:
    PackedRow() = default;
    ~PackedRow() { clear(); }
    PackedRow(PackedRow &&o) noexcept : p_(o.p_) { o.p_ = 0; }
    PackedRow &operator=(PackedRow &&o) noexcept
    {
        if (this != &o) {
            clear();
            p_ = o.p_;
            o.p_ = 0;
        }
        return *this;
    }
    PackedRow(const PackedRow &) = delete;
    PackedRow &operator=(const PackedRow &) = delete;

    // Into an arena when one is given, else into a block of its own.
    static PackedRow pack(const Row &row, const RowLayout &layout, RowArena *arena = nullptr);
    // Whether rows of these columns can go from the client library's row
    // buffer straight into this layout (no blobs, octets or character set
    // NONE, each column in the slot the fetch's value would take).
    static bool rawFits(const QVector<RawColumn> &columns, const RowLayout &layout);

    // A row straight from the row buffer, the columns after the raw ones
    // taken from `tail` (by column number; NULL when absent). False when a
    // value does not fit (text that is not valid UTF-8, a tail value of
    // another type); the caller then packs the converted row.
    static bool packRaw(const char *buffer, const QVector<RawColumn> &columns, const Row *tail,
                        const RowLayout &layout, PackedRow &out);

    bool isEmpty() const { return p_ == 0; }
    void clear();
    QVariant value(int column, const RowLayout &layout) const;
    Row unpack(const RowLayout &layout) const;
    bool isPacked() const { return p_ != 0 && !(p_ & kLoose); }

    // An integer column's value without a QVariant, 0 when absent; false
    // for a loose row or a column of another slot.
    bool integer(int column, const RowLayout &layout, qint64 &out) const;

    // A text column read without making a QString: NULL, a null QString,
    // one byte a character (see narrowChar) or UTF-16. Loose rows and other
    // slots give Other.
    struct Text {
        enum Kind : quint8 { Null, NullString, Narrow, Wide, Other } kind = Other;
        const uchar *data = nullptr;
        qsizetype length = 0;  // characters
    };
    Text text(int column, const RowLayout &layout) const;
    static QString toString(const Text &t);  // as value() gives it, NULL as a null QString
    // Several text columns at once.
    void texts(const int *columns, int count, const RowLayout &layout, Text *out) const;
    static QChar narrowChar(uchar c);
    // The sort key of narrow text, byte for byte what ValueOrder::appendTextKey
    // gives for the same characters.
    static void appendNarrowTextKey(QByteArray &out, const uchar *data, qsizetype length, bool caseInsensitive);
    // The same written at p, which has room for narrowTextKeyBound(length); the end.
    static char *writeNarrowTextKey(char *p, const uchar *data, qsizetype length, bool caseInsensitive);
    static constexpr qsizetype narrowTextKeyBound(qsizetype length) { return 4 * length + 3; }

    // Reads of one row's columns by their stored type, the block's parts
    // found once: for code that reads many columns of a row. Not ok() for
    // an empty or loose row, nor for a layout of more than 256 columns
    // (the caller then reads value()). The fixed reads want a present
    // column of that slot.
    class Reader {
    public:
        Reader() = default;
        Reader(const PackedRow &row, const RowLayout &layout);
        void reset(const PackedRow &row, const RowLayout &layout);  // in place, as made anew
        bool ok() const { return b_ != nullptr; }
        bool present(int column) const { return (words_[column >> 6] >> (column & 63)) & 1u; }
        RowLayout::Slot slot(int column) const { return layout_->columns[size_t(column)].slot; }
        qint64 integer(int column) const;  // Int32 or Int64
        double real(int column) const;     // Double
        Numeric numeric(int column) const; // Numeric
        qint32 julianDay(int column) const; // Date
        Text text(int column) const;       // Text; Null when absent

    private:
        const uchar *fixed(int column) const;
        int before(int part, int column) const;
        const uchar *b_ = nullptr;
        const RowLayout *layout_ = nullptr;
        quint64 words_[4] = {};
        size_t base_[RowLayout::kParts] = {};  // where each part begins (Var: the ends)
        bool wideEnds_ = false;
    };

private:
    friend class RowPacker;
    static constexpr std::uintptr_t kLoose = 1;     // a Row* kept as it came
    static constexpr std::uintptr_t kBorrowed = 2;  // a block someone else frees
    static constexpr std::uintptr_t kTags = 3;
    const uchar *block() const { return reinterpret_cast<const uchar *>(p_ & ~kTags); }
    std::uintptr_t p_ = 0;
};

// Packs rows one after another. A row is staged column by column (from the
// client library's row buffer, from QVariants, or both: the buffer's
// columns, then the calculated ones), may be read while it is staged, and
// is then written out whole.
class RowPacker {
public:
    explicit RowPacker(const RowLayout &layout);

    const RowLayout &layout() const { return layout_; }
    void reset();  // a new row
    // How the buffer's columns are read; before stageRaw, again when they change.
    void planRaw(const QVector<RawColumn> &columns);
    // The buffer's columns, from the first; false when a value does not fit
    // (text that is not valid UTF-8).
    bool stageRaw(const char *buffer);
    // The first `count` columns of a packed row as they are stored, before
    // anything else is staged; false for a loose row.
    bool stagePacked(const PackedRow &row, int count);
    // Columns row[from ..] after what is staged; absent ones are NULL. False
    // when a value is not of its column's type.
    bool stageValues(const Row &row, int from);
    // What is staged so far as a row to read (the columns not yet staged
    // read NULL); valid until the next call.
    const PackedRow &preview();
    // The staged row, complete; false when it is too large for the form.
    bool finish(PackedRow &out, RowArena *arena);

private:
    // What to do with each column of the row buffer, worked out once.
    struct RawOp {
        enum Op : quint8 {
            Long, ShortToInt, ShortToNumeric, LongToNumeric, Eight, Float, Date, Time, Timestamp, Bool,
            Varying, Char, Unsupported
        } op = Unsupported;
        int column = 0;
        unsigned offset = 0, nullOffset = 0, length = 0;
    };
    bool stageText(int column, const uchar *s, qsizetype len, bool fixedChar);
    void present(int column) { present_[size_t(column) >> 6] |= quint64(1) << (column & 63); }
    void put8(int column, const void *v)
    {
        present(column);
        std::memcpy(fixed_[0].data() + used_[0], v, 8);
        used_[0] += 8;
    }
    void put4(int column, const void *v)
    {
        present(column);
        std::memcpy(fixed_[1].data() + used_[1], v, 4);
        used_[1] += 4;
    }
    void put1(int column, uchar v)
    {
        present(column);
        fixed_[2][used_[2]++] = v;
    }
    void put(int column, const void *value);
    uchar *reserveData(size_t bytes);
    void putVar(int column, size_t bytes, quint32 flags);
    bool writeOut(PackedRow &out, RowArena *arena, bool borrowed);

    RowLayout layout_;
    std::vector<quint64> present_;
    std::vector<uchar> fixed_[3];
    size_t used_[3] = {0, 0, 0};
    std::vector<quint32> ends_;  // of each present text or blob, with its flags
    int varCount_ = 0;
    std::vector<uchar> data_;
    size_t dataUsed_ = 0;
    std::vector<uchar> scratch_;
    PackedRow preview_;
    std::vector<RawOp> plan_;
};

} // namespace platform::db
