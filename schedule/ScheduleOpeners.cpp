/*
 * Runs the main window's three schedule commands, each opening a window over a ScheduleData that
 * is built on the shared Datamod and lives for that one call. The booking and queue commands end
 * by making the patient handed back by the window current. The booking path receives that patient
 * through currentPatient().SchedulePrintPatientId, the queue path through a return value. Without
 * Datamod no window opens.
 */
#include "schedule/ScheduleOpeners.h"

#include "schedule/ScheduleData.h"
#include "schedule/TScheduleDoctorForm.h"
#include "schedule/TScheduleEditorForm.h"
#include "schedule/TScheduleRegistratorForm.h"

#include "core/CurrentPatient.h"
#include "core/ApplicationError.h"
#include "core/Registry.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"

void OpenScheduleEditor(QWidget *owner, int patientId, int userId, bool bookingMode)
{
    if (!Datamod)
        return;
    try {
        // Declared before the editor, so it is destroyed after the window that works on it.
        ScheduleData data(*Datamod);
        TScheduleEditorForm editor(owner, patientId, userId, bookingMode, data);
        CurrentScheduleEditor = &editor;
        // Booking needs a patient.
        if (bookingMode && editor.PatientId <= 0)
            return;
        editor.exec();
    } catch (const std::exception &e) {
        ShowApplicationError(e);
    }
}

bool OpenScheduleRegistrator(QWidget *owner, int patientId, int userId)
{
    if (!Datamod)
        return false;
    ScheduleData data(*Datamod);
    return ShowScheduleRegistrator(owner, patientId, userId, data);
}

int OpenDoctorSchedule(QWidget *owner, int userId)
{
    if (!Datamod)
        return 0;
    ScheduleData data(*Datamod);
    return ShowDoctorSchedule(owner, userId, data);
}

namespace {

// The patient a schedule window handed back, shown by the main window.
void showHandedPatient(int patientId)
{
    if (patientId > 0 && Datamod)
        MakePatientCurrent(*Datamod, patientId);
}

// Datamod is used unchecked here, so the caller must have tested it. A missing dataset, an empty
// one and a zero TIP_SCHEDULE all choose the booking window over the editor.
bool bookingInEditor()
{
    platform::db::ClientDataSet *initial = Datamod->dataSet(QStringLiteral("cdsInitialValues"));
    if (!initial)
        return false;
    if (!initial->Active())
        initial->Open();
    return !initial->IsEmpty() && initial->FieldByName(QStringLiteral("TIP_SCHEDULE")).AsInteger() != 0;
}

} // namespace

bool acScheduleExecute(QWidget *mainWindow)
{
    OpenScheduleEditor(mainWindow, 0, CurrentUser.ID, false);
    return true;
}

bool acShRecExecute(QWidget *mainWindow)
{
    if (!Datamod)
        return false;
    CurrentPatient &patient = currentPatient();
    // Cleared before the window opens, so that an id left by an earlier printout is not taken for
    // this one. If a coupon for patient 57 is printed meanwhile, 57 is read back below and made
    // current; 0 changes nothing.
    patient.SchedulePrintPatientId = 0;
    if (bookingInEditor())
        OpenScheduleEditor(mainWindow, patient.Key(), CurrentUser.ID, true);
    else
        OpenScheduleRegistrator(mainWindow, patient.Key(), CurrentUser.ID);
    showHandedPatient(patient.SchedulePrintPatientId);
    return true;
}

bool acOcherExecute(QWidget *mainWindow)
{
    if (!Datamod)
        return false;
    std::optional<int> element;
    try {
        element = ScheduleData(*Datamod).UserElement(CurrentUser.ID);
    } catch (const std::exception &e) {
        ShowApplicationError(e);
        // The failure has already been reported, so the command counts as run.
        return true;
    }
    // No element and element 0 are treated alike.
    if (element.value_or(0) == 0) {
        platform::ui::information(
            QStringLiteral("У Вас нет расписания!\r\n\r\nОбратитесь к системному администратору."));
        return true;
    }
    showHandedPatient(OpenDoctorSchedule(mainWindow, CurrentUser.ID));
    return true;
}

void RegisterScheduleCommands(Registry &registry)
{
    registry.RegisterCommand(QStringLiteral("acSchedule"), acScheduleExecute);
    registry.RegisterCommand(QStringLiteral("acShRec"), acShRecExecute);
    registry.RegisterCommand(QStringLiteral("acOcher"), acOcherExecute);
}
