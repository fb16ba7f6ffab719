/*
 * Runs a change of a dataset together with the apply of its change log and turns a failure into a
 * result with text instead of an exception. tryApplyKeepingTyped wraps tryApplyGuarded and, after
 * a failure, puts the typed values back into the row that was dropped.
 */
#include "platform/db/dataset/GuardedApply.h"

#include "platform/db/Connection.h"
#include "platform/db/ExceptionText.h"
#include "platform/db/Refusal.h"
#include "platform/db/dataset/ApplyChanges.h"
#include "platform/db/dataset/ClientDataSet.h"

#include <optional>

namespace platform::db {

ApplyResult tryGuardedWrite(Connection &connection, const QString &sentence, const std::function<void()> &work,
                            const ErrorSeparators &separators)
{
    if (const std::optional<Error> error = runGuarded(connection, work))
        return {false, errorText(sentence, *error, separators)};
    return {true, QString()};
}

ApplyResult tryApplyGuarded(ClientDataSet &ds, const QString &sentence, const std::function<void()> &work,
                            const ErrorSeparators &separators)
{
    // The work comes before the apply, so changes it makes to the dataset are applied in the same
    // run.
    const auto all = [&] {
        if (work)
            work();
        applyChangesOrThrow(ds);
    };
    // Any exception, not only the database's: its own kind name is shown.
    std::optional<QString> failure;
    bool refused = false;
    // The report below receives an Error only, so a refusal or the text of any other exception is
    // noted here, while its type is known. Everything is thrown on, so that runGuarded still sees
    // the failure.
    const auto guarded = [&] {
        try {
            all();
        } catch (const Error &) {
            throw;
        } catch (const Refusal &) {
            refused = true;
            throw;
        } catch (const std::exception &e) {
            failure = exceptionErrorText(sentence, e, separators);
            throw;
        }
    };
    ApplyResult result;
    const auto report = [&](const Error &e) {
        dropPendingRow(ds);
        if (refused)
            return;
        // A noted text wins, as it was made from the exception first thrown.
        result.error = failure ? *failure : exceptionErrorText(sentence, e, separators);
    };
    if (Connection *connection = ds.GetConnection()) {
        result.written = runGuarded(*connection, guarded, report);
        return result;
    }
    // Without a connection there is no guarded transaction; the outcomes are the same, a refusal
    // again without text.
    try {
        all();
        result.written = true;
    } catch (const Refusal &) {
        dropPendingRow(ds);
    } catch (const std::exception &e) {
        dropPendingRow(ds);
        result.error = exceptionErrorText(sentence, e, separators);
    }
    return result;
}

ApplyResult tryApplyKeepingTyped(ClientDataSet &ds, const QString &sentence, const std::function<void()> &work,
                                 const ErrorSeparators &separators, const QString &key)
{
    // State, key and change log are taken before the work, since a failure leaves the dataset
    // changed.
    const bool inserting = ds.State() == DataSetState::Insert;
    const QVariant keyValue = key.isEmpty() ? QVariant() : ds.FieldByName(key).Value();
    const auto before = ds.SaveChangeLog();
    QVariantList typed;
    const auto keepTyped = [&] {
        typed.clear();
        for (int i = 0; i < ds.FieldCount(); ++i)
            typed << ds.Fields(i).Value();
    };
    const ApplyResult result = tryApplyGuarded(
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
            // Taken again after the work and the editors, so the row comes back with their values
            // too.
            keepTyped();
            if (ds.State() != DataSetState::Browse)
                ds.Post();
        },
        separators);
    if (result.written)
        return result;
    // tryApplyGuarded dropped the refused row: it comes back as typed.
    ds.RestoreChangeLog(before);
    if (ds.State() == DataSetState::Browse && !typed.isEmpty()) {
        if (inserting) {
            ds.Append();
        } else {
            // Without a key the edit opens on whichever row is current.
            if (!key.isEmpty())
                ds.Locate(key, keyValue);
            ds.Edit();
        }
        // Only Data fields are set back; calculated and lookup values are not typed.
        for (int i = 0; i < ds.FieldCount() && i < typed.size(); ++i)
            if (ds.Fields(i).Kind() == platform::db::FieldKind::Data)
                ds.Fields(i).SetValue(typed.at(i));
    }
    return result;
}

} // namespace platform::db
