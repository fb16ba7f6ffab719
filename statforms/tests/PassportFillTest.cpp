// The district passport's lists LR2, LR3 and LR4 over small workbooks and
// a table of patients, visits and prescriptions.
#include "statforms/PassportFills.h"

#include "platform/ui/Messages.h"
#include "statforms/tests/StatFormsFixture.h"

using namespace statforms;
using statforms::testing::StatFormsTest;

// Fills the passport lists into a small workbook and compares the cells, the outcome and the
// recorded messages with hand-counted values. The first two tests call plain helper functions and
// need no database. The others insert patients, visits, diagnoses and prescriptions through the
// fixture, pass one PassportRun to PassportFill and read the result back from `book`. Rows have to
// be in the database before the run, because the run reads them from there. Within a test the
// workbook is shared between runs, so a later run starts on what an earlier one left.
TEST(PassportRules, NumbersNamesCodesAndThePreviousMonth)
{
    // The width is a minimum, not a limit. " 123 " is trimmed and then gets four zeros to reach 7
    // digits, while "12345678" is longer than 7 and comes back uncut.
    EXPECT_EQ(PaddedNumber(QStringLiteral("123"), 6), QStringLiteral("000123"));
    EXPECT_EQ(PaddedNumber(QStringLiteral(" 123 "), 7), QStringLiteral("0000123"));
    EXPECT_EQ(PaddedNumber(QStringLiteral("12345678"), 7), QStringLiteral("12345678"));
    // A blank after the point must not hide it: "J06. " also gives "J06". The point inside "J06.9"
    // is part of the code and stays.
    EXPECT_EQ(CodeWithoutFinalPoint(QStringLiteral("J06.")), QStringLiteral("J06"));
    EXPECT_EQ(CodeWithoutFinalPoint(QStringLiteral("J06. ")), QStringLiteral("J06"));
    EXPECT_EQ(CodeWithoutFinalPoint(QStringLiteral("J06.9")), QStringLiteral("J06.9"));
    EXPECT_EQ(NameWithInitials(QStringLiteral("Иванов"), QStringLiteral("Иван"), QStringLiteral("Петрович")),
              QStringLiteral("Иванов И.П."));
    // January has to step back over the year boundary, and 31 March has no counterpart in
    // February, so the finish is that month's own last day, the 29th in the leap year 2024.
    EXPECT_EQ(PreviousMonth(QDate(2025, 1, 15)).start, QDate(2024, 12, 1));
    EXPECT_EQ(PreviousMonth(QDate(2025, 1, 15)).finish, QDate(2024, 12, 31));
    EXPECT_EQ(PreviousMonth(QDate(2024, 3, 31)).finish, QDate(2024, 2, 29));
}

TEST(PassportRules, QueryCellsSkipBlankCellsAndKeepTheOthersUntrimmed)
{
    platform::sheet::Workbook book;
    // An untouched column gives an empty string, with no separators left over from the cells
    // skipped.
    EXPECT_TRUE(JoinedQueryCells(book, 2).isEmpty());
    // No separator is put between the pieces: the blank that ends row 22 and the one that starts
    // row 24 both survive, hence the two spaces in the result. Row 23 holds only blanks, adds
    // nothing and does not end the reading, since row 24 still gets in.
    book.SetTextRC(22, 2, QStringLiteral("select * "));
    book.SetTextRC(23, 2, QStringLiteral("   "));
    book.SetTextRC(24, 2, QStringLiteral(" from PATIENT"));
    // Rows 25 to 29 are empty and the expected text ends with row 24, so a condition standing this
    // far down must not reach the query.
    book.SetTextRC(30, 2, QStringLiteral(" where 1=0"));
    EXPECT_EQ(JoinedQueryCells(book, 2), QStringLiteral("select *  from PATIENT"));
}

