// Statements kept prepared per attachment: reused by SQL text, never run
// again after a reconnection or a structure change, and the input messages
// built once per kind of values still carry every value exactly.
#include "platform/db/Connection.h"
#include "platform/db/testing/ByHand.h"
#include "platform/db/ScriptRunner.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/db/testing/TestDatabase.h"

#include <gtest/gtest.h>

#include <QDate>

using namespace platform::db;

namespace {

class KeptStatements : public platform::db::testing::DatabaseTest {
protected:
    KeptStatements() : DatabaseTest(QStringLiteral(DB_TEST_SCRIPT)) {}

    int columnCount(const QString &sql) { return int(db.query(sql).columns.size()); }
};

const QString kSelectAll = QStringLiteral("SELECT * FROM ITEM");

} // namespace

TEST_F(KeptStatements, OneTextIsPreparedOnceAndDdlDropsIt)
{
    const int before = columnCount(kSelectAll);
    const int kept = db.keptStatements();
    EXPECT_EQ(columnCount(kSelectAll), before);
    EXPECT_EQ(db.keptStatements(), kept);  // taken from the cache and put back

    // A column added through this connection: the kept "SELECT *" must not
    // answer with the old row shape.
    db.execute(QStringLiteral("ALTER TABLE ITEM ADD EXTRA1 INTEGER"));
    EXPECT_EQ(columnCount(kSelectAll), before + 1);

    // DDL inside a caller's transaction takes effect at its commit: a
    // statement prepared in between is not kept past it.
    db.startTransaction();
    db.execute(QStringLiteral("ALTER TABLE ITEM ADD EXTRA2 INTEGER"));
    columnCount(kSelectAll);
    db.commit();
    EXPECT_EQ(columnCount(kSelectAll), before + 2);

    // The script runner's DDL as well.
    ScriptRunner(db).run(QStringLiteral("ALTER TABLE ITEM ADD EXTRA3 INTEGER;"));
    EXPECT_EQ(columnCount(kSelectAll), before + 3);
}

TEST_F(KeptStatements, AStatementHeldAcrossAReconnectionIsPreparedAgain)
{
    db.execute(QStringLiteral("INSERT INTO ITEM (ID, NAME) VALUES (0, 'one')"));
    Statement held(db, QStringLiteral("SELECT NAME FROM ITEM WHERE ID = ?"));
    Row row;
    held.execute(Params{1});
    ASSERT_TRUE(held.fetch(row));
    held.close();

    // Another attachment changes the table while this one is away.
    db.disconnect();
    EXPECT_EQ(db.keptStatements(), 0);
    {
        Connection other;
        other.connect(database->params());
        other.execute(QStringLiteral("ALTER TABLE ITEM ALTER NAME TYPE VARCHAR(60)"));
        platform::db::testing::byHand(other, QStringLiteral("UPDATE ITEM SET NAME = 'two' WHERE ID = 1"));
    }
    db.connect();
    held.execute(Params{1});
    ASSERT_TRUE(held.fetch(row));
    EXPECT_EQ(row.at(0).toString(), QStringLiteral("two"));
    EXPECT_EQ(held.columns().at(0).size, 60);
    held.close();
}

TEST_F(KeptStatements, InputMessagesFollowTheKindsOfTheValues)
{
    // One statement, values of changing kinds and lengths in turn: a message
    // built for one kind must never carry another.
    Statement st(db, QStringLiteral("SELECT CAST(? AS VARCHAR(200)), CAST(? AS NUMERIC(18,2)) FROM RDB$DATABASE"));
    struct Case {
        QVariant text, number;
        QString expectedText, expectedNumber;
    };
    const Case cases[] = {
        {QStringLiteral("короткий"), 5, QStringLiteral("короткий"), QStringLiteral("5.00")},
        {QString(150, QChar(0x0436)), QVariant::fromValue(Numeric(1234, 2)), QString(150, QChar(0x0436)),
         QStringLiteral("12.34")},
        {QVariant(), QStringLiteral("7.5"), QString(), QStringLiteral("7.50")},
        {42, QVariant(), QStringLiteral("42"), QString()},
        {QDate(2024, 3, 5), 1.25, QStringLiteral("2024-03-05"), QStringLiteral("1.25")},
        {QStringLiteral("снова"), 3, QStringLiteral("снова"), QStringLiteral("3.00")},
    };
    for (const Case &c : cases) {
        st.execute(Params{c.text, c.number});
        Row row;
        ASSERT_TRUE(st.fetch(row));
        st.close();
        EXPECT_EQ(row.at(0).toString(), c.expectedText);
        EXPECT_EQ(row.at(1).isNull() ? QString() : row.at(1).value<Numeric>().toString(), c.expectedNumber);
    }
    // Too long for any message: refused, and the statement still works.
    EXPECT_THROW(st.execute(Params{QString(40000, QLatin1Char('x')), 1}), Error);
    st.execute(Params{QStringLiteral("да"), 1});
    Row row;
    ASSERT_TRUE(st.fetch(row));
    EXPECT_EQ(row.at(0).toString(), QStringLiteral("да"));
    st.close();
}

