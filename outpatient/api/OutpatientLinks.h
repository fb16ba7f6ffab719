// What other libraries use of the outpatient documents (outpatient/).
#pragma once

#include "core/Registry.h"

class QWidget;

namespace links {
// The preferential prescriptions of the data module's current patient:
// `registryMode` 1 from the main window, 2 from the visit editor (whose
// visit date, doctor and diagnosis a new prescription then takes). False
// when the window was not opened ("Льготных рецептов нет" included).
inline constexpr WindowLink<bool(QWidget *parent, int registryMode)> PreferentialRecepts{"PreferentialRecepts"};
// The home-call journal "Журнал вызовов на дом" in one of its modes:
// browsing from the main window, or, after the visit editor saved a visit,
// offering the current patient's newest open call to close with that visit
// (the editor stays open: its doctor, diagnosis and cdsVisit are read).
// False when the window was not opened (no open call in closing mode).
enum HomeCallJournalMode { HomeCallBrowse = 0, HomeCallClose = 1 };
inline constexpr WindowLink<bool(QWidget *parent, int mode)> HomeCallJournal{"HomeCallJournal"};
// "Представитель пациента" of the data module's current patient, placed in
// the main window's lower right corner. False when it was not opened.
inline constexpr WindowLink<bool(QWidget *mainWindow)> PatientRepresentative{"PatientRepresentative"};
} // namespace links
