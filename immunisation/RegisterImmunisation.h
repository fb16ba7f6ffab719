// What the immunisation windows offer the rest of the program: the scheme
// editor as the main window's "Схемы иммунизации" (acShema), the
// vaccination card of the current patient as its "Карта прививок" (acKarta).
#pragma once

class QWidget;
class Registry;

// The card of the current patient for the current user, shown modally and
// freed; true once it ran.
bool OpenVaccinationCard(QWidget *mainWindow);

void RegisterImmunisation(Registry &registry);
