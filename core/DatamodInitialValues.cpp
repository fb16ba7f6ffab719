// Writing the current user's row of initial values.
#include "core/TDatamod.h"

#include "platform/db/Errors.h"
#include "platform/ui/Messages.h"

using platform::db::ClientDataSet;
using platform::db::DataSetState;

// Posts the open edit of cdsInitialValues, sends the change log to the database in one transaction
// and returns true once the commit has gone through. A refused row and a thrown error share one
// way out: the edit and the unapplied changes are dropped, the transaction is rolled back, and a
// box shows the error before false is returned.
bool TDatamod::SaveInitialValues()
{
    ClientDataSet *initial = dataSet(QStringLiteral("cdsInitialValues"));
    QString kind;
    QString message;
    try {
        SQLConnection1.startTransaction();
        if (initial->State() == DataSetState::Edit || initial->State() == DataSetState::Insert)
            initial->Post();
        // A refused row is a failure of the save, not a silent skip.
        const auto previous = initial->OnReconcileError;
        // Keeps only the first refusal; later ones find kind filled and leave both strings alone.
        initial->OnReconcileError = [&](ClientDataSet &, const platform::db::ReconcileError &e,
                                        platform::db::ReconcileAction &) {
            if (kind.isEmpty()) {
                kind = e.className;
                message = e.message;
            }
        };
        const int refused = initial->ApplyUpdates(-1);
        initial->OnReconcileError = previous;
        if (refused > 0)
            throw platform::db::Error(platform::db::ErrorKind::UpdateConflict, message);
        SQLConnection1.commit();
        // Merged after the commit, because until then CancelUpdates needs the change log to bring
        // the old values back.
        initial->MergeChangeLog();
        return true;
    } catch (const platform::db::Error &e) {
        // Empty unless the reconcile handler has already recorded a cause, which then takes
        // precedence.
        if (kind.isEmpty()) {
            kind = e.kindName();
            message = e.message();
        }
    } catch (const std::exception &e) {
        kind = QStringLiteral("Exception");
        message = QString::fromUtf8(e.what());
    }
    if (initial->State() == DataSetState::Edit || initial->State() == DataSetState::Insert)
        initial->Cancel();
    initial->CancelUpdates();
    SQLConnection1.rollback();
    platform::ui::messages().show(platform::ui::Message{
        platform::ui::kErrorCaption,
        QStringLiteral("Ошибка при сохранении записи\r") + kind + QStringLiteral("\r") + message,
        platform::ui::MessageIcon::Error});
    return false;
}
