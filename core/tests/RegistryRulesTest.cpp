// The rules the fund's registries share: identity document codes, rounding,
// ICD-10 range lists, GUID texts and the SNILS check.
#include "core/RegistryRules.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

TEST(RegistryRules, SnilsIsValid)
{
    const struct
    {
        const char *snils;
        bool valid;
    } cases[] = {
        {"001-001-998 00", true},   // not checked at all
        {"001-001-997 77", true},
        {"112-233-445 95", true},   // weighted sum 95
        {"112-233-445 59", false},
        {"920-000-003 00", true},   // sum 100 counts as 0
        {"920-000-004 00", true},   // sum 101
        {"920-000-004 01", false},
        {"112-2З3-445 95", false},  // a Cyrillic letter
        {"112-233-445 9a", false},
        {"112-233-445", false},     // no check number
    };
    for (const auto &c : cases)
        EXPECT_EQ(SnilsIsValid(QString::fromUtf8(c.snils)), c.valid) << c.snils;
}

TEST(RegistryRules, IcdInRangeList)
{
    const struct
    {
        const char *code, *list;
        bool in;
    } cases[] = {
        {"J06.9", "J00-J06", true},      // a three-character bound covers its class
        {"J06.91", "J00-J06", false},
        {"I99", "J00-J06", false},
        {"K35", "K35 , K40-K46.9", true}, // blanks around the pieces
        {"K41.2", "K35 , K40-K46.9", true},
        {"K47", "K35 , K40-K46.9", false},
        {"K35.8", "K35", true},          // a single class is a range too
        {"J06", "", false},
        {"", "", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IcdInRangeList(QString::fromLatin1(c.code), QString::fromLatin1(c.list)), c.in)
            << c.code << " in " << c.list;
}

TEST(RegistryRules, RoundToDecimalsHalvesToEven)
{
    EXPECT_EQ(RoundToDecimals(0, 2.5), 2.0);
    EXPECT_EQ(RoundToDecimals(0, 3.5), 4.0);
    EXPECT_EQ(RoundToDecimals(0, -2.5), -2.0);
    // 1.005 is stored as 1.00499999…: its shortest text decides.
    EXPECT_EQ(RoundToDecimals(2, 1.015), 1.02);
    EXPECT_EQ(RoundToDecimals(2, 0.125), 0.12);
    EXPECT_EQ(RoundToDecimals(2, 44663.456), 44663.46);
}

TEST(RegistryRules, IdentityDocCodeIsExact)
{
    EXPECT_EQ(IdentityDocCode(QStringLiteral("паспорт")), 14);
    EXPECT_EQ(IdentityDocCode(QStringLiteral("паспорт РФ")), 14);
    EXPECT_EQ(IdentityDocCode(QStringLiteral("св-во о рожд.не РФ")), 24);
    EXPECT_EQ(IdentityDocCode(QStringLiteral("другой")), 28);
    EXPECT_EQ(IdentityDocCode(QStringLiteral("Паспорт")), 0);
    EXPECT_EQ(IdentityDocCode(QStringLiteral("паспорт ")), 0);
    EXPECT_EQ(IdentityDocCode(QString()), 0);
}

TEST(RegistryRules, NewGuidString)
{
    const QString a = NewGuidString();
    EXPECT_EQ(a.size(), 38);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"))
                    .match(a)
                    .hasMatch())
        << a.toStdString();
    EXPECT_NE(a, NewGuidString());
}

} // namespace
