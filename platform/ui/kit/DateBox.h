// The date box of the windows: "dd.MM.yyyy" with its calendar, the empty
// date (Delete over the whole text), a typed date taken on leaving or at
// Enter (an impossible one refused, the box keeping its date), the caret at
// the start with nothing selected each time the focus comes in.
#pragma once

#include "platform/ui/data/NullableDateEdit.h"

#include <QDate>

class QWidget;

namespace platform::ui::kit {

using DateBox = platform::ui::NullableDateEdit;

// A named date box, empty or on `date`.
DateBox *dateBox(QWidget *parent, const char *name, const QDate &date = {});

} // namespace platform::ui::kit
