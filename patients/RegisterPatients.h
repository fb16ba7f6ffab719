// What the main window offers the other libraries: the links that reach
// the window while it exists (fmMain).
#pragma once

class Registry;

void RegisterPatients(Registry &registry);
