/*
 * Derives file names from a database path, restores a database while its old file waits under
 * another name, and puts gbak's report lines into Russian. The restore is a chain whose order
 * matters: locality, file and attachment tests come first, then the rename, the restore, and at
 * last the removal or return of the old file. ServiceLineText tries whole-line patterns and leaves
 * only "writing" and "restoring" lines to objectText. Apart from constant lookup tables nothing is
 * kept between calls.
 */
#include "admin/DatabaseBackup.h"

#include <QRegularExpression>

#include "platform/db/Connection.h"
#include "platform/db/Errors.h"

#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <algorithm>
#include <utility>

using platform::db::Connection;
using platform::db::ConnectionParams;
using platform::db::Error;

namespace {

// Folder part (with its separator) and file part of a path written with
// either separator, as server paths may come from a Windows server.
std::pair<QString, QString> splitPath(const QString &path)
{
    // The rightmost separator of either kind wins. With none, both searches give -1 and cut + 1 is
    // 0, so the folder is empty and the whole text is the name. For C:\data\STAT.GDB cut is 7: the
    // folder is the first 8 characters, separator included, so folder and name can be joined again
    // as they are.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return {path.left(cut + 1), path.mid(cut + 1)};
}

} // namespace

QString DatabaseFileName(const QString &databasePath)
{
    return splitPath(databasePath).second;
}

QString ProposedBackupFileName(const QString &databasePath, const QDate &today)
{
    const QString name = DatabaseFileName(databasePath);
    // The first dot counts, not the last, so STAT.OLD.GDB also gives STAT as its stem.
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    return (dot < 0 ? name : name.left(dot)) + QLatin1Char('_')
        + today.toString(QStringLiteral("dd_MM_yyyy")) + QStringLiteral(".gbk");
}

QString RestoreHoldName(const QString &databasePath)
{
    // The pair is a copy, so the name can be edited in place and joined to its untouched folder at
    // the end.
    auto [folder, name] = splitPath(databasePath);
    // One character is either removed or inserted, so the result is never the name that came in,
    // and a rename to it is a real one. STAT.GDB becomes STAT#.GDB, and STAT#.GDB becomes
    // STAT.GDB. Only the first "#" is taken out.
    const qsizetype hash = name.indexOf(QLatin1Char('#'));
    if (hash >= 0) {
        name.remove(hash, 1);
    } else {
        const qsizetype dot = name.indexOf(QLatin1Char('.'));
        name.insert(dot < 0 ? name.size() : dot, QLatin1Char('#'));
    }
    return folder + name;
}

bool IsLocalServer(const QString &serverName)
{
    QString s = serverName.trimmed();
    if (s.isEmpty())
        return true;
    // "host/port": the port says nothing of where the files are.
    if (const qsizetype slash = s.indexOf(QLatin1Char('/')); slash > 0)
        s.truncate(slash);
    // An empty host name means that Qt could not find one; the comparison below then leaves it
    // out.
    const QString host = QSysInfo::machineHostName();
    // Only these spellings count as local. "localhost/3050" has been cut to "localhost" and
    // passes, while this machine's network address gives false, and RestoreWithHold then refuses.
    return s.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0
        || s == QStringLiteral("127.0.0.1") || s == QStringLiteral("::1")
        || (!host.isEmpty() && s.compare(host, Qt::CaseInsensitive) == 0);
}

int OtherAttachmentCount(const ConnectionParams &params)
{
    // A connection of its own, so CURRENT_CONNECTION leaves out just the probe. An attachment that
    // this program itself still holds to the database is counted with the others and has to be
    // closed before a restore.
    Connection probe(QStringLiteral("RESTORE_CHECK"));
    try {
        probe.connect(params);
        // System attachments (garbage collector, cache writer) do not count.
        const QVariant n = probe.scalar(QStringLiteral(
            "SELECT COUNT(*) FROM MON$ATTACHMENTS "
            "WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND MON$SYSTEM_FLAG = 0"));
        // Disconnected before returning, so that the probe itself does not hold the file when
        // RestoreWithHold goes on to rename it.
        probe.disconnect();
        return n.toInt();
    } catch (const Error &) {
        // An Error from connecting, asking or disconnecting ends here. The caller compares with 0,
        // so -1 refuses the restore just as a real count does.
        return -1;
    }
}

