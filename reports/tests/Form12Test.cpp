// Form 12 ("FORMA12"): the sections' column rules over a case table, in
// both passes, with the rural filter and the sections' age windows.
#include "reports/Form12.h"
#include "reports/tests/FillersFixture.h"

using namespace reports;
using reports::testing::FillerTest;

namespace {

// Fills form 12 from a small case table and checks single columns of the result. SetUp creates the
// table and puts the same query into both query cells, because the form is counted in two passes.
// A test lays out a section with section(), inserts cases with add(), calls run() for the year
// 2024 and reads the counts with cells(). The order matters: the run reads the section number, the
// code ranges and the queries from the sheet.
const QString kSelect = QStringLiteral("select * from F12 T2 where T2.MKB between :P_mkb1 and :P_mkb2 ");

class Form12Test : public FillerTest
{
protected:
    void SetUp() override
    {
        FillerTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be asked
        // for here before the database is used.
        if (HasFatalFailure())
            return;
        // The column names must match the keys in add(); table() also remembers the name for the
        // later inserts.
        table(QStringLiteral("F12"), QStringLiteral("MKB VARCHAR(10), BIRTHDAY DATE, GENDER VARCHAR(10), "
                                                    "DISP_TYPE INTEGER, CASE_KOD INTEGER, PURPOSE INTEGER, "
                                                    "DATE_END DATE, LOCALITY_NAME VARCHAR(20), DATE_IN DATE"));
        book.SetTextRC(22, 2, kSelect);
        // The second query cell; tests of failures change this one and leave the first intact.
        book.SetTextRC(22, 5, kSelect);
        // Names the date column of the cases, which add() fills with a day inside the default
        // period of run().
        book.SetTextRC(30, 3, QStringLiteral("T2.DATE_IN"));
    }
    // A section: its number, the counted columns to `lastCol`, and its first
    // row (with an old figure) above one body row over every code.
    void section(int number, int lastCol)
    {
        // The section number in this cell decides which column rules the run applies.
        book.SetNumberRC(21, 2, number);
        head(1, lastCol);
        row(1, 1, QStringLiteral("Всего"), QStringLiteral("A00-Z99"));
        // An old figure in the first row, put there to show that the run removes it.
        book.SetNumberRC(body(1), lastCol, 5);
        // The counts are read from this second row, although both rows have the same name and code
        // range.
        row(1, 2, QStringLiteral("Всего"), QStringLiteral("A00-Z99"));
    }
    // The defaults describe an urban man with a case that has not ended, so a test names only what
    // differs. An empty end date is stored as NULL by addRow().
    struct Case
    {
        QDate born;
        QString gender = QStringLiteral("Мужской");
        int disp = 2, caseKind = 1, purpose = 1;
        QDate ended = {};
        QString locality = QStringLiteral("Городская");
    };
    void add(const Case &c)
    {
        // The code J10 lies within A00-Z99, so the code range never keeps a case out; only the
        // fields of Case decide.
        addRow({{QStringLiteral("MKB"), QStringLiteral("J10")}, {QStringLiteral("BIRTHDAY"), c.born},
                {QStringLiteral("GENDER"), c.gender}, {QStringLiteral("DISP_TYPE"), c.disp},
                {QStringLiteral("CASE_KOD"), c.caseKind}, {QStringLiteral("PURPOSE"), c.purpose},
                {QStringLiteral("DATE_END"), c.ended}, {QStringLiteral("LOCALITY_NAME"), c.locality},
                {QStringLiteral("DATE_IN"), QDate(2024, 6, 1)}});
    }
    QList<double> cells(int k, std::initializer_list<int> columns) const
    {
        QList<double> out;
        for (int c : columns)
            out << n(body(k), c);
        return out;
    }
    QString report() const { return messages.texts().join(QLatin1Char('\n')); }
};

} // namespace

TEST_F(Form12Test, Section1000CountsByAgeFirstCasesAndEndInTwoPasses)
{
    section(1000, 28);
    add({QDate(2020, 1, 1), QStringLiteral("Мужской"), 1, 3, 9, QDate(2024, 5, 1)});  // first-time (3), ended
    // The birthdays lie on either side of a year's edge: 31.12.2019 belongs to the older group of
    // column 28, one day later to column 27. The case of 31.12.2014 is in neither, but still
    // counts in column 16.
    add({QDate(2019, 12, 31)});
    add({QDate(2015, 1, 1)});
    add({QDate(2014, 12, 31), QStringLiteral("Женский"), 0, 0, 40});
    add({QDate(2009, 12, 31)});                                                       // 15: out of the window
    ASSERT_EQ(run(QStringLiteral("FORMA12")), MorbidityOutcome::Done) << report().toStdString();
    // Column 16 has four of the five cases, the last being too old for the section.
    EXPECT_EQ(cells(2, {16, 17, 18, 19, 20, 21, 22}), (QList<double>{4, 0, 2, 2, 1, 2, 0}));
    // The four cases again, split by their end: one has an end date, three have none.
    EXPECT_EQ(cells(2, {24, 25, 26}), (QList<double>{1, 3, 0}));
    EXPECT_EQ(cells(2, {27, 28}), (QList<double>{1, 2}));  // 2020..2024, 2015..2019
    // The section's first row is cleared and stays empty.
    EXPECT_EQ(book.TypeRC(body(1), 28), platform::sheet::kTypeEmpty);
    EXPECT_EQ(book.TypeRC(body(1), 16), platform::sheet::kTypeEmpty);
    // This section does not tell the time it took, while section 4000 below does.
    EXPECT_FALSE(report().contains(QStringLiteral("Время обработки")));
}

