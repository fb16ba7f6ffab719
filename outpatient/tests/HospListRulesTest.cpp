/*
 * Checks the sick-list rules as plain functions, with no window and no database, comparing whole
 * results down to blanks and letter case. Dates, ages, kinship, names and print codes are tried at
 * their edges, such as missing or zero values. The save checks start from one draft that passes
 * and spoil copies of it, to see which problem is reported and which control it names.
 */
#include "outpatient/HospListRules.h"

#include <gtest/gtest.h>

using namespace outpatient;

TEST(HospListRules, DateWords)
{
    EXPECT_EQ(MonthNameOfDate(QStringLiteral("05.03.2024")), QStringLiteral("марта"));
    EXPECT_EQ(MonthNameOfDate(QStringLiteral("31.12.2024")), QStringLiteral("декабря"));
    EXPECT_EQ(DayWordOfDate(QStringLiteral("23.01.2024")), QStringLiteral("двадцать третье"));
    EXPECT_EQ(DayWordOfDate(QStringLiteral("01.01.2024")), QStringLiteral("первое"));
    EXPECT_EQ(DayWordOfDate(QStringLiteral("31.01.2024")), QStringLiteral("тридцать первое"));
    // An empty text, a day past 31, a real date in year-first order and a text too short for a
    // date: both functions must throw on them, not return an empty word.
    for (const char *bad : {"", "32.01.2024", "2024-01-05", "ab"}) {
        try {
            DayWordOfDate(QString::fromUtf8(bad));
            // Reached only when nothing was thrown; without it a silent return would pass.
            ADD_FAILURE() << bad;
        } catch (const BadDateText &e) {
            EXPECT_EQ(e.message(), QLatin1Char('"') + QString::fromUtf8(bad) + QStringLiteral("\" - неправильная дата!"));
        }
        EXPECT_THROW(MonthNameOfDate(QString::fromUtf8(bad)), BadDateText);
    }
}

TEST(HospListRules, ReleaseDaysCountBothWaysAndNeedBothDates)
{
    // Both end days count: 1 to 10 March is 9 days apart, plus 1 gives 10. Swapped dates give the
    // same 10.
    EXPECT_EQ(DaysLabelText(QDate(2024, 3, 1), QDate(2024, 3, 10)), QStringLiteral("Дней-10"));
    EXPECT_EQ(ReleaseDays(QDate(2024, 3, 10), QDate(2024, 3, 1)), 10);
    EXPECT_EQ(ReleaseDays(QDate(2024, 3, 1), QDate(2024, 3, 1)), 1);
    EXPECT_FALSE(ReleaseDays(QDate(2024, 3, 1), QDate()));
    EXPECT_TRUE(DaysLabelText(QDate(), QDate(2024, 3, 1)).isEmpty());
}

TEST(HospListRules, CareAgeAndKinship)
{
    const QDate issue(2024, 3, 1);
    // 2024 is a leap year, so 365 days back from 1 March is 2 March 2023, a day short of a year
    // and told as 11 months; 366 days back is 1 March 2023, one full year.
    const CareAge d365 = CareAgeAt(issue.addDays(-365), issue);
    EXPECT_TRUE(d365.months);
    EXPECT_EQ(d365.text, QStringLiteral("11"));
    const CareAge d366 = CareAgeAt(issue.addDays(-366), issue);
    EXPECT_FALSE(d366.months);
    EXPECT_EQ(d366.text, QStringLiteral("01"));
    EXPECT_EQ(CareAgeAt(QDate(2004, 1, 1), issue).text, QStringLiteral("20"));
    EXPECT_EQ(CareAgeAt(issue.addDays(-10), issue).text, QStringLiteral("00"));

    struct K { const char *degree, *polp; std::optional<int> want; };
    // The degree picks the code, with blanks around it ignored and an empty sex accepted; degrees
    // 4, 0 and empty give no code.
    const K cases[] = {{"1", "Ж", 38}, {"2", "М", 39}, {" 1 ", "", 38}, {"3", "М", 40}, {"5", "Ж", 41},
                       {"6", "М", 42}, {"4", "М", std::nullopt}, {"0", "Ж", std::nullopt}, {"", "Ж", std::nullopt}};
    for (const K &k : cases)
        EXPECT_EQ(KinshipOf(QString::fromUtf8(k.degree), QString::fromUtf8(k.polp)), k.want) << k.degree << k.polp;
    // 14 lies between care reasons 13 and 15 but is not one, so a range test would not do.
    EXPECT_TRUE(IsCareReason(9) && IsCareReason(12) && IsCareReason(13) && IsCareReason(15));
    EXPECT_FALSE(IsCareReason(14) || IsCareReason(1));
}

