// One record of the hospital registry: the appended record of the main
// layout filled from a stay (the STACIONAR row joined with its patient), the
// patient, the patient's constant parameters, the stay's operations and the
// reference books, priced by HospitalPricing, in a fixed order in which a
// later step overwrites an earlier one.
#pragma once

#include "registries/HospitalPricing.h"

#include <QString>

#include <functional>

class TDatamod;
namespace platform::db { class ClientDataSet; }
namespace platform::dbf { class DbfTable; }

namespace registries {

// What the run knows of the stay beyond its row.
struct StayMarks
{
    bool admission = false;       // the stay's department is an admission department
    int doubleGroupMark = 0;      // pregnancy pathology: 0, 1, 2
    int admissionDepartment = 0;  // the run's admission department code
};

// The 3-character text of a further operation's offset in days from the
// main one: 0 "000", 5 "005", 12 "012", -3 "-03", 123 "123".
QString OperationOffsetText(qint64 days);
// The fund's result and outcome of a stay (0: not written).
struct StayResult
{
    int rslt = 0;
    int ishod = 0;
};
StayResult AdmissionResult(int rezult);
StayResult TreatmentResult(int result, int careKind);

class HospitalRecord
{
public:
    // `bedProfiles` is the run's bed-profile dataset (KOD, TFOMS).
    HospitalRecord(TDatamod &dm, HospitalPricing &pricing, platform::db::ClientDataSet *bedProfiles,
                   bool storeBack)
        : m_dm(dm), m_pricing(pricing), m_bedProfiles(bedProfiles), m_storeBack(storeBack)
    {
    }

    // Fills the record being appended to `table` from the stay row, its
    // patient and constant parameters (nullptr: no row); the antimicrobial
    // state is the run's. The look-ups that guard themselves leave their
    // fields as far as written; any other error ends the filling and
    // propagates, the fields set so far staying in the record. `warn` shows
    // the message of an error that the record survives.
    void Fill(platform::dbf::DbfTable &table, const platform::db::ClientDataSet &stay,
              const platform::db::ClientDataSet &patient, const platform::db::ClientDataSet *constParams,
              const StayMarks &marks, int &antimicrobialState, const std::function<void(const QString &)> &warn);

    // Whether the last record got its N_ZAP (and so counted itself).
    bool Numbered() const { return m_numbered; }
    // The last record's price and group.
    const StayPrice &LastPrice() const { return m_price; }

private:
    class Filling;
    void operations(platform::dbf::DbfTable &t, int idh);

    TDatamod &m_dm;
    HospitalPricing &m_pricing;
    platform::db::ClientDataSet *m_bedProfiles;
    bool m_storeBack;
    bool m_numbered = false;
    StayPrice m_price;
};

} // namespace registries
