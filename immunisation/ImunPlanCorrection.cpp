/*
 * Adjusts the doses still to be planned in each patient's chains: it swaps steps for others where
 * risk group, age or an overrun window calls for it, and fits the window of days for each
 * remaining dose. CorrectPlan drives the work and runs group crossing, window fitting, age
 * crossing and period crossing in that order, because the last two judge the windows that fitting
 * produced. The follow functions only decide where a crossing leads, and replace then rewrites the
 * chain from the scheme steps. Entries already done stay in front of the corrected part, and their
 * days are the base for the intervals behind them.
 */
#include "immunisation/ImunPlanCorrection.h"

#include "platform/db/Connection.h"

#include <algorithm>

using namespace imun_plan;

MyPlanCortrection::MyPlanCortrection(QVector<PlanPatient> &patients, platform::db::Connection &db,
                                     const QVector<MyInfection> &complexes, Progress progress)
    : m_patients(patients), m_complexes(complexes), m_progress(std::move(progress))
{
    const auto rows = db.query(QStringLiteral("SELECT IMUN_PERIOD.IDP, IMUN_PERIOD.IDP2, IMUN_PERIOD.PERIOD "
                                              "FROM IMUN_PERIOD ORDER BY IMUN_PERIOD.IDP"));
    // Values are read by position, so the column order of the select must match IDP, IDP2, PERIOD.
    for (const auto &row : rows.rows)
        m_periods.Add(row.at(0).toInt(), row.at(1).toInt(), row.at(2).toInt());
}

// Takes the periods ready-made and needs no database. No progress callback is passed, which is why
// CorrectPlan tests for one before calling it.
MyPlanCortrection::MyPlanCortrection(QVector<PlanPatient> &patients, const QVector<MyInfection> &complexes,
                                     PeriodPrep periods)
    : m_patients(patients), m_complexes(complexes), m_periods(std::move(periods))
{
}

// Finds where planning resumes. An undone first entry is itself the one to plan; otherwise the
// result is the last entry of the leading done run, so done, done, planned gives index 1 with
// toPlan false. An empty chain gives nullopt.
std::optional<CurrentEntry> MyPlanCortrection::FindCurrent(const EntryList &entries)
{
    for (int i = 0; i < entries.size(); ++i) {
        if (!entries.at(i).isDone())
            return CurrentEntry{i, true};
        if (i + 1 == entries.size() || !entries.at(i + 1).isDone())
            return CurrentEntry{i, false};
    }
    return std::nullopt;
}

std::optional<MyPlanCortrection::StepRef> MyPlanCortrection::FindSchemeStep(int stepId) const
{
    for (int c = 0; c < m_complexes.size(); ++c) {
        const EntryList &steps = m_complexes.at(c).Steps;
        // The search in a complex ends at its first step with a CopyMark, so a crossing cannot
        // land on that step or on those behind it.
        for (int s = 0; s < steps.size() && steps.at(s).CopyMark == 0; ++s)
            if (steps.at(s).IdShem == stepId)
                return StepRef{c, s};
    }
    return std::nullopt;
}

void MyPlanCortrection::CorrectPlan()
{
    const int count = int(m_patients.size());
    for (int p = 0; p < count; ++p) {
        if (m_progress)
            m_progress(p + 1, count);
        PlanPatient &patient = m_patients[p];
        for (int c = 0; c < patient.Chains.size(); ++c) {
            EntryList &entries = patient.Chains[c].Entries;
            const auto current = FindCurrent(entries);
            if (!current)
                continue;
            // With the last done entry at index 1, correction starts at 2, which may already be
            // past the end of the chain.
            const int start = current->toPlan ? current->index : current->index + 1;
            bool remains = start < entries.size() && ApplyGroupCrossing(patient, c, start);
            if (remains) {
                FitWindow(patient, c, start, true);
                remains = ApplyAgeCrossing(patient, c, start);
                if (remains)
                    remains = ApplyPeriodCrossing(patient, c, start);
            }
            // When nothing is left to plan, the chain shrinks to its done entries, or to nothing
            // if planning was to start with the current entry itself.
            if (!remains)
                entries.resize(current->index == start ? 0 : current->index + 1);
        }
    }
}

void MyPlanCortrection::FitWindow(PlanPatient &patient, int chain, int index, bool preparationRule)
{
    EntryList &entries = patient.Chains[chain].Entries;
    for (int i = index; i < entries.size(); ++i) {
        MyPlanImun &entry = entries[i];
        // The window restarts from the step's age limits on each call, so refitting after a
        // replacement does not build on old results. Going forward matters too: each entry
        // measures from the DayFrom just settled for those before it.
        entry.DayFrom = entry.MinToA;
        entry.DayTo = entry.MaxToA;
        if (patient.AgeAtStart > entry.DayFrom)
            entry.DayFrom = patient.AgeAtStart;
        applyPreviousIntervals(entries, i, i - 1, 1, true, entry.Periods.Count());
        if (preparationRule && i == index)
            entry.DayFrom = std::max(entry.DayFrom, m_periods.MinStart(entry.IdPrep, patient.Chains));
        applyExemptions(entry, patient);
    }
}

