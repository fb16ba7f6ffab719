// What the hospital stays offer the rest of the program: the main window's
// "Стационар" (the stay card of the current patient) and "Установки
// стационара".
#pragma once

class QWidget;
class Registry;

// The departments book checked, the card of the current patient shown, the
// stays reloaded afterwards; true once it ran.
bool OpenHospitalStays(QWidget *mainWindow);

void RegisterHospital(Registry &registry);
