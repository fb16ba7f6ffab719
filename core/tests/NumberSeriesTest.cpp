// Numbers drawn as one more than the last of their series: the referral
// number in the year of the row's own date, the patient's case number, each
// drawn at the write under its lock, from two desks.
#include "RoutinesFixture.h"
#include "platform/db/testing/ByHand.h"
#include "core/routines/NumberSeries.h"
#include "core/routines/VisitRoutines.h"
#include "core/testing/DomainRows.h"
#include "core/testing/OtherDesk.h"
#include "platform/db/Connection.h"
#include "platform/db/LockWait.h"
#include "platform/db/Transaction.h"

#include <QElapsedTimer>

#include <chrono>
#include <future>
#include <thread>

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
    // A new visit of patient 1 that refers with `number` (drawn at the
    // write when `draw`), saved through the visit routines.
    platform::db::ApplyResult saveReferral(int idv, const QDate &date, const QString &number, bool draw = false)
    {
        VisitRoutines::VisitArgs a = newVisit(idv, date, 1, idv);
        dm->cdsVisit->FieldByName(QStringLiteral("NAPRDIR")).SetAsInteger(1);
        dm->cdsVisit->FieldByName(QStringLiteral("NAPR_NUM")).SetAsString(number);
        a.naprNum = number;
        a.drawReferralNumber = draw;
        const platform::db::ApplyResult ok = VisitRoutines(*dm).InsertVisit(a);
        dm->cdsVisit->Cancel();
        return ok;
    }
    QString storedNumber(int idv)
    {
        return scalar(QStringLiteral("SELECT NAPR_NUM FROM VISITS WHERE IDV = ?"), {idv}).toString();
    }
    qint64 lastNumber(int year)
    {
        return scalar(QStringLiteral("SELECT LAST_NUMBER FROM NUMBER_SERIES WHERE SERIES = 'REFERRAL_NUMBER' "
                                     "AND SERIES_YEAR = ?"),
                      {year})
            .toLongLong();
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
    platform::db::testing::byHand(db(), QStringLiteral("DELETE FROM VISITS WHERE NAPR_NUM IN ('30', '8')"));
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

// A number typed as long as its column holds (the visit's NAPR_NUM is 15
// wide, a service's 30) would leave the next drawn one no room: it is kept
// as typed and the series stays where every draw fits. One whose next still
// fits raises it; a series raised past its column before (an older
// database) is taken anew from the stored numbers, and nothing is refused.
TEST_F(NumberSeriesTest, ATypedNumberNeverTakesTheSeriesPastItsColumn)
{
    addPatient(1, QStringLiteral("Петрова"));
    addDoctor(1, 5);
    const int year = 2023;
    referral(10, QDate(year, 2, 1), QStringLiteral("7"));
    EXPECT_EQ(draw(year), 8);
    referral(11, QDate(year, 3, 1), QStringLiteral("999999999999999"));
    referredService(1, QDate(year, 3, 2), QStringLiteral("123456789012345678"));
    ASSERT_TRUE(saveReferral(20, QDate(year, 4, 1), QStringLiteral("9"), true));
    EXPECT_EQ(storedNumber(20), QStringLiteral("9"));

    referral(12, QDate(year, 5, 1), QStringLiteral("123456789012345"));
    EXPECT_EQ(lastNumber(year), Q_INT64_C(123456789012345));
    ASSERT_TRUE(saveReferral(21, QDate(year, 6, 1), QStringLiteral("10"), true));
    EXPECT_EQ(storedNumber(21), QStringLiteral("123456789012346"));

    platform::db::testing::byHand(db(), QStringLiteral("UPDATE NUMBER_SERIES SET LAST_NUMBER = 999999999999999999 "
                                "WHERE SERIES = 'REFERRAL_NUMBER' AND SERIES_YEAR = ?"),
                 {year});
    EXPECT_EQ(VisitRoutines::StoredReferralNumberAfter(db(), year), Q_INT64_C(123456789012347));
    ASSERT_TRUE(saveReferral(22, QDate(year, 7, 1), QStringLiteral("11"), true))
        << messages.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(storedNumber(22), QStringLiteral("123456789012347"));
    EXPECT_EQ(lastNumber(year), Q_INT64_C(123456789012347));
}

// A typed number stored while another desk draws one, and a draw while
// another desk stores a typed one: the series' raise waits for the draw's
// lock, as a draw waits for the raise's, and both saves go in with the
// series past both numbers.
TEST_F(NumberSeriesTest, ATypedNumberAndADrawFromTwoDesksBothGoIn)
{
    addPatient(1, QStringLiteral("Петрова"));
    addDoctor(1, 5);
    const int year = 2023;
    referral(10, QDate(year, 2, 1), QStringLiteral("7"));
    EXPECT_EQ(draw(year), 8);
    {
        core::testing::OtherDesk other(mainDb->params());
        other.midSave([&](Connection &c) {
            const qint64 n = VisitRoutines::DrawReferralNumber(c, year);
            EXPECT_EQ(n, 9);
            core::testing::VisitRow(c, 30, 1).handle(30).date(QDate(year, 3, 1)).doctor(1)
                .set(QStringLiteral("NAPRDIR"), 1).set(QStringLiteral("NAPR_NUM"), QString::number(n)).insert();
        });
        other.commitSoon();
        const platform::db::ApplyResult typed = saveReferral(20, QDate(year, 3, 2), QStringLiteral("50"));
        other.finish();
        EXPECT_TRUE(typed) << typed.error.toStdString();
        EXPECT_EQ(lastNumber(year), 50);
    }
    {
        core::testing::OtherDesk other(mainDb->params());
        other.midSave([&](Connection &c) {
            core::testing::VisitRow(c, 31, 1).handle(31).date(QDate(year, 3, 3)).doctor(1)
                .set(QStringLiteral("NAPRDIR"), 1).set(QStringLiteral("NAPR_NUM"), QStringLiteral("80")).insert();
        });
        other.commitSoon();
        const platform::db::ApplyResult drawn = saveReferral(21, QDate(year, 3, 4), QStringLiteral("51"), true);
        other.finish();
        EXPECT_TRUE(drawn) << drawn.error.toStdString();
        EXPECT_EQ(storedNumber(21), QStringLiteral("81"));
    }
    // A number of another year held by a desk still saving (a long load)
    // keeps no draw of this year waiting.
    {
        core::testing::OtherDesk other(mainDb->params());
        other.midSave([&](Connection &c) {
            core::testing::VisitRow(c, 32, 1).handle(32).date(QDate(year - 1, 3, 5)).doctor(1)
                .set(QStringLiteral("NAPRDIR"), 1).set(QStringLiteral("NAPR_NUM"), QStringLiteral("70")).insert();
        });
        QElapsedTimer waited;
        waited.start();
        EXPECT_EQ(draw(year), 82);
        EXPECT_LT(waited.elapsed(), 3000);
        other.commitSoon();
        other.finish();
    }
}

// A new case's visit with a typed number and another desk's save that draws
// a referral number and then the same patient's case: the typed number's
// save takes the series' lock before the patient's, as the draw does, so
// the two wait for each other in turn, not in a ring, and both go in.
TEST_F(NumberSeriesTest, ATypedNumberOfANewCaseAndADrawOfTheSamePatientMeetNoDeadlock)
{
    addPatient(1, QStringLiteral("Петрова"));
    addDoctor(1, 5);
    addDoctor(2, 5);
    const int year = 2023;
    EXPECT_EQ(draw(year), 1);
    Connection otherDesk(QStringLiteral("OTHER_DESK"));
    otherDesk.connect(mainDb->params());
    std::promise<void> seriesLocked;
    auto locked = seriesLocked.get_future();
    auto other = std::async(std::launch::async, [&] {
        otherDesk.startTransaction();
        const qint64 n = VisitRoutines::DrawReferralNumber(otherDesk, year);
        seriesLocked.set_value();
        // This desk's save starts meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        const int handle = VisitRoutines::DrawCaseNumber(otherDesk, 1);
        core::testing::VisitRow(otherDesk, 30, 1).handle(handle).date(QDate(year, 3, 1)).doctor(2)
            .set(QStringLiteral("NAPRDIR"), 1).set(QStringLiteral("NAPR_NUM"), QString::number(n)).insert();
        otherDesk.commit();
    });
    locked.wait();
    VisitRoutines::VisitArgs a = newVisit(20, QDate(year, 3, 2), 1, 1);
    a.drawHandle = true;
    dm->cdsVisit->FieldByName(QStringLiteral("NAPRDIR")).SetAsInteger(1);
    dm->cdsVisit->FieldByName(QStringLiteral("NAPR_NUM")).SetAsString(QStringLiteral("50"));
    a.naprNum = QStringLiteral("50");
    const platform::db::ApplyResult typed = VisitRoutines(*dm).InsertVisit(a);
    dm->cdsVisit->Cancel();
    EXPECT_NO_THROW(other.get());
    EXPECT_TRUE(typed) << typed.error.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(DISTINCT HANDLE_ID) FROM VISITS WHERE IDV IN (20, 30)")), 2);
    EXPECT_EQ(lastNumber(year), 50);
    if (otherDesk.inTransaction())
        otherDesk.rollback();
    otherDesk.disconnect();
}

// A desk still holding the series when the lock timeout runs out: the
// typed number's insert says the lock wait's sentence alone, after one wait.
TEST_F(NumberSeriesTest, ATypedNumberWaitingTooLongForADrawSaysAnotherDeskIsSaving)
{
    addPatient(1, QStringLiteral("Петрова"));
    addDoctor(1, 5);
    constexpr int kTimeout = 4;
    Connection holder(QStringLiteral("HOLDER")), waiter(QStringLiteral("WAITER"));
    holder.connect(mainDb->params(kTimeout));
    waiter.connect(mainDb->params(kTimeout));
    EXPECT_EQ(draw(2023), 1);
    holder.startTransaction();
    VisitRoutines::DrawReferralNumber(holder, 2023);
    waiter.startTransaction();
    QElapsedTimer waited;
    waited.start();
    try {
        core::testing::VisitRow(waiter, 30, 1).handle(30).date(QDate(2023, 3, 1)).doctor(1)
            .set(QStringLiteral("NAPRDIR"), 1).set(QStringLiteral("NAPR_NUM"), QStringLiteral("50")).insert();
        ADD_FAILURE() << "stored while the other desk draws";
    } catch (const platform::db::Error &e) {
        EXPECT_EQ(e.message(), QString::fromUtf8(platform::db::kLockWaitText));
    }
    EXPECT_LT(waited.elapsed(), qint64(kTimeout) * 1000 * 11 / 8);
    waiter.rollback();
    holder.commit();
}

// A referral's visit whose date is corrected into another year takes its
// number into that year: held at the write against the year's referrals
// under the series' lock, so one another desk is storing with that number
// refuses it, and a number the year does not hold goes with it.
TEST_F(NumberSeriesTest, AVisitMovedIntoAnotherYearTakesNoNumberThatYearHolds)
{
    addPatient(1, QStringLiteral("Петрова"));
    addDoctor(1, 5);
    addDoctor(2, 5);
    referral(10, QDate(2024, 2, 1), QStringLiteral("1"));
    referral(11, QDate(2024, 2, 2), QStringLiteral("2"));
    referral(12, QDate(2023, 5, 1), QStringLiteral("3"));
    referral(13, QDate(2024, 3, 1), QStringLiteral("4"));
    const auto move = [this](int idv, const QDate &to) {
        ClientDataSet &v = visitRow(1, idv);
        v.Edit();
        v.FieldByName(QStringLiteral("F_DATE_VISIT")).SetAsDate(to);
        VisitRoutines::VisitArgs a;
        a.visitId = idv;
        a.patientId = 1;
        a.dateVisit = to;
        a.doctor = v.FieldByName(QStringLiteral("F_DOCTOR_ID")).AsInteger();
        a.handle = v.FieldByName(QStringLiteral("F_HANDLE_ID")).AsInteger();
        a.naprNum = v.FieldByName(QStringLiteral("NAPR_NUM")).AsString();
        bool refused = false;
        const platform::db::ApplyResult ok = VisitRoutines(*dm).UpdateVisit(a, &refused);
        EXPECT_EQ(refused, !ok);
        v.Cancel();
        return ok;
    };

    core::testing::OtherDesk other(mainDb->params());
    other.midSave([](Connection &c) {
        const qint64 n = VisitRoutines::DrawReferralNumber(c, 2023);
        EXPECT_EQ(n, 4);
        core::testing::VisitRow(c, 30, 1).handle(30).date(QDate(2023, 6, 1)).doctor(2)
            .set(QStringLiteral("NAPRDIR"), 1).set(QStringLiteral("NAPR_NUM"), QString::number(n)).insert();
    });
    other.commitSoon();
    const platform::db::ApplyResult refused = move(13, QDate(2023, 12, 30));
    other.finish();
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.error,
              QStringLiteral("Направление с номером 4 уже есть в 2023 году. Измените номер направления."));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VISITS WHERE NAPR_NUM = '4' "
                                   "AND DATE_VISIT BETWEEN '2023-01-01' AND '2023-12-31'")),
              1);

    // A number the year does not hold, and a move within the year.
    EXPECT_TRUE(move(11, QDate(2023, 12, 29)));
    EXPECT_TRUE(move(12, QDate(2023, 7, 1)));
    EXPECT_EQ(scalar(QStringLiteral("SELECT DATE_VISIT FROM VISITS WHERE IDV = 11")).toDate(), QDate(2023, 12, 29));
}

} // namespace
