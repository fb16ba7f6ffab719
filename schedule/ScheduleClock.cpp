/*
 * Gives the schedule windows the current time through one replaceable clock pointer, which is read
 * afresh on each call.
 */
#include "schedule/ScheduleClock.h"

namespace {

const ScheduleClock *g_clock = nullptr;

} // namespace

void SetScheduleClock(const ScheduleClock *clock)
{
    g_clock = clock;
}

QDateTime ScheduleNow()
{
    return g_clock ? g_clock->Now() : QDateTime::currentDateTime();
}

QDate ScheduleToday()
{
    return ScheduleNow().date();
}

QDate ScheduleMonday(const QDate &date)
{
    // Qt numbers Monday 1 and Sunday 7, so a Sunday goes back six days.
    return date.addDays(1 - date.dayOfWeek());
}
