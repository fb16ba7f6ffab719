// Users and their rights rows: the three writes of the users window and the
// apply of FcdsUserRights.
#include "core/TDatamod.h"

#include "platform/db/GuardedWrite.h"
#include "platform/db/Params.h"

#include <optional>

using platform::db::ClientDataSet;
using platform::db::DataSetState;
using platform::db::Params;

namespace {

// P1..P6 from the row, a NULL field giving a NULL parameter.
Params userParams(const ClientDataSet &users)
{
    Params p;
    const char *const fields[] = {"F_ID_USERS", "F_LOGIN_NAME", "F_PASSWORD_NAME",
                                  "F_USER_TYPE_ID", "F_FIO", "F_IDR"};
    // Numbers follow the array order, F_ID_USERS becoming P1 and F_IDR P6. Both the INSERT and the
    // UPDATE rely on that, so reordering the array would send values to the wrong columns.
    int n = 1;
    for (const char *f : fields)
        p.set(QStringLiteral("P%1").arg(n++), users.FieldValue(QString::fromLatin1(f)));
    return p;
}

} // namespace

// Takes the new key from the spIDUsers procedure first, because the USERS row and the INITIAL_INS
// call both need it.
bool TDatamod::InsertUser()
{
    ClientDataSet &users = *cdsUsers;
    return platform::db::guardedWrite(SQLConnection1, QStringLiteral("Ошибка при добавлении пользователя"), [&] {
        StoredProc *gen = storedProc(QStringLiteral("spIDUsers"));
        gen->ExecProc();
        const int id = gen->ParamByName(QStringLiteral("F_ID")).AsInteger();
        // The key goes into the row before userParams reads it back as P1; set any later, the
        // INSERT would carry the row's old F_ID_USERS.
        users.FieldByName(QStringLiteral("F_ID_USERS")).SetAsInteger(id);
        SQLConnection1.execute(QStringLiteral("INSERT INTO USERS (ID_USERS, LOGIN_NAME, PASSWORD_NAME, USER_TYPE_ID, "
                                              "FIO, IDR)  VALUES (:P1, :P2, :P3, :P4, :P5, :P6)"),
                               userParams(users));
        SQLConnection1.execute(QStringLiteral("EXECUTE PROCEDURE INITIAL_INS (?)"), Params{id});
    });
}

// Uses the same six parameters as the insert, but P1 picks the row here instead of being written,
// so the key itself is never changed.
bool TDatamod::UpdateUser()
{
    return platform::db::guardedWrite(SQLConnection1, QStringLiteral("Ошибка при изменении пользователя"), [&] {
        SQLConnection1.execute(QStringLiteral("UPDATE USERS SET LOGIN_NAME=:P2, PASSWORD_NAME=:P3, USER_TYPE_ID=:P4, "
                                              "FIO=:P5, IDR=:P6  WHERE ID_USERS = :P1"),
                               userParams(*cdsUsers));
    });
}

bool TDatamod::DeleteUser()
{
    const int id = cdsUsers->FieldByName(QStringLiteral("F_ID_USERS")).AsInteger();
    return platform::db::guardedWrite(SQLConnection1, QStringLiteral("Ошибка при удалении пользователя"), [&] {
        SQLConnection1.execute(QStringLiteral("EXECUTE PROCEDURE USERS_DEL (?)"), Params{id});
    });
}

bool TDatamod::ApplyUserRights()
{
    ClientDataSet &rights = *FcdsUserRights;
    const QString sentence = QStringLiteral("Ошибка при сохранении прав пользователя");
    // Holds the first refusal reported during the apply. Refusals arrive through the handler
    // rather than as an exception, so without this the method would return true after a rejected
    // row.
    std::optional<platform::db::Error> refused;
    const auto previous = rights.OnReconcileError;
    rights.OnReconcileError = [&](ClientDataSet &, const platform::db::ReconcileError &e,
                                  platform::db::ReconcileAction &action) {
        if (!refused) {
            const auto kind = e.className == platform::db::errorKindName(platform::db::ErrorKind::UpdateConflict)
                                  ? platform::db::ErrorKind::UpdateConflict
                                  : platform::db::ErrorKind::Database;
            refused = platform::db::Error(kind, e.message, e.sqlCode);
        }
        action = platform::db::ReconcileAction::Cancel;
    };
    try {
        // A row still being edited is posted first so that its values are part of the updates
        // sent.
        if (rights.State() == DataSetState::Edit || rights.State() == DataSetState::Insert)
            rights.Post();
        rights.ApplyUpdates(-1);
    } catch (const platform::db::Error &e) {
        // The temporary handler refers to locals of this call, so the earlier one is put back
        // before anything else is done with the dataset.
        rights.OnReconcileError = previous;
        // An open edit is cancelled before CancelUpdates drops the pending changes; Post itself
        // may have thrown and left the row in edit state.
        if (rights.State() == DataSetState::Edit || rights.State() == DataSetState::Insert)
            rights.Cancel();
        rights.CancelUpdates();
        platform::db::showDatabaseError(sentence, e);
        return false;
    }
    rights.OnReconcileError = previous;
    // Reached when ApplyUpdates returned normally but the handler was called; the user sees the
    // first refusal only.
    if (refused) {
        platform::db::showDatabaseError(sentence, *refused);
        return false;
    }
    return true;
}