namespace {

// Fixes the period of run() to March 2024, which is why rows meant to be left out are dated in
// February or April.
class PassportTest : public StatFormsTest
{
protected:
    // Hands the outcome back unchecked, so that a test can expect a refusal as well as Done. With
    // the defaults no district is asked for and patients without visits are listed too.
    FillOutcome run(const QString &code, const QString &district = {}, bool visitedOnly = false)
    {
        PassportRun r;
        r.code = code;
        r.lastHeadRow = kHead;
        r.start = QDate(2024, 3, 1);
        r.finish = QDate(2024, 3, 31);
        r.district = district;
        r.visitedOnly = visitedOnly;
        // The refusal texts go out through this function, and the tests find them afterwards in
        // `messages`.
        r.tell = platform::ui::showBox;
        // Has to come after the test's inserts and before the fill: a reference book opened
        // earlier would still hold the rows it read then.
        reopenBooks();
        return PassportFill(*dm, book).Run(r);
    }
};

} // namespace

TEST_F(PassportTest, LR3ListsThePeriodsPrescriptionsWithSixDigitNumbers)
{
    patient(1, QStringLiteral("Сидоров"));
    // The prescription's DRUG_KOD 77 meets KOD_MINISTRY here, not ID_DRUGS. The two values differ
    // on purpose of the check: a match by the wrong field would leave the name and dose cells
    // empty.
    row(QStringLiteral("DRUGS"))
        .set(QStringLiteral("ID_DRUGS"), 1)
        .set(QStringLiteral("KOD_MINISTRY"), 77)
        .set(QStringLiteral("DISPLAY_NAME"), QStringLiteral("Аспирин"))
        .set(QStringLiteral("DOSE_NAME_RUSSIAN"), QStringLiteral("100 мг"))
        .set(QStringLiteral("FLAG_BK"), 0)
        .insert();
    // The first prescription lies in March. The second, of 5 April, falls outside the period and
    // must not give a row 2.
    prescription(1, 1, QDate(2024, 3, 5), QStringLiteral("I10"), 123, {{"DRUG_KOD", 77}});
    prescription(2, 1, QDate(2024, 4, 5), QStringLiteral("I10"), 124);
    // A stale row below the head is cleared first.
    book.SetTextRC(body(3), 3, QStringLiteral("старое"));
    ASSERT_EQ(run(QStringLiteral("LR3")), FillOutcome::Done);
    EXPECT_EQ(cell(21, 3), QStringLiteral("01.03.2024"));
    EXPECT_EQ(cell(21, 4), QStringLiteral("31.03.2024"));
    EXPECT_EQ(number(body(1), 2), 1);
    EXPECT_EQ(cell(body(1), 3), QStringLiteral("Сидоров И.П."));
    EXPECT_EQ(cell(body(1), 5), QStringLiteral("Аспирин"));
    EXPECT_EQ(cell(body(1), 6), QStringLiteral("100 мг"));
    // LR3 shows the bare number padded to six digits, whereas LR4 pads to seven and puts the
    // series in front.
    EXPECT_EQ(cell(body(1), 8), QStringLiteral("000123"));
    EXPECT_TRUE(cell(body(2), 3).isEmpty());
    EXPECT_TRUE(cell(body(3), 3).isEmpty());
}

// The typed district enters the query only as a code found in the book.
TEST_F(PassportTest, ADistrictNotInTheBookStopsTheRun)
{
    // The book knows code 5 alone. Patient 2 carries district 6, so typing "6" would find
    // somebody, and it is still refused because the code is looked up in DISTRICTS and not among
    // the patients.
    row(QStringLiteral("DISTRICTS")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 5).insert();
    patient(1, QStringLiteral("Сидоров"), {{"PRIVILEGE_KOD", 10}, {"DISTRICT_KOD", 5}});
    patient(2, QStringLiteral("Орлов"), {{"PRIVILEGE_KOD", 10}, {"DISTRICT_KOD", 6}});
    // The first text begins with a valid code, so the whole of it has to be compared with the
    // book, not just its leading digits.
    for (const char *typed : {"5 or 1=1", "6"}) {
        // Messages pile up from run to run. Without clearing them the second pass would compare
        // two texts with one.
        messages.clear();
        EXPECT_EQ(run(QStringLiteral("LR2"), QString::fromUtf8(typed), false), FillOutcome::BadDistrict) << typed;
        EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Такой код отсутствует в справочнике")});
    }
    EXPECT_TRUE(cell(body(1), 3).isEmpty());
    // The refused runs left the workbook and the data usable: the same book now takes district 5
    // and lists its one patient, without Орлов of district 6.
    ASSERT_EQ(run(QStringLiteral("LR2"), QStringLiteral("5")), FillOutcome::Done);
    EXPECT_EQ(cell(body(1), 3), QStringLiteral("Сидоров И.П."));
    EXPECT_TRUE(cell(body(2), 3).isEmpty());
}

