// Row and write-back commands of filled tables.
#include "reports/ReportWriteBacks.h"
#include "platform/db/testing/ByHand.h"

#include "platform/db/Connection.h"
#include "reports/ReportFill.h"

#include "reports/TTableF1FM.h"
#include "reports/tests/ReportsFixture.h"

#include <QAction>
#include <QDate>

using namespace reports;
using platform::sheet::Workbook;

namespace {

// Each test gets its own Workbook, made into a new table under the code SQLM by a user who may
// edit patients; a test that needs another code or right sets it after SetUp. The tests put values
// in cells by hand or through fill, run one command, then check the cells or read the database
// back.
class WriteBacksTest : public reports::testing::ReportsTest
{
protected:
    void SetUp() override
    {
        ReportsTest::SetUp();
        CurrentUser.PAT_EDIT = true;
        InitNewTable(book);
        // The code decides what DeleteRequestRowOrFillStages does: under SQLM the stages test
        // expects it to fill stages, under "ЗАЯВКА" the F5 test expects it to delete a row.
        CurrentTableCode = QStringLiteral("SQLM");
    }
    // Body rows count from 1: body(1) is the row right under the heading.
    int body(int n) const { return LastHeadRow + n; }
    // The list as an SQL table's fill reads it: the query, then the field map.
    void fill(const QString &query, const QStringList &fields)
    {
        // The query goes in row 22, column 2, and the field names in row 31 from column 3 on, so
        // the first field's values land in column 3 and the second's in column 4.
        book.SetTextRC(22, 2, query);
        for (int i = 0; i < fields.size(); ++i)
            book.SetTextRC(31, 3 + i, fields.at(i));
        // A fatal assertion leaves only this helper, and the calling test runs on, so a test that
        // depends on the fill should check a filled cell itself.
        ASSERT_TRUE(RunSqlFill(*dm, book).done);
    }
    // Another workstation's statement, committed on its own connection.
    void otherDesk(const QString &sql)
    {
        // A second connection with the same parameters reaches the same database, but in
        // transactions of its own, which is what makes the change look like another desk's.
        platform::db::Connection other(QStringLiteral("OTHER_DESK"));
        other.connect(mainDb->params());
        platform::db::testing::byHand(other, sql);
        other.disconnect();
    }
    Workbook book;
};

} // namespace

// Copies the first request row twice and follows the rows down. Rows 1 and 2 become copies with
// "1" in column 1, the original without a mark moves to row 3, and the row that was second ends in
// row 4. F6 is then tried on both kinds of row.
TEST_F(WriteBacksTest, F5CopiesARequestRowWithItsMark)
{
    CurrentTableCode = QStringLiteral("ЗАЯВКА");
    book.SetTextRC(body(1), 2, QStringLiteral("Анальгин"));
    book.SetTextRC(body(1), 3, QStringLiteral("10"));
    book.SetTextRC(body(2), 2, QStringLiteral("Следующий"));
    book.SetSelection(body(1), 3, body(1), 3);
    EXPECT_FALSE(CopyRequestRow(book));  // protection off: nothing
    book.SetEnableProtection(true);
    ASSERT_TRUE(CopyRequestRow(book));
    // The heights are fitted over the whole body, with protection off.
    QString fitted;
    // The callback runs in the middle of the copy, so it catches the selection and the protection
    // as the command has set them for the fitting.
    ASSERT_TRUE(CopyRequestRow(book, [&] {
        fitted = QStringLiteral("%1,%2:%3,%4 %5").arg(book.SelStartRow()).arg(book.SelStartCol())
                     .arg(book.SelEndRow()).arg(book.SelEndCol()).arg(book.EnableProtection());
    }));
    // After the second copy the body has four rows, so the selection must run from body(1), column
    // 2 to body(4) and at least to column 3; the final 0 is the protection switched off.
    EXPECT_EQ(fitted, QStringLiteral("%1,2:%2,%3 0").arg(body(1)).arg(body(4)).arg(std::max(3, book.LastCol())));
    EXPECT_EQ(book.SelStartRow(), body(1));
    for (int n : {1, 2}) {
        EXPECT_EQ(book.TextRC(body(n), 1), QStringLiteral("1")) << n;
        EXPECT_EQ(book.TextRC(body(n), 2), QStringLiteral("Анальгин")) << n;
    }
    EXPECT_EQ(book.TextRC(body(3), 1), QString());
    EXPECT_EQ(book.TextRC(body(3), 3), QStringLiteral("10"));
    EXPECT_EQ(book.TextRC(body(4), 2), QStringLiteral("Следующий"));
    EXPECT_TRUE(book.EnableProtection());

    // F6 on the unmarked original deletes nothing; on a copy it does.
    book.SetSelection(body(3), 2, body(3), 2);
    DeleteRequestRowOrFillStages(*dm, book);
    EXPECT_EQ(book.TextRC(body(4), 2), QStringLiteral("Следующий"));
    // Row 1 is a marked copy, so it goes and everything below moves up by one: the following
    // request passes from body(4) to body(3).
    book.SetSelection(body(1), 2, body(1), 2);
    DeleteRequestRowOrFillStages(*dm, book);
    EXPECT_EQ(book.TextRC(body(3), 2), QStringLiteral("Следующий"));
}