TEST_F(Form12Test, Section1500FillsTheGroupsOfTheChildrenOfThisYear)
{
    section(1500, 20);
    add({QDate(2024, 3, 15), QStringLiteral("Мужской"), 1, 0, 9});                    // 5, 6, 9, 11, 13, 15
    add({QDate(2024, 12, 10), QStringLiteral("Женский"), 2, 1, 1, QDate(2024, 12, 20)});  // also 8
    add({QDate(2022, 1, 1), QStringLiteral("Женский"), 0, 3, 15});                    // 7, 10, 12, 16
    ASSERT_EQ(run(QStringLiteral("FORMA12")), MorbidityOutcome::Done) << report().toStdString();
    // Column 5 has all three children, divided into two born in 2024 (column 6) and one born
    // earlier (column 7). Column 8 takes only the child born on 10 December, 21 days before the
    // period ends.
    EXPECT_EQ(cells(2, {5, 6, 7, 8}), (QList<double>{3, 2, 1, 1}));
    EXPECT_EQ(cells(2, {9, 11, 13, 15}), (QList<double>{1, 1, 1, 1}));
    EXPECT_EQ(cells(2, {10, 12, 14, 16}), (QList<double>{1, 1, 0, 1}));
    // One case has an end date and two have none: 1 + 0 and 1 + 1.
    EXPECT_EQ(cells(2, {17, 18, 19, 20}), (QList<double>{1, 0, 1, 1}));  // pass 2: ended, not ended
}

TEST_F(Form12Test, Section4000WindowsOfMenAndWomenAndTheRuralFilter)
{
    section(4000, 28);
    // Two men and two women, each pair born one day apart across the edge of the section's age
    // window, so one of each pair counts. The first man is the only rural case.
    add({QDate(1961, 12, 31), QStringLiteral("Мужской"), 2, 1, 1, {}, QStringLiteral("Сельская")});
    add({QDate(1962, 1, 1), QStringLiteral("Мужской")});
    add({QDate(1966, 12, 31), QStringLiteral("Женский")});
    add({QDate(1967, 1, 1), QStringLiteral("Женский")});
    ASSERT_EQ(run(QStringLiteral("FORMA12")), MorbidityOutcome::Done) << report().toStdString();
    EXPECT_EQ(cells(2, {13, 20, 21, 28}), (QList<double>{1, 1, 1, 1}));
    // Only pass 2 tells the time it took.
    EXPECT_EQ(messages.texts().filter(QStringLiteral("Время обработки = ")).size(), 1) << report().toStdString();

    messages.clear();
    // The filter keeps cases of this locality only. The rural man stays in columns 13 and 20,
    // which shows that he is the one inside the window; the women's columns fall to 0.
    book.SetTextRC(33, 3, QStringLiteral("Сельская"));
    ASSERT_EQ(run(QStringLiteral("FORMA12")), MorbidityOutcome::Done);
    // The counts are still 1 after a second run on the same sheet: a run starts from cleared
    // figures and does not add to the old ones.
    EXPECT_EQ(cells(2, {13, 20, 21, 28}), (QList<double>{1, 1, 0, 0}));
}

TEST_F(Form12Test, BlankOrFailingQueriesEndEachPassWithTheirMessage)
{
    section(2000, 26);
    // Both passes look at this cell before they begin, so a blank one stops them both and the
    // message comes twice. The outcome is Done all the same.
    book.SetTextRC(22, 5, QStringLiteral("  "));
    EXPECT_EQ(run(QStringLiteral("FORMA12")), MorbidityOutcome::Done);
    EXPECT_EQ(messages.texts(), (QStringList{QStringLiteral("Не задан текст второго SQL-запроса!"),
                                             QStringLiteral("Не задан текст второго SQL-запроса!")}));
    EXPECT_EQ(book.TypeRC(body(1), 26), platform::sheet::kTypeEmpty);  // pass 1 cleared before it stopped

    // A refused query ends its pass; the other pass runs all the same.
    messages.clear();
    // The text is not blank, so both passes start; only the pass that runs this query is refused.
    book.SetTextRC(22, 5, QStringLiteral("select * from NO_SUCH_TABLE where :P_mkb1 = :P_mkb2"));
    add({QDate(2008, 1, 1)});
    EXPECT_EQ(run(QStringLiteral("FORMA12")), MorbidityOutcome::Done);
    // The other pass has counted the case, born in 2008, from the first query.
    EXPECT_EQ(n(body(2), 16), 1);
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Обработка запроса"));
    EXPECT_TRUE(messages.records()[0].text.startsWith(QStringLiteral("Ошибка в тексте SQL:  ")));
}