TEST(HospListRules, NamesAndChair)
{
    EXPECT_EQ(DoctorShortName(QStringLiteral("Петров"), QStringLiteral("Иван"), QStringLiteral("Сергеевич")),
              QStringLiteral("Петров ИС"));
    EXPECT_EQ(DoctorShortName(QStringLiteral("Петров"), QStringLiteral(" "), QStringLiteral("Сергеевич")),
              QStringLiteral("ПетровС"));
    EXPECT_EQ(DoctorShortName(QStringLiteral("Петров"), QString(), QString()), QStringLiteral("Петров"));
    EXPECT_EQ(LatinCapitals(QStringLiteral("smith иван John")), QStringLiteral("SMITH иван JOHN"));
    EXPECT_EQ(ChairFromStored(QStringLiteral("7.0")), QString());
    EXPECT_EQ(ChairFromStored(QStringLiteral("Сидоров")), QStringLiteral("Сидоров"));
}

TEST(HospListRules, SaveChecksInOrder)
{
    HospListDraft ok;
    ok.issued = QDate(2024, 3, 1);
    ok.reason = 1;
    ok.number = QStringLiteral("123");
    EXPECT_FALSE(NumberProblem(ok));
    EXPECT_FALSE(FieldsProblem(ok));

    HospListDraft note = ok;
    // With bs 1 a blank number passes; with 0 a number made of blanks counts as missing.
    note.bs = 1;
    note.number = QStringLiteral("  ");
    EXPECT_FALSE(NumberProblem(note));
    HospListDraft cert = note;
    cert.bs = 0;
    EXPECT_EQ(NumberProblem(cert)->message, QStringLiteral("Не заполнен номер больничного листка"));
    EXPECT_EQ(NumberProblem(cert)->control, QStringLiteral("edListN"));

    struct C { void (*change)(HospListDraft &); const char *message; const char *control; };
    // The first change spoils two fields and expects the date's message, which fixes the order:
    // date before reason. In the closed cases a work start date does not make up for the missing
    // release date.
    const C cases[] = {
        {[](HospListDraft &d) { d.issued = QDate(); d.reason = QVariant(); }, "Не заполнена дата выдачи", "dteDBGetDate"},
        {[](HospListDraft &d) { d.reason = QVariant(); }, "Не указана причина нетрудоспособности", "cbDBKod"},
        {[](HospListDraft &d) { d.partTime = true; d.workPlace = QStringLiteral(" "); }, "Не указано место работы",
         "edDBWorkPlace"},
        {[](HospListDraft &d) { d.partTime = true; d.workPlace = QStringLiteral("ООО"); },
         "Не задан номер больничного по основному месту работы", "edDBListNumber"},
        {[](HospListDraft &d) { d.closed = 1; d.workBegin = QDate(2024, 3, 2); },
         "Нельзя закрывать больничный без даты освобождения от работы", "dteFree2"},
        {[](HospListDraft &d) { d.closed = 2; d.workBegin = QDate(2024, 3, 2); },
         "Не задана конечная дата освобождения от работы", "dteFree2"},
    };
    for (const C &c : cases) {
        HospListDraft d = ok;
        c.change(d);
        const auto p = FieldsProblem(d);
        ASSERT_TRUE(p) << c.message;
        EXPECT_EQ(p->message, QString::fromUtf8(c.message));
        EXPECT_EQ(p->control, QString::fromUtf8(c.control));
    }
    HospListDraft closed = ok;
    closed.closed = 1;
    closed.releasedTo = QDate(2024, 3, 5);
    EXPECT_FALSE(FieldsProblem(closed));
    EXPECT_EQ(DuplicateNumberText(QStringLiteral("Иванов"), QStringLiteral("Пётр"), QStringLiteral("Ильич")),
              QStringLiteral("Дубликат! Такой номер больничного уже есть у пациента: \rИванов Пётр Ильич"));
}

TEST(HospListRules, PrintCodes)
{
    struct P { QString (*fn)(const QVariant &); QVariant in; const char *want; };
    // TwoDigitCode pads but does not cut, so 120 stays 120, and 0 prints as 00 while null prints
    // nothing. AddCodeText turns 17 into 017 but leaves 5 alone.
    const P cases[] = {{TwoDigitCode, 2, "02"},     {TwoDigitCode, 15, "15"}, {TwoDigitCode, QVariant(), ""},
                       {TwoDigitCode, 0, "00"},     {TwoDigitCode, 120, "120"}, {AddCodeText, 17, "017"},
                       {AddCodeText, 5, "5"},       {AddCodeText, QVariant(), ""}, {CodeText, 38, "38"},
                       {CodeText, QVariant(), ""}};
    for (const P &p : cases)
        EXPECT_EQ(p.fn(p.in), QString::fromUtf8(p.want)) << p.in.toString().toStdString();
}