// The same copy through the window's own action. The wrapped text stands in a row the copy does
// not touch, so its growth shows that the whole body was fitted and not just the new row.
TEST_F(WriteBacksTest, F5InTheWindowFitsEveryBodyRow)
{
    addTemplate(31, QStringLiteral("ЗАЯВКА"), tableBlock([](Workbook &b) {
        b.SetTextRC(LastHeadRow + 1, 2, QStringLiteral("Анальгин"));
        // Two rows below the copied one, a wrapped text still at the default height.
        b.SetSelection(LastHeadRow + 3, 3, LastHeadRow + 3, 3);
        b.SetWordWrap(true);
        b.SetTextRC(LastHeadRow + 3, 3, QStringLiteral("длинное название препарата в несколько строк").repeated(4));
    }));
    openTemplate(31);
    TTableF1FM window;
    window.FormShow();
    Workbook &b = window.book();
    ASSERT_EQ(CurrentTableCode, QStringLiteral("ЗАЯВКА"));
    // Taken before the copy, while the wrapped text still has the default height, to compare with
    // the same row afterwards.
    const int before = b.RowHeight(LastHeadRow + 3);
    b.SetEnableProtection(true);
    b.SetSelection(LastHeadRow + 1, 2, LastHeadRow + 1, 2);
    b.SetActiveCell(LastHeadRow + 1, 2);
    window.action(QStringLiteral("acCopy"))->trigger();
    EXPECT_EQ(b.TextRC(LastHeadRow + 1, 1), QStringLiteral("1"));
    EXPECT_GT(b.RowHeight(LastHeadRow + 4), before);  // the wrapped row, one further down now
    EXPECT_EQ(b.ActiveRow(), LastHeadRow + 1);
    EXPECT_TRUE(b.EnableProtection());
}

// Two columns could be taken for the patient: F holds 2, which is also the IDP of a card, and P
// holds the real key. Stage 9 in the result would mean the wrong column was read.
TEST_F(WriteBacksTest, F6FillsTheStagesFromThePatientOfTheIdpColumn)
{
    // The seeded list: the gender code in F, the key in P.
    book.SetTextRC(50, 2, QStringLiteral("SP"));
    // Row 31 maps columns to fields: column 6 is F and column 16 is P.
    book.SetTextRC(31, 6, QStringLiteral("GENDER"));
    book.SetTextRC(31, 16, QStringLiteral("IDP"));
    const int year = QDate::currentDate().year();
    // Inserts one card that ends three days after it begins, so a begin of 10 March gives the 13
    // March expected in column 22.
    const auto card = [&](int id, int idp, const QDate &begin, int stage) {
        row(QStringLiteral("PAT_KARTA_DD")).set(QStringLiteral("ID"), id).set(QStringLiteral("IDP"), idp)
            .set(QStringLiteral("DAT_B_DD"), begin).set(QStringLiteral("DAT_E_DD"), begin.addDays(3))
            .set(QStringLiteral("DD_STAGE"), stage).insert();
    };
    card(1, 2, QDate(year, 2, 1), 9);      // the gender code's "patient"
    card(2, 40, QDate(year, 3, 10), 1);
    card(3, 41, QDate(year - 1, 12, 1), 2); // last year's
    book.SetTextRC(body(1), 6, QStringLiteral("2"));
    book.SetTextRC(body(1), 16, QStringLiteral("40"));
    book.SetTextRC(body(2), 6, QStringLiteral("2"));
    book.SetTextRC(body(2), 16, QStringLiteral("41"));
    // Patient 41 has only a card of last year, so this text must survive: a row with no card of
    // the current year is left as it was, not cleared.
    book.SetTextRC(body(2), 20, QStringLiteral("было"));
    reports::testing::ProgressLog bar;
    DeleteRequestRowOrFillStages(*dm, book, bar.callback());
    // The bar counts body rows, here two, and reaches its maximum although the second row gets
    // nothing.
    EXPECT_EQ(bar.maximum(), 2);
    EXPECT_EQ(bar.reached(), 2);
    EXPECT_TRUE(bar.hidden());
    EXPECT_EQ(book.TextRC(body(1), 20), QStringLiteral("1"));
    EXPECT_EQ(book.TextRC(body(1), 21), QDate(year, 3, 10).toString(QStringLiteral("dd.MM.yyyy")));
    EXPECT_EQ(book.TextRC(body(1), 22), QDate(year, 3, 13).toString(QStringLiteral("dd.MM.yyyy")));
    EXPECT_EQ(book.TextRC(body(2), 20), QStringLiteral("было"));
}

