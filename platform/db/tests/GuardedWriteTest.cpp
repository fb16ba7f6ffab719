/*
 * Runs work through guardedWrite, runGuarded and OwnTransaction on a test database and checks two
 * things: who ends the transaction, and what text the user gets. The fixture puts a recording
 * message service in place of the current one, so a test reads the box from boxes.records(). Work
 * that opened its own transaction also ends it, while work run inside the caller's leaves commit
 * and rollback to the caller. The ErrorText test needs no database and checks only how sentence,
 * separators and error are joined.
 */
#include "platform/db/Connection.h"
#include "platform/db/GuardedWrite.h"
#include "platform/db/Transaction.h"
#include "platform/db/testing/TestDatabase.h"
#include "platform/ui/testkit/ScriptedMessages.h"

#include <gtest/gtest.h>

using namespace platform::db;

namespace {

class Guarded : public platform::db::testing::DatabaseTest {
protected:
    Guarded() : DatabaseTest(QStringLiteral(DB_TEST_SCRIPT)) {}
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // The replaced service is kept and put back in TearDown: boxes is a member of the fixture
        // and dies with it, so a service left pointing at it would dangle for later tests.
        previous = platform::ui::setMessageService(&boxes);
    }
    void TearDown() override
    {
        platform::ui::setMessageService(previous);
        DatabaseTest::TearDown();
    }
    // Counts through db itself, so rows of a transaction still open on this connection would be
    // counted as well.
    int count() { return db.scalar(QStringLiteral("SELECT COUNT(*) FROM ITEM")).toInt(); }

    platform::ui::ScriptedMessages boxes;
    platform::ui::MessageService *previous = nullptr;
};

} // namespace

TEST_F(Guarded, FailureRollsBackOwnTransactionAndShowsTheBox)
{
    const bool ok = guardedWrite(db, QStringLiteral("Ошибка при добавлении ЛПУ"), [&] {
        // This insert succeeds, so a count of 0 afterwards shows that the whole transaction was
        // undone and not just the failing statement.
        db.execute(QStringLiteral("INSERT INTO ITEM (ID) VALUES (1)"));
        db.execute(QStringLiteral("INSERT INTO ITEM (ID) VALUES (1)"));  // duplicate key
    });
    EXPECT_FALSE(ok);
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(count(), 0);
    // A fatal check, because the next line takes element 0.
    ASSERT_EQ(boxes.records().size(), 1u);
    const auto &box = boxes.records()[0];
    EXPECT_EQ(box.caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(box.icon, platform::ui::MessageIcon::Error);
    EXPECT_TRUE(box.text.startsWith(QStringLiteral("Ошибка при добавлении ЛПУ\nEDatabaseError\n")));
    // The server's text may name the key or the violated constraint, so either word will do.
    EXPECT_TRUE(box.text.contains(QStringLiteral("PRIMARY")) || box.text.contains(QStringLiteral("unique")));

    // Other separators; success commits and shows nothing.
    EXPECT_TRUE(guardedWrite(db, QStringLiteral("x"), [&] { db.execute(QStringLiteral("INSERT INTO ITEM (ID) VALUES (2)")); }));
    EXPECT_EQ(count(), 1);
    // The work throws without touching the database. The error kind gives the name EInOutError,
    // the first separator goes before that name and the second after it.
    EXPECT_FALSE(guardedWrite(db, QStringLiteral("Ошибка при создании резервной копии БД: "),
                              [] { throw Error(ErrorKind::File, QStringLiteral("нет места")); },
                              ErrorSeparators{QStringLiteral("\n"), QStringLiteral(" ")}));
    EXPECT_EQ(boxes.records().back().text, QStringLiteral("Ошибка при создании резервной копии БД: \nEInOutError нет места"));
}

TEST_F(Guarded, InsideCallersTransactionLeavesTheDecisionToTheCaller)
{
    db.startTransaction();
    db.execute(QStringLiteral("INSERT INTO ITEM (ID) VALUES (1)"));
    // ID 1 is already inserted in the open transaction, so only this statement fails; the caller's
    // own insert of ID 1 must survive it.
    EXPECT_FALSE(runGuarded(db, [&] { db.execute(QStringLiteral("INSERT INTO ITEM (ID) VALUES (1)")); },
                            [](const Error &) {}));
    ASSERT_TRUE(db.inTransaction());  // not rolled back by the inner work
    EXPECT_TRUE(runGuarded(db, [&] { db.execute(QStringLiteral("INSERT INTO ITEM (ID) VALUES (2)")); }, {}));
    EXPECT_TRUE(db.inTransaction());  // and not committed either
    db.commit();
    // IDs 1 and 2, both committed by the caller.
    EXPECT_EQ(count(), 2);
}

// A routine started while another's transaction is open is refused and
// leaves that transaction alone; its own rollback undoes only its own work.
TEST_F(Guarded, OwnTransactionNeverEndsAnotherRoutinesTransaction)
{
    db.startTransaction();
    db.execute(QStringLiteral("INSERT INTO ITEM (ID) VALUES (1)"));
    try {
        // The constructor is what must throw; reaching the next line means a nested start was
        // accepted.
        OwnTransaction inner(db);
        FAIL() << "started inside another transaction";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), OwnTransaction::busyText());
    }
    ASSERT_TRUE(db.inTransaction());
    db.commit();

    {
        OwnTransaction own(db);
        db.execute(QStringLiteral("INSERT INTO ITEM (ID) VALUES (2)"));
        // The scope ends unfinished: only this work goes.
    }
    EXPECT_FALSE(db.inTransaction());
    {
        OwnTransaction own(db);
        db.execute(QStringLiteral("INSERT INTO ITEM (ID) VALUES (3)"));
        own.commit();
        own.rollback();  // after the commit: nothing left to undo
    }
    // IDs 1 and 3 remain: 2 went with its unfinished scope, and the late rollback did not take 3.
    EXPECT_EQ(count(), 2);
}

