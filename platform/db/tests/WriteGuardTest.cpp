// The engine's word on what a statement changes decides whether it runs:
// an UPDATE or a DELETE in any form only from the data layer's compared
// and derived writes.
#include "platform/db/Connection.h"
#include "platform/db/RowWrite.h"
#include "platform/db/testing/ByHand.h"
#include "platform/db/testing/TestDatabase.h"

#include <gtest/gtest.h>

using namespace platform::db;

namespace {

class WriteGuard : public platform::db::testing::DatabaseTest {
protected:
    WriteGuard() : DatabaseTest(QStringLiteral(DB_TEST_SCRIPT)) {}

    void SetUp() override
    {
        DatabaseTest::SetUp();
        db.execute(QStringLiteral("INSERT INTO ITEM (ID, NAME) VALUES (1, 'Иванов')"));
    }

    QString rows() { return db.scalar(QStringLiteral("SELECT LIST(ID || ':' || NAME) FROM ITEM")).toString(); }
};

// Written past the compared write in every shape the engine runs: each is
// refused, in its own transaction and in a caller's, and the row stays.
TEST_F(WriteGuard, AnUpdateOrDeleteInAnyShapeIsRefusedAndChangesNothing)
{
    const char *planted[] = {
        "UPDATE ITEM SET NAME = 'x' WHERE ID = 1",
        "/* read */ update item i set i.name = 'x'",
        "DELETE FROM ITEM WHERE ID = 1",
        "UPDATE ITEM SET NAME = 'x' WHERE ID = 1 RETURNING NAME",
        "DELETE FROM ITEM WHERE ID = 1 RETURNING NAME",
        "UPDATE OR INSERT INTO ITEM (ID, NAME) VALUES (1, 'x') MATCHING (ID)",
        "MERGE INTO ITEM i USING RDB$DATABASE ON i.ID = 1 WHEN MATCHED THEN UPDATE SET NAME = 'x'",
        "MERGE INTO ITEM i USING RDB$DATABASE ON i.ID = 1 WHEN MATCHED THEN DELETE",
        "EXECUTE BLOCK AS BEGIN UPDATE ITEM SET NAME = 'x'; END",
        "EXECUTE BLOCK AS BEGIN DELETE FROM ITEM; END",
    };
    for (const char *sql : planted) {
        SCOPED_TRACE(sql);
        try {
            db.query(QString::fromUtf8(sql));
            ADD_FAILURE() << "ran";
        } catch (const Error &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("мимо сравнивающей записи"))) << e.message().toStdString();
        }
        EXPECT_EQ(rows(), QStringLiteral("1:Иванов"));

        db.startTransaction();
        EXPECT_THROW(db.query(QString::fromUtf8(sql)), Error);
        db.rollback();
        EXPECT_EQ(rows(), QStringLiteral("1:Иванов"));
    }
}

// What changes no stored row runs as before, and the data layer's own
// writes and a test's hand go through.
TEST_F(WriteGuard, InsertsReadsCallsAndTheDataLayersWritesRun)
{
    db.execute(QStringLiteral("INSERT INTO ITEM (ID, NAME) VALUES (2, 'b')"));
    db.execute(QStringLiteral("INSERT INTO ITEM (ID, NAME) SELECT 3, NAME FROM ITEM WHERE ID = 2"));
    platform::db::testing::byHand(db, QStringLiteral("UPDATE OR INSERT INTO ITEM (ID, NAME) VALUES (4, 'd') MATCHING (ID)"));
    db.query(QStringLiteral("INSERT INTO ITEM (ID, NAME) VALUES (5, 'e') RETURNING ID"));
    db.setGenerator(QStringLiteral("G_ITEM"), 10);
    db.query(QStringLiteral("EXECUTE PROCEDURE ADD_ITEM('f')"));
    db.query(QStringLiteral("SELECT NAME FROM ITEM WHERE ID = 1 WITH LOCK"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM ITEM")).toInt(), 6);

    EXPECT_EQ(writeDerived(db, QStringLiteral("ITEM"), QStringLiteral("NAME = 'B'"), QStringLiteral("ID = 2"), {},
                           "a mark"),
              1);
    writeEditedRow(db, EditedRow(QStringLiteral("ITEM")).key(QStringLiteral("ID"), 3).set(QStringLiteral("NAME"), QStringLiteral("C"), QStringLiteral("b")),
                   QStringLiteral("изменена"), QStringLiteral("удалена"));
    EXPECT_EQ(deleteDerived(db, QStringLiteral("ITEM"), QStringLiteral("ID = 4"), {}, "a sweep"), 1);
    EXPECT_EQ(platform::db::testing::byHand(db, QStringLiteral("DELETE FROM ITEM WHERE ID = 5")), 1);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT LIST(NAME, '') FROM (SELECT NAME FROM ITEM WHERE ID < 4 ORDER BY ID)")).toString(),
              QStringLiteral("ИвановBC"));
}

} // namespace
