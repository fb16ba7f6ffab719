// Temporary disability (VN1, VN2), injuries (F57) and bed profiles
// (ПРОФИЛИ30): small templates over case tables of their own.
#include "reports/tests/FillersFixture.h"

using namespace reports;
using reports::testing::FillerTest;

namespace {

using M = QVariantMap;
// Fills small report sheets from made-up cases and compares single cells with sums worked out by
// hand. Each fixture creates a case table and writes the query text, the date field and the column
// conditions into the head of the sheet. A test then adds body rows and cases, calls run with the
// report name and reads the results back by body row and column. The template has to be complete
// before run, because the query and the conditions are taken from its cells. The rows and cases
// are chosen so that a case counted in the wrong place changes an expected number.
const QString kMale = QStringLiteral("Мужской");
const QString kFemale = QStringLiteral("Женский");

// Sick leaves for VN1, where the cause code, the sex and the diagnosis decide which body row a
// case belongs to.
class Vn1Test : public FillerTest
{
protected:
    void SetUp() override
    {
        FillerTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from there; without this check the table
        // would be created on a broken fixture.
        if (HasFatalFailure())
            return;
        table(QStringLiteral("VN_CASES"),
              QStringLiteral("MKB VARCHAR(10), CAUSE INTEGER, GENDER VARCHAR(10), DATEOP DATE, DATEVN DATE, "
                             "BIRTHDAY DATE, CARE_GENDER VARCHAR(10), CAREAGE INTEGER"));
    }
    // Writes the template to sheet s, so a test may use one sheet or several. The query is split
    // over rows 22 and 23 and takes its diagnosis limits from the interval of each body row.
    void sheet(int s)
    {
        book.SetNumberSRC(s, 9, 3, s);
        book.SetTextSRC(s, 22, 2, QStringLiteral("select T2.DATEOP, T2.DATEVN, T2.BIRTHDAY, T2.CARE_GENDER, T2.CAREAGE "));
        book.SetTextSRC(s, 23, 2, QStringLiteral("from VN_CASES T2, VN_CASES T3 where T3.ID = T2.ID "
                                                 "and T2.MKB between :P_mkb1 and :P_mkb2 "));
        book.SetTextSRC(s, 30, 3, QStringLiteral("T2.DATEOP"));
        head(s, 8);
        book.SetTextSRC(s, 31, 8, QStringLiteral("18"));  // column 8: adults; column 7 has no age cells
    }
    // The last day is part of the leave, so DATEVN is days - 1 after the first: 10 days from 01.03
    // end on 10.03. The values in more are added last and replace equal keys.
    void spell(const char *mkb, int cause, const QString &gender, const QDate &from, int days, const QDate &born,
               const M &more = {})
    {
        M v{{QStringLiteral("MKB"), QString::fromLatin1(mkb)}, {QStringLiteral("CAUSE"), cause},
            {QStringLiteral("GENDER"), gender},             {QStringLiteral("DATEOP"), from},
            {QStringLiteral("DATEVN"), from.addDays(days - 1)}, {QStringLiteral("BIRTHDAY"), born}};
        v.insert(more);
        addRow(v);
    }
};

} // namespace

