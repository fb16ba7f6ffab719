#pragma once

class Registry;

// The register exchange commands of the main window's "Администрирование":
// exports, imports and clearings of the hypertension, stroke, pregnancy
// and skin-venereal registers; the branch flag and the branch export; the
// ambulance-call export and its two imports.
void RegisterExchange(Registry &registry);
