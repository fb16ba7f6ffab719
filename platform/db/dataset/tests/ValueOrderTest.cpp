/*
 * Checks how two variants are ordered and how day-first date text is parsed. The ordering cases
 * stand in one table, each with the sign the comparison must give; the parsing is checked by
 * direct calls. No database is needed.
 */
#include "platform/db/Value.h"
#include "platform/db/dataset/ValueOrder.h"

#include <gtest/gtest.h>

#include <QDate>

using platform::db::Numeric;
using platform::db::ValueOrder;

namespace {

struct Case {
    const char *what;
    QVariant a, b;
    bool caseInsensitive;
    int sign;
};

// Keeps only the direction of a result, so compare() may return a number of any size.
int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

TEST(ValueOrder, OrdersValuesAcrossTypes)
{
    // 150 at scale 2 and 15 at scale 1 are both 1.5, so they tie, and both lie below the integer
    // 2. The text "10" must beat 9 as a number; compared as text it would come first.
    const Case cases[] = {
        {"NULL first", QVariant(), QVariant(0), false, -1},
        {"two NULLs", QVariant(), QVariant(), false, 0},
        {"Cyrillic alphabet", QStringLiteral("а"), QStringLiteral("б"), false, -1},
        {"Ё after Е", QStringLiteral("Ёлкин"), QStringLiteral("Ежов"), false, 1},
        {"Ё before Ж", QStringLiteral("Ёлкин"), QStringLiteral("Жуков"), false, -1},
        {"case folded first", QStringLiteral("Б"), QStringLiteral("в"), false, -1},
        {"lower before upper", QStringLiteral("б"), QStringLiteral("Б"), false, -1},
        {"case ignored", QStringLiteral("б"), QStringLiteral("Б"), true, 0},
        {"Latin before Cyrillic", QStringLiteral("z"), QStringLiteral("а"), false, -1},
        {"prefix first", QStringLiteral("Иван"), QStringLiteral("Иванов"), false, -1},
        {"int with int64", QVariant(5), QVariant(qlonglong(5)), false, 0},
        {"int with Numeric", QVariant(2), QVariant::fromValue(Numeric(150, 2)), false, 1},
        {"Numeric scales", QVariant::fromValue(Numeric(150, 2)), QVariant::fromValue(Numeric(15, 1)), false, 0},
        {"double with int", QVariant(2.5), QVariant(2), false, 1},
        {"text number with int", QStringLiteral("10"), QVariant(9), false, 1},
        {"date with text date", QVariant(QDate(2024, 1, 31)), QStringLiteral("31.01.2024"), false, 0},
        {"date with timestamp", QVariant(QDate(2024, 1, 31)), QVariant(QDateTime(QDate(2024, 1, 31), QTime(9, 0))), false, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sign(ValueOrder::compare(c.a, c.b, c.caseInsensitive)), c.sign) << c.what;
}

TEST(ValueOrder, ParsesRussianDates)
{
    EXPECT_EQ(ValueOrder::parseDateTime(QStringLiteral("5.3.2024")), QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    EXPECT_EQ(ValueOrder::parseDateTime(QStringLiteral("05.03.2024 9:05")), QDateTime(QDate(2024, 3, 5), QTime(9, 5)));
    // February has no 31st: the result must be invalid, not rolled over into March. The year-first
    // form below is refused as well.
    EXPECT_FALSE(ValueOrder::parseDateTime(QStringLiteral("31.02.2024")).isValid());
    EXPECT_FALSE(ValueOrder::parseDateTime(QStringLiteral("2024-03-05")).isValid());
}

} // namespace
