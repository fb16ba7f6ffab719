/*
 * Runs connections, statements and transactions against a real database, a fresh copy for each
 * test. A test puts rows into ITEM, through RowBuilder or plain SQL, or calls the script's
 * procedures, then checks the values, column descriptions, counts or errors that come back. Where
 * it matters what is committed or still open, a second connection to the same copy looks from
 * outside. Updates run under a WritePermit, held directly or through byHand, while inserts run
 * without one.
 */
#include "platform/db/Connection.h"
#include "platform/db/testing/ByHand.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/db/WritePermit.h"
#include "platform/db/testing/RowBuilder.h"
#include "platform/db/testing/TestDatabase.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QTime>

using namespace platform::db;
using platform::db::testing::RowBuilder;

namespace {

class Db : public platform::db::testing::DatabaseTest {
protected:
    Db() : DatabaseTest(QStringLiteral(DB_TEST_SCRIPT)) {}

    // A second attachment to the same copy (same process, so embedded works).
    void openOther(Connection &other) { other.connect(database->params()); }
};

} // namespace

TEST_F(Db, ValuesRoundTripExactly)
{
    const QString cyr = QStringLiteral("Иванов Пётр «ёЁ»");
    // Steps of 7 pass through all 256 byte values, zero included, so a blob cut at a zero byte or
    // converted as text would not compare equal. At 100000 bytes it also exceeds the 65535 that
    // one blob segment can hold.
    QByteArray binary(100000, '\0');
    for (int i = 0; i < binary.size(); ++i)
        binary[i] = char(i * 7);
    const QString longMemo = QString(40000, QChar(0x0436));  // ж, longer than one segment
    const QDateTime ts(QDate(2024, 2, 29), QTime(23, 59, 58, 123));
    const QVariant id = RowBuilder(db, QStringLiteral("ITEM"))
                            .set(QStringLiteral("ID"), 0)
                            .set(QStringLiteral("NAME"), cyr)
                            .set(QStringLiteral("CODE"), QStringLiteral("аб"))
                            .set(QStringLiteral("AMOUNT"), QVariant::fromValue(Numeric(12345678901234567LL, 2)))
                            .set(QStringLiteral("PRICE"), QStringLiteral("12.5"))
                            .set(QStringLiteral("QTY"), 3)
                            .set(QStringLiteral("BIG"), Q_INT64_C(9000000000000000000))
                            .set(QStringLiteral("RATE"), 0.25)
                            .set(QStringLiteral("D"), QDate(1899, 12, 30))
                            .set(QStringLiteral("T"), QTime(7, 5, 3, 450))
                            .set(QStringLiteral("TS"), ts)
                            .set(QStringLiteral("FLAG"), true)
                            .set(QStringLiteral("NOTE"), longMemo + cyr)
                            .set(QStringLiteral("DATA"), binary)
                            .insertReturning(QStringLiteral("ID"));
    // The row was given ID 0 and comes back with 1: the database assigns the key itself, and
    // RETURNING reports the assigned one.
    ASSERT_EQ(id.toInt(), 1);

    const QueryResult r = db.query(QStringLiteral("SELECT * FROM ITEM"));
    ASSERT_EQ(r.rows.size(), 1);
    EXPECT_EQ(r.value(0, "NAME").toString(), cyr);
    EXPECT_EQ(r.value(0, "CODE").toString(), QStringLiteral("аб"));  // CHAR padding removed
    EXPECT_EQ(r.value(0, "AMOUNT").value<Numeric>().toString(), QStringLiteral("123456789012345.67"));
    // The text "12.5" went into a column with two decimals, so it returns as 1250 at scale 2, that
    // is 12.50.
    EXPECT_EQ(r.value(0, "PRICE").value<Numeric>(), Numeric(1250, 2));
    EXPECT_EQ(r.value(0, "QTY").toInt(), 3);
    EXPECT_EQ(r.value(0, "BIG").toLongLong(), Q_INT64_C(9000000000000000000));
    EXPECT_EQ(r.value(0, "RATE").toDouble(), 0.25);
    EXPECT_EQ(r.value(0, "D").toDate(), QDate(1899, 12, 30));
    EXPECT_EQ(r.value(0, "T").toTime(), QTime(7, 5, 3, 450));
    EXPECT_EQ(r.value(0, "TS").toDateTime(), ts);
    EXPECT_EQ(r.value(0, "FLAG").toBool(), true);
    EXPECT_EQ(r.value(0, "NOTE").toString(), longMemo + cyr);
    EXPECT_EQ(r.value(0, "DATA").toByteArray(), binary);
    // The text is stored in the database's own code page, one byte per letter.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT OCTET_LENGTH(NOTE) FROM ITEM")).toLongLong(),
              longMemo.size() + cyr.size());

    const QVector<ColumnInfo> &c = r.columns;
    // The scale is a count of decimals, 2 for AMOUNT, not the negative exponent that Firebird's
    // own descriptors use.
    const ColumnInfo &amount = c[r.indexOf(QStringLiteral("AMOUNT"))];
    EXPECT_EQ(amount.type, FieldType::Numeric);
    EXPECT_EQ(amount.scale, 2);
    EXPECT_EQ(amount.relation, QStringLiteral("ITEM"));
    EXPECT_EQ(c[r.indexOf(QStringLiteral("CODE"))].type, FieldType::FixedChar);
    EXPECT_EQ(c[r.indexOf(QStringLiteral("CODE"))].size, 5);
    EXPECT_EQ(c[r.indexOf(QStringLiteral("NAME"))].size, 40);
    EXPECT_EQ(c[r.indexOf(QStringLiteral("NOTE"))].type, FieldType::Memo);
    EXPECT_EQ(c[r.indexOf(QStringLiteral("DATA"))].type, FieldType::Blob);
    EXPECT_FALSE(c[r.indexOf(QStringLiteral("ID"))].nullable);
}

