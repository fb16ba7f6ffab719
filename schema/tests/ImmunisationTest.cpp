// Immunisation: committing a plan, the guards of complexes and scheme rows,
// positions, default intervals, plan names, the history read for planning,
// closed complexes, and writes through the views the windows edit.
#include "MainSchemaTest.h"
#include "platform/db/testing/ByHand.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using platform::db::Error;
using schema::testing::MainSchemaTest;

// The tests run the triggers, procedures and updatable views of the immunisation tables against
// one small setting: patient 1, three kinds, and complex 10 with steps 101, 102 and 103. A test
// adds vaccination rows with card(), changes data with byHand or db.execute, and reads the outcome
// from the tables. Refusals are checked by their text, which message() takes from the thrown
// Error. Many expected numbers follow from the keys and positions made in SetUp, so a change there
// reaches most tests.
class Immunisation : public MainSchemaTest {
protected:
    // An override replaces the base SetUp, so the base one has to be called by name before any row
    // is added.
    void SetUp() override
    {
        MainSchemaTest::SetUp();
        patient(1);
        for (int v = 1; v <= 3; ++v)
            row("IMUN_VID").set("IDV", v).set("NAME_VID", QString("V%1").arg(v)).insert();
        // The steps get no IMUN_POSITION here; the schema numbers them in the order of insertion.
        // The moving test needs 101, 102 and 103 to start at 1, 2 and 3.
        row("IMUN").set("IDI", 10).set("NAME_IMUN", "Корь").insert();
        // Steps of complex 10 at positions 1, 2, 3 (kinds 1, 2, 3).
        for (int s = 1; s <= 3; ++s)
            row("IMUN_SHEM").set("IDS", 100 + s).set("IDI", 10).set("ID_VID", s).insert();
    }

    // Runs the statement and returns the text of the database Error, or an empty string if nothing
    // was thrown. A contains() check on the result therefore also fails when a statement that
    // should be refused goes through. Exceptions of other types are not caught.
    QString message(const std::function<void()> &statement)
    {
        try {
            statement();
        } catch (const Error &e) {
            return e.message();
        }
        return {};
    }

    // A card row keyed by its trigger, as the card window inserts it; returns the key.
    int card(int idvid, const QVariant &date, int endComp = 0, const QVariant &result = {})
    {
        // Patient and complex are fixed to those of SetUp. IDSHEM is not set, so a test that needs
        // a row tied to a step must update it afterwards. A null date stands for a vaccination not
        // yet done.
        return row("IMUN_TABL").set("IDP", 1).set("ID_IMUN", 10).set("ID_VID", idvid)
            .set("DATE_IMUN", date).set("END_COMP", endComp).set("ID_RESULT", result)
            .insertReturning("IDIT").toInt();
    }
};