RestoreResult RestoreWithHold(const ConnectionParams &params, const QString &backupFile,
                              const platform::db::ServiceProgress &progress)
{
    // Starts as NoDirectAccess, so the early returns below report a refusal without setting
    // anything.
    RestoreResult result;
    // The file is renamed by this machine, so it must be this machine's
    // file; and renaming an open file succeeds here, so the attachments
    // are asked directly.
    if (!IsLocalServer(params.server) || !QFileInfo(params.database).isFile()
        || OtherAttachmentCount(params) != 0)
        return result;

    const QString database = params.database;
    const QString held = RestoreHoldName(database);
    // A file already under the holding name may be the old database of an interrupted restore, so
    // it is left alone and the restore refused. After a successful rename the original path is
    // free, and each way out of the try block has to fill it again.
    if (QFileInfo::exists(held) || !QFile::rename(database, held))
        return result;

    try {
        // The parameters still name the original path, so the new database takes the place the old
        // file has just left.
        platform::db::restoreDatabase(params, backupFile, true, progress);
        // Reached only when the restore returned without an error; until then the held file is the
        // only complete copy of the old data.
        QFile::remove(held);
        result.outcome = RestoreResult::Outcome::Restored;
    } catch (const Error &e) {
        // The half-made file has to go first: QFile::rename does not overwrite an existing file,
        // so the old database could not return to its name.
        QFile::remove(database);
        QFile::rename(held, database);
        result.outcome = RestoreResult::Outcome::Failed;
        result.errorKind = e.kindName();
        result.errorMessage = e.message();
    }
    return result;
}

