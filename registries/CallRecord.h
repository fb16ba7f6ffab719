// One record of the emergency-call registry file: the current call of the
// selection (SMP_CALLS joined with its PATIENT row) turned into the fund's
// fields — the call card's texts into the fund's codes, the patient's
// identity, address, policy and newborn data, the doctor's speciality codes,
// the tariffs of the call and of thrombolysis — in a fixed order, a later
// rule overwriting an earlier one. A call without an end time is noted in
// the protocol.
#pragma once

#include <QDate>
#include <QString>

#include <optional>

class TDatamod;
namespace platform::db { class ClientDataSet; }
namespace platform::dbf { class DbfTable; }

namespace registries {

// The call card's fixed lists and the fund's codes for them.
enum class CallCodeTable {
    Result,        // CALL_RESULT -> RSLT
    Effect,        // EFFECTS -> ISHOD
    Reason,        // CALL_TYPE -> P_VIZ
    Place,         // CALL_TARGET -> MESTO_V
    Accident,      // CALL_TRAUMA -> PR_NS
    Complication,  // CALL_DIFFICULTIES -> OSL_TYPE
    Crew,          // CALL_STAFF_SPEC -> BSMP_NOM
    PolicyKind,    // POLVID -> VPOLIS
};
// The fund's code of a text, compared exactly; nullopt when the list lacks it.
std::optional<int> CallCode(CallCodeTable table, const QString &text);

// A time column's text hours:minutes:seconds cut to hours and minutes, a
// one-digit hour given its "0"; an empty text stays empty.
QString CallTimeText(const QString &hoursMinutesSeconds);
// CALL_TOTAL_TIME in minutes as three-digit hours, ":" and minutes: 002:05.
QString CallTotalTimeText(int minutes);
// The district of a KLADR code of region 70 (district digits 3..5, city
// digits 6..8); nullopt when the code leaves the district as it was. Throws
// std::runtime_error when the digits are no number.
std::optional<int> Region70District(const QString &kladr);

class CallRecord
{
public:
    // `record` is the registry table with a record appended; `protocol`
    // receives a line per call without an end time.
    CallRecord(TDatamod &dm, platform::dbf::DbfTable &record, QString &protocol);

    // Fills the appended record from the current row of `call`. The
    // guarded rules swallow their own errors; any other error propagates and
    // leaves the fields set so far.
    void Fill(const platform::db::ClientDataSet &call, const QDate &periodFinish);

    // Surname, first name and patronymic of the last patient read, for the
    // message naming a call whose record failed.
    const QString &PatientNames() const { return m_names; }

private:
    void fillPatient(const platform::db::ClientDataSet &call, const platform::db::ClientDataSet &patient);
    void fillPolicy(const platform::db::ClientDataSet &call);
    void fillRegion(const platform::db::ClientDataSet &patient);
    int fillDoctor(const platform::db::ClientDataSet &call);
    void fillThrombolysis(const platform::db::ClientDataSet &call);
    bool fillSpeciality(int speciality);
    void fillCallTariff(const platform::db::ClientDataSet &call, int speciality, bool specialityKnown);
    void fillTimes(const platform::db::ClientDataSet &call);

    TDatamod &m_dm;
    platform::dbf::DbfTable &m_record;
    QString &m_protocol;
    QString m_names;
};

} // namespace registries
