// The outpatient registry (registry mode 3): the month's visits of the
// chosen insurer selected by the registry's kind, filtered, and written one
// record per visit (per visit and service in the joined selections) through
// the run frame, with the running record number and total.
#pragma once

#include "registries/OutpatientRecord.h"
#include "registries/RegistryRun.h"

#include <memory>

class TDatamod;
class TfmReestr;
namespace platform::db { class TransactionGuard; }

namespace registries {

class OutpatientRegistry
{
public:
    OutpatientRegistry(TDatamod &dm, const OutpatientOptions &options);
    ~OutpatientRegistry();

    const OutpatientRunFlags &Flags() const { return m_flags; }
    // The frame's part of the run; this object must outlive the run.
    RegistryBody Body();

private:
    int openSelection(const RunContext &run);
    void writeRow(platform::dbf::DbfTable &table, RunContext &run);
    void closeSelection();
    void finishRecord(platform::dbf::DbfTable &table);
    QString patientName() const;

    TDatamod &m_dm;
    OutpatientRunFlags m_flags;
    QDate m_periodEnd;
    // The run only reads after its number is stored: one transaction for
    // the selection and every look-up, not one per statement.
    std::unique_ptr<platform::db::TransactionGuard> m_reading;
    std::unique_ptr<OutpatientQueries> m_queries;
    std::unique_ptr<OutpatientPricing> m_pricing;
    std::unique_ptr<OutpatientRecord> m_record;
    qint64 m_totalCents = 0;
};

// The options the registry window gives.
OutpatientOptions OutpatientOptionsOf(const TfmReestr &window);
// "Выполнить" in mode 3.
void RunOutpatientRegistry(TfmReestr &window);
// Offers mode 3 to the registry window.
void RegisterOutpatientRegistry();

} // namespace registries
