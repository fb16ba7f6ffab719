// The visit save's rules that weigh several fields together, without the
// window: the coupon's rules before anything is written, the referral and
// cancer-suspicion rules, the pregnancy grades and risk group; and the
// patient-row writes the save makes at once, kept in step with cdsPatient.
#pragma once

#include "platform/db/dataset/GuardedApply.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

class TDatamod;
namespace platform::db { class Connection; }

namespace visits::save {

// The control a refused save returns to.
enum class SaveField {
    None,
    Purpose,
    PlaceService,
    Trauma,
    TraumaCause,
    AnotherLpu,
    Referral,
    ZnoKind,
    ZnoMethod,
    ZnoService,
    PregGeneral,
    PregAnalyses,
};

struct Refusal
{
    SaveField field = SaveField::None;
    QString message;
    bool resetEmergency = false; // the emergency mark goes back to "амбулат"
    bool resetReferral = false;  // NAPRDIR goes back to 1 ("направлен")
    explicit operator bool() const { return field != SaveField::None; }
};

// What the coupon shows, as typed.
struct CouponFacts
{
    QDate visitDate;
    QString purpose, place;  // the coded fields' texts
    int emergencyIndex = -1; // 1: "экстрен"
    int speciality = 0;      // of the doctor shown
    QString mainMkb, trauma, traumaCause;
};

// The first broken rule of the coupon (emergency mark, place 6, injury,
// home visits, purposes 15 and 16 from 2018), in the order they are tested.
Refusal CheckCoupon(const CouponFacts &facts);

// The series a policy is saved with: "000000" for a number without one.
QString PolicySeries(const QString &series, const QString &number);

// The dispanserisation investigations run before the save.
bool NeedsInvestigations(int lpuCode, bool visitEditing, int result, int purpose, const QString &doctorCode);

struct ReferralFacts
{
    int result = 0, purpose = 0, anotherLpu = 0, naprDir = 0;
    int hospitalLpuCode = 0; // our own hospital
};
struct ReferralOutcome
{
    bool markHospital = false; // the patient's IS_STAC becomes 1
    Refusal refusal;
};
ReferralOutcome CheckReferral(const ReferralFacts &facts);

// The cancer-suspicion panel's rules; `kind` and `method` are the stored
// values chosen (null: none).
Refusal CheckCancerReferral(bool panelShown, const QVariant &kind, const QVariant &method, const QString &service);

// ---- Pregnancy grades -------------------------------------------------------

// The grade columns of a pregnancy visit, from FETUS_DEVEL_DELAY to ACTV,
// with their boxes; the first seven are the general characteristics.
struct PregnancyGrade
{
    const char *combo;
    const char *column;
};
const QList<PregnancyGrade> &PregnancyGrades();
constexpr int kGeneralGradeCount = 7;

// What a box's item writes into its column; nothing when the column stays.
std::optional<QVariant> PregnancyGradeValue(int itemIndex, bool thrombocytes);

// General characteristics (then analyses) all on "Нет данных" or all
// without a choice refuse the save.
Refusal CheckPregnancyGrades(const QList<int> &generalItems, const QList<int> &analysisItems);

// The risk group from the stored grades and the overall estimate's text (a
// text that is not a number takes no part).
int PregnancyRiskGroup(const QList<QVariant> &grades, const QString &estimate);

// ---- Patient-row writes ------------------------------------------------------

// A mark the visit save sets on its patient (IS_STAC, the hospital
// referral; HEAVY_METALS, the pregnancy risk group), written in the save's
// transaction (the connection's current one): a refused or failed save
// leaves it as stored. Throws platform::db::Error.
void WritePatientMark(platform::db::Connection &connection, int patientId, const QString &column,
                      const QVariant &value);
// Shows a mark written so in cdsPatient, once its save has committed,
// without disturbing a card edit under way.
void ShowPatientMark(TDatamod &dm, const QString &column, const QVariant &value);

// The death mark (IS_DEAD) with its date (DATE_DELETE): set for a death
// date, cleared for a null one. Through SetPatientDeathMark, then the date
// and DATE_INPUT; cdsPatient shows what was written. Not written: the text
// of the refusal or failure (ShowWriteError shows it).
platform::db::ApplyResult SetPatientDeath(TDatamod &dm, const QDate &deathDate);

// Trimmed, less one trailing ".".
QString CodeWithoutDot(const QString &code);

// ---- A save refused for another workstation's save or delete ----------------

// Asked when the visit was changed elsewhere since it was read: "Да" takes
// the stored visit in place of what was typed.
const QString &ChangedElsewhereQuestion();
// Said when the visit was deleted elsewhere: nothing to take back.
const QString &DeletedElsewhereText();

} // namespace visits::save
