// The registry of preferential prescriptions (RegistryMode 4): every
// prescription of RECEPTS entered in the period, of the federal and/or the
// regional privilege holders, in the file "RVR" + clinic + "_" + today of 33
// fields. Each exported prescription gets its export marks (GUID, export
// count, status, date), written to RECEPTS in one transaction after the last
// prescription, so a run that fails marks nothing.
#pragma once

#include "registries/RegistryRun.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class TDatamod;

namespace registries {

struct PrescriptionsOptions
{
    bool federal = true;   // cbFed: privilege codes below 900
    bool regional = true;  // cbReg: codes of 900 and more
    int currentLpuCode = 0;
    int hospitalLpuCode = 0;
    QString clinicShortName; // CurrentLpuShortName
    QDate today = QDate::currentDate();
};

// One "NAME;T;Len;Dec" line per field, in record order.
QStringList PrescriptionsLayout();
// RVR0173_20240315.DBF
QString PrescriptionsFileName(int currentLpuCode, const QDate &today);
// C_FINL: 1 below 900, else 2; 5 above 996; 3 for the listed diagnoses.
int FinancingSource(int kodlg, const QString &mkb);
// C_KAT: the code, a two-digit one with a leading "0".
QString PrivilegeCategory(int kodlg);
// SS: empty for a SNILS stored with a leading "-", else its groups as kept.
QString PrescriptionSnils(const QString &snils);
// C_DOC of the document's name; none without a name.
std::optional<int> PrescriptionDocCode(const QString &documentName);

// A prescription's export columns before and after an export.
struct ExportMarks
{
    std::optional<QString> guid;
    std::optional<int> numout, status;
};
ExportMarks NextExportMarks(const ExportMarks &stored);

class PrescriptionsRegistry
{
public:
    PrescriptionsRegistry(TDatamod &dm, const PrescriptionsOptions &options);
    ~PrescriptionsRegistry();
    // The frame's part of the run; this object must outlive the run.
    RegistryBody Body();

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace registries