TEST_F(Vn1Test, CausesTotalsAndCareRows)
{
    sheet(1);
    row(1, 1, QStringLiteral("Болезни органов дыхания"), QStringLiteral("м"), QStringLiteral("J00-J99"));
    row(1, 2, QStringLiteral("Болезни органов дыхания"), QStringLiteral("ж"));  // J00-J99 of the row above
    // This row has no interval of its own either, but its name makes it a total over all diseases
    // instead of a repeat of J00-J99.
    row(1, 3, QStringLiteral("ВСЕГО по заболеваниям"), QStringLiteral("м"));
    row(1, 4, QStringLiteral("Аборты"), QStringLiteral("ж"));
    row(1, 5, QStringLiteral("Уход за больным"), QString());
    row(1, 6, QStringLiteral("  в том числе"), QString());
    // The old 99 must be replaced, not added to; the expected value for this cell is 1.
    book.SetNumberRC(body(6), 8, 99);  // from an earlier run

    spell("J10", 0, kMale, QDate(2024, 3, 1), 10, QDate(1980, 1, 1));
    // The woman was born in 2010 and is 14, so she counts as a case but not in the adult column.
    spell("J20", 0, kFemale, QDate(2024, 3, 5), 2, QDate(2010, 1, 1));
    spell("K50", 0, kMale, QDate(2024, 4, 1), 1, QDate(1980, 1, 1));   // only in the total
    spell("J10", 0, kMale, QDate(2023, 3, 1), 5, QDate(1980, 1, 1));   // before the period
    spell("J10", 5, kMale, QDate(2024, 3, 1), 7, QDate(1980, 1, 1));   // sanatorium: no row for it
    spell("O04", 3, kFemale, QDate(2024, 5, 1), 3, QDate(1990, 1, 1));
    // The person on leave is 34, but the one cared for is 5. A care row takes its sex and age from
    // the latter, so the adult column stays 0.
    spell("Z63", 1, kFemale, QDate(2024, 6, 1), 4, QDate(1990, 1, 1),
          {{QStringLiteral("CARE_GENDER"), QStringLiteral("Мужчина")}, {QStringLiteral("CAREAGE"), 5}});
    spell("Z63", 1, kMale, QDate(2024, 6, 1), 2, QDate(1990, 1, 1),
          {{QStringLiteral("CARE_GENDER"), QStringLiteral("Женщина")}, {QStringLiteral("CAREAGE"), 30}});

    ASSERT_EQ(run(QStringLiteral("VN1")), MorbidityOutcome::Done) << messages.texts().join(QLatin1Char('\n')).toStdString();
    // Columns 6, 7 and 8 hold the days, the cases and the cases aged 18 or more.
    const auto cells = [&](int k) { return QList<double>{n(body(k), 6), n(body(k), 7), n(body(k), 8)}; };
    EXPECT_EQ(cells(1), (QList<double>{10, 1, 1}));   // 01.03 to 10.03: 10 days
    EXPECT_EQ(cells(2), (QList<double>{2, 1, 0}));    // a child of 14
    // J10 with 10 days and K50 with 1 day make 11 days and 2 cases; the women and the causes other
    // than 0 stay out.
    EXPECT_EQ(cells(3), (QList<double>{11, 2, 2}));   // A00 to Z99, cause 0, men
    EXPECT_EQ(cells(4), (QList<double>{3, 1, 1}));    // cause 3
    EXPECT_EQ(cells(5), (QList<double>{4, 1, 0}));    // care of a man, aged 5: care cases only
    EXPECT_EQ(cells(6), (QList<double>{2, 1, 1}));    // any other care
    // An age column with only its lower limit gets 150 as the upper one, while column 7, which has
    // neither, is left empty.
    EXPECT_EQ(book.TextRC(32, 8), QStringLiteral("150"));
    EXPECT_TRUE(book.TextRC(31, 7).isEmpty());
}

TEST_F(Vn1Test, EveryClinicSheetStartsWithTheTotalSwitchOff)
{
    // The total row is the last one on each sheet. If its state carried over to the next sheet,
    // the first row there would count K50 too and show 2 instead of 1.
    fiveSheets();
    for (int s = 1; s <= 5; ++s) {
        sheet(s);
        row(s, 1, QStringLiteral("Болезни органов дыхания"), QStringLiteral("м"), QStringLiteral("J00-J99"));
        row(s, 2, QStringLiteral("ВСЕГО"), QStringLiteral("м"));
    }
    spell("J10", 0, kMale, QDate(2024, 3, 1), 1, QDate(1980, 1, 1));
    spell("K50", 0, kMale, QDate(2024, 3, 1), 1, QDate(1980, 1, 1));
    ASSERT_EQ(run(QStringLiteral("VN1"), QDate(2024, 1, 1), QDate(2024, 12, 31), true), MorbidityOutcome::Done);
    // Sheets 1 to 3 each count both cases: J10 in the first row, J10 and K50 in the total.
    for (int s = 1; s <= 3; ++s) {
        EXPECT_EQ(n(body(1), 7, s), 1) << s;
        EXPECT_EQ(n(body(2), 7, s), 2) << s;
    }
    // Neither case belongs to sheet 4, although it has the same template.
    EXPECT_EQ(n(body(1), 7, 4), 0);

    // The first body row without intervals stops the run.
    book.SetTextSRC(1, body(1), 5, QString());
    EXPECT_EQ(run(QStringLiteral("VN1")), MorbidityOutcome::Stopped);
    EXPECT_EQ(messages.texts().last(), QStringLiteral("Не задан интервал МКБ в первой строке таблицы!"));
}

