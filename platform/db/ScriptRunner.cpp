/*
 * Cuts an SQL script written for isql into statements and executes them in order. splitScript()
 * scans the text once, follows changes of the terminator and gives each statement a kind, a number
 * and a starting line; run() then acts by kind. Splitting is finished before the first statement
 * executes, so a damaged script is refused with nothing done. Transactions are either the caller's
 * or opened and committed here, and a database failure comes out as a ScriptError naming the
 * statement.
 */
#include "platform/db/ScriptRunner.h"

#include "platform/db/Connection.h"
#include "platform/db/FbApi.h"
#include "platform/db/Transaction.h"
#include "platform/text/CodePage.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

using namespace Firebird;

namespace platform::db {

namespace {

// Matches the statement after its terminator was cut off: "SET TERM ^ ;" arrives as "SET TERM ^"
// and the group captures "^".
const QRegularExpression &setTermRe()
{
    static const QRegularExpression re(QStringLiteral("^SET\\s+TERM\\s+(\\S+)\\s*$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// isql's own settings: nothing for the database.
const QRegularExpression &isqlSetRe()
{
    static const QRegularExpression re(
        QStringLiteral("^SET\\s+(SQL\\s+DIALECT|NAMES|AUTODDL|LIST|ECHO|STATS|BAIL|WARNINGS|WNG|HEADING|"
                       "COUNT|PLAN|PLANONLY|TIME|BLOB|BLOBDISPLAY|ROWCOUNT|SQLDA_DISPLAY|EXPLAIN|"
                       "PER_TABLE_STATS|EXEC_PATH_DISPLAY|KEEP_TRAN_PARAMS|MAXROWS|LOCAL_TIMEOUT)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression &ddlRe()
{
    static const QRegularExpression re(
        QStringLiteral("^(CREATE|ALTER|RECREATE|DROP|DECLARE|COMMENT|GRANT|REVOKE|"
                       "SET\\s+GENERATOR|SET\\s+STATISTICS)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

// The order of the tests matters: CREATE DATABASE would also match the DDL pattern, so it is taken
// out first. COMMIT and ROLLBACK must be the whole text, apart from WORK; a longer form goes to
// the server as ordinary SQL.
void classify(ScriptStatement &s)
{
    static const QRegularExpression commit(QStringLiteral("^COMMIT(\\s+WORK)?$"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression rollback(QStringLiteral("^ROLLBACK(\\s+WORK)?$"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression createDb(QStringLiteral("^(CREATE\\s+(DATABASE|SCHEMA)|CONNECT)\\b"),
                                             QRegularExpression::CaseInsensitiveOption);
    const QString &t = s.text;
    if (commit.match(t).hasMatch())
        s.kind = ScriptStatement::Kind::Commit;
    else if (rollback.match(t).hasMatch())
        s.kind = ScriptStatement::Kind::Rollback;
    else if (setTermRe().match(t).hasMatch() || isqlSetRe().match(t).hasMatch())
        s.kind = ScriptStatement::Kind::Ignored;
    else if (createDb.match(t).hasMatch())
        s.kind = ScriptStatement::Kind::CreateDatabase;
    else {
        s.kind = ScriptStatement::Kind::Sql;
        s.isDdl = ddlRe().match(t).hasMatch();
    }
}

} // namespace

QString ScriptStatement::firstLine() const
{
    const int nl = text.indexOf(QLatin1Char('\n'));
    return (nl < 0 ? text : text.left(nl)).trimmed();
}

QVector<ScriptStatement> splitScript(const QString &script)
{
    QVector<ScriptStatement> out;
    QString terminator = QStringLiteral(";");
    QString current;
    int line = 1;
    int startLine = 0;
    bool hasContent = false;
    const qsizetype n = script.size();
    qsizetype i = 0;

    const auto refuse = [](const QString &what, int atLine) {
        throw Error(ErrorKind::File, QStringLiteral("Сценарий SQL повреждён: %1 (строка %2)").arg(what).arg(atLine));
    };
    auto finish = [&]() {
        // Blank text between two terminators yields no statement and uses up no number.
        const QString text = current.trimmed();
        current.clear();
        hasContent = false;
        if (text.isEmpty())
            return;
        ScriptStatement s;
        s.text = text;
        s.line = startLine;
        s.number = out.size() + 1;
        classify(s);
        const auto m = setTermRe().match(text);
        if (m.hasMatch()) {
            // isql's own limit; a longer one would make every position of
            // the rest a long comparison.
            if (m.capturedLength(1) > kMaxTerminatorLength)
                refuse(QStringLiteral("в SET TERM знак конца оператора длиннее %1 символов").arg(kMaxTerminatorLength),
                       startLine);
            // Takes effect from the next statement on, as SET TERM itself was ended by the old
            // terminator.
            terminator = m.captured(1);
        }
        out.append(s);
        startLine = 0;
    };
    // The starting line is noted before the line breaks of the piece are counted, so a statement
    // opening with a quoted text of several lines is placed at its first line.
    auto append = [&](QStringView piece) {
        if (!hasContent && !piece.trimmed().isEmpty()) {
            hasContent = true;
            startLine = line;
        }
        current += piece;
        line += int(piece.count(QLatin1Char('\n')));
    };

    while (i < n) {
        const QChar c = script.at(i);
        // True until the statement has its first visible character; comments and line breaks met
        // before that are dropped.
        const bool empty = !hasContent;
        if (c == QLatin1Char('-') && i + 1 < n && script.at(i + 1) == QLatin1Char('-')) {
            qsizetype j = script.indexOf(QLatin1Char('\n'), i);
            // The line break itself is left for the next pass, which counts it.
            j = j < 0 ? n : j;
            if (empty)  // leading comment: not part of the statement
                i = j;
            else {
                append(QStringView(script).mid(i, j - i));
                i = j;
            }
        } else if (c == QLatin1Char('/') && i + 1 < n && script.at(i + 1) == QLatin1Char('*')) {
            qsizetype j = script.indexOf(QLatin1String("*/"), i + 2);
            // An open comment would swallow the rest of the script unseen.
            if (j < 0)
                refuse(QStringLiteral("комментарий /* не закрыт"), line);
            j += 2;
            if (empty) {
                // The comment is dropped, but its line breaks still count, or every later line
                // number would be too small.
                line += int(QStringView(script).mid(i, j - i).count(QLatin1Char('\n')));
                current.clear();
            } else {
                append(QStringView(script).mid(i, j - i));
            }
            i = j;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            qsizetype j = i + 1;
            while (j < n) {
                if (script.at(j) == c) {
                    if (j + 1 < n && script.at(j + 1) == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            if (j >= n)
                refuse(c == QLatin1Char('"') ? QStringLiteral("двойная кавычка не закрыта")
                                             : QStringLiteral("кавычка не закрыта"),
                       line);
            // Past the closing quote, so the piece goes in with both quotes and any terminator
            // within it.
            j = j + 1;
            append(QStringView(script).mid(i, j - i));
            i = j;
        } else if (QStringView(script).mid(i).startsWith(terminator, Qt::CaseInsensitive)) {
            // The length must be taken before finish(), which may put a new terminator in place.
            i += terminator.size();
            finish();
        } else if (c == QLatin1Char('\n')) {
            if (empty)
                current.clear();
            else
                current += c;
            // Line breaks outside quotes and comments do not pass through append(), so they are
            // counted here.
            ++line;
            ++i;
        } else {
            append(QStringView(script).mid(i, 1));
            ++i;
        }
    }
    // The last statement may stand without a terminator.
    finish();
    return out;
}

// Keeps the kind and codes of the cause, so handlers that look at those work as before. The base
// is built before the members, so firstLine is still intact when the message uses it. Statement
// and message are filled in by one arg() call, which leaves a "%4" inside the statement text
// alone.
ScriptError::ScriptError(const Error &cause, int number, int line, QString firstLine)
    : Error(cause.kind(),
            QStringLiteral("Ошибка в операторе %1 (строка %2): %3\n%4")
                .arg(number)
                .arg(line)
                .arg(firstLine, cause.message()),
            cause.sqlCode(), cause.gdsCode()),
      number_(number), line_(line), firstLine_(std::move(firstLine)), dbMessage_(cause.message())
{
}

ScriptRunner::ScriptRunner(Connection &connection) : connection_(connection) {}

// UTF-8 is tried first because Cyrillic text in code page 1251 seldom passes as UTF-8. The bytes
// CF F0 ("Пр" in 1251) fail at once, as CF must be followed by a byte from 80 to BF. Pure ASCII
// reads the same either way.
QString ScriptRunner::decodeScript(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return platform::text::fromCp1251(bytes);
}

void ScriptRunner::run(const QString &script)
{
    run(splitScript(script));
}

// Within a caller's transaction, COMMIT, ROLLBACK and the commit after DDL do nothing here, and
// ending the work is left to the caller.
void ScriptRunner::run(const QVector<ScriptStatement> &statements)
{
    // A caller's open transaction is the script's own; else one per stretch
    // of work, committed at COMMIT, after DDL and at the end.
    const bool ownTransactions = !connection_.inTransaction();
    std::unique_ptr<Transaction> own;
    // Opened only when a statement needs it, so a COMMIT is followed by a new transaction at the
    // next SQL statement and not before.
    auto transaction = [&]() -> Transaction & {
        if (!ownTransactions)
            return *connection_.currentTransaction();
        if (!own || !own->isActive())
            own = std::make_unique<Transaction>(connection_);
        return *own;
    };
    auto commit = [&]() {
        if (ownTransactions && own && own->isActive())
            own->commit();
    };

    for (const ScriptStatement &s : statements) {
        try {
            switch (s.kind) {
            case ScriptStatement::Kind::Ignored:
            // Skipped: the script runs on the connection it was given, whatever database it names.
            case ScriptStatement::Kind::CreateDatabase:
                break;
            case ScriptStatement::Kind::Commit:
                commit();
                break;
            case ScriptStatement::Kind::Rollback:
                if (ownTransactions && own)
                    own->rollback();
                break;
            case ScriptStatement::Kind::Sql: {
                if (progress_)
                    progress_(s);
                Transaction &tra = transaction();
                const QByteArray sql = s.text.toUtf8();
                fb::call([&](ThrowStatusWrapper *st) {
                    connection_.handle()->execute(st, tra.handle(), sql.size(), sql.constData(), 3, nullptr,
                                                  nullptr, nullptr, nullptr);
                });
                if (s.isDdl) {
                    // Kept statements may name what changed (again at its commit).
                    connection_.structureChanging();
                    // Firebird lets data statements use a new table only once its creation is
                    // committed, so CREATE TABLE followed by INSERT depends on this.
                    commit();
                }
                break;
            }
            }
        } catch (const Error &e) {
            // Undoes only the work since the last commit; earlier stretches, DDL among them, stay
            // in the database.
            if (own)
                own->rollback();
            throw ScriptError(e, s.number, s.line, s.firstLine());
        }
    }
    try {
        commit();
        connection_.invalidateStatements();
    } catch (const Error &e) {
        // A failure of the closing commit belongs to no single statement, so the last one is
        // named; an empty script has none and a blank one stands in.
        const ScriptStatement last = statements.isEmpty() ? ScriptStatement{} : statements.last();
        throw ScriptError(e, last.number, last.line, last.firstLine());
    }
}

namespace {

// The statements of a script file; a file that cannot be read or split is
// an Error (File) naming it.
QVector<ScriptStatement> readScriptFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(ErrorKind::File, QStringLiteral("Не удалось открыть файл %1: %2").arg(path, f.errorString()));
    // Checked before reading, so an oversized file is never loaded into memory.
    if (f.size() > kMaxScriptFileSize)
        throw Error(ErrorKind::File, QStringLiteral("Файл сценария %1 не прочитан: %2 байт, больше %3 МБ")
                                         .arg(path)
                                         .arg(f.size())
                                         .arg(kMaxScriptFileSize / (1024 * 1024)));
    const QByteArray bytes = f.readAll();
    // A short read is refused as well, since a script cut off between two statements would split
    // without complaint.
    if (f.error() != QFileDevice::NoError || bytes.size() != f.size())
        throw Error(ErrorKind::File, QStringLiteral("Не удалось прочитать файл %1: %2").arg(path, f.errorString()));
    try {
        return splitScript(ScriptRunner::decodeScript(bytes));
    } catch (const Error &e) {
        // Errors from splitting know the line but not the file, so the path is added and the kind
        // kept.
        throw Error(e.kind(), QStringLiteral("Файл %1: %2").arg(path, e.message()));
    }
}

} // namespace

void ScriptRunner::runFile(const QString &path)
{
    run(readScriptFile(path));
}

// Either the whole script runs and the database remains, or the exception leaves after an attempt
// to drop the database.
void createDatabaseFromScript(const ConnectionParams &params, const QString &scriptFile)
{
    // Read and split first: a damaged script leaves no database behind.
    const QVector<ScriptStatement> statements = readScriptFile(scriptFile);
    Connection connection;
    connection.createDatabase(params);
    try {
        // The connection is new and has no open transaction, so the runner commits the work
        // itself.
        ScriptRunner(connection).run(statements);
    } catch (...) {
        try {
            connection.dropDatabase();
        } catch (const Error &) {
            // keep the script's error, which says what went wrong
        }
        // The inner handler has ended by now, so this rethrows the script's exception and not one
        // from the drop.
        throw;
    }
    connection.disconnect();
}

} // namespace platform::db
