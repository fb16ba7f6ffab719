#include "platform/db/Connection.h"
#include "platform/db/testing/ByHand.h"
#include "platform/db/Errors.h"
#include "platform/db/RowWrite.h"
#include "platform/db/dataset/ApplyChanges.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/testing/TestDatabase.h"

#include <gtest/gtest.h>

#include <functional>

using namespace platform::db;

namespace {

class ApplyUpdates : public platform::db::testing::DatabaseTest {
protected:
    ApplyUpdates() : DatabaseTest(QStringLiteral(DATASET_TEST_SCRIPT)) {}

    void openPersons(ClientDataSet &ds)
    {
        ds.SetConnection(&db);
        ds.SetCommandText("select * from PERSON where ID >= :P_FROM order by ID");
        ds.Params()[0].SetAsInteger(0);
        ds.Open();
    }

    // A new row of `ds`, opened on `sql`, with ID `id` and NAME `name`.
    void appendTo(ClientDataSet &ds, const char *sql, int id, const char *name)
    {
        ds.SetConnection(&db);
        ds.SetCommandText(sql);
        ds.Open();
        ds.Append();
        ds.FieldByName("ID").SetAsInteger(id);
        ds.FieldByName("NAME").SetAsString(QString::fromUtf8(name));
    }

    QVariant scalar(const QString &sql) { return db.scalar(sql); }
};

TEST_F(ApplyUpdates, WritesInsertsUpdatesAndDeletesAndBringsBackWhatTheDatabaseSet)
{
    ClientDataSet ds;
    openPersons(ds);
    ASSERT_EQ(ds.RecordCount(), 3);
    EXPECT_EQ(ds.FieldByName("AMOUNT").AsNumeric(), Numeric(12345678901234567, 2));

    ds.Edit();
    ds.FieldByName("NAME").SetAsString("Иванов-Сидоров");
    ds.Post();
    ds.Next();
    ds.Delete();
    ds.Append();
    ds.FieldByName("NAME").SetAsString("Новиков");   // ID comes from the trigger
    ds.FieldByName("KOD").SetAsInteger(40);
    ds.Post();

    EXPECT_EQ(ds.ApplyUpdates(0), 0);
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_FALSE(db.inTransaction());
    // Propagated: the generated key, the trigger's counter and the computed column.
    EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 101);
    EXPECT_EQ(ds.FieldByName("EDITS").AsInteger(), 0);
    ds.First();
    EXPECT_EQ(ds.FieldByName("EDITS").AsInteger(), 1);
    EXPECT_EQ(ds.FieldByName("FULL_NAME").AsString(), QStringLiteral("#Иванов"));  // computed: not written

    EXPECT_EQ(scalar("select NAME from PERSON where ID = 1").toString(), QStringLiteral("Иванов-Сидоров"));
    EXPECT_EQ(scalar("select count(*) from PERSON where ID = 2").toLongLong(), 0);
    EXPECT_EQ(scalar("select KOD from PERSON where ID = 101").toInt(), 40);
    // An unchanged column was not written: the NUMERIC kept every digit.
    EXPECT_EQ(scalar("select AMOUNT from PERSON where ID = 1").value<Numeric>(), Numeric(12345678901234567, 2));
}

// Without a trigger, a new row takes back from the server only what it may
// have stored otherwise than sent: a default, a padding, a rounding. The
// row then matches the stored one, and its next change is not refused.
TEST_F(ApplyUpdates, NewRowWithoutATriggerHoldsWhatWasStored)
{
    ClientDataSet ds;
    appendTo(ds, "select * from STAMPED order by ID", 1, "Ок");
    ds.FieldByName("CODE").SetAsString("AB");
    ds.FieldByName("PRICE").SetAsFloat(2.675);
    ds.FieldByName("ADDED").SetValue(QDate(2026, 12, 1));
    ds.Post();
    ASSERT_EQ(ds.ApplyUpdates(0), 0);

    EXPECT_EQ(ds.FieldByName("STATE").AsInteger(), 7);  // the default
    const auto stored = [&](const char *column) {
        return db.scalar(QStringLiteral("select %1 from STAMPED where ID = 1").arg(QLatin1String(column)));
    };
    EXPECT_EQ(ds.FieldByName("CODE").AsString(), stored("CODE").toString());
    EXPECT_EQ(ds.FieldByName("PRICE").AsNumeric(), stored("PRICE").value<Numeric>());
    EXPECT_EQ(ds.FieldByName("NAME").AsString(), QStringLiteral("Ок"));

    ds.Edit();
    ds.FieldByName("NAME").SetAsString("Да");
    ds.Post();
    EXPECT_EQ(ds.ApplyUpdates(0), 0);
    EXPECT_EQ(stored("NAME").toString(), QStringLiteral("Да"));

    // Through a view the table's default is given all the same.
    ClientDataSet view;
    appendTo(view, "select * from STAMPED_V order by ID", 2, "Вид");
    view.Post();
    ASSERT_EQ(view.ApplyUpdates(0), 0);
    EXPECT_EQ(view.FieldByName("STATE").AsInteger(), 7);
    view.Edit();
    view.FieldByName("NAME").SetAsString("Вид 2");
    view.Post();
    EXPECT_EQ(view.ApplyUpdates(0), 0);
}

