// The risk score's rules as tables of cases: the age term, the boxes, the
// height, extragenital, marital and father's-age terms, the doctor's label.
#include "dispensary/PregnancyScore.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

const QDate kToday(2024, 6, 15);

// The birth date of someone `years` old today, a day past the birthday.
QDate bornYearsAgo(int years)
{
    return kToday.addYears(-years).addDays(-1);
}

TEST(PregnancyScoreTest, AgeTermByAge)
{
    const struct
    {
        QDate birth;
        int term;
    } cases[] = {
        {bornYearsAgo(19), 2}, {bornYearsAgo(20), 0}, {bornYearsAgo(25), 0}, {bornYearsAgo(29), 0},
        {bornYearsAgo(30), 2}, {bornYearsAgo(34), 2}, {bornYearsAgo(35), 3}, {bornYearsAgo(36), 3},
        {bornYearsAgo(39), 3}, {bornYearsAgo(40), 4}, {bornYearsAgo(41), 4},
        // No birth date reads as the earliest date: very old.
        {QDate(), 4},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PregnancyScore::AgeTermAt(c.birth, kToday), c.term) << c.birth.toString(Qt::ISODate).toStdString();
}

TEST(PregnancyScoreTest, YearsAreDaysOver365AndAQuarter)
{
    // Thirty years with seven leap days are 10 957 days, half a day short of
    // 30 × 365.25: on her 30th birthday she still counts 29, so no points.
    const QDate birth(1993, 3, 1);
    const QDate birthday30(2023, 3, 1);
    EXPECT_EQ(PregnancyScore::WholeYears(birth, birthday30), 29);
    EXPECT_EQ(PregnancyScore::AgeTermAt(birth, birthday30), 0);
    EXPECT_EQ(PregnancyScore::WholeYears(birth, birthday30.addDays(1)), 30);
}

TEST(PregnancyScoreTest, TwentyNineScoredBoxesAndThePlainOnes)
{
    const auto &scored = PregnancyScore::ScoredFactors();
    ASSERT_EQ(scored.size(), 29u);
    int total = 0;
    for (const auto &f : scored)
        total += f.points;
    EXPECT_EQ(total, 73);
    const auto pointsOf = [&](const char *column) {
        for (const auto &f : scored)
            if (QLatin1String(f.column) == QLatin1String(column))
                return f.points;
        return 0;
    };
    EXPECT_EQ(pointsOf("DEATHCHILD2"), 7);
    EXPECT_EQ(pointsOf("N_ABORT1") + pointsOf("N_ABORT2"), 5);
    EXPECT_EQ(pointsOf("N_ABORT1") + pointsOf("N_ABORT3"), 6);
    for (const auto &plain : PregnancyScore::PlainFactors())
        EXPECT_EQ(pointsOf(plain.column), 0) << plain.column;
    EXPECT_EQ(PregnancyScore::BoxDelta(7, true), 7);
    EXPECT_EQ(PregnancyScore::BoxDelta(7, false), -7);
}

TEST(PregnancyScoreTest, HeightTerm)
{
    const struct
    {
        int entry;
        std::optional<int> height;
        int delta;
    } cases[] = {
        {0, 150, 2},   {150, 151, -2}, {151, 149, 2},  {160, 170, 0},          {0, 151, 0},
        {0, std::nullopt, 0}, {149, 140, 0}, {151, 150, 2},
        // Emptying a height that scored takes its points back; one that
        // did not score changes nothing.
        {150, std::nullopt, -2}, {160, std::nullopt, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PregnancyScore::HeightDelta(c.entry, c.height), c.delta)
            << c.entry << " -> " << (c.height ? *c.height : -1);
}

TEST(PregnancyScoreTest, ExtragenitalTerm)
{
    EXPECT_EQ(PregnancyScore::ExtragenitalDelta(3, 5), 2);
    EXPECT_EQ(PregnancyScore::ExtragenitalDelta(5, std::nullopt), -5);
    EXPECT_EQ(PregnancyScore::ExtragenitalDelta(0, 4), 4);
    EXPECT_EQ(PregnancyScore::ExtragenitalDelta(4, 1), -3);
}

TEST(PregnancyScoreTest, MaritalTerm)
{
    enum { NoData = 0, Married = 1, Unregistered = 2, Single = 3 };
    const struct
    {
        std::optional<int> was;
        int chosen;
        int delta;
    } cases[] = {
        {Single, Married, -1}, {NoData, Single, 1}, {Single, Single, 0},
        {std::nullopt, Single, 1}, {Married, Unregistered, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PregnancyScore::MaritalDelta(PregnancyScore::MaritalEntryValue(c.was), c.chosen), c.delta)
            << c.chosen;
}

TEST(PregnancyScoreTest, FatherAgeTerm)
{
    const QDate forty = bornYearsAgo(40);
    const QDate thirtyNine = bornYearsAgo(39);
    EXPECT_EQ(PregnancyScore::FatherEntryValue(QDate(), kToday), 0);
    EXPECT_EQ(PregnancyScore::FatherEntryValue(forty, kToday), 2);
    EXPECT_EQ(PregnancyScore::FatherDelta(0, forty, kToday), 2);
    EXPECT_EQ(PregnancyScore::FatherDelta(2, thirtyNine, kToday), -2);
    EXPECT_EQ(PregnancyScore::FatherDelta(2, bornYearsAgo(50), kToday), 0);
    EXPECT_EQ(PregnancyScore::FatherDelta(0, thirtyNine, kToday), 0);
    // An emptied date that scored gives its points back.
    EXPECT_EQ(PregnancyScore::FatherDelta(2, QDate(), kToday), -2);
    EXPECT_EQ(PregnancyScore::FatherDelta(0, QDate(), kToday), 0);
}

TEST(PregnancyScoreTest, DoctorLabel)
{
    EXPECT_EQ(PregnancyScore::DoctorLabel(QStringLiteral("Терапевт"), QStringLiteral("Иванова"),
                                          QStringLiteral("Мария"), QStringLiteral("Петровна")),
              QStringLiteral("Терапевт Иванова М.П."));
    EXPECT_EQ(PregnancyScore::DoctorLabel(QStringLiteral("Терапевт"), QStringLiteral("Иванова"),
                                          QStringLiteral("Мария"), QStringLiteral(" ")),
              QStringLiteral("Терапевт Иванова М"));
    EXPECT_EQ(PregnancyScore::DoctorLabel(QStringLiteral("Терапевт"), QStringLiteral("Иванова"), QString(), QString()),
              QStringLiteral("Терапевт Иванова"));
}

} // namespace
