// What the registers library offers the others through the registry.
#pragma once

class QWidget;
class Registry;

// "Полный файл льготников": the federal privileged list over full_dlo.dbf
// of the program folder, or "Файл льготников "…" не найден!". True once it
// ran.
bool OpenFederalPrivilegedList(QWidget *mainWindow);

void RegisterRegisters(Registry &registry);