// A whole number goes to the column in its own width when it fits, else
// wider, and the engine scales or refuses it as a CAST would.
TEST_F(Db, WholeNumbersIntoNarrowAndScaledColumns)
{
    struct Case {
        const char *column;
        qint64 value;
        const char *stored;  // nullptr: refused
    };
    // Values sit at the edges of the columns: 32767 is the largest 16-bit number and 2147483647
    // the largest 32-bit one. PRICE keeps two decimals, so 30000000 would have to be stored as
    // 3000000000, more than 32 bits hold, and is refused.
    const Case cases[] = {
        {"QTY", -32768, "-32768"},   {"QTY", 32767, "32767"},     {"QTY", 70000, nullptr},
        {"ID", 2147483647, "2147483647"}, {"ID", Q_INT64_C(2147483648), nullptr},
        {"PRICE", 5, "5.00"},        {"PRICE", 30000000, nullptr}, {"AMOUNT", -7, "-7.00"},
        {"BIG", Q_INT64_C(-9000000000000000000), "-9000000000000000000"},
    };
    int id = 100;
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 = %2").arg(QLatin1String(c.column)).arg(c.value).toStdString());
        const QString column = QLatin1String(c.column);
        // For ID the tested value is the key itself and the only parameter. For another column the
        // row gets the next number, 101 for the first case, and the value goes into that column.
        const QString sql = column == QLatin1String("ID")
                                ? QStringLiteral("INSERT INTO ITEM (ID) VALUES (?)")
                                : QStringLiteral("INSERT INTO ITEM (ID, %1) VALUES (%2, ?)").arg(column).arg(++id);
        if (!c.stored) {
            EXPECT_THROW(db.execute(sql, Params{QVariant(c.value)}), Error);
            continue;
        }
        // The parameter is a 64-bit integer in every case, whatever the column's width, so the
        // fitting is left to the code under test.
        db.execute(sql, Params{QVariant(c.value)});
        const QString key = column == QLatin1String("ID") ? QString::number(c.value) : QString::number(id);
        // Read back as text made by the server, so the stored scale shows ("5.00" for 5) and the
        // client's own number conversion plays no part.
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT CAST(%1 AS VARCHAR(30)) FROM ITEM WHERE ID = %2").arg(column, key))
                      .toString(),
                  QLatin1String(c.stored));
    }
}

