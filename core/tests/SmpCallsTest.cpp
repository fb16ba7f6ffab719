// Ambulance-call writes from the current row of FcdsSMPCalls.
#include "core/TDatamod.h"
#include "platform/db/testing/ByHand.h"
#include "core/routines/SmpCallRoutines.h"

#include "core/testing/DatamodTest.h"
#include "platform/db/Connection.h"
#include "platform/db/RowWrite.h"
#include "platform/db/Transaction.h"

#include <QDate>
#include <QTime>
#include <gtest/gtest.h>

#include <memory>

using platform::db::ClientDataSet;
using platform::db::Numeric;

namespace {

// Runs SmpCallRoutines against a real database. card() posts a row into the client dataset, which
// the data module sees as FcdsSMPCalls; the routine under test writes that current row to
// SMP_CALLS; stored() then reads the table itself, so the checks compare what reached the database
// and not what the dataset holds.
class SmpCallsTest : public core::testing::DatamodTest
{
protected:
    void SetUp() override
    {
        DatamodTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // checked here before dm and the connections are used.
        if (HasFatalFailure())
            return;
        startOnConnections();
        core::testing::PatientRow(db(), 7).name(QStringLiteral("Петров")).insert();
        calls.SetConnection(&dm->SQLConnection1);
        // No card has the key -1, so the dataset opens with the table's columns and no rows. The
        // rows a test works on come from card().
        calls.SetCommandText(QStringLiteral("select * from SMP_CALLS where ID_SMP_CALLS = -1"));
        calls.Open();
        dm->FcdsSMPCalls = &calls;
    }
    void TearDown() override
    {
        // dm can be null when SetUp stopped early. The pointer is cleared because calls belongs to
        // the fixture, not to the data module.
        if (dm)
            dm->FcdsSMPCalls = nullptr;
        DatamodTest::TearDown();
    }

    // A posted card; only the fields a test names are filled.
    void card(int id, const QTime &call, const QTime &arrival)
    {
        // The appended row stays current after Post, and the routines work on the current row, so
        // the card posted last is the one written. An invalid arrival goes in as a null variant,
        // not as a variant holding an invalid time.
        calls.Append();
        set("ID_SMP_CALLS", id);
        set("PATIENT_ID", 7);
        set("CALL_DATE", QDate(2024, 3, 5));
        set("CALL_TIME", call);
        set("CALL_TIME_ARRIVAL", arrival.isValid() ? QVariant(arrival) : QVariant());
        calls.Post();
    }
    // Use it between Append or Edit and Post, as card() and the tests do.
    void set(const char *field, const QVariant &value)
    {
        calls.FieldByName(QString::fromLatin1(field)).SetValue(value);
    }
    // The result is invalid both when the column is NULL and when there is no such row. To test
    // whether a row exists, ask for its key column. The column name goes into the SQL as plain
    // text, so pass only literal names.
    QVariant stored(int id, const char *column)
    {
        return dm->SQLConnection1.scalar(QStringLiteral("select %1 from SMP_CALLS where ID_SMP_CALLS = %2")
                                             .arg(QString::fromLatin1(column))
                                             .arg(id));
    }

    ClientDataSet calls;
};

TEST_F(SmpCallsTest, MinutesToArrivalCrossMidnight)
{
    // Whole minutes are kept and seconds dropped: 10:00:30 to 10:25 is 24.5 minutes and gives 24.
    // An arrival not later than the call counts as the next day: 23:50 to 00:10 is 10 - 1430 +
    // 1440 = 20, and equal times give 1440. Without an arrival the result is 0.
    const struct
    {
        QTime call, arrival;
        int minutes;
    } cases[] = {
        {QTime(23, 50), QTime(0, 10), 20},
        {QTime(10, 0), QTime(10, 25), 25},
        {QTime(10, 0, 30), QTime(10, 25), 24},
        {QTime(10, 0), QTime(10, 0), 1440},
        {QTime(10, 0), QTime(), 0},
    };
    int id = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.call.toString().toStdString() + " -> " + c.arrival.toString().toStdString());
        card(id, c.call, c.arrival);
        ASSERT_TRUE(SmpCallRoutines(*dm).InsertSMPCall(true));
        EXPECT_EQ(stored(id, "ARRIV").toInt(), c.minutes);
        // The earlier cards stay in the table, so each case needs a key of its own.
        ++id;
    }
}