namespace {

// Sick leaves for VN2, where KOD_MAIN separates diseases from care and the relative's own sex and
// birthday are stored with the case.
class Vn2Test : public FillerTest
{
protected:
    void SetUp() override
    {
        FillerTest::SetUp();
        if (HasFatalFailure())
            return;
        table(QStringLiteral("SICK"), QStringLiteral("MKB VARCHAR(10), KOD_MAIN INTEGER, GENDER VARCHAR(10), "
                                                     "DATE_BEGIN DATE, DATE_END DATE, BIRTHDAY DATE, "
                                                     "KIN_POLP VARCHAR(1), KIN_BIRTHDAY DATE"));
        book.SetNumberRC(9, 3, 1);
        book.SetTextRC(22, 2, QStringLiteral("select T1.DATE_BEGIN, T1.DATE_END, T1.BIRTHDAY, T1.MKB, T1.KIN_POLP, "
                                             "T1.KIN_BIRTHDAY from SICK T1, SICK T3 where T3.ID = T1.ID "
                                             "and T1.MKB between :P_mkb1 and :P_mkb2 "));
        book.SetTextRC(30, 3, QStringLiteral("T1.DATE_BEGIN"));
        // The number at the start of this cell names the table that the test below is about.
        book.SetTextRC(98, 2, QStringLiteral("1001 Таблица"));
        head(1, 8);
        book.SetTextRC(31, 8, QStringLiteral("18"));
    }
    // Every leave runs from 1 to 3 March 2024, which is 3 days. The days in a row divided by 3
    // therefore tell how many leaves it took in.
    void leave(const char *mkb, int code, const QString &gender, const QDate &born, const M &more = {})
    {
        M v{{QStringLiteral("MKB"), QString::fromLatin1(mkb)}, {QStringLiteral("KOD_MAIN"), code},
            {QStringLiteral("GENDER"), gender},             {QStringLiteral("DATE_BEGIN"), QDate(2024, 3, 1)},
            {QStringLiteral("DATE_END"), QDate(2024, 3, 3)}, {QStringLiteral("BIRTHDAY"), born}};
        v.insert(more);
        addRow(v);
    }
};

} // namespace

TEST_F(Vn2Test, Table1001CountsThreeCodesInItsTotalAndCareRowsByTheRelativesSex)
{
    row(1, 1, QStringLiteral("Заболевания"), QString(), QStringLiteral("A00-Z99"));  // no sex mark: both
    row(1, 2, QStringLiteral("ВСЕГО"), QStringLiteral("м"));
    // The two care rows have the same name and no sex mark. The first takes male relatives, the
    // second female ones.
    row(1, 3, QStringLiteral("Уход"), QString());
    row(1, 4, QStringLiteral("Уход"), QString());
    // The total row adds up the days of all men's leaves it queries but counts as cases just three
    // codes: Z03.8, Z20.8 and Z29.0. Z10 lies between them, so it gives days without a case.
    leave("Z03.8", 1, kMale, QDate(1980, 1, 1));
    leave("Z10", 1, kMale, QDate(1980, 1, 1));    // in the range, not one of the three
    leave("J10", 2, kMale, QDate(1980, 1, 1));    // out of the range
    leave("J10", 4, kFemale, QDate(2010, 1, 1));
    leave("J10", 8, kMale, QDate(1980, 1, 1));    // sanatorium: not a disease
    // Sex and birthday of the relative cared for; care rows go by these and not by the person on
    // leave.
    const auto kin = [](const char *sex, const QDate &born) {
        return M{{QStringLiteral("KIN_POLP"), QString::fromUtf8(sex)}, {QStringLiteral("KIN_BIRTHDAY"), born}};
    };
    // The relative is 4 years old, so this case is missing from the adult column of the first care
    // row.
    leave("Z20.8", 9, kFemale, QDate(1980, 1, 1), kin("М", QDate(2020, 1, 1)));
    leave("Z29.0", 12, kFemale, QDate(1980, 1, 1), kin("Ж", QDate(1950, 1, 1)));
    leave("Z03.8", 13, kFemale, QDate(1980, 1, 1), kin("Х", QDate(1950, 1, 1)));  // neither sex
    leave("Z10", 15, kFemale, QDate(1980, 1, 1), kin("М", QDate(1950, 1, 1)));

    ASSERT_EQ(run(QStringLiteral("VN2")), MorbidityOutcome::Done) << messages.texts().join(QLatin1Char('\n')).toStdString();
    const auto cells = [&](int k) { return QList<double>{n(body(k), 6), n(body(k), 7), n(body(k), 8)}; };
    // Codes 1, 1, 2 and 4 make 4 cases of 3 days. The girl born in 2010 is not an adult, which
    // leaves 3; sanatorium and care codes do not enter.
    EXPECT_EQ(cells(1), (QList<double>{12, 4, 3}));  // 3 days each, men and women
    EXPECT_EQ(cells(2), (QList<double>{6, 1, 1}));   // Z03.8 and Z10 queried, Z03.8 counted
    // Two leaves give 6 days, but Z10 is not counted as a case, and the one that is counted is for
    // a child.
    EXPECT_EQ(cells(3), (QList<double>{6, 1, 0}));   // "М": Z20.8 counted, Z10 only its days
    EXPECT_EQ(cells(4), (QList<double>{3, 1, 1}));   // "Ж"
}

