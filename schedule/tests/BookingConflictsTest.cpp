// Two registrars on two connections to one database: a slot taken by one
// desk is never silently re-booked or cancelled by the other, and one
// patient booked at once from two desks at the same time is accepted once.
#include "ScheduleFixture.h"
#include "platform/db/testing/ByHand.h"

#include "core/routines/PatientRoutines.h"
#include "core/routines/WriteLocks.h"
#include "platform/db/Connection.h"

#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace {

class BookingConflicts : public ScheduleFixture
{
protected:
    void SetUp() override
    {
        ScheduleFixture::SetUp();
        core::testing::PatientRow(rows(), 8).name(QStringLiteral("Сидоров"), QStringLiteral("Пётр")).insert();
        day = monday.addDays(8);
        addSlots(first, day, "09:00", "10:00", QTime(0, 30));
        addSlots(second, day, "09:00", "10:00", QTime(0, 30));
        other.connect(mainDb->params());
        otherDesk = std::make_unique<ScheduleData>(other);
    }
    void TearDown() override
    {
        otherDesk.reset();
        other.disconnect();
        ScheduleFixture::TearDown();
    }
    QVariant slotPatient(int elem, const char *start)
    {
        return scalar(QStringLiteral("SELECT ID_PATIENT FROM SCHEDULE_DETAIL WHERE ID_ELEMENT = ? AND WORK_DATE = ? "
                                     "AND START_TIME = ?"),
                      {elem, day, at(start)});
    }
    QString loggedPatients()
    {
        return scalar(QStringLiteral("SELECT LIST(IDP, ',') FROM NII_SCHEDULE_DETAIL_LOG WHERE IDE = ?"), {first})
            .toString();
    }

    platform::db::Connection other{QStringLiteral("OTHER")};
    std::unique_ptr<ScheduleData> otherDesk;
    QDate day;
};

