// The plan builder over a fixture database: loading the schemes and the
// patients, the initial schemes, and a whole plan saved.
#include "ImunFixture.h"

#include "immunisation/ImunPlanClass.h"
#include "platform/db/Errors.h"
#include "platform/text/CodePage.h"

#include <stdexcept>

namespace {

using platform::db::testing::RowBuilder;

// Runs the plan builder against real tables, from scheme rows to a saved plan. The helpers write
// complexes, steps, intervals, patients and past vaccinations, and builder() gives a TMyPlanClass
// its connection and period. The calls then go in a fixed order: InitSchemes, LoadPatients with a
// select like this one, SetUpInitialSchemes, BuildPlanEntries and SavePlan. Tests stop after the
// stage they are about and look at Complexes or Patients, or read the plan tables back. The select
// has to return idp and Birthday under these names and take the :date parameter.
const QString kSelect = QStringLiteral(
    "select IDP as idp, BIRTHDAY as Birthday, GROUP_RISK_KOD from PATIENT where BIRTHDAY < :date order by IDP");

// Keeps the order of the entries, so comparing the result checks their sequence as well as their
// presence.
QVector<int> idsOf(const EntryList &entries)
{
    QVector<int> ids;
    for (const auto &e : entries)
        ids << e.IdShem;
    return ids;
}

// Row helpers and lookups for the builder tests. stepRow() and vaccination() hand back a row that
// is not yet inserted, so a test can set further columns; without a final insert() nothing is
// written.
class PlanBuilderTest : public ImunDbTest
{
protected:
    void complexRow(int idi, int isPlan, std::initializer_list<int> infections = {})
    {
        row(QStringLiteral("IMUN")).set("IDI", idi).set("NAME_IMUN", QStringLiteral("Комплекс %1").arg(idi))
            .set("ISPLAN", isPlan).insert();
        for (int inf : infections)
            row(QStringLiteral("IMUN_INF_IMN")).set("KOD_INF", inf).set("IDI", idi).insert();
    }
    void infectionRow(int id)
    {
        row(QStringLiteral("IMUN_INFECTION")).set("ID_INF", id).set("KOD", id)
            .set("NAME_INF", QStringLiteral("Инфекция %1").arg(id)).insert();
    }
    // A step of its own kind (one kind per step and complex).
    RowBuilder stepRow(int ids, int idi, int minToA, int maxToA)
    {
        // The kind is inserted at once and takes the step's own number, so a step number can be
        // used only once in a test.
        row(QStringLiteral("IMUN_VID")).set("IDV", ids).set("NAME_VID", QString::number(ids)).insert();
        auto r = row(QStringLiteral("IMUN_SHEM"));
        r.set("IDS", ids).set("IDI", idi).set("ID_VID", ids).set("MIN_TO_A", minToA).set("MAX_TO_A", maxToA);
        return r;
    }
    // No level is given. Of two intervals for one step, 30 to 60 inserted before 90 to 120, the
    // second is read back as level 2.
    void interval(int ids, int minimum, int maximum)
    {
        row(QStringLiteral("IMUN_SHEM_PERIOD")).set("IDS", ids).set("MIN_TO_P", minimum).set("MAX_TO_P", maximum)
            .insert();
    }
    void person(int idp, const QDate &birthday, int groupRisk = 0)
    {
        row(QStringLiteral("PATIENT")).set("IDP", idp).set("LAST_NAME", QStringLiteral("Пациент"))
            .set("BIRTHDAY", birthday).set("GROUP_RISK_KOD", groupRisk).insert();
    }
    // The result defaults to a filled one; a null QVariant stores a vaccination whose result was
    // never entered.
    RowBuilder vaccination(int idp, int idi, int step, const QDate &date, const QVariant &result = 1)
    {
        auto r = row(QStringLiteral("IMUN_TABL"));
        r.set("IDP", idp).set("ID_IMUN", idi).set("ID_VID", step).set("DATE_IMUN", date).set("ID_RESULT", result);
        return r;
    }
    // To be called before InitSchemes, which reads through this connection.
    void builder(TMyPlanClass &b, const QDate &start, const QDate &end)
    {
        b.SetConnection(db());
        b.DateStart = start;
        b.DateEnd = end;
    }
    const PlanPatient &patientOf(const TMyPlanClass &b, int idp)
    {
        for (const auto &p : b.Patients)
            if (p.Idp == idp)
                return p;
        // A reference cannot stand for "not found", and ASSERT macros need a void function, so a
        // missing patient throws and fails the test.
        throw std::logic_error("no patient");
    }
    const PlanChain *chainOf(const PlanPatient &p, int idi)
    {
        for (const auto &c : p.Chains)
            if (c.Idi == idi)
                return &c;
        // A missing chain is a valid outcome that several checks expect, hence a null pointer and
        // no exception. With two chains of one complex, the first is returned.
        return nullptr;
    }
};

// Complex 10 has plain steps with intervals, a group crossing and a stop diagnosis. Complex 20 has
// one looped step that ends in a forced transition into complex 10. It is loaded although its
// ISPLAN is 0.
TEST_F(PlanBuilderTest, LoadsSchemesWithLoopsTransitionsAndCrossings)
{
    infectionRow(1);
    infectionRow(2);
    complexRow(10, 1, {1, 2});
    stepRow(101, 10, 0, 365).insert();
    stepRow(102, 10, 30, 730).insert();
    interval(102, 30, 60);
    interval(102, 90, 120);
    row(QStringLiteral("IMUN_GROUP_CROSSING")).set("GROUP_RISK_KOD", 3).set("ID_IMUN_SHEM", 102)
        .set("ID_IMUN_SHEM_CROSS", 101).insert();
    // This row sets no target, which has to stay distinct from having no row: FindCross gives 0
    // here and -1 for group 5.
    row(QStringLiteral("IMUN_GROUP_CROSSING")).set("GROUP_RISK_KOD", 4).set("ID_IMUN_SHEM", 102).insert();
    row(QStringLiteral("IMUN_STOP_CONDITION")).set("IDI", 10).set("KOD_DIAGNOS", 55).insert();
    complexRow(20, 0);
    stepRow(201, 20, 0, 365).set("LOOP", 1).set("LOOP_LENGTH", 30).set("MAX_LOOP_LENGTH", 40)
        .set("END_CMP", 101).set("END_CMP_DAYS", 15).insert();

    TMyPlanClass b;
    builder(b, QDate(2024, 1, 1), QDate(2024, 12, 31));
    b.InitSchemes();
    ASSERT_EQ(b.Complexes.size(), 2);

    const MyInfection &c10 = b.Complexes[0];
    EXPECT_EQ(c10.Idi, 10);
    ASSERT_EQ(idsOf(c10.Steps), (QVector<int>{101, 102}));
    // Infections belong to the complex in the tables, and every step of it gets the full list.
    for (const auto &s : c10.Steps)
        EXPECT_EQ(s.Infections->Ids(), (QVector<int>{1, 2}));
    EXPECT_EQ(c10.Steps[1].Periods.Count(), 2);
    EXPECT_EQ(c10.Steps[1].Periods.GetLevel(2), std::make_optional(std::make_pair(90, 120)));
    EXPECT_EQ(c10.Steps[1].GroupCross->FindCross(3), 101);
    EXPECT_EQ(c10.Steps[1].GroupCross->FindCross(4), 0); // a row without a target
    EXPECT_EQ(c10.Steps[1].GroupCross->FindCross(5), -1);
    ASSERT_TRUE(c10.StopList);
    EXPECT_EQ(c10.StopList->Get(0), 55);

    // 13 repetitions of the looped step, then the forced transition's copies.
    const MyInfection &c20 = b.Complexes[1];
    EXPECT_FALSE(c20.StopList);
    // Ages 0, 30, 60 and so on to 360 fit into 0 to 365, which makes 13 repetitions; steps 101 and
    // 102 follow, 15 in all. Asserted, because the lines below index up to 14.
    ASSERT_EQ(c20.Steps.size(), 15);
    for (int k = 0; k < 13; ++k) {
        const MyPlanImun &s = c20.Steps[k];
        EXPECT_EQ(s.IdShem, 201);
        EXPECT_EQ(s.LoopStep, k + 1);
        // Only the last repetition carries the transition; on an earlier one the loop would be
        // left too soon.
        EXPECT_EQ(s.EndCmp, k == 12 ? 101 : 0) << k;
        if (k > 0)
            EXPECT_EQ(s.Periods.GetLevel(1), std::make_optional(std::make_pair(30, 40)));
    }
    EXPECT_EQ(c20.Steps[13].IdShem, 101);
    EXPECT_EQ(c20.Steps[13].Periods.Count(), 1);
    // Step 101 has no interval of its own. It gets one here from END_CMP_DAYS, so it waits at
    // least 15 days after the loop's last dose.
    EXPECT_EQ(c20.Steps[13].Periods.GetLevel(1), std::make_optional(std::make_pair(15, 36500)));
    // The tag is a reason number and the step that was left: 4 stands for a forced transition,
    // from step 201.
    EXPECT_EQ(c20.Steps[13].CrossTrail, QStringLiteral("4:201"));
    EXPECT_EQ(c20.Steps[14].IdShem, 102);
    // Only the first copied step has its intervals replaced; 102 keeps both of its own.
    EXPECT_EQ(c20.Steps[14].Periods.Count(), 2);
}

TEST_F(PlanBuilderTest, LoopWithoutLengthEndsTheRun)
{
    complexRow(20, 1);
    // The loop length divides the age range, so a zero has to end in an error before any
    // repetitions are made.
    stepRow(201, 20, 0, 365).set("LOOP", 1).set("LOOP_LENGTH", 0).insert();
    TMyPlanClass b;
    builder(b, QDate(2024, 1, 1), QDate(2024, 12, 31));
    // Caught by hand and not with EXPECT_THROW, because the text of the error is checked too.
    try {
        b.InitSchemes();
        FAIL() << "no error";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "Division by zero");
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM IMUN_PLAN")), 0);
}

// Six patients of one age, each with a different history, go through the same two complexes. The
// steps are open up to day 36500, so age removes nothing and every difference comes from the
// history.
TEST_F(PlanBuilderTest, InitialSchemesStartAndContinueComplexes)
{
    infectionRow(1);
    infectionRow(2);
    complexRow(10, 1, {1});
    stepRow(101, 10, 0, 36500).insert();
    stepRow(102, 10, 0, 36500).insert();
    complexRow(30, 1, {2});
    // The flag makes a vaccination by this step count only once it has a result.
    stepRow(301, 30, 0, 36500).set("DROP_NIL_RESULT", QStringLiteral("1")).insert();
    stepRow(302, 30, 0, 36500).insert();
    const QDate born(2020, 1, 1);
    for (int idp = 1; idp <= 6; ++idp)
        person(idp, born);
    // 1: a vaccination without a result, which the procedure drops.
    vaccination(1, 30, 301, QDate(2021, 1, 1), QVariant()).insert();
    // 2: had both infections, and begun complex 30.
    vaccination(2, 30, 301, QDate(2021, 1, 1)).insert();
    row(QStringLiteral("IMUN_PATIENT_INF")).set("IDP", 2).set("ID_INF", 1).insert();
    row(QStringLiteral("IMUN_PATIENT_INF")).set("IDP", 2).set("ID_INF", 2).insert();
    // 3: a recorded entry closing both complexes.
    vaccination(3, 10, 101, QDate(2021, 1, 1)).set("CLOS", QByteArray("5:10,5:30")).insert();
    // 4: a forced transition to a step the patient has; 5: to one he lacks.
    for (int idp : {4, 5})
        vaccination(idp, 10, 101, QDate(2021, 1, 1)).set("END_COMP", 302).set("END_COMP_DAYS", 20).insert();
    vaccination(4, 30, 301, QDate(2021, 2, 1)).insert();
    vaccination(4, 30, 302, QDate(2021, 3, 1)).insert();
    // 6: an exemption ended before the plan and one that runs into it.
    row(QStringLiteral("IMUN_OTVOD")).set("IDP", 6).set("DATE_START", QDate(2022, 1, 1))
        .set("DATE_END", QDate(2023, 12, 31)).set("ALL_INFECTION", 1).insert();
    row(QStringLiteral("IMUN_OTVOD")).set("IDP", 6).set("IDI", 1).set("DATE_START", QDate(2023, 6, 1))
        .set("DATE_END", QDate(2024, 2, 1)).set("ALL_INFECTION", 0).insert();

    TMyPlanClass b;
    builder(b, QDate(2024, 1, 1), QDate(2024, 12, 31));
    b.InitSchemes();
    b.LoadPatients(kSelect, QStringLiteral("Все"));
    b.SetUpInitialSchemes();
    ASSERT_EQ(b.Patients.size(), 6);

    const PlanPatient &p1 = patientOf(b, 1);
    ASSERT_TRUE(chainOf(p1, 30));
    EXPECT_EQ(idsOf(chainOf(p1, 30)->Entries), (QVector<int>{301, 302}));
    // With the vaccination dropped, step 301 is back as one to be planned and complex 30 starts
    // from its beginning.
    EXPECT_FALSE(chainOf(p1, 30)->Entries[0].isDone());
    EXPECT_EQ(idsOf(chainOf(p1, 10)->Entries), (QVector<int>{101, 102}));

    const PlanPatient &p2 = patientOf(b, 2);
    // A complex against infections the patient has had is not started. One already begun keeps its
    // recorded entry and gets no further steps.
    EXPECT_FALSE(chainOf(p2, 10));
    EXPECT_EQ(idsOf(chainOf(p2, 30)->Entries), (QVector<int>{301}));

    const PlanPatient &p3 = patientOf(b, 3);
    EXPECT_EQ(idsOf(chainOf(p3, 10)->Entries), (QVector<int>{101}));
    // The closing list sits on an entry of complex 10, yet it also keeps complex 30 from starting.
    EXPECT_FALSE(chainOf(p3, 30));

    // Step 302 is already recorded for this patient, so the transition adds nothing and complex 10
    // ends.
    EXPECT_EQ(idsOf(chainOf(patientOf(b, 4), 10)->Entries), (QVector<int>{101}));
    const PlanChain *forced = chainOf(patientOf(b, 5), 10);
    ASSERT_EQ(idsOf(forced->Entries), (QVector<int>{101, 302}));
    // Clos names the complex being left and CrossTrail the step, both with reason 4.
    EXPECT_EQ(forced->Entries[1].Clos, QStringLiteral("4:10"));
    EXPECT_EQ(forced->Entries[1].CrossTrail, QStringLiteral("4:101"));

    const PlanPatient &p6 = patientOf(b, 6);
    ASSERT_EQ(p6.Exemptions.size(), 1);
    EXPECT_EQ(p6.Exemptions[0].Infection, 1);
    // Days are counted as age: the exemption ends on 1 February, 31 days after the plan's first
    // day. The one that ended on 31 December is not loaded.
    EXPECT_EQ(p6.Exemptions[0].DayEnd, p6.AgeAtStart + 31);
}

// A whole run over one complex of two steps and one child. Born on 01.01.2023, the child is 365
// days old on the first day of 2024 and 730 on the last, exactly the window of step 501. Step 502
// opens at 2190 days, years after the plan.
class WorkedPlanTest : public PlanBuilderTest
{
protected:
    void SetUp() override
    {
        PlanBuilderTest::SetUp();
        if (HasFatalFailure())
            return;
        complexRow(50, 1);
        stepRow(501, 50, 365, 730).insert();
        stepRow(502, 50, 2190, 2555).insert();
        interval(502, 1460, 36500);
        person(1, QDate(2023, 1, 1));
    }
    // Takes the full path and returns the number of the saved plan. The builder is gone by then,
    // so tests see only what reached the database.
    int run(const QDate &start, const QDate &end, const QString &select = kSelect)
    {
        TMyPlanClass b;
        builder(b, start, end);
        b.InitSchemes();
        b.LoadPatients(select, QStringLiteral("Участок 'Север'"));
        b.SetUpInitialSchemes();
        return b.SavePlan(b.BuildPlanEntries());
    }
};

TEST_F(WorkedPlanTest, OneStepFallsDueInTheYear)
{
    const int idpl = run(QDate(2024, 1, 1), QDate(2024, 12, 31));
    const auto rows = main().query(QStringLiteral("SELECT IDP, DATE_START, DATE_END, IDSHEM, CLOS, CROSSING_AGE, "
                                                  "TWIG FROM IMUN_PLAN_PATIENT WHERE IDPL = ?"),
                                   {idpl});
    // A single row also shows that step 502 was left out.
    ASSERT_EQ(rows.rows.size(), 1);
    const auto &r = rows.rows[0];
    EXPECT_EQ(r[0].toInt(), 1);
    EXPECT_EQ(r[1].toDate(), QDate(2024, 1, 1));
    EXPECT_EQ(r[2].toDate(), QDate(2024, 12, 31));
    EXPECT_EQ(r[3].toInt(), 501);
    // No crossing took place, so both tag columns stay empty.
    EXPECT_TRUE(r[4].toByteArray().isEmpty());
    EXPECT_TRUE(r[5].toByteArray().isEmpty());
    EXPECT_EQ(r[6].value<platform::db::Numeric>().toString(), QStringLiteral("1.001"));
    // The description is stored as typed, quotes included.
    EXPECT_EQ(platform::text::fromCp1251(scalar(QStringLiteral("SELECT CONTENTS FROM IMUN_PLAN WHERE IDPL = ?"), {idpl})
                                    .toByteArray()),
              QStringLiteral("Участок 'Север'"));
}

TEST_F(WorkedPlanTest, NobodyDueWritesThePlanAlone)
{
    const int idpl = run(QDate(2024, 3, 1), QDate(2024, 3, 31),
                         QStringLiteral("select IDP as idp, BIRTHDAY as Birthday, GROUP_RISK_KOD from PATIENT "
                                        "where BIRTHDAY < :date and IDP < 0"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT PLAN_NAME FROM IMUN_PLAN WHERE IDPL = ?"), {idpl}).toString(),
              QStringLiteral("1.3.2024 - 31.3.2024"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM IMUN_PLAN_PATIENT")), 0);
}

TEST_F(WorkedPlanTest, AnEntryRefusedLeavesNoPlan)
{
    // SavePlan gets a plan made by hand, so no schemes or patients are loaded.
    TMyPlanClass b;
    builder(b, QDate(2024, 1, 1), QDate(2024, 12, 31));
    MyPlanImun entry;
    entry.IdShem = 501;
    entry.DayFrom = 365;
    entry.DayTo = 400;
    QVector<PlanPatient> plan(2);
    for (int i = 0; i < 2; ++i) {
        // The valid patient comes first, so the plan has a good entry ahead of the refused one.
        // Both tables must still end up empty: a plan is saved whole or not at all.
        plan[i].Idp = i == 0 ? 1 : 999; // no such patient
        plan[i].Birthday = QDate(2023, 1, 1);
        plan[i].AgeAtEnd = 730;
        plan[i].Chains = {PlanChain{50, {entry}, 1}};
    }
    EXPECT_THROW(b.SavePlan(plan), platform::db::Error);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM IMUN_PLAN")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM IMUN_PLAN_PATIENT")), 0);
}

} // namespace