TEST_F(Db, RawTextIsTheClientsBytesWithoutACharsPadding)
{
    RowBuilder(db, QStringLiteral("ITEM")).set(QStringLiteral("ID"), 1).set(QStringLiteral("CODE"), QStringLiteral("аб")).insert();
    Transaction t(db);
    Statement st(t, QStringLiteral("SELECT CODE, NAME, QTY, CAST('a ' AS CHAR(2) CHARACTER SET OCTETS), "
                                   "CAST('' AS VARCHAR(3)) FROM ITEM"));
    st.execute();
    ASSERT_TRUE(st.fetchRaw());
    // The "?" stands in for a missing value, so an empty optional fails the comparison instead of
    // being dereferenced.
    EXPECT_EQ(st.rawText(0).value_or(QByteArrayView("?")), QByteArrayView(QStringLiteral("аб").toUtf8()));
    EXPECT_FALSE(st.rawText(1));  // NULL
    EXPECT_FALSE(st.rawText(2));  // not text
    EXPECT_EQ(st.rawText(3).value_or(QByteArrayView("?")), QByteArrayView("a "));  // OCTETS as stored, blank and all
    // An empty string is a value: the optional must be filled and its view empty, unlike the NULL
    // in column 1.
    ASSERT_TRUE(st.rawText(4));
    EXPECT_TRUE(st.rawText(4)->isEmpty());
    // The query has five columns, 0 to 4, so index 5 is past the end and gives nothing.
    EXPECT_FALSE(st.rawText(5));
}

TEST_F(Db, NullsAndParametersByNameAndPosition)
{
    RowBuilder(db, QStringLiteral("ITEM")).set(QStringLiteral("ID"), 5).set(QStringLiteral("NAME"), QVariant()).insert();
    RowBuilder(db, QStringLiteral("ITEM")).set(QStringLiteral("ID"), 6).set(QStringLiteral("QTY"), 6).insert();
    // The same name twice, by name.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM ITEM WHERE ID = :P_ID OR QTY = :P_ID"),
                        Params{{QStringLiteral("P_ID"), 6}})
                  .toInt(),
              1);
    // Names given by position, in order of first appearance.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM ITEM WHERE ID BETWEEN :LO AND :HI OR ID = :LO"),
                        Params{QVariant(5), QVariant(5)})
                  .toInt(),
              1);
    const QueryResult r = db.query(QStringLiteral("SELECT NAME, QTY FROM ITEM WHERE ID = ?"), Params{5});
    // NAME was set to NULL explicitly and QTY was left out of the INSERT; both must read as NULL.
    EXPECT_TRUE(r.rows.at(0).at(0).isNull());
    EXPECT_TRUE(r.rows.at(0).at(1).isNull());
    EXPECT_EQ(platform::db::testing::byHand(db, QStringLiteral("UPDATE ITEM SET QTY = 1")), 2);

    // A named parameter without a value is an error, and its text must tell which name was left
    // unfilled.
    try {
        db.query(QStringLiteral("SELECT * FROM ITEM WHERE ID = :MISSING"));
        FAIL();
    } catch (const Error &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("MISSING")));
    }
}

