// The care of foreign citizens by country ("STRN").
#include "reports/TfmStrana.h"
#include "platform/db/testing/ByHand.h"

#include "platform/ui/data/NullableDateEdit.h"
#include "reports/tests/ReportsFixture.h"

#include <QDate>

using namespace reports;
using platform::sheet::Workbook;

namespace {

// Drives the TfmStrana form from code and compares whole lines of the sheet. The word in cell 21,2
// selects the kind of care, the two date fields give the period, and bnExecuteClick does the fill
// or shows a message. So the word and the period must be set before the click. SetUp supplies
// patients with their countries, and each test adds its own visits or calls.
class ForeignCitizensTest : public reports::testing::ReportsTest
{
protected:
    void SetUp() override
    {
        ReportsTest::SetUp();
        InitNewTable(book);
        // Patient 1 has country code 14, which the form shows as "Армения"; patient 2 has 999, a
        // code without a name. The code is set by an update, so the patient's row must be inserted
        // first.
        for (int idp : {1, 2}) {
            core::testing::PatientRow(main(), idp).name(QStringLiteral("П%1").arg(idp)).insert();
            platform::db::testing::byHand(main(), QStringLiteral("update PATIENT set STOM_HOSP_KOD=? where IDP=?"), {idp == 1 ? 14 : 999, idp});
        }
    }
    void period(TfmStrana &w)
    {
        w.DateEhStart->setDate(QDate(2025, 3, 1));
        w.DateEhFinish->setDate(QDate(2025, 3, 31));
    }
    // Joins the eight cells of columns 2 to 9, so an empty line reads as seven bars.
    QString line(int n) const
    {
        QStringList cells;
        for (int c = 2; c <= 9; ++c)
            cells << book.TextRC(LastHeadRow + n, c);
        return cells.join(QLatin1Char('|'));
    }
    Workbook book;
};

} // namespace

TEST_F(ForeignCitizensTest, DefaultPeriodIsThePreviousMonth)
{
    TfmStrana w(*dm, book);
    // A day in January checks that the previous month crosses into the year before.
    w.FormActivate(QDate(2026, 1, 15));
    EXPECT_EQ(w.DateEhStart->date(), QDate(2025, 12, 1));
    EXPECT_EQ(w.DateEhFinish->date(), QDate(2025, 12, 31));
    EXPECT_EQ(TfmStrana::PaymentWord(3), QStringLiteral("Платные"));
    // An unknown payment gives an empty word, whereas an unknown country is shown by its number.
    EXPECT_EQ(TfmStrana::PaymentWord(9), QString());
    EXPECT_EQ(TfmStrana::CountryName(14), QStringLiteral("Армения"));
    EXPECT_EQ(TfmStrana::CountryName(999), QStringLiteral("999"));
}

TEST_F(ForeignCitizensTest, VisitsOfOnePatientMakeOneLine)
{
    // Code 27 links this entry to the doctor's speciality below and brings the name "Терапевт"
    // into the line.
    row(QStringLiteral("PROFESSION")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 27)
        .set(QStringLiteral("NAME"), QStringLiteral("Терапевт")).set(QStringLiteral("IS_PAYED_BY_OMS"), 1).insert();
    core::testing::DoctorRow(main(), 1).speciality(27).insert();
    for (int idv : {1, 2})
        core::testing::VisitRow(main(), idv, 1).date(QDate(2025, 3, 10 + idv)).doctor(1)
            .set(QStringLiteral("PAYMENT"), 1).set(QStringLiteral("COST"), 100).insert();
    book.SetTextRC(21, 2, QStringLiteral("Амб"));
    TfmStrana w(*dm, book);
    period(w);
    w.bnExecuteClick();
    // One patient, two visits (11 and 12 March), and 100 + 100 = 200 as their cost.
    EXPECT_EQ(line(1), QStringLiteral("1|Армения|ОМС|Терапевт|1|2|200|"));
    EXPECT_EQ(line(2), QStringLiteral("|||||||"));
}

TEST_F(ForeignCitizensTest, CallsSplitIntoBudgetAndInsured)
{
    int id = 0;
    // The call with SMO 0 goes to the budget line; 5 and 7 are added up in one insured line with 2
    // calls and a cost of 20.
    for (int smo : {0, 5, 7})
        row(QStringLiteral("SMP_CALLS")).set(QStringLiteral("ID_SMP_CALLS"), ++id).set(QStringLiteral("PATIENT_ID"), 1)
            .set(QStringLiteral("CALL_DATE"), QDate(2025, 3, 5)).set(QStringLiteral("SMO"), smo)
            .set(QStringLiteral("COST"), 10).insert();
    book.SetTextRC(21, 2, QStringLiteral("СМП"));
    // A leftover under the two lines to come, which the fill must clear.
    book.SetTextRC(LastHeadRow + 4, 3, QStringLiteral("старое"));
    TfmStrana w(*dm, book);
    period(w);
    w.bnExecuteClick();
    EXPECT_EQ(line(1), QStringLiteral("1|Армения|Бюджет|Экстренная|1|10||"));
    EXPECT_EQ(line(2), QStringLiteral("2|Армения|ОМС|Экстренная|2|20||"));
    EXPECT_EQ(book.TextRC(LastHeadRow + 4, 3), QString());
}

TEST_F(ForeignCitizensTest, AnEmptyPeriodSaysSo)
{
    // No records of this kind exist, so the click ends in a message.
    book.SetTextRC(21, 2, QStringLiteral("КС"));
    TfmStrana w(*dm, book);
    period(w);
    w.bnExecuteClick();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Информации по странам за указанный период нет")});
    messages.clear();

    // Without a kind of care the form gives another message, even though the period is set.
    book.SetTextRC(21, 2, QString());
    w.bnExecuteClick();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("В таблице не задан вил помощи")});
    messages.clear();
}
