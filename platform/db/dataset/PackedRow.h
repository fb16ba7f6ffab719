#pragma once
// A stored row of a ClientDataSet in one heap block: a NULL bit per column,
// fixed-size slots for numbers and dates, and the texts (one byte a
// character for Russian and ASCII text, UTF-16 otherwise) and blobs after
// them. A QVariantList of 40 columns costs five times the values it holds;
// this costs about what they hold. A row whose values are not of the
// column's type keeps its QVariants as they are, so reading gives back
// exactly what was stored.

#include "platform/db/Statement.h"
#include "platform/db/Value.h"

#include <QVariant>

#include <cstdint>
#include <vector>

namespace platform::db {

struct RowLayout {
    enum class Slot : quint8 { Any, Int32, Int64, Double, Numeric, Date, Time, DateTime, Bool, Text, Bytes };
    struct Column {
        Slot slot = Slot::Any;
        int scale = 0;          // Numeric
        quint32 offset = 0;     // of the slot in the block
        int previousVar = -1;   // Text/Bytes: the text or blob column before it, -1 none
    };
    std::vector<Column> columns;
    quint32 fixedEnd = 0;       // where variable data starts

    void add(FieldType type, int scale);
    void finish();              // after the last add
    int count() const { return int(columns.size()); }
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

    static PackedRow pack(const Row &row, const RowLayout &layout);
    // Whether rows of these columns can go from the client library's row
    // buffer straight into this layout (no blobs, octets or character set
    // NONE, each column in the slot the fetch's value would take).
    static bool rawFits(const QVector<RawColumn> &columns, const RowLayout &layout);
    // A row straight from the row buffer, the columns after the raw ones
    // taken from `tail` (by column number; NULL when absent or short). False
    // when a value does not fit (text that is not valid UTF-8, a tail value
    // of another type); the caller then packs the converted row.
    static bool packRaw(const char *buffer, const QVector<RawColumn> &columns, const Row *tail,
                        const RowLayout &layout, PackedRow &out);
    bool isEmpty() const { return p_ == 0; }
    void clear();
    QVariant value(int column, const RowLayout &layout) const;
    Row unpack(const RowLayout &layout) const;
    bool isPacked() const { return p_ != 0 && !(p_ & 1u); }

private:
    // Low bit set: a Row* kept as it came; clear: a packed block.
    std::uintptr_t p_ = 0;
};

} // namespace platform::db
