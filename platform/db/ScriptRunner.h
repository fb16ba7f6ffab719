#pragma once
// Runs a Firebird script (the isql dialect: SET TERM, SET SQL DIALECT,
// SET NAMES, COMMIT, comments) statement by statement over a connection.
// DDL is committed as soon as it has run, as isql does with AUTODDL on; other
// statements are committed at COMMIT and at the end. The run stops at the
// first failing statement and rolls back what was not committed.

#include "platform/db/ConnectionParams.h"
#include "platform/db/Errors.h"

#include <QString>
#include <QVector>
#include <functional>

namespace platform::db {

class Connection;

struct ScriptStatement {
    enum class Kind {
        Sql,            // sent to the database
        Commit,
        Rollback,
        Ignored,        // isql settings: SET TERM, SET NAMES, SET SQL DIALECT, SET AUTODDL, ...
        CreateDatabase, // CREATE DATABASE / CONNECT: the caller has made the connection
    };
    Kind kind = Kind::Sql;
    QString text;   // without the terminator, leading comments removed
    int number = 0; // 1-based among the script's statements
    int line = 0;   // 1-based line where it starts
    bool isDdl = false;

    QString firstLine() const;
};

// isql's longest statement terminator (SET TERM).
inline constexpr int kMaxTerminatorLength = 32;
// No script of ours comes near this; a larger file is refused unread.
inline constexpr qint64 kMaxScriptFileSize = qint64(256) * 1024 * 1024;

// Splits a script; terminators inside quotes and comments are not ends.
// A quote or /* comment left open, or a SET TERM terminator longer than
// kMaxTerminatorLength, throws Error (File) with the line, in Russian.
QVector<ScriptStatement> splitScript(const QString &script);

// A failed statement: its number, its first line and the database's message.
class ScriptError : public Error {
public:
    ScriptError(const Error &cause, int number, int line, QString firstLine);
    int statementNumber() const { return number_; }
    int line() const { return line_; }
    const QString &firstLine() const { return firstLine_; }
    const QString &databaseMessage() const { return dbMessage_; }

private:
    int number_;
    int line_;
    QString firstLine_;
    QString dbMessage_;
};

class ScriptRunner {
public:
    explicit ScriptRunner(Connection &connection);

    // Called before each statement that goes to the database.
    void setProgress(std::function<void(const ScriptStatement &)> progress) { progress_ = std::move(progress); }

    void run(const QString &script);   // throws Error (File) when it cannot be split, or ScriptError
    void run(const QVector<ScriptStatement> &statements); // throws ScriptError
    void runFile(const QString &path); // throws Error (File, naming the file) or ScriptError

    // Script bytes as text: UTF-8 when they are valid UTF-8, else code page 1251.
    static QString decodeScript(const QByteArray &bytes);

private:
    Connection &connection_;
    std::function<void(const ScriptStatement &)> progress_;
};

// Creates the database (dialect 3, page size 8192, WIN1251) and runs the
// script in it; the connection is closed afterwards. A failure leaves no file.
void createDatabaseFromScript(const ConnectionParams &params, const QString &scriptFile);

} // namespace platform::db
