// The visit editor's windowless rules: pregnancy grades, the trauma cause's
// look-up code, the "Рзн" degree bands and the list's text offsets.
#include "visits/VisitEditorRules.h"
#include "visits/VisitListDrawing.h"

#include <gtest/gtest.h>

using namespace visits;

TEST(VisitEditorRulesTest, PregnancyComboIndexByStoredText)
{
    // A null value selects nothing (-1), while an empty but non-null text is item 1. Matching is
    // case-sensitive. The second argument switches to a shorter list without "Средний", so
    // "Высокий" moves from 3 to 2.
    const struct
    {
        QVariant value;
        int ordinary, thrombocytes;
    } cases[] = {{QVariant(), -1, -1},
                 {QString(""), 1, 1},
                 {QStringLiteral("Средний"), 2, -1},
                 {QStringLiteral("Высокий"), 3, 2},
                 {QStringLiteral("высокий"), -1, -1},
                 {QStringLiteral("Низкий"), -1, -1}};
    for (const auto &c : cases) {
        EXPECT_EQ(PregnancyComboIndex(c.value), c.ordinary) << c.value.toString().toStdString();
        EXPECT_EQ(PregnancyComboIndex(c.value, true), c.thrombocytes) << c.value.toString().toStdString();
    }
}

TEST(VisitEditorRulesTest, TraumaCauseDropsBlanksAndOneTrailingPoint)
{
    EXPECT_EQ(TraumaCauseCode(QStringLiteral("S06.0.")), QStringLiteral("S06.0"));
    // The blanks have to go first: with them in place the point of " T14. " is not the last
    // character.
    EXPECT_EQ(TraumaCauseCode(QStringLiteral(" T14. ")), QStringLiteral("T14"));
    EXPECT_EQ(TraumaCauseCode(QStringLiteral("S06.0")), QStringLiteral("S06.0"));
    EXPECT_EQ(TraumaCauseCode(QStringLiteral("   ")), QString());
}

TEST(VisitEditorRulesTest, RiskPageDegreeBands)
{
    // Both pressures must fall in the same band. 150/105 gives an empty text because 150 belongs
    // to 140–159 but 105 to 100–109. The first six pairs sit on or inside the band edges.
    const struct
    {
        int sys, dia;
        const char *text;
    } cases[] = {{140, 90, "Мягкая"},     {159, 99, "Мягкая"},  {160, 100, "Умеренная"}, {179, 109, "Умеренная"},
                 {180, 110, "Тяжелая"},   {240, 130, "Тяжелая"}, {139, 95, ""},           {170, 89, ""},
                 {200, 105, ""},          {150, 105, ""}};
    for (const auto &c : cases)
        EXPECT_EQ(RiskPageDegree(c.sys, c.dia), QString::fromUtf8(c.text)) << c.sys << "/" << c.dia;
}

TEST(VisitEditorRulesTest, CellTextOffsets)
{
    EXPECT_EQ(CellTextLeft(CellAlign::Left, false, 10, 60, 30, 4), 11);
    EXPECT_EQ(CellTextLeft(CellAlign::Right, true, 10, 60, 16, 2), 60 - 16 - 1);
    EXPECT_EQ(CellTextLeft(CellAlign::Right, false, 10, 60, 16, 2), 60 - 16 + 6);
    // The 7 is half of the spare width in whole numbers: 85 - 10 - 60 = 15, and 15 / 2 = 7.
    EXPECT_EQ(CellTextLeft(CellAlign::Center, false, 10, 85, 60, 10), 10 + 7);
}

TEST(VisitEditorRulesTest, VisitWithAResultIsGreenAndSkyBlueWhenSelected)
{
    // The first argument is the visit's result code, 0 meaning none. A result changes only the
    // text colour of an unselected row.
    const VisitRowColours open = VisitRowLook(0, false);
    const VisitRowColours closed = VisitRowLook(5, false);
    const VisitRowColours closedSelected = VisitRowLook(5, true);
    EXPECT_NE(open.text, closed.text);
    EXPECT_EQ(closed.text, QColor(Qt::darkGreen));
    EXPECT_EQ(closed.background, open.background);
    EXPECT_EQ(closedSelected.background, QColor(0xA6, 0xCA, 0xF0));
    // An open visit selected: the window colour on the caption colour.
    EXPECT_EQ(VisitRowLook(0, true).text, open.background);
}
