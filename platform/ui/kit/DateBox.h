// The date box of the windows: "dd.MM.yyyy" with its calendar, the empty
// date (Delete over the whole text), a typed date taken on leaving or at
// Enter (an impossible one refused, the box keeping its date), the caret at
// the start with nothing selected each time the focus comes in.
#pragma once

#include "platform/ui/data/NullableDateEdit.h"

#include <QDate>
#include <QString>
#include <QVariant>

class QDateEdit;
class QTimeEdit;
class QWidget;

namespace platform::ui::kit {

using DateBox = platform::ui::NullableDateEdit;

// A named date box, empty or on `date`.
DateBox *dateBox(QWidget *parent, const char *name, const QDate &date = {});
// A date as the boxes show it ("dd.MM.yyyy"); empty for no date.
QString dateText(const QVariant &date);
// A named time box of hours and minutes ("HH:mm").
QTimeEdit *timeBox(QWidget *parent, const char *name);

// For a date the window always needs (a period's ends, a plan date): a date
// once set is put back when the box is emptied.
void keepDateSet(DateBox *box);

// A day picker shown in the long form ("5 марта 2024 г."), for windows that
// show a day rather than take a typed one: chosen on its calendar or
// stepped with the arrow keys, never empty.
QDateEdit *longDatePicker(QWidget *parent, const char *name, const QDate &date = QDate::currentDate());

} // namespace platform::ui::kit
