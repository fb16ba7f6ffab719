// What the immunisation windows offer the rest of the program: the scheme
// editor as the main window's "Схемы иммунизации" (acShema), and the
// vaccination card through its two links (the main window's modal card
// and the card shown beside the plan window).
#pragma once

class Registry;

void RegisterImmunisation(Registry &registry);
