/*
 * Checks the filter language of the data sets: a text is parsed, its names are bound to column
 * numbers, and it is matched against one fixed row. Binding comes before matching, as matches asks
 * for values by those numbers. A table of texts covers the operators and NULL, and malformed texts
 * must throw an Error.
 */
#include "platform/db/Errors.h"
#include "platform/db/Value.h"
#include "platform/db/dataset/FilterExpression.h"

#include <gtest/gtest.h>

#include <QDate>

using platform::db::Error;
using platform::db::FilterExpression;
using platform::db::Numeric;

namespace {

// A name's position here is its index in the row of passes(), so the two lists must keep one
// order: AMT is 3 and reads 12.50.
const QStringList kNames = {"KOD", "NAME", "D", "AMT", "SERVED"};

bool passes(const QString &text, bool caseInsensitive = false)
{
    const QVector<QVariant> row = {
        QVariant(5), QStringLiteral("Иванов"), QVariant(QDate(2024, 1, 31)),
        QVariant::fromValue(Numeric(1250, 2)), QVariant()};
    FilterExpression e = FilterExpression::parse(text);
    // Upper-casing lets "kod" find KOD.
    e.bind([](const QString &n) { return int(kNames.indexOf(n.toUpper())); });
    return e.matches([&](int i) { return row.at(i); }, caseInsensitive);
}

TEST(FilterExpression, EvaluatesTheOperatorsTheProgramUses)
{
    // Dates compare as dates: as text, '31.01.2024' would not come before '1.2.2024'.
    const struct { const char *text; bool expected; } cases[] = {
        {"KOD = 5", true},
        {"KOD=5", true},
        {"KOD <> 5", false},
        {"KOD < 6 AND KOD > 4", true},
        {"KOD <= 4 OR KOD >= 5", true},
        {"NOT (KOD = 5)", false},
        {"(KOD > 0) AND (KOD < 3)", false},
        {"NAME = 'Иванов'", true},
        {"NAME = 'иванов'", false},
        {"NAME LIKE 'Ив%'", true},
        {"NAME LIKE '%ано%'", true},
        {"NAME LIKE 'И_анов'", true},
        {"NAME NOT LIKE 'П%'", true},
        {"D = '31.01.2024'", true},
        {"D >='01.02.2024'", false},
        {"D < '1.2.2024'", true},
        {"AMT = 12.5", true},
        {"AMT > 12", true},
        {"SERVED IS NULL", true},
        {"SERVED=NULL", true},
        {"SERVED IS NOT NULL", false},
        {"SERVED <> NULL", false},
        {"SERVED = 1", false},       // a comparison with NULL is not true
        {"NOT (SERVED = 1)", false}, // ... and neither is its negation
        {"SERVED = 1 OR KOD = 5", true},
        {"kod = 5", true},
        {"", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(passes(QString::fromUtf8(c.text)), c.expected) << c.text;
    EXPECT_TRUE(passes(QStringLiteral("NAME = 'иванов'"), true));
    EXPECT_TRUE(passes(QStringLiteral("NAME LIKE 'ИВ%'"), true));
}

TEST(FilterExpression, RefusesBadTextWithARussianMessage)
{
    for (const char *bad : {"KOD =", "(KOD = 1", "NAME = 'x", "KOD = 1 junk", "KOD IS 1", "KOD # 1"}) {
        try {
            FilterExpression::parse(QString::fromUtf8(bad));
            ADD_FAILURE() << bad;
        } catch (const Error &e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Ошибка в выражении фильтра"))) << bad;
        }
    }
    // An unknown name parses well; bind refuses it once the lookup gives -1.
    FilterExpression e = FilterExpression::parse(QStringLiteral("NOPE = 1"));
    EXPECT_THROW(e.bind([](const QString &) { return -1; }), Error);
}

} // namespace
