#include "schedule/RegisterSchedule.h"

#include "schedule/ScheduleOpeners.h"

void RegisterSchedule(Registry &registry)
{
    // The main window's schedule commands with their steps around the
    // windows (the patient handed back, the user's element checked).
    RegisterScheduleCommands(registry);
}
