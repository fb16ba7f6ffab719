// What entering a visit needs from the database and the calendar without a
// window: the date of a case's first stored visit, the oncology rows of a
// deleted visit, and the age rule of the children's purpose.
#pragma once

#include "platform/db/dataset/GuardedApply.h"

#include <QDate>

class TDatamod;

namespace visits {

// DATE_VISIT of the patient's first stored visit of the case; null when the
// case has none stored yet.
QDate FirstCaseVisitDate(TDatamod &dm, int patientId, int handle);

// Deletes the oncology rows (ZNO) of a visit; a failure comes back with the
// error box's text.
platform::db::ApplyResult DeleteVisitOncologyRows(TDatamod &dm, int visitId);

// Deletes the diagnoses written for a visit that was never saved (the
// diagnosis editor writes them at once); a saved visit's stay. A failure
// comes back with the error box's text.
platform::db::ApplyResult DeleteUnsavedVisitDiagnoses(TDatamod &dm, int visitId);

// Whether a patient born on `birthday` is an adult on `onDate`: born before
// the same day and month 18 years earlier. A 29 February with no such day 18
// years earlier counts from the last day of that February.
bool IsAdultOn(const QDate &birthday, const QDate &onDate);

} // namespace visits