// All three diagnoses start at character 1 and the list holds 1, 2 and 3 for them. Only the row
// with 2 may reach the database, so IDD 3 must keep its 1.
TEST_F(WriteBacksTest, DiseaseCharacterIsWrittenOnlyWhereTheListSaysTwo)
{
    for (int idd : {1, 2, 3})
        row(QStringLiteral("DISEASES")).set(QStringLiteral("IDD"), idd).set(QStringLiteral("CASE_KOD"), 1).insert();
    book.SetTextRC(31, 3, QStringLiteral("IDD"));
    book.SetTextRC(31, 4, QStringLiteral("CASE_KOD"));
    for (int idd : {1, 2, 3}) {
        book.SetNumberRC(body(idd), 3, idd);
        book.SetNumberRC(body(idd), 4, idd);
    }
    const WriteBack written = WriteDiseaseCharacter(*dm, book);
    ASSERT_TRUE(written.written);
    EXPECT_EQ(written.box.text, QStringLiteral("Успешное завершение процедуры"));
    EXPECT_EQ(scalar(QStringLiteral("select list(IDD) from DISEASES where CASE_KOD=2")).toString(), QStringLiteral("2"));

    // Without IDD in the field map the rows have no key, so the command must refuse with its own
    // text and write nothing.
    book.SetTextRC(31, 3, QString());
    const WriteBack unfit = WriteDiseaseCharacter(*dm, book);
    EXPECT_FALSE(unfit.written);
    EXPECT_EQ(unfit.box.text, QStringLiteral("В этой таблице операция удаления характера заболеваний не применима"));
}

// Covers the choice of key column, the note put before the patient's existing notes, and the
// refusal without the right to edit patients.
TEST_F(WriteBacksTest, DistrictChangeKeepsTheNotesBehindTheOldDistrict)
{
    core::testing::PatientRow(main(), 5).name(QStringLiteral("Петров")).insert();
    platform::db::testing::byHand(main(), QStringLiteral("update PATIENT set DISTRICT_KOD=3, ANY_TEXT='аллергия' where IDP=5"));
    // Two IDP columns: the rightmost is the key.
    book.SetTextRC(31, 3, QStringLiteral("IDP_OLD"));
    book.SetTextRC(31, 4, QStringLiteral("T.IDP"));
    book.SetTextRC(31, 5, QStringLiteral("DISTRICT_KOD"));
    // 999 is no patient of this test, so taking the left column as the key would leave patient 5
    // unchanged.
    book.SetNumberRC(body(1), 3, 999);
    book.SetNumberRC(body(1), 4, 5);
    book.SetNumberRC(body(1), 5, 12);
    // Differs on purpose from the stored district 3: the note expected below says 99, which shows
    // that its number comes from CallerModeCode.
    CallerModeCode = 99;
    ASSERT_TRUE(WriteDistricts(*dm, book).written);
    const auto stored = main().query(QStringLiteral("select DISTRICT_KOD, ANY_TEXT from PATIENT where IDP=5"));
    EXPECT_EQ(stored.rows.at(0).at(0).toInt(), 12);
    EXPECT_EQ(stored.rows.at(0).at(1).toString(), QStringLiteral("Был участок=99\r\nаллергия"));

    // The right is checked on each run, so taking it away now stops the same list that was just
    // written.
    CurrentUser.PAT_EDIT = false;
    const WriteBack refused = WriteDistricts(*dm, book);
    EXPECT_FALSE(refused.written);
    EXPECT_EQ(refused.box.text, QStringLiteral("Недостаточно прав для изменения данных пациентов"));
    EXPECT_FALSE(WriteBackAllowed());
}

