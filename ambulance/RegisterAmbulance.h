#pragma once

class QWidget;
class Registry;

// The main window's "Вызовы СМП пациента" (the current patient's calls,
// captioned with his surname and initials) and "Все вызовы СМП" (every
// call; cdsPatient's after-scroll handler stays off while the window is
// open). True once it ran.
bool OpenAmbulanceCalls(QWidget *mainWindow, bool allCalls);

// Those two commands.
void RegisterAmbulance(Registry &registry);
