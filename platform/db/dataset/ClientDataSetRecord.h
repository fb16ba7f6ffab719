#pragma once
// Rows of a ClientDataSet as its source files share them (not for users).

#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/PackedRow.h"

namespace platform::db {

struct ClientDataSet::Record {
    PackedRow values;    // data columns, then calculated ones
    PackedRow original;  // the row as read, kept while a change to it is not applied
    quint64 id = 0;
    UpdateStatus status = UpdateStatus::Unmodified;
};

// Shared by a dataset and its clones.
struct ClientDataSet::Store {
    std::vector<std::unique_ptr<Record>> records;  // arrival order
    RowLayout layout;
    quint64 nextId = 1;
    quint64 version = 1;
    QVector<ClientDataSet *> cursors;
};

} // namespace platform::db
