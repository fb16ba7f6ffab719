#pragma once
// What the engine says a prepared statement does decides whether it runs:
// an UPDATE or a DELETE, or a statement the engine reports as having
// updated or deleted rows (UPDATE OR INSERT, MERGE, a block, a write with
// RETURNING), runs only while a permit is held on its thread. The compared
// write and delete, the derived writes and the dataset's compared apply take
// one around what they send; nothing else in the program may (the update
// check refuses a permit taken outside the data layer). A script the
// script runner plays is sent past statements altogether: running it is the
// job.
#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>

namespace platform::db {

class WritePermit {
public:
    explicit WritePermit(const char *why);
    ~WritePermit();
    WritePermit(const WritePermit &) = delete;
    WritePermit &operator=(const WritePermit &) = delete;

    static bool held();

private:
    const char *previous_;
};

// Refuses `sql` with the data layer's error: it would change stored rows
// past the compared write.
[[noreturn]] void refuseUnpermittedWrite(const QString &sql, const char *engineSays);

// Called by a statement that may change stored rows (an UPDATE or a
// DELETE, with RETURNING too, or one with a plan of its own) as a permit
// lets it run.
void permittedWriteRuns(const QString &sql, const QVector<QVariant> &values);

namespace testing {

// A test's view of what the permits let through: every statement sent
// under one that may change stored rows, its text, its values in order and
// why it was let through. Set while no statement runs; empty: none.
struct PermittedWrite {
    const QString &sql;
    const QVector<QVariant> &values;
    const char *why;
};
void watchPermittedWrites(std::function<void(const PermittedWrite &)> watch);

// A fault planted for the tests that must catch it: the compared update
// writes the named column (of any table, as the engine names it) without
// comparing it with what was read. Empty: none.
void plantUncomparedColumn(const QString &column);
QString plantedUncomparedColumn();

} // namespace testing

} // namespace platform::db
