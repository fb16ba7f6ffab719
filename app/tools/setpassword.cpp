// vellor-setpassword DATABASE [LOGIN [SERVER]]
// Stores a user's password (default user ADMIN) in a database, in the hashed
// form the login checks: embedded, or through SERVER. The database account
// is VELLOR_FB_USER (default SYSDBA) with VELLOR_FB_PASSWORD. The password
// comes from VELLOR_ADMIN_PASSWORD and is never printed.
#include "core/PasswordHash.h"
#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/RowWrite.h"
#include "platform/text/ProcessLocale.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    platform::text::useUtf8Locale(); // Cyrillic paths in any locale
    const QStringList args = app.arguments();
    if (args.size() < 2 || args.size() > 4) {
        std::fprintf(stderr, "usage: vellor-setpassword DATABASE [LOGIN [SERVER]]\n"
                             "       (the password is read from VELLOR_ADMIN_PASSWORD)\n");
        return 2;
    }
    const QString password = qEnvironmentVariable("VELLOR_ADMIN_PASSWORD");
    if (password.isEmpty()) {
        std::fprintf(stderr, "vellor-setpassword: VELLOR_ADMIN_PASSWORD is not set\n");
        return 2;
    }
    const QString login = args.size() >= 3 ? args.at(2) : QStringLiteral("ADMIN");

    platform::db::ConnectionParams params;
    params.database = args.at(1);
    if (args.size() == 4)
        params.server = args.at(3);
    if (qEnvironmentVariableIsSet("VELLOR_FB_USER"))
        params.user = qEnvironmentVariable("VELLOR_FB_USER");
    params.password = qEnvironmentVariable("VELLOR_FB_PASSWORD");
    try {
        platform::db::Connection db(QStringLiteral("SETPASSWORD"));
        db.connect(params);
        // The owner of the database sets a password from the command line;
        // no window has read the row.
        const int rows = platform::db::writeDerived(
            db, QStringLiteral("USERS"), QStringLiteral("PASSWORD_NAME = :P_HASH"),
            QStringLiteral("UPPER(TRIM(LOGIN_NAME)) = UPPER(TRIM(:P_LOGIN))"),
            {{QStringLiteral("P_HASH"), PasswordHash::hash(password)}, {QStringLiteral("P_LOGIN"), login}},
            "password set from the command line");
        if (rows == 0) {
            std::fprintf(stderr, "vellor-setpassword: no user %s\n", qPrintable(login));
            return 1;
        }
    } catch (const platform::db::Error &e) {
        std::fprintf(stderr, "vellor-setpassword: %s\n", e.what());
        return 1;
    }
    return 0;
}
