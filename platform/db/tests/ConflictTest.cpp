#include "platform/db/Connection.h"
#include "platform/db/testing/ByHand.h"
#include "platform/db/LockWait.h"
#include "platform/db/RowWrite.h"
#include "platform/db/Transaction.h"
#include "platform/db/testing/TestDatabase.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <optional>
#include <thread>

using namespace platform::db;

namespace {

class Conflict : public platform::db::testing::DatabaseTest {
protected:
    Conflict() : DatabaseTest(QStringLiteral(DB_TEST_SCRIPT)) {}

    void SetUp() override
    {
        DatabaseTest::SetUp();
        db.execute(QStringLiteral("INSERT INTO ITEM (ID, QTY) VALUES (1, 0)"));
        first.connect(database->params(1));
        second.connect(database->params(1));
        watcher.connect(database->params());
    }

    // Updates the row on `second` (`write`, else QTY = 2) in a thread of its
    // own; returns its error.
    std::optional<Error> updateInBackground(const std::function<void()> &whileWaiting,
                                            const std::function<void()> &write = {})
    {
        const QVariant id = second.scalar(QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE"));
        std::optional<Error> error;
        std::atomic<bool> done{false};
        std::thread t([&] {
            try {
                TransactionGuard g(second);
                if (write)
                    write();
                else
                    platform::db::testing::byHand(second, QStringLiteral("UPDATE ITEM SET QTY = 2 WHERE ID = 1"));
                g.commit();
            } catch (const Error &e) {
                error = e;
            }
            done = true;
        });
        // Wait until the update is blocked on the row lock (or has finished).
        for (int i = 0; i < 200000 && !done; ++i) {
            const int waiting = watcher
                                    .scalar(QStringLiteral("SELECT COUNT(*) FROM MON$STATEMENTS "
                                                           "WHERE MON$ATTACHMENT_ID = ? AND MON$STATE = 1"),
                                            Params{id})
                                    .toInt();
            if (waiting > 0)
                break;
            QThread::yieldCurrentThread();
        }
        whileWaiting();
        t.join();
        return error;
    }

    Connection first, second, watcher;
};

void expectChangedByAnotherUser(const std::optional<Error> &e)
{
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->kind(), ErrorKind::UpdateConflict);
    EXPECT_EQ(e->kindName(), QStringLiteral("EUpdateError"));
    EXPECT_TRUE(e->message().startsWith(QStringLiteral("Запись изменена или удалена другим пользователем")));
}

} // namespace

TEST_F(Conflict, WaiterFailsWhenHolderCommitsItsUpdate)
{
    // Lock timeout of `second` is long enough here: the commit ends its wait.
    second.disconnect();
    second.connect(database->params(30));
    first.startTransaction();
    platform::db::testing::byHand(first, QStringLiteral("UPDATE ITEM SET QTY = 1 WHERE ID = 1"));
    const auto e = updateInBackground([&] { first.commit(); });
    expectChangedByAnotherUser(e);
    EXPECT_EQ(watcher.scalar(QStringLiteral("SELECT QTY FROM ITEM WHERE ID = 1")).toInt(), 1);
    EXPECT_FALSE(second.inTransaction());
}

TEST_F(Conflict, WaiterFailsWhenHolderCommitsADelete)
{
    second.disconnect();
    second.connect(database->params(30));
    first.startTransaction();
    platform::db::testing::byHand(first, QStringLiteral("DELETE FROM ITEM WHERE ID = 1"));
    expectChangedByAnotherUser(updateInBackground([&] { first.commit(); }));
}

TEST_F(Conflict, WaiterGivesUpAfterLockTimeoutWhileHolderKeepsTheRow)
{
    // The server ends a wait up to a second early, on its own one-second
    // tick: a 1 s timeout may end at once, too soon to tell from a change.
    second.disconnect();
    second.connect(database->params(2));
    first.startTransaction();
    platform::db::testing::byHand(first, QStringLiteral("UPDATE ITEM SET QTY = 1 WHERE ID = 1"));
    // `second` waits its 2 s, then gives up while `first` still holds the row:
    // nothing was found changed, the other desk is still saving.
    const std::optional<Error> e = updateInBackground([] {});
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->kind(), ErrorKind::UpdateConflict);
    EXPECT_EQ(e->message(), QString::fromUtf8(kLockWaitText));
    first.rollback();
    EXPECT_EQ(watcher.scalar(QStringLiteral("SELECT QTY FROM ITEM WHERE ID = 1")).toInt(), 0);
}

// The compared write waits for the row the other connection holds and, once
// that one commits, runs again: the row as read is written, one changed in a
// written column is told changed and one deleted gone, never the server's
// conflict.
TEST_F(Conflict, ComparedWriteRunsAgainWhenTheHolderCommits)
{
    second.disconnect();
    second.connect(database->params(30));
    const struct
    {
        const char *holder;
        RowWritten outcome;
        int qty;
    } cases[] = {
        {"UPDATE ITEM SET NAME = 'other' WHERE ID = 1", RowWritten::Written, 2},
        {"UPDATE ITEM SET QTY = 1 WHERE ID = 1", RowWritten::Changed, 1},
        {"DELETE FROM ITEM WHERE ID = 1", RowWritten::Gone, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.holder);
        platform::db::testing::byHand(db, QStringLiteral("DELETE FROM ITEM"));
        db.execute(QStringLiteral("INSERT INTO ITEM (ID, QTY) VALUES (1, 0)"));
        first.startTransaction();
        platform::db::testing::byHand(first, QString::fromLatin1(c.holder));
        std::optional<RowWritten> outcome;
        const auto e = updateInBackground([&] { first.commit(); }, [&] {
            outcome = updateEditedRow(second, EditedRow(QStringLiteral("ITEM")).key(QStringLiteral("ID"), 1).set(
                                                  QStringLiteral("QTY"), 2, 0));
        });
        EXPECT_FALSE(e.has_value()) << e->message().toStdString();
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(watcher.scalar(QStringLiteral("SELECT COALESCE(MAX(QTY), -1) FROM ITEM")).toInt(), c.qty);
    }
}