TEST_F(SmpCallsTest, InsertStoresEmptyDatesAndTimesAsNullAndCostExactly)
{
    card(1, QTime(8, 15), QTime(8, 40));
    // card() has already posted the row, so it is reopened to fill further fields before the
    // insert reads it.
    calls.Edit();
    set("COST", QVariant::fromValue(Numeric(123450, 2)));
    set("OSL_EF", QStringLiteral("нет"));
    set("SMO", 12);
    set("TIME_PERED", QTime(8, 16, 30));
    calls.Post();

    ASSERT_TRUE(SmpCallRoutines(*dm).InsertSMPCall(true));

    EXPECT_EQ(stored(1, "CALL_DATE"), QVariant(QDate(2024, 3, 5)));
    EXPECT_EQ(stored(1, "TIME_PERED"), QVariant(QTime(8, 16, 30)));
    // Neither card() nor this test fills these three fields, so they must arrive as NULL and not
    // as some zero date or midnight.
    EXPECT_FALSE(stored(1, "DATE_POL").isValid());
    EXPECT_FALSE(stored(1, "TIME_MO").isValid());
    EXPECT_FALSE(stored(1, "CALL_TIME_END").isValid());
    // Compared as Numeric, not as a floating-point value, so a rounding error on the way would
    // show.
    EXPECT_EQ(stored(1, "COST").value<Numeric>(), Numeric(123450, 2));
    EXPECT_EQ(stored(1, "OSL_EF"), QVariant(QStringLiteral("нет")));
    EXPECT_EQ(stored(1, "SMO"), QVariant(12));
    EXPECT_TRUE(messages.records().empty());
}

TEST_F(SmpCallsTest, UpdateRewritesTheCardAndDeleteRemovesIt)
{
    card(1, QTime(8, 15), QTime(8, 40));
    ASSERT_TRUE(SmpCallRoutines(*dm).InsertSMPCall(true));
    calls.MergeChangeLog();  // as the calls window does after a stored card
    calls.Edit();
    set("CALL_TIME_ARRIVAL", QTime(9, 0));
    set("COMPLAINTS", QStringLiteral("боль"));
    set("DATE_POL", QDate(2020, 1, 9));
    calls.Post();

    ASSERT_TRUE(SmpCallRoutines(*dm).UpdateSMPCall());
    // The insert stored 25 for 8:15 to 8:40. The new arrival at 9:00 gives 45, so the update works
    // the minutes out again.
    EXPECT_EQ(stored(1, "ARRIV").toInt(), 45);
    EXPECT_EQ(stored(1, "COMPLAINTS"), QVariant(QStringLiteral("боль")));
    EXPECT_EQ(stored(1, "DATE_POL"), QVariant(QDate(2020, 1, 9)));

    // Another desk's change since the list read the call keeps it.
    calls.MergeChangeLog();
    {
        // A second connection to the same database plays the other desk. It has its own name and
        // is used only within this block.
        platform::db::Connection other(QStringLiteral("OTHER_DESK"));
        other.connect(mainDb->params());
        platform::db::testing::byHand(other, QStringLiteral("UPDATE SMP_CALLS SET COMPLAINTS = 'кашель' WHERE ID_SMP_CALLS = 1"));
        other.disconnect();
    }
    EXPECT_FALSE(SmpCallRoutines(*dm).DeleteSMPCall());
    EXPECT_EQ(dm->SQLConnection1.scalar(QStringLiteral("select count(*) from SMP_CALLS")).toInt(), 1);
    // Putting the old text back is enough for the delete to go through without reading the card
    // again: the row is compared by its values, so a change that was undone does not count as a
    // conflict.
    platform::db::testing::byHand(dm->SQLConnection1, QStringLiteral("UPDATE SMP_CALLS SET COMPLAINTS = 'боль' WHERE ID_SMP_CALLS = 1"));
    ASSERT_TRUE(SmpCallRoutines(*dm).DeleteSMPCall());
    EXPECT_EQ(dm->SQLConnection1.scalar(QStringLiteral("select count(*) from SMP_CALLS")).toInt(), 0);
    // The row is gone already: nothing to delete, still a success.
    EXPECT_TRUE(SmpCallRoutines(*dm).DeleteSMPCall());
    EXPECT_TRUE(messages.records().empty());
}

