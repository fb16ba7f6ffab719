#pragma once
// Rows of a ClientDataSet as its source files share them (not for users).

#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/PackedRow.h"

#include <climits>
#include <deque>
#include <memory>

namespace platform::db {

struct ClientDataSet::Record {
    PackedRow values;    // data columns, then calculated ones
    PackedRow original;  // the row as read, kept while a change to it is not applied
    quint64 id = 0;
    UpdateStatus status = UpdateStatus::Unmodified;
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

    explicit Store(std::shared_ptr<const RowLayout> l) : sharedLayout(std::move(l)), layout(*sharedLayout) {}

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
