// The checks a visit passes before it may be saved, and the hypertension
// card's computed values, without the window: the editor gathers what its
// controls and rows hold, these say which control is at fault and the box
// the window shows about it; their questions go to the window.
#pragma once

#include "platform/ui/MessageTypes.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

namespace visits {

// The visit's fields a check may point at.
enum class VisitField {
    None,
    SaveDate,
    VisitDate,
    Result,
    HandleId,
    Purpose,
    PlaceService,
    PaymentKind,
    DoctorCode,
    Diseases,
    PressureHigh,
    PressureLow,
    PolicyKind,
    CaseKind,
    PregWeeks,
    PregWeight,
    PregComplication,
    PregGroupRisk,
    PregEstimation,
};

// Another visit of the patient on the visit's date.
struct SameDateVisit
{
    int doctorId = 0;
    int emergency = 0;         // EXTR_HELP
    bool doctorKnown = false;  // the doctors' book holds the doctor
    int speciality = 0;        // F_KOD_PROFESSION of the doctor
    QString doctorName;        // as the doctors' book displays it
};

struct VisitFacts
{
    QDate today;
    QDate saveDate, visitDate, deathDate;
    int visitKind = 0;
    int resultCode = 0;  // F_RESULT_KOD of the row
    bool oldVisitDateConfirmed = false;
    QString handle, purpose, place, payment, doctorCode;
    qint64 lpuCode = 0;
    bool checkSameDay = false;
    int doctorId = 0, speciality = 0;
    int emergencyIndex = -1;            // the emergency choice's item, 0 "амбулат"
    QList<SameDateVisit> sameDate;      // in the list's order, the visit itself left out
    bool hasDiagnosis = false;
    bool isAgVisit = false, agDiagnosisJustSaved = false;
    QString resultText, high, low;
    QString policyNumber;
    int policyKind = -1, caseKind = -1;  // -1: none chosen
    bool isPregVisit = false, pregDiagnosisJustSaved = false;
    QString weeks, weight, complication, groupRisk, estimation;
    int complicationColumn = 0, groupRiskColumn = 0, estimationColumn = 0;
};

// A check's verdict: the field at fault (None: it may be saved) and the box
// the window shows before it puts the caret there (none after a question
// answered No).
template <class Field>
struct Fault
{
    Field field = Field::None;
    std::optional<platform::ui::Message> box;
};

// The first fault of the visit in rule order; `ask` asks the window's user.
Fault<VisitField> ValidateVisit(const VisitFacts &facts, const platform::ui::ShowBox &ask);

enum class DispensaryField { None, NextVisit, LastVisit, DispBegin, DispEnd, EndReason };

struct DispensaryFacts
{
    QDate today;
    QDate next, last, begin, end;  // invalid when empty
    bool hasReason = false;
};

// The first fault of the dispensary page. A past next date accepted once
// sets `pastNextDateConfirmed` and is not asked about again.
Fault<DispensaryField> ValidateDispensaryDates(const DispensaryFacts &facts, bool &pastNextDateConfirmed,
                                               const platform::ui::ShowBox &ask);

// Whole days between two dates, whichever is later.
qint64 WholeDaysApart(const QDate &a, const QDate &b);

// "Нормальная", "Мягкая", "Умеренная" or "Тяжелая" for the stored
// pressures; empty when the systolic one is empty or 0.
QString HypertensionDegree(const QVariant &systolic, const QVariant &diastolic);

// Weight (kg) over height (cm) squared times 10000; none when either is 0.
std::optional<double> BodyMassIndex(int heightCm, double weightKg);

} // namespace visits
