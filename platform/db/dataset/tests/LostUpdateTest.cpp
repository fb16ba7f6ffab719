// Two users on one database, each with the same rows read into a dataset:
// a row the other changed or deleted since it was read is refused, never
// overwritten. Embedded, and through the server of VELLOR_TEST_FB_SERVER.
#include "platform/db/Connection.h"
#include "platform/db/testing/ByHand.h"
#include "platform/db/Errors.h"
#include "platform/db/RowWrite.h"
#include "platform/db/WritePermit.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/testing/TestDatabase.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QScopeGuard>
#include <QUuid>

using namespace platform::db;
namespace dbt = platform::db::testing;

namespace {

enum class Path { Embedded, Server };

class LostUpdate : public ::testing::TestWithParam<Path> {
protected:
    void SetUp() override
    {
        if (GetParam() == Path::Embedded) {
            local = std::make_unique<dbt::TestDatabase>(QStringLiteral(DATASET_TEST_SCRIPT));
            params = local->params(1);
        } else {
            const QString server = qEnvironmentVariable("VELLOR_TEST_FB_SERVER");
            if (server.isEmpty())
                GTEST_SKIP() << "VELLOR_TEST_FB_SERVER is not set";
            // A copy the server (its own system user) may write.
            serverFile = QStringLiteral("/tmp/vellor-lost-%1.fdb").arg(QUuid::createUuid().toString(QUuid::Id128));
            ASSERT_TRUE(QFile::copy(dbt::templateDatabase(QStringLiteral(DATASET_TEST_SCRIPT)), serverFile));
            QFile::setPermissions(serverFile, QFileDevice::Permissions(0x6666));
            params.server = server;
            params.database = serverFile;
            params.password = qEnvironmentVariable("VELLOR_FB_PASSWORD", QStringLiteral("masterkey"));
            params.lockTimeoutSeconds = 1;
        }
        a.connect(params);
        b.connect(params);
        for (auto [ds, c] : {std::pair{&dsA, &a}, std::pair{&dsB, &b}}) {
            ds->SetConnection(c);
            ds->SetCommandText(QStringLiteral("select * from PERSON order by ID"));
            ds->Open();
            ClientDataSet *own = ds; // clang before 16 cannot capture a structured binding
            ds->OnReconcileError = [this, own](ClientDataSet &, const ReconcileError &e, ReconcileAction &) {
                (own == &dsA ? refusedA : refusedB) << e;
            };
        }
    }
    void TearDown() override
    {
        dsA.Close();
        dsB.Close();
        a.disconnect();
        b.disconnect();
        if (!serverFile.isEmpty())
            QFile::remove(serverFile);
    }

    static void edit(ClientDataSet &ds, int id, const char *field, const QVariant &value)
    {
        ASSERT_TRUE(ds.Locate(QStringLiteral("ID"), id));
        ds.Edit();
        ds.FieldByName(QString::fromLatin1(field)).SetValue(value);
        ds.Post();
    }
    QVariant stored(const QString &column, int id)
    {
        Connection c;
        c.connect(params);
        return c.scalar(QStringLiteral("select %1 from PERSON where ID = ?").arg(column), Params{id});
    }
    // The refusal is the apply's own finding (no row as read), not a lock
    // the other connection still held.
    // Changed or gone, as the row's key finds it.
    static void expectRefusedAsChanged(const QVector<ReconcileError> &refused, const char *text = kRowChangedText)
    {
        ASSERT_EQ(refused.size(), 1);
        EXPECT_EQ(refused[0].className, QStringLiteral("EUpdateError"));
        EXPECT_EQ(refused[0].message, QString::fromUtf8(text));
        EXPECT_EQ(refused[0].sqlCode, 0);
    }