TEST_F(Immunisation, CommittingAPlanReplacesPlannedRowsAndKeepsDoneOnes)
{
    const int done = card(1, QDate(2023, 3, 1));
    const int older = card(2, QVariant());                 // planned by an older plan
    // Plan 77 differs from plan 5 committed below, so the test shows that planned rows of another
    // plan are replaced too.
    platform::db::testing::byHand(db, "UPDATE IMUN_TABL SET ID_PLAN = 77 WHERE IDIT = ?", {older});

    db.execute("INSERT INTO IMUN_PLAN (IDPL, DT_START, DT_END) VALUES (5, '2023-09-01', '2023-12-31')");
    // The name was not given in the insert: the schema builds it from the two dates, without
    // leading zeros in day and month.
    EXPECT_EQ(db.scalar("SELECT PLAN_NAME FROM IMUN_PLAN WHERE IDPL = 5").toString(),
              QString("1.9.2023 - 31.12.2023"));
    db.execute("INSERT INTO IMUN_PLAN_PATIENT (IDPL, IDP, DATE_START, DATE_END, IDSHEM) "
               "VALUES (5, 1, '2023-10-01', '2023-10-31', 102)");
    db.execute("INSERT INTO IMUN_PLAN_PATIENT (IDPL, IDP, DATE_START, DATE_END, IDSHEM) "
               "VALUES (5, 1, '2023-11-01', '2023-11-30', 103)");

    // The plan's patient rows must be in place before this call, since the commit turns them into
    // rows of IMUN_TABL.
    db.execute("EXECUTE PROCEDURE IMUN_COMMIT_PLAN(5)");
    EXPECT_EQ(count("SELECT COUNT(*) FROM IMUN_TABL WHERE IDIT = ?", {done}), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM IMUN_TABL WHERE IDIT = ?", {older}), 0);
    // The null date keeps the done row of March out of the result. Ordering by planned start puts
    // step 102 (October) first and step 103 (November) second.
    const auto planned = db.query("SELECT ID_IMUN, ID_VID, IDSHEM, ID_PLAN, DATE_PLAN_START FROM IMUN_TABL "
                                  "WHERE DATE_IMUN IS NULL ORDER BY DATE_PLAN_START");
    ASSERT_EQ(planned.rows.size(), 2);
    EXPECT_EQ(planned.rows[0][0].toInt(), 10);
    // The plan row named only step 102; complex 10 and kind 2 were taken from that step.
    EXPECT_EQ(planned.rows[0][1].toInt(), 2);
    EXPECT_EQ(planned.rows[0][2].toInt(), 102);
    EXPECT_EQ(planned.rows[0][3].toInt(), 5);
    EXPECT_EQ(planned.rows[1][4].toDate(), QDate(2023, 11, 1));
    EXPECT_EQ(db.scalar("SELECT COMF FROM IMUN_PLAN WHERE IDPL = 5").toInt(), 1);
}

TEST_F(Immunisation, GuardsOfComplexesAndSchemeRows)
{
    // No vaccination exists yet, so the steps from SetUp are the only rows that refer to complex
    // 10, and they are enough to block the delete.
    EXPECT_TRUE(message([&] { platform::db::testing::byHand(db, "DELETE FROM IMUN WHERE IDI = 10"); })
                    .contains(QString("Невозможно удалить комплекс т.к. он используется.")));
    // A second step of the same kind, also when the new row has no key yet.
    const QString sameKind("В данном комплексе уже присутствует прививка с таким видом.");
    EXPECT_TRUE(message([&] { db.execute("INSERT INTO IMUN_SHEM (IDI, ID_VID) VALUES (10, 2)"); }).contains(sameKind));
    // Kind 1 already belongs to step 101, so the guard has to work on updates as well as on
    // inserts.
    EXPECT_TRUE(message([&] { platform::db::testing::byHand(db, "UPDATE IMUN_SHEM SET ID_VID = 1 WHERE IDS = 103"); }).contains(sameKind));

    // card() leaves IDSHEM empty, so the row is tied to step 103 by hand; that link is what makes
    // the step count as used.
    platform::db::testing::byHand(db, "UPDATE IMUN_TABL SET IDSHEM = 103 WHERE IDIT = ?", {card(3, QDate(2023, 3, 1))});
    EXPECT_TRUE(message([&] { platform::db::testing::byHand(db, "DELETE FROM IMUN_SHEM WHERE IDS = 103"); })
                    .contains(QString("Запись используется, удаление невозможно.")));

    // A new step goes last.
    row("IMUN_VID").set("IDV", 4).insert();
    // A new kind 4 is needed because 1 to 3 are taken. The refused insert above left no row, so
    // the next position is 4 and not 5.
    db.execute("INSERT INTO IMUN_SHEM (IDI, ID_VID) VALUES (10, 4)");
    EXPECT_EQ(db.scalar("SELECT IMUN_POSITION FROM IMUN_SHEM WHERE ID_VID = 4").toInt(), 4);
}

TEST_F(Immunisation, MovingAStepSwapsPositionsWithinTheComplex)
{
    // The moves run in order and each starts from the positions left by the one before. Step 101
    // cannot go above 1 and step 103 cannot go below 3, so both return "0" and stay. Then 101
    // changes places with 102, and after that with 103, ending at 3.
    const struct {
        int ids;
        int by;
        const char *result;
        int position;
    } moves[] = {{101, -1, "0", 1}, {103, 1, "0", 3}, {101, 1, "1", 2}, {101, 1, "1", 3}};
    for (const auto &m : moves) {
        SCOPED_TRACE(m.ids);
        EXPECT_EQ(db.scalar("SELECT RESULT FROM IMUN_SET_POSITION(?, 10, ?)", {m.ids, m.by}).toString(),
                  QString(m.result));
        EXPECT_EQ(db.scalar("SELECT IMUN_POSITION FROM IMUN_SHEM WHERE IDS = ?", {m.ids}).toInt(), m.position);
    }
    QStringList order;
    for (const auto &r : db.query("SELECT IDS FROM IMUN_SHEM ORDER BY IMUN_POSITION").rows)
        order << r[0].toString();
    EXPECT_EQ(order.join(','), QString("102,103,101"));
}

TEST_F(Immunisation, PreparationsGetDefaultIntervalsBothWaysAndLoseThemOnDelete)
{
    row("IMUN_PREP").set("IDPR", 1).insert();
    row("IMUN_PREP").set("IDPR", 2).insert();
    // One row is kept for each ordered pair of different preparations: two preparations give 2
    // rows, three give 3 * 2 = 6.
    EXPECT_EQ(count("SELECT COUNT(*) FROM IMUN_PERIOD"), 2);
    row("IMUN_PREP").set("IDPR", 3).insert();
    // The third preparation adds the pairs 3-1, 3-2, 1-3 and 2-3, each with the default of 30.
    EXPECT_EQ(count("SELECT COUNT(*) FROM IMUN_PERIOD WHERE PERIOD = 30 AND (IDP = 3 OR IDP2 = 3)"), 4);
    EXPECT_EQ(db.scalar("SELECT KOD_PREP FROM IMUN_PREP WHERE IDPR = 3").toInt(), 3);

    // Only one direction is removed, leaving 5 rows. The procedure must put back the missing pair
    // without doubling those still there, which gives 6 again.
    platform::db::testing::byHand(db, "DELETE FROM IMUN_PERIOD WHERE IDP = 1 AND IDP2 = 3");
    db.execute("EXECUTE PROCEDURE IMUN_CREAT_PERIODS(3)");
    EXPECT_EQ(count("SELECT COUNT(*) FROM IMUN_PERIOD"), 6);

    platform::db::testing::byHand(db, "DELETE FROM IMUN_PREP WHERE IDPR = 3");
    EXPECT_EQ(count("SELECT COUNT(*) FROM IMUN_PERIOD"), 2);
    // The rows of a deleted preparation must go entirely; a link merely set to null would show up
    // here.
    EXPECT_EQ(count("SELECT COUNT(*) FROM IMUN_PERIOD WHERE IDP IS NULL OR IDP2 IS NULL"), 0);
}

TEST_F(Immunisation, HistoryForPlanningPutsClosedRowsLastAndDropsEmptyResults)
{
    // With this flag on step 102, its rows with a result of 0 or null are left out of the history.
    platform::db::testing::byHand(db, "UPDATE IMUN_SHEM SET DROP_NIL_RESULT = '1' WHERE IDS = 102");
    // Inserted first on purpose: the history must still put it last, because END_COMP marks it as
    // closed.
    card(3, QVariant(), 101);                 // closed, no date
    card(1, QDate(2023, 5, 1), 0, 3);
    card(2, QDate(2023, 6, 1), 0, 0);         // dropped: no result
    card(2, QDate(2023, 7, 1));               // dropped: no result
    const auto rows = db.query("SELECT IDSHEM, DATE_IMUN, END_COMP FROM IMUN_GET_IMUN_BY_PATIENT(1, 10)");
    ASSERT_EQ(rows.rows.size(), 2);
    EXPECT_EQ(rows.rows[0][0].toInt(), 101);
    EXPECT_EQ(rows.rows[1][0].toInt(), 103);
    EXPECT_TRUE(rows.rows[1][1].isNull());

    // The next kind after the latest dated one; the first kind when none is dated.
    EXPECT_EQ(db.scalar("SELECT IDVID FROM IMUN_GET_LAST_IMUN(1, 10)").toInt(), 3);
    patient(2);
    EXPECT_EQ(db.scalar("SELECT IDVID FROM IMUN_GET_LAST_IMUN(2, 10)").toInt(), 1);
}

TEST_F(Immunisation, ComplexesClosedTogetherFollowCrossingsWithoutLooping)
{
    row("IMUN").set("IDI", 20).insert();
    row("IMUN").set("IDI", 30).insert();
    // 20 crosses by age into complex 10, 30 by a risk group into 20, and 10 back into 30.
    row("IMUN_SHEM").set("IDS", 201).set("IDI", 20).set("ID_VID", 1).set("CROSSING_AGE", 101).insert();
    row("IMUN_SHEM").set("IDS", 301).set("IDI", 30).set("ID_VID", 1).insert();
    // ID_IMUN_SHEM is the step that is left and ID_IMUN_SHEM_CROSS the step that is entered.
    row("IMUN_GROUP_CROSSING").set("GROUP_RISK_KOD", 1).set("ID_IMUN_SHEM", 301).set("ID_IMUN_SHEM_CROSS", 201).insert();
    platform::db::testing::byHand(db, "UPDATE IMUN_SHEM SET CROSSING_PERIOD = 301 WHERE IDS = 102");

    // The search goes from 10 to 20, because step 201 crosses into 101, and from 20 to 30, because
    // step 301 crosses into 201. Complex 30 is entered from 10 again, which closes the ring; 10
    // itself is not listed and the search must end there.
    EXPECT_EQ(db.scalar("SELECT RES FROM IMUN_GET_CLOSE_IMUN(10, NULL)").toString(), QString("5:20,5:30"));
    // A list passed in is kept at the front and the complexes found are added after it.
    EXPECT_EQ(db.scalar("SELECT RES FROM IMUN_GET_CLOSE_IMUN(10, '4:7')").toString(), QString("4:7,5:20,5:30"));
    EXPECT_TRUE(db.scalar("SELECT RES FROM IMUN_GET_CLOSE_IMUN(99, NULL)").isNull());
}

TEST_F(Immunisation, EditsThroughTheViewsReachTheTables)
{
    const int idit = card(1, QDate(2023, 3, 1));
    platform::db::testing::byHand(db, "UPDATE IMUN_PATIENT_KART SET DATE_IMUN = '2023-04-02' WHERE IDIT = ?", {idit});
    EXPECT_EQ(db.scalar("SELECT DATE_IMUN FROM IMUN_TABL WHERE IDIT = ?", {idit}).toDate(), QDate(2023, 4, 2));
    platform::db::testing::byHand(db, "DELETE FROM IMUN_PATIENT_KART WHERE IDIT = ?", {idit});
    EXPECT_EQ(count("SELECT COUNT(*) FROM IMUN_TABL"), 0);

    platform::db::testing::byHand(db, "UPDATE IMUN_SHEM_ITEMS SET CROSSING_DAYS = 15, IMUN_POSITION = 9 WHERE IDS = 103");
    EXPECT_EQ(db.scalar("SELECT CROSSING_DAYS FROM IMUN_SHEM WHERE IDS = 103").toInt(), 15);

    row("IMUN_INFECTION").set("ID_INF", 1).set("NAME_INF", "Корь").set("KOD", 1).insert();
    // An update through this view acts as an insert or a delete: KOD = 1 creates the link row of
    // complex 10 and KOD = 0 removes it.
    platform::db::testing::byHand(db, "UPDATE IMUN_COMPLEX_TO_INF SET KOD = 1 WHERE IDI = 10");
    EXPECT_EQ(count("SELECT COUNT(*) FROM IMUN_INF_IMN WHERE KOD_INF = 1 AND IDI = 10"), 1);
    platform::db::testing::byHand(db, "UPDATE IMUN_COMPLEX_TO_INF SET KOD = 0 WHERE IDI = 10");
    EXPECT_EQ(count("SELECT COUNT(*) FROM IMUN_INF_IMN"), 0);

    // Exemptions: the days of life are counted on every write, through the view too.
    platform::db::testing::byHand(db, "UPDATE PATIENT SET BIRTHDAY = '2023-01-10' WHERE IDP = 1");
    const int otvod = row("IMUN_OTVOD").set("IDP", 1).set("DATE_START", QDate(2023, 1, 5))
                          .set("DATE_END", QDate(2023, 2, 9)).insertReturning("IDOTV").toInt();
    // From 10 January to 11 March is 21 + 28 + 11 = 60 days. The first end date, 9 February, would
    // give 30, so 60 proves that the update counted again. The start lies five days before birth,
    // hence -5.
    platform::db::testing::byHand(db, "UPDATE IMUN_PATIENT_OTVOD SET DATE_END = '2023-03-11' WHERE IDOTV = ?", {otvod});
    // The mixed-case column names have to be quoted, or SQL would fold them to one case and not
    // find them.
    const auto days = db.query("SELECT \"DayStart\", \"DayEnd\", DATE_END FROM IMUN_OTVOD");
    EXPECT_EQ(days.rows[0][0].toInt(), -5);
    EXPECT_EQ(days.rows[0][1].toInt(), 60);
    EXPECT_EQ(days.rows[0][2].toDate(), QDate(2023, 3, 11));

    row("GROUPS_RISK").set("ID", 1).set("KOD", 7).set("NAME", "Недоношенные").insert();
    // The crossing refers to the risk group by its KOD, 7, not by its ID, 1. The target step may
    // be left empty at first.
    db.execute("INSERT INTO IMUN_GROUP_CROSSING_VIEW (GROUP_RISK_KOD, ID_IMUN_SHEM) VALUES (7, 101)");
    EXPECT_TRUE(message([&] {
        db.execute("INSERT INTO IMUN_GROUP_CROSSING_VIEW (GROUP_RISK_KOD, ID_IMUN_SHEM) VALUES (7, 101)");
    }).contains(QString("Переход по данной группе риска уже задан")));
    EXPECT_TRUE(message([&] {
        // A step may not cross into itself; the next update, to step 102, is accepted.
        platform::db::testing::byHand(db, "UPDATE IMUN_GROUP_CROSSING_VIEW SET ID_IMUN_SHEM_CROSS = 101 WHERE ID_IMUN_SHEM = 101");
    }).contains(QString("Неверный переход по группе риска")));
    platform::db::testing::byHand(db, "UPDATE IMUN_GROUP_CROSSING_VIEW SET ID_IMUN_SHEM_CROSS = 102 WHERE ID_IMUN_SHEM = 101");
    EXPECT_EQ(db.scalar("SELECT ID_IMUN_SHEM_CROSS FROM IMUN_GROUP_CROSSING").toInt(), 102);
    platform::db::testing::byHand(db, "DELETE FROM IMUN_GROUP_CROSSING_VIEW");
    EXPECT_EQ(count("SELECT COUNT(*) FROM IMUN_GROUP_CROSSING"), 0);
}

TEST_F(Immunisation, StepIntervalsKeepTheirLevelsInOrder)
{
    QStringList ids;
    for (int i = 0; i < 3; ++i)
        ids << row("IMUN_SHEM_PERIOD").set("IDS", 101).set("MIN_TO_P", 30).insertReturning("ID_SP").toString();
    // Reads the table afresh on each call, so it can be used before and after the delete.
    const auto levels = [&] {
        QStringList out;
        for (const auto &r : db.query("SELECT LEVELS FROM IMUN_SHEM_PERIOD WHERE IDS = 101 ORDER BY LEVELS").rows)
            out << r[0].toString();
        return out.join(',');
    };
    EXPECT_EQ(levels(), QString("1,2,3"));
    // Another step's first interval starts at 1 again.
    row("IMUN_SHEM_PERIOD").set("IDS", 102).insert();
    EXPECT_EQ(db.scalar("SELECT LEVELS FROM IMUN_SHEM_PERIOD WHERE IDS = 102").toInt(), 1);
    // The middle interval goes, and the one at level 3 has to move down to 2 to leave no gap.
    platform::db::testing::byHand(db, "DELETE FROM IMUN_SHEM_PERIOD WHERE ID_SP = ?", {ids[1]});
    EXPECT_EQ(levels(), QString("1,2"));
}

TEST_F(Immunisation, RegisterStateCountsAPeriodEndingOnTheDay)
{
    patient(2);
    row("IMUN_PATIENT_ACC").set("IDP", 1).set("START_ACC", QDate(2023, 1, 1)).set("END_ACC", QDate(2023, 3, 1)).insert();
    // No END_ACC is given, so this period stays open.
    row("IMUN_PATIENT_ACC").set("IDP", 2).set("START_ACC", QDate(2023, 3, 2)).insert();
    // Both bounds are inclusive: patient 1 is still on the register on the end day, 1 March, and
    // patient 2 is on it from the start day, 2 March. One day beyond either bound gives 0.
    const struct {
        int idp;
        QDate day;
        int state;
    } cases[] = {{1, QDate(2023, 3, 1), 1}, {1, QDate(2023, 3, 2), 0}, {2, QDate(2023, 3, 1), 0},
                 {2, QDate(2023, 3, 2), 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.day.toString().toStdString());
        EXPECT_EQ(db.scalar("SELECT IS_ACC FROM IMUN_GET_ACC_STATE(?, ?)", {c.day, c.idp}).toInt(), c.state);
    }
}

TEST_F(Immunisation, FirstInfectionKeepsANullCode)
{
    db.execute("INSERT INTO IMUN_INFECTION (NAME_INF) VALUES ('Корь')");
    EXPECT_TRUE(db.scalar("SELECT KOD FROM IMUN_INFECTION").isNull());
    // The code is set by hand to give the next insert a number to continue from: 4 leads to 5.
    platform::db::testing::byHand(db, "UPDATE IMUN_INFECTION SET KOD = 4");
    db.execute("INSERT INTO IMUN_INFECTION (NAME_INF) VALUES ('Свинка')");
    EXPECT_EQ(db.scalar("SELECT KOD FROM IMUN_INFECTION WHERE NAME_INF = 'Свинка'").toInt(), 5);
}

TEST_F(Immunisation, ClosingListOverEightyCharactersFailsTheVaccinationInsert)
{
    // Twelve complexes cross by age into complex 10: "5:1000,...,5:1011" is 83 characters.
    for (int i = 0; i < 12; ++i) {
        row("IMUN").set("IDI", 1000 + i).insert();
        row("IMUN_SHEM").set("IDS", 2000 + i).set("IDI", 1000 + i).set("ID_VID", 1).set("CROSSING_AGE", 101).insert();
    }
    // The card's insert, as it sends it.
    const QString insert("Insert into IMUN_TABL(IDP,ID_IMUN,ID_VID,DATE_IMUN,END_COMP,CLOS)"
                         "values(:IDP,:ID_IMUN,:ID_VID,:DATE_IMUN,:END_COMP,"
                         "(select first 1 res from IMUN_GET_CLOSE_IMUN(:ID_IMUN2,null)))");
    // Each entry has 6 characters: 12 * 6 plus 11 commas is 83, over the 80 allowed. The whole
    // insert fails and leaves no row, instead of storing a cut list.
    const QString refused = message([&] { db.execute(insert, {1, 10, 1, QDate(2023, 3, 1), 0, 10}); });
    EXPECT_TRUE(refused.contains(QString("truncation"))) << refused.toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM IMUN_TABL"), 0);

    // Eleven fit: 76 characters.
    platform::db::testing::byHand(db, "DELETE FROM IMUN_SHEM WHERE IDS = 2011");
    db.execute(insert, {1, 10, 1, QDate(2023, 3, 1), 0, 10});
    EXPECT_EQ(db.scalar("SELECT CLOS FROM IMUN_TABL").toString().size(), 76);
}

} // namespace
