#pragma once

class QWidget;
class Registry;

// Opens the prescriptions of the current patient: `mode` 1 from the main
// window, 2 from the visit editor. False when the window was not opened.
bool OpenRecepts(QWidget *parent, int mode);

// Opens the sick-leave documents of the current patient from the visit
// editor (`fromVisit`) or the stay card. False when the window was not opened.
bool OpenHospitalList(QWidget *parent, bool fromVisit);

// Opens the home-call journal: `mode` 0 browsing, 1 closing the current
// patient's newest open call after a visit save (not opened without one).
bool OpenCallsHome(QWidget *parent, int mode);

// Opens the current patient's preventive-examination cards (FcdsMO as the
// visit editor opened it). False when the window was not opened.
bool OpenKartaMO(QWidget *parent);

// The investigation dates of the visit editor's current visit (cdsVisit);
// true when "Сохранить" wrote them into the row.
bool OpenIssl(QWidget *parent);

// The current patient's representative, against `mainWindow`'s corner.
bool OpenParent(QWidget *mainWindow);

void RegisterOutpatient(Registry &registry);
