#include "platform/ui/kit/ApplyChanges.h"

#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"

#include <optional>

namespace platform::ui::kit {

using platform::db::ClientDataSet;
using platform::db::DataSetState;
using platform::db::Error;
using platform::db::ErrorKind;

void applyChangesOrThrow(ClientDataSet &ds)
{
    std::optional<Error> first;
    const auto saved = ds.OnReconcileError;
    ds.OnReconcileError = [&first](ClientDataSet &, const platform::db::ReconcileError &e,
                                   platform::db::ReconcileAction &action) {
        if (!first)
            first.emplace(e.className == QLatin1String("EUpdateError") ? ErrorKind::UpdateConflict
                                                                       : ErrorKind::Database,
                          e.message, e.sqlCode);
        action = platform::db::ReconcileAction::Skip;
    };
    int refused = 0;
    try {
        refused = ds.ApplyUpdates(-1);
    } catch (...) {
        ds.OnReconcileError = saved;
        throw;
    }
    ds.OnReconcileError = saved;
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

bool applyGuarded(ClientDataSet &ds, const QString &sentence, const std::function<void()> &work, const ErrorBox &box)
{
    const auto all = [&] {
        if (work)
            work();
        applyChangesOrThrow(ds);
    };
    // Any exception, not only the database's: its own kind name is shown.
    std::optional<QString> failure;
    const auto guarded = [&] {
        try {
            all();
        } catch (const Error &) {
            throw;
        } catch (const std::exception &e) {
            failure = errorText(sentence, e, box.separators);
            throw;
        }
    };
    const auto report = [&](const Error &e) {
        dropPendingRow(ds);
        platform::ui::error(failure ? *failure : errorText(sentence, e, box.separators),
                            box.caption.isEmpty() ? applicationTitle() : box.caption);
    };
    if (platform::db::Connection *connection = ds.GetConnection())
        return platform::db::runGuarded(*connection, guarded, report);
    try {
        all();
        return true;
    } catch (const std::exception &e) {
        dropPendingRow(ds);
        showError(sentence, e, box.separators, box.caption);
        return false;
    }
}

} // namespace platform::ui::kit
