// What the immunisation windows offer the rest of the program: the scheme
// editor as the main window's "Схемы иммунизации" (acShema), the
// vaccination card of the current patient as its "Карта прививок" (acKarta),
// the vaccination plans as its "Планирование прививок" (acPlan).
#pragma once

class QWidget;
class Registry;

// The card of the current patient for the current user, shown modally and
// freed; true once it ran.
bool OpenVaccinationCard(QWidget *mainWindow);

// The patient's card beside its owner, not modal: it takes input while the
// owner is shown modally and frees itself when closed.
void ShowVaccinationCardBeside(QWidget *owner, int patientKey);

// The plan window owned by the main window, shown modally and freed.
bool OpenVaccinationPlan(QWidget *mainWindow);

void RegisterImmunisation(Registry &registry);
