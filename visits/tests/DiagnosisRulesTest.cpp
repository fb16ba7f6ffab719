// The diagnosis editor's code rules that need no window.
#include "visits/DiagnosisRules.h"

#include <gtest/gtest.h>

using namespace visits::diagnosis;

// A code is read with or without its fourth character, and the range ends are the same for A02 and
// A02.0.
TEST(DiagnosisRules, NeighbourRangesAreFourClassesEachSide)
{
    struct Case { const char *code, *from, *to; };
    // The class number moves by four each way and stops at 00 and 99: J45.1 gives J41 to J49.9,
    // A02 stops at A00, K97 at K99.9. I11.9 is an exception: its range is I10 to I16, and the
    // upper end has no ".9".
    const Case cases[] = {{"J45.1", "J41", "J49.9"}, {"A02", "A00", "A06.9"}, {"A02.0", "A00", "A06.9"},
                          {"K97", "K93", "K99.9"},   {"I11.9", "I10", "I16"}, {"C04.1", "C00", "C08.9"}};
    for (const Case &c : cases) {
        const auto range = neighbourRange(QString::fromLatin1(c.code));
        ASSERT_TRUE(range) << c.code;
        EXPECT_EQ(range->from, QString::fromLatin1(c.from)) << c.code;
        EXPECT_EQ(range->to, QString::fromLatin1(c.to)) << c.code;
    }
    // A second character that is not a digit gives an empty optional, so a caller must test the
    // result before it reads from or to.
    EXPECT_FALSE(neighbourRange(QStringLiteral("JX5.1")));
}

TEST(DiagnosisRules, MaskHoldsThePointAndGroupsFollowTheCode)
{
    // An empty code still yields the lone point, so a masked text is not empty even when no code
    // was typed.
    EXPECT_EQ(maskedCode(QStringLiteral(" J45 ")), QStringLiteral("J45."));
    EXPECT_EQ(maskedCode(QString()), QStringLiteral("."));
    EXPECT_EQ(maskedCode(QStringLiteral("J45.1")), QStringLiteral("J45.1"));
    EXPECT_EQ(withoutTrailingPoint(QStringLiteral("J45.")), QStringLiteral("J45"));

    struct Case { const char *code; int group; };
    for (const Case &c : {Case{"C50.9", 1}, Case{"D48.9", 1}, Case{"E11.9", 2}, Case{"J45.0", 3}, Case{"I11.9", 4},
                          Case{"K29.7", 0}, Case{"D50", 0}})
        EXPECT_EQ(dispensaryGroupFor(QString::fromLatin1(c.code)), c.group) << c.code;

    // The purposes from "6" on compare as strings: "10" to "59" are below.
    for (const char *p : {"6", "7", "60", "99"})
        EXPECT_TRUE(purposeDropsAcuteCharacter(QString::fromLatin1(p))) << p;
    for (const char *p : {"1", "3", "10", "59"})
        EXPECT_FALSE(purposeDropsAcuteCharacter(QString::fromLatin1(p))) << p;
    // For H65 the fourth character decides: H65.1 is acute and H65.2 is not.
    EXPECT_TRUE(isAcuteCondition(QStringLiteral("J06.9")));
    EXPECT_TRUE(isAcuteCondition(QStringLiteral("H65.1")));
    EXPECT_FALSE(isAcuteCondition(QStringLiteral("H65.2")));
    EXPECT_FALSE(isAcuteCondition(QStringLiteral("J20.9")));
}
