// Ambulance calls reader, drug look-up and the operation cascade.
#include "MainSchemaTest.h"
#include "platform/db/testing/ByHand.h"

#include <QTime>

#include <gtest/gtest.h>

namespace {

using schema::testing::MainSchemaTest;
using Hospital = MainSchemaTest;

// Each test fills the fresh database through row(), then either calls a selectable procedure or
// deletes a parent row, and checks what comes back or what is left. Single figures are read with
// count() or db.scalar, whole row sets with db.query. No rows are shared between tests, so small
// keys such as 1 can be used again in each.
TEST_F(Hospital, SmpCallsGetSkipsOldCallsAndMissingPatientsNewestFirst)
{
    row("PATIENT").set("IDP", 1).set("LAST_NAME", "Иванов").set("FIRST_NAME", "Иван").set("MIDDLE_NAME", "Ильич").insert();
    row("PATIENT").set("IDP", 2).set("LAST_NAME", "Петров").set("MIDDLE_NAME", "Петрович").insert();
    auto call = [&](int id, int idp, QDate date, QTime time) {
        row("SMP_CALLS").set("ID_SMP_CALLS", id).set("PATIENT_ID", idp).set("CALL_DATE", date).set("CALL_TIME", time).insert();
    };
    // This call and call 4 stand on either side of the bound used for a null date: 31 December
    // 2008 is left out, 1 January 2009 is kept.
    call(1, 1, QDate(2008, 12, 31), QTime(10, 0));
    call(2, 1, QDate(2010, 1, 1), QTime(9, 0));
    call(3, 1, QDate(2010, 1, 1), QTime(11, 0));
    call(4, 2, QDate(2009, 1, 1), QTime(8, 0));
    call(5, 3, QDate(2011, 1, 1), QTime(8, 0)); // no such patient

    auto r = db.query("SELECT F_PATIENT_FIO, ID_SMP_CALLS FROM SMP_CALLS_GET(?)", {QVariant()});
    ASSERT_EQ(r.rows.size(), 3);
    EXPECT_EQ(r.rows[0][1].toInt(), 3);
    // Calls 2 and 3 share a date, so the time decides: 11:00 comes before 9:00.
    EXPECT_EQ(r.rows[1][1].toInt(), 2);
    EXPECT_EQ(r.rows[2][1].toInt(), 4);
    EXPECT_EQ(r.rows[0][0].toString(), QString("Иванов Иван Ильич"));
    EXPECT_EQ(r.rows[2][0].toString(), QString("Петров")); // a middle name needs a first name

    EXPECT_EQ(db.query("SELECT ID_SMP_CALLS FROM SMP_CALLS_GET(?)", {QDate(2010, 1, 1)}).rows.size(), 2);
    // Both ends of the export range count. Calls 1, 4, 2 and 3 fit, and call 1 is among them
    // although the null-date list leaves it out.
    auto exported = db.query("SELECT ID_SMP_CALLS FROM SMP_CALLS_FOR_EXPORT(?, ?)", {QDate(2008, 12, 31), QDate(2010, 1, 1)});
    ASSERT_EQ(exported.rows.size(), 4);
    EXPECT_EQ(exported.rows[0][0].toInt(), 1);
}

TEST_F(Hospital, DrugsFindByNameAndOptionalMinistryCode)
{
    row("DRUGS").set("ID_DRUGS", 1).set("DISPLAY_NAME", "Эналаприл").set("KOD_MINISTRY", 77).set("FLAG_BK", 0).insert();
    struct Case { QVariant name; int kod; int expected; };
    // Code 0 switches the ministry filter off, while 78 must match and does not. An empty or null
    // name finds nothing, even with the right code 77.
    const Case cases[] = {{"Эналаприл", 0, 1}, {"Эналаприл", 77, 1}, {"Эналаприл", 78, 0},
                          {"Каптоприл", 0, 0}, {"", 0, 0}, {QVariant(), 77, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(db.scalar("SELECT F_RESULT FROM DRUGS_FIND(?, ?)", {c.name, c.kod}).toInt(), c.expected)
            << c.name.toString().toStdString() << " " << c.kod;
}

TEST_F(Hospital, DeletingAnOperationRemovesItsComplicationsButAStayKeepsOperations)
{
    row("STACIONAR").set("IDH", 1).set("IDP", 1).insert();
    row("STAC_OPERATIONS").set("ID_STAC_OPER", 1).set("STACIONAR_ID", 1).insert();
    row("STAC_OPERATIONS").set("ID_STAC_OPER", 2).set("STACIONAR_ID", 1).insert();
    row("STAC_OPER_DIFFS").set("ID_STAC_OPER_DIFFS", 1).set("STACIONAR_ID", 1).set("STAC_OPER_ID", 1).insert();
    row("STAC_OPER_DIFFS").set("ID_STAC_OPER_DIFFS", 2).set("STACIONAR_ID", 1).set("STAC_OPER_ID", 2).insert();
    platform::db::testing::byHand(db, "DELETE FROM STAC_OPERATIONS WHERE ID_STAC_OPER = 1");
    EXPECT_EQ(count("SELECT COUNT(*) FROM STAC_OPER_DIFFS"), 1);
    // Operation 2 is still counted once its stay is gone, so this delete must not cascade.
    platform::db::testing::byHand(db, "DELETE FROM STACIONAR WHERE IDH = 1");
    EXPECT_EQ(count("SELECT COUNT(*) FROM STAC_OPERATIONS"), 1);
}

} // namespace
