// Numbers drawn as one more than the last of their series: the referral
// number in the year of the row's own date, the patient's case number, each
// drawn at the write under its lock, from two desks.
#include "RoutinesFixture.h"
#include "core/routines/NumberSeries.h"
#include "core/routines/VisitRoutines.h"
#include "core/testing/DomainRows.h"
#include "core/testing/OtherDesk.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"

using platform::db::ClientDataSet;
using platform::db::Connection;

namespace {

class NumberSeriesTest : public RoutinesFixture
{
protected:
    void referral(int idv, const QDate &date, const QString &number, int naprdir = 1)
    {
        core::testing::VisitRow(db(), idv, 1).handle(idv).date(date).doctor(1)
            .set(QStringLiteral("NAPRDIR"), naprdir).set(QStringLiteral("NAPR_NUM"), number).insert();
    }
    void referredService(int ids, const QDate &date, const QString &number)
    {
        row("SERVICES").set(QStringLiteral("IDS"), ids).set(QStringLiteral("PATIENT_ID"), 1)
            .set(QStringLiteral("DATEN"), date).set(QStringLiteral("P_DIRECT"), 0)
            .set(QStringLiteral("NAPR_NUM"), number).insert();
    }
    qint64 draw(int year)
    {
        platform::db::TransactionGuard guard(db());
        const qint64 n = VisitRoutines::DrawReferralNumber(db(), year);
        guard.commit();
        return n;
    }
    // A new visit of patient 1 on `date` to doctor `doctor`, its numbers
    // as proposed and drawn at the write.
    VisitRoutines::VisitArgs newVisit(int idv, const QDate &date, int doctor, int handle)
    {
        ClientDataSet &v = visitRow(1, 0);
        v.FieldByName(QStringLiteral("F_ID")).SetAsInteger(idv);
        v.FieldByName(QStringLiteral("F_HANDLE_ID")).SetAsInteger(handle);
        VisitRoutines::VisitArgs a;
        a.visitId = idv;
        a.patientId = 1;
        a.dateVisit = date;
        a.doctor = doctor;
        a.handle = handle;
        return a;
    }
};

// A visit dated in December entered in January takes the next number of
// December's year, counting that year's visits and services only.
TEST_F(NumberSeriesTest, ReferralNumberIsOfTheVisitsOwnYear)
{
    addPatient(1, QStringLiteral("Петрова"));
    addDoctor(1, 5);
    addDoctor(2, 5);
    const int year = QDate::currentDate().year();
    const QDate december(year - 1, 12, 20), january(year, 1, 10);
    referral(10, QDate(year - 1, 12, 2), QStringLiteral("2"));
    referredService(1, QDate(year - 1, 11, 5), QStringLiteral("7"));
    referral(11, QDate(year - 1, 3, 1), QStringLiteral("A-90"));
    referral(12, QDate(year - 1, 4, 1), QStringLiteral("50"), 0); // another clinic's referral
    referral(13, january, QStringLiteral("9"));

    VisitRoutines::VisitArgs a = newVisit(20, december, 2, 20);
    dm->cdsVisit->FieldByName(QStringLiteral("NAPRDIR")).SetAsInteger(1);
    dm->cdsVisit->FieldByName(QStringLiteral("NAPR_NUM")).SetAsString(QStringLiteral("8"));
    a.naprNum = QStringLiteral("8");
    a.drawReferralNumber = true;
    EXPECT_EQ(VisitRoutines::StoredReferralNumberAfter(db(), VisitRoutines::ReferralYear(december)), 8);
    ASSERT_TRUE(VisitRoutines(*dm).InsertVisit(a)) << messages.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT NAPR_NUM FROM VISITS WHERE IDV = 20")).toString(), QStringLiteral("8"));
    // January's series is its own.
    EXPECT_EQ(draw(year), 10);

    // The year's last number is kept in a row of its own: a number typed
    // into a row of the series raises it, a row deleted does not lower it,
    // and the draw reads that row, not the year's rows.
    referral(14, QDate(year - 1, 6, 1), QStringLiteral("30"));
    EXPECT_EQ(draw(year - 1), 31);
    db().execute(QStringLiteral("DELETE FROM VISITS WHERE NAPR_NUM IN ('30', '8')"));
    EXPECT_EQ(draw(year - 1), 32);
    EXPECT_EQ(scalar(QStringLiteral("SELECT LAST_NUMBER FROM NUMBER_SERIES WHERE SERIES = 'REFERRAL_NUMBER' "
                                    "AND SERIES_YEAR = ?"), {year - 1}).toLongLong(), 32);
}

// Two desks adding a new visit of one patient at once both proposed case 2:
// the case number is drawn again at the write under the patient's lock,
// and this desk's visit opens case 3, which its row shows.
TEST_F(NumberSeriesTest, TwoDesksOpeningACaseOfOnePatientOpenTwo)
{
    addPatient(1, QStringLiteral("Петрова"));
    addDoctor(1, 5);
    addDoctor(2, 5);
    const QDate day(2024, 3, 1);
    addVisit(10, 1, 1, day.addDays(-10));
    selectPatient(1);
    int id = 0, proposed = 0;
    ASSERT_TRUE(VisitRoutines(*dm).GetNewVisitIds(true, id, proposed));
    ASSERT_EQ(proposed, 2);

    core::testing::OtherDesk other(mainDb->params());
    other.midSave([&](Connection &c) {
        const int handle = VisitRoutines::DrawCaseNumber(c, 1);
        EXPECT_EQ(handle, 2);
        core::testing::VisitRow(c, 30, 1).handle(handle).date(day).doctor(1).insert();
    });
    other.commitSoon();

    VisitRoutines::VisitArgs a = newVisit(20, day, 2, proposed);
    a.drawHandle = true;
    ASSERT_TRUE(VisitRoutines(*dm).InsertVisit(a)) << messages.texts().join(QLatin1Char('\n')).toStdString();
    other.finish();
    EXPECT_EQ(scalar(QStringLiteral("SELECT HANDLE_ID FROM VISITS WHERE IDV = 20")).toInt(), 3);
    EXPECT_EQ(dm->cdsVisit->FieldByName(QStringLiteral("F_HANDLE_ID")).AsInteger(), 3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VISITS WHERE HANDLE_ID = 2")), 1);

    // A visit added to a case the user chose keeps it.
    VisitRoutines::VisitArgs same = newVisit(21, day.addDays(1), 2, 2);
    ASSERT_TRUE(VisitRoutines(*dm).InsertVisit(same));
    EXPECT_EQ(scalar(QStringLiteral("SELECT HANDLE_ID FROM VISITS WHERE IDV = 21")).toInt(), 2);
}

} // namespace
