// The schedule's windows as the main window's commands open them for the
// current patient: "Расписание" (acSchedule), "Запись на прием" (acShRec)
// and "Очередь на прием" (acOcher).
#pragma once

class QWidget;
class Registry;

// The weekly schedule editor, shown modally and freed; in booking mode it
// books `patientId` and shows nothing without one.
void OpenScheduleEditor(QWidget *owner, int patientId, int userId, bool bookingMode);
// The booking window for the patient; true when it made a booking.
bool OpenScheduleRegistrator(QWidget *owner, int patientId, int userId);
// The doctor's queue of the user's own element; the patient chosen there
// with "Показать", 0 otherwise.
int OpenDoctorSchedule(QWidget *owner, int userId);

// The commands, each true once it ran.
bool acScheduleExecute(QWidget *mainWindow);
// The editor in booking mode (initial value TIP_SCHEDULE) or the booking
// window; the patient handed back becomes current.
bool acShRecExecute(QWidget *mainWindow);
// "У Вас нет расписания!" for a user without a schedule element; else the
// queue, whose chosen patient becomes current.
bool acOcherExecute(QWidget *mainWindow);

void RegisterScheduleCommands(Registry &registry);
