#pragma once
// A stored row of a ClientDataSet in one heap block: a NULL bit per column,
// fixed-size slots for numbers and dates, and the texts (one byte a
// character for Russian and ASCII text, UTF-16 otherwise) and blobs after
// them. A QVariantList of 40 columns costs five times the values it holds;
// this costs about what they hold. A row whose values are not of the
// column's type keeps its QVariants as they are, so reading gives back
// exactly what was stored.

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
