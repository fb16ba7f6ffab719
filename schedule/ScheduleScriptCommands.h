// The main window's schedule script items: "Экспорт" and "Импорт" of
// "Экспорт/Импорт расписания" (imExp, imImp) and "Восстановить расписание"
// (miImportSch), over the script routines of core with the main connection.
#pragma once

class QWidget;
class Registry;

// Writes FILIAL/raspis.txt; a failure goes to the general error report.
bool imExpClick(QWidget *mainWindow);
// Says so when the file is missing; else restores from it.
bool imImpClick(QWidget *mainWindow);
// The same under the main window's progress bar, which starts again from
// the left every 30000 lines.
bool miImportSchClick(QWidget *mainWindow);

void RegisterScheduleScriptCommands(Registry &registry);
