// The dispanserisation card's windowless rules: the working year, the
// adults' eligibility and its refusal, the card kind of a purpose, the
// settlement period, the age lists and the body-mass index.
#include "dispensary/DispCardRules.h"

#include <gtest/gtest.h>

using namespace dispcard;

// Checks the card's rules as plain functions with no window or database. Dates and years are
// passed in as arguments, so the results do not depend on the day the tests run. Each test covers
// one or more rules, mostly on both sides of a boundary.
TEST(DispCardRulesTest, WorkYearIsThePreviousOneInTheFirstFourteenDays)
{
    EXPECT_EQ(WorkYear(QDate(2025, 1, 1)), 2024);
    EXPECT_EQ(WorkYear(QDate(2025, 1, 14)), 2024);
    EXPECT_EQ(WorkYear(QDate(2025, 1, 15)), 2025);
    EXPECT_EQ(WorkYear(QDate(2025, 12, 31)), 2025);
}

TEST(DispCardRulesTest, EligibilityByYearOfBirthCategoryAndAge)
{
    struct Case
    {
        int born, category;
        // In 2025 the years 2007, 2004 and 1986 mean ages 18, 21 and 39, in steps of three; 1985
        // means 40. Age 22 (2003) passes only with category 7 or 33.
        bool eligible;
    } cases[] = {{2004, 0, true},  {2007, 0, true},  {1986, 0, true},  {2003, 0, false}, {2003, 7, true},
                 {2003, 33, true}, {2003, 9, false}, {1985, 0, true},  {1987, 0, false}, {2008, 0, false}};
    for (const Case &c : cases)
        EXPECT_EQ(IsEligible(c.born, c.category, 2025), c.eligible) << c.born << " " << c.category;
    // The years run from the youngest down, and the closing comma and blank belong to the text.
    EXPECT_EQ(EligibilityRefusal(2025),
              QStringLiteral("В этом году ДОГВН проходят годы рождения:\n"
                             "2007, 2004, 2001, 1998, 1995, 1992, 1989, 1986, "));
}

TEST(DispCardRulesTest, CardKindPeriodAndAgeLists)
{
    // The last two purposes have no card kind and give 0.
    const std::pair<int, int> kinds[] = {{17, 3}, {7, 4}, {11, 4}, {13, 2}, {14, 1}, {1, 0}, {30, 0}};
    for (const auto &[purpose, kind] : kinds)
        EXPECT_EQ(CardKindOfPurpose(purpose), kind) << purpose;
    EXPECT_EQ(SettlementPeriod(QDate(2024, 3, 10), QStringLiteral("2024")), QStringLiteral("0324"));
    // The month comes from the date but the year from the text, so January 2025 within the working
    // year 2024 gives 0124.
    EXPECT_EQ(SettlementPeriod(QDate(2025, 1, 10), QStringLiteral("2024")), QStringLiteral("0124"));
    EXPECT_EQ(SettlementPeriod(QDate(2025, 11, 2), QStringLiteral("2025")), QStringLiteral("1125"));
    EXPECT_TRUE(SettlementPeriod(QDate(), QStringLiteral("2025")).isEmpty());

    EXPECT_TRUE(AgeInList(45, QStringLiteral("18,21,45,48")));
    EXPECT_FALSE(AgeInList(46, QStringLiteral("18,21,45,48")));
    // Items are compared whole: 4 does not match the start of 45 or 48.
    EXPECT_FALSE(AgeInList(4, QStringLiteral("18,21,45,48")));
    EXPECT_TRUE(AgeInList(35, QStringLiteral("35-99")));
    EXPECT_FALSE(AgeInList(34, QStringLiteral("35-99")));
    EXPECT_FALSE(AgeInList(40, QString()));
}

TEST(DispCardRulesTest, BodyMassIndexRoundsHalvesToEven)
{
    // 70 / 1.7² is 24.221..., rounded to two decimals.
    EXPECT_DOUBLE_EQ(BodyMassIndex(170, QStringLiteral("70")).toDouble(), 24.22);
    EXPECT_DOUBLE_EQ(BodyMassIndex(QStringLiteral("180"), QStringLiteral("81,5")).toDouble(), 25.15);
    // 100 cm and 20.125 kg: 20.125 exactly, the half goes to the even 2.
    EXPECT_DOUBLE_EQ(BodyMassIndex(100, QStringLiteral("20.125")).toDouble(), 20.12);
    EXPECT_DOUBLE_EQ(BodyMassIndex(100, QStringLiteral("20.135")).toDouble(), 20.14);
    EXPECT_TRUE(BodyMassIndex(QVariant(), 70).isNull());
    // A height of zero would be a division by zero, so it gives null, as a missing height does.
    EXPECT_TRUE(BodyMassIndex(0, 70).isNull());
}

TEST(DispCardRulesTest, StoredCodeDropsBlanksAndTheTrailingPoint)
{
    // The trailing blanks go first, otherwise the point would not be last. A point inside the code
    // stays.
    EXPECT_EQ(StoredCode(QStringLiteral("I10.  ")), QStringLiteral("I10"));
    EXPECT_EQ(StoredCode(QStringLiteral(" I10.1")), QStringLiteral("I10.1"));
    EXPECT_TRUE(StoredCode(QStringLiteral(" . ")).isEmpty());
}
