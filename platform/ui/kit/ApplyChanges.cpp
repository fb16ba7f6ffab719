#include "platform/ui/kit/ApplyChanges.h"

#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/ApplyChanges.h"
#include "platform/db/Refusal.h"
#include "platform/ui/Messages.h"

#include <optional>

namespace platform::ui::kit {

using platform::db::ClientDataSet;
using platform::db::Error;

bool applyGuarded(ClientDataSet &ds, const QString &sentence, const std::function<void()> &work, const ErrorBox &box)
{
    const auto all = [&] {
        if (work)
            work();
        applyChangesOrThrow(ds);
    };
    // Any exception, not only the database's: its own kind name is shown.
    std::optional<QString> failure;
    bool refused = false;
    const auto guarded = [&] {
        try {
            all();
        } catch (const Error &) {
            throw;
        } catch (const platform::db::Refusal &) {
            refused = true;
            throw;
        } catch (const std::exception &e) {
            failure = errorText(sentence, e, box.separators);
            throw;
        }
    };
    const auto report = [&](const Error &e) {
        dropPendingRow(ds);
        if (refused)
            return;
        platform::ui::error(failure ? *failure : errorText(sentence, e, box.separators),
                            box.caption.isEmpty() ? applicationTitle() : box.caption);
    };
    if (platform::db::Connection *connection = ds.GetConnection())
        return platform::db::runGuarded(*connection, guarded, report);
    try {
        all();
        return true;
    } catch (const platform::db::Refusal &) {
        dropPendingRow(ds);
        return false;
    } catch (const std::exception &e) {
        dropPendingRow(ds);
        showError(sentence, e, box.separators, box.caption);
        return false;
    }
}

bool applyKeepingTyped(ClientDataSet &ds, const QString &sentence, const std::function<void()> &work,
                       const ErrorBox &box, const QString &key)
{
    using platform::db::DataSetState;
    const bool inserting = ds.State() == DataSetState::Insert;
    const QVariant keyValue = key.isEmpty() ? QVariant() : ds.FieldByName(key).Value();
    const auto before = ds.SaveChangeLog();
    QVariantList typed;
    const auto keepTyped = [&] {
        typed.clear();
        for (int i = 0; i < ds.FieldCount(); ++i)
            typed << ds.Fields(i).Value();
    };
    const bool written = applyGuarded(
        ds, sentence,
        [&] {
            // A row already typed comes back as typed even when `work`
            // refuses it (a check of its own) before filling it further.
            if (ds.State() != DataSetState::Browse)
                keepTyped();
            if (work)
                work();
            // The bound editors' text into the row before it is kept.
            emit ds.updateRecordRequested();
            keepTyped();
            if (ds.State() != DataSetState::Browse)
                ds.Post();
        },
        box);
    if (written)
        return true;
    // applyGuarded dropped the refused row: it comes back as typed.
    ds.RestoreChangeLog(before);
    if (ds.State() == DataSetState::Browse && !typed.isEmpty()) {
        if (inserting) {
            ds.Append();
        } else {
            if (!key.isEmpty())
                ds.Locate(key, keyValue);
            ds.Edit();
        }
        for (int i = 0; i < ds.FieldCount() && i < typed.size(); ++i)
            if (ds.Fields(i).Kind() == platform::db::FieldKind::Data)
                ds.Fields(i).SetValue(typed.at(i));
    }
    return false;
}

} // namespace platform::ui::kit
