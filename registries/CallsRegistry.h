// The emergency-call registry (RegistryMode 9): the calls of SMP_CALLS
// entered in the period for one insurer (or for the insurers outside the
// region), one record per call the fund pays for, in the call file "s011"
// ("s012" outside the region) of 103 fields. The number follows today's
// month; the totals of FULL_SUM and of the thrombolysis tariffs go to
// SharedAmount and SecondAccountSum for the XML conversion, and the calls
// without an end time are listed in the protocol window afterwards.
#pragma once

#include "registries/RegistryRun.h"
#include "platform/ui/MessageTypes.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

class TDatamod;
namespace platform::dbf {
class DbfCreator;
class DbfTable;
}

namespace registries {

// One "NAME;T;Len;Dec" line per field of the call file, in record order.
QStringList CallsRegistryLayout();
// Creates the call file named by the table's folder and file name (closed,
// an older file already deleted) and opens the table on it; false, the
// table still closed, when the creator failed.
bool CreateCallsRegistryDbf(platform::dbf::DbfTable &hdsFull, platform::dbf::DbfCreator &hCreateDBF);

// The start of a run: the kind tag "смп" and a zero second account, then
// the box "Не задан код СМО" (the run does not start) when there is neither
// an insurer code nor the patients insured outside the region.
std::optional<platform::ui::Message> StartCallsRegistry(const QString &insurer, bool outOfRegion);

// The selection's text and insurer bounds P_SMO1, P_SMO2 for the typed
// (trimmed, digits-only) insurer code.
QString CallsSelectionText(bool outOfRegion);
std::pair<int, int> CallsInsurerBounds(const QString &insurer);

// Calls that give no record: no insurer, or a result the fund does not pay.
bool CallGivesNoRecord(const QVariant &smo, const QString &callResult);

struct CallsRunState
{
    bool outOfRegion = false;  // cbInog
    QString protocol;          // a line per call without an end time
};

// The mode's part of the run frame over the data module's datasets.
RegistryBody CallsRegistryBody(TDatamod &dm, std::shared_ptr<CallsRunState> state);

} // namespace registries
