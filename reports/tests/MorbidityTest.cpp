// The morbidity forms: the dialog's rules as tables of cases, and the
// fillers over small workbooks built here with the template's control
// cells and a table of cases in the main database.
#include "platform/ui/Messages.h"
#include "reports/MorbidityForms.h"
#include "reports/ReportFill.h"
#include "reports/RegisterReports.h"
#include "reports/TTableF1FM.h"
#include "reports/TfmZabol.h"

#include <QApplication>

#include "reports/tests/ReportsFixture.h"

#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

using namespace reports;
using platform::sheet::Workbook;

TEST(MorbidityRules, DefaultPeriodIsThePreviousMonthOrYear)
{
    // Outside January the period is the whole month before the given date, so the day does not
    // matter: 15 March 2024 gives 1 to 29 February, and 31 December a finish of 30 November. In
    // January it is the whole previous year.
    const MorbidityPeriod march = DefaultMorbidityPeriod(QDate(2024, 3, 15));
    EXPECT_EQ(march.start, QDate(2024, 2, 1));
    EXPECT_EQ(march.finish, QDate(2024, 2, 29));
    EXPECT_EQ(march.message, QStringLiteral("Формирование формы за февраль 2024"));
    const MorbidityPeriod january = DefaultMorbidityPeriod(QDate(2024, 1, 20));
    EXPECT_EQ(january.start, QDate(2023, 1, 1));
    EXPECT_EQ(january.finish, QDate(2023, 12, 31));
    EXPECT_EQ(january.message, QStringLiteral("Формирование формы за 2023 год"));
    EXPECT_EQ(DefaultMorbidityPeriod(QDate(2024, 12, 31)).finish, QDate(2024, 11, 30));
}

