/*
 * Applies a dataset's pending changes without any window, turning refused rows into one exception.
 * A temporary reconcile handler notes the first refusal and lets the run go on.
 */
#include "platform/db/dataset/ApplyChanges.h"

#include "platform/db/Errors.h"
#include "platform/db/dataset/ClientDataSet.h"

#include <optional>

namespace platform::db {

void applyChangesOrThrow(ClientDataSet &ds)
{
    std::optional<Error> first;
    const auto saved = ds.OnReconcileError;
    ds.OnReconcileError = [&first](ClientDataSet &, const ReconcileError &e, ReconcileAction &action) {
        if (!first)
            first.emplace(e.className == QLatin1String("EUpdateError") ? ErrorKind::UpdateConflict
                                                                       : ErrorKind::Database,
                          e.message, e.sqlCode);
        action = ReconcileAction::Skip;
    };
    int refused = 0;
    try {
        refused = ds.ApplyUpdates(-1);
    } catch (...) {
        // The temporary handler refers to a local of this function, so it must not stay installed
        // on either way out.
        ds.OnReconcileError = saved;
        throw;
    }
    ds.OnReconcileError = saved;
    // The general error covers rows counted as refused without the handler having been called.
    if (refused > 0)
        throw first ? *first : Error(ErrorKind::Database, QStringLiteral("Изменения не записаны в базу данных"));
}

void dropPendingRow(ClientDataSet &ds)
{
    if (!ds.Active())
        return;
    if (ds.State() == DataSetState::Edit || ds.State() == DataSetState::Insert)
        ds.Cancel();
    else
        ds.CancelUpdates();
}

} // namespace platform::db