namespace {

// Injuries for F57, where a column can ask for an age range, a kind of injury or both.
class F57Test : public FillerTest
{
protected:
    void SetUp() override
    {
        FillerTest::SetUp();
        if (HasFatalFailure())
            return;
        table(QStringLiteral("INJURIES"), QStringLiteral("MKB VARCHAR(10), GENDER VARCHAR(10), BIRTHDAY DATE, "
                                                         "TRAUMA INTEGER, DATE_IN DATE"));
        book.SetNumberRC(9, 3, 1);
        book.SetTextRC(22, 2, QStringLiteral("select T2.BIRTHDAY, T2.TRAUMA from INJURIES T2, INJURIES T3 "
                                             "where T3.ID = T2.ID and T2.MKB between :P_mkb1 and :P_mkb2 "));
        book.SetTextRC(30, 3, QStringLiteral("T2.DATE_IN"));
        head(1, 8);
        // Row 31 holds the lower age limit, row 32 the upper one and row 33 the kind of injury.
        // Column 6 sets an upper limit and a kind; column 8 sets just a lower limit.
        book.SetTextRC(32, 6, QStringLiteral("17"));  // column 6: children, injuries of kind 2
        book.SetTextRC(33, 6, QStringLiteral("2"));
        book.SetTextRC(31, 8, QStringLiteral("18"));  // column 8: adults; column 7 has no age cells
    }
    // All injuries fall on 1 March 2024, so the age depends on the birthday alone.
    void injury(const char *mkb, const QString &gender, const QDate &born, int trauma)
    {
        addRow({{QStringLiteral("MKB"), QString::fromLatin1(mkb)}, {QStringLiteral("GENDER"), gender},
                {QStringLiteral("BIRTHDAY"), born}, {QStringLiteral("TRAUMA"), trauma},
                {QStringLiteral("DATE_IN"), QDate(2024, 3, 1)}});
    }
};

} // namespace

TEST_F(F57Test, KindOfInjuryAgeAndSex)
{
    row(1, 1, QStringLiteral("Травмы"), QStringLiteral("М"), QStringLiteral("S00-T98"));
    // The interval is left out as well and is taken from the row above.
    row(1, 2, QStringLiteral("Травмы"), QString());  // no mark: women
    injury("S01", kMale, QDate(2010, 1, 1), 2);
    // Kind 1 keeps this boy out of column 6, and his age of 14 keeps him out of column 8.
    injury("S02", kMale, QDate(2010, 1, 1), 1);
    injury("S03", kMale, QDate(1980, 1, 1), 1);
    injury("T10", kFemale, QDate(2012, 1, 1), 2);
    ASSERT_EQ(run(QStringLiteral("F57")), MorbidityOutcome::Done) << messages.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(n(body(1), 6), 1);
    EXPECT_EQ(n(body(1), 8), 1);
    // A column without conditions is not written at all: its cell stays empty and does not become
    // zero.
    EXPECT_EQ(book.TypeRC(body(1), 7), platform::sheet::kTypeEmpty);
    EXPECT_EQ(n(body(2), 6), 1);
    EXPECT_EQ(n(body(2), 8), 0);
}

