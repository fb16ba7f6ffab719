// Ambulance-call writes over the data module: the current row of
// FcdsSMPCalls to SMP_CALLS. Failures show the "Ошибка" box and answer
// false.
#pragma once

class TDatamod;

class SmpCallRoutines
{
public:
    explicit SmpCallRoutines(TDatamod &dm) : m_dm(dm) {}

    // Inside a caller's transaction (`ownTransaction` false) nothing is
    // rolled back here, and without one the insert is refused.
    bool InsertSMPCall(bool ownTransaction);
    bool UpdateSMPCall();
    bool DeleteSMPCall();

private:
    TDatamod &m_dm;
};