TEST_F(ApplyUpdates, RefusedRowStaysInTheChangeLogAndFiresReconcile)
{
    ClientDataSet ds;
    openPersons(ds);
    QVector<ReconcileError> errors;
    ds.OnReconcileError = [&errors](ClientDataSet &, const ReconcileError &e, ReconcileAction &) { errors << e; };

    ds.Edit();
    ds.FieldByName("KOD").SetAsInteger(-1);  // the CHECK refuses it
    ds.Post();
    ds.Next();
    ds.Edit();
    ds.FieldByName("KOD").SetAsInteger(21);
    ds.Post();

    EXPECT_EQ(ds.ApplyUpdates(-1), 1);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0].kind, UpdateKind::Modify);
    EXPECT_EQ(errors[0].className, QStringLiteral("EDatabaseError"));
    EXPECT_FALSE(errors[0].message.isEmpty());
    EXPECT_EQ(errors[0].newValue("KOD").toInt(), -1);
    EXPECT_EQ(errors[0].oldValue("KOD").toInt(), 10);
    EXPECT_EQ(ds.ChangeCount(), 1);  // the refused row only
    EXPECT_EQ(scalar("select KOD from PERSON where ID = 2").toInt(), 21);
    EXPECT_EQ(scalar("select KOD from PERSON where ID = 1").toInt(), 10);

    // With no error allowed, one refusal rolls the whole apply back.
    ds.Last();
    ds.Edit();
    ds.FieldByName("KOD").SetAsInteger(31);
    ds.Post();
    errors.clear();
    EXPECT_EQ(ds.ApplyUpdates(0), 1);
    EXPECT_EQ(ds.ChangeCount(), 2);
    EXPECT_EQ(scalar("select KOD from PERSON where ID = 3").toInt(), 30);

    // The handler may give the change up.
    ds.OnReconcileError = [](ClientDataSet &, const ReconcileError &, ReconcileAction &a) { a = ReconcileAction::Cancel; };
    EXPECT_EQ(ds.ApplyUpdates(-1), 1);
    EXPECT_EQ(ds.ChangeCount(), 0);
    ds.First();
    EXPECT_EQ(ds.FieldByName("KOD").AsInteger(), 10);
    EXPECT_EQ(scalar("select KOD from PERSON where ID = 3").toInt(), 31);
}

TEST_F(ApplyUpdates, RowChangedByAnotherUserIsAConflict)
{
    ClientDataSet ds;
    openPersons(ds);
    platform::db::testing::byHand(db, "delete from PERSON where ID = 1");
    ds.Edit();
    ds.FieldByName("KOD").SetAsInteger(11);
    ds.Post();
    QString message;
    ds.OnReconcileError = [&message](ClientDataSet &, const ReconcileError &e, ReconcileAction &) { message = e.message; };
    EXPECT_EQ(ds.ApplyUpdates(-1), 1);
    EXPECT_EQ(message, QString::fromUtf8(kRowGoneText));
}

// The statements an apply makes are kept for the next; what the fields say
// since is what the next apply writes.
TEST_F(ApplyUpdates, ALaterApplyFollowsTheFieldsAsTheyStandThen)
{
    ClientDataSet ds;
    openPersons(ds);
    const auto setKod = [&](int kod) {
        ds.First();
        ds.Edit();
        ds.FieldByName("KOD").SetAsInteger(kod);
        ds.Post();
        return ds.ApplyUpdates(0);
    };
    ASSERT_EQ(setKod(11), 0);
    ASSERT_EQ(setKod(12), 0);
    EXPECT_EQ(scalar("select KOD from PERSON where ID = 1").toInt(), 12);
    // Left out of the writes: the change stays in the dataset alone.
    ds.FieldByName("KOD").ProviderFlags = 0;
    ASSERT_EQ(setKod(13), 0);
    EXPECT_EQ(scalar("select KOD from PERSON where ID = 1").toInt(), 12);
    // Reopened on other columns of the table.
    ds.Close();
    ds.SetCommandText("select ID, NAME from PERSON order by ID");
    ds.Open();
    ds.Edit();
    ds.FieldByName("NAME").SetAsString("Петров");
    ds.Post();
    EXPECT_EQ(ds.ApplyUpdates(0), 0);
    EXPECT_EQ(scalar("select NAME from PERSON where ID = 1").toString(), QStringLiteral("Петров"));
    EXPECT_EQ(scalar("select KOD from PERSON where ID = 1").toInt(), 12);
}

