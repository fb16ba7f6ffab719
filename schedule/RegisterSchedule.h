// What the schedule's windows offer the rest of the program: the schedule
// editor, the booking window and the doctor's queue as window links, which
// the main window's schedule commands call with steps of their own.
#pragma once

class Registry;

void RegisterSchedule(Registry &registry);
