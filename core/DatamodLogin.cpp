// The login: the check of a name and password and what a successful login
// loads (the login dialog's three attempts are the login window's).
#include "core/TDatamod.h"

#include "core/PasswordHash.h"
#include "core/UserRights.h"
#include "core/qelCommon.h"

#include "platform/db/GuardedWork.h"

using platform::db::ClientDataSet;

bool TDatamod::CheckUserLogin(const QString &login, const QString &password)
{
    const QString name = login.trimmed();
    const QString pass = password.trimmed();

    // A clone keeps cdsUsers' own cursor (and its window) where it is.
    ClientDataSet users;
    users.CloneCursor(*cdsUsers, true);
    bool found = false;
    for (users.First(); !users.Eof(); users.Next()) {
        if (users.FieldByName(QStringLiteral("F_LOGIN_NAME")).AsString().compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // A wrong password does not end the search: another row with the same name, letter case
        // aside, still gets its chance.
        if (PasswordHash::verify(pass, users.FieldByName(QStringLiteral("F_PASSWORD_NAME")).AsString())) {
            found = true;
            break;
        }
    }
    if (!found)
        return false;

    // A new record: nothing of a previous user's rights survives.
    TUserInfo user;
    user.Login = name;
    user.Password = pass;
    user.FIO = users.FieldByName(QStringLiteral("F_FIO")).AsString();
    user.UserType = users.FieldByName(QStringLiteral("F_USER_TYPE_ID")).AsInteger();
    user.ID = users.FieldByName(QStringLiteral("F_ID_USERS")).AsInteger();

    ClientDataSet rights;
    rights.CloneCursor(*FcdsUserRights, true);
    // With a rights row, a right is granted only where its column equals 1. Without one, user type
    // 0 gets every right in kUserRightColumns, and other types keep what a fresh TUserInfo holds.
    if (rights.Locate(QStringLiteral("ID_USER_RIGHTS"), user.ID)) {
        for (const UserRightColumn &c : kUserRightColumns)
            user.*c.right = rights.FieldByName(QString::fromLatin1(c.column)).AsInteger() == 1;
    } else if (user.UserType == 0) {
        for (const UserRightColumn &c : kUserRightColumns)
            user.*c.right = true;
    }
    CurrentUser = user;

    // An old database stores the password itself: keep only its hash.
    const QString stored = users.FieldByName(QStringLiteral("F_PASSWORD_NAME")).AsString();
    // The loop was left by break, so the clone still stands on the matched row.
    if (!PasswordHash::isHashed(stored)) {
        const QString hashed = PasswordHash::hash(pass);
        const auto error = platform::db::runGuarded(SQLConnection1, [&] {
            platform::db::Params p;
            p.append(hashed).append(user.ID);
            SQLConnection1.execute(QStringLiteral("UPDATE USERS SET PASSWORD_NAME = ? WHERE ID_USERS = ?"), p);
        });
        // The login stands; the next one tries again.
        if (error)
            qWarning("The password of user %d stays in its old form: %s", user.ID,
                     qPrintable(error->message()));
    }
    return true;
}

void TDatamod::LoadUserInitialValues()
{
    ClientDataSet *initial = dataSet(QStringLiteral("cdsInitialValues"));
    initial->Close();
    initial->Params()[0].SetAsInteger(CurrentUser.ID);
    initial->Open();
    // A user without a row gets one from the procedure; the set is then reopened because it was
    // read before that row existed.
    if (initial->IsEmpty()) {
        StoredProc *ins = storedProc(QStringLiteral("spInitialIns"));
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
    // There is no separate switch for the work kind: a non-empty caption turns it on, and only
    // then is cdsWorkKind opened below.
    ShowWorkKind = !text("ADD_TO_WORK_PLACE_NAME").isEmpty();
    StudyPlaceCaption = text("WPLACE");
    FacultyCaption = text("WPLACE1");
    GroupCaption = text("WPLACE2");
    WorkKindCaption = text("ADD_TO_WORK_PLACE_NAME");
    ShowPrintSetup = number("SHOW_PRINT_SETUP") == 1;
    HospitalLpuCode = number("OUR_STAC_HOSP_KOD");
    IsHospitalWorkplace = number("STAC_WORK_PLACE") == 1;
    if (ShowWorkKind)
        dataSet(QStringLiteral("cdsWorkKind"))->Open();
}

