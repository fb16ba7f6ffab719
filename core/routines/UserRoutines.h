// Program users over the data module: the login check and what a
// successful login loads, and the users window's writes of USERS and of
// the rights rows.
#pragma once

#include "platform/db/dataset/GuardedApply.h"

#include <QString>

class TDatamod;

class UserRoutines
{
public:
    explicit UserRoutines(TDatamod &dm) : m_dm(dm) {}

    // Checks the trimmed pair against cdsUsers (name blind to case, password
    // through PasswordHash) and fills CurrentUser afresh; false, CurrentUser
    // untouched, when no user matches. An accepted plain stored password is
    // replaced by its hash. The users are read first when the connection has
    // not read them yet (TDatamod::OpenUserData).
    bool CheckUserLogin(const QString &login, const QString &password);
    // What the login and the quick re-login say when no user matches.
    static inline const QString kLoginNotFound = QStringLiteral("Не найдены ИМЯ/ПАРОЛЬ пользователя");
    // After a successful check: the user's INITIAL row (created when
    // missing) and the login-state globals copied from it.
    void LoadUserInitialValues();

    // Each reads the current row of cdsUsers and writes in a guarded
    // transaction of its own on SQLConnection1; a failure comes back with the
    // text of the "Ошибка" box ("Ошибка при добавлении/изменении/удалении
    // пользователя"). The row itself is neither posted nor cancelled here.
    // InsertUser gives the row a new F_ID_USERS (USERS_GEN_ID) and also makes
    // the user's INITIAL row; DeleteUser deletes the user as the list read
    // him, then his INITIAL rows (the trigger removes the rights row).
    platform::db::ApplyResult InsertUser();
    platform::db::ApplyResult UpdateUser();
    platform::db::ApplyResult DeleteUser();
    // Posts FcdsUserRights when it is editing and applies its changes. A row
    // the database refuses is put back as the database holds it, so nothing
    // stays pending, and its text comes back ("Ошибка при сохранении прав
    // пользователя").
    platform::db::ApplyResult ApplyUserRights();

private:
    TDatamod &m_dm;
};
