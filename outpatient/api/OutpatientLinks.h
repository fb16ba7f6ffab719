// What other libraries use of the outpatient documents (outpatient/).
#pragma once

#include "core/Registry.h"

class QWidget;

namespace links {
// The preferential prescriptions of the data module's current patient:
// `registryMode` 1 from the main window, 2 from the visit editor (whose
// visit date, doctor and diagnosis a new prescription then takes). False
// when the window was not opened ("Льготных рецептов нет" included).
inline constexpr WindowLink<bool(QWidget *parent, int registryMode)> PreferentialRecepts{"PreferentialRecepts"};
} // namespace links