TEST_F(ApplyUpdates, ApplyOrThrowGivesTheFirstRefusedRowAsAnErrorAndKeepsTheHandler)
{
    struct Case
    {
        const char *what;
        std::function<void(ClientDataSet &)> stage;
        ErrorKind kind;
    };
    const Case cases[] = {
        {"refused by a check",
         [](ClientDataSet &ds) {
             ds.Edit();
             ds.FieldByName("KOD").SetAsInteger(-1);
             ds.Post();
         },
         ErrorKind::Database},
        {"deleted by another user",
         [this](ClientDataSet &ds) {
             platform::db::testing::byHand(db, "delete from PERSON where ID = 1");
             ds.Edit();
             ds.FieldByName("KOD").SetAsInteger(11);
             ds.Post();
         },
         ErrorKind::UpdateConflict},
    };
    for (const Case &c : cases) {
        ClientDataSet ds;
        openPersons(ds);
        bool ownHandlerRan = false;
        ds.OnReconcileError = [&](ClientDataSet &, const ReconcileError &, ReconcileAction &) { ownHandlerRan = true; };
        c.stage(ds);
        try {
            applyChangesOrThrow(ds);
            ADD_FAILURE() << c.what << ": nothing thrown";
        } catch (const Error &e) {
            EXPECT_EQ(e.kind(), c.kind) << c.what;
        }
        EXPECT_FALSE(ownHandlerRan) << c.what;
        EXPECT_EQ(ds.ChangeCount(), 1) << c.what;
        // The pending change goes; the dataset's own handler is back.
        dropPendingRow(ds);
        EXPECT_EQ(ds.ChangeCount(), 0) << c.what;
        ASSERT_TRUE(ds.OnReconcileError) << c.what;
    }
}

TEST_F(ApplyUpdates, TableWithoutKeyComparesEveryStoredValue)
{
    ClientDataSet ds;
    ds.SetConnection(&db);
    ds.SetCommandText("select * from NOKEY order by A, B");
    ds.Open();
    ASSERT_EQ(ds.RecordCount(), 3);
    ASSERT_TRUE(ds.Locate("A;B", QVariantList{1, "x"}));  // C is NULL, M is a memo
    ds.Edit();
    ds.FieldByName("C").SetAsDate(QDate(2024, 5, 6));
    ds.Post();
    ASSERT_TRUE(ds.Locate("A", 2));  // B and C NULL
    ds.Delete();
    EXPECT_EQ(ds.ApplyUpdates(0), 0);
    EXPECT_EQ(scalar("select count(*) from NOKEY").toLongLong(), 2);
    EXPECT_EQ(scalar("select C from NOKEY where B = 'x'").toDate(), QDate(2024, 5, 6));
    EXPECT_EQ(scalar("select C from NOKEY where B = 'y'").toDate(), QDate(2020, 1, 1));
}

TEST_F(ApplyUpdates, TableWithoutKeyTouchesOneOfEqualRows)
{
    db.execute("insert into NOKEY (A, B) values (5, 'z')");
    db.execute("insert into NOKEY (A, B) values (5, 'z')");
    db.execute("insert into NOKEY (A, B) values (6, 'z')");
    db.execute("insert into NOKEY (A, B) values (6, 'z')");
    ClientDataSet ds;
    ds.SetConnection(&db);
    ds.SetCommandText("select * from NOKEY where A >= 5 order by A");
    ds.Open();
    ASSERT_TRUE(ds.Locate("A", 5));
    ds.Delete();
    ASSERT_TRUE(ds.Locate("A", 6));
    ds.Edit();
    ds.FieldByName("B").SetAsString("w");
    ds.Post();
    EXPECT_EQ(ds.ApplyUpdates(0), 0);
    EXPECT_EQ(scalar("select count(*) from NOKEY where A = 5").toLongLong(), 1);
    EXPECT_EQ(scalar("select count(*) from NOKEY where A = 6 and B = 'z'").toLongLong(), 1);
    EXPECT_EQ(scalar("select count(*) from NOKEY where A = 6 and B = 'w'").toLongLong(), 1);
}

