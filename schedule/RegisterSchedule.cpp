#include "schedule/RegisterSchedule.h"

#include "schedule/ScheduleData.h"
#include "schedule/TScheduleDoctorForm.h"
#include "schedule/TScheduleEditorForm.h"
#include "schedule/TScheduleRegistratorForm.h"

#include "core/ExceptionText.h"
#include "core/Registry.h"
#include "core/TDatamod.h"

void RegisterSchedule(Registry &registry)
{
    // The main window's schedule commands have steps of their own around
    // these windows (the patient handed back, the user's element checked);
    // they reach the windows through the links.
    registry.SetLink(links::ScheduleEditor, [](QWidget *owner, int patientId, int userId, bool bookingMode) {
        if (!Datamod)
            return;
        try {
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
    });
    registry.SetLink(links::ShowScheduleRegistrator, [](QWidget *owner, int patientId, int userId) {
        if (!Datamod)
            return false;
        ScheduleData data(*Datamod);
        return ShowScheduleRegistrator(owner, patientId, userId, data);
    });
    registry.SetLink(links::ShowDoctorSchedule, [](QWidget *owner, int userId) {
        if (!Datamod)
            return 0;
        ScheduleData data(*Datamod);
        return ShowDoctorSchedule(owner, userId, data);
    });
}
