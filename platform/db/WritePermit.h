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

} // namespace platform::db
