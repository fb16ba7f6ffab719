// The patient's register marks kept in step with his open dispensary rows:
// hypertension (IS_AG), pregnancy (IS_PREG with DATE_PREG) and stroke
// (IS_MI). The visit editor and the dispensary window share them.
#pragma once

#include "platform/db/dataset/GuardedApply.h"

#include <QStringList>

class TDatamod;

namespace routines {

enum class RegisterMark { Hypertension, Pregnancy, Stroke };

// The mark's value from the open rows of cdsDispensary.
int RegisterMarkState(TDatamod &dm, RegisterMark mark);

// Writes one mark of the current patient through its patient routine. On
// success cdsPatient shows what was written (the mark, DATE_PREG, the
// patient's DATE_INPUT) with nothing pending against the database, so that
// a later card save compares against the stored row; on failure the patient
// row's changes are cancelled and the text of the error box comes back for
// the window to show.
platform::db::ApplyResult SetRegisterMark(TDatamod &dm, RegisterMark mark, int value);

// Each mark set to its state when it differs, in the order IS_AG, IS_PREG,
// IS_MI; the error boxes' texts of the marks that failed, in that order.
QStringList SyncRegisterMarks(TDatamod &dm);

// cdsPatient shows the marks (with DATE_PREG and DATE_INPUT) as stored
// again, once the transaction that wrote them has rolled back; as stored
// with nothing pending unless `otherPending` (a card edit under way before).
void ShowStoredRegisterMarks(TDatamod &dm, bool otherPending);

} // namespace routines
