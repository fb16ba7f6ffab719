/*
 * Checks the parts of the schema comparison that need no database: which column type may become
 * which, and how types, triggers and names are written as DDL. FieldType values are built by t()
 * from Firebird's catalogue type numbers and then asked for canWidenTo() or text().
 */
#include "updater/SchemaDiff.h"

#include <gtest/gtest.h>

using namespace updater;

namespace {

// Scale is the positive number of decimals, so t(16, 0, 13, 2, 1) is NUMERIC(13,2). A subType of 1
// means NUMERIC, 2 means DECIMAL.
FieldType t(int type, int length = 0, int precision = 0, int scale = 0, int subType = 0)
{
    FieldType f;
    f.type = type;
    f.length = length;
    f.precision = precision;
    f.scale = scale;
    f.subType = subType;
    return f;
}

const FieldType kSmallInt = t(7), kInteger = t(8), kBigInt = t(16);

} // namespace

TEST(FieldTypeTest, TypesOnlyWiden)
{
    struct Case { const char *what; FieldType from, to; bool ok; };
    // NUMERIC(13,2) has 11 digits before the point and holds the 10 digits of an INTEGER, while
    // NUMERIC(9,2) has 7 and does not.
    const Case cases[] = {
        {"varchar grows", t(37, 10), t(37, 30), true},
        {"varchar shrinks", t(37, 30), t(37, 10), false},
        {"char to longer varchar", t(14, 5), t(37, 5), true},
        {"varchar to char", t(37, 5), t(14, 10), false},
        {"smallint to integer", kSmallInt, kInteger, true},
        {"integer to bigint", kInteger, kBigInt, true},
        {"bigint to integer", kBigInt, kInteger, false},
        {"integer to numeric(13,2)", kInteger, t(16, 0, 13, 2, 1), true},
        {"integer to numeric(9,2)", kInteger, t(8, 0, 9, 2, 1), false},
        {"numeric(5,1) to numeric(13,2)", t(8, 0, 5, 1, 1), t(16, 0, 13, 2, 1), true},
        {"numeric(13,3) to numeric(13,2)", t(16, 0, 13, 3, 1), t(16, 0, 13, 2, 1), false},
        {"varchar to integer", t(37, 10), kInteger, false},
        {"date to timestamp", t(12), t(35), false},
        {"float to double", t(10), t(27), true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.from.canWidenTo(c.to), c.ok) << c.what;
}

TEST(FieldTypeTest, TypeTextsAreDdl)
{
    EXPECT_EQ(t(37, 30).text(), "VARCHAR(30)");
    EXPECT_EQ(t(16, 0, 13, 2, 1).text(), "NUMERIC(13,2)");
    EXPECT_EQ(t(8, 0, 5, 2, 2).text(), "DECIMAL(5,2)");
    EXPECT_EQ(t(261, 0, 0, 0, 0).text(), "BLOB SUB_TYPE 0 SEGMENT SIZE 80");
    EXPECT_EQ(t(27).text(), "DOUBLE PRECISION");
}

TEST(SchemaDiffText, TriggerTypesAndIdentifiers)
{
    // Take the number plus 1: the lowest bit is 1 for AFTER, and each pair of bits above it names
    // an event, 1 insert, 2 update, 3 delete. For 17 that gives 18, binary 10010: BEFORE, insert,
    // update.
    EXPECT_EQ(triggerTypeText(1), "BEFORE INSERT");
    EXPECT_EQ(triggerTypeText(4), "AFTER UPDATE");
    EXPECT_EQ(triggerTypeText(6), "AFTER DELETE");
    EXPECT_EQ(triggerTypeText(17), "BEFORE INSERT OR UPDATE");
    EXPECT_EQ(triggerTypeText(114), "AFTER INSERT OR UPDATE OR DELETE");

    // Reserved words and names with small letters need quotes, since Firebird folds an unquoted
    // name to capitals.
    EXPECT_EQ(quoteIdent("PATIENT"), "PATIENT");
    EXPECT_EQ(quoteIdent("USER"), "\"USER\"");
    EXPECT_EQ(quoteIdent("CROSS"), "\"CROSS\"");
    EXPECT_EQ(quoteIdent("OutString"), "\"OutString\"");
    EXPECT_EQ(quoteText("It's"), "'It''s'");
}
