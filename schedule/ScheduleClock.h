// The date and time the schedule windows go by (the clock panels, the day
// limits, the doctor's minute reminder). The system's clock unless another
// is set, so that a test can stand at 10:30:00 or on a Sunday.
#pragma once

#include <QDate>
#include <QDateTime>

class ScheduleClock
{
public:
    virtual ~ScheduleClock() = default;
    virtual QDateTime Now() const = 0;
};

// nullptr goes back to the system's clock; the clock set stays the caller's.
void SetScheduleClock(const ScheduleClock *clock);
QDateTime ScheduleNow();
QDate ScheduleToday();
// The Monday of the date's week.
QDate ScheduleMonday(const QDate &date);