// Deeper levels first, each measured from the earliest day of its dose; the
// dose just before counts whatever its complex, deeper ones only within the
// entry's own complex.
void MyPlanCortrection::applyPreviousIntervals(EntryList &entries, int e, int r, int level, bool first, int levels)
{
    if (r < 0)
        return;
    const MyPlanImun &previous = entries.at(r);
    MyPlanImun &entry = entries[e];
    // Past the entry's own number of levels the walk ends, except for a dose with a positive
    // EndCmp, which supplies an interval itself at level 1.
    if (level > levels && previous.EndCmp <= 0)
        return;
    if (!first && previous.Idi != entry.Idi)
        return;
    if (previous.EndCmp > 0) {
        if (level != 1)
            return;
        // The transition interval overrides the entry's level 1, and no recursion follows, so
        // doses before the transition have no say.
        entry.Periods.SetLevel(1, previous.EndCmpDays, kOpenAfterTransition);
    } else {
        applyPreviousIntervals(entries, e, r - 1, level + 1, false, levels);
    }
    const auto interval = entries.at(e).Periods.GetLevel(level);
    if (!interval)
        return;
    MyPlanImun &target = entries[e];
    const int from = entries.at(r).DayFrom;
    // Each level can only narrow the window. With a window of 365 to 700, a level 2 dose at day
    // 300 with interval 150 to 365 gives 450 to 665; a level 1 dose at 400 with 30 to 60 then
    // leaves 450 to 460.
    target.DayFrom = std::max(target.DayFrom, from + interval->first);
    target.DayTo = std::min(target.DayTo, from + interval->second);
}

// The applicable exemptions act as one span, gaps included.
void MyPlanCortrection::applyExemptions(MyPlanImun &entry, const PlanPatient &patient)
{
    int start = kNoExemptionStart;
    int end = 0;
    for (const PlanExemption &x : patient.Exemptions) {
        // Infection 0 exempts from everything; a specific one counts only if the entry lists it,
        // so an entry without Infections skips it.
        if (x.Infection != 0 && !(entry.Infections && entry.Infections->Contains(x.Infection)))
            continue;
        start = std::min(start, x.DayStart);
        end = std::max(end, x.DayEnd);
    }
    if (start > end && end == 0)
        return;
    // Exemptions of 100 to 120 and 150 to 160 act as 100 to 160, so a DayFrom of 130 moves to 161.
    // DayTo stays put, and a window emptied this way is left to the crossings.
    if (start <= entry.DayFrom && entry.DayFrom <= end)
        entry.DayFrom = end + 1;
    else if (entry.DayFrom < start)
        entry.DayTo = start;
}

// A follow that comes back to a step it has already visited ends in none, so
// that cyclic crossing definitions drop the entry instead of never ending.
MyPlanCortrection::Follow MyPlanCortrection::followGroup(const PlanPatient &patient, const MyPlanImun &entry) const
{
    Follow follow;
    follow.clos = entry.Clos;
    follow.trail = entry.CrossTrail;
    QVector<int> visited{entry.IdShem};
    const MyPlanImun *current = &entry;
    for (;;) {
        // Zero drops the entry, while a negative target, the step's own id or an unknown step ends
        // the follow at the step reached so far. If 10 leads to 11, 11 to 12 and 12 nowhere, the
        // result is 12 with 10 and 11 added to the trail.
        const int target = current->GroupCross ? current->GroupCross->FindCross(patient.GroupRiskKod) : -1;
        if (target == 0) {
            follow.outcome = Outcome::Drop;
            return follow;
        }
        if (target < 0 || target == current->IdShem)
            return follow;
        const auto found = FindSchemeStep(target);
        if (!found)
            return follow;
        const MyPlanImun &next = step(*found);
        AppendTag(follow.trail, GroupCrossReason, current->IdShem);
        if (next.Idi != current->Idi)
            AppendTag(follow.clos, GroupCrossReason, current->Idi);
        if (visited.contains(next.IdShem)) {
            follow.outcome = Outcome::Drop;
            return follow;
        }
        visited.append(next.IdShem);
        follow.outcome = Outcome::Replaced;
        follow.target = *found;
        current = &next;
    }
}

// Follows one kind of crossing until a step satisfies the stands rule. Unlike the group follow, a
// missing or unknown target drops the entry, since the step at hand has already failed the rule.
// Steps after the first are tested with the days held in the scheme, not yet fitted to the
// patient.
MyPlanCortrection::Follow MyPlanCortrection::followCrossing(const MyPlanImun &entry, bool entryHasPrev, int reason,
                                                            const StandsRule &stands, const NextRule &next) const
{
    Follow follow;
    follow.clos = entry.Clos;
    follow.trail = entry.CrossTrail;
    QVector<int> visited{entry.IdShem};
    const MyPlanImun *current = &entry;
    bool hasPrev = entryHasPrev;
    for (;;) {
        if (stands(*current, hasPrev))
            return follow;
        const int target = next(*current);
        const auto found = target > 0 ? FindSchemeStep(target) : std::nullopt;
        if (!found) {
            follow.outcome = Outcome::Drop;
            return follow;
        }
        const MyPlanImun &crossed = step(*found);
        AppendTag(follow.trail, reason, current->IdShem);
        if (crossed.Idi != current->Idi)
            AppendTag(follow.clos, reason, current->Idi);
        if (visited.contains(crossed.IdShem)) {
            follow.outcome = Outcome::Drop;
            return follow;
        }
        visited.append(crossed.IdShem);
        follow.outcome = Outcome::Replaced;
        follow.target = *found;
        current = &crossed;
        // For a scheme step, having a predecessor means not being first in its complex, whatever
        // the patient's chain holds.
        hasPrev = found->step > 0;
    }
}

