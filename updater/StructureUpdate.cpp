#include "updater/StructureUpdate.h"

#include "platform/db/Connection.h"
#include "platform/db/ScriptRunner.h"
#include "updater/ReferenceSchema.h"
#include "updater/SchemaReader.h"

#include <QFile>
#include <QSaveFile>

namespace updater {

using namespace platform::db;

namespace {

QString scriptErrorText(const ScriptError &e)
{
    return QStringLiteral("Оператор %1 (строка %2): %3\n%4")
        .arg(e.statementNumber())
        .arg(e.line())
        .arg(e.firstLine(), e.databaseMessage());
}

bool writeFile(const QString &path, const QByteArray &bytes, QString &error)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        error = QStringLiteral("Не удалось записать файл %1: %2").arg(path, f.errorString());
        return false;
    }
    return true;
}

} // namespace

StructureUpdateResult updateStructure(const ConnectionParams &live, const QString &referenceScript,
                                      const QString &changeScriptFile)
{
    StructureUpdateResult result;
    try {
        const SchemaModel reference = readReferenceSchema(referenceScript);
        Connection db(QStringLiteral("STAT_MAIN"));
        db.connect(live);
        {
            const SchemaModel current = readSchema(db);
            ConnectionProbe probe(db);
            result.plan = planChanges(reference, current, probe);
        }
        if (!writeFile(changeScriptFile, result.plan.script().toUtf8(), result.error))
            return result;
        if (!result.plan.refusals.isEmpty()) {
            result.error = QStringLiteral("Структуру БД нельзя привести к эталону, ничего не изменено:\n")
                           + result.plan.refusals.join(QLatin1Char('\n'));
            return result;
        }
        if (!result.plan.isEmpty())
            ScriptRunner(db).runFile(changeScriptFile);
        db.disconnect();
    } catch (const ScriptError &e) {
        result.error = scriptErrorText(e);
    } catch (const Error &e) {
        result.error = e.message();
    }
    return result;
}

} // namespace updater
