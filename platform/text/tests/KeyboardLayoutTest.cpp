/*
 * Checks that switching layouts reports an eight-digit name which a later query returns too, and
 * that Russian letters map to the Latin characters on the same keys.
 */
#include "platform/text/KeyboardLayout.h"

#include <gtest/gtest.h>

using namespace platform::text;

TEST(KeyboardLayout, ReportsTheLayoutAndMapsRussianKeysToLatin)
{
    EXPECT_EQ(SwitchKeyboardLayout(409), QStringLiteral("00000409"));
    EXPECT_EQ(RequestedKeyboardLayout(), QStringLiteral("00000409"));
    EXPECT_EQ(SwitchKeyboardLayout(419), QStringLiteral("00000419"));
    // Zero asks for no change, so the 419 set just before is reported again.
    EXPECT_EQ(SwitchKeyboardLayout(0), QStringLiteral("00000419"));

    // An ICD-10 code typed with the Russian layout on: Ш10ю1 is I10.1.
    EXPECT_EQ(LatinOfRussianKeys(QStringLiteral("Ш10ю1")), QStringLiteral("I10.1"));
    EXPECT_EQ(LatinOfRussianKeys(QStringLiteral("СсЙяЁёЖжБ")), QStringLiteral("CcQz~`:;<"));
    EXPECT_EQ(LatinOfRussianKeys(QStringLiteral("A1.-")), QStringLiteral("A1.-"));
}
