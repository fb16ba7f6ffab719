/*
 * Checks the text form of dates and their serial numbers, which are days counted from 30.12.1899
 * with the time of day as a fraction. Tables pair each input with its expected result, and the
 * serial tables are run in both directions.
 */
#include "platform/text/Dates.h"

#include <gtest/gtest.h>

using namespace platform::text;

TEST(Dates, FormatsWithFourDigitYears)
{
    EXPECT_EQ(formatDate(QDate(1895, 3, 5)), QStringLiteral("05.03.1895"));
    EXPECT_EQ(formatDate(QDate(1, 1, 1)), QStringLiteral("01.01.0001"));
    EXPECT_EQ(formatDate(QDate(2024, 12, 31)), QStringLiteral("31.12.2024"));
    EXPECT_EQ(formatDate(QDate()), QString());
}

TEST(Dates, ParsesOnlyExactCalendarDates)
{
    const struct { const char *text; QDate expected; } cases[] = {
        {"05.03.1895", QDate(1895, 3, 5)},
        {"29.02.2000", QDate(2000, 2, 29)},
        {"29.02.2021", QDate()},
        {"31.04.2020", QDate()},
        {"00.01.2020", QDate()},
        {"01.13.2020", QDate()},
        {"01.01.0000", QDate()},
        {"1.2.2020", QDate()},
        {"01.02.20", QDate()},
        {" 01.02.2020", QDate()},
        {"01/02/2020", QDate()},
        {"01.02.2020г", QDate()},
        {"", QDate()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parseDate(QString::fromUtf8(c.text)), c.expected) << c.text;
    // Digits of other scripts are not date digits.
    EXPECT_FALSE(parseDate(QStringLiteral("٠١.02.2020")).isValid());
}

TEST(Dates, SerialsCountFromDayZeroBothWays)
{
    // 01.01.1900 is day 2, because 30 and 31 December 1899 are days 0 and 1; earlier dates are
    // negative.
    const struct { QDate date; int serial; } cases[] = {
        {QDate(1899, 12, 30), 0},
        {QDate(1899, 12, 31), 1},
        {QDate(1900, 1, 1), 2},
        {QDate(1899, 12, 29), -1},
        {QDate(1800, 1, 1), -36522},
        {QDate(2000, 1, 1), 36526},
        {QDate(2024, 2, 29), 45351},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(toDateSerial(c.date), c.serial) << c.serial;
        EXPECT_EQ(dateFromSerial(c.serial), c.date) << c.serial;
    }
}

TEST(Dates, SerialFractionIsTimeOfDayAlsoBeforeDayZero)
{
    // The fraction adds time forward even when the serial is negative: -1.25 is day -1,
    // 29.12.1899, plus a quarter of a day, so 06:00 and not 18:00 of the day before.
    const struct { double serial; QDateTime at; } cases[] = {
        {2.75, QDateTime(QDate(1900, 1, 1), QTime(18, 0))},
        {-1.25, QDateTime(QDate(1899, 12, 29), QTime(6, 0))},
        {-36522.5, QDateTime(QDate(1800, 1, 1), QTime(12, 0))},
        {45351.5 + 1.0 / 86400000, QDateTime(QDate(2024, 2, 29), QTime(12, 0, 0, 1))},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(dateTimeFromSerial(c.serial), c.at) << c.serial;
        // 1e-7 of a day is about 9 ms, room enough for floating-point error.
        EXPECT_NEAR(toDateTimeSerial(c.at), c.serial, 1e-7) << c.serial;
    }
    // -0.5 and 0.5 are both noon of day 0.
    EXPECT_EQ(dateTimeFromSerial(-0.5), QDateTime(QDate(1899, 12, 30), QTime(12, 0)));
    // Rounding to the millisecond reaches the next midnight on either side.
    EXPECT_EQ(dateTimeFromSerial(1.9999999999), QDateTime(QDate(1900, 1, 1), QTime(0, 0)));
    // Day -1 plus almost 24 hours rounds up to midnight of day 0, so the carry goes forward here
    // too.
    EXPECT_EQ(dateTimeFromSerial(-1.9999999999), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
    // The last millisecond of a day far before day 0: a slip in rounding would move it to another
    // date.
    const QDateTime ms(QDate(1712, 7, 3), QTime(23, 59, 59, 999));
    EXPECT_EQ(dateTimeFromSerial(toDateTimeSerial(ms)), ms);
}

TEST(Dates, SerialBeyondAnyCalendarIsNoDate)
{
    // 9.3e18 lies just past the 64-bit integer range, about 9.22e18, where converting the double
    // to an integer is undefined; such values have to be turned away before that.
    for (const double serial : {1e300, -1e300, 9.3e18, -9.3e18, 1.0000001e9})
        EXPECT_FALSE(dateTimeFromSerial(serial).isValid()) << serial;
    EXPECT_TRUE(dateTimeFromSerial(1e6).isValid());
}
