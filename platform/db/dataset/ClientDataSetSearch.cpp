// Text search over a dataset's current order without a scan of its rows:
// bisection on the current index when it leads with the searched field,
// else on a search order of the field (its rows sorted by a byte key of the
// text blind to case) with a minimum tree over their positions, so that the
// first matching row of the current order is found in logarithmic time.
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/ClientDataSetRecord.h"

#include "platform/db/dataset/ValueOrder.h"

#include <algorithm>
#include <climits>

namespace platform::db {

struct ClientDataSet::TextSearch {
    int storage = -1;
    quint64 stamp = 0;               // viewStamp_ it was built for
    QByteArray keys;                 // blind-to-case keys, one after another
    std::vector<qsizetype> offsets;  // keys of sorted[i]: [offsets[i], offsets[i+1])
    std::vector<int> sorted;         // view positions in key order (NULLs left out)
    std::vector<int> tree;           // minimum of sorted[] over ranges: leaves at n..2n-1

    QByteArrayView key(size_t i) const
    {
        return QByteArrayView(keys.constData() + offsets[i], offsets[i + 1] - offsets[i]);
    }
    int minPosition(int from, int to) const  // over sorted[from, to)
    {
        const int n = int(sorted.size());
        int best = INT_MAX;
        for (int l = from + n, r = to + n; l < r; l >>= 1, r >>= 1) {
            if (l & 1)
                best = std::min(best, tree[size_t(l++)]);
            if (r & 1)
                best = std::min(best, tree[size_t(--r)]);
        }
        return best;
    }
};

namespace {

// Blind-to-case key of the text without its terminator: a key begins with
// it exactly when its text begins with the text in that sense.
QByteArray weightsOf(QStringView text)
{
    QByteArray k;
    ValueOrder::appendTextKey(k, text, true);
    k.chop(1);
    return k;
}

} // namespace

bool ClientDataSet::IndexTextRange(const QString &field, const QString &text, bool exact, int *first,
                                   int *last) const
{
    if (state_ != DataSetState::Browse || activeIndex_.isEmpty() || activeIndex_.first().desc)
        return false;
    const Field *f = FindField(field);
    if (!f || f->storage_ < 0 || f->storage_ != activeIndex_.first().column)
        return false;
    if (f->DataType() != FieldType::String && f->DataType() != FieldType::FixedChar
        && f->DataType() != FieldType::Memo)
        return false;
    const auto &rows = view();
    const int storage = f->storage_;
    const qsizetype n = text.size();
    // Case-blind comparison of the row's text (cut to the searched length
    // for a prefix) with the searched one; the index's order, case-blind or
    // not, is ordered by it.
    const auto compare = [&](const Record *r) {
        const QVariant v = cell(*r, storage);
        const QString s = v.toString();
        return ValueOrder::compareText(exact ? QStringView(s) : QStringView(s).left(n), text, true);
    };
    const auto lo = std::partition_point(rows.begin(), rows.end(), [&](const Record *r) { return compare(r) < 0; });
    const auto hi = std::partition_point(lo, rows.end(), [&](const Record *r) { return compare(r) == 0; });
    *first = int(lo - rows.begin());
    *last = int(hi - rows.begin());
    return true;
}

int ClientDataSet::FindTextRow(const QString &field, const QString &text, bool exact) const
{
    if (!Active() || text.isEmpty())
        return -1;
    int first = 0, last = 0;
    if (IndexTextRange(field, text, exact, &first, &last))
        return first < last ? first : -1;
    const Field &f = FieldByName(field);
    const auto &rows = view();
    if (f.storage_ < 0 || state_ != DataSetState::Browse) {
        // Lookup fields and rows being edited: read as shown, one by one.
        for (int row = 0; row < int(rows.size()); ++row) {
            const QString s = ValueAt(row, f.Index()).toString();
            if (exact ? ValueOrder::compareText(s, text, true) == 0
                      : ValueOrder::compareText(QStringView(s).left(text.size()), text, true) == 0)
                return row;
        }
        return -1;
    }

    std::shared_ptr<TextSearch> search;
    for (const auto &s : textSearch_)
        if (s->storage == f.storage_)
            search = s;
    if (!search) {
        search = std::make_shared<TextSearch>();
        search->storage = f.storage_;
        textSearch_.push_back(search);
    }
    if (search->stamp != viewStamp_ || search->offsets.empty()) {
        // Keys of the rows in view order, then their order by key.
        QByteArray keys;
        std::vector<qsizetype> offsets;
        std::vector<int> present;
        offsets.reserve(rows.size() + 1);
        for (int row = 0; row < int(rows.size()); ++row) {
            const QVariant v = cell(*rows[size_t(row)], f.storage_);
            if (v.isNull())
                continue;
            offsets.push_back(keys.size());
            ValueOrder::appendTextKey(keys, v.toString(), true);
            present.push_back(row);
        }
        offsets.push_back(keys.size());
        std::vector<int> order(present.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = int(i);
        const auto keyOf = [&](int i) {
            return QByteArrayView(keys.constData() + offsets[size_t(i)], offsets[size_t(i) + 1] - offsets[size_t(i)]);
        };
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return keyOf(a).compare(keyOf(b)) < 0; });
        TextSearch &s = *search;
        s.keys.clear();
        s.keys.reserve(keys.size());
        s.offsets.assign(1, 0);
        s.sorted.clear();
        for (int i : order) {
            s.keys.append(keyOf(i));
            s.offsets.push_back(s.keys.size());
            s.sorted.push_back(present[size_t(i)]);
        }
        const size_t n = s.sorted.size();
        s.tree.assign(2 * n, INT_MAX);
        for (size_t i = 0; i < n; ++i)
            s.tree[n + i] = s.sorted[i];
        for (size_t i = n; i-- > 1;)
            s.tree[i] = std::min(s.tree[2 * i], s.tree[2 * i + 1]);
        s.stamp = viewStamp_;
    }
    const TextSearch &s = *search;
    QByteArray wanted = weightsOf(text);
    if (exact)
        wanted.append('\0');
    const QByteArrayView w(wanted);
    const int count = int(s.sorted.size());
    // Keys before the range compare below the searched weights; the range
    // holds the keys that begin with them (exact: equal them).
    int lo = 0, hi = count;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (s.key(size_t(mid)).compare(w) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    int end = lo;
    hi = count;
    while (end < hi) {
        const int mid = (end + hi) / 2;
        if (s.key(size_t(mid)).startsWith(w))
            end = mid + 1;
        else
            hi = mid;
    }
    if (lo >= end)
        return -1;
    return s.minPosition(lo, end);
}

} // namespace platform::db
