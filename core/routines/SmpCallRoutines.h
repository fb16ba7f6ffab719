// Ambulance-call writes over the data module: the current row of
// FcdsSMPCalls to SMP_CALLS. A failure comes back with the text of the
// "Ошибка" box for the window to show.
#pragma once

#include "platform/db/dataset/GuardedApply.h"

class TDatamod;

class SmpCallRoutines
{
public:
    explicit SmpCallRoutines(TDatamod &dm) : m_dm(dm) {}

    // Inside a caller's transaction (`ownTransaction` false) nothing is
    // rolled back here, and without one the insert is refused.
    platform::db::ApplyResult InsertSMPCall(bool ownTransaction);
    platform::db::ApplyResult UpdateSMPCall();
    platform::db::ApplyResult DeleteSMPCall();

private:
    TDatamod &m_dm;
};
