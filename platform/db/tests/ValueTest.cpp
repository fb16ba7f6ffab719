/*
 * Checks the fixed-point number, an integer with a count of decimals, in three ways: written as
 * text, parsed with rounding, and compared across different scales.
 */
#include "platform/db/Value.h"

#include <gtest/gtest.h>

using platform::db::Numeric;

TEST(Numeric, ToStringKeepsScaleAndSign)
{
    const struct { qint64 v; int s; const char *text; } cases[] = {
        {12345678901234567LL, 2, "123456789012345.67"},
        {-5, 2, "-0.05"},
        {7, 0, "7"},
        {100, 3, "0.100"},
        {std::numeric_limits<qint64>::min(), 0, "-9223372036854775808"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Numeric(c.v, c.s).toString(), QString::fromLatin1(c.text)) << c.text;
    EXPECT_EQ(Numeric(-1234, 2).toString(QLatin1Char(',')), QStringLiteral("-12,34"));
}

TEST(Numeric, ParsesAndRoundsToScale)
{
    const struct { const char *text; int scale; bool ok; qint64 value; } cases[] = {
        {"123456789012345.67", 2, true, 12345678901234567LL},
        {"12,3", 2, true, 1230},
        {" -7 ", 1, true, -70},
        {"0.005", 2, true, 1},     // half away from zero
        {"-0.005", 2, true, -1},
        {"0.0049", 2, true, 0},
        {"", 2, false, 0},
        {"1.2.3", 2, false, 0},
        {"12a", 0, false, 0},
        {"9999999999999999999", 0, false, 0},  // beyond int64
        {"1234567890123456789", 2, false, 0},  // fits, but not with two decimals
    };
    for (const auto &c : cases) {
        // Starts as the opposite of what is expected, so a parse that leaves the flag untouched
        // fails the check.
        bool ok = !c.ok;
        const Numeric n = Numeric::fromString(QString::fromLatin1(c.text), c.scale, &ok);
        EXPECT_EQ(ok, c.ok) << c.text;
        if (c.ok) {
            // Value and scale are compared apart, since equality takes 1.50 and 1.5 as the same
            // number.
            EXPECT_EQ(n.value, c.value) << c.text;
            EXPECT_EQ(n.scale, c.scale) << c.text;
        }
    }
}

TEST(Numeric, ComparesAcrossScales)
{
    EXPECT_EQ(Numeric(150, 2), Numeric(15, 1));
    EXPECT_TRUE(Numeric(149, 2) < Numeric(15, 1));
    EXPECT_FALSE(Numeric(15, 1) < Numeric(150, 2));
    // 12.345 brought to one decimal is 12.3; 0.1 + 0.2 is slightly above 0.3 as a double and must
    // still give 30 hundredths.
    EXPECT_EQ(Numeric(12345, 3).rescaled(1), Numeric(123, 1));
    EXPECT_EQ(Numeric::fromDouble(0.1 + 0.2, 2), Numeric(30, 2));
}