namespace {

// Hospital stays by bed profile. Each column states in row 30 whether it looks at admissions or
// discharges, and in row 37 whether it adds up bed days or cost instead of counting stays.
class ProfilesTest : public FillerTest
{
protected:
    void SetUp() override
    {
        FillerTest::SetUp();
        if (HasFatalFailure())
            return;
        table(QStringLiteral("STAYS"), QStringLiteral("PROFILE VARCHAR(5), DATE_ENTER DATE, DATE_LEAVE_OUT DATE, "
                                                      "BIRTHDAY DATE, RESULT INTEGER, PL_BOLN INTEGER, "
                                                      "HELPKIND INTEGER, COST NUMERIC(9,2), F1 VARCHAR(5), "
                                                      "F2 VARCHAR(5), F3 VARCHAR(5)"));
        book.SetNumberRC(9, 3, 1);
        book.SetTextRC(22, 2, QStringLiteral("select * from STAYS T2 where T2.PROFILE between :P_prf1 and :P_prf2 "));
        // Picks the stays that overlap the period: begun by its end and not over before its start.
        // A missing discharge date means that the patient is still there.
        book.SetTextRC(23, 2, QStringLiteral("and T2.DATE_ENTER <= :P_K and (T2.DATE_LEAVE_OUT is null or "
                                             "T2.DATE_LEAVE_OUT >= :P_N) "));
        // Rows 33 to 35 name the fields F1 to F3; a value in a column of such a row limits that
        // column to stays with this value.
        for (int k = 33; k <= 35; ++k)
            book.SetTextRC(k, 3, QStringLiteral("F%1").arg(k - 32));
        head(1, 10);
        book.SetTextRC(37, 5, QStringLiteral("bed_days"));
        // Small letters and spaces around the word must not matter; column 10 spells the same word
        // in capitals.
        book.SetTextRC(30, 6, QStringLiteral(" in "));
        book.SetTextRC(30, 7, QStringLiteral("OUT"));
        // Both cells are set for column 8, so it adds up bed days of discharged stays only.
        book.SetTextRC(30, 8, QStringLiteral("OUT"));
        book.SetTextRC(37, 8, QStringLiteral("bed_days"));
        book.SetTextRC(37, 9, QStringLiteral("cost"));
        book.SetTextRC(30, 10, QStringLiteral("IN"));  // column 10: admissions with F1 = "A"
        book.SetTextRC(33, 10, QStringLiteral("A"));
    }
    // A null out date stands for a stay that has not ended. F2 and F3 are filled but no column
    // asks for them.
    void stay(const char *profile, const QDate &in, const QDate &out, int helpKind, double cost, const char *f1 = "A")
    {
        addRow({{QStringLiteral("PROFILE"), QString::fromLatin1(profile)}, {QStringLiteral("DATE_ENTER"), in},
                {QStringLiteral("DATE_LEAVE_OUT"), out}, {QStringLiteral("BIRTHDAY"), QDate(1980, 1, 1)},
                {QStringLiteral("RESULT"), 1}, {QStringLiteral("PL_BOLN"), 0}, {QStringLiteral("HELPKIND"), helpKind},
                {QStringLiteral("COST"), cost}, {QStringLiteral("F1"), QString::fromLatin1(f1)},
                {QStringLiteral("F2"), QStringLiteral("x")}, {QStringLiteral("F3"), QStringLiteral("y")}});
    }
};

} // namespace

TEST_F(ProfilesTest, AdmissionsDischargesBedDaysAndCost)
{
    row(1, 1, QStringLiteral("Терапия"), QStringLiteral("10"));
    // A profile cell may hold one code or a range; this one covers both 11 and 12.
    row(1, 2, QStringLiteral("Хирургия"), QStringLiteral("11-12"));
    row(1, 3, QStringLiteral("Прочие"), QString());  // no profiles: not counted
    stay("10", QDate(2023, 12, 20), QDate(2024, 1, 10), 1, 100);
    stay("11", QDate(2023, 12, 20), QDate(2024, 1, 10), 2, 50, "B");
    // Admitted within the period and not discharged, so it appears among the admissions, the bed
    // days and the cost but not among the discharges.
    stay("12", QDate(2024, 1, 20), QDate(), 1, 30);
    stay("10", QDate(2024, 2, 5), QDate(2024, 2, 9), 1, 70);  // after the period
    ASSERT_EQ(run(QStringLiteral("ПРОФИЛИ30"), QDate(2024, 1, 1), QDate(2024, 1, 31)), MorbidityOutcome::Done)
        << messages.texts().join(QLatin1Char('\n')).toStdString();
    // Reads columns 5 to 10 of one body row, in the order of the expected lists below.
    const auto cells = [&](int k) {
        QList<double> out;
        for (int c = 5; c <= 10; ++c)
            out << n(body(k), c);
        return out;
    };
    // bed days | IN | OUT | OUT with bed days (once) | cost | IN with F1 "A"
    EXPECT_EQ(cells(1), (QList<double>{9, 0, 1, 9, 100, 0}));
    // 10 days with HELPKIND 2; 20.01 to the period end: 11 days
    EXPECT_EQ(cells(2), (QList<double>{10 + 11, 1, 1, 10, 80, 1}));
    // A row without profiles shows zeros, although there are stays in the period.
    EXPECT_EQ(cells(3), (QList<double>{0, 0, 0, 0, 0, 0}));
    // Column 5 was given no age limits, and here they are filled in as 0 and 150.
    EXPECT_EQ(book.TextRC(31, 5), QStringLiteral("0"));
    EXPECT_EQ(book.TextRC(32, 5), QStringLiteral("150"));
}