TEST_F(ApplyUpdates, RunsInsideTheCallersTransaction)
{
    ClientDataSet ds;
    openPersons(ds);
    db.startTransaction();
    ds.Edit();
    ds.FieldByName("KOD").SetAsInteger(15);
    ds.Post();
    EXPECT_EQ(ds.ApplyUpdates(0), 0);
    EXPECT_TRUE(db.inTransaction());
    db.rollback();
    EXPECT_EQ(scalar("select KOD from PERSON where ID = 1").toInt(), 10);

    // Too many errors undo only this apply; the caller's own work stays.
    db.startTransaction();
    platform::db::testing::byHand(db, "update PERSON set NAME = 'Кто-то' where ID = 3");
    ds.Edit();
    ds.FieldByName("KOD").SetAsInteger(16);
    ds.Post();
    ds.Next();
    ds.Edit();
    ds.FieldByName("KOD").SetAsInteger(-5);
    ds.Post();
    EXPECT_EQ(ds.ApplyUpdates(0), 1);
    db.commit();
    EXPECT_EQ(scalar("select KOD from PERSON where ID = 1").toInt(), 10);
    EXPECT_EQ(scalar("select NAME from PERSON where ID = 3").toString(), QStringLiteral("Кто-то"));

    // One refused row: the caller's work stays and its transaction goes on.
    ds.CancelUpdates();
    ds.First();
    db.startTransaction();
    platform::db::testing::byHand(db, "update PERSON set NAME = 'Другой' where ID = 3");
    ds.Edit();
    ds.FieldByName("KOD").SetAsInteger(-5);
    ds.Post();
    EXPECT_EQ(ds.ApplyUpdates(0), 1);
    EXPECT_TRUE(db.inTransaction());
    platform::db::testing::byHand(db, "update PERSON set KOD = 17 where ID = 3");
    db.commit();
    EXPECT_EQ(scalar("select KOD from PERSON where ID = 1").toInt(), 10);
    EXPECT_EQ(scalar("select NAME || KOD from PERSON where ID = 3").toString(), QStringLiteral("Другой17"));
}

TEST_F(ApplyUpdates, ASavedChangeLogComesBackAfterTheCallersRollback)
{
    ClientDataSet ds;
    openPersons(ds);
    ds.Edit();
    ds.FieldByName("KOD").SetAsInteger(15);
    ds.Post();
    ds.Next();
    ds.Delete();
    ds.Append();
    ds.FieldByName("NAME").SetAsString("Новиков");
    ds.FieldByName("KOD").SetAsInteger(40);
    ds.Post();
    ASSERT_EQ(ds.ChangeCount(), 3);
    const auto saved = ds.SaveChangeLog();

    db.startTransaction();
    EXPECT_EQ(ds.ApplyUpdates(0), 0);
    EXPECT_EQ(ds.ChangeCount(), 0);
    // A row the caller added after the log was saved goes with the rollback.
    ds.Append();
    ds.FieldByName("NAME").SetAsString("Лишний");
    ds.Post();
    db.rollback();
    ds.RestoreChangeLog(saved);

    EXPECT_EQ(ds.ChangeCount(), 3);
    EXPECT_EQ(ds.RecordCount(), 3);
    EXPECT_FALSE(ds.Locate("NAME", QStringLiteral("Лишний")));
    EXPECT_EQ(scalar("select count(*) from PERSON").toLongLong(), 3);
    // Written the second time, as if the first had never run.
    EXPECT_EQ(ds.ApplyUpdates(0), 0);
    EXPECT_EQ(scalar("select KOD from PERSON where ID = 1").toInt(), 15);
    EXPECT_EQ(scalar("select count(*) from PERSON where ID = 2").toLongLong(), 0);
    EXPECT_EQ(scalar("select count(*) from PERSON where KOD = 40").toLongLong(), 1);
}

TEST_F(ApplyUpdates, RowsChangedAfterTheSavedLogComeBackAsRead)
{
    ClientDataSet ds;
    openPersons(ds);
    const auto saved = ds.SaveChangeLog();
    ASSERT_TRUE(ds.Locate("ID", 1));
    ds.Edit();
    ds.FieldByName("KOD").SetAsInteger(77);
    ds.Post();
    ASSERT_TRUE(ds.Locate("ID", 2));
    ds.Delete();
    ds.RestoreChangeLog(saved);
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_EQ(ds.RecordCount(), 3);
    ASSERT_TRUE(ds.Locate("ID", 1));
    EXPECT_EQ(ds.FieldByName("KOD").AsInteger(), 10);
    EXPECT_TRUE(ds.Locate("ID", 2));
}

