// A rule checked by reading first (one open row per code, no duplicate
// number) holds for two desks saving at once only when its check and the
// write run in one transaction that first locked a row the other desk's save
// locks as well: the second desk then waits for the first to end and reads
// what it stored. These take such a lock in the connection's current
// transaction and throw platform::db::Error without one (or when the wait
// ends in the lock timeout, or a third desk took the lock when the one
// waited for let it go: platform::db::isLockWait).
//
// The locks are rows of WRITE_LOCKS, rows of their own: locking a row a
// person edits (the patient's card) is an update of it to the engine, and a
// desk saving that row meanwhile would be refused as if it had changed.
#pragma once

#include "platform/db/Params.h"

#include <QString>
#include <QVariant>

namespace platform::db { class Connection; }

namespace routines {

// The lock of the rules over one patient's rows (the visit's and the
// diagnosis's rules, one open dispensary row per code): the WRITE_LOCKS row
// of the patient.
void LockPatientRules(platform::db::Connection &connection, int patientId);
// The same, and `value` (an expression, its parameters `params`) read under
// the lock, in the lock's own statement when it can be: a read of his rows
// that needs his lock costs no statement of its own.
QVariant LockPatientRulesReading(platform::db::Connection &connection, int patientId, const QString &value,
                                 const platform::db::Params &params);

// A row that hangs on the patient (a visit, a booking, a diagnosis of a new
// visit) is stored only while he is there: his lock is taken (the delete of
// a patient takes it too) and his row read under it. Throws
// Error(UpdateConflict, PatientGoneText()) when another desk deleted him.
void RequirePatient(platform::db::Connection &connection, int patientId);
const QString &PatientGoneText();

// The WRITE_LOCKS row of a kind of save (a rule over all patients' rows),
// added by the first save of the kind.
void LockWritesOf(platform::db::Connection &connection, const QString &kind);

// The rows `select` (a SELECT … WITH LOCK) finds, locked as LockWritesOf
// locks its row, where a database has no WRITE_LOCKS row to take (the
// report-tables database, as a clinic's old one has it): whether it found
// any. A person's compared write of a locked row waits, then runs once more
// and finds the row as it was.
bool LockRows(platform::db::Connection &connection, const QString &select, const platform::db::Params &params = {});

} // namespace routines
