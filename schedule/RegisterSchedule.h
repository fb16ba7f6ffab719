// What the schedule's windows offer the rest of the program: the main
// window's commands "Расписание", "Запись на прием" and "Очередь на прием".
#pragma once

class Registry;

void RegisterSchedule(Registry &registry);
