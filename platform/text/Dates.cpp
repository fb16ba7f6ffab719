#include "platform/text/Dates.h"

#include <cmath>

namespace platform::text {

namespace {
constexpr qint64 kMsPerDay = 86'400'000;
}

QString formatDate(const QDate &date)
{
    int y = 0, m = 0, d = 0;
    date.getDate(&y, &m, &d);  // all 0 for an invalid date
    if (y < 1 || y > 9999)
        return QString();
    // Written out: a format's parser costs far more than the text, and
    // registries write a date for every record.
    const char16_t text[10] = {char16_t(u'0' + d / 10),        char16_t(u'0' + d % 10),        u'.',
                               char16_t(u'0' + m / 10),        char16_t(u'0' + m % 10),        u'.',
                               char16_t(u'0' + y / 1000),      char16_t(u'0' + y / 100 % 10),
                               char16_t(u'0' + y / 10 % 10),   char16_t(u'0' + y % 10)};
    return QString(reinterpret_cast<const QChar *>(text), 10);
}

QDate parseDate(const QString &text)
{
    if (text.size() != 10 || text[2] != u'.' || text[5] != u'.')
        return QDate();
    auto number = [&](int from, int count, int *value) {
        int v = 0;
        for (int i = from; i < from + count; ++i) {
            const QChar c = text[i];
            if (c < u'0' || c > u'9')
                return false;
            v = v * 10 + (c.unicode() - u'0');
        }
        *value = v;
        return true;
    };
    int d = 0, m = 0, y = 0;
    if (!number(0, 2, &d) || !number(3, 2, &m) || !number(6, 4, &y) || y < 1)
        return QDate();
    return QDate(y, m, d); // invalid when the calendar has no such day
}

QDate serialEpoch()
{
    return QDate(1899, 12, 30);
}

int toDateSerial(const QDate &date)
{
    return date.isValid() ? static_cast<int>(serialEpoch().daysTo(date)) : 0;
}

double toDateTimeSerial(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return 0.0;
    const double days = toDateSerial(dateTime.date());
    const double fraction =
        static_cast<double>(dateTime.time().msecsSinceStartOfDay()) / kMsPerDay;
    return days < 0 ? days - fraction : days + fraction;
}

// About 2.7 million years either way of day 0.
constexpr double kMaxSerialDays = 1e9;

QDateTime dateTimeFromSerial(double serial)
{
    // A serial beyond any calendar (a damaged file's number shown as a date)
    // is no date; converting it to a day count would overflow.
    if (!std::isfinite(serial) || std::fabs(serial) > kMaxSerialDays)
        return QDateTime();
    // Whole days toward zero; the fraction's size is the time of day.
    double whole = std::trunc(serial);
    qint64 ms = std::llround(std::fabs(serial - whole) * kMsPerDay);
    if (ms >= kMsPerDay) { // rounding reached the next midnight
        ms -= kMsPerDay;
        whole += 1; // the next calendar day, whatever the sign
    }
    const QDate date = serialEpoch().addDays(static_cast<qint64>(whole));
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}

QDate dateFromSerial(double serial)
{
    return dateTimeFromSerial(serial).date();
}

} // namespace platform::text
