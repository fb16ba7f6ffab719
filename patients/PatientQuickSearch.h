// What the main window's patient list does without widgets: the quick search
// by surname or code, the list filter text, the look of a list row and the
// lookup of the fund's full list file. The window and the benchmark call the
// same routines.
#pragma once

#include "core/FullListFile.h" // FindFullListFile, FullListMissingMessage

#include <QColor>
#include <QDate>
#include <QString>

namespace platform::db {
class ClientDataSet;
}

// Kinds of the quick search; also the index of the grid column searched.
enum class PatientSearchKind { Surname = 0, Code = 1 };

// Moves to the first row (in the list's order) whose FIO begins with the
// trimmed text, blind to case. False, the cursor untouched, when none does
// or the text is blank. Bisection on the list's surname index when it is
// ordered by one, else on the dataset's search order of FIO: never a scan.
bool LocatePatientByName(platform::db::ClientDataSet &patients, const QString &text);

// Moves to the row whose KOD_PATIENT equals the trimmed text blind to case,
// else to the first whose code begins with it. False, the cursor untouched,
// when neither exists or the text is blank. Found on the dataset's search
// order of the codes.
bool LocatePatientByCode(platform::db::ClientDataSet &patients, const QString &text);

// The list filter expression: the user's filter and/or the clinic condition,
// then the hypertension condition. Empty: no filtering.
QString BuildPatientFilterText(const QString &userFilter, bool userFilterOn,
                               bool clinicConditionOn, int clinicCode,
                               bool hypertensionOn);

// The user's stored list filters joined with " and ": the TEXT_F of every
// MYFILTERS row of the open dataset whose ONOFF is 1. The cursor is kept.
QString JoinUserFilters(platform::db::ClientDataSet &filters);

// How a row of the patient list is drawn.
struct PatientRowLook
{
    bool italic = false;      // died (DATE_DELETE set)
    bool highlighted = false; // not (or no longer) attached to this clinic
    QColor background;        // the highlight colour when highlighted
};

// The look of the row at `row` (0-based, the list's current order).
PatientRowLook PatientRowLookAt(const platform::db::ClientDataSet &patients, int row,
                                bool hospitalWorkstation, int clinicCode,
                                const QDate &lastUpdateDate);