// The rows an apply changes move in the view where a view made afresh has
// them (by the index, equal keys as the rows arrived, out of sight once the
// filter refuses them), the current row with them.
TEST_F(ApplyUpdates, AppliedRowsMoveInTheViewWhereARebuildPutsThem)
{
    ClientDataSet ds;
    openPersons(ds);
    ds.SetIndexFieldNames("EDITS");  // counted by the update trigger
    const auto ids = [](ClientDataSet &d) {
        QStringList out;
        for (int i = 0; i < d.RecordCount(); ++i)
            out << d.ValueAt(i, d.FieldByName("ID").Index()).toString();
        return out;
    };
    const auto rebuilt = [&] {
        ClientDataSet fresh;
        fresh.CloneCursor(ds);  // its index and filter, its view made now
        return ids(fresh);
    };
    const auto edit = [&](int id, int kod) {
        ASSERT_TRUE(ds.Locate("ID", id));
        ds.Edit();
        ds.FieldByName("KOD").SetAsInteger(kod);
        ds.Post();
        ASSERT_EQ(ds.ApplyUpdates(0), 0);
    };
    ASSERT_EQ(ids(ds), (QStringList{"1", "2", "3"}));
    edit(2, 21);
    EXPECT_EQ(ids(ds), (QStringList{"1", "3", "2"}));
    EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 2);
    edit(1, 11);
    EXPECT_EQ(ids(ds), (QStringList{"3", "1", "2"}));
    EXPECT_EQ(ids(ds), rebuilt());
    EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 1);
    EXPECT_EQ(ds.RecNo(), 2);

    // A new row's key and count come from the triggers.
    ds.Append();
    ds.FieldByName("NAME").SetAsString("Новиков");
    ds.Post();
    ASSERT_EQ(ds.ApplyUpdates(0), 0);
    EXPECT_EQ(ids(ds), (QStringList{"3", "101", "1", "2"}));
    EXPECT_EQ(ids(ds), rebuilt());
    EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 101);

    ds.SetFilter("EDITS < 2");
    ds.SetFiltered(true);
    edit(1, 12);
    EXPECT_EQ(ids(ds), (QStringList{"3", "101", "2"}));
    EXPECT_EQ(ids(ds), rebuilt());
    EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 2);  // the row now in its place

    // A change given up goes back where its values as read put it.
    ds.SetFiltered(false);
    ds.SetIndexFieldNames("KOD");
    const QStringList before = ids(ds);
    ASSERT_TRUE(ds.Locate("ID", 3));
    ds.Edit();
    ds.FieldByName("KOD").SetAsInteger(-5);  // the CHECK refuses it
    ds.Post();
    ASSERT_NE(ids(ds), before);
    ds.OnReconcileError = [](ClientDataSet &, const ReconcileError &, ReconcileAction &a) { a = ReconcileAction::Cancel; };
    EXPECT_EQ(ds.ApplyUpdates(-1), 1);
    EXPECT_EQ(ids(ds), before);
    EXPECT_EQ(ids(ds), rebuilt());
    EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 3);
    EXPECT_EQ(ds.ChangeCount(), 0);
}

TEST_F(ApplyUpdates, ParametersGoByNameOrByPosition)
{
    ClientDataSet ds;
    ds.SetConnection(&db);
    ds.SetCommandText("select ID from PERSON where KOD >= :P_LOW and KOD <= :P_HIGH order by ID");
    // Declared under other names: position decides.
    ds.Params().Clear();
    ds.Params().CreateParam(FieldType::Integer, "P_IDP").SetAsInteger(15);
    ds.Params().CreateParam(FieldType::Integer, "P_OTHER").SetAsInteger(30);
    ds.Open();
    EXPECT_EQ(ds.RecordCount(), 2);
    ds.Close();
    ds.SetCommandText("select ID from PERSON where KOD >= :P_LOW and KOD <= :P_HIGH order by ID");
    ds.Params().ParamByName("P_HIGH").SetAsInteger(10);
    ds.Params().ParamByName("P_LOW").SetAsInteger(0);
    ds.Open();
    EXPECT_EQ(ds.RecordCount(), 1);
    EXPECT_FALSE(db.inTransaction());
}

} // namespace
