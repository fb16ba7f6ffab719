#pragma once
// Rows of a ClientDataSet as its source files share them (not for users).

#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/PackedRow.h"

#include <algorithm>
#include <climits>
#include <deque>
#include <memory>
#include <vector>

namespace platform::db {

// A row's status in one byte: with the change log's place it fits the
// word the row's flags already take.
class StoredStatus
{
public:
    StoredStatus(UpdateStatus s = UpdateStatus::Unmodified) : m_value(quint8(s)) {}
    operator UpdateStatus() const { return UpdateStatus(m_value); }

private:
    quint8 m_value;
};

struct ClientDataSet::Record {
    PackedRow values;    // data columns, then calculated ones
    PackedRow original;  // the row as read, kept while a change to it is not applied
    quint64 id = 0;
    quint64 arrival = 0; // rises with the row's place in its store's arrival order
    int logAt = -1;      // its place in the store's change log, -1 while unchanged
    StoredStatus status;
    bool pooled = false; // lives in its store's pool
    bool calcPending = false;  // fetched without its calculated values (CalcOnRead)
};

// Shared by a dataset and its clones. The fetched rows and their values
// are allocated in bulk (pool, arena) and freed with the store; a row
// added or changed later has blocks of its own.
struct ClientDataSet::Store {
    RowArena arena;
    std::deque<Record> pool;
    std::vector<RecordPtr> records;  // arrival order
    std::shared_ptr<const RowLayout> sharedLayout;  // with the dataset's later opens
    const RowLayout &layout;
    quint64 nextId = 1;
    quint64 version = 1;
    QVector<ClientDataSet *> cursors;
    // Rows fetched without their calculated values: the handler of the
    // dataset that fetched them (a clone reads them too), the first
    // calculated column, and a packer for the rows once calculated.
    Handler calcOnRead;
    int calcFrom = INT_MAX;
    std::unique_ptr<RowPacker> calcPacker;
    // A change log checkpoint names the store: once one is taken, the store
    // is never emptied for another open, so the checkpoint cannot meet the
    // other rows.
    mutable bool checkpointed = false;
    // The rows whose status is not Unmodified, in no order (each row knows
    // its place): a log of a few rows is read, counted and cleared without
    // a walk over all the rows.
    std::vector<Record *> log;
    // Arrival marks: spaced so that a row put between two others takes a
    // mark between theirs; when none is left there, all are marked afresh.
    // A row's place in `records` is then found by bisection.
    static constexpr quint64 kArrivalStep = quint64(1) << 24;
    quint64 arrivalEnd = 0;  // above every row's mark

    explicit Store(std::shared_ptr<const RowLayout> l) : sharedLayout(std::move(l)), layout(*sharedLayout) {}

    void append(RecordPtr rec)
    {
        rec->arrival = arrivalEnd += kArrivalStep;
        records.push_back(std::move(rec));
    }

    // Puts rec at `at` of the arrival order, with the mark `wanted` when it
    // still lies between its neighbours'.
    void insert(size_t at, RecordPtr rec, quint64 wanted = 0)
    {
        at = std::min(at, records.size());
        if (at == records.size() && (wanted == 0 || wanted <= (records.empty() ? 0 : records.back()->arrival))) {
            append(std::move(rec));
            return;
        }
        quint64 below = at == 0 ? 0 : records[at - 1]->arrival;
        quint64 above = at == records.size() ? arrivalEnd + kArrivalStep : records[at]->arrival;
        if (above - below < 2) {
            quint64 mark = 0;
            for (auto &r : records)
                r->arrival = mark += kArrivalStep;
            arrivalEnd = mark;
            below = at == 0 ? 0 : records[at - 1]->arrival;
            above = at == records.size() ? arrivalEnd + kArrivalStep : records[at]->arrival;
            wanted = 0;
        }
        rec->arrival = wanted > below && wanted < above ? wanted : below + (above - below) / 2;
        arrivalEnd = std::max(arrivalEnd, rec->arrival);
        records.insert(records.begin() + std::ptrdiff_t(at), std::move(rec));
    }

    // Where rec stands in `records` (end when it is not there).
    std::vector<RecordPtr>::iterator find(const Record *rec)
    {
        auto it = std::lower_bound(records.begin(), records.end(), rec->arrival,
                                   [](const RecordPtr &r, quint64 mark) { return r->arrival < mark; });
        return it != records.end() && it->get() == rec ? it : records.end();
    }

    void setStatus(Record &r, UpdateStatus s)
    {
        r.status = s;
        if (s != UpdateStatus::Unmodified && r.logAt < 0) {
            r.logAt = int(log.size());
            log.push_back(&r);
        } else if (s == UpdateStatus::Unmodified) {
            unlog(r);
        }
    }

    // Out of the change log: before the row leaves the store, or once it is
    // unchanged.
    void unlog(Record &r)
    {
        if (r.logAt < 0)
            return;
        Record *last = log.back();
        log[size_t(r.logAt)] = last;
        last->logAt = r.logAt;
        log.pop_back();
        r.logAt = -1;
    }

    // Takes rows out of the store: each found by bisection when they are
    // few, else in one pass over all.
    void remove(std::vector<Record *> gone)
    {
        for (Record *r : gone)
            unlog(*r);
        if (gone.size() <= 16) {
            for (Record *r : gone)
                if (const auto it = find(r); it != records.end())
                    records.erase(it);
            return;
        }
        std::sort(gone.begin(), gone.end());
        records.erase(std::remove_if(records.begin(), records.end(),
                                     [&gone](const RecordPtr &r) {
                                         return std::binary_search(gone.begin(), gone.end(), r.get());
                                     }),
                      records.end());
    }

    void clearRecords()
    {
        for (Record *r : log)
            r->logAt = -1;
        log.clear();
        records.clear();
    }

    // The change log in the rows' arrival order.
    std::vector<Record *> logged() const
    {
        std::vector<Record *> out(log);
        std::sort(out.begin(), out.end(), [](const Record *a, const Record *b) { return a->arrival < b->arrival; });
        return out;
    }

    RecordPtr newPooled()
    {
        Record &r = pool.emplace_back();
        r.pooled = true;
        return RecordPtr(&r);
    }
};

inline void ClientDataSet::RecordDelete::operator()(Record *r) const
{
    if (!r)
        return;
    if (r->pooled) {
        // The pool frees the record itself.
        r->values.clear();
        r->original.clear();
    } else {
        delete r;
    }
}

} // namespace platform::db
