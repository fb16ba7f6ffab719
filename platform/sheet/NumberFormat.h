#pragma once
// Number formats rendered Russian style: "," decimal separator, a space
// between thousands, "." between the parts of a date, Russian month names.

#include <QDate>
#include <QString>

#include "platform/sheet/Value.h"

namespace platform::sheet {

// Dates are serial numbers, day 0 being 30.12.1899.
double serialFromDate(const QDate &d);
QDate dateFromSerial(double serial);

// The value as the format shows it. *colour receives a colour tag of the
// chosen section ("Red", ...) or stays empty.
QString formatValue(const Value &v, const QString &format, QString *colour = nullptr);
QString formatNumber(double d, const QString &format, QString *colour = nullptr);

bool isDateFormat(const QString &format);

// Reads a number as a person types it: "12,5", "12.5", "-3", "1E3".
bool parseNumberText(const QString &text, double &out);
// "DD.MM.YYYY" (also "D.M.YYYY" and two-digit years) to a serial.
bool parseDateText(const QString &text, double &out);

}  // namespace platform::sheet