// An invalid date, time or timestamp is no moment at all: it is stored as
// NULL, not as the engine's day zero, whether the column was described as
// its own kind or the value goes to another.
TEST_F(Db, InvalidDatesAndTimesAreStoredAsNull)
{
    db.execute(QStringLiteral("INSERT INTO ITEM (ID, D, T, TS) VALUES (?, ?, ?, ?)"),
               Params{7, QDate(), QTime(), QDateTime()});
    const QueryResult r = db.query(QStringLiteral("SELECT D, T, TS FROM ITEM WHERE ID = 7"));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(r.rows.at(0).at(i).isNull()) << i;
    // IS NOT DISTINCT FROM matches NULL with NULL, where "=" would match no row. The count of 1
    // therefore shows that an invalid date is sent as NULL in a condition too.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM ITEM WHERE D IS NOT DISTINCT FROM ?"), Params{QDate()})
                  .toInt(),
              1);
}

// A reader fetching every row into one Row: a NULL after a value reads as
// NULL, and a row kept from an earlier fetch keeps its values.
TEST_F(Db, FetchIntoOneRowLeavesNothingOfTheRowBefore)
{
    RowBuilder(db, QStringLiteral("ITEM")).set(QStringLiteral("ID"), 1).set(QStringLiteral("NAME"), QStringLiteral("один"))
        .set(QStringLiteral("QTY"), 1).set(QStringLiteral("D"), QDate(2024, 3, 5)).insert();
    // Row 2 has nothing but its key, so whatever row 1 left in the shared Row would show in
    // columns 1 to 3. Row 3 fills NAME again but not QTY, which checks the change from NULL back
    // to a value.
    RowBuilder(db, QStringLiteral("ITEM")).set(QStringLiteral("ID"), 2).insert();
    RowBuilder(db, QStringLiteral("ITEM")).set(QStringLiteral("ID"), 3).set(QStringLiteral("NAME"), QStringLiteral("три")).insert();
    Statement st(db, QStringLiteral("SELECT ID, NAME, QTY, D FROM ITEM ORDER BY ID"));
    st.execute();
    Row row, kept;
    ASSERT_TRUE(st.fetch(row));
    kept = row;  // shares the values: the next fetch must not write into them
    ASSERT_TRUE(st.fetch(row));
    EXPECT_EQ(row.at(0).toInt(), 2);
    for (int i = 1; i < 4; ++i)
        EXPECT_TRUE(row.at(i).isNull()) << i;
    ASSERT_TRUE(st.fetch(row));
    EXPECT_EQ(row.at(1).toString(), QStringLiteral("три"));
    EXPECT_TRUE(row.at(2).isNull());
    // The fetch past the last row only reports the end; the copy taken after the first row must
    // still hold that row's values.
    EXPECT_FALSE(st.fetch(row));
    EXPECT_EQ(kept, (Row{1, QStringLiteral("один"), 1, QDate(2024, 3, 5)}));
}

// The count of changed rows is read from the engine only when asked for:
// it must still be the last execute's after its transaction has ended.
TEST_F(Db, RowsAffectedSurvivesTheEndOfItsTransaction)
{
    for (int id = 1; id <= 3; ++id)
        RowBuilder(db, QStringLiteral("ITEM")).set(QStringLiteral("ID"), id).set(QStringLiteral("QTY"), id).insert();
    const QString update = QStringLiteral("UPDATE ITEM SET NAME = 'x' WHERE QTY <= ?");
    // Held to the end of the test, so it covers the updates in all three blocks.
    const WritePermit hand("a test's own write");
    {
        // Own transaction, committed by the run.
        Statement st(db, update);
        st.execute(Params{2});
        EXPECT_EQ(st.rowsAffected(), 2);
        // No QTY is 0 or less, so the second run of the same statement must report 0 and not the 2
        // of the run before.
        st.execute(Params{0});
        EXPECT_EQ(st.rowsAffected(), 0);
    }
    {
        // The caller's transaction, ended before the count is asked.
        Transaction t(db);
        Statement st(t, update);
        st.execute(Params{3});
        t.commit();
        EXPECT_EQ(st.rowsAffected(), 3);
    }
    {
        Transaction t(db);
        Statement st(t, update);
        st.execute(Params{1});
        t.rollback();
        // The count tells what the execute changed, not what was kept: one row has QTY 1, and the
        // rollback does not bring the count to 0.
        EXPECT_EQ(st.rowsAffected(), 1);
    }
}