TEST_F(PassportTest, TheTemplatesQueryReplacesTheDefaultAndABadPeriodStops)
{
    // Both patients have the same privilege code, so the narrowing to Орлов below can come only
    // from the query in the cells.
    patient(1, QStringLiteral("Сидоров"), {{"PRIVILEGE_KOD", 10}});
    patient(2, QStringLiteral("Орлов"), {{"PRIVILEGE_KOD", 10}});
    // The three cells join to "select * from PATIENT where IDP = 2", the blank one in the middle
    // adding nothing.
    book.SetTextRC(22, 2, QStringLiteral("select * from PATIENT "));
    book.SetTextRC(23, 2, QStringLiteral("  "));
    book.SetTextRC(24, 2, QStringLiteral("where IDP = 2"));
    ASSERT_EQ(run(QStringLiteral("LR2")), FillOutcome::Done);
    EXPECT_EQ(cell(body(1), 3), QStringLiteral("Орлов И.П."));
    EXPECT_EQ(cell(body(1), 8), QStringLiteral("10"));
    EXPECT_TRUE(cell(body(2), 3).isEmpty());

    // Built by hand because run() fixes the period to March. Here the start, 1 April, lies after
    // the finish, 1 March.
    PassportRun r;
    r.code = QStringLiteral("LR2");
    r.lastHeadRow = kHead;
    r.start = QDate(2024, 4, 1);
    r.finish = QDate(2024, 3, 1);
    r.tell = platform::ui::showBox;
    EXPECT_EQ(PassportFill(*dm, book).Run(r), FillOutcome::BadPeriod);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Неправильно задан период!")});
    EXPECT_EQ(cell(21, 3), QStringLiteral("01.04.2024"));  // written before the checks
}

TEST_F(PassportTest, LR2WithVisitsGivesOneRowPerCodeAndSkipsPatientsWithoutVisits)
{
    icd(1, QStringLiteral("I10"), QStringLiteral("Гипертензия"));
    icd(2, QStringLiteral("J06"), QStringLiteral("ОРВИ"));
    icd(3, QStringLiteral("K29"), QStringLiteral("Гастрит"));
    patient(1, QStringLiteral("Без визитов"), {{"PRIVILEGE_KOD", 10}});
    patient(2, QStringLiteral("Сидоров"), {{"PRIVILEGE_KOD", 20}, {"SNILS_KOD", QStringLiteral("123")}});
    visit(1, 2, QDate(2024, 3, 4));
    visit(2, 2, QDate(2024, 3, 11));
    visit(3, 2, QDate(2024, 2, 11));  // outside the period
    // I10 stands in visits 1 and 2 and must still give a single row. K29 stands in visit 2 and in
    // visit 3, and the latter is of February.
    diagnosis(1, 1, 2, QStringLiteral("I10"), {{"DISP_TYPE", 1}});
    diagnosis(2, 2, 2, QStringLiteral("I10"), {{"DISP_TYPE", 0}});
    diagnosis(3, 1, 2, QStringLiteral("J06"), {{"DISP_TYPE", 2}, {"DISP_END_REASON", 3}});
    diagnosis(4, 2, 2, QStringLiteral("K29"));
    diagnosis(5, 3, 2, QStringLiteral("K29"));
    ASSERT_EQ(run(QStringLiteral("LR2"), {}, true), FillOutcome::Done);
    const QStringList codes = {QStringLiteral("I10"), QStringLiteral("J06"), QStringLiteral("K29")};
    // The number, name and insurance number columns are filled in each of the three rows, unlike
    // LR4, where the second row of a block leaves column 2 blank.
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(number(body(k), 2), k);
        EXPECT_EQ(cell(body(k), 3), QStringLiteral("Сидоров И.П."));
        EXPECT_EQ(cell(body(k), 7), QStringLiteral("123"));
        // Body rows count from 1 and the list from 0, hence k - 1.
        EXPECT_EQ(cell(body(k), 10), codes[k - 1]);
    }
    EXPECT_EQ(cell(body(1), 9), QStringLiteral("Гипертензия"));
    // Column 14 counts the visits with the code inside the period: 2 for I10, and 1 for K29, whose
    // February visit drops out.
    EXPECT_EQ(number(body(1), 14), 2);
    EXPECT_EQ(number(body(3), 14), 1);
    // J06 was given DISP_TYPE 2 with an end reason of 3, so its row shows the date of its visit,
    // visit 1, and the reason as text.
    EXPECT_EQ(cell(body(2), 12), QStringLiteral("04.03.2024"));
    EXPECT_EQ(cell(body(2), 13), QStringLiteral("Иное"));
    // Patient 1 would need a row of his own here. He has no visits and visitedOnly is set, so the
    // list ends at three rows.
    EXPECT_TRUE(cell(body(4), 3).isEmpty());
}

