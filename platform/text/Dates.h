// Dates as the program writes them ("DD.MM.YYYY") and the old platform's
// date serials: whole days since 30.12.1899 (day 0), the fraction being the
// time of day. A serial below 0 counts days back from day 0 and its fraction
// is still the time of day (-1.25 is 29.12.1899 06:00).
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

namespace platform::text {

// "DD.MM.YYYY" with four year digits; empty for an invalid date.
QString formatDate(const QDate &date);
// Exactly "DD.MM.YYYY" (two, two and four digits); anything else, or a day
// the calendar lacks (31.04.2020), gives an invalid QDate.
QDate parseDate(const QString &text);

// Day 0 of the serials.
QDate serialEpoch();
// Whole days since 30.12.1899 (negative before it); 0 for an invalid date.
int toDateSerial(const QDate &date);
double toDateTimeSerial(const QDateTime &dateTime);
// The date of a serial (its time of day dropped).
QDate dateFromSerial(double serial);
// Date and time of a serial, to the millisecond, as local time without zone.
QDateTime dateTimeFromSerial(double serial);

} // namespace platform::text
