// The list of newly attached patients for the insurers (RegistryMode 6):
// the patients attached in the period, of one insurer or of insurers 0 to
// 99, in the file "prik" + clinic + "_" + insurer + "_" + year and month of
// 23 fields with the address text. Nothing in the database changes.
#pragma once

#include "registries/RegistryRun.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

class TDatamod;

namespace registries {

// One "NAME;T;Len;Dec" line per field, in record order.
QStringList NewlyAttachedLayout();
// prik0173_0005_202405.DBF: the year and the month of the period's end.
QString NewlyAttachedFileName(int currentLpuCode, const QString &insurer, const QDate &periodFinish);
// P_SMO1, P_SMO2: the insurer, or 0 and 99 without one. Throws for a code
// that is not a number.
std::pair<int, int> NewlyAttachedInsurerParams(const QString &insurer);
// NPOLICY: a number of six characters gets "00" in front.
QString NewlyAttachedPolicyNumber(const QString &number);
// NPNAME: settlement, street, house, building in quotes, flat.
QString NewlyAttachedAddress(const QString &settlement, const QString *street, int house, const QString &building,
                             int flat);

class NewlyAttachedRegistry
{
public:
    NewlyAttachedRegistry(TDatamod &dm, const QString &insurer);
    ~NewlyAttachedRegistry();
    // The frame's part of the run; this object must outlive the run.
    RegistryBody Body();

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace registries