// Two patients of district 5, one of district 7: blocks of patient and main
// diagnosis, each with its prescriptions, then the patient's unmatched ones.
TEST_F(PassportTest, LR4BlocksAndUnmatchedPrescriptionsFollowWithoutGaps)
{
    row(QStringLiteral("DISTRICTS")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 5).insert();
    icd(1, QStringLiteral("J06"), QStringLiteral("ОРВИ"));
    icd(2, QStringLiteral("K29"), QStringLiteral("Гастрит"));
    const QVariantMap district5{{"PRIVILEGE_KOD", 10}, {"DISTRICT_KOD", 5}};
    patient(1, QStringLiteral("Андреев"), district5);
    patient(2, QStringLiteral("Борисов"), district5);
    patient(3, QStringLiteral("Чужой"), {{"PRIVILEGE_KOD", 10}, {"DISTRICT_KOD", 7}});
    // Patient 1: J06 in three visits (one stored "J06."), one block; K29 once.
    visit(1, 1, QDate(2024, 3, 4));
    visit(2, 1, QDate(2024, 3, 5));
    visit(3, 1, QDate(2024, 3, 6));
    // The codes "J06." and "J06" have to meet in one block, which then counts visits 1 and 2
    // together.
    diagnosis(1, 1, 1, QStringLiteral("J06."), {{"IS_MAIN_IN_VISIT", 1}});
    diagnosis(2, 2, 1, QStringLiteral("J06"), {{"IS_MAIN_IN_VISIT", 1}});
    diagnosis(3, 3, 1, QStringLiteral("K29"), {{"IS_MAIN_IN_VISIT", 1}});
    // Not the main diagnosis of its visit, so it opens no block of its own.
    diagnosis(4, 3, 1, QStringLiteral("I10"), {{"IS_MAIN_IN_VISIT", 0}});
    // Numbers 123 and 124 belong to the J06 block. E11 is not among this patient's main diagnoses,
    // so 125 has to wait until all his blocks are written.
    prescription(1, 1, QDate(2024, 3, 4), QStringLiteral("J06"), 123);
    prescription(2, 1, QDate(2024, 3, 5), QStringLiteral("J06"), 124);
    prescription(3, 1, QDate(2024, 3, 6), QStringLiteral("E11"), 125);
    // Patient 2 (the last): one diagnosis without prescriptions, one unmatched.
    visit(4, 2, QDate(2024, 3, 7));
    diagnosis(5, 4, 2, QStringLiteral("K29"), {{"IS_MAIN_IN_VISIT", 1}});
    prescription(4, 2, QDate(2024, 3, 7), QStringLiteral("I10"), 126);
    // Matched to the patient's K29 block by patient and code. No dates are set, and the record's
    // presence is enough for "Стоит".
    row(QStringLiteral("DISPENSARY"))
        .set(QStringLiteral("ID"), 1)
        .set(QStringLiteral("IDP"), 2)
        .set(QStringLiteral("MKB"), QStringLiteral("K29"))
        .insert();
    // Patient 3 has a visit and a main diagnosis in the period, so only the typed district keeps
    // him out of the first run.
    visit(5, 3, QDate(2024, 3, 7));
    diagnosis(6, 5, 3, QStringLiteral("K29"), {{"IS_MAIN_IN_VISIT", 1}});
    // Old rows below the format row go.
    book.SetTextRC(body(9), 3, QStringLiteral("старое"));

    ASSERT_EQ(run(QStringLiteral("LR4"), QStringLiteral("5")), FillOutcome::Done);
    EXPECT_EQ(cell(30, 3), QStringLiteral("5"));
    EXPECT_EQ(book.TypeRC(21, 6), platform::sheet::kTypeNumber);  // an entry: the date as a value
    EXPECT_EQ(book.EntryRC(21, 6), QStringLiteral("01.03.2024"));
    // Block 1: Андреев J06, two visits, two prescriptions.
    EXPECT_EQ(number(body(1), 2), 1);
    EXPECT_EQ(cell(body(1), 3), QStringLiteral("Андреев Иван Петрович"));
    EXPECT_EQ(cell(body(1), 8), QStringLiteral("ОРВИ"));
    EXPECT_EQ(cell(body(1), 9), QStringLiteral("J06"));
    EXPECT_EQ(cell(body(1), 12), QStringLiteral("2"));
    EXPECT_EQ(cell(body(1), 14), QStringLiteral("АБ 0000123"));
    EXPECT_EQ(cell(body(2), 14), QStringLiteral("АБ 0000124"));
    // Column 2 numbers blocks, not rows: the second prescription takes a row without a number, and
    // the next block, on row 3, is number 2.
    EXPECT_TRUE(cell(body(2), 2).isEmpty());
    // Block 2: Андреев K29 without prescriptions.
    EXPECT_EQ(number(body(3), 2), 2);
    EXPECT_EQ(cell(body(3), 9), QStringLiteral("K29"));
    EXPECT_EQ(cell(body(3), 12), QStringLiteral("1"));
    EXPECT_TRUE(cell(body(3), 14).isEmpty());
    // Андреев's unmatched E11.
    EXPECT_EQ(cell(body(4), 9), QStringLiteral("E11"));
    // An unmatched prescription has no visits behind it, so the count is 0 and the name stays
    // blank, while code, privilege and number are filled.
    EXPECT_EQ(cell(body(4), 12), QStringLiteral("0"));
    EXPECT_EQ(cell(body(4), 7), QStringLiteral("10"));
    EXPECT_EQ(cell(body(4), 14), QStringLiteral("АБ 0000125"));
    EXPECT_TRUE(cell(body(4), 3).isEmpty());
    // Block 3: Борисов K29, under dispensary observation without a start.
    EXPECT_EQ(number(body(5), 2), 3);
    EXPECT_EQ(cell(body(5), 3), QStringLiteral("Борисов Иван Петрович"));
    EXPECT_EQ(cell(body(5), 10), QStringLiteral("Стоит"));
    EXPECT_EQ(cell(body(5), 12), QStringLiteral("1"));
    // The last patient's unmatched prescription, then nothing.
    EXPECT_EQ(cell(body(6), 9), QStringLiteral("I10"));
    EXPECT_EQ(cell(body(6), 12), QStringLiteral("0"));
    // Two rows of block 1, one of block 2, one unmatched, one of block 3 and one unmatched make
    // six, so the sheet ends at row 107. The old text set on row 110 has to be gone for this to
    // hold.
    EXPECT_EQ(book.LastRow(), body(6));

    // Without a district every district is listed.
    ASSERT_EQ(run(QStringLiteral("LR4")), FillOutcome::Done);
    // The two patients of district 5 take rows 1 to 6 again, so the third one starts on row 7.
    EXPECT_EQ(cell(body(7), 3), QStringLiteral("Чужой Иван Петрович"));
}
