// What the schedule's windows offer the rest of the program. The schedule
// windows that the main window opens join here as they are built; until
// then their menu commands stay disabled.
#pragma once

class Registry;

void RegisterSchedule(Registry &registry);
