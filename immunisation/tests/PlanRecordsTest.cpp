// The plan builder's records, its correction of windows and crossings and
// its collection, over schemes and chains made in memory.
#include "immunisation/ImunPlanClass.h"
#include "immunisation/ImunPlanCorrection.h"

#include <gtest/gtest.h>

namespace {

// Exercises the planning rules on schemes and chains built in memory, with no database. Scheme
// supplies three small complexes, begunChain() a patient's chain made from copies of their steps,
// and correct() runs MyPlanCortrection over the patients in place. Time is counted in days of age
// throughout, so each expected window is plain addition. The last test fills a TMyPlanClass by
// hand and checks which of the corrected entries CollectPlan takes.
struct StepSpec
{
    int ids;
    int idi;
    // With the defaults a step is open from birth to day 36500 and has no intervals, so a test
    // names only the limits it is about.
    int minToA = 0;
    int maxToA = 36500;
    QVector<std::pair<int, int>> periods = {};
};

MyPlanImun schemeStep(const StepSpec &spec, std::shared_ptr<MyInfectionClass> infections = {})
{
    MyPlanImun s;
    s.IdShem = spec.ids;
    s.Idi = spec.idi;
    s.MinToA = spec.minToA;
    s.MaxToA = spec.maxToA;
    for (const auto &p : spec.periods)
        s.Periods.Add(p.first, p.second);
    // Copies of a step share this object, so a crossing added later reaches them too. Plain fields
    // such as MaxToA are copied and have to be set before the chain is made.
    s.GroupCross = std::make_shared<MyCroupCrossClass>();
    s.Infections = infections ? infections : std::make_shared<MyInfectionClass>();
    return s;
}

MyPlanImun recorded(int ids, int idi, int day, int diagnos = 0)
{
    MyPlanImun e;
    // State 0 marks an entry as done, and its window shrinks to the day it was given. Unlike
    // schemeStep(), no crossing or infection list is created.
    e.State = 0;
    e.IdShem = ids;
    e.Idi = idi;
    e.DayImun = e.DayFrom = e.DayTo = day;
    e.Diagnos = diagnos;
    return e;
}

// The ages are given outright and not worked out from the birthday, so they need not agree with
// it.
PlanPatient patientAt(int ageAtStart, int ageAtEnd, int groupRisk = 0)
{
    PlanPatient p;
    p.Idp = 1;
    p.Birthday = QDate(2020, 1, 1);
    p.AgeAtStart = ageAtStart;
    p.AgeAtEnd = ageAtEnd;
    p.GroupRiskKod = groupRisk;
    return p;
}

PlanChain chainOf(int idi, EntryList entries)
{
    PlanChain c;
    c.Idi = idi;
    c.Entries = std::move(entries);
    return c;
}

QVector<int> idsOf(const EntryList &entries)
{
    QVector<int> ids;
    for (const auto &e : entries)
        ids << e.IdShem;
    return ids;
}

// Complexes 1 (steps 11, 12, 13), 2 (21, 22) and 3 (31).
struct Scheme
{
    QVector<MyInfection> complexes;
    Scheme()
    {
        MyInfection c1;
        c1.Idi = 1;
        // Step 12 alone has an interval: 30 to 60 days after the dose before it.
        c1.Steps = {schemeStep({11, 1}), schemeStep({12, 1, 0, 36500, {{30, 60}}}), schemeStep({13, 1})};
        MyInfection c2;
        c2.Idi = 2;
        c2.Steps = {schemeStep({21, 2}), schemeStep({22, 2})};
        MyInfection c3;
        c3.Idi = 3;
        c3.Steps = {schemeStep({31, 3})};
        complexes = {c1, c2, c3};
    }
    // Returns the step inside complexes, so changes made through it alter the scheme itself.
    MyPlanImun &step(int ids)
    {
        for (auto &c : complexes)
            for (auto &s : c.Steps)
                if (s.IdShem == ids)
                    return s;
        throw std::logic_error("no step");
    }
    // A patient's chain in complex 1: step 11 done at `day`, then copies of
    // 12 and 13 to be planned.
    PlanChain begunChain(int day)
    {
        // The steps are copied at this moment; a test that changes their plain fields does so
        // first.
        return chainOf(1, {recorded(11, 1, day), step(12), step(13)});
    }
    void correct(QVector<PlanPatient> &patients)
    {
        // The empty PeriodPrep leaves out intervals between preparations, so windows depend on the
        // schemes alone.
        MyPlanCortrection(patients, complexes, PeriodPrep()).CorrectPlan();
    }
};

TEST(PlanRecords, CompanionClasses)
{
    MyCroupCrossClass cross;
    // Target 0 is a stored answer; only a group with no row at all gives -1.
    cross.Add(5, 0);
    cross.Add(6, 21);
    cross.Add(6, 22); // the first row for a group wins
    EXPECT_EQ(cross.FindCross(5), 0);
    EXPECT_EQ(cross.FindCross(6), 21);
    EXPECT_EQ(cross.FindCross(7), -1);

    MyPeriodClass periods;
    // Levels count from 1. Setting level 3 on an empty list fills 1 and 2 with zero pairs, and a
    // level outside the list gives no value.
    periods.SetLevel(3, 10, 20);
    EXPECT_EQ(periods.Count(), 3);
    EXPECT_EQ(periods.GetLevel(1), std::make_optional(std::make_pair(0, 0)));
    EXPECT_EQ(periods.GetLevel(2), std::make_optional(std::make_pair(0, 0)));
    EXPECT_EQ(periods.GetLevel(3), std::make_optional(std::make_pair(10, 20)));
    EXPECT_FALSE(periods.GetLevel(0));
    EXPECT_FALSE(periods.GetLevel(4));

    // Any reason closes; an item without a number adds nothing.
    MyPlanImun a = recorded(11, 1, 10);
    a.Clos = QStringLiteral("4:12,1:7");
    MyPlanImun b = recorded(12, 1, 20);
    b.Clos = QStringLiteral("5:12,,5:,x");
    const MyCloseImun closed({chainOf(1, {a, b})});
    // Complex 12 is closed by both entries but listed once. The number before the colon is the
    // reason, so 5 remains open.
    EXPECT_EQ(closed.Closed(), (QVector<int>{12, 7}));
    EXPECT_FALSE(closed.IsOpen(7));
    EXPECT_TRUE(closed.IsOpen(5));

    PeriodPrep prep;
    prep.Add(100, 200, 30);
    prep.Add(100, 200, 99); // an existing pair keeps its first interval
    EXPECT_EQ(prep.GetPeriod(100, 200), 30);
    EXPECT_EQ(prep.GetPeriod(200, 100), 0); // intervals are directed
    EXPECT_EQ(prep.MinStart(200, {}), 0);
    Scheme scheme;
    EXPECT_EQ(prep.MinStart(200, {chainOf(1, {scheme.step(11)})}), 0); // nothing recorded
    MyPlanImun dose = recorded(11, 1, 40);
    dose.IdPrep = 100;
    // The dose of day 40 used preparation 100, and 200 may follow it 30 days later, hence 70. The
    // entry still to be planned does not count.
    EXPECT_EQ(prep.MinStart(200, {chainOf(1, {dose, scheme.step(12)})}), 70);
}

// The current entry is the last one done, whether or not steps follow it; if none is done, it is
// the first to plan. An empty chain has no current entry.
TEST(PlanRecords, CurrentEntryOfAChain)
{
    Scheme s;
    const struct {
        EntryList entries;
        int index;
        bool toPlan;
    } cases[] = {
        {{recorded(11, 1, 1), recorded(12, 1, 2), s.step(13)}, 1, false},
        {{recorded(11, 1, 1), recorded(12, 1, 2)}, 1, false},
        {{s.step(11), s.step(12)}, 0, true},
    };
    for (const auto &c : cases) {
        const auto current = MyPlanCortrection::FindCurrent(c.entries);
        ASSERT_TRUE(current);
        EXPECT_EQ(current->index, c.index);
        EXPECT_EQ(current->toPlan, c.toPlan);
    }
    EXPECT_FALSE(MyPlanCortrection::FindCurrent({}));
}

TEST(PlanCorrection, WindowsFollowIntervalsAgeAndExemptions)
{
    Scheme s;
    // At 50 to 400 days the plan contains the whole of the computed window, so nothing is cut from
    // it.
    QVector<PlanPatient> patients{patientAt(50, 400)};
    patients[0].Chains = {s.begunChain(100)};
    s.correct(patients);
    const EntryList &e = patients[0].Chains[0].Entries;
    ASSERT_EQ(idsOf(e), (QVector<int>{11, 12, 13}));
    EXPECT_EQ(e[1].DayFrom, 130); // 30 to 60 days after the dose of day 100
    EXPECT_EQ(e[1].DayTo, 160);

    // Two exemptions of the entry's infection act as one span 100..230.
    auto infections = std::make_shared<MyInfectionClass>();
    infections->Add(7);
    // A start at 150 falls inside the span and moves to the day after it, 231. A window of 300 to
    // 400 lies past the span and stays as it is.
    const struct {
        int minToA, maxToA;
        int dayFrom, dayTo;
    } cases[] = {
        {150, 400, 231, 400},
        {50, 80, 50, 100}, // ends on the exemption's first day, even past its own end
        {300, 400, 300, 400},
    };
    for (const auto &c : cases) {
        PlanPatient p = patientAt(0, 500);
        // The third exemption is for infection 8, which the step does not cover, so it has no
        // effect.
        p.Exemptions = {{100, 130, 7}, {200, 230, 7}, {10, 20, 8}};
        p.Chains = {chainOf(1, {schemeStep({11, 1, c.minToA, c.maxToA}, infections)})};
        QVector<PlanPatient> one{p};
        // Called directly, without CorrectPlan, so the result shows this one adjustment and no
        // crossings.
        MyPlanCortrection(one, s.complexes, PeriodPrep()).FitWindow(one[0], 0, 0, false);
        EXPECT_EQ(one[0].Chains[0].Entries[0].DayFrom, c.dayFrom) << c.minToA;
        EXPECT_EQ(one[0].Chains[0].Entries[0].DayTo, c.dayTo) << c.minToA;
    }
}

TEST(PlanCorrection, GroupCrossings)
{
    // To step 0: nothing more in that chain.
    {
        Scheme s;
        s.step(12).GroupCross->Add(5, 0);
        QVector<PlanPatient> patients{patientAt(50, 400, 5)};
        patients[0].Chains = {s.begunChain(100)};
        s.correct(patients);
        // Step 13 goes as well: ending at step 12 drops everything planned after it.
        EXPECT_EQ(idsOf(patients[0].Chains[0].Entries), (QVector<int>{11}));
    }
    // Into another complex: that step and the rest of its list, with the tags.
    {
        Scheme s;
        s.step(12).GroupCross->Add(5, 21);
        QVector<PlanPatient> patients{patientAt(50, 400, 5)};
        patients[0].Chains = {s.begunChain(100)};
        s.correct(patients);
        const EntryList &e = patients[0].Chains[0].Entries;
        ASSERT_EQ(idsOf(e), (QVector<int>{11, 21, 22}));
        // Reason 1 is a group crossing. The trail names step 12, which was left, and Clos names
        // its complex, 1.
        EXPECT_EQ(e[1].CrossTrail, QStringLiteral("1:12"));
        EXPECT_EQ(e[1].Clos, QStringLiteral("1:1"));
        // The inserted steps keep their own complex number although they sit in a chain of complex
        // 1. Only the first of them carries the tags.
        EXPECT_EQ(e[1].Idi, 2);
        EXPECT_TRUE(e[2].CrossTrail.isEmpty());
    }
    // Another group passes by; a cycle A -> B -> A drops the entry.
    {
        Scheme s;
        s.step(12).GroupCross->Add(5, 21);
        // The trail is what reveals the loop: following 12 to 21 and back to 12 would otherwise
        // never end.
        s.step(21).GroupCross->Add(5, 12);
        QVector<PlanPatient> patients{patientAt(50, 400, 5), patientAt(50, 400, 6)};
        patients[0].Chains = {s.begunChain(100)};
        patients[1].Chains = {s.begunChain(100)};
        s.correct(patients);
        EXPECT_EQ(idsOf(patients[0].Chains[0].Entries), (QVector<int>{11}));
        EXPECT_EQ(idsOf(patients[1].Chains[0].Entries), (QVector<int>{11, 12, 13}));
    }
}

TEST(PlanCorrection, AgeCrossing)
{
    // Outgrown without a crossing: nothing more.
    {
        Scheme s;
        s.step(12).MaxToA = 365;
        QVector<PlanPatient> patients{patientAt(400, 800)};
        // At the plan's start the child is 400 days old, past the limit of 365, so step 12 can no
        // longer be given.
        patients[0].Chains = {s.begunChain(380)};
        s.correct(patients);
        EXPECT_EQ(idsOf(patients[0].Chains[0].Entries), (QVector<int>{11}));
    }
    // With one: the target after (CROSSING_DAYS, 36500) from the last dose.
    {
        Scheme s;
        s.step(12).MaxToA = 365;
        s.step(12).CrossingAge = 21;
        s.step(12).CrossingDays = 60;
        QVector<PlanPatient> patients{patientAt(400, 800)};
        patients[0].Chains = {s.begunChain(380)};
        s.correct(patients);
        const EntryList &e = patients[0].Chains[0].Entries;
        ASSERT_EQ(idsOf(e), (QVector<int>{11, 21, 22}));
        EXPECT_EQ(e[1].Periods.Count(), 1);
        // The crossing's own interval takes the place of the target's: 60 days after the dose of
        // day 380 gives 440.
        EXPECT_EQ(e[1].Periods.GetLevel(1), std::make_optional(std::make_pair(60, 36500)));
        EXPECT_EQ(e[1].DayFrom, 440);
        // Reason 2 marks a crossing by age; otherwise the tags are formed as for a group.
        EXPECT_EQ(e[1].CrossTrail, QStringLiteral("2:12"));
        EXPECT_EQ(e[1].Clos, QStringLiteral("2:1"));
    }
}

TEST(PlanCorrection, PeriodCrossing)
{
    // The second dose's window (130..160 after day 100) closed before the
    // plan starts at day 200: the first step of complex 3 replaces it.
    Scheme s;
    s.step(12).CrossingPeriod = 31;
    s.step(12).CrossingPeriodDays = 90;
    QVector<PlanPatient> patients{patientAt(200, 800)};
    patients[0].Chains = {s.begunChain(100)};
    s.correct(patients);
    const EntryList &e = patients[0].Chains[0].Entries;
    ASSERT_EQ(idsOf(e), (QVector<int>{11, 31}));
    EXPECT_EQ(e[1].Periods.GetLevel(1), std::make_optional(std::make_pair(90, 36400)));
    // The interval alone gives day 100 + 90 = 190, but the plan begins at 200 and the later of the
    // two holds.
    EXPECT_EQ(e[1].DayFrom, 200);
    // Reason 3 marks a crossing because the interval has run out.
    EXPECT_EQ(e[1].CrossTrail, QStringLiteral("3:12"));
    EXPECT_EQ(e[1].Clos, QStringLiteral("3:1"));

    // A target with a step before it in its list crosses on by its own rule.
    Scheme t;
    t.step(12).CrossingPeriod = 22;
    QVector<PlanPatient> others{patientAt(200, 800)};
    others[0].Chains = {t.begunChain(100)};
    t.correct(others);
    // Step 22 has no crossing of its own to go on to, so nothing follows the recorded dose.
    EXPECT_EQ(idsOf(others[0].Chains[0].Entries), (QVector<int>{11}));
}

TEST(PlanCollection, StopsRelatedStepsAndTwigs)
{
    Scheme s;
    s.complexes[1].StopList = std::make_shared<MyStopClass>();
    s.complexes[1].StopList->Add(55);
    TMyPlanClass builder;
    builder.Complexes = s.complexes;

    // Gives a copied scheme step a window that starts on the given day and lasts 10 more; the
    // scheme itself is not changed.
    auto planned = [&](int ids, int from, int related = 0) {
        MyPlanImun e = s.step(ids);
        e.DayFrom = from;
        e.DayTo = from + 10;
        e.RelatedNext = related;
        return e;
    };
    PlanPatient p = patientAt(0, 500);
    // The plan ends at day 500. Step 22 at 600 is too late and takes the related step 21 at 300
    // with it, while in the last chain step 12 at 400 stays without step 13 at 900.
    p.Chains = {
        chainOf(1, {recorded(11, 1, 10), planned(12, 100), planned(13, 200)}),
        chainOf(3, {recorded(31, 3, 20)}),                                // nothing to plan
        chainOf(2, {planned(21, 300, 1), planned(22, 600)}),             // 21 goes with 22
        chainOf(1, {recorded(11, 1, 10), planned(12, 400), planned(13, 900)}),
    };
    PlanPatient stopped = patientAt(0, 500);
    stopped.Idp = 2;
    // The recorded dose carries diagnosis 55, which the stop list of complex 2 names.
    stopped.Chains = {chainOf(2, {recorded(21, 2, 10, 55), planned(22, 100)})};
    builder.Patients = {p, stopped};

    const QVector<PlanPatient> plan = builder.CollectPlan();
    // A patient left with nothing to plan does not appear in the result.
    ASSERT_EQ(plan.size(), 1);
    ASSERT_EQ(plan[0].Chains.size(), 2);
    EXPECT_EQ(plan[0].Chains[0].Twig, 1);
    EXPECT_EQ(idsOf(plan[0].Chains[0].Entries), (QVector<int>{12, 13}));
    // Twigs number the chains that reach the plan, so the fourth source chain becomes twig 2.
    // Recorded entries are not copied into it.
    EXPECT_EQ(plan[0].Chains[1].Twig, 2);
    EXPECT_EQ(idsOf(plan[0].Chains[1].Entries), (QVector<int>{12}));
    // CollectPlan also clears the chain in the builder's own Patients, not just in the result.
    EXPECT_TRUE(builder.Patients[0].Chains[2].Entries.isEmpty());
    // The stop diagnosis takes the recorded entries too.
    EXPECT_TRUE(builder.Patients[1].Chains[0].Entries.isEmpty());
}

} // namespace
