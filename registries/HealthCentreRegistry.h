// The health-centre registry (RegistryMode 8): every visit of the period
// with a purpose below 10 to a doctor of the health centre (professions 33
// and 34), optionally of one clinic, for the local insurers ("a041") or
// those of other territories ("a032"), in the main layout with the seven
// investigation dates. The patient's fields follow the service record's
// rules; the policy is the visit's; the price is the speciality's tariff of
// department 99 (171 by the patient's attachment clinic) plus TARIFD.
#pragma once

#include "registries/RegistryRun.h"

#include <QDate>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

class TDatamod;

namespace registries {

struct HealthCentreOptions
{
    QString insurer;   // EditSMO as typed
    bool inog = false; // cbInog
    QString clinic;    // EditLPU as typed
};

// "Не задан код СМО" without an insurer and without cbInog.
std::optional<QString> HealthCentreRefusal(const HealthCentreOptions &o);
QString HealthCentreKind(bool inog);
QString HealthCentreSelectionText(bool inog);
// P_SMO1, P_SMO2: 1 and 99 for no insurer (cbInog), else the code and, for
// "12", 7 besides. Throws for a code that is not a number.
std::pair<int, int> HealthCentreInsurerParams(const QString &insurer);
// P_NG, P_VG: all clinics for an empty EditLPU, else that one.
std::pair<int, int> HealthCentreClinicParams(const QString &clinic);
// COD_VMP of the department-171 tariff for the patient's attachment clinic.
QString HealthCentreVmpCode(int attachmentClinic);
// ISHOD and RSLT of a REZULT (0 already turned into 21).
std::pair<std::optional<int>, std::optional<int>> HealthCentreOutcome(int rezult);
// The date of DOCTOR_INFO's ten characters from `first` (1-based); none
// when missing or not "DD.MM.YYYY".
QDate InvestigationDate(const QString &doctorInfo, int first);

class HealthCentreRegistry
{
public:
    HealthCentreRegistry(TDatamod &dm, const HealthCentreOptions &options);
    ~HealthCentreRegistry();
    // The frame's part of the run; this object must outlive the run.
    RegistryBody Body();

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace registries
