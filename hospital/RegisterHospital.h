// What the hospital stays offer the rest of the program: the stay card,
// through the link its opener in the main window calls.
#pragma once

class Registry;

void RegisterHospital(Registry &registry);
