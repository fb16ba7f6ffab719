// vellor-createdb DATABASE SCRIPT [SERVER]
// Creates a database file from an assembled reference script: embedded when
// no server is given, else through that server (user and password from
// VELLOR_FB_USER / VELLOR_FB_PASSWORD). An existing file is left alone.
#include "platform/db/Errors.h"
#include "platform/db/ScriptRunner.h"
#include "platform/text/ProcessLocale.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    platform::text::useUtf8Locale(); // Cyrillic paths in any locale
    const QStringList args = app.arguments();
    if (args.size() < 3 || args.size() > 4) {
        std::fprintf(stderr, "usage: vellor-createdb DATABASE SCRIPT [SERVER]\n");
        return 2;
    }
    platform::db::ConnectionParams params;
    params.database = args.at(1);
    if (args.size() == 4)
        params.server = args.at(3);
    if (qEnvironmentVariableIsSet("VELLOR_FB_USER"))
        params.user = qEnvironmentVariable("VELLOR_FB_USER");
    params.password = qEnvironmentVariable("VELLOR_FB_PASSWORD");

    if (params.server.isEmpty() && QFileInfo::exists(params.database)) {
        std::fprintf(stderr, "vellor-createdb: %s exists already\n", qPrintable(params.database));
        return 1;
    }
    try {
        platform::db::createDatabaseFromScript(params, args.at(2));
    } catch (const platform::db::ScriptError &e) {
        std::fprintf(stderr, "vellor-createdb: statement %d (line %d) failed: %s\n%s\n", e.statementNumber(),
                     e.line(), qPrintable(e.firstLine()), qPrintable(e.databaseMessage()));
        return 1;
    } catch (const platform::db::Error &e) {
        std::fprintf(stderr, "vellor-createdb: %s\n", e.what());
        return 1;
    }
    return 0;
}
