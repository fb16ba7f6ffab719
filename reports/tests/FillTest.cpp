// The fill command: the dispatch by code, and the query-driven fills over
// the main database.
#include "reports/ReportFill.h"

#include "reports/tests/ReportsFixture.h"

#include <QDate>

using namespace reports;
using reports::testing::shown;
using platform::sheet::Workbook;

// Checks which fill a form code leads to, then runs the two query-driven fills on a database and
// reads the sheet back. The sheet itself is the input: query pieces stand in column 2 from row 22
// on, row 31 names the field for each column, and for the grouped fill row 32 holds an operation
// per column and row 33 the subtotal's caption. Records are written from row 101, the model row.
// Refusals and warnings are read from the collected messages, so a test that provokes two of them
// clears the list in between.
TEST(FillDispatch, CodesGoWhereTheTableSays)
{
    // Codes that merely resemble known ones ("SQLX", "ZB") and the empty code must give None.
    // "SQLM" and "SQLN" share a command but differ in kind, so the kind is compared as well as the
    // command.
    struct Case { const char *code; FillTarget::Kind kind; const char *command; const char *variant; };
    const Case cases[] = {
        {"ZBL2", FillTarget::Dialog, "TfmZabol", ""},
        {"ZBLN", FillTarget::Dialog, "TfmZabol", ""},
        {"ПРОФИЛИ30", FillTarget::Dialog, "TfmZabol", ""},
        {"FORMA12", FillTarget::Dialog, "TfmZabol", ""},
        {"ZBL7", FillTarget::Dialog, "TfmZabol", ""},
        {"007/У", FillTarget::Dialog, "TfmF39", ""},
        {"39/У-1", FillTarget::Dialog, "TfmF39", ""},
        {"LR1", FillTarget::Dialog, "TfmPeriod", "Участок"},
        {"INFF", FillTarget::Dialog, "TfmPeriod", "Участок"},
        {"PR", FillTarget::Dialog, "TfmPeriod", "БезПериода"},
        {"PR1", FillTarget::Dialog, "LoadProfessions", ""},
        {"PR4", FillTarget::Dialog, "LoadServicesWithTariff", ""},
        {"LR3", FillTarget::Dialog, "TfmPasport", ""},
        {"ТАЛОН", FillTarget::Dialog, "FillPatientBlock", ""},
        {"РЕЦЕПТ2", FillTarget::Dialog, "FillPrescription", ""},
        {"SQL", FillTarget::Sql, "", ""},
        {"SQLM", FillTarget::Sqlm, "TfmPeriodMKB", ""},
        {"SQLN", FillTarget::Dialog, "TfmPeriodMKB", ""},
        {"SQLX", FillTarget::None, "", ""},
        {"ZB", FillTarget::None, "", ""},
        {"", FillTarget::None, "", ""},
    };
    for (const Case &c : cases) {
        const FillTarget t = FillTargetFor(QString::fromUtf8(c.code));
        EXPECT_EQ(t.kind, c.kind) << c.code;
        EXPECT_EQ(t.command, QString::fromUtf8(c.command)) << c.code;
        EXPECT_EQ(t.variant, QString::fromUtf8(c.variant)) << c.code;
    }
    // Outer spaces and a closing dot are dropped, while a dot inside the code stays.
    EXPECT_EQ(SqlmLowerBound(QStringLiteral(" A00. ")), QStringLiteral("A00"));
    EXPECT_EQ(SqlmLowerBound(QStringLiteral("A00.1")), QStringLiteral("A00.1"));
}

namespace {

// RDB$DATABASE is Firebird's system table of one row, so the union yields exactly three records
// without any test table: A 1, A 2 and B 4. The outer alias T lets the tests append their own
// where and order by lines.
const QString kThreeRows = QStringLiteral(
    "select T.K, T.V from (select 'A' as K, 1 as V from RDB$DATABASE union all "
    "select 'A', 2 from RDB$DATABASE union all select 'B', 4 from RDB$DATABASE) T");

// The database module dm and the messages come from the base class, so its SetUp runs before the
// table is built.
class FillTest : public reports::testing::ReportsTest
{
protected:
    void SetUp() override
    {
        ReportsTest::SetUp();
        InitNewTable(book);
    }
    Workbook book;
};

} // namespace

