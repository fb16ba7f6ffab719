/*
 * Checks that named parameters become plain question marks, and that a value is then looked up by
 * name first and by position second.
 */
#include "platform/db/Params.h"

#include <gtest/gtest.h>

using namespace platform::db;

TEST(NamedParams, RewritesNamesOutsideTextAndComments)
{
    const TranslatedSql t = translateNamedParams(QStringLiteral(
        "select * from V where D >= :P_DATESTART and ':NOT' <> \"A:B\" -- :C\n"
        "and D < :p_datestart + 1 /* :D */ and X = ?"));
    EXPECT_EQ(t.sql, QStringLiteral("select * from V where D >= ? and ':NOT' <> \"A:B\" -- :C\n"
                                    "and D < ? + 1 /* :D */ and X = ?"));
    // One entry per marker, in order: a repeated name is listed twice and in upper case, and a
    // plain ? gets an empty name.
    EXPECT_EQ(t.names, (QVector<QString>{QStringLiteral("P_DATESTART"), QStringLiteral("P_DATESTART"), QString()}));
}

TEST(NamedParams, ResolvesByNameThenByPosition)
{
    Params p{QVariant(1), QVariant(2)};
    // Set with a colon and in lower case, yet found as P_B, ahead of the 2 at position 1.
    p.set(QStringLiteral(":p_b"), QStringLiteral("b"));
    bool has = false;
    EXPECT_EQ(p.resolve(1, QStringLiteral("P_B"), &has), QVariant(QStringLiteral("b")));
    EXPECT_TRUE(has);
    EXPECT_EQ(p.resolve(0, QStringLiteral("P_A"), &has), QVariant(1));
    EXPECT_TRUE(has);
    // Neither name nor position 5 exists, so has must turn false.
    p.resolve(5, QStringLiteral("P_Z"), &has);
    EXPECT_FALSE(has);
}