// An upper bound of three characters gets ".9" added so that its subcodes fall inside: A00-B99
// becomes A00 to B99.9, and a single J45 becomes J45 to J45.9. Lower bounds stay as written, and
// so does a code that already has a subcode, such as C00.1 or K77.9. Spaces around the codes are
// dropped, and an empty text gives an empty list.
TEST(MorbidityRules, IntervalListsCoverTheSubcodesOfAThreeCharacterUpperCode)
{
    using L = QVector<IcdInterval>;
    const auto I = [](const char *a, const char *b) { return IcdInterval{QString::fromLatin1(a), QString::fromLatin1(b)}; };
    struct Case { const char *text; L intervals; };
    const Case cases[] = {
        {"A00-B99, C00.1", L{I("A00", "B99.9"), I("C00.1", "C00.1")}},
        {"J45", L{I("J45", "J45.9")}},
        {"K70-K77.9", L{I("K70", "K77.9")}},
        {" D50 - D53.9 ,E10", L{I("D50", "D53.9"), I("E10", "E10.9")}},
        {"", L{}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IcdIntervals(QString::fromLatin1(c.text)), c.intervals) << c.text;
}

// The latest birth date is the end date minus the lowest age, clamped to the month's last day:
// 29.02.2024 minus one year is 28.02.2023. The earliest is the day after the end, moved back by
// the highest age plus one. The order matters: for 28.02.2023 and age 18 the next day, 1.03.2023,
// gives 1.03.2004, whereas going back first and then adding the day would give 29.02.2004.
TEST(MorbidityRules, AgeWindows)
{
    struct Case { QDate end; int lowest, highest; QDate earliest, latest; };
    const Case years[] = {
        {QDate(2024, 2, 29), 1, 150, QDate(1873, 3, 1), QDate(2023, 2, 28)},
        {QDate(2024, 12, 31), 0, 14, QDate(2010, 1, 1), QDate(2024, 12, 31)},
        {QDate(2023, 2, 28), 18, 18, QDate(2004, 3, 1), QDate(2005, 2, 28)},
    };
    for (const Case &c : years) {
        const BirthWindow w = AgeWindowInYears(c.end, c.lowest, c.highest);
        EXPECT_EQ(w.earliest, c.earliest) << c.end.toString().toStdString();
        EXPECT_EQ(w.latest, c.latest) << c.end.toString().toStdString();
    }
    // Months follow the same rule but come back as text with an unpadded day. For 31.03.2024 and
    // ages 1 to 2, one month back is clamped to 29.02.2024, and 1.04.2024 less three months is
    // 1.01.2024.
    const BirthWindowText months = AgeWindowInMonths(QDate(2024, 12, 31), 0, 11);
    EXPECT_EQ(months.earliest, QStringLiteral("1.01.2024"));
    EXPECT_EQ(months.latest, QStringLiteral("31.12.2024"));
    const BirthWindowText spring = AgeWindowInMonths(QDate(2024, 3, 31), 1, 2);
    EXPECT_EQ(spring.earliest, QStringLiteral("1.01.2024"));
    EXPECT_EQ(spring.latest, QStringLiteral("29.02.2024"));
}

namespace {

// The closing space is needed because further conditions are joined directly to the end of the
// text, as the ZBL2 test does with its condition on the sex.
const QString kCount = QStringLiteral("select count(*) as COUNTR from ZB_CASES T2 where T2.MKB between :P_mkb1 and :P_mkb2 ");
const QString kRows = QStringLiteral(
    "select T2.BIRTHDAY, T2.RESULT, T2.PL_BOLN, T2.TOTAL_DLIT, T2.F1, T2.F2, T2.F3, T2.F4, T2.DAYS "
    "from ZB_CASES T2 where T2.MKB between :P_mkb1 and :P_mkb2 ");

// Runs a fill end to end on one workbook and one database table. A test adds its cases, writes the
// control cells, calls run and reads the counts back from the same workbook; the boxes are read
// through messages. The workbook keeps its state between runs within a test, so a later run sees
// the control cells and results of an earlier one unless the test changes them.
class MorbidityFillTest : public reports::testing::ReportsTest
{
protected:
    void SetUp() override
    {
        ReportsTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this check the
        // table would be created on a database that may not be there.
        if (HasFatalFailure())
            return;
        db().execute(QStringLiteral(
            "CREATE TABLE ZB_CASES (MKB VARCHAR(10), BIRTHDAY DATE, GENDER VARCHAR(10), HOSPITAL_KOD INTEGER, "
            "DATE_IN DATE, RESULT INTEGER, PL_BOLN INTEGER, TOTAL_DLIT NUMERIC(9,2), DAYS INTEGER, "
            "F1 VARCHAR(10), F2 VARCHAR(10), F3 VARCHAR(10), F4 VARCHAR(10), KLADR VARCHAR(20))"));
        InitNewTable(book);
    }
    void addCase(const QString &mkb, const QDate &born, const QDate &in, const QVariantMap &more = {})
    {
        platform::db::testing::RowBuilder b(db(), QStringLiteral("ZB_CASES"));
        b.set(QStringLiteral("MKB"), mkb).set(QStringLiteral("BIRTHDAY"), born).set(QStringLiteral("DATE_IN"), in);
        for (auto it = more.begin(); it != more.end(); ++it)
            b.set(it.key(), it.value());
        b.insert();
    }
    // The control cells of a sheet: the query, the date and birth-date
    // columns, the object code, and `columns` counted columns in the head.
    void controlCells(int sheet, const QString &query, int firstCounted, int columns, int objectCode = 1)
    {
        book.SetNumberSRC(sheet, 9, 3, objectCode);
        book.SetTextSRC(sheet, 22, 2, query);
        book.SetTextSRC(sheet, 30, 3, QStringLiteral("T2.DATE_IN"));
        book.SetTextSRC(sheet, 31, 3, QStringLiteral("T2.BIRTHDAY"));
        for (int c = 2; c < firstCounted + columns; ++c)
            book.SetTextSRC(sheet, LastHeadRow, c, QString::number(c));
        if (firstCounted == 6)  // row 30 bounds ZBL2's columns (and dates ZBL1's own queries)
            for (int c = firstCounted; c < firstCounted + columns; ++c)
                book.SetTextSRC(sheet, 30, c, QString::number(c));
    }
    int body(int k) const { return LastHeadRow + k; }
    MorbidityOutcome run(const QString &code, bool allClinics = false)
    {
        // The period is fixed to 2024, so the expected ages and admission dates in the tests are
        // measured against 1.01 and 31.12.2024. Boxes go through showBox, which is how the tests
        // can read them in messages.
        MorbidityRun r;
        r.code = code;
        r.start = QDate(2024, 1, 1);
        r.finish = QDate(2024, 12, 31);
        r.allClinics = allClinics;
        r.tell = platform::ui::showBox;
        return RunMorbidityFill(book, db(), r);
    }
    double n(int r, int c, int sheet = 1) const { return book.NumberSRC(sheet, r, c); }
    // Five sheets: three clinics and the two service sheets.
    void fiveSheets()
    {
        book.InsertSheets(1, 2);
        book.SetSheet(1);
    }
    Workbook book;
};

} // namespace

// ZBL1 keeps its intervals in column 4 and counts from column 5. Row 1 covers A00 to B99.9 and C00
// to C00.9, row 2 only the first of these. The adults of column 6 are those born up to 31.12.2006,
// which leaves out the B99.5 case from 2015.
TEST_F(MorbidityFillTest, Zbl1CountsPerColumnAndLeavesFormulasAlone)
{
    addCase(QStringLiteral("A10"), QDate(2000, 5, 1), QDate(2024, 3, 1));
    addCase(QStringLiteral("B99.5"), QDate(2015, 5, 1), QDate(2024, 4, 1));
    addCase(QStringLiteral("C00"), QDate(2000, 5, 1), QDate(2024, 4, 1));     // another interval
    addCase(QStringLiteral("A20"), QDate(2000, 5, 1), QDate(2023, 12, 31));   // before the period
    controlCells(1, kCount, 5, 3);
    book.SetTextRC(31, 6, QStringLiteral("18"));                 // column 6: adults, highest age by default
    // A query in row 22 at a counted column replaces, for that column, the common one from column
    // 2.
    book.SetTextRC(22, 7, QStringLiteral("select count(*) as COUNTR from ZB_CASES T2 where T2.MKB between :P_mkb1 and :P_mkb2"));
    book.SetTextRC(body(1), 4, QStringLiteral("A00-B99, C00"));
    book.SetNumberRC(body(1), 5, 99);                            // from an earlier run
    book.SetFormulaRC(body(2), 5, QStringLiteral("1+1"));
    book.SetTextRC(body(2), 4, QStringLiteral("A00-B99"));
    EXPECT_EQ(run(QStringLiteral("ZBL1")), MorbidityOutcome::Done);
    EXPECT_EQ(book.TextRC(21, 3), QStringLiteral("01.01.2024"));
    EXPECT_EQ(book.TextRC(21, 4), QStringLiteral("31.12.2024"));
    // The row's intervals add up: two cases from A00 to B99.9 and one from C00 to C00.9. The 99
    // already in the cell is replaced, not added to.
    EXPECT_EQ(n(body(1), 5), 3);   // A10, B99.5, C00 in the period
    EXPECT_EQ(n(body(1), 6), 2);   // the adults
    EXPECT_EQ(n(body(1), 7), 4);   // the column's own query: no period condition
    EXPECT_EQ(book.FormulaRC(body(2), 5), QStringLiteral("1+1"));
    EXPECT_EQ(n(body(2), 6), 1);
    EXPECT_EQ(book.TextRC(32, 6), QStringLiteral("150"));
    EXPECT_TRUE(book.TextRC(31, 5).isEmpty());   // no age cell set: no window, nothing written
    EXPECT_TRUE(messages.texts().last().startsWith(QStringLiteral("Время завершения обработки = ")));
}

TEST_F(MorbidityFillTest, Zbl1MonthsWindowFiltersAndStops)
{
    // The two birth dates lie on either side of the window's first day, so the age column must
    // count exactly one of them, while both share the F3 value that the other column asks for.
    addCase(QStringLiteral("A10"), QDate(2024, 1, 1), QDate(2024, 3, 1), {{QStringLiteral("F3"), QStringLiteral("о'к")}});
    addCase(QStringLiteral("A10"), QDate(2023, 12, 31), QDate(2024, 3, 1), {{QStringLiteral("F3"), QStringLiteral("о'к")}});
    controlCells(1, kCount, 5, 2);
    // This pair of age cells gives the window that AgeWindowInMonths returns for ages 0 to 11 at
    // 31.12.2024, namely 1.01.2024 to 31.12.2024.
    book.SetTextRC(31, 5, QStringLiteral("500"));
    book.SetTextRC(32, 5, QStringLiteral("11"));
    // Column 3 names the database column, and the cell of the same row in a counted column gives
    // the value it must have. The apostrophe would end the SQL literal early if it were not
    // doubled. Column 5 has no value there, so the condition does not touch it.
    book.SetTextRC(35, 3, QStringLiteral("T2.F3"));
    book.SetTextRC(35, 6, QStringLiteral("о'к"));             // a literal, quotes doubled
    book.SetTextRC(body(1), 4, QStringLiteral("A10"));
    EXPECT_EQ(run(QStringLiteral("ZBL1")), MorbidityOutcome::Done);
    EXPECT_EQ(n(body(1), 5), 1);  // born 1.01.2024 to 31.12.2024
    EXPECT_EQ(n(body(1), 6), 2);

    // An age that is no whole number, and a faulty query, stop with a box.
    messages.clear();
    book.SetTextRC(31, 6, QStringLiteral("десять"));
    EXPECT_EQ(run(QStringLiteral("ZBL1")), MorbidityOutcome::Stopped);
    EXPECT_TRUE(messages.texts().last().contains(QStringLiteral("(31, 6)")));
    book.SetTextRC(31, 6, QString());
    // More than 40 intervals in a row.
    QStringList many;
    // The codes run from A00 to A40, which makes 41, one over the limit.
    for (int i = 0; i < 41; ++i)
        many << QStringLiteral("A%1").arg(i, 2, 10, QLatin1Char('0'));
    book.SetTextRC(body(1), 4, many.join(QLatin1Char(',')));
    EXPECT_EQ(run(QStringLiteral("ZBL1")), MorbidityOutcome::Stopped);
    EXPECT_TRUE(messages.texts().last().contains(QStringLiteral("не более 40"))) << messages.texts().last().toStdString();
    book.SetTextRC(body(1), 4, QStringLiteral("A10"));
    book.SetTextRC(22, 2, QStringLiteral("select count(*) as COUNTR from NO_SUCH_TABLE where :P_mkb1 = :P_mkb2 "));
    EXPECT_EQ(run(QStringLiteral("ZBL1")), MorbidityOutcome::Stopped);
    ASSERT_FALSE(messages.records().empty());
    EXPECT_EQ(messages.records().back().caption, QStringLiteral("Обработка запроса"));
    EXPECT_TRUE(messages.records().back().text.startsWith(QStringLiteral("Ошибка в тексте SQL:  ")));
    // With more than three sheets a sheet without its object code stops ZBL1.
    fiveSheets();
    // A zero counts as no object code.
    book.SetNumberSRC(1, 9, 3, 0);
    EXPECT_EQ(run(QStringLiteral("ZBL1")), MorbidityOutcome::Stopped);
    EXPECT_EQ(messages.texts().last(), QStringLiteral("Не задан код объекта в идентификации заголовка"));
}

// In ZBL2 the sex stands in column 4 and the intervals in column 5, so counting starts at column
// 6. The letters м and ж reach the query as Мужской and Женский through :P_sex. A row without
// intervals uses those of the row directly above, but does not pass them on: row 2 counts with J45
// from row 1, and row 3, below the empty row 2, stops the run.
TEST_F(MorbidityFillTest, Zbl2TakesTheIntervalsOfTheRowAboveAndStopsAtTwoEmpty)
{
    addCase(QStringLiteral("J45.1"), QDate(2000, 1, 1), QDate(2024, 3, 1), {{QStringLiteral("GENDER"), QStringLiteral("Мужской")}});
    addCase(QStringLiteral("J45.2"), QDate(2000, 1, 1), QDate(2024, 3, 1), {{QStringLiteral("GENDER"), QStringLiteral("Женский")}});
    controlCells(1, kCount + QStringLiteral("and T2.GENDER = :P_sex "), 6, 1);
    book.SetTextRC(body(1), 4, QStringLiteral("м"));
    book.SetTextRC(body(1), 5, QStringLiteral("J45"));
    book.SetTextRC(body(2), 4, QStringLiteral("ж"));
    EXPECT_EQ(run(QStringLiteral("ZBL2")), MorbidityOutcome::Done);
    EXPECT_EQ(n(body(1), 6), 1);
    EXPECT_EQ(n(body(2), 6), 1);  // J45 of the row above, for women
    book.SetTextRC(body(3), 4, QStringLiteral("ж"));
    book.SetTextRC(body(3), 6, QStringLiteral("x"));  // makes row 3 part of the body
    EXPECT_EQ(run(QStringLiteral("ZBL2")), MorbidityOutcome::Stopped);
    EXPECT_EQ(messages.texts().last(), QStringLiteral("Не задан интервал кодов МКБ в строке ") + QString::number(body(3)));
    // A blank query text closes the dialog.
    book.SetTextRC(22, 2, QStringLiteral("  "));
    // The third row still lacks its intervals, yet the box is about the query: that check comes
    // first.
    EXPECT_EQ(run(QStringLiteral("ZBL2")), MorbidityOutcome::CloseDialog);
    EXPECT_EQ(messages.texts().last(), QStringLiteral("Не задан текст SQL-запроса!"));
}

TEST_F(MorbidityFillTest, ZblmFillsTheClinicSheetsOnly)
{
    addCase(QStringLiteral("I10"), QDate(1950, 1, 1), QDate(2024, 3, 1),
            {{QStringLiteral("F1"), QStringLiteral("1")}, {QStringLiteral("F2"), QStringLiteral("1")},
             {QStringLiteral("F3"), QStringLiteral("1")}});
    fiveSheets();
    for (int s = 1; s <= 5; ++s) {
        controlCells(s, kRows, 6, 1, s);
        for (int k = 33; k <= 35; ++k)
            book.SetTextSRC(s, k, 3, QStringLiteral("F%1").arg(k - 32));
        book.SetTextSRC(s, body(1), 5, QStringLiteral("I10"));
    }
    // With allClinics set, one run goes over several sheets: the first three are filled, and the
    // two service sheets at the end keep their blank age cells and get no counts.
    EXPECT_EQ(run(QStringLiteral("ZBLM"), true), MorbidityOutcome::Done);
    for (int s = 1; s <= 3; ++s) {
        EXPECT_EQ(n(body(1), 6, s), 1) << s;
        // Age cells left blank come back with the defaults 0 and 150. ZBL1 differs: it writes
        // nothing when neither cell is set.
        EXPECT_EQ(book.TextSRC(s, 31, 6), QStringLiteral("0")) << s;
        EXPECT_EQ(book.TextSRC(s, 32, 6), QStringLiteral("150")) << s;
    }
    for (int s = 4; s <= 5; ++s) {
        EXPECT_EQ(n(body(1), 6, s), 0) << s;
        EXPECT_TRUE(book.TextSRC(s, 31, 6).isEmpty()) << s;
    }
    EXPECT_EQ(book.Sheet(), 1);
    EXPECT_TRUE(book.TextSRC(1, 21, 3) == QStringLiteral("01.01.2024"));
    // Sheet 2 has its counts but no dates: the period is written to the first sheet, which is also
    // the current one.
    EXPECT_TRUE(book.TextSRC(2, 21, 3).isEmpty());
}

TEST_F(MorbidityFillTest, ZblnAndZblmRowTests)
{
    const auto filters = [](const char *f4) {
        return QVariantMap{{QStringLiteral("F1"), QStringLiteral("А")}, {QStringLiteral("F2"), QStringLiteral("Б")},
                           {QStringLiteral("F3"), QStringLiteral("В")}, {QStringLiteral("F4"), QString::fromUtf8(f4)}};
    };
    QVariantMap five = filters("5");
    five.insert(QStringLiteral("RESULT"), 5);
    QVariantMap nineteen = filters("1");
    nineteen.insert(QStringLiteral("RESULT"), 19);
    QVariantMap bed = filters("1");
    bed.insert(QStringLiteral("PL_BOLN"), 1);
    // With 7 here and 3 in DAYS, the sum in column 8 shows which of the two was added.
    bed.insert(QStringLiteral("TOTAL_DLIT"), 7);
    bed.insert(QStringLiteral("DAYS"), 3);
    addCase(QStringLiteral("K25"), QDate(1980, 1, 1), QDate(2024, 3, 1), five);
    addCase(QStringLiteral("K25"), QDate(1980, 1, 1), QDate(2024, 3, 1), nineteen);
    addCase(QStringLiteral("K25"), QDate(1980, 1, 1), QDate(2024, 3, 1), bed);
    controlCells(1, kRows, 6, 4);
    for (int k = 33; k <= 36; ++k)
        book.SetTextRC(k, 3, QStringLiteral("F%1").arg(k - 32));
    book.SetTextRC(36, 6, QStringLiteral("5"));  // column 6: F4 "5" only ...
    book.SetTextRC(33, 7, QStringLiteral("5"));  // column 7: F1 "5": nothing has it
    book.SetTextRC(37, 8, QStringLiteral("BED_DAYS"));
    // Column 3 gives the database column, and the mark in column 9 switches the exclusion on for
    // that column: column 6 counts the PL_BOLN case in the last ZBLM run below, column 9 does not.
    book.SetTextRC(38, 3, QStringLiteral("PL_BOLN"));
    book.SetTextRC(38, 9, QStringLiteral("пп"));
    book.SetTextRC(body(1), 5, QStringLiteral("K25"));

    EXPECT_EQ(run(QStringLiteral("ZBLM")), MorbidityOutcome::Done);
    EXPECT_EQ(n(body(1), 6), 1);   // the RESULT 5 row
    EXPECT_EQ(n(body(1), 7), 0);
    EXPECT_EQ(n(body(1), 8), 7);   // bed days: TOTAL_DLIT over the row's own column
    EXPECT_EQ(n(body(1), 9), 1);   // RESULT 19 is not counted, PL_BOLN 1 is excluded
    EXPECT_EQ(run(QStringLiteral("ZBLN")), MorbidityOutcome::Done);
    EXPECT_EQ(n(body(1), 6), 0);   // (33,6) is not "5"
    EXPECT_EQ(n(body(1), 9), 0);
    // Three filter names: RESULT 19 counts.
    book.SetTextRC(36, 3, QString());
    // With the F4 name and value gone, column 6 has no condition left and counts the three cases.
    // RESULT 19 is left out only while four names are given, so column 9 rises from 1 to 2, still
    // without the PL_BOLN case.
    book.SetTextRC(36, 6, QString());
    EXPECT_EQ(run(QStringLiteral("ZBLM")), MorbidityOutcome::Done);
    EXPECT_EQ(n(body(1), 6), 3);
    EXPECT_EQ(n(body(1), 9), 2);
    // The first body row without intervals stops the run.
    book.SetTextRC(body(1), 5, QString());
    book.SetTextRC(body(1), 4, QStringLiteral("ж"));
    EXPECT_EQ(run(QStringLiteral("ZBLN")), MorbidityOutcome::Stopped);
    EXPECT_EQ(messages.texts().last(), QStringLiteral("Не задан интервал МКБ в первой строке таблицы!"));
}

// No case is added, so a count would turn the 4 into 0; the cell must keep its number while the
// dates still appear in row 21.
TEST_F(MorbidityFillTest, OtherZblCodesWriteThePeriodOnly)
{
    controlCells(1, kCount, 5, 1);
    book.SetTextRC(body(1), 4, QStringLiteral("A00"));
    book.SetNumberRC(body(1), 5, 4);
    EXPECT_EQ(run(QStringLiteral("ZBL7")), MorbidityOutcome::Done);
    EXPECT_EQ(book.TextRC(21, 4), QStringLiteral("31.12.2024"));
    EXPECT_EQ(n(body(1), 5), 4);
}

// Restored from the taskbar, the dialog keeps the period typed in it.
TEST_F(MorbidityFillTest, RestoringTheDialogKeepsItsPeriod)
{
    TfmZabol dialog;
    dialog.Book = &book;
    dialog.show();
    // The show events must be handled before the date is set, or a default period proposed on
    // showing could overwrite it later and the check would say nothing about the restore.
    QApplication::processEvents();
    dialog.DateStart->setDate(QDate(2021, 5, 1));
    dialog.showMinimized();
    QApplication::processEvents();
    dialog.showNormal();
    QApplication::processEvents();
    EXPECT_EQ(dialog.DateStart->date(), QDate(2021, 5, 1));
    dialog.hide();
}

TEST_F(MorbidityFillTest, TheDialogProposesThePeriodAndTheFillCommandReachesIt)
{
    TfmZabol dialog;
    dialog.Book = &book;
    dialog.FormActivate(QDate(2024, 3, 15));
    EXPECT_EQ(dialog.lbMessage->text(), QStringLiteral("Формирование формы за февраль 2024"));
    EXPECT_EQ(dialog.DateFinish->date(), QDate(2024, 2, 29));
    // The text follows the dates the user sets.
    const struct
    {
        QDate start, finish;
        const char *text;
    } periods[] = {{QDate(2026, 12, 1), QDate(2026, 12, 31), "Формирование формы за декабрь 2026"},
                   {QDate(2025, 1, 1), QDate(2025, 12, 31), "Формирование формы за 2025 год"},
                   {QDate(2026, 11, 1), QDate(2026, 12, 15), "Формирование формы за период с 01.11.2026 по 15.12.2026"}};
    for (const auto &p : periods) {
        dialog.DateStart->setDate(p.start);
        dialog.DateFinish->setDate(p.finish);
        EXPECT_EQ(dialog.lbMessage->text(), QString::fromUtf8(p.text));
    }
    dialog.FormActivate(QDate(2024, 3, 15));
    EXPECT_FALSE(dialog.rgLPU->isEnabled());
    EXPECT_TRUE(dialog.rbCurrentLpu->isChecked());
    fiveSheets();
    // The dialog is activated again after the workbook grows, because activation is what sets the
    // choice of clinics. With five sheets the choice is open and starts at all clinics; before, it
    // was off with the current clinic chosen.
    dialog.FormActivate(QDate(2024, 1, 10));
    EXPECT_TRUE(dialog.rgLPU->isEnabled());
    EXPECT_TRUE(dialog.rbAllLpu->isChecked());

    // A run keeps both buttons (and closing) off until it ends.
    InitNewTable(book);
    controlCells(1, kCount, 5, 1);
    book.SetTextRC(body(1), 4, QStringLiteral("A00"));
    CurrentTableCode = QStringLiteral("ZBL1");
    dialog.FormActivate(QDate(2025, 1, 10));  // the year 2024
    // These start at the opposite of the expected values, so the test also fails if the timer
    // never fires.
    bool executeOn = true, cancelOn = true, running = false;
    // The timer can fire only when events are handled, and between here and the checks that
    // happens inside bnExecuteClick, while the fill runs. The callback then tries to cancel and to
    // close the dialog; neither may take effect, so the result is still Accepted at the end.
    QTimer::singleShot(0, &dialog, [&] {
        executeOn = dialog.bnExecute->isEnabled();
        cancelOn = dialog.bnCancel->isEnabled();
        running = dialog.Running();
        dialog.bnCancel->click();  // off while running
        dialog.close();
    });
    dialog.bnExecuteClick();
    EXPECT_TRUE(running);
    EXPECT_FALSE(executeOn);
    EXPECT_FALSE(cancelOn);
    EXPECT_TRUE(dialog.bnExecute->isEnabled());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(book.TextRC(21, 3), QStringLiteral("01.01.2024"));

    // The report-table window offers the fill for ZBL codes and the dialog's
    // other branches.
    RegisterReports(registry());
    addTemplate(1, QStringLiteral("ZBL2"), tableBlock());
    addTemplate(2, QStringLiteral("VN1"), tableBlock());
    addTemplate(3, QStringLiteral("FORMA12"), tableBlock());
    for (const auto &[key, fillable] : {std::pair{1, true}, std::pair{2, true}, std::pair{3, true}}) {
        openTemplate(key);
        TTableF1FM window;
        window.FormShow();
        EXPECT_EQ(window.button(QStringLiteral("sbQuery"))->isEnabled(), fillable) << key;
    }
}