namespace {

// What is written or restored, singular objects with their names and the
// plural groups, in the engine's words.
QString objectText(const QString &what)
{
    // Matched as prefixes. The trailing space in the English keeps "table " from matching
    // "tables", and the one in the Russian lets the object's name be joined on directly.
    static const std::pair<const char *, const char *> named[] = {
        {"data for table ", "данные таблицы "},
        {"column ", "поле "},
        {"domain ", "домен "},
        {"table ", "таблица "},
        {"view ", "представление "},
        {"index ", "индекс "},
        {"trigger ", "триггер "},
        {"stored procedure ", "процедура "},
        {"function ", "функция "},
        {"package ", "пакет "},
        {"exception ", "исключение "},
        {"constraint ", "ограничение "},
        {"privilege for user ", "права пользователя "},
        {"collation ", "порядок сортировки "},
        {"character set ", "набор символов "},
        {"role ", "роль "},
    };
    // Compared as whole texts, without regard to case, which is why "id generators" and
    // "generators" each need a row.
    static const std::pair<const char *, const char *> groups[] = {
        {"domains", "домены"},
        {"tables", "таблицы"},
        {"shadow files", "теневые файлы"},
        {"character sets", "наборы символов"},
        {"collations", "порядки сортировки"},
        {"types", "типы"},
        {"filters", "фильтры"},
        {"functions", "функции"},
        {"packages", "пакеты"},
        {"security classes", "классы безопасности"},
        {"sql roles", "роли"},
        {"names mapping", "сопоставления имён"},
        {"id generators", "генераторы"},
        {"generators", "генераторы"},
        {"stored procedures", "процедуры"},
        {"exceptions", "исключения"},
        {"triggers", "триггеры"},
        {"views", "представления"},
        {"privileges", "права"},
        {"relation constraints", "ограничения таблиц"},
        {"referential constraints", "ссылочные ограничения"},
        {"check constraints", "проверочные ограничения"},
        {"table constraints", "ограничения таблиц"},
        {"trigger messages", "сообщения триггеров"},
    };
    static const QRegularExpression generator(QStringLiteral("^generator (\\S+) value:? (-?\\d+)$"));
    // The procedure's name may be missing; the second capture is then empty, and trimming the
    // result removes the space left before it.
    static const QRegularExpression parameter(QStringLiteral("^parameter (\\S+) for stored procedure\\s*(\\S*)$"));
    if (const auto m = generator.match(what); m.hasMatch())
        return QStringLiteral("генератор %1 = %2").arg(m.captured(1), m.captured(2));
    if (const auto m = parameter.match(what); m.hasMatch())
        return (QStringLiteral("параметр %1 процедуры %2").arg(m.captured(1), m.captured(2))).trimmed();
    for (const auto &[english, russian] : groups)
        if (what.compare(QLatin1String(english), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(russian);
    // The rest after the prefix is kept as it stands: "index IDX_1" gives "индекс IDX_1".
    for (const auto &[english, russian] : named)
        if (what.startsWith(QLatin1String(english)))
            return QString::fromUtf8(russian) + what.mid(int(qstrlen(english)));
    // An empty result tells ServiceLineText that the object is unknown.
    return {};
}

} // namespace

QString ServiceLineText(const QString &line)
{
    QString text = line.trimmed();
    // The second trim matters because the patterns below are anchored at the start: "gbak: 120
    // records written" must become "120 records written" to match.
    if (text.startsWith(QLatin1String("gbak:")))
        text = text.mid(5).trimmed();
    static const std::pair<const char *, const char *> whole[] = {
        {"^readied database (.+) for backup$", "подготовка базы данных %1 к копированию"},
        {"^creating file (.+)$", "создание файла %1"},
        {"^opened file (.+)$", "открыт файл %1"},
        {"^start(?:ing|ed) transaction$", "начало транзакции"},
        {"^database (.+) has a page size of (\\d+) bytes\\.?$", "база данных %1: страница %2 байт"},
        {"^created database (.+), page_size (\\d+) bytes$", "создана база данных %1: страница %2 байт"},
        {"^(\\d+) records written$", "записано строк: %1"},
        {"^(\\d+) records restored$", "восстановлено строк: %1"},
        {"^closing file, committing, and finishing\\. (\\d+) bytes written$", "копия записана: %1 байт"},
        {"^activating and creating deferred index (\\S+)$", "построение индекса %1"},
        {"^table (\\S+) is a view$", "таблица %1 - представление"},
        {"^backup file is compressed$", "копия сжата"},
        {"^backup version is (\\d+)$", "версия копии %1"},
        {"^transportable backup -- data in (\\S+) format$", "переносимая копия, данные в формате %1"},
        {"^committing metadata$", "сохранение описания базы данных"},
        {"^creating indexes$", "построение индексов"},
        {"^fixing views dbkey length$", "исправление представлений"},
        {"^updating ownership of packages, procedures and tables$", "владельцы пакетов, процедур и таблиц"},
        {"^adding missing privileges$", "добавление недостающих прав"},
        {"^adjusting system generators$", "настройка системных генераторов"},
        {"^adjusting the ONLINE and FORCED WRITES flags$", "настройка режимов базы данных"},
        {"^finishing, closing, and going home$", "восстановление завершено"},
    };
    // The first matching pattern wins. Its captures fill %1 and %2 in order, so "120 records
    // written" gives "записано строк: 120"; a pattern without groups has a last index of 0 and
    // skips the filling.
    for (const auto &[pattern, russian] : whole) {
        const QRegularExpression re(QString::fromLatin1(pattern));
        if (const auto m = re.match(text); m.hasMatch()) {
            QString out = QString::fromUtf8(russian);
            for (int i = 1; i <= m.lastCapturedIndex(); ++i)
                out = out.arg(m.captured(i));
            return out;
        }
    }
    // Tried after the whole-line patterns. "writing data for table PATIENT" gives "копирование:
    // данные таблицы PATIENT"; when objectText does not know the object, the line falls through
    // and stays in English.
    static const QRegularExpression step(QStringLiteral("^(writing|restoring) (.+)$"));
    if (const auto m = step.match(text); m.hasMatch()) {
        const QString what = objectText(m.captured(2).trimmed());
        if (!what.isEmpty())
            return (m.captured(1) == QLatin1String("writing") ? QStringLiteral("копирование: ")
                                                              : QStringLiteral("восстановление: "))
                   + what;
    }
    return text;
}