TEST_F(FillTest, SqlListsTheRecordsUnderTheModelRow)
{
    book.SetTextRC(22, 2, kThreeRows);
    // The query is split over two rows, which the fill must join into one statement.
    book.SetTextRC(23, 2, QStringLiteral("order by T.V"));
    book.SetTextRC(31, 3, QStringLiteral("K"));
    book.SetTextRC(31, 4, QStringLiteral("V"));
    // No field of the query has this name; the column must not make the fill fail.
    book.SetTextRC(31, 5, QStringLiteral("NO_SUCH_FIELD"));
    // Row 101 serves as the model: its text in column 5 has to appear beside every record.
    book.SetTextRC(101, 5, QStringLiteral("образец"));
    // A leftover below the three rows to be written; the check of LastRow shows that it is
    // removed.
    book.SetTextRC(107, 3, QStringLiteral("старое"));
    ASSERT_TRUE(shown(RunSqlFill(*dm, book)));
    EXPECT_EQ(book.TextRC(32, 2), QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    EXPECT_EQ(book.TextRC(101, 3), QStringLiteral("A"));
    EXPECT_EQ(book.TextRC(103, 3), QStringLiteral("B"));
    EXPECT_EQ(book.TextRC(103, 4), QStringLiteral("4"));
    // The field is an integer, but its value is written to the sheet as text.
    EXPECT_EQ(book.TypeRC(103, 4), platform::sheet::kTypeText);
    EXPECT_EQ(book.TextRC(103, 5), QStringLiteral("образец"));  // a missing field keeps the model's cell
    // Three records fill rows 101 to 103, and nothing remains below them.
    EXPECT_EQ(book.LastRow(), 103);
}

TEST_F(FillTest, SqlReportsABlankOrFailingQuery)
{
    book.SetTextRC(102, 3, QStringLiteral("тело"));
    // Spaces alone count as no query. This is found before the body is cleared, so the text in row
    // 102 is still there afterwards.
    book.SetTextRC(24, 2, QStringLiteral("   "));
    EXPECT_FALSE(shown(RunSqlFill(*dm, book)));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не задан текст SQL-запроса!")});
    EXPECT_EQ(book.TextRC(102, 3), QStringLiteral("тело"));

    messages.clear();
    // Neither the field nor the table exists, so the database refuses the statement; its own text,
    // which names the table, must follow the fixed beginning of the message.
    book.SetTextRC(22, 2, QStringLiteral("select NOTHING from NOWHERE"));
    EXPECT_FALSE(shown(RunSqlFill(*dm, book)));
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Обработка запроса"));
    EXPECT_TRUE(messages.records()[0].text.startsWith(QStringLiteral("Ошибка в тексте SQL:  ")));
    EXPECT_TRUE(messages.records()[0].text.contains(QStringLiteral("NOWHERE")));
    // Unlike with a blank query, the body is cleared before the statement is run, so a failure no
    // longer leaves the old rows.
    EXPECT_TRUE(book.TextRC(102, 3).isEmpty());  // only the model row is left
}

TEST_F(FillTest, SqlSetsTheDateParameterOnlyForItsToken)
{
    // The parameter is cast back to text, so the cell shows what was bound: today's date in the
    // form dd.MM.yyyy.
    book.SetTextRC(22, 2, QStringLiteral("select cast(:P_D as varchar(10)) as K, 'CHAR3X3' as V from RDB$DATABASE"));
    book.SetTextRC(31, 3, QStringLiteral("K"));
    ASSERT_TRUE(shown(RunSqlFill(*dm, book)));
    EXPECT_EQ(book.TextRC(101, 3), QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
}

TEST_F(FillTest, SqlmGroupsWithSubtotalsAndTotals)
{
    book.SetTextRC(22, 2, kThreeRows);
    // The where clause checks the parameters itself: had one been bound differently, no record
    // would come back. The lower code loses its closing dot ("A00." becomes 'A00'), the upper one
    // keeps it ('B99.').
    book.SetTextRC(23, 2, QStringLiteral("where cast(:P_N as date) <= cast(:P_V as date) "
                                         "and cast(:P_MKB1 as varchar(10)) = 'A00' "
                                         "and cast(:P_MKB2 as varchar(10)) = 'B99.'"));
    // Sorting by K first keeps the records of a group next to each other.
    book.SetTextRC(24, 2, QStringLiteral("order by T.K, T.V"));
    book.SetTextRC(31, 3, QStringLiteral("K"));
    book.SetTextRC(31, 4, QStringLiteral("V"));
    book.SetTextRC(31, 5, QStringLiteral("N"));
    // Under "/=/" a value is shown once per group, "sum" adds up the column, and "npp" numbers the
    // groups rather than the records.
    book.SetTextRC(32, 3, QStringLiteral("/=/"));
    book.SetTextRC(32, 4, QStringLiteral("sum"));
    book.SetTextRC(32, 5, QStringLiteral("npp"));
    // The text in row 33 is the caption of the subtotal rows; the next test leaves it out and gets
    // none.
    book.SetTextRC(33, 3, QStringLiteral("Итого по группе"));
    SqlmSelection choice;
    choice.mkbFrom = QStringLiteral("A00.");
    choice.mkbTo = QStringLiteral("B99.");
    choice.start = QDate(2024, 1, 1);
    choice.finish = QDate(2024, 12, 31);
    ASSERT_TRUE(shown(RunSqlmFill(*dm, book, choice))) << messages.texts().join(QLatin1Char('\n')).toStdString();
    const auto row = [&](int r) {
        return QStringList{book.TextRC(r, 3), book.TextRC(r, 4), book.TextRC(r, 5)};
    };
    EXPECT_EQ(row(101), (QStringList{"A", "1", "1"}));
    EXPECT_EQ(row(102), (QStringList{"", "2", ""}));
    // The subtotal of A: 1 + 2 = 3.
    EXPECT_EQ(row(103), (QStringList{"Итого по группе", "3", ""}));
    EXPECT_EQ(row(104), (QStringList{"B", "4", "2"}));
    // The last group, B with its single record, is followed by a blank row in place of a subtotal.
    EXPECT_EQ(row(105), (QStringList{"", "", ""}));
    // The total covers the records, not the subtotals: 1 + 2 + 4 = 7.
    EXPECT_EQ(row(106), (QStringList{"ИТОГО", "7", ""}));
    // The sum must not be left behind in the caption's own row.
    EXPECT_TRUE(book.TextRC(33, 4).isEmpty());
}

TEST_F(FillTest, SqlmWithoutSubtotalsNumbersGroupsAndBindsTheFilters)
{
    // The district and doctor are bound values: a quote cannot change the query.
    book.SetTextRC(22, 2, QStringLiteral("select T.K, T.V from (select 'A' as K, 1 as V, '7' as DISTRICT_KOD, "
                                         "'O''Brien' as DOC from RDB$DATABASE union all "
                                         "select 'A', 2, '7', 'O''Brien' from RDB$DATABASE union all "
                                         "select 'B', 4, '8', 'O''Brien' from RDB$DATABASE) T "
                                         "where cast(:P_N as date) <= cast(:P_V as date)"));
    // Cell 30,3 names T.DOC, the column that holds the doctor code given in the choice below.
    book.SetTextRC(30, 3, QStringLiteral("T.DOC"));
    book.SetTextRC(31, 3, QStringLiteral("K"));
    book.SetTextRC(31, 4, QStringLiteral("V"));
    book.SetTextRC(31, 5, QStringLiteral("N"));
    book.SetTextRC(32, 3, QStringLiteral("/=/"));
    // With this word under V the second record of A shows nothing in column 4, where "sum" in the
    // test above shows its 2.
    book.SetTextRC(32, 4, QStringLiteral("пусто"));
    book.SetTextRC(32, 5, QStringLiteral("npp"));
    SqlmSelection choice;
    // A bare dot stands for a bound without a code; this query has no code parameters, and the
    // fill must run all the same.
    choice.mkbFrom = QStringLiteral(".");
    choice.mkbTo = QStringLiteral(".");
    choice.district = QStringLiteral("7");
    choice.doctorCode = QStringLiteral("O'Brien");
    // A period of one day: the query compares its ends with <=, so equal dates still let the
    // records through.
    choice.start = choice.finish = QDate(2024, 1, 1);
    ASSERT_TRUE(shown(RunSqlmFill(*dm, book, choice))) << messages.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(book.TextRC(101, 3), QStringLiteral("A"));
    EXPECT_EQ(book.TextRC(101, 5), QStringLiteral("1"));
    EXPECT_TRUE(book.TextRC(102, 3).isEmpty());
    EXPECT_TRUE(book.TextRC(102, 4).isEmpty());
    EXPECT_TRUE(book.TextRC(102, 5).isEmpty());
    EXPECT_TRUE(book.TextRC(103, 3).isEmpty());  // B of district 8 is filtered out, no total row
}

TEST_F(FillTest, RecordsBeyondTheLastRowAreNotLostQuietly)
{
    book.SetTextRC(22, 2, kThreeRows);
    book.SetTextRC(31, 3, QStringLiteral("K"));
    // Only rows 101 and 102 are left for three records.
    book.SetMaxRow(102);
    ASSERT_TRUE(shown(RunSqlFill(*dm, book)));
    EXPECT_EQ(book.TextRC(102, 3), QStringLiteral("A"));
    // The fill still succeeds with the rows that fit, and the message gives their number: 102 -
    // 100 = 2.
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Записей больше, чем строк на листе: выведены первые 2")});
}
