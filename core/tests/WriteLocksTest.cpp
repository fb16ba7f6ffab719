// A save that finds a rule's lock held by another desk still saving.
#include "RoutinesFixture.h"
#include "core/routines/WriteLocks.h"
#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/LockWait.h"

#include <QElapsedTimer>

namespace {

class WriteLocksTest : public RoutinesFixture
{
};

// The wait for the other desk's lock is one lock timeout, not two, and
// ends in "another workstation is saving" alone, not in "record changed":
// the lock row held, and a first save of its kind whose row is not
// committed.
TEST_F(WriteLocksTest, AWaitForAnotherDesksLockEndsOnceAndSaysItIsSaving)
{
    constexpr int kTimeout = 4;
    const platform::db::ConnectionParams params = mainDb->params(kTimeout);
    const struct
    {
        const char *kind;
        bool rowCommitted;
    } cases[] = {{"HELD_KIND", true}, {"NEW_KIND", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        const QString kind = QString::fromLatin1(c.kind);
        platform::db::Connection holder(QStringLiteral("HOLDER")), waiter(QStringLiteral("WAITER"));
        holder.connect(params);
        waiter.connect(params);
        if (c.rowCommitted) {
            holder.startTransaction();
            routines::LockWritesOf(holder, kind);
            holder.commit();
        }
        holder.startTransaction();
        routines::LockWritesOf(holder, kind);

        waiter.startTransaction();
        QElapsedTimer waited;
        waited.start();
        try {
            routines::LockWritesOf(waiter, kind);
            ADD_FAILURE() << "locked while the other desk holds the lock";
        } catch (const platform::db::Error &e) {
            EXPECT_EQ(e.kind(), platform::db::ErrorKind::UpdateConflict);
            EXPECT_TRUE(platform::db::isLockWait(e)) << e.message().toStdString();
            // Said alone: no server text after it.
            EXPECT_EQ(e.message(), QString::fromUtf8(platform::db::kLockWaitText));
        }
        // One wait ends within the timeout; a second would have taken
        // well over it.
        EXPECT_LT(waited.elapsed(), qint64(kTimeout) * 1000 * 11 / 8);
        waiter.rollback();
        holder.commit();

        // Once the other desk has ended, the lock is taken.
        waiter.startTransaction();
        EXPECT_NO_THROW(routines::LockWritesOf(waiter, kind));
        waiter.commit();
    }
}

} // namespace