TEST_F(BookingConflicts, ASlotTakenByAnotherDeskIsNeitherRebookedNorCancelled)
{
    struct Case
    {
        const char *what;
        std::function<void()> statement;
        QString refusal;
        int holder;
    };
    const Case cases[] = {
        {"booking", [&] { data->Book(first, day, at("09:00"), 8, 0); }, ScheduleData::SlotTakenText(), 7},
        {"preliminary booking", [&] { data->BookPreliminarily(first, day, at("09:00"), 8, 0); },
         ScheduleData::SlotTakenText(), 7},
        {"another program's update",
         [&] {
             try {
                 platform::db::testing::byHand(db(), QStringLiteral("UPDATE SCHEDULE_DETAIL SET ID_PATIENT = 8, ID_USER = 0 "
                                             "WHERE ID_ELEMENT = ? AND WORK_DATE = ? AND START_TIME = ?"),
                              {first, day, at("09:00")});
             } catch (const platform::db::Error &e) {
                 throw platform::db::Error(e.kind(), e.exceptionText());
             }
         },
         ScheduleData::SlotTakenText(), 7},
        {"cancelling the patient the question named",
         [&] {
             otherDesk->Cancel(first, day, at("09:00"), 7, 0);
             otherDesk->Book(first, day, at("09:00"), 8, 0);
             data->Cancel(first, day, at("09:00"), 7, 0);
         },
         ScheduleData::SlotChangedText(), 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (const QVariant holder = slotPatient(first, "09:00"); !holder.isNull())
            otherDesk->Cancel(first, day, at("09:00"), holder.toInt(), 0);
        otherDesk->Book(first, day, at("09:00"), 7, 0);
        EXPECT_EQ(refusal(c.statement), c.refusal);
        EXPECT_EQ(slotPatient(first, "09:00").toInt(), c.holder);
        EXPECT_EQ(loggedPatients(), QString::number(c.holder));
        EXPECT_FALSE(db().inTransaction());
    }
    // The same patient again, or a free slot, is still booked.
    EXPECT_EQ(refusal([&] { data->Book(first, day, at("09:00"), 8, 0); }), QString());
    EXPECT_EQ(refusal([&] { data->Book(first, day, at("09:30"), 7, 0); }), QString());
}

TEST_F(BookingConflicts, OnePatientBookedAtOnceFromTwoDesksIsAcceptedOnce)
{
    // The other desk's booking of patient 7 with the first doctor is not
    // committed yet when this desk books him with the second.
    other.startTransaction();
    otherDesk->Book(first, day, at("09:00"), 7, 0);
    auto here = std::async(std::launch::async, [&] { return refusal([&] { data->Book(second, day, at("09:00"), 7, 0); }); });
    EXPECT_EQ(here.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout)
        << "the second booking waits for the first";
    other.commit();
    EXPECT_EQ(here.get(), QStringLiteral("Данный пациент уже записан на это время!"));
    EXPECT_EQ(slotPatient(first, "09:00").toInt(), 7);
    EXPECT_TRUE(slotPatient(second, "09:00").isNull());

    // Two different patients at once do not wait for each other.
    other.startTransaction();
    otherDesk->Book(first, day, at("09:30"), 8, 0);
    EXPECT_EQ(refusal([&] { data->Book(second, day, at("09:30"), 7, 0); }), QString());
    other.commit();
}

// A registrar still showing a patient another desk deleted books him:
// refused, the slot stays free. A slot or an element another desk changed
// since the list showed it is not deleted; one already gone is no error.
TEST_F(BookingConflicts, NoBookingOfADeletedPatientAndNoDeleteOfASlotChangedMeanwhile)
{
    other.startTransaction();
    routines::LockPatientRules(other, 8);
    platform::db::testing::byHand(other, QStringLiteral("DELETE FROM PATIENT WHERE IDP = 8"));
    other.commit();
    for (const bool preliminary : {false, true}) {
        SCOPED_TRACE(preliminary);
        EXPECT_EQ(refusal([&] {
                      if (preliminary)
                          data->BookPreliminarily(first, day, at("09:30"), 8, 0);
                      else
                          data->Book(first, day, at("09:30"), 8, 0);
                  }),
                  routines::PatientGoneText());
        EXPECT_TRUE(slotPatient(first, "09:30").isNull());
        EXPECT_FALSE(db().inTransaction());
    }

    const ScheduleSlotShown shown = shownSlot(first, day, at("09:30"));
    otherDesk->ChangeSlotFlags(first, day, at("09:30"), QStringLiteral("1"), QStringLiteral("1"),
                               QStringLiteral("0"), shown.flags);
    EXPECT_EQ(refusal([&] { data->DeleteSlot(first, day, at("09:30"), shown); }), ScheduleData::SlotChangedText());
    EXPECT_EQ(daySlots(first, day).size(), 2);
    // Free again as shown, it goes; gone, nothing is said.
    const ScheduleSlotShown now = shownSlot(first, day, at("09:30"));
    EXPECT_EQ(refusal([&] { data->DeleteSlot(first, day, at("09:30"), now); }), QString());
    EXPECT_EQ(refusal([&] { data->DeleteSlot(first, day, at("09:30"), now); }), QString());
    EXPECT_EQ(daySlots(first, day).size(), 1);

    otherDesk->PublishElement(second, QStringLiteral("0"), QStringLiteral("1"));
    EXPECT_EQ(refusal([&] { data->DeleteElement(second, QStringLiteral("1")); }), ScheduleData::ElementChangedText());
    EXPECT_EQ(data->ElementCount(), 2);
    EXPECT_EQ(refusal([&] { data->DeleteElement(second, QStringLiteral("0")); }), QString());
    EXPECT_EQ(data->ElementCount(), 1);
}

// Merging two patients still moves the source's booking to the target:
// the trigger refuses re-booking a slot, not the merge.
TEST_F(BookingConflicts, AMergeOfTwoPatientsMovesTheBooking)
{
    data->Book(first, day, at("09:00"), 8, 0);
    ASSERT_TRUE(PatientRoutines(*dm).MergePatients(8, 7));
    EXPECT_EQ(slotPatient(first, "09:00").toInt(), 7);
    // The merge's permission ends with it.
    EXPECT_EQ(refusal([&] { data->Book(first, day, at("09:00"), 8, 0); }), ScheduleData::SlotTakenText());
}

} // namespace
