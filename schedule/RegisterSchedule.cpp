#include "schedule/RegisterSchedule.h"

#include "schedule/ScheduleOpeners.h"
#include "schedule/ScheduleScriptCommands.h"

void RegisterSchedule(Registry &registry)
{
    // The main window's schedule commands with their steps around the
    // windows (the patient handed back, the user's element checked).
    RegisterScheduleCommands(registry);
    // The schedule script file's export and restore items.
    RegisterScheduleScriptCommands(registry);
}
