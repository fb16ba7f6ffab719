/*
 * Brings the live database's structure to that of a reference script. updateStructure reads both
 * sides into schema models, plans the difference and saves it as a script; only a plan without
 * refusals goes on to runChangeScript, which opens its own connections to apply it. Database
 * errors thrown while planning or running end up as text in the result, where an empty text means
 * success.
 */
#include "updater/StructureUpdate.h"

#include "platform/db/Connection.h"
#include "platform/db/ScriptRunner.h"
#include "updater/ReferenceSchema.h"
#include "updater/SafetyCopy.h"
#include "updater/SchemaReader.h"

#include <QFile>
#include <QSaveFile>

namespace updater {

using namespace platform::db;

namespace {

QString scriptErrorText(const ScriptError &e)
{
    // The two texts go in through one arg call, so a percent sign followed by a digit in the SQL
    // line is not taken for a place marker.
    return QStringLiteral("Оператор %1 (строка %2): %3\n%4")
        .arg(e.statementNumber())
        .arg(e.line())
        .arg(e.firstLine(), e.databaseMessage());
}

bool writeFile(const QString &path, const QByteArray &bytes, QString &error)
{
    QSaveFile f(path);
    // QSaveFile replaces the target only at commit, so a short write or a full disk leaves an
    // earlier file of that name untouched.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        error = QStringLiteral("Не удалось записать файл %1: %2").arg(path, f.errorString());
        return false;
    }
    return true;
}

} // namespace

QString runChangeScript(const ConnectionParams &live, const QString &changeScriptFile, SafetyCopy *copy,
                        const QVector<NullFill> &fills)
{
    QString firstError;
    {
        Connection db(QStringLiteral("STAT_MAIN"));
        db.connect(live);
        try {
            db.startTransaction();
            runFills(db, fills);
            ScriptRunner(db).runFile(changeScriptFile);
            db.commit();
            return QString();
        } catch (const ScriptError &e) {
            firstError = scriptErrorText(e);
        } catch (const Error &e) {
            firstError = e.message();
        }
        // Undoes the fills together with the script, so that the second run can apply both again
        // from the start.
        db.rollback();
    }
    if (!copy)
        return firstError;

    QString error;
    if (!copy->take(error))
        return firstError + QStringLiteral("\n") + error;
    try {
        Connection db(QStringLiteral("STAT_MAIN"));
        db.connect(live);
        if (!fills.isEmpty()) {
            db.startTransaction();
            runFills(db, fills);
            db.commit();
        }
        ScriptRunner(db).runFile(changeScriptFile);
        return QString();
    } catch (const ScriptError &e) {
        // From here the second run's error is reported and the first one's is dropped.
        error = scriptErrorText(e);
    } catch (const Error &e) {
        error = e.message();
    }
    // The connection above is closed: the restore needs the database alone.
    QString restoreError;
    if (!copy->restore(restoreError))
        error += QStringLiteral("\n") + restoreError;
    return error;
}

StructureUpdateResult updateStructure(const ConnectionParams &live, const QString &referenceScript,
                                      const QString &changeScriptFile, SafetyCopy *copy)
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
        // Written before the refusals are looked at, so the script can be read even when nothing
        // is run.
        if (!writeFile(changeScriptFile, result.plan.script().toUtf8(), result.error))
            return result;
        if (!result.plan.refusals.isEmpty()) {
            result.error = QStringLiteral("Структуру БД нельзя привести к эталону, ничего не изменено:\n")
                           + result.plan.refusals.join(QLatin1Char('\n'));
            return result;
        }
        // runChangeScript opens its own connection, and a restore inside it needs the database
        // alone.
        db.disconnect();
        if (!result.plan.isEmpty())
            result.error = runChangeScript(live, changeScriptFile, copy, result.plan.fills);
    } catch (const ScriptError &e) {
        result.error = scriptErrorText(e);
    } catch (const Error &e) {
        result.error = e.message();
    }
    return result;
}

} // namespace updater
