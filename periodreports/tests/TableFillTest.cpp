// The report-table fills of the period dialog over small fixture tables:
// the daily counts, the per-cell and per-column counts with their age
// bands, conditions and marks, the SQL errors and refusals, the employers'
// import, and the prescriptions' list in the seeded table.
#include "periodreports/tests/TableFillFixture.h"
#include "platform/db/testing/ByHand.h"

#include "platform/db/dataset/ClientDataSet.h"
#include "platform/sheet/WorkbookStore.h"

#include <QDir>

namespace {

using periodreports::testing::TableFillTest;

// Ends in a blank and has no where clause, so a condition can follow it directly. DAYS and COL add
// one in row 23; the INFO test leaves that row empty, and the fill must still build a valid
// statement around its own conditions.
const QString kVisitsJoin =
    QStringLiteral("select count(*) as COUNTR from VISITS V inner join PATIENT P on (P.IDP=V.PATIENT_ID) ");

// Five visits are told apart by day and by age. Column C counts every visit in March and column D
// only the adults', so 5 March gives 3 and 2, 31 March gives 1, and the totals are 4 and 3. A
// second fill over the same book then shows that the rows of the first one are cleared.
TEST_F(TableFillTest, DaysCountEachDayAndTotal)
{
    columns(4);
    // For DAYS the query's parts stand in column B of the head: the select in row 22, its
    // condition in row 23, the date field in row 30 and the birth date field in row 31.
    book.SetTextRC(22, 2, kVisitsJoin);
    book.SetTextRC(23, 2, QStringLiteral("where (V.PATIENT_ID>0)"));
    book.SetTextRC(30, 2, QStringLiteral("V.DATE_VISIT"));
    book.SetTextRC(31, 2, QStringLiteral("P.BIRTHDAY"));
    book.SetTextRC(31, 4, QStringLiteral("18"));  // column D: adults only
    patient(1, QDate(1990, 5, 1), 1);
    // Three years old in March 2024, so this patient's visit counts in column C but not under the
    // age of 18 in column D.
    patient(2, QDate(2020, 5, 1), 1);
    visit(1, 1, QDate(2024, 3, 5));
    visit(2, 1, QDate(2024, 3, 5));
    visit(3, 2, QDate(2024, 3, 5));
    visit(4, 1, QDate(2024, 3, 31));
    // One day after the period. Were the end not respected, the total in column C would be 5
    // instead of 4.
    visit(5, 1, QDate(2024, 4, 1));

    EXPECT_TRUE(fill(QStringLiteral("DAYS"), QDate(2024, 3, 1), QDate(2024, 3, 31))) << messages.texts().join(QLatin1Char('|')).toStdString();
    // The fixture reads the label as soon as the dialog is shown, before it fills in anything, so
    // this is the variant name passed through the link.
    EXPECT_EQ(shownLabel, QStringLiteral("Участок"));
    // The fill writes the period into the head as well: the start date alone in row 21 and the
    // whole phrase in row 99.
    EXPECT_EQ(text(21, 3), QStringLiteral("01.03.2024"));
    EXPECT_EQ(text(99, 2), QStringLiteral("за период с 01.03.2024 по 31.03.2024"));
    for (int k = 1; k <= 31; ++k)
        EXPECT_EQ(text(body(k), 2), QDate(2024, 3, k).toString(QStringLiteral("dd.MM.yyyy")));
    EXPECT_EQ(number(body(5), 3), 3);
    EXPECT_EQ(number(body(5), 4), 2);
    EXPECT_EQ(number(body(31), 3), 1);
    EXPECT_EQ(number(body(6), 3), 0);
    // Row 19 of the head repeats the totals of the "Итого:" row. That row follows the last day,
    // which for the 31 days of March is body row 32, sheet row 133.
    EXPECT_EQ(number(19, 3), 4);
    EXPECT_EQ(number(19, 4), 3);
    EXPECT_EQ(text(body(32), 2), QStringLiteral("Итого:"));
    EXPECT_EQ(number(body(32), 3), 4);
    EXPECT_EQ(number(body(32), 4), 3);
    // Only the column with an age gets its band, the upper bound written.
    EXPECT_EQ(text(32, 4), QStringLiteral("150"));
    EXPECT_TRUE(text(31, 3).isEmpty());
    EXPECT_TRUE(text(32, 3).isEmpty());

    // Across New Year: no day rows, the totals directly under the head.
    EXPECT_TRUE(fill(QStringLiteral("DAYS"), QDate(2023, 12, 1), QDate(2024, 1, 31)));
    // The first fill left 01.03.2024 in this cell, day rows below it and a 3 in column C of body
    // row 5. The totals must replace the first row and the rest must be emptied. No visit falls in
    // these two months, so the total is 0.
    EXPECT_EQ(text(body(1), 2), QStringLiteral("Итого:"));
    EXPECT_EQ(number(body(1), 3), 0);
    EXPECT_TRUE(text(body(2), 2).isEmpty());
    EXPECT_TRUE(text(body(5), 3).isEmpty());
}

// Each body cell gets its own count, narrowed by the district in column C of its row and by the
// ages in its column's head. The cells that must not simply receive a count are the formula in D
// and the marked column F.
TEST_F(TableFillTest, InfoCountsPerCellWithBandsFormulasAndMarks)
{
    columns(6);
    // An "x" in row 1 of the second sheet marks the column of the same number on the first.
    // SetSheet decides where the following writes go, so the first sheet has to be chosen again
    // before the head is filled.
    book.SetNumSheets(2);
    book.SetSheet(2);
    book.SetTextRC(1, 6, QStringLiteral("x"));  // column F left out
    book.SetSheet(1);
    book.SetTextRC(22, 2, kVisitsJoin);
    book.SetTextRC(30, 2, QStringLiteral("V.DATE_VISIT"));
    // Column C of the head names the field that is compared with column C of each body row:
    // district 1 for body row 1, district 2 for body row 2.
    book.SetTextRC(30, 3, QStringLiteral("P.DISTRICT_KOD"));
    book.SetTextRC(31, 3, QStringLiteral("P.BIRTHDAY"));
    // The lower age in row 31 and the upper age in row 32 are both 1, so column E takes only
    // children who are exactly one year old at the period's end.
    book.SetTextRC(31, 5, QStringLiteral("1"));
    book.SetTextRC(32, 5, QStringLiteral("1"));
    book.SetTextRC(body(1), 3, QStringLiteral("1"));
    book.SetTextRC(body(2), 3, QStringLiteral("2"));
    // District 2 has two visits in February, so a count would show the same 2 as this formula.
    // That is why the check below compares the formula's text and not the number.
    book.SetFormulaRC(body(2), 4, QStringLiteral("1+1"));
    // A leftover value in the marked column. INFO has to empty it, whereas INFF keeps such a
    // value.
    book.SetNumberRC(body(1), 6, 99);
    patient(1, QDate(1990, 5, 1), 1);
    // On 29.02.2024 this child has turned one, while the next one, born a day later, is still
    // eleven months old. The pair pins the bound to the day in a leap year.
    patient(2, QDate(2023, 2, 28), 2);
    patient(3, QDate(2023, 3, 1), 2);
    visit(1, 1, QDate(2024, 2, 10));
    visit(2, 2, QDate(2024, 2, 11));
    visit(3, 3, QDate(2024, 2, 12));
    // This patient would fit the age band, but the visit is a day past the period and must not
    // raise the count in E from 1 to 2.
    visit(4, 2, QDate(2024, 3, 1));

    // The period ends on 29.02.2024: a lower age of 1 bounds the births at 28.02.2023.
    EXPECT_TRUE(fill(QStringLiteral("INFO"), QDate(2024, 2, 1), QDate(2024, 2, 29)));
    EXPECT_EQ(number(body(1), 4), 1);
    EXPECT_EQ(book.FormulaRC(body(2), 4), QStringLiteral("1+1"));
    // The only visitor of district 1 is 33 years old: counted in D, where no age is given, and
    // left out of E.
    EXPECT_EQ(number(body(1), 5), 0);
    EXPECT_EQ(number(body(2), 5), 1);
    EXPECT_TRUE(text(body(1), 6).isEmpty());
    EXPECT_TRUE(text(body(2), 6).isEmpty());
}

// One statement is run for the whole table and its rows are shared out among the cells, with the
// ages here bounding births by months. Four children sit on and just outside the two edges of the
// band, and a fifth tests the period.
TEST_F(TableFillTest, InffFiltersOneQueryInMonthsAndKeepsMarkedColumns)
{
    columns(5);
    book.SetNumSheets(2);
    book.SetSheet(2);
    book.SetTextRC(1, 5, QStringLiteral("x"));
    book.SetSheet(1);
    // The select returns one row per visit together with its district, not a count. The head's
    // field for column C therefore names the result column, DISTRICT_KOD, without the P alias that
    // the INFO test uses.
    book.SetTextRC(22, 2, QStringLiteral("select P.DISTRICT_KOD, V.IDV from VISITS V inner join PATIENT P on "
                                         "(P.IDP=V.PATIENT_ID) where (V.PATIENT_ID>0)"));
    book.SetTextRC(30, 2, QStringLiteral("V.DATE_VISIT"));
    book.SetTextRC(30, 3, QStringLiteral("DISTRICT_KOD"));
    book.SetTextRC(31, 3, QStringLiteral("P.BIRTHDAY"));
    // Births from 01.11.2023 to 29.02.2024 for a period ending in May 2024.
    book.SetTextRC(31, 4, QStringLiteral("503"));
    book.SetTextRC(32, 4, QStringLiteral("6"));
    book.SetTextRC(body(1), 3, QStringLiteral("1"));
    book.SetTextRC(body(2), 3, QStringLiteral("2"));
    book.SetNumberRC(body(1), 5, 7);
    // The first two births lie on the edges of the band and the last two a day outside. On
    // 31.05.2024 their ages in full months are 6, 3, 7 and 2, so only two of the four count.
    const QDate born[] = {QDate(2023, 11, 1), QDate(2024, 2, 29), QDate(2023, 10, 31), QDate(2024, 3, 1)};
    for (int i = 0; i < 4; ++i) {
        patient(i + 1, born[i], 2);
        visit(i + 1, i + 1, QDate(2024, 5, 10));
    }
    // Born inside the band and living in district 1, but seen on the day before the period starts.
    // The 0 expected for body row 1 therefore depends on the date condition.
    patient(5, QDate(2024, 1, 1), 1);
    visit(5, 5, QDate(2024, 4, 30));

    EXPECT_TRUE(fill(QStringLiteral("INFF"), QDate(2024, 5, 1), QDate(2024, 5, 31)));
    EXPECT_EQ(number(body(1), 4), 0);
    EXPECT_EQ(number(body(2), 4), 2);
    // An upper bound given in the head stays as written; the 150 of the DAYS test appears only
    // where row 32 was blank.
    EXPECT_EQ(text(32, 4), QStringLiteral("6"));
    // The marked column keeps its old 7 here, unlike under INFO, which empties it.
    EXPECT_EQ(number(body(1), 5), 7);
}

// Every column brings its own query, and column C supplies the district of each row. The fills run
// in turn over one book: a plain one, one narrowed by district, a refused one, one with a broken
// statement, and finally INFO without a query. Each starts from the cells the previous one left.
TEST_F(TableFillTest, ColCountsByColumnAndStopsOnItsErrors)
{
    columns(5);
    book.SetTextRC(30, 3, QStringLiteral("P.DISTRICT_KOD"));
    // The query parts stand in the head of column D itself, not in column B. Column E has none at
    // first, so the first fills have nothing to run for it.
    book.SetTextRC(22, 4, kVisitsJoin);
    book.SetTextRC(23, 4, QStringLiteral("where (V.PATIENT_ID>0)"));
    book.SetTextRC(30, 4, QStringLiteral("V.DATE_VISIT"));
    book.SetTextRC(body(1), 3, QStringLiteral("1"));
    book.SetTextRC(body(2), 3, QStringLiteral("2"));
    // Has to survive both the fills in which column E has no query and the later one whose query
    // fails.
    book.SetFormulaRC(body(2), 5, QStringLiteral("2+2"));
    patient(1, QDate(1990, 5, 1), 1);
    patient(2, QDate(1990, 5, 1), 2);
    visit(1, 1, QDate(2024, 3, 10));
    visit(2, 2, QDate(2024, 3, 10));
    visit(3, 2, QDate(2024, 3, 11));

    EXPECT_TRUE(fill(QStringLiteral("COL"), QDate(2024, 3, 1), QDate(2024, 3, 31)));
    EXPECT_EQ(number(body(1), 4), 1);
    EXPECT_EQ(number(body(2), 4), 2);
    // The district narrows the counts.
    EXPECT_TRUE(fill(QStringLiteral("COL"), QDate(2024, 3, 1), QDate(2024, 3, 31), QStringLiteral("2")));
    // Body row 1 held 1 after the first fill. With the box set to district 2 no visit matches it,
    // so the cell must be overwritten with 0 and not left alone.
    EXPECT_EQ(number(body(1), 4), 0);
    EXPECT_EQ(number(body(2), 4), 2);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();

    // A district that is no number goes into no statement.
    book.SetTextRC(21, 3, QString());
    // The quote in the box would end a string inside the statement. The box is checked before
    // anything is written: the start date cell, emptied just above, stays empty and the earlier
    // counts remain.
    EXPECT_FALSE(fill(QStringLiteral("COL"), QDate(2024, 3, 1), QDate(2024, 3, 31), QStringLiteral("12'3")));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Номер участка должен быть числом")});
    EXPECT_TRUE(text(21, 3).isEmpty());
    EXPECT_EQ(number(body(2), 4), 2);
    // The recorder keeps adding up messages, and the next check expects exactly one.
    messages.clear();

    // "WHERE" in capitals gets a second WHERE, and the error box keeps the dialog open.
    book.SetTextRC(22, 5, QStringLiteral("select count(*) as COUNTR from VISITS V WHERE V.PATIENT_ID>0"));
    book.SetTextRC(30, 5, QStringLiteral("V.DATE_VISIT"));
    EXPECT_FALSE(fill(QStringLiteral("COL"), QDate(2024, 3, 1), QDate(2024, 3, 31)));
    // Must stop the test on failure, because the lines below index the first record.
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Обработка запроса"));
    EXPECT_TRUE(messages.records()[0].text.startsWith(QStringLiteral("Ошибка в тексте SQL:  ")))
        << messages.records()[0].text.toStdString();
    // Something must follow the fixed prefix, whose own wording would otherwise be all the user
    // sees of the failure.
    EXPECT_GT(messages.records()[0].text.size(), QStringLiteral("Ошибка в тексте SQL:  ").size());
    EXPECT_EQ(book.FormulaRC(body(2), 5), QStringLiteral("2+2"));
    messages.clear();

    // A blank base text of a per-cell fill.
    EXPECT_TRUE(fill(QStringLiteral("INFO"), QDate(2024, 3, 1), QDate(2024, 3, 31)));
    // This test fills rows 22 and 30 only from column C onwards, so INFO finds cell (22, 2) blank.
    // It reports this but lets the dialog close, unlike the SQL error above.
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не задан текст SQL-запроса!")});
}

// The column's query carries named parameters, and every body row runs it with the values of its
// own columns C and D.
TEST_F(TableFillTest, ColrRunsTheColumnsQueryWithTheRowsParameters)
{
    columns(5);
    // Row 1 supplies 1 and 1 for the two parameters, row 2 supplies 2 and 1. There is no patient 2
    // and no visit to a doctor 2, so row 2 must give 0. The trailing blank leaves room for the
    // period condition.
    book.SetTextRC(22, 5, QStringLiteral("select count(*) as COUNTR from VISITS V where V.PATIENT_ID = :P_N "
                                         "and V.DOCTOR = :P_V "));
    book.SetTextRC(30, 5, QStringLiteral("V.DATE_VISIT"));
    book.SetTextRC(body(1), 3, QStringLiteral("1"));
    book.SetTextRC(body(1), 4, QStringLiteral("1"));
    book.SetTextRC(body(2), 3, QStringLiteral("2"));
    book.SetTextRC(body(2), 4, QStringLiteral("1"));
    patient(1, QDate(1990, 5, 1), 1);
    visit(1, 1, QDate(2024, 3, 10));
    visit(2, 1, QDate(2024, 3, 11));
    // Matches both parameters but lies in April, so the count stays at 2.
    visit(3, 1, QDate(2024, 4, 11));
    EXPECT_TRUE(fill(QStringLiteral("COLR"), QDate(2024, 3, 1), QDate(2024, 3, 31)));
    EXPECT_EQ(number(body(1), 5), 2);
    EXPECT_EQ(number(body(2), 5), 0);
}

// The import replaces the rows of WORKING_PLACES by those of the sheet. It is run once with a
// filter on column L and once without, after two old rows have been stored under the same code
// 500.
TEST_F(TableFillTest, EmployersImportIntoWorkPlaces)
{
    columns(12);
    // Ids away from the generator's.
    for (int id : {1001, 1002})
        row(QStringLiteral("WORKING_PLACES")).set(QStringLiteral("ID"), id).set(QStringLiteral("KOD"), 500)
            .set(QStringLiteral("NAME"), QStringLiteral("Старое")).set(QStringLiteral("OKPO"), 9).insert();
    // One sheet row and its expected result. The value of column F is translated into OKPO and not
    // copied: 7 becomes 5, 12 becomes 2, and 9, 20 and 24 all become 4. Only code 508 has a 4 in
    // column L, so the filter on 3 drops it.
    struct Line
    {
        int kod, okpoColumn, filter;
        int okpo;  // expected
    } lines[] = {{500, 99, 3, 9}, {501, 7, 3, 5}, {502, 8, 3, 1}, {503, 9, 3, 4}, {504, 20, 3, 4},
                 {505, 24, 3, 4}, {506, 12, 3, 2}, {507, 21, 3, 3}, {508, 7, 4, 5}};
    int k = 0;
    for (const Line &l : lines) {
        ++k;
        book.SetTextRC(body(k), 2, QStringLiteral("63%1").arg(l.kod));
        book.SetTextRC(body(k), 3, QStringLiteral("6301"));
        book.SetTextRC(body(k), 4, QString::number(l.kod));
        book.SetTextRC(body(k), 5, QStringLiteral("63"));
        book.SetTextRC(body(k), 6, QString::number(l.okpoColumn));
        // The blanks around the name must be gone in the database, as the comparison below has
        // none.
        book.SetTextRC(body(k), 9, QStringLiteral(" Завод %1 ").arg(l.kod));
        book.SetTextRC(body(k), 12, QString::number(l.filter));
    }
    // Only the rows of code 3 in column L.
    EXPECT_TRUE(fill(QStringLiteral("PR"), QDate(), QDate(), QStringLiteral("3"), QStringLiteral("БезПериода")));
    // This variant hides the period fields. The null dates passed to fill change nothing, since
    // QDateEdit ignores an invalid date.
    EXPECT_FALSE(periodShown);
    // Two old rows shared code 500; after the import a single one is left, with the name from the
    // sheet.
    EXPECT_EQ(main().scalar(QStringLiteral("select count(*) from WORKING_PLACES where KOD = 500")).toInt(), 1);
    EXPECT_EQ(main().scalar(QStringLiteral("select count(*) from WORKING_PLACES where KOD = 508")).toInt(), 0);
    for (const Line &l : lines) {
        if (l.filter != 3)
            continue;
        const auto r = main().query(QStringLiteral("select NAME, OKPO, INN_VARCHAR, KPP, KOD_REGION from "
                                                   "WORKING_PLACES where KOD = :K"),
                                    platform::db::Params{{QStringLiteral("K"), l.kod}});
        // Checked before row 0 is read, and it also shows that no code was stored twice.
        ASSERT_EQ(r.rows.size(), 1) << l.kod;
        EXPECT_EQ(r.value(0, QStringLiteral("NAME")).toString(), QStringLiteral("Завод %1").arg(l.kod));
        EXPECT_EQ(r.value(0, QStringLiteral("OKPO")).toInt(), l.okpo) << l.kod;
        EXPECT_EQ(r.value(0, QStringLiteral("INN_VARCHAR")).toString(), QStringLiteral("63%1").arg(l.kod));
        EXPECT_EQ(r.value(0, QStringLiteral("KOD_REGION")).toInt(), 63);
    }
    // No filter: every row.
    EXPECT_TRUE(fill(QStringLiteral("PR"), QDate(), QDate(), QString(), QStringLiteral("БезПериода")));
    // Nine sheet rows give nine places. Had the second import added to the first one's eight rows,
    // there would be 17.
    EXPECT_EQ(main().scalar(QStringLiteral("select count(*) from WORKING_PLACES")).toInt(), 9);
}

// The sheet is read whole before the book changes, and written in one
// transaction: a row without a whole code, a code twice or a row the
// database refuses half-way keeps every work place as it was.
TEST_F(TableFillTest, EmployersImportKeepsTheBookUnlessTheWholeSheetLoads)
{
    columns(12);
    for (int id : {1001, 1002})
        row(QStringLiteral("WORKING_PLACES")).set(QStringLiteral("ID"), id).set(QStringLiteral("KOD"), 500)
            .set(QStringLiteral("NAME"), QStringLiteral("Старое")).insert();
    // A snapshot of the table in a fixed order. The ID is part of it, so deleting the old rows and
    // inserting equal ones under new numbers would show as a difference.
    const auto places = [this] {
        QStringList out;
        for (const auto &r : main().query(QStringLiteral("select ID, KOD, NAME, INN_VARCHAR from WORKING_PLACES order by ID")).rows)
            out << r.at(0).toString() + QLatin1Char('|') + r.at(1).toString() + QLatin1Char('|') + r.at(2).toString()
                       + QLatin1Char('|') + r.at(3).toString();
        return out;
    };
    const QStringList before = places();
    const QString lead = QStringLiteral("Справочник мест работы не загружен: ");
    // The codes and the INNs run in parallel, one pair per body row. `refused` counts body rows
    // from 1 and is turned into a sheet row for the message: 2 becomes row 103. In the last case
    // the first two rows are valid and only the forty-digit INN of the third is refused, so the
    // failure comes after writing has begun.
    const struct
    {
        const char *what;
        QStringList codes, inns;
        int refused; // the body row named
        QString said; // empty: the database's refusal
    } cases[] = {
        {"a row without its code", {"500", "", "502"}, {"1", "2", "3"}, 2,
         lead + "отклонено записей 1 из 3, прежние данные сохранены.\nПричина: в записи нет ключа (код организации)\n"
                "Первые отклонённые записи:\nстрока %1"},
        {"a code that is not a number", {"500", "50x"}, {"1", "2"}, 2,
         lead + "отклонено записей 1 из 2, прежние данные сохранены.\nПричина: в записи нет ключа (код организации)\n"
                "Первые отклонённые записи:\nстрока %1"},
        {"a code twice", {"500", "501", "500"}, {"1", "2", "3"}, 3,
         lead + "отклонено записей 1 из 3, прежние данные сохранены.\nПричина: ключ код организации «500» "
                "повторяется в файле\nПервые отклонённые записи:\nстрока %1"},
        {"a row the database refuses", {"500", "501", "502"}, {"1", "2", QString(40, QLatin1Char('9'))}, 0, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one book. The longest fills three body rows, so four are blanked from B
        // to L to keep a row of the previous case from being read again.
        for (int k = 1; k <= 4; ++k)
            for (int col = 2; col <= 12; ++col)
                book.SetTextRC(body(k), col, QString());
        for (int k = 0; k < c.codes.size(); ++k) {
            book.SetTextRC(body(k + 1), 2, c.inns.at(k));
            book.SetTextRC(body(k + 1), 4, c.codes.at(k));
            book.SetTextRC(body(k + 1), 9, QStringLiteral("Завод %1").arg(k));
        }
        messages.clear();
        // A refused import leaves the dialog open, which fill reports as false after closing it by
        // reject.
        EXPECT_FALSE(fill(QStringLiteral("PR"), QDate(), QDate(), QString(), QStringLiteral("БезПериода")));
        ASSERT_EQ(messages.texts().size(), 1);
        // The database words its own refusal, so only the fixed beginning is compared there. The
        // import's own messages are compared in full, including the sheet row.
        if (c.said.isEmpty())
            EXPECT_TRUE(messages.texts().first().startsWith(QStringLiteral("Ошибка заполнения таблицы")))
                << messages.texts().first().toStdString();
        else
            EXPECT_EQ(messages.texts().first(), c.said.arg(body(c.refused)));
        EXPECT_EQ(places(), before);
        // A refused import must also end its transaction, or the next case would start inside it.
        EXPECT_FALSE(dm->SQLConnection1.inTransaction());
    }
}

// Runs the prescriptions' list over a report template read from disk instead of a head written
// cell by cell, so the layout of the real table is tested together with the fill.
class SeededListTest : public TableFillTest
{
protected:
    void SetUp() override
    {
        TableFillTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be asked
        // for here before the book is used.
        if (HasFatalFailure())
            return;
        QFile f(QDir(QStringLiteral(VELLOR_REPORT_TEMPLATES_DIR)).filePath(QStringLiteral("53-lr1.vts")));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QString error;
        ASSERT_TRUE(platform::sheet::WorkbookStore::read(book, f.readAll(), &error)) << error.toStdString();
    }
    // The seeded table's head ends on row 100.
    bool fillList(const QDate &start, const QDate &finish)
    {
        // The fixture's own fill cannot serve here: it passes kHead, 101, while this table's head
        // ends a row earlier and its first body row is 101.
        bool closed = true;
        // Registered before the link is called, because the modal dialog holds that call until it
        // closes. The reject ends a dialog that stayed open; without it the call would not return.
        platform::ui::testkit::whenModal<TfmPeriod>([&](TfmPeriod *d) {
            d->DateEhStart->setDate(start);
            d->DateEhFinish->setDate(finish);
            d->bnExecute->click();
            if (d->isVisible()) {
                closed = false;
                d->reject();
            }
        });
        registry().Link(links::PeriodFillDialog)(nullptr, links::ReportTableContext{&view, QStringLiteral("LR1"), 100},
                                                 QStringLiteral("Участок"));
        return closed;
    }
};

TEST_F(SeededListTest, PrescriptionsOfThePeriod)
{
    platform::db::testing::byHand(main(), QStringLiteral("update OUR_HOSPITALS set ADDRESS_ON_LAWL = 'ул. Мира, 2'"));
    // The doctor's KODLG must equal the KODVR of the prescriptions below, 101, for the name to be
    // found. The first and middle names supply the initials in "Терапевтов И.О.".
    platform::db::testing::byHand(main(), QStringLiteral("update DOCTORS set KODLG = '101', FIRST_NAME = 'Иван', MIDDLE_NAME = 'Олегович' where KOD = 1"));
    // Data sets opened before the two updates would still hold the old values; once closed, they
    // read the tables anew on the next opening.
    for (const char *name : {"cdsOurHospitals", "cdsDoctor", "cdsDrugs"})
        if (auto *ds = dm->dataSet(QString::fromLatin1(name)))
            ds->Close();
    dm->cdsOurHospitals->Open();
    ASSERT_TRUE(dm->cdsOurHospitals->Locate(QStringLiteral("F_KOD"), 123));
    core::testing::PatientRow(rows(), 1).name(QStringLiteral("Смирнов"), QStringLiteral("Петр"), QStringLiteral("Ильич"))
        .set(QStringLiteral("POLICY_SERIA"), QStringLiteral("000000")).set(QStringLiteral("POLICY_NUM"), QStringLiteral("77"))
        .set(QStringLiteral("SNILS_KOD"), QStringLiteral("111-222-333 44")).insert();
    // The prescriptions refer to a drug by KOD_MINISTRY, 500 here, and not by ID_DRUGS.
    row(QStringLiteral("DRUGS")).set(QStringLiteral("ID_DRUGS"), 1).set(QStringLiteral("KOD_MINISTRY"), 500)
        .set(QStringLiteral("DISPLAY_NAME"), QStringLiteral("Аспирин")).set(QStringLiteral("FLAG_BK"), 0).set(QStringLiteral("REF_PRICE"), 12.5).insert();
    // Two prescriptions, of 5 and 6 March, numbered 1001 and 1002. The first names the drug stored
    // above, the second a code that DRUGS does not have.
    for (int n : {1, 2})
        row(QStringLiteral("RECEPTS")).set(QStringLiteral("ID_RECEPTS"), n).set(QStringLiteral("PATIENT_ID"), 1)
            .set(QStringLiteral("RECEPT_DATE"), QDate(2024, 3, 4 + n)).set(QStringLiteral("INPUTDATE"), QDate(2024, 3, 4 + n))
            .set(QStringLiteral("KODVR"), QStringLiteral("101")).set(QStringLiteral("RECEPT_SERIA"), QStringLiteral("63"))
            .set(QStringLiteral("RECEPT_NUMBER"), 1000 + n).set(QStringLiteral("DRUG_KOD"), n == 1 ? 500 : 999)
            .set(QStringLiteral("QUANTITY"), 2).insert();

    // Nothing was prescribed in February. An empty period is reported but is no failure, so the
    // dialog closes.
    EXPECT_TRUE(fillList(QDate(2024, 2, 1), QDate(2024, 2, 29)));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Рецептов за этот период не выдавалось!")});
    messages.clear();

    EXPECT_TRUE(fillList(QDate(2024, 3, 1), QDate(2024, 3, 31)));
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_EQ(book.TextRC(31, 3), CurrentLpuFullName);
    EXPECT_EQ(book.TextRC(32, 3), QStringLiteral("ул. Мира, 2"));
    EXPECT_EQ(book.TextRC(33, 3), QStringLiteral("Поликлиника 1"));
    // The expected texts of columns B to K of the first body row in order, so column c is compared
    // with entry c - 2.
    const QStringList first{QStringLiteral("1"), QStringLiteral("05.03.2024"), QStringLiteral("101"),
                            QStringLiteral("Терапевтов И.О."), QStringLiteral("Смирнов П.И."), QString(),
                            QStringLiteral("77"), QStringLiteral("111-222-333 44"), QStringLiteral("63"),
                            QStringLiteral("1001")};
    for (int c = 2; c <= 11; ++c)
        EXPECT_EQ(book.TextRC(101, c), first[c - 2]) << c;
    EXPECT_EQ(book.TextRC(102, 2), QStringLiteral("2"));
    EXPECT_EQ(book.TextRC(102, 11), QStringLiteral("1002"));
    // The drug columns for the drug the book knows.
    EXPECT_EQ(book.TextRC(101, 13), QStringLiteral("Аспирин"));
    EXPECT_DOUBLE_EQ(book.NumberRC(101, 14), 12.5);
    EXPECT_DOUBLE_EQ(book.NumberRC(101, 15), 2);
    // The cost is the drug's price times the quantity: 12.5 * 2 = 25.
    EXPECT_DOUBLE_EQ(book.NumberRC(101, 16), 25);
    // Drug 999 is unknown, so the drug's name stays blank, yet the prescription itself is still
    // listed.
    EXPECT_TRUE(book.TextRC(102, 13).isEmpty());
}

} // namespace
