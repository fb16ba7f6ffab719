// The records of the vaccination plan builder and the small classes that
// hold scheme data for them. Every age, date and interval is a day number:
// a date minus the patient's birthday in whole days.
//
// One record type, MyPlanImun, stands for a scheme step, a recorded
// vaccination and a planned copy of a step. A step list or a patient's chain
// is a vector of them in order; an entry's predecessor is the one before it.
// Infections, GroupCross and StopList belong to the scheme and are shared by
// every copy of a step; every copy owns its Periods.
#pragma once

#include <QDate>
#include <QString>
#include <QVector>

#include <memory>
#include <optional>
#include <utility>

namespace platform::db {
class Connection;
}

namespace imun_plan {

// Open bounds of about a hundred years.
inline constexpr int kOpenAfterTransition = 36500; // after a forced transition or an age crossing
inline constexpr int kOpenAfterPeriodCrossing = 36400;
inline constexpr int kNoExemptionStart = 36600;

// Why an item of a Clos or CrossTrail text was written.
enum CrossReason { GroupCrossReason = 1, AgeCrossReason = 2, PeriodCrossReason = 3, ForcedTransitionReason = 4 };

int DayNumber(const QDate &birthday, const QDate &date);
QDate DateOfDay(const QDate &birthday, int day);
// Appends "N:id" to a comma-separated text.
void AppendTag(QString &text, int reason, int id);

} // namespace imun_plan

// Risk-group crossings of one step: (risk group, target step), the first
// row for a group winning.
class MyCroupCrossClass
{
public:
    void Load(platform::db::Connection &db, int stepId);
    void Add(int groupRisk, int target);
    // The target step, 0 for a row without one, -1 for a group without a row.
    int FindCross(int groupRisk) const;

private:
    QVector<std::pair<int, int>> m_pairs;
};

// The intervals (minimum, maximum) to the previous doses, level 1 first.
class MyPeriodClass
{
public:
    void Load(platform::db::Connection &db, int stepId);
    void Add(int minimum, int maximum);
    void Clear() { m_levels.clear(); }
    int Count() const { return int(m_levels.size()); }
    std::optional<std::pair<int, int>> GetLevel(int level) const;
    void SetLevel(int level, int minimum, int maximum);
    void CopyTo(MyPeriodClass &other) const;

private:
    QVector<std::pair<int, int>> m_levels;
};

class MyStopClass
{
public:
    void Add(int code) { m_codes.append(code); }
    int Count() const { return int(m_codes.size()); }
    int Get(int index) const { return m_codes.at(index); }

private:
    QVector<int> m_codes;
};

class MyInfectionClass
{
public:
    void Add(int id) { m_ids.append(id); }
    bool Contains(int id) const { return m_ids.contains(id); }
    // True when one of these ids is in the other list.
    bool Intersects(const MyInfectionClass &other) const;
    const QVector<int> &Ids() const { return m_ids; }

private:
    QVector<int> m_ids;
};

struct MyPlanImun
{
    int IdShem = 0;
    int IdPrep = 0;
    int Idi = 0;
    std::shared_ptr<MyInfectionClass> Infections;
    int IdVid = 0;
    int DayFrom = 0;
    int DayTo = 0;
    int MinToA = 0;
    int MaxToA = 0;
    MyPeriodClass Periods;
    int DayImun = 0;
    int State = 1; // 0 done, 1 to be planned
    int CrossingAge = 0;
    int CrossingDays = 0;
    int CrossingPeriod = 0;
    int CrossingPeriodDays = 0;
    std::shared_ptr<MyCroupCrossClass> GroupCross;
    int EndCmp = 0;
    int EndCmpDays = 0;
    int LoopStep = 1;
    int Diagnos = 0;
    QString Clos;
    QString CrossTrail;
    int CopyMark = 0;
    int RelatedNext = 0;

    bool isDone() const { return State == 0; }
};

using EntryList = QVector<MyPlanImun>;

// One vaccination complex with its scheme steps.
struct MyInfection
{
    int Idi = 0;
    QString NameImun;
    EntryList Steps;
    int IsPlan = 1;
    std::shared_ptr<MyStopClass> StopList;
};

struct PlanChain
{
    int Idi = 0;
    EntryList Entries; // recorded entries in date order, then planned ones
    int Twig = 0;
};

struct PlanExemption
{
    int DayStart = 0;
    int DayEnd = 0;
    int Infection = 0; // 0: every infection
};

// The complexes a patient's recorded entries close.
class MyCloseImun
{
public:
    MyCloseImun() = default;
    explicit MyCloseImun(const QVector<PlanChain> &chains);
    bool IsOpen(int idi) const { return !m_closed.contains(idi); }
    const QVector<int> &Closed() const { return m_closed; }

private:
    QVector<int> m_closed;
};

struct PlanPatient
{
    int Idp = 0;
    QDate Birthday;
    int AgeAtStart = 0;
    int AgeAtEnd = 0;
    QVector<PlanExemption> Exemptions;
    QVector<PlanChain> Chains;
    MyCloseImun Closed;
    int GroupRiskKod = 0;
    MyInfectionClass InfectionsHad;
};

// Where a chain stands: its current entry and whether that one is still to
// be planned.
struct CurrentEntry
{
    int index = -1;
    bool toPlan = false;
};

// The minimum intervals between preparations, directed: earlier -> later.
class PeriodPrep
{
public:
    void Add(int idp, int idp2, int period);
    int GetPeriod(int earlier, int later) const;
    int MinStart(int preparation, const QVector<PlanChain> &chains) const;

private:
    struct Later
    {
        int idp2;
        int period;
    };
    QVector<std::pair<int, QVector<Later>>> m_top;
};

// The compatibility list of preparations, in ascending order.
class MyPrepCompare
{
public:
    explicit MyPrepCompare(platform::db::Connection &db);
    const QVector<std::pair<int, QVector<int>>> &Preparations() const { return m_preps; }

private:
    QVector<std::pair<int, QVector<int>>> m_preps;
};