// A refused save is said without the kind's name, which tells the person
// nothing: the operation's sentence, then what happened and what to do,
// whatever separators the operation uses; any other kind keeps its name.
TEST(ErrorText, ARefusedSaveIsSaidWithoutTheKindsName)
{
    const Error refused(ErrorKind::UpdateConflict, QStringLiteral("Запись изменена другим пользователем."));
    // The expected texts show one separator at most: an empty first one gives way to the second, a
    // sentence already ending in line breaks gets no further one, and an empty sentence gets none
    // at all.
    const struct
    {
        const char *sentence;
        ErrorSeparators separators;
        const char *text;
    } cases[] = {
        {"Ошибка при изменении доктора в БД", {}, "Ошибка при изменении доктора в БД\nЗапись изменена другим пользователем."},
        {"Ошибка при сохранении записи", kLineSeparators, "Ошибка при сохранении записи\rЗапись изменена другим пользователем."},
        {"Ошибка при сохранении отделения:", {QString(), QStringLiteral("  ")},
         "Ошибка при сохранении отделения:  Запись изменена другим пользователем."},
        {"Ошибка при сохранении вызова СМП:\r\r", {QString(), QStringLiteral("\r")},
         "Ошибка при сохранении вызова СМП:\r\rЗапись изменена другим пользователем."},
        {"", {QString(), QStringLiteral("  ")}, "Запись изменена другим пользователем."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sentence);
        EXPECT_EQ(errorText(QString::fromUtf8(c.sentence), refused, c.separators).toStdString(), std::string(c.text));
    }
    // The contrast: a Database error keeps its kind name, with a separator on both sides of it.
    EXPECT_EQ(errorText(QStringLiteral("Ошибка"), Error(ErrorKind::Database, QStringLiteral("нет связи"))).toStdString(),
              std::string("Ошибка\nEDatabaseError\nнет связи"));
}
