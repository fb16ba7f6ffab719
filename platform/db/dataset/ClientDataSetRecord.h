#pragma once
// Rows of a ClientDataSet as its source files share them (not for users).

#include "platform/db/dataset/ClientDataSet.h"

namespace platform::db {

struct ClientDataSet::Record {
    Row values;    // data columns, then calculated ones
    Row original;  // the row as read, kept while a change to it is not applied
    UpdateStatus status = UpdateStatus::Unmodified;
    quint64 id = 0;
};

// Shared by a dataset and its clones.
struct ClientDataSet::Store {
    std::vector<std::unique_ptr<Record>> records;  // arrival order
    quint64 nextId = 1;
    quint64 version = 1;
    QVector<ClientDataSet *> cursors;
};

} // namespace platform::db
