// vellor-dbaccount SERVER USER FOLDER
// Makes (or re-passwords) the ordinary Firebird account that owns the
// program's databases, in the security database of SERVER, and lets it
// create databases. This is the one step that needs the server's SYSDBA:
// its password comes from VELLOR_FB_PASSWORD and is used for this run only,
// never stored. The account's password comes from VELLOR_DB_PASSWORD.
// FOLDER (on the server's side, writable by the server) holds a scratch
// database for the statements' attachment while they run.
#include "core/ConnectionSettings.h"
#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/text/ProcessLocale.h"

#include <QCoreApplication>
#include <QDir>
#include <QUuid>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    platform::text::useUtf8Locale(); // Cyrillic paths in any locale
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: vellor-dbaccount SERVER USER FOLDER\n"
                             "       (SYSDBA's password from VELLOR_FB_PASSWORD, the account's from "
                             "VELLOR_DB_PASSWORD)\n");
        return 2;
    }
    const QString user = args.at(2).trimmed().toUpper();
    if (!IsPlainDatabaseUserName(user) || user == kLegacyDatabaseUser) {
        std::fprintf(stderr, "vellor-dbaccount: %s cannot be the program's account\n", qPrintable(user));
        return 2;
    }
    const QString password = qEnvironmentVariable("VELLOR_DB_PASSWORD");
    if (password.isEmpty()) {
        std::fprintf(stderr, "vellor-dbaccount: VELLOR_DB_PASSWORD is not set\n");
        return 2;
    }
    platform::db::ConnectionParams params;
    params.server = args.at(1);
    params.database = QDir(args.at(3)).filePath(
        QStringLiteral("vellor-account-%1.fdb").arg(QUuid::createUuid().toString(QUuid::Id128)));
    params.password = qEnvironmentVariable("VELLOR_FB_PASSWORD");
    QString literal = password;
    literal.replace(QLatin1Char('\''), QStringLiteral("''"));
    try {
        platform::db::Connection db(QStringLiteral("ACCOUNT"));
        db.createDatabase(params);
        try {
            db.execute(QStringLiteral("CREATE OR ALTER USER %1 PASSWORD '%2'").arg(user, literal));
            // A restore in database administration makes a new file.
            db.execute(QStringLiteral("GRANT CREATE DATABASE TO USER %1").arg(user));
        } catch (...) {
            db.dropDatabase();
            throw;
        }
        db.dropDatabase();
    } catch (const platform::db::Error &e) {
        std::fprintf(stderr, "vellor-dbaccount: %s\n", e.what());
        return 1;
    }
    return 0;
}
