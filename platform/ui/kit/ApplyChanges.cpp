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
    return showApplyError(tryApplyGuarded(ds, sentence, work, box.separators), box).written;
}

const ApplyResult &showApplyError(const ApplyResult &result, const ErrorBox &box)
{
    if (!result.written && !result.error.isEmpty())
        platform::ui::error(result.error, box.caption.isEmpty() ? applicationTitle() : box.caption);
    return result;
}

ApplyResult tryApplyGuarded(ClientDataSet &ds, const QString &sentence, const std::function<void()> &work,
                            const platform::db::ErrorSeparators &separators)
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
            failure = errorText(sentence, e, separators);
            throw;
        }
    };
    ApplyResult result;
    const auto report = [&](const Error &e) {
        dropPendingRow(ds);
        if (refused)
            return;
        result.error = failure ? *failure : errorText(sentence, e, separators);
    };
    if (platform::db::Connection *connection = ds.GetConnection()) {
        result.written = platform::db::runGuarded(*connection, guarded, report);
        return result;
    }
    try {
        all();
        result.written = true;
    } catch (const platform::db::Refusal &) {
        dropPendingRow(ds);
    } catch (const std::exception &e) {
        dropPendingRow(ds);
        result.error = errorText(sentence, e, separators);
    }
    return result;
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
