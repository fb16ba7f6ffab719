// The correction of a vaccination plan: each planned entry's window of
// days, and the risk-group, age and period crossings that replace an entry
// by another scheme step or drop it with what follows it.
#pragma once

#include "immunisation/ImunPlanRecords.h"

#include <functional>

class MyPlanCortrection
{
public:
    // Called once per patient with the patient's number from 1.
    using Progress = std::function<void(int position, int maximum)>;

    // Reads the preparation intervals (IMUN_PERIOD) on the connection.
    MyPlanCortrection(QVector<PlanPatient> &patients, platform::db::Connection &db,
                      const QVector<MyInfection> &complexes, Progress progress = {});
    // With the preparation intervals given (tests).
    MyPlanCortrection(QVector<PlanPatient> &patients, const QVector<MyInfection> &complexes, PeriodPrep periods);

    void CorrectPlan();

    // The window of the chain's entry `index` and of every entry after it;
    // the preparation rule applies to that entry alone.
    void FitWindow(PlanPatient &patient, int chain, int index, bool preparationRule);
    // Each returns whether the entry at `index` is still there.
    bool ApplyGroupCrossing(PlanPatient &patient, int chain, int index);
    bool ApplyAgeCrossing(PlanPatient &patient, int chain, int index);
    bool ApplyPeriodCrossing(PlanPatient &patient, int chain, int index);

    // Where a chain stands; nullopt for an empty chain.
    static std::optional<CurrentEntry> FindCurrent(const EntryList &entries);

    struct StepRef
    {
        int complex = -1;
        int step = -1;
    };
    // The first scheme step with this id: complexes in order, each list read
    // until an entry with its copy mark set.
    std::optional<StepRef> FindSchemeStep(int stepId) const;

private:
    enum class Outcome { Drop, Stands, Replaced };
    struct Follow
    {
        Outcome outcome = Outcome::Stands;
        StepRef target;
        QString clos;
        QString trail;
    };
    using StandsRule = std::function<bool(const MyPlanImun &step, bool hasPrev)>;
    using NextRule = std::function<int(const MyPlanImun &step)>;

    const MyPlanImun &step(StepRef ref) const { return m_complexes.at(ref.complex).Steps.at(ref.step); }
    Follow followGroup(const PlanPatient &patient, const MyPlanImun &entry) const;
    Follow followCrossing(const MyPlanImun &entry, bool entryHasPrev, int reason, const StandsRule &stands,
                          const NextRule &next) const;
    void replace(EntryList &entries, int index, const Follow &follow);
    void applyPreviousIntervals(EntryList &entries, int e, int r, int level, bool first, int levels);
    static void applyExemptions(MyPlanImun &entry, const PlanPatient &patient);

    QVector<PlanPatient> &m_patients;
    const QVector<MyInfection> &m_complexes;
    PeriodPrep m_periods;
    Progress m_progress;
};
