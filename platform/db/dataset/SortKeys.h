#pragma once
// Byte keys for sorting rows by several fields: memcmp order of two keys is
// the order ValueOrder::compare gives field by field (descending fields
// reversed). Built once per value, so a sort compares bytes instead of
// QVariants. A field whose values are of mixed kinds (text beside numbers,
// integers beside Numeric of another scale, invalid dates …) has no key: the
// caller then sorts with the comparator.

#include <QByteArray>
#include <QByteArrayView>
#include <QVariant>

#include <algorithm>
#include <functional>
#include <vector>

namespace platform::db {

class SortKeys {
public:
    struct Part {
        bool desc = false;
        bool ci = false;
    };
    // value(row, part): the part's value in that row. False when some part
    // cannot be keyed; the keys are then cleared.
    bool build(int rows, const std::vector<Part> &parts,
               const std::function<QVariant(int row, int part)> &value);
    // Keys made by the caller instead: after start(), each row's key is
    // appended to bytes() and closed with endRow(). A part's key is '\0' for
    // NULL, else '\1' and the value's key; a descending part's bytes are
    // inverted (invert(from)).
    void start(int rows);
    QByteArray &bytes()
    {
        if (bytes_.size() > end_)
            bytes_.truncate(end_);
        return bytes_;
    }
    void endRow() { offsets_.push_back(end_ = bytes_.size()); }
    void invert(qsizetype from);
    int rows() const { return offsets_.empty() ? 0 : int(offsets_.size()) - 1; }
    // The same for a key written in place, with no call into the library
    // per row: room for `bound` bytes, then endRow(end) after the last one.
    char *rowSpace(qsizetype bound)
    {
        if (bytes_.size() < end_ + bound)
            bytes_.resize(std::max(end_ + bound, 2 * bytes_.size()));
        return bytes_.data() + end_;
    }
    void endRow(const char *end) { offsets_.push_back(end_ = end - bytes_.constData()); }

    QByteArrayView key(int row) const
    {
        return QByteArrayView(bytes_.constData() + offsets_[size_t(row)],
                              offsets_[size_t(row) + 1] - offsets_[size_t(row)]);
    }
    // Row numbers 0..rows-1 in key order; rows with equal keys keep their order.
    std::vector<int> order();
    // The rows keyed since the last call sorted now, as a run that order()
    // merges with the others: a list keyed a batch at a time is sorted
    // while the next batch is awaited. The order is order()'s all the same.
    void sortRows();
    int sortedRows() const { return int(entries_.size()); }
    void clear();

private:
    // A row's first sixteen key bytes beside its number, so that most
    // comparisons touch neither the keys nor memory far away.
    struct Entry {
        quint64 head[2];
        int row;
    };
    void makeEntries(Entry *out, size_t from, size_t to) const;
    bool less(const Entry &a, const Entry &b) const;
    void sortEntries(Entry *entries, size_t n, Entry *spare) const;
    void mergeLastRuns();

    QByteArray bytes_;  // past end_: room for the next key
    qsizetype end_ = 0;
    std::vector<qsizetype> offsets_;
    std::vector<Entry> entries_, spare_;  // the rows sorted so far, in runs
    std::vector<size_t> runEnds_;
};

} // namespace platform::db
