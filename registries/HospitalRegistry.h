// The hospital registry (registry mode 7): the stays of STACIONAR whose
// reporting period PERIOD_R lies in the chosen months, for 24-hour or day
// hospitals, admission rooms or high-tech care, one record per stay (two for
// an antimicrobial case), priced by KSG and, on request, stored back.
#pragma once

#include "registries/HospitalRecord.h"
#include "registries/RegistryRun.h"

#include <QDate>
#include <QString>

#include <memory>
#include <optional>

class KsgGrouping;
namespace platform::db {
class TransactionGuard;
}
class TDatamod;

namespace registries {

enum HospitalKind { NoHospitalKind = -1, DayAndNight = 0, DayHospital = 1, AdmissionRoom = 2 };

struct HospitalOptions
{
    QDate periodStart, periodFinish;
    int kind = NoHospitalKind;  // cbHelpKind
    bool outOfRegion = false;   // cbInog
    bool highTech = false;      // cbVMP
    bool storeBack = false;     // cbTarif
    QString insurer;            // EditSMO
    QString department;         // edOtdel
    QString payment;            // edPayment
};

// The file kind: c021/c012, c031/c022, a111/a062, high-tech c041/c042.
QString HospitalKindCode(const HospitalOptions &options);
// "MMYY" of a month: the month without a leading zero and the year's last
// two digits, left-padded with "0" to 4 characters (January 2023 "0123",
// November 2023 "1123").
QString PeriodText(const QDate &month);
// The selection's text for the options.
QString HospitalSelectionText(const HospitalOptions &options);

// The checks before the number is taken: one year; the departments named
// "ПРИЕМ" marked as admission departments; the admission department's code;
// a registry kind chosen. The box that says why, when the run must not start.
std::optional<platform::ui::Message> StartHospitalRegistry(TDatamod &dm, const HospitalOptions &options,
                                                           int &admissionDepartment);

class HospitalRegistry
{
public:
    HospitalRegistry(TDatamod &dm, const HospitalOptions &options, int admissionDepartment);
    ~HospitalRegistry();

    // The frame's part of the run; this object must outlive the run.
    RegistryBody Body();

private:
    int openSelection(const RunContext &run);
    bool beforeRows(const RunContext &run);
    void writeRow(platform::dbf::DbfTable &table, RunContext &run);
    void closeSelection();
    void afterEnd(const RunContext &run);
    bool writeStay(platform::dbf::DbfTable &table, const RunContext &run);
    int doubleGroupMark(const platform::db::ClientDataSet &stay);

    TDatamod &m_dm;
    HospitalOptions m_options;
    int m_admissionDepartment = 0;
    int m_antimicrobialState = 0;
    std::unique_ptr<KsgGrouping> m_ksg;
    std::unique_ptr<HospitalPricing> m_pricing;
    std::unique_ptr<HospitalRecord> m_record;
    platform::db::ClientDataSet *m_bedProfiles = nullptr;
    QString m_positionsText;
    // The prices stored back ("Тариф"), made final only with a whole file.
    std::unique_ptr<platform::db::TransactionGuard> m_storing;
};

} // namespace registries
