#pragma once
// Printed forms name Windows fonts (Arial, Times New Roman, Courier New).
// A form must lay out on the same pages whatever else a machine has
// installed, so each is asked for by its metric twin, the font with the
// same widths that scripts/deps.sh installs; the name itself only follows.

#include <QFont>
#include <QStringList>

namespace platform::ui {

// The families to ask for a font a template or print names.
QStringList metricFontFamilies(const QString &name);

// A font of those families.
QFont metricFont(const QString &name);

} // namespace platform::ui
