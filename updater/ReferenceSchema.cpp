/*
 * Turns a schema script into a SchemaModel by building a throwaway database from it in a temporary
 * folder and reading that back.
 */
#include "updater/ReferenceSchema.h"

#include "platform/db/Connection.h"
#include "platform/db/ScriptRunner.h"
#include "updater/SchemaReader.h"

#include <QDir>
#include <QTemporaryDir>

namespace updater {

using namespace platform::db;

SchemaModel readReferenceSchema(const QString &scriptFile)
{
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/vellor-reference-XXXXXX"));
    if (!dir.isValid())
        throw Error(ErrorKind::File, QStringLiteral("Не удалось создать временную папку: %1").arg(dir.errorString()));
    ConnectionParams params;
    params.database = dir.filePath(QStringLiteral("REFERENCE.FDB"));
    createDatabaseFromScript(params, scriptFile);
    Connection db(QStringLiteral("REFERENCE"));
    db.connect(params);
    SchemaModel model = readSchema(db);
    // Closed before `dir` goes out of scope, because its destructor deletes the folder with the
    // database file in it.
    db.disconnect();
    return model;
}

} // namespace updater
