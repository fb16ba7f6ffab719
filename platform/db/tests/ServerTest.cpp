/*
 * Runs a database through its whole life on a real Firebird server: create, reconnect, query,
 * count changed rows, drop. Both tests take the server from the environment and skip when it is
 * unset, so a machine without one still passes. The second test asks only how a refused login is
 * reported.
 */
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/db/WritePermit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QUuid>

using namespace platform::db;

// The network path: through the server named by VELLOR_TEST_FB_SERVER.
TEST(Server, CreatesConnectsQueriesAndDropsThroughTheServer)
{
    const QString server = qEnvironmentVariable("VELLOR_TEST_FB_SERVER");
    if (server.isEmpty())
        GTEST_SKIP() << "VELLOR_TEST_FB_SERVER is not set";
    ConnectionParams p;
    p.server = server;
    // The server writes it as its own user, in a folder it may write.
    p.database = QStringLiteral("/tmp/vellor-net-%1.fdb").arg(QUuid::createUuid().toString(QUuid::Id128));
    p.password = qEnvironmentVariable("VELLOR_FB_PASSWORD", QStringLiteral("masterkey"));

    Connection c(QStringLiteral("STAT_MAIN"));
    c.createDatabase(p);
    // Drops the file even when a check below fails.
    struct Dropper {
        Connection &c;
        ~Dropper()
        {
            // An exception leaving a destructor ends the process, so a failed drop is swallowed
            // here.
            try {
                // False after the drop at the end of the test, so the database is not dropped
                // twice.
                if (c.isConnected())
                    c.dropDatabase();
            } catch (const Error &) {
            }
        }
    } dropper{c};
    // Creating also connects; going out and in again shows that a plain connect finds the file.
    c.disconnect();
    c.connect(p);
    ASSERT_TRUE(c.isConnected());
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT 'Ок' || CAST(? AS VARCHAR(5)) FROM RDB$DATABASE"), Params{QStringLiteral("!")}).toString(),
              QStringLiteral("Ок!"));
    // Text such as TCPv4 or TCPv6 proves a network attachment, hence only four characters are
    // compared.
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT MON$REMOTE_PROTOCOL FROM MON$ATTACHMENTS "
                                      "WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION"))
                  .toString()
                  .left(4),
              QStringLiteral("TCPv"));
    // The count of changed rows, asked of the server after the commit.
    c.execute(QStringLiteral("CREATE TABLE T (N INTEGER)"));
    c.execute(QStringLiteral("INSERT INTO T SELECT 1 FROM RDB$TYPES ROWS 5"));
    {
        // The statement and transaction end with this block, before the database is dropped.
        Transaction t(c);
        const WritePermit hand("a test's own write");
        Statement st(t, QStringLiteral("UPDATE T SET N = ?"));
        st.execute(Params{2});
        t.commit();
        EXPECT_EQ(st.rowsAffected(), 5);
    }
    c.dropDatabase();
    EXPECT_FALSE(c.isConnected());
}

TEST(Server, WrongPasswordIsADatabaseError)
{
    const QString server = qEnvironmentVariable("VELLOR_TEST_FB_SERVER");
    if (server.isEmpty())
        GTEST_SKIP() << "VELLOR_TEST_FB_SERVER is not set";
    ConnectionParams p;
    p.server = server;
    p.database = QStringLiteral("/tmp/none-such.fdb");
    p.password = QStringLiteral("wrong-password-x");
    Connection c;
    try {
        c.connect(p);
        // FAIL returns from the test, so a login that succeeds cannot slip past the checks below.
        FAIL();
    } catch (const Error &e) {
        EXPECT_EQ(e.kindName(), QStringLiteral("EDatabaseError"));
        EXPECT_FALSE(e.message().isEmpty());
        EXPECT_FALSE(c.isConnected());
    }
}
