#pragma once

class Registry;

// The register exchange commands of the main window's "Администрирование":
// exports, imports and clearings of the hypertension, stroke, pregnancy
// and skin-venereal registers.
void RegisterExchange(Registry &registry);