// The list read districts 3; this desk types 12 over every row while
// another desk moves one patient to 7: that card keeps 7 and its notes, the
// others take 12, in one run that says how many rows it left.
TEST_F(WriteBacksTest, DistrictsAreWrittenOnlyWhereTheCardHoldsTheDistrictTheListRead)
{
    for (int idp : {5, 6, 7}) {
        core::testing::PatientRow(main(), idp).name(QStringLiteral("Петров")).insert();
        platform::db::testing::byHand(main(), QStringLiteral("update PATIENT set DISTRICT_KOD=3, ANY_TEXT='заметка' where IDP=?"), {idp});
    }
    fill(QStringLiteral("select IDP, DISTRICT_KOD from PATIENT order by IDP"),
         {QStringLiteral("IDP"), QStringLiteral("DISTRICT_KOD")});
    // Confirms the fill before going on: the rows follow the IDP order 5, 6, 7, with the key in
    // column 3 and the district in column 4.
    ASSERT_EQ(book.TextRC(body(2), 3), QStringLiteral("6"));
    for (int n : {1, 2, 3})
        book.SetNumberRC(body(n), 4, 12);
    // Comes after the fill and before the write, so the list still remembers district 3 for
    // patient 6 while the card already holds 7.
    otherDesk(QStringLiteral("update PATIENT set DISTRICT_KOD=7 where IDP=6"));
    CallerModeCode = 3;
    const WriteBack done = WriteDistricts(*dm, book);
    ASSERT_TRUE(done.written);
    EXPECT_EQ(done.changedElsewhere, 1);
    EXPECT_EQ(done.box.text, QStringLiteral("Успешное завершение процедуры\n"
                                            "Изменены или удалены другим пользователем и не записаны: 1"));
    const auto stored = main().query(QStringLiteral("select DISTRICT_KOD, ANY_TEXT from PATIENT order by IDP"));
    ASSERT_EQ(stored.rows.size(), 3);
    EXPECT_EQ(stored.rows.at(0).at(0).toInt(), 12);
    EXPECT_EQ(stored.rows.at(0).at(1).toString(), QStringLiteral("Был участок=3\r\nзаметка"));
    // The skipped card must keep its notes too: a "Был участок" line there would record a change
    // that was not made.
    EXPECT_EQ(stored.rows.at(1).at(0).toInt(), 7);
    EXPECT_EQ(stored.rows.at(1).at(1).toString(), QStringLiteral("заметка"));
    EXPECT_EQ(stored.rows.at(2).at(0).toInt(), 12);

    // Run again, the rows this desk wrote are its own: only the other
    // desk's row is left again.
    const WriteBack again = WriteDistricts(*dm, book);
    // Patients 5 and 7 now hold 12, not the 3 first read. A count of 1 and not 3 shows that the
    // values written are remembered as the ones to compare with next time.
    EXPECT_EQ(again.changedElsewhere, 1);
    EXPECT_EQ(scalar(QStringLiteral("select DISTRICT_KOD from PATIENT where IDP=6")).toInt(), 7);

    // The rows go in one transaction: a row that fails takes the rows
    // before it back.
    book.SetNumberRC(body(1), 4, 15);
    // A word in the key column makes the third row fail, after the first row has already been
    // given district 15.
    book.SetTextRC(body(3), 3, QStringLiteral("семь"));
    EXPECT_FALSE(WriteDistricts(*dm, book).written);
    // Still 12 and not 15: the first row's write was undone together with the failed one.
    EXPECT_EQ(scalar(QStringLiteral("select DISTRICT_KOD from PATIENT where IDP=5")).toInt(), 12);
}

// The list read characters 0; this desk marks every row 2 while a doctor
// sets one diagnosis to 1 on another desk: the doctor's 1 stays.
TEST_F(WriteBacksTest, DiseaseCharacterKeepsADoctorsChangeSinceTheListRead)
{
    for (int idd : {1, 2, 3})
        row(QStringLiteral("DISEASES")).set(QStringLiteral("IDD"), idd).set(QStringLiteral("CASE_KOD"), 0).insert();
    fill(QStringLiteral("select IDD, CASE_KOD from DISEASES order by IDD"),
         {QStringLiteral("IDD"), QStringLiteral("CASE_KOD")});
    for (int n : {1, 2, 3})
        book.SetNumberRC(body(n), 4, 2);
    // After the fill, so the list remembers character 0 for IDD 2 while the database holds 1.
    otherDesk(QStringLiteral("update DISEASES set CASE_KOD=1 where IDD=2"));
    const WriteBack done = WriteDiseaseCharacter(*dm, book);
    ASSERT_TRUE(done.written);
    EXPECT_EQ(done.changedElsewhere, 1);
    // The inner query orders by IDD, so the middle value is the one the other desk set.
    EXPECT_EQ(scalar(QStringLiteral("select list(CASE_KOD) from (select CASE_KOD from DISEASES order by IDD)")).toString(),
              QStringLiteral("2,1,2"));
}