    std::unique_ptr<dbt::TestDatabase> local;
    QString serverFile;
    ConnectionParams params;
    Connection a{QStringLiteral("A")};
    Connection b{QStringLiteral("B")};
    ClientDataSet dsA, dsB;
    QVector<ReconcileError> refusedA, refusedB;
};

TEST_P(LostUpdate, SameFieldSavedByBothRefusesTheSecondAndKeepsItsEdits)
{
    edit(dsA, 1, "NAME", QStringLiteral("Петренко"));
    edit(dsB, 1, "NAME", QStringLiteral("Павленко"));
    ASSERT_EQ(dsA.ApplyUpdates(-1), 0);

    EXPECT_EQ(dsB.ApplyUpdates(-1), 1);
    expectRefusedAsChanged(refusedB);
    EXPECT_EQ(stored(QStringLiteral("NAME"), 1).toString(), QStringLiteral("Петренко"));
    // B's edit is still there to be looked at or redone.
    EXPECT_EQ(dsB.ChangeCount(), 1);
    EXPECT_EQ(dsB.FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("Павленко"));
    EXPECT_FALSE(b.inTransaction());

    // Re-read and redo: the save goes through against the fresh row.
    dsB.CancelUpdates();
    dsB.Refresh();
    edit(dsB, 1, "NAME", QStringLiteral("Павленко"));
    EXPECT_EQ(dsB.ApplyUpdates(-1), 0);
    EXPECT_EQ(stored(QStringLiteral("NAME"), 1).toString(), QStringLiteral("Павленко"));

    // A saves twice in a row: the second compares with what the first
    // brought back (the trigger's EDITS counter), so it is no conflict.
    dsA.CancelUpdates();
    dsA.Refresh();
    edit(dsA, 1, "KOD", 11);
    ASSERT_EQ(dsA.ApplyUpdates(-1), 0);
    edit(dsA, 1, "KOD", 12);
    EXPECT_EQ(dsA.ApplyUpdates(-1), 0);
    EXPECT_TRUE(refusedA.isEmpty());
    EXPECT_EQ(stored(QStringLiteral("KOD"), 1).toInt(), 12);
}

TEST_P(LostUpdate, RowDeletedByTheOtherIsRefusedForUpdateAndDelete)
{
    ASSERT_TRUE(dsA.Locate(QStringLiteral("ID"), 2));
    dsA.Delete();
    ASSERT_TRUE(dsA.Locate(QStringLiteral("ID"), 3));
    dsA.Delete();
    ASSERT_EQ(dsA.ApplyUpdates(-1), 0);

    edit(dsB, 2, "KOD", 21);
    EXPECT_EQ(dsB.ApplyUpdates(-1), 1);
    expectRefusedAsChanged(refusedB, kRowGoneText);
    EXPECT_EQ(dsB.ChangeCount(), 1);

    refusedB.clear();
    dsB.CancelUpdates();
    ASSERT_TRUE(dsB.Locate(QStringLiteral("ID"), 3));
    dsB.Delete();
    EXPECT_EQ(dsB.ApplyUpdates(-1), 1);
    expectRefusedAsChanged(refusedB, kRowGoneText);
    EXPECT_EQ(stored(QStringLiteral("count(*)"), 3).toInt(), 0);

    // A row changed by A cannot be deleted by B on what B read either.
    refusedA.clear();
    refusedB.clear();
    dsB.CancelUpdates();
    edit(dsA, 1, "KOD", 15);
    ASSERT_EQ(dsA.ApplyUpdates(-1), 0);
    ASSERT_TRUE(dsB.Locate(QStringLiteral("ID"), 1));
    dsB.Delete();
    EXPECT_EQ(dsB.ApplyUpdates(-1), 1);
    expectRefusedAsChanged(refusedB);
    EXPECT_EQ(stored(QStringLiteral("KOD"), 1).toInt(), 15);
}

// A row refused for the other's change is read again on its own, through
// the statement's parameters: it shows what the other stored (its
// calculated value too), its pending edit and unapplied change are gone,
// another row keeps its change, and its next change is written. A row the
// other deleted is not found and stays as it was.
TEST_P(LostUpdate, RowReadAgainTakesWhatTheOtherStoredAndIsWrittenOverIt)
{
    dsB.Close();
    dsB.SetCommandText(QStringLiteral("select * from PERSON where ID >= :P_FROM order by ID"));
    dsB.Params()[0].SetAsInteger(2);
    dsB.AddCalculatedField(QStringLiteral("SHOWN"), FieldType::String, 60);
    dsB.OnCalcFields = [](ClientDataSet &ds) {
        ds.FieldByName(QStringLiteral("SHOWN"))
            .SetAsString(ds.FieldByName(QStringLiteral("NAME")).AsString() + QLatin1Char('/')
                         + ds.FieldByName(QStringLiteral("KOD")).AsString());
    };
    dsB.Open();
    edit(dsA, 2, "NAME", QStringLiteral("Петрищев"));
    edit(dsA, 2, "KOD", 24);
    ASSERT_EQ(dsA.ApplyUpdates(-1), 0);

    edit(dsB, 2, "KOD", 21);
    ASSERT_EQ(dsB.ApplyUpdates(-1), 1);
    edit(dsB, 3, "KOD", 31);
    ASSERT_TRUE(dsB.Locate(QStringLiteral("ID"), 2));
    dsB.Edit();
    dsB.FieldByName(QStringLiteral("BORN")).SetAsDate(QDate(1999, 1, 1));

    ASSERT_TRUE(dsB.RefreshRecord(QStringLiteral("ID")));
    EXPECT_EQ(dsB.State(), DataSetState::Browse);
    EXPECT_EQ(dsB.FieldByName(QStringLiteral("ID")).AsInteger(), 2);
    EXPECT_EQ(dsB.FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("Петрищев"));
    EXPECT_EQ(dsB.FieldByName(QStringLiteral("KOD")).AsInteger(), 24);
    EXPECT_TRUE(dsB.FieldByName(QStringLiteral("BORN")).IsNull());
    EXPECT_EQ(dsB.FieldByName(QStringLiteral("EDITS")).AsInteger(), 1);
    EXPECT_EQ(dsB.FieldByName(QStringLiteral("SHOWN")).AsString(), QStringLiteral("Петрищев/24"));
    EXPECT_EQ(dsB.RecordCount(), 2);
    EXPECT_EQ(dsB.ChangeCount(), 1);

    refusedB.clear();
    edit(dsB, 2, "KOD", 22);
    EXPECT_EQ(dsB.ApplyUpdates(-1), 0);
    EXPECT_TRUE(refusedB.isEmpty());
    EXPECT_EQ(stored(QStringLiteral("KOD"), 2).toInt(), 22);
    EXPECT_EQ(stored(QStringLiteral("NAME"), 2).toString(), QStringLiteral("Петрищев"));
    EXPECT_EQ(stored(QStringLiteral("KOD"), 3).toInt(), 31);

    platform::db::testing::byHand(a, QStringLiteral("delete from PERSON where ID = 3"));
    ASSERT_TRUE(dsB.Locate(QStringLiteral("ID"), 3));
    EXPECT_FALSE(dsB.RefreshRecord(QStringLiteral("ID")));
    EXPECT_EQ(dsB.FieldByName(QStringLiteral("KOD")).AsInteger(), 31);
    EXPECT_EQ(dsB.RecordCount(), 2);
}

// A save sends and compares the columns it changes, nothing else: a row
// holding a megabyte of text saved for one field sends neither the text nor
// a compare of it, and takes back only what the table's trigger sets. The
// other's change of a column B did not edit stays; of one B edited, B is
// refused.
TEST_P(LostUpdate, ASaveSendsAndComparesOnlyTheColumnsItChanged)
{
    const QString big = QString(1 << 20, QLatin1Char('z'));
    platform::db::testing::byHand(a, QStringLiteral("update PERSON set NOTE = ? where ID = 1"), {big});
    for (ClientDataSet *ds : {&dsA, &dsB}) {
        ds->Close();
        ds->Open();
    }
    QStringList sent;
    qsizetype largest = 0;
    platform::db::testing::watchPermittedWrites([&](const platform::db::testing::PermittedWrite &w) {
        sent << w.sql;
        for (const QVariant &v : w.values)
            largest = std::max(largest, v.toString().size());
    });
    const auto unwatch = qScopeGuard([] { platform::db::testing::watchPermittedWrites({}); });

    edit(dsA, 1, "NAME", QStringLiteral("Петренко"));
    ASSERT_EQ(dsA.ApplyUpdates(-1), 0);
    edit(dsB, 1, "BORN", QDate(2001, 2, 4));
    ASSERT_EQ(dsB.ApplyUpdates(-1), 0);
    EXPECT_TRUE(refusedB.isEmpty());
    ASSERT_EQ(sent.size(), 2);
    EXPECT_FALSE(sent[1].contains(QLatin1String("NOTE"))) << sent[1].toStdString();
    EXPECT_FALSE(sent[1].contains(QLatin1String("NAME"))) << sent[1].toStdString();
    EXPECT_TRUE(sent[1].contains(QLatin1String("\"BORN\" = ?"))) << sent[1].toStdString();
    EXPECT_TRUE(sent[1].endsWith(QLatin1String(" RETURNING \"EDITS\""))) << sent[1].toStdString();
    EXPECT_LT(largest, 100);
    EXPECT_EQ(stored(QStringLiteral("NAME"), 1).toString(), QStringLiteral("Петренко"));
    EXPECT_EQ(stored(QStringLiteral("BORN"), 1).toDate(), QDate(2001, 2, 4));
    EXPECT_EQ(stored(QStringLiteral("NOTE"), 1).toString(), big);
    // B's next save compares with the counter the trigger set.
    EXPECT_EQ(dsB.FieldByName(QStringLiteral("EDITS")).AsInteger(), 3);

    // A column B edits that A changed meanwhile refuses B's save.
    edit(dsA, 1, "KOD", 15);
    ASSERT_EQ(dsA.ApplyUpdates(-1), 0);
    edit(dsB, 1, "KOD", 16);
    EXPECT_EQ(dsB.ApplyUpdates(-1), 1);
    expectRefusedAsChanged(refusedB);
    EXPECT_EQ(stored(QStringLiteral("KOD"), 1).toInt(), 15);
}

// A long text is compared by content like any column: the other's text
// is neither written over nor put back, whichever column B saves.
TEST_P(LostUpdate, ALongTextTheOtherChangedRefusesTheSave)
{
    platform::db::testing::byHand(a, QStringLiteral("update PERSON set NOTE = ? where ID in (1, 2)"),
              {QString(40000, QLatin1Char('a')) + QStringLiteral("заметка")});
    for (ClientDataSet *ds : {&dsA, &dsB}) {
        ds->Close();
        ds->Open();
    }
    // Desk B reads no column the trigger changes: only the text can refuse it.
    dsB.Close();
    dsB.SetCommandText(QStringLiteral("select ID, NAME, KOD, NOTE from PERSON order by ID"));
    dsB.Open();
    const QString mine = QString(40000, QLatin1Char('a')) + QStringLiteral("заметкА");
    edit(dsA, 1, "NOTE", mine);
    edit(dsA, 2, "NOTE", mine);
    ASSERT_EQ(dsA.ApplyUpdates(-1), 0);
    edit(dsB, 1, "NOTE", QStringLiteral("другая заметка"));
    edit(dsB, 2, "KOD", 23);
    EXPECT_EQ(dsB.ApplyUpdates(-1), 1);
    EXPECT_EQ(stored(QStringLiteral("NOTE"), 1).toString(), mine);
    // B did not write the text of row 2: it stays A's, B's code is stored.
    EXPECT_EQ(stored(QStringLiteral("NOTE"), 2).toString(), mine);
    EXPECT_EQ(stored(QStringLiteral("KOD"), 2).toInt(), 23);
    // Read again, the same text matches and the save goes through.
    refusedB.clear();
    dsB.CancelUpdates();
    dsB.Close();
    dsB.Open();
    edit(dsB, 1, "KOD", 11);
    EXPECT_EQ(dsB.ApplyUpdates(-1), 0);
    EXPECT_TRUE(refusedB.isEmpty());
}

TEST_P(LostUpdate, ValuesAsReadMatchExactlyWithNullsAndFractions)
{
    // Values the database holds more finely than they are read (a tenth of
    // a millisecond), exact NUMERICs, NULLs and trailing blanks: a save
    // that writes over them after such a read is no conflict.
    platform::db::testing::byHand(a, QStringLiteral("update PERSON set AMOUNT = 0.01, BORN = NULL, NAME = 'Иванов  ' where ID = 1"));
    platform::db::testing::byHand(a, QStringLiteral("update PERSON set AMOUNT = NULL where ID = 2"));
    a.execute(QStringLiteral("alter table PERSON add SEEN TIMESTAMP"));
    platform::db::testing::byHand(a, QStringLiteral("update PERSON set SEEN = CAST('2024-03-05 10:11:12.3456' AS TIMESTAMP)"));
    dsB.Close();
    dsB.SetCommandText(QStringLiteral("select ID, NAME, KOD, BORN, AMOUNT, SEEN from PERSON order by ID"));
    dsB.Open();
    const QDateTime seen(QDate(2024, 3, 6), QTime(9, 0));
    edit(dsB, 1, "NAME", QStringLiteral("Иванова"));
    edit(dsB, 1, "AMOUNT", QVariant::fromValue(Numeric(2, 2)));
    edit(dsB, 1, "BORN", QDate(2001, 1, 1));
    edit(dsB, 1, "SEEN", seen);
    edit(dsB, 2, "AMOUNT", QVariant::fromValue(Numeric(100, 2)));
    edit(dsB, 3, "SEEN", seen);
    EXPECT_EQ(dsB.ApplyUpdates(-1), 0);
    EXPECT_TRUE(refusedB.isEmpty());
    EXPECT_EQ(stored(QStringLiteral("NAME"), 1).toString(), QStringLiteral("Иванова"));
    EXPECT_EQ(stored(QStringLiteral("AMOUNT"), 2).value<Numeric>(), Numeric(100, 2));
    EXPECT_EQ(stored(QStringLiteral("SEEN"), 3).toDateTime(), seen);

    // A change of the finer part alone is still seen.
    platform::db::testing::byHand(a, QStringLiteral("update PERSON set SEEN = CAST('2024-03-06 09:00:00.0010' AS TIMESTAMP) where ID = 1"));
    edit(dsB, 1, "SEEN", seen.addDays(1));
    EXPECT_EQ(dsB.ApplyUpdates(-1), 1);
    expectRefusedAsChanged(refusedB);
}

INSTANTIATE_TEST_SUITE_P(, LostUpdate, ::testing::Values(Path::Embedded, Path::Server),
                         [](const ::testing::TestParamInfo<Path> &i) {
                             return std::string(i.param == Path::Embedded ? "Embedded" : "Server");
                         });

} // namespace
