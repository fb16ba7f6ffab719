// What the visit editor's commands decide without a window: the treatment
// button under the main diagnosis, which cards F10 opens, the code a main
// diagnosis of a register visit must have, the doctor's name in the visit
// history, the next referral number and the external cause's range.
#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace visits {

// The treatment button for a main-diagnosis code: shown for C*, D0*, D45 up
// to (not including) D48 and U*; "Лечение Covid" for U*, else "Лечение
// онкологии".
struct TreatmentButtonState
{
    bool visible = false;
    QString caption;
};
TreatmentButtonState TreatmentButton(const QString &mainCode);

// The cards F10 opens, in order: the dispanserisation card (purpose 17, 7,
// 11, 13 or 14 with result 30), the preventive-examination card (purpose 18
// with result 30), the investigations (doctor code beginning with 33 or 34).
enum class VisitCard { Dispanserisation, MedicalExam, Investigations };
QList<VisitCard> CardsOfVisit(int purpose, int result, const QString &doctorCode);

// The register test "Основное заболевание" applies to a code: the box's
// text when the code may not be the visit's main one, nullopt when it may.
// `kind` is the editor's VisitKind; the marks are the visit's VISIT_IS_*.
std::optional<QString> MainDiagnosisRefusal(const QString &code, int kind, bool agVisit, bool pregVisit,
                                            bool miVisit);

// The doctor in the visit history: the surname, " " and the first name's
// first letter when there is one, "." and the middle name's first letter and
// "." when there is one.
QString HistoryDoctorName(const QString &last, const QString &first, const QString &middle);

// The referral number of a new visit from the largest of the visits
// (nullopt: none, or the read failed when `visitsFailed`) and of the
// services: visits +1 or 1, services +1, 0 when none, 1 after a failure;
// the larger one.
qint64 NextReferralNumber(std::optional<qint64> visitsMax, bool visitsFailed, std::optional<qint64> servicesMax,
                          bool servicesFailed);

// The external cause as it is looked up: trimmed, one trailing "." dropped.
QString ExternalCauseCode(const QString &text);
// An external cause must lie from "V01" to "Y89.9" in string order.
bool ExternalCauseInRange(const QString &code);

} // namespace visits