TEST_F(Db, QueryLeavesNoTransactionOpen)
{
    // The attachment's number, by which the watcher finds this connection's transactions below.
    const QVariant me = db.scalar(QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE"));
    db.query(QStringLiteral("SELECT * FROM COUNT_TO(3)"));
    // Only one of the three rows is read, so the end of the data cannot be what finishes the
    // transaction; close() has to do it.
    Statement partly(db, QStringLiteral("SELECT * FROM COUNT_TO(3)"));
    partly.execute();
    Row row;
    ASSERT_TRUE(partly.fetch(row));
    partly.close();

    Connection watcher;
    openOther(watcher);
    // Asked from another attachment, because a query on db would run in a transaction of its own
    // and be counted with the rest.
    EXPECT_EQ(watcher
                  .scalar(QStringLiteral("SELECT COUNT(*) FROM MON$TRANSACTIONS WHERE MON$ATTACHMENT_ID = ?"),
                          Params{me})
                  .toInt(),
              0);
}

TEST_F(Db, TransactionsStartWithTheirAccessIsolationAndLockTimeout)
{
    // Read committed record version (2), read-only or not, the connection's
    // lock timeout in seconds (-1: waits for good); 300 takes two bytes.
    struct Case {
        int timeout;
        Transaction::Access access;
        int readOnly, expectedTimeout;
    };
    const Case cases[] = {{10, Transaction::Access::ReadWrite, 0, 10},
                          {300, Transaction::Access::ReadOnly, 1, 300},
                          {0, Transaction::Access::ReadWrite, 0, -1}};
    for (const Case &c : cases) {
        ConnectionParams params = database->params();
        params.lockTimeoutSeconds = c.timeout;
        Connection other;
        other.connect(params);
        Transaction t(other, c.access);
        // CURRENT_TRANSACTION picks the row of the very transaction this statement runs in, so the
        // server itself tells which settings it was started with.
        Statement st(t, QStringLiteral("SELECT MON$ISOLATION_MODE, MON$READ_ONLY, MON$LOCK_TIMEOUT "
                                       "FROM MON$TRANSACTIONS WHERE MON$TRANSACTION_ID = CURRENT_TRANSACTION"));
        st.execute();
        Row row;
        ASSERT_TRUE(st.fetch(row));
        EXPECT_EQ(row.at(0).toInt(), 2) << c.timeout;
        EXPECT_EQ(row.at(1).toInt(), c.readOnly) << c.timeout;
        EXPECT_EQ(row.at(2).toInt(), c.expectedTimeout) << c.timeout;
        st.close();
        t.commit();
    }
}

TEST_F(Db, ProceduresAndReturningCommitWithoutCallerTransaction)
{
    const QueryResult sel = db.query(QStringLiteral("SELECT I, LABEL FROM COUNT_TO(:N)"), Params{{"N", 3}});
    ASSERT_EQ(sel.rows.size(), 3);
    EXPECT_EQ(sel.rows[2][1].toString(), QStringLiteral("n;3"));

    // A procedure's output values arrive as a result of one row, with the output parameter's name
    // as the column name.
    const QueryResult out = db.query(QStringLiteral("EXECUTE PROCEDURE ADD_ITEM(?)"), Params{QStringLiteral("x")});
    ASSERT_EQ(out.rows.size(), 1);
    EXPECT_EQ(out.value(0, QStringLiteral("NEW_ID")).toInt(), 1);
    // ADD_ITEM took key 1, so the next generated key is 2.
    EXPECT_EQ(db.scalar(QStringLiteral("INSERT INTO ITEM (ID) VALUES (0) RETURNING ID")).toInt(), 2);

    // Other attachments see committed rows only, so a count of 2 proves that the procedure call
    // and the INSERT with RETURNING were both committed without the caller starting a transaction.
    Connection other;
    openOther(other);
    EXPECT_EQ(other.scalar(QStringLiteral("SELECT COUNT(*) FROM ITEM")).toInt(), 2);
}

TEST_F(Db, InnerGuardJoinsAndOnlyTheOutermostDecides)
{
    {
        // The outer guard starts the transaction and the inner one finds it running. The inner
        // commit() therefore leaves it open, and the row is lost when the outer guard goes out of
        // scope without a commit, hence the count of 0.
        TransactionGuard outer(db);
        {
            TransactionGuard inner(db);
            EXPECT_FALSE(inner.ownsTransaction());
            db.execute(QStringLiteral("INSERT INTO ITEM (ID) VALUES (1)"));
            inner.commit();  // joins: nothing committed yet
        }
        EXPECT_TRUE(db.inTransaction());
        // outer leaves unfinished: rolled back
    }
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM ITEM")).toInt(), 0);

    {
        // With no guard around it, this one owns the transaction and its commit() is final; row 2
        // is the only one counted.
        TransactionGuard guard(db);
        db.execute(QStringLiteral("INSERT INTO ITEM (ID) VALUES (2)"));
        guard.commit();
    }
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM ITEM")).toInt(), 1);
}

TEST_F(Db, GeneratorSetInRolledBackTransactionKeepsItsValue)
{
    // Firebird generators stand outside transaction control: the rollback does not undo the 41,
    // and the next step gives 42.
    db.startTransaction();
    db.setGenerator(QStringLiteral("G_ITEM"), 41);
    db.rollback();
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT GEN_ID(G_ITEM, 1) FROM RDB$DATABASE")).toLongLong(), 42);
    // A generator name with anything more than a name in it must end in an Error.
    EXPECT_THROW(db.setGenerator(QStringLiteral("G_ITEM, 0) FROM RDB$DATABASE; --"), 1), Error);
}

TEST_F(Db, DatabaseErrorsCarryKindAndCodes)
{
    // The misspelt keyword makes the server refuse the statement with SQL code -104, its code for
    // a syntax error, and the message must quote the offending word. exceptionText() stays empty
    // because no user exception was raised.
    try {
        db.execute(QStringLiteral("SELEC 1 FROM RDB$DATABASE"));
        FAIL();
    } catch (const Error &e) {
        EXPECT_EQ(e.kindName(), QStringLiteral("EDatabaseError"));
        EXPECT_EQ(e.sqlCode(), -104);
        EXPECT_NE(e.gdsCode(), 0);
        EXPECT_TRUE(e.message().contains(QStringLiteral("SELEC")));
        EXPECT_TRUE(e.exceptionText().isEmpty());
    }
    // The failed execute had no caller's transaction around it and must not leave one open.
    EXPECT_FALSE(db.inTransaction());
    // A text that is not a number, for a number: the server refuses the conversion.
    EXPECT_THROW(db.execute(QStringLiteral("INSERT INTO ITEM (ID) VALUES (?)"), Params{QStringLiteral("x")}), Error);
}

TEST_F(Db, AUserExceptionCarriesItsOwnText)
{
    // Created without a caller's transaction, so it is committed by the time the block below
    // raises it. The blank before the closing quote is deliberate: trimming the text would make
    // the last comparison fail.
    db.execute(QStringLiteral("CREATE EXCEPTION E_REFUSED 'Нельзя: занято '"));
    try {
        db.execute(QStringLiteral("EXECUTE BLOCK AS BEGIN EXCEPTION E_REFUSED; END"));
        FAIL();
    } catch (const Error &e) {
        // The message keeps the server's whole status text; the exception's
        // own words come alone, trailing blank included.
        EXPECT_TRUE(e.message().contains(QStringLiteral("E_REFUSED")));
        EXPECT_EQ(e.exceptionText(), QStringLiteral("Нельзя: занято "));
    }
}
