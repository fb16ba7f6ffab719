// One open dispensary row (no DATE_END) per code and patient, held for every
// writer of DISPENSARY that opens a row or gives an open row a code (the
// dispensary window, the diagnosis editor, the visit editor's save and its
// register visits' code): each calls this in its writing
// transaction before it writes, so two desks opening one code at once test
// one after the other against the stored rows.
#pragma once

#include <QString>

namespace platform::db { class Connection; }

namespace routines {

// The refusal of a second open row of one code.
const QString &OpenDispensaryRowExistsText();

// Locks the patient's row (WriteLocks.h) and answers whether the database
// holds an open row of `mkb` for the patient other than row `exceptId`
// (0: any). Throws platform::db::Error outside a transaction.
bool OpenDispensaryRowStored(platform::db::Connection &connection, int patientId, const QString &mkb,
                             int exceptId = 0);

} // namespace routines
