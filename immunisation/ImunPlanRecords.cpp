/*
 * Fills and searches the small lists that plan building relies on: crossings by risk group, dose
 * intervals, preparation intervals and compatibilities, and closed complexes. Risk-group crossings
 * and preparation intervals keep the first row given for a key and ignore later ones. A lookup
 * that finds nothing answers with a fixed value instead of an error. Two formats tie the parts
 * together: day numbers, to which MinStart adds intervals, and the "N:id" tags of AppendTag, which
 * MyCloseImun reads back from Clos.
 */
#include "immunisation/ImunPlanRecords.h"

#include "immunisation/ImunPlanCorrection.h"
#include "platform/db/Connection.h"

#include <algorithm>
#include <cstdlib>

namespace imun_plan {

int DayNumber(const QDate &birthday, const QDate &date)
{
    return int(birthday.daysTo(date));
}

QDate DateOfDay(const QDate &birthday, int day)
{
    // The sign of the day is dropped, so -30 and 30 both give the date 30 days after the birthday.
    return birthday.addDays(std::abs(day));
}

void AppendTag(QString &text, int reason, int id)
{
    // Readers cut the tag by position, so the reason must stay a single digit. Reason 1 with id
    // 12, then 2 with 40, gives "1:12,2:40".
    const QString tag = QString::number(reason) + QLatin1Char(':') + QString::number(id);
    text = text.isEmpty() ? tag : text + QLatin1Char(',') + tag;
}

} // namespace imun_plan

void MyCroupCrossClass::Load(platform::db::Connection &db, int stepId)
{
    const auto rows = db.query(QStringLiteral("SELECT GROUP_RISK_KOD, ID_IMUN_SHEM_CROSS FROM IMUN_GROUP_CROSSING "
                                              "WHERE IMUN_GROUP_CROSSING.ID_IMUN_SHEM = ?"),
                               {stepId});
    for (const auto &row : rows.rows)
        Add(row.at(0).toInt(), row.at(1).toInt());
}

void MyCroupCrossClass::Add(int groupRisk, int target)
{
    for (const auto &pair : std::as_const(m_pairs))
        if (pair.first == groupRisk)
            return;
    m_pairs.append({groupRisk, target});
}

int MyCroupCrossClass::FindCross(int groupRisk) const
{
    for (const auto &pair : m_pairs)
        if (pair.first == groupRisk)
            return pair.second;
    return -1;
}

void MyPeriodClass::Load(platform::db::Connection &db, int stepId)
{
    // The order matters because a level is just the row's place in the list; the value of LEVELS
    // is not kept.
    const auto rows = db.query(QStringLiteral("SELECT IMUN_SHEM_PERIOD.MIN_TO_P, IMUN_SHEM_PERIOD.MAX_TO_P "
                                              "FROM IMUN_SHEM_PERIOD WHERE IMUN_SHEM_PERIOD.IDS = ? Order by LEVELS"),
                               {stepId});
    for (const auto &row : rows.rows)
        Add(row.at(0).toInt(), row.at(1).toInt());
}

void MyPeriodClass::Add(int minimum, int maximum)
{
    m_levels.append({minimum, maximum});
}

std::optional<std::pair<int, int>> MyPeriodClass::GetLevel(int level) const
{
    if (level < 1 || level > m_levels.size())
        return std::nullopt;
    return m_levels.at(level - 1);
}

void MyPeriodClass::SetLevel(int level, int minimum, int maximum)
{
    if (level < 1)
        return;
    // Levels skipped on the way are filled with (0, 0): setting level 3 on a list of one level
    // makes level 2 (0, 0).
    while (m_levels.size() < level)
        m_levels.append({0, 0});
    m_levels[level - 1] = {minimum, maximum};
}

void MyPeriodClass::CopyTo(MyPeriodClass &other) const
{
    // The intervals go behind those the other list already has, so they keep their level numbers
    // only when it starts empty.
    for (const auto &interval : m_levels)
        other.Add(interval.first, interval.second);
}

bool MyInfectionClass::Intersects(const MyInfectionClass &other) const
{
    return std::any_of(m_ids.begin(), m_ids.end(), [&](int id) { return other.Contains(id); });
}

MyCloseImun::MyCloseImun(const QVector<PlanChain> &chains)
{
    for (const PlanChain &chain : chains)
        for (const MyPlanImun &entry : chain.Entries) {
            if (entry.Clos.isEmpty())
                continue;
            for (const QString &item : entry.Clos.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                // The reason digit and its colon come first; any reason closes.
                bool ok = false;
                // For "2:15" this reads 15. An item without a number there is passed over, and an
                // id met twice is stored once.
                const int idi = item.mid(2).toInt(&ok);
                if (ok && !m_closed.contains(idi))
                    m_closed.append(idi);
            }
        }
}

void PeriodPrep::Add(int idp, int idp2, int period)
{
    auto node = std::find_if(m_top.begin(), m_top.end(), [idp](const auto &n) { return n.first == idp; });
    if (node == m_top.end()) {
        m_top.append(std::make_pair(idp, QVector<Later>()));
        // The append may move the vector's storage, so the iterator is taken afresh.
        node = m_top.end() - 1;
    }
    for (const Later &later : std::as_const(node->second))
        if (later.idp2 == idp2)
            return;
    node->second.append({idp2, period});
}

int PeriodPrep::GetPeriod(int earlier, int later) const
{
    for (const auto &node : m_top) {
        if (node.first != earlier)
            continue;
        for (const Later &l : node.second)
            if (l.idp2 == later)
                return l.period;
        // An earlier preparation has one node at most, so the search can end here; an unknown pair
        // means no interval.
        return 0;
    }
    return 0;
}

int PeriodPrep::MinStart(int preparation, const QVector<PlanChain> &chains) const
{
    int result = 0;
    bool first = true;
    for (const PlanChain &chain : chains) {
        // A chain that is empty or whose current entry is still to be planned counts as 0. One
        // with DayFrom 400 and an interval of 30 gives 430, and the latest day over the chains
        // wins.
        int contribution = 0;
        const auto current = MyPlanCortrection::FindCurrent(chain.Entries);
        if (current && !current->toPlan) {
            const MyPlanImun &entry = chain.Entries.at(current->index);
            contribution = entry.DayFrom + GetPeriod(entry.IdPrep, preparation);
        }
        result = first ? contribution : std::max(result, contribution);
        first = false;
    }
    return result;
}

MyPrepCompare::MyPrepCompare(platform::db::Connection &db)
{
    const auto rows = db.query(QStringLiteral("select prep,comp_prep from imun_comp order by prep, comp_prep"));
    for (const auto &row : rows.rows) {
        const int prep = row.at(0).toInt();
        // Comparing with the last group alone is enough because the rows come sorted by prep:
        // (1,2), (1,5), (3,1) become 1 with [2, 5] and 3 with [1].
        if (m_preps.isEmpty() || m_preps.last().first != prep)
            m_preps.append(std::make_pair(prep, QVector<int>()));
        m_preps.last().second.append(row.at(1).toInt());
    }
}