TEST_F(KeptStatements, AColumnWidenedByAnotherAttachmentPreparesTheKeptStatementAgain)
{
    // Statements this attachment keeps prepared; another one then widens a
    // column they read or write, which they still describe at the old
    // width. Each runs again by its text and must give and take the longer
    // values as a fresh statement would, also inside a caller's transaction.
    db.execute(QStringLiteral("INSERT INTO ITEM (ID, NAME) VALUES (1, 'short')"));
    const QString selectName = QStringLiteral("SELECT NAME FROM ITEM WHERE ID = ?");
    const QString selectAll = QStringLiteral("SELECT ID, NAME FROM ITEM ORDER BY ID");
    const QString insert = QStringLiteral("INSERT INTO ITEM (ID, NAME) VALUES (?, ?)");
    EXPECT_EQ(db.scalar(selectName, Params{1}).toString(), QStringLiteral("short"));
    EXPECT_EQ(db.query(selectAll).rows.size(), 1);
    db.execute(insert, Params{2, QStringLiteral("two")});
    const int kept = db.keptStatements();
    ASSERT_GE(kept, 3);

    const QString longName = QStringLiteral("Наименование длиной больше сорока знаков, с запасом");
    {
        Connection other;
        other.connect(database->params());
        other.execute(QStringLiteral("ALTER TABLE ITEM ALTER NAME TYPE VARCHAR(80)"));
        platform::db::testing::byHand(other, QStringLiteral("UPDATE ITEM SET NAME = ? WHERE ID = 1"), Params{longName});
    }
    EXPECT_EQ(db.keptStatements(), kept);  // nothing told this attachment

    EXPECT_EQ(db.scalar(selectName, Params{1}).toString(), longName);
    EXPECT_EQ(db.execute(insert, Params{3, longName}), 1);
    db.startTransaction();
    const QueryResult r = db.query(selectAll);
    db.commit();
    ASSERT_EQ(r.rows.size(), 3);
    EXPECT_EQ(r.rows[0].at(1).toString(), longName);
    EXPECT_EQ(r.rows[2].at(1).toString(), longName);

    // A value too long for the new width fails as before, changing nothing.
    EXPECT_THROW(db.execute(insert, Params{4, QString(81, QLatin1Char('x'))}), Error);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM ITEM")).toInt(), 3);
}

