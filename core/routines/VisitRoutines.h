// The visit, diagnosis and dispensary routines over the data module: new
// visit keys, the visit writes with tariff pricing and the pregnancy-visit
// rule, the diagnosis writes with their refusals, the register states and
// the hypertension card kept in step with the dispensary row. They work on
// the current rows of cdsPatient, cdsVisit and cdsDiseases; writes run in a
// guarded transaction on SQLConnection1, and a failure comes back with the
// text of the "Ошибка" box for the window to show.
#pragma once

#include "platform/db/RowWrite.h"
#include "platform/db/dataset/GuardedApply.h"

#include <QDate>
#include <QString>
#include <QVariant>

#include <optional>

class TDatamod;
namespace platform::db { class Connection; struct ApplyResult; }

class VisitRoutines
{
public:
    explicit VisitRoutines(TDatamod &dm) : m_dm(dm) {}

    platform::db::ApplyResult GetNewVisitIds(bool withHandle, int &visitId, int &handle);
    // The caller's values of a visit; the rest comes from the cdsVisit row.
    struct VisitArgs
    {
        int visitId = 0;
        int patientId = 0;       // insert only
        QDate dateVisit;
        QDate pricingDate;       // the editor's visit-date control; null: dateVisit
        int purpose = 0;
        int whereServ = 0;
        int payment = 0;
        int doctor = 0;
        int result = 0;
        int another = 0;
        int otdel = 0;
        QString naprNum;         // the referral number as typed
        // Insert only: naprNum is the number proposed when the referral
        // began; the save stores the next one drawn at the write instead
        // (DrawReferralNumber), and puts it into the row.
        bool drawReferralNumber = false;
        // Insert only: `handle` is the new case's number proposed when the
        // visit began; the save draws the patient's next case number at the
        // write instead (under the patient's lock), and puts it into the row.
        bool drawHandle = false;
        int trauma = 0;
        int listvn = 0;
        // The nurse and the sick-leave certificate's columns the editor does
        // not show: an update leaves each alone unless it is given (the
        // insert writes 0 and empty).
        std::optional<int> medsest;  // update only (insert writes 0)
        std::optional<int> cause;
        std::optional<int> careAge;
        std::optional<QDate> dateOp;
        std::optional<QDate> dateVn;
        QString careGender;
        QString polSeria;
        QString polNum;
        int company = -1;
        int handle = 0;
        QDate dateInput;
        QDate datePlan;
        QDate datePol;
        QString mkbTr;
    };
    // A visit that would make two visits of the patient to one doctor on one
    // day (neither an emergency one) is refused with OneVisitADayText(),
    // held against the stored rows under the patient's lock; `refused` says
    // so. An update is held so only when it changes the date or the doctor.
    platform::db::ApplyResult InsertVisit(const VisitArgs &args, bool *refused = nullptr);
    static const QString &OneVisitADayText();
    // The next number of the clinic's own referrals of a year (visits that
    // refer, NAPRDIR 1, and services referred, P_DIRECT 0, each in the year
    // of its own date; numbers typed as digits only), drawn under the
    // referral numbers' lock in the connection's current transaction from
    // the year's last number (routines::DrawNumber): the saves that store a
    // drawn number draw it here, so two desks never store one number.
    static qint64 DrawReferralNumber(platform::db::Connection &connection, int year);
    // The number the next draw gives, without the lock: what a window
    // proposes when a referral starts. Throws platform::db::Error.
    static qint64 StoredReferralNumberAfter(platform::db::Connection &connection, int year);
    // The year whose series a referral dated so is numbered in (today's for
    // a date not set yet).
    static int ReferralYear(const QDate &date);
    // The patient's next case number (one more than the largest of the
    // patient's visits), read in the connection's current transaction under
    // the patient's lock: two desks opening a case of one patient at once
    // open two cases. The number is for a visit of his, stored only while
    // he is there: read with his row, and without it throws
    // Error(UpdateConflict, routines::PatientGoneText()).
    static int DrawCaseNumber(platform::db::Connection &connection, int patientId);
    // Writes the visit only while every column it writes still holds what
    // cdsVisit read (compared in the form the write stores it): a visit
    // another workstation changed or deleted since is refused with the
    // conflict message or VisitGoneText(), and `refused` says so.
    platform::db::ApplyResult UpdateVisit(const VisitArgs &args, bool *refused = nullptr);
    static const QString &VisitGoneText();
    // How an update ended: written; refused because another workstation
    // changed the visit since it was read, deleted it, or held it longer
    // than the lock wait; refused by a rule over the stored rows; or failed
    // otherwise. `text` is the box's text for it.
    enum class VisitOutcome { Written, Changed, Gone, LockWait, Rule, Failed };
    struct VisitUpdate
    {
        VisitOutcome outcome = VisitOutcome::Written;
        QString text;
    };
    // UpdateVisit with its outcome told apart: the editor says what came of it.
    VisitUpdate TryUpdateVisit(const VisitArgs &args);
    // SharedAmount from the tariff (payment 1: MTR of the newest TARIF row of
    // the cdsDoctor row's speciality, else speciality 0, starting on or
    // before `visitDate`) or from the row's COST (payment above 1).
    void PriceVisitByTariff(bool forInsert, const QDate &visitDate);
    // The visit tariff on a date: MTR of the newest TARIF row (OTD 99, WID 4)
    // of the speciality starting on or before it, else of speciality 0,
    // else 0.
    double VisitTariff(int speciality, const QDate &date);
    // The current cdsVisit row as the window read it, for its delete: every
    // column a save writes, compared in the form a save stores it.
    platform::db::EditedRow VisitAsShown() const;
    // Deletes the visit shown (VisitAsShown) while it is still as read; a
    // visit another workstation changed since is kept and the refusal comes
    // back. Refused with NoRightText() for a user who may edit no kind of
    // visit (routines::ShowWriteError shows it as the right check does).
    platform::db::ApplyResult DeleteVisit(const platform::db::EditedRow &shown);
    // Deletes the case `handle` of the shown patient: the visits read (each
    // VisitAsShown), under the patient's lock, while each is still as read
    // and the case holds no visit another workstation added since; else
    // nothing is deleted and the refusal comes back.
    platform::db::ApplyResult DeleteCase(int handle, const QVector<platform::db::EditedRow> &visitsRead);
    static const QString &CaseChangedText();
    // Takes back a visit the caller's own command has just inserted (a copy
    // that could not be completed): part of that command, under its right.
    platform::db::ApplyResult TakeBackVisit(int id);
    // Deletes, over the whole database, ordinary visits of the day, doctor and
    // patient of a pregnancy visit; rolled back on failure.
    platform::db::ApplyResult DeleteVisitsDuplicatingPregnancy();