// A card another workstation changed or deleted since it was read is not
// overwritten: the save is refused with the conflict message (or the one for
// a deleted row). Empty values another desk stored as NULL where this desk
// read 0 or '' are a change of the row like any other.
TEST_F(SmpCallsTest, UpdateRefusesACardChangedOrDeletedElsewhere)
{
    struct Case
    {
        const char *what;
        const char *otherDesk;  // run on another connection after the read
        bool saved;
        // Used only by the cases that are refused; a changed row is the default reason.
        const char *refusal = platform::db::kRowChangedText;
    } cases[] = {
        {"changed elsewhere", "update SMP_CALLS set COMPLAINTS = 'кашель'", false},
        {"deleted elsewhere", "delete from SMP_CALLS", false, platform::db::kRowGoneText},
        {"stored with empty values elsewhere", "update SMP_CALLS set DOCTOR_KOD = NULL, TEL = NULL", false},
        {"read and saved alone", "select 1 from RDB$DATABASE", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        // Each case starts over with key 1, so both sides are emptied: the table by hand, the
        // dataset by reopening its query, which finds no rows.
        platform::db::testing::byHand(dm->SQLConnection1, QStringLiteral("delete from SMP_CALLS"));
        calls.Close();
        calls.Open();
        card(1, QTime(8, 15), QTime(8, 40));
        ASSERT_TRUE(SmpCallRoutines(*dm).InsertSMPCall(true));
        calls.MergeChangeLog();
        {
            platform::db::Connection other(QStringLiteral("OTHER"));
            other.connect(mainDb->params());
            platform::db::testing::byHand(other, QString::fromUtf8(c.otherDesk));
        }
        // The edit comes after the other desk's statement, so the dataset still holds the values
        // from before that change when the update compares them.
        calls.Edit();
        set("COMPLAINTS", QStringLiteral("боль"));
        calls.Post();
        const platform::db::ApplyResult updated = SmpCallRoutines(*dm).UpdateSMPCall();
        EXPECT_EQ(updated.written, c.saved);
        EXPECT_TRUE(messages.records().empty());
        if (c.saved) {
            EXPECT_TRUE(updated.error.isEmpty());
            EXPECT_EQ(stored(1, "COMPLAINTS"), QVariant(QStringLiteral("боль")));
        } else {
            EXPECT_EQ(updated.error, QStringLiteral("Ошибка при изменении вызова СМП в БД\n")
                                         + QString::fromUtf8(c.refusal));
            // Also holds for the deleted card, where stored() returns an invalid value.
            EXPECT_NE(stored(1, "COMPLAINTS"), QVariant(QStringLiteral("боль")));
        }
        // Refused or not, the update must have ended the transaction it worked in.
        EXPECT_FALSE(dm->SQLConnection1.inTransaction());
        calls.MergeChangeLog();
    }
}

TEST_F(SmpCallsTest, AFailedInsertInsideTheImportLeavesItsTransactionToTheImport)
{
    // This row is written directly to the table and is not in the dataset. It takes key 1, so the
    // later insert of card 1 collides with it.
    row(QStringLiteral("SMP_CALLS"))
        .set(QStringLiteral("ID_SMP_CALLS"), 1)
        .set(QStringLiteral("PATIENT_ID"), 7)
        .insert();
    dm->SQLConnection1.startTransaction();
    card(2, QTime(8, 0), QTime(8, 5));
    ASSERT_TRUE(SmpCallRoutines(*dm).InsertSMPCall(false));
    card(1, QTime(9, 0), QTime(9, 5)); // the key exists

    const platform::db::ApplyResult refused = SmpCallRoutines(*dm).InsertSMPCall(false);
    EXPECT_FALSE(refused);

    // The refused insert must neither roll back nor close the caller's transaction, because card 2
    // is still uncommitted in it. The commit below then keeps card 2, with 5 minutes from 8:00 to
    // 8:05.
    ASSERT_TRUE(dm->SQLConnection1.inTransaction());
    dm->SQLConnection1.commit();
    EXPECT_EQ(stored(2, "ARRIV").toInt(), 5);
    EXPECT_TRUE(messages.records().empty());
    EXPECT_TRUE(refused.error.startsWith(QStringLiteral("Ошибка при добавлении вызова СМП в БД\nEDatabaseError\n")))
        << refused.error.toStdString();
    // The card stays posted in the client dataset.
    EXPECT_EQ(calls.RecordCount(), 2);
}

TEST_F(SmpCallsTest, OwnTransactionDecidesWhoCommits)
{
    // own: whether the routine has its own transaction; caller: whether a
    // caller's transaction is open (and then rolled back); kept: the row
    // is in the database afterwards; ok: the routine's answer.
    const struct
    {
        bool own, caller, ok, kept;
    } cases[] = {
        {true, false, true, true},
        {true, true, true, true},   // the caller's rollback leaves it
        {false, true, true, false}, // gone with the caller's rollback
        {false, false, false, false},
    };
    int id = 10;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "own " << c.own << ", caller " << c.caller);
        if (c.caller)
            dm->SQLConnection1.startTransaction();
        // Keys run from 11 to 14, a new one for each case, because kept rows stay in the table.
        card(++id, QTime(8, 0), QTime(8, 5));
        const platform::db::ApplyResult inserted = SmpCallRoutines(*dm).InsertSMPCall(c.own);
        EXPECT_EQ(inserted.written, c.ok);
        // Only the insert without any transaction to join was refused.
        if (!c.ok)
            EXPECT_TRUE(inserted.error.startsWith(
                QStringLiteral("Ошибка при добавлении вызова СМП в БД\nEDatabaseError\n")));
        if (c.caller) {
            // Checked even when the routine has its own transaction: committing that one must
            // leave the caller's open, or there would be nothing to roll back here.
            ASSERT_TRUE(dm->SQLConnection1.inTransaction());
            dm->SQLConnection1.rollback();
        }
        EXPECT_FALSE(dm->SQLConnection1.inTransaction());
        EXPECT_EQ(stored(id, "ID_SMP_CALLS").isValid(), c.kept);
    }
    EXPECT_TRUE(messages.records().empty());
}

} // namespace