// The entry takes the step's fields and texts; what followed it gives way to
// copies of the steps after that step in its list.
void MyPlanCortrection::replace(EntryList &entries, int index, const Follow &follow)
{
    const EntryList &steps = m_complexes.at(follow.target.complex).Steps;
    entries.resize(index + 1);
    MyPlanImun &entry = entries[index];
    entry = steps.at(follow.target.step);
    // The assignment above overwrote these two, so the history gathered by the follow is put back.
    entry.Clos = follow.clos;
    entry.CrossTrail = follow.trail;
    for (int s = follow.target.step + 1; s < steps.size(); ++s)
        entries.append(steps.at(s));
}

bool MyPlanCortrection::ApplyGroupCrossing(PlanPatient &patient, int chain, int index)
{
    EntryList &entries = patient.Chains[chain].Entries;
    // The size is read afresh on each pass because replace changes the tail, and the copied steps
    // must be checked for the group as well.
    for (int i = index; i < entries.size(); ++i) {
        const Follow follow = followGroup(patient, entries.at(i));
        if (follow.outcome == Outcome::Drop) {
            entries.resize(i);
            break;
        }
        if (follow.outcome == Outcome::Replaced)
            replace(entries, i, follow); // its Periods are the step's own
    }
    return index < entries.size();
}

bool MyPlanCortrection::ApplyAgeCrossing(PlanPatient &patient, int chain, int index)
{
    const int ageAtStart = patient.AgeAtStart;
    const auto stands = [ageAtStart](const MyPlanImun &s, bool) {
        // Fails if the patient is already too old at the start, such as age 800 against a MaxToA
        // of 730, or if intervals or exemptions pushed DayFrom past that limit.
        return ageAtStart <= s.MaxToA && s.DayFrom <= s.MaxToA;
    };
    const auto next = [](const MyPlanImun &s) { return s.CrossingAge; };
    for (int i = index; i < patient.Chains[chain].Entries.size(); ++i) {
        EntryList &entries = patient.Chains[chain].Entries;
        const Follow follow = followCrossing(entries.at(i), i > 0, AgeCrossReason, stands, next);
        if (follow.outcome == Outcome::Drop) {
            entries.resize(i);
            break;
        }
        if (follow.outcome == Outcome::Replaced) {
            // Read before replace overwrites the entry. The days come from the entry left behind,
            // even when the follow passed through several steps.
            const int days = entries.at(i).CrossingDays;
            replace(entries, i, follow);
            entries[i].Periods.Clear();
            entries[i].Periods.Add(days, kOpenAfterTransition);
            // The crossing interval is now the entry's only level, and the copied steps behind it
            // carry scheme days, so all are refitted before the loop tests the next one.
            FitWindow(patient, chain, i, true);
        }
    }
    return index < patient.Chains[chain].Entries.size();
}

bool MyPlanCortrection::ApplyPeriodCrossing(PlanPatient &patient, int chain, int index)
{
    const int ageAtStart = patient.AgeAtStart;
    const auto stands = [ageAtStart](const MyPlanImun &s, bool hasPrev) {
        // Tests against DayTo, which intervals and exemptions may have narrowed, rather than the
        // age limit. An entry with nothing before it stands.
        return !hasPrev || (ageAtStart <= s.DayTo && s.DayFrom <= s.DayTo);
    };
    const auto next = [](const MyPlanImun &s) { return s.CrossingPeriod; };
    EntryList &entries = patient.Chains[chain].Entries;
    const Follow follow = followCrossing(entries.at(index), index > 0, PeriodCrossReason, stands, next);
    if (follow.outcome == Outcome::Drop) {
        entries.resize(index);
        return false;
    }
    if (follow.outcome == Outcome::Stands)
        return true;
    const int days = entries.at(index).CrossingPeriodDays;
    replace(entries, index, follow);
    entries[index].Periods.Clear();
    entries[index].Periods.Add(days, kOpenAfterPeriodCrossing);
    FitWindow(patient, chain, index, true);
    // The new step has a new window, so age is checked again before the period rule moves on to
    // the next entry.
    if (!ApplyAgeCrossing(patient, chain, index))
        return false;
    // The result can be ignored: a drop further on cuts the chain only from that entry, and this
    // one remains.
    if (index + 1 < patient.Chains[chain].Entries.size())
        ApplyPeriodCrossing(patient, chain, index + 1);
    return index < patient.Chains[chain].Entries.size();
}