TEST_F(KeptStatements, ASelectOfItsOwnReadsReadOnlyWhileSelectsThatWriteStillWrite)
{
    // A plain select outside a caller's transaction runs in a read-only one,
    // whose start and commit write nothing; inside a caller's, in that one.
    const QString readOnly = QStringLiteral(
        "SELECT MON$READ_ONLY FROM MON$TRANSACTIONS WHERE MON$TRANSACTION_ID = CURRENT_TRANSACTION");
    EXPECT_EQ(db.scalar(readOnly).toInt(), 1);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT GEN_ID(G_ITEM, 1) FROM RDB$DATABASE")).toInt(), 1);
    db.startTransaction();
    EXPECT_EQ(db.scalar(readOnly).toInt(), 0);
    db.commit();

    // A selectable procedure that inserts, known when the names are read,
    // and one another attachment makes afterwards: both write and commit.
    ScriptRunner(db).run(QStringLiteral(
        "SET TERM ^ ;\n"
        "CREATE PROCEDURE PUT_ITEM (P_ID INTEGER) RETURNS (R INTEGER) AS BEGIN\n"
        "  INSERT INTO ITEM (ID, NAME) VALUES (:P_ID, 'put'); R = P_ID; SUSPEND; END^\n"
        "SET TERM ; ^\n"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT R FROM PUT_ITEM(?)"), Params{10}).toInt(), 10);
    EXPECT_EQ(db.scalar(readOnly).toInt(), 1);  // the names are read now
    {
        Connection other;
        other.connect(database->params());
        ScriptRunner(other).run(QStringLiteral(
            "SET TERM ^ ;\n"
            "CREATE PROCEDURE PUT_LATER (P_ID INTEGER) RETURNS (R INTEGER) AS BEGIN\n"
            "  INSERT INTO ITEM (ID, NAME) VALUES (:P_ID, 'later'); R = P_ID; SUSPEND; END^\n"
            "SET TERM ; ^\n"));
    }
    EXPECT_EQ(db.scalar(QStringLiteral("select r from put_later(?)"), Params{11}).toInt(), 11);
    Connection other;
    other.connect(database->params());
    EXPECT_EQ(other.scalar(QStringLiteral("SELECT COUNT(*) FROM ITEM WHERE ID IN (10, 11)")).toInt(), 2);
}

TEST_F(KeptStatements, AKeptStatementRunsInEachTransactionItIsGiven)
{
    // Kept from one transaction to the next (as a cursor move keeps its
    // reads): each run sees what was committed before its transaction
    // began, a cursor left open is closed when it moves on, and another
    // connection's transaction is refused.
    db.execute(QStringLiteral("INSERT INTO ITEM (ID, NAME) VALUES (1, 'one')"));
    db.execute(QStringLiteral("INSERT INTO ITEM (ID, NAME) VALUES (2, 'two')"));
    Statement kept(db, QStringLiteral("SELECT NAME FROM ITEM WHERE ID >= ? ORDER BY ID"));
    Row row;
    {
        Transaction t(db, Transaction::Access::ReadOnly);
        kept.runIn(t);
        kept.execute(Params{1});
        ASSERT_TRUE(kept.fetch(row));  // the second row left unread
        EXPECT_EQ(row.at(0).toString(), QStringLiteral("one"));
        kept.runIn(t);
        t.commit();
    }
    Connection other;
    other.connect(database->params());
    platform::db::testing::byHand(other, QStringLiteral("UPDATE ITEM SET NAME = 'uno' WHERE ID = 1"));

    Transaction t(db, Transaction::Access::ReadOnly);
    kept.runIn(t);
    kept.execute(Params{1});
    QStringList names;
    while (kept.fetch(row))
        names << row.at(0).toString();
    EXPECT_EQ(names, (QStringList{QStringLiteral("uno"), QStringLiteral("two")}));
    t.commit();

    Transaction foreign(other, Transaction::Access::ReadOnly);
    EXPECT_THROW(kept.runIn(foreign), Error);
}

TEST_F(KeptStatements, AKeptStatementLetsAStructureChangeThroughItsConnectionPass)
{
    // Between its runs it holds nothing that a DROP of an index it reads
    // through would find in use.
    db.execute(QStringLiteral("CREATE INDEX ITEM_NAME_KEPT ON ITEM (NAME)"));
    db.execute(QStringLiteral("INSERT INTO ITEM (ID, NAME) VALUES (1, 'one')"));
    Statement kept(db, QStringLiteral("SELECT ID FROM ITEM WHERE NAME = ?"));
    const auto read = [&] {
        Transaction t(db, Transaction::Access::ReadOnly);
        kept.runIn(t);
        kept.execute(Params{QStringLiteral("one")});
        Row row;
        EXPECT_TRUE(kept.fetch(row));
        EXPECT_FALSE(kept.fetch(row));
        t.commit();
    };
    read();
    EXPECT_NO_THROW(db.execute(QStringLiteral("DROP INDEX ITEM_NAME_KEPT")));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'ITEM_NAME_KEPT'"))
                  .toInt(),
              0);
    read();
}

// A kept savepoint statement still sets, undoes and releases its savepoint
// each time it runs again, in one transaction and the next.
TEST_F(KeptStatements, SavepointsAreKeptAndStillWork)
{
    const auto count = [this] { return db.scalar(QStringLiteral("SELECT COUNT(*) FROM ITEM")).toInt(); };
    const int before = count();
    for (int round = 0; round < 2; ++round) {
        TransactionGuard guard(db);
        const int kept = db.keptStatements();
        db.execute(QStringLiteral("SAVEPOINT KEPT_TEST"));
        EXPECT_EQ(db.keptStatements(), round == 0 ? kept + 1 : kept);  // kept once, then taken and put back
        db.execute(QStringLiteral("INSERT INTO ITEM (ID, NAME) VALUES (?, 'undone')"), {100 + round});
        db.execute(QStringLiteral("ROLLBACK TO SAVEPOINT KEPT_TEST"));
        db.execute(QStringLiteral("SAVEPOINT KEPT_TEST"));
        db.execute(QStringLiteral("INSERT INTO ITEM (ID, NAME) VALUES (?, 'kept')"), {200 + round});
        db.execute(QStringLiteral("RELEASE SAVEPOINT KEPT_TEST"));
        guard.commit();
        EXPECT_EQ(count(), before + round + 1);
    }
}
