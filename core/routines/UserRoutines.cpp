// Program users: the check of a name and password and what a successful
// login loads, the three writes of the users window and the apply of
// FcdsUserRights.
#include "core/routines/UserRoutines.h"

#include "core/TDatamod.h"

#include "core/PasswordHash.h"
#include "core/UserRights.h"
#include "core/qelCommon.h"

#include "platform/db/GuardedWork.h"
#include "platform/db/RowWrite.h"
#include "platform/db/dataset/GuardedApply.h"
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
    // The order is tied to the VALUES list in InsertUser: F_FIO stands fifth, so it becomes P5 and
    // lands in FIO. Moving a name here without moving its column there stores values under the
    // wrong columns.
    const char *const fields[] = {"F_ID_USERS", "F_LOGIN_NAME", "F_PASSWORD_NAME",
                                  "F_USER_TYPE_ID", "F_FIO", "F_IDR"};
    int n = 1;
    for (const char *f : fields)
        p.set(QStringLiteral("P%1").arg(n++), users.FieldValue(QString::fromLatin1(f)));
    return p;
}

} // namespace

// Searches a clone of cdsUsers for a row that matches in name and password, builds the new user in
// a local record, and only then replaces CurrentUser. The clone stays on the matched row, which
// the later reads depend on.
bool UserRoutines::CheckUserLogin(const QString &login, const QString &password)
{
    const QString name = login.trimmed();
    const QString pass = password.trimmed();
    // At the first login the users are read now, after its window showed.
    m_dm.OpenUserData();

    // A clone keeps cdsUsers' own cursor (and its window) where it is.
    ClientDataSet users;
    users.CloneCursor(*m_dm.cdsUsers, true);
    bool found = false;
    for (users.First(); !users.Eof(); users.Next()) {
        // A name that matches with a wrong password does not end the search: if both "Admin" and
        // "ADMIN" are stored, the password is tried against each in turn.
        if (users.FieldByName(QStringLiteral("F_LOGIN_NAME")).AsString().compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (PasswordHash::verify(pass, users.FieldByName(QStringLiteral("F_PASSWORD_NAME")).AsString())) {
            found = true;
            break;
        }
    }
    if (!found)
        return false;

    // A new record: nothing of a previous user's rights survives.
    TUserInfo user;
    // The login keeps the typed spelling, not the stored one: "admin" typed for a stored "Admin"
    // stays "admin" in CurrentUser.
    user.Login = name;
    user.Password = pass;
    user.FIO = users.FieldByName(QStringLiteral("F_FIO")).AsString();
    user.UserType = users.FieldByName(QStringLiteral("F_USER_TYPE_ID")).AsInteger();
    user.ID = users.FieldByName(QStringLiteral("F_ID_USERS")).AsInteger();

    ClientDataSet rights;
    rights.CloneCursor(*m_dm.FcdsUserRights, true);
    // A rights row outweighs the user type: a user of type 0 who has one gets just what it grants.
    // Without a row, type 0 gets every listed right, and other types keep what a fresh TUserInfo
    // holds.
    if (rights.Locate(QStringLiteral("ID_USER_RIGHTS"), user.ID)) {
        // The table pairs a column name with a member of TUserInfo. Only the value 1 grants the
        // right; 0 or 2 leaves it off.
        for (const UserRightColumn &c : kUserRightColumns)
            user.*c.right = rights.FieldByName(QString::fromLatin1(c.column)).AsInteger() == 1;
    } else if (user.UserType == 0) {
        for (const UserRightColumn &c : kUserRightColumns)
            user.*c.right = true;
    }
    // Assigned in one step once the rights are complete, and before the password is rewritten, so
    // a failure there cannot leave the user half filled.
    CurrentUser = user;

    // An old database stores the password itself: keep only its hash.
    const QString stored = users.FieldByName(QStringLiteral("F_PASSWORD_NAME")).AsString();
    if (!PasswordHash::isHashed(stored)) {
        const QString hashed = PasswordHash::hash(pass);
        const auto error = platform::db::runGuarded(m_dm.SQLConnection1, [&] {
            // The same password in its stored form, and only while the row
            // still holds the old form: a password changed meanwhile stays.
            platform::db::writeDerived(m_dm.SQLConnection1, QStringLiteral("USERS"), QStringLiteral("PASSWORD_NAME = ?"),
                                       QStringLiteral("ID_USERS = ? AND PASSWORD_NAME = ?"),
                                       {hashed, user.ID, stored}, "password kept as its hash");
        });
        // The login stands; the next one tries again.
        if (error)
            qWarning("The password of user %d stays in its old form: %s", user.ID,
                     qPrintable(error->message()));
    }
    return true;
}

// Works from CurrentUser.ID, so it has to run after CheckUserLogin has accepted the user.
void UserRoutines::LoadUserInitialValues()
{
    ClientDataSet *initial = m_dm.dataSet(QStringLiteral("cdsInitialValues"));
    // Closed first so that reopening runs the query with this user's key, not the rows of whoever
    // logged in before.
    initial->Close();
    initial->Params()[0].SetAsInteger(CurrentUser.ID);
    initial->Open();
    // No row yet: the procedure creates one, and the second close and open reads it back with the
    // same parameter, so the globals below come from stored values.
    if (initial->IsEmpty()) {
        StoredProc *ins = m_dm.storedProc(QStringLiteral("spInitialIns"));
        ins->Prepare();
        ins->Params(0).Value = CurrentUser.ID;
        ins->ExecProc();
        initial->Close();
        initial->Open();
    }
    const auto text = [initial](const char *name) {
        return initial->FieldByName(QString::fromLatin1(name)).AsString();
    };
    const auto number = [initial](const char *name) {
        return initial->FieldByName(QString::fromLatin1(name)).AsInteger();
    };
    UseWorkConditions = false;
    // One field decides both the switch and its caption: an empty ADD_TO_WORK_PLACE_NAME hides the
    // work kind, and cdsWorkKind is then not opened below.
    ShowWorkKind = !text("ADD_TO_WORK_PLACE_NAME").isEmpty();
    StudyPlaceCaption = text("WPLACE");
    FacultyCaption = text("WPLACE1");
    GroupCaption = text("WPLACE2");
    WorkKindCaption = text("ADD_TO_WORK_PLACE_NAME");
    ShowPrintSetup = number("SHOW_PRINT_SETUP") == 1;
    HospitalLpuCode = number("OUR_STAC_HOSP_KOD");
    IsHospitalWorkplace = number("STAC_WORK_PLACE") == 1;
    if (ShowWorkKind)
        m_dm.dataSet(QStringLiteral("cdsWorkKind"))->Open();
}

platform::db::ApplyResult UserRoutines::InsertUser()
{
    ClientDataSet &users = *m_dm.cdsUsers;
    return platform::db::tryGuardedWrite(m_dm.SQLConnection1, QStringLiteral("Ошибка при добавлении пользователя"), [&] {
        // The key must be in the row before userParams reads it, since it becomes P1. After a
        // failed insert the row keeps this number; another attempt draws a new one over it.
        StoredProc *gen = m_dm.storedProc(QStringLiteral("spIDUsers"));
        gen->ExecProc();
        const int id = gen->ParamByName(QStringLiteral("F_ID")).AsInteger();
        users.FieldByName(QStringLiteral("F_ID_USERS")).SetAsInteger(id);
        m_dm.SQLConnection1.execute(
            QStringLiteral("INSERT INTO USERS (ID_USERS, LOGIN_NAME, PASSWORD_NAME, USER_TYPE_ID, "
                           "FIO, IDR)  VALUES (:P1, :P2, :P3, :P4, :P5, :P6)"),
            userParams(users));
        // Runs in the same guarded work as the insert, so a failure here also undoes the new user.
        m_dm.SQLConnection1.execute(QStringLiteral("EXECUTE PROCEDURE INITIAL_INS (?)"), Params{id});
    });
}

platform::db::ApplyResult UserRoutines::UpdateUser()
{
    const ClientDataSet &users = *m_dm.cdsUsers;
    return platform::db::tryGuardedWrite(m_dm.SQLConnection1, QStringLiteral("Ошибка при изменении пользователя"), [&] {
        // What the users' window edits, compared with the row as the list
        // read it: another administrator's change since (a new password
        // above all) is not put back.
        platform::db::EditedRow row(QStringLiteral("USERS"));
        row.key(QStringLiteral("ID_USERS"), users.FieldValue(QStringLiteral("F_ID_USERS")));
        // Pairs of table column and dataset field. A newly editable column needs a pair here to be
        // saved and compared, and one in DeleteUser to be checked before deletion.
        for (const auto &[column, field] : {std::pair{"LOGIN_NAME", "F_LOGIN_NAME"},
                                            std::pair{"PASSWORD_NAME", "F_PASSWORD_NAME"},
                                            std::pair{"USER_TYPE_ID", "F_USER_TYPE_ID"}, std::pair{"FIO", "F_FIO"},
                                            std::pair{"IDR", "F_IDR"}})
            row.set(QString::fromLatin1(column), users.FieldValue(QString::fromLatin1(field)),
                    users.FieldByName(QString::fromLatin1(field)).OldValue());
        platform::db::writeEditedRow(m_dm.SQLConnection1, row);
    });
}

platform::db::ApplyResult UserRoutines::DeleteUser()
{
    const ClientDataSet &users = *m_dm.cdsUsers;
    const int id = users.FieldByName(QStringLiteral("F_ID_USERS")).AsInteger();
    return platform::db::tryGuardedWrite(m_dm.SQLConnection1, QStringLiteral("Ошибка при удалении пользователя"), [&] {
        // The user as the list read it: one another administrator changed
        // since (a new password above all) stays.
        platform::db::EditedRow row(QStringLiteral("USERS"));
        row.key(QStringLiteral("ID_USERS"), id);
        for (const auto &[column, field] : {std::pair{"LOGIN_NAME", "F_LOGIN_NAME"},
                                            std::pair{"PASSWORD_NAME", "F_PASSWORD_NAME"},
                                            std::pair{"USER_TYPE_ID", "F_USER_TYPE_ID"}, std::pair{"FIO", "F_FIO"},
                                            std::pair{"IDR", "F_IDR"}})
            row.asRead(QString::fromLatin1(column), users.FieldByName(QString::fromLatin1(field)).OldValue());
        // The user goes first: if the row was changed meanwhile, the refusal ends the work before
        // INITIAL is touched.
        platform::db::deleteEditedRow(m_dm.SQLConnection1, row);
        platform::db::deleteDerived(m_dm.SQLConnection1, QStringLiteral("INITIAL"), QStringLiteral("USER_ID = ?"), {id},
                                    "the initial values of a user deleted with him");
    });
}

// Refusals arrive in two ways: row by row through the reconcile handler, which records them
// without throwing, or as an exception from Post or ApplyUpdates. Both end in the same sentence
// for the user.
platform::db::ApplyResult UserRoutines::ApplyUserRights()
{
    ClientDataSet &rights = *m_dm.FcdsUserRights;
    const QString sentence = QStringLiteral("Ошибка при сохранении прав пользователя");
    std::optional<platform::db::Error> refused;
    // The temporary handler captures locals by reference, so the previous one must be back in
    // place before either return; otherwise a later apply would call into variables that are gone.
    const auto previous = rights.OnReconcileError;
    rights.OnReconcileError = [&](ClientDataSet &, const platform::db::ReconcileError &e,
                                  platform::db::ReconcileAction &action) {
        // The first refusal alone is reported: with three refused rows the text is that of the
        // first, though all three are cancelled.
        if (!refused) {
            // The handler receives the error's kind as a name. A conflict is recognised by that
            // name, and anything else counts as a database error.
            const auto kind = e.className == platform::db::errorKindName(platform::db::ErrorKind::UpdateConflict)
                                  ? platform::db::ErrorKind::UpdateConflict
                                  : platform::db::ErrorKind::Database;
            refused = platform::db::Error(kind, e.message, e.sqlCode);
        }
        action = platform::db::ReconcileAction::Cancel;
    };
    try {
        // An edit still open is not yet among the pending changes; without the Post it would be
        // left out of the apply.
        if (rights.State() == DataSetState::Edit || rights.State() == DataSetState::Insert)
            rights.Post();
        // The -1 sets no limit on refusals, so one refused row does not keep the remaining ones
        // from being tried.
        rights.ApplyUpdates(-1);
    } catch (const platform::db::Error &e) {
        rights.OnReconcileError = previous;
        // A failed Post leaves the row in edit, so that edit is dropped first, then the changes
        // already logged.
        if (rights.State() == DataSetState::Edit || rights.State() == DataSetState::Insert)
            rights.Cancel();
        rights.CancelUpdates();
        return {false, platform::db::errorText(sentence, e)};
    }
    rights.OnReconcileError = previous;
    // Rows refused through the handler raise nothing, so reaching this point is not yet success.
    if (refused)
        return {false, platform::db::errorText(sentence, *refused)};
    return {true, QString()};
}
