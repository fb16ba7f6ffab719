// The vaccination plan builder: loads the complexes with their schemes and
// the selected patients with their history, sets up where each patient's
// complexes start or continue, corrects and collects the planned entries
// and saves them as one plan. Everything is held in memory for one run;
// nothing is written before SavePlan. Errors are thrown
// (platform::db::Error, or std::runtime_error with the text to show).
//
// The plan window calls, in order: SetConnection; sets the progress, the
// period and the contents; InitSchemes; LoadPatients; SetUpInitialSchemes;
// BuildPlanEntries; SavePlan.
#pragma once

#include "immunisation/ImunPlanRecords.h"
#include "platform/db/Params.h"

#include <functional>

class TMyPlanClass
{
public:
    // Steps the window's bar and lets it repaint; a maximum of 0 leaves the
    // bar's maximum as it is (the end of a run puts the bar back to 0).
    using Progress = std::function<void(int position, int maximum)>;

    TMyPlanClass() = default;
    ~TMyPlanClass();
    TMyPlanClass(const TMyPlanClass &) = delete;
    TMyPlanClass &operator=(const TMyPlanClass &) = delete;

    void SetConnection(platform::db::Connection &db);

    Progress progress;
    QDate DateStart;
    QDate DateEnd;
    QString Contents;

    QVector<MyInfection> Complexes;
    QVector<PlanPatient> Patients;

    void InitSchemes();
    QVector<MyInfection> LoadSchemes();
    // `select` gives idp, Birthday and GROUP_RISK_KOD and takes ":date".
    void LoadPatients(const QString &select, const QString &description);
    // The same with the select's other parameters bound (the window's
    // population criteria).
    void LoadPatients(const QString &select, const QString &description, const platform::db::Params &criteria);
    void SetUpInitialSchemes();
    // Corrects the chains and collects what falls within the plan.
    QVector<PlanPatient> BuildPlanEntries();
    // The collection alone, over chains already corrected: stop diagnoses,
    // entries beyond the plan, then the planned part of each chain.
    QVector<PlanPatient> CollectPlan();
    // Writes the plan row and its entries in one transaction; the plan's id.
    int SavePlan(const QVector<PlanPatient> &plan);

    const MyPrepCompare *PrepCompare() const { return m_prepCompare.get(); }

private:
    platform::db::Connection &db() const;
    void step(int position, int maximum) const;
    void LinkComplexTransitions(QVector<MyInfection> &complexes) const;
    QVector<PlanExemption> LoadExemptions(int idp, int ageAtStart) const;
    QVector<PlanChain> LoadHistory(const PlanPatient &patient) const;
    EntryList LoadComplexHistory(const PlanPatient &patient, int idi) const;
    void StartNewComplexes(PlanPatient &patient) const;
    const MyPlanImun *FindStepAnywhere(int stepId, int *complex, int *index) const;
    const MyPlanImun *NextSchemeStep(const MyPlanImun &last, int *complex, int *index) const;
    static bool PatientHasStep(const PlanPatient &patient, int stepId);
    void DropStoppedEntries(const PlanPatient &patient, EntryList &entries) const;
    static bool DropBeyondPlan(EntryList &entries, int from, int ageAtEnd);
    const MyInfection *complexById(int idi) const;

    platform::db::Connection *m_db = nullptr;
    std::unique_ptr<MyPrepCompare> m_prepCompare;
};