    // Diagnoses (the current rows of cdsVisit and cdsDiseases).
    struct DiseaseArgs
    {
        int vvmp = 0, vreabil = 0, vlechen = 0, vdopkons = 0;
        int vmp = 0, reabil = 0, lechen = 0, dopkons = 0;
        int dispEndReason = 4;
        int dispType = 0;
    };
    // `message` empty on success; a refusal's text, or "@@@" after a failure,
    // whose error box's text comes back.
    platform::db::ApplyResult InsertDisease(int visitId, int caseCode, QString &message, const QString &mkbCode,
                                            const DiseaseArgs &values);
    // With the values of a diagnosis added outside the diagnosis editor.
    platform::db::ApplyResult InsertDisease(int visitId, int caseCode, QString &message, const QString &mkbCode);
    // A diagnosis added to a stored visit another desk deleted is refused
    // with this (a new visit's, when its patient was deleted, with
    // routines::PatientGoneText()).
    static const QString &VisitGoneForDiagnosisText();
    // A diagnosis row's stored values, as read or as a write stores them.
    struct DiseaseRow
    {
        QString mkb;
        int caseCode = 0;
        DiseaseArgs values;
        QVariant nextDate;
        int isOnko = 0, grdn = 0, stage = 0, revealPmo = 0, professional = 0;
    };
    // What a write of these values stores with the current cdsDiseases row.
    DiseaseRow StoredDisease(int caseCode, const QString &mkbCode, const DiseaseArgs &values) const;
    // With `read`, written only while the row still holds it: another
    // workstation's change is refused with the conflict message; a deleted
    // row always with DiseaseGoneText(). `refused` says so.
    platform::db::ApplyResult UpdateDisease(int diseaseId, int caseCode, const QString &mkbCode,
                                            const DiseaseArgs &values, const DiseaseRow *read = nullptr,
                                            bool *refused = nullptr);
    static const QString &DiseaseGoneText();
    // Deletes the diagnosis while it still holds `read` (without it, the
    // current cdsDiseases row as read): another workstation's change keeps
    // it and the refusal comes back.
    platform::db::ApplyResult DeleteDisease(int diseaseId, const DiseaseRow *read = nullptr);
    // Takes back a diagnosis the caller's editor stored a moment ago and is
    // now cancelled: nobody else has read it.
    platform::db::ApplyResult TakeBackDisease(int diseaseId);
    // The current cdsDiseases row's main mark; a mark is not set (false, no
    // box) while another diagnosis of the visit is stored as main.
    bool SetMainDiagnosisFlag(int value);
    // Moves the visit's main mark from diagnosis `fromId` (0: none shown) to
    // `toId`, both in one transaction, while the rows still hold the marks
    // read and no other diagnosis of the visit is stored as main (read under
    // the patient's lock); else nothing changes and the conflict message
    // comes back.
    platform::db::ApplyResult MoveMainDiagnosis(int fromId, int toId);
    // Gives the current cdsDispensary row the code, unless another open row
    // of the code is stored for the patient (read under the patient's lock in
    // the write's transaction): refused then with
    // routines::OpenDispensaryRowExistsText(). Shows no box: the text of a
    // refusal or failure comes back.
    platform::db::ApplyResult SetDispensaryDiagnosis(const QString &mkbCode);
    // Register states from the open rows of cdsDispensary.
    int GetHypertensionDispensaryState();
    int GetPregnancyDispensaryState();
    int GetStrokeDispensaryState();
    bool VisitHasOtherHypertensionDiagnosis();
    bool VisitHasOtherPregnancyDiagnosis();
    bool VisitHasOtherStrokeDiagnosis();
    bool HasHypertensionVisitWithCard();
    // A diagnosis refused (another desk's change) or a failed write leaves
    // the card as stored and comes back with its text.
    platform::db::ApplyResult SyncHypertensionVisitDispensary();

private:
    TDatamod &m_dm;
};
