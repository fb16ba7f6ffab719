// The change-log apply for code without windows: the first refused row
// comes back as the database layer's error instead of a box, and the
// pending row can be dropped after a failure. The kit's applyGuarded adds
// the guard and the error box on top.
#pragma once

namespace platform::db {

class ClientDataSet;

// ApplyUpdates without an error limit; the first refused row is thrown as
// the database layer's error (a row changed by another user as an update
// conflict). The dataset's own reconcile handler is kept.
void applyChangesOrThrow(ClientDataSet &ds);
// Drops the row being edited or inserted, else the changes not applied.
void dropPendingRow(ClientDataSet &ds);

} // namespace platform::db
