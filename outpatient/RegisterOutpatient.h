#pragma once

class QWidget;
class Registry;

// Opens the prescriptions of the current patient: `mode` 1 from the main
// window, 2 from the visit editor. False when the window was not opened.
bool OpenRecepts(QWidget *parent, int mode);

void RegisterOutpatient(Registry &registry);
