// Before a new visit, the patient's policy is compared with the fund's full
// list of the insured (full.dbf): the record of the same person (name
// prefixes and birthday) that has not left the register and ends last is
// the candidate; a different series or number is offered for replacement,
// a different attachment clinic is corrected at once.
#pragma once

#include "platform/ui/MessageTypes.h"

#include <QDate>
#include <QString>
#include <QVector>

#include <optional>

class TDatamod;

namespace visits {

// What the check reads of a full.dbf record.
struct FullListRecord
{
    QString series;      // SPOLICY
    QString number;      // NPOLICY as stored
    QString insurer;     // CMOCOD
    QDate end;           // ENDPOLICY
    QString outCode;     // CODOUT
    QString attachment;  // SPOLREF
};

// The candidate's values: the number is the six characters from the third
// of the trimmed NPOLICY.
struct PolicyCandidate
{
    QString series;
    QString number;
    QString insurer;
    QDate end;
    QString outCode;
    QString attachment;
};

// The candidate among the person's records in file order: the first, then
// every later one with an empty CODOUT that ends later or follows a
// candidate that has left; nullopt for none.
std::optional<PolicyCandidate> ChoosePolicyCandidate(const QVector<FullListRecord> &matches);

// How the candidate stands to the patient's policy.
enum class PolicyVerdict {
    Same,             // series, number and attachment agree
    AttachmentOnly,   // the same policy, another attachment clinic
    Differs,          // another series or number: ask
    Unreadable,       // a series or clinic that is no number: leave it
};
PolicyVerdict ComparePolicy(const QString &patientSeries, const QString &patientNumber, int patientClinic,
                            const PolicyCandidate &candidate);

// "Серия и номер полиса не совпадают!\rЗаменить на: серия … номер … ?"
QString PolicyQuestion(const PolicyCandidate &candidate);

// The whole check on the current patient, as the new-visit opener runs it.
enum class PolicyCheckOutcome {
    Skipped,         // not asked for (CHFULL, insurer over 99, refreshed patient)
    Compared,        // done, corrected or not
    PatientMissing,  // "Пациент в полной базе ТФОМС отсутствует!"
    FileMissing,     // "Файл "…" отсутствует!"
    FileUnreadable,  // "Ошибка открытия файла DBF"
};
// Whether the new visit is opened after the check.
inline bool OpensEditor(PolicyCheckOutcome outcome)
{
    return outcome != PolicyCheckOutcome::FileMissing && outcome != PolicyCheckOutcome::FileUnreadable;
}
// How the check ended and the box its opener shows about it.
struct PolicyCheckResult
{
    PolicyCheckOutcome outcome = PolicyCheckOutcome::Skipped;
    std::optional<platform::ui::Message> box;
};
// A replaced policy reaches the card through the current-patient context;
// the replacement is asked with `ask`.
PolicyCheckResult RunPolicyCheck(TDatamod &dm, const platform::ui::ShowBox &ask);

} // namespace visits
