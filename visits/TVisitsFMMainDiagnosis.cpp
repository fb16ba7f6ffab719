// The visit editor's main diagnosis and the stroke-register record: which
// diagnosis is the visit's main one (stored at once), the record a stroke
// diagnosis opens with the dispensary page it fills, the code field of that
// page and the treatment button under the main diagnosis.
#include "visits/TVisitsFM.h"

#include "visits/VisitCommandRules.h"

#include "core/CurrentPatient.h"
#include "core/qelCommon.h"
#include "core/routines/ReferenceRoutines.h"
#include "core/routines/VisitRoutines.h"
#include "platform/db/GuardedWrite.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "core/RightBoxes.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>

#include <utility>

using platform::db::ClientDataSet;
using platform::db::DataSetState;

namespace {

// The row's main flag as the database now holds it: the dataset only follows.
void setMainLocally(ClientDataSet &d, int value)
{
    d.Edit();
    d.FieldByName(QStringLiteral("F_IS_MAIN_IN_VISIT")).SetAsInteger(value);
    d.Post();
    // The flag is already stored when this runs, so merging the log keeps the local edit from
    // being pending and sent again by a later ApplyUpdates.
    d.MergeChangeLog();
}

// A field the dataset does not have is skipped, so a caller may list columns without checking each
// one first.
void setIfPresent(ClientDataSet &ds, const char *field, const QVariant &value)
{
    if (platform::db::Field *f = ds.FindField(QString::fromLatin1(field)))
        f->SetValue(value);
}

// An invalid QDate becomes a null variant, so the field is stored as having no date.
QVariant dateOrNull(const QDate &d)
{
    return d.isValid() ? QVariant(d) : QVariant();
}

} // namespace

// Works on the current diagnosis row: a refusal by the rules ends it before anything changes, then
// the former main row is found, the database is written, and only after that do the local rows and
// the main diagnosis labels follow.
void TVisitsFM::acSetDiseaseMainExecute()
{
    if (!m_dm)
        return;
    ClientDataSet *d = m_dm->cdsDiseases;
    ClientDataSet *visit = m_dm->cdsVisit;
    if (!d->Active() || d->IsEmpty())
        return;
    // A closed or empty visit dataset counts as not marked, so the rule check below can run
    // without a visit row.
    const auto mark = [visit](const char *field) {
        return visit->Active() && !visit->IsEmpty() && visit->FieldByName(QString::fromLatin1(field)).AsInteger() == 1;
    };
    const QString code = d->FieldByName(QStringLiteral("F_MKB_KOD")).AsString();
    if (const auto refusal = visits::MainDiagnosisRefusal(code, VisitKind, mark("VISIT_IS_AG"), mark("VISIT_IS_PREG"),
                                                          mark("VISIT_IS_MI"))) {
        platform::ui::information(*refusal);
        return;
    }

    // The diagnoses' reactions stay out while the flag moves.
    auto scroll = std::exchange(d->AfterScroll, nullptr);
    d->DisableControls();
    // Taken before the loop moves the cursor: this id is both the new main diagnosis and the row
    // to return to at the end.
    const int id = d->FieldByName(QStringLiteral("F_ID")).AsInteger();
    // Runs on every exit from here on, a failed write included. The handler goes back before
    // Locate, and controls are enabled last, once the cursor is on the user's row again.
    auto restore = qScopeGuard([&] {
        d->AfterScroll = scroll;
        d->Locate(QStringLiteral("F_ID"), id);
        d->EnableControls();
    });
    // Zero stands for no main diagnosis yet. The search stops at the first marked row, so it
    // relies on there being at most one.
    int formerMain = 0;
    for (d->First(); !d->Eof(); d->Next())
        if (d->FieldByName(QStringLiteral("F_IS_MAIN_IN_VISIT")).AsInteger() == 1) {
            formerMain = d->FieldByName(QStringLiteral("F_ID")).AsInteger();
            break;
        }
    // The old mark cleared and the new one set together, or neither.
    if (formerMain != id && !routines::ShowWriteError(VisitRoutines(*m_dm).MoveMainDiagnosis(formerMain, id)))
        return;
    // With row 12 main and row 15 chosen, MoveMainDiagnosis gets 12 and 15, then row 12 is set to
    // 0 here and row 15 to 1 below. With no former main the first id is 0 and this step is
    // skipped.
    if (formerMain && formerMain != id && d->Locate(QStringLiteral("F_ID"), formerMain))
        setMainLocally(*d, 0);
    // Also reached when the row was the main one already: no database write happens then, but the
    // code and name are shown afresh.
    if (d->Locate(QStringLiteral("F_ID"), id)) {
        setMainLocally(*d, 1);
        edMainMKB->setText(d->FieldByName(QStringLiteral("F_MKB_KOD")).AsString());
        laNameMainMKB->setText(d->FieldByName(QStringLiteral("F_DIAGNOS_NAME")).AsString());
    }
}

// Gives the current stroke record a known starting state and leaves it in edit mode; posting is up
// to the caller.
void TVisitsFM::ResetStrokeRecord()
{
    ClientDataSet *mi = m_dm ? m_dm->FcdsVisitsMI : nullptr;
    if (!mi || !mi->Active())
        return;
    if (!editing(*mi))
        mi->Edit();
    // Measured amounts become null rather than 0, so a value not entered stays distinct from an
    // entered zero.
    for (const char *f : {"WEIGHT", "WEIGHT_INDEX", "SLEEP_IN_DAY", "BEER_AMOUNT", "WINE_DRY_AMOUNT",
                          "WINE_STRONG_AMOUNT", "VODKA_AMOUNT", "HOL_VALUE1", "HOL_VALUE2"})
        setIfPresent(*mi, f, QVariant());
    for (const char *f : {"HEAD_ACHE", "GIDDINESS", "FLIES_IN_EYES", "NOISE_IN_EARS", "SIGHT_LOWERING", "GEMIPAREZ",
                          "TONGUE_DUMB", "EXTREMITIES_DUMB", "SMOKING_STATE", "ALCOHOL_FREQ", "BEER_DRINK",
                          "WINE_DRY_DRINK", "WINE_STRONG_DRINK", "VODKA_DRINK", "PHYSICAL_ACTIVITY", "STRESS_LEVEL",
                          "DIABET", "CV_DISEASES", "HEART_DISEASES", "KIDNEYS_DISEASES", "VESSEL_DISEASES",
                          "RETINOPATIA", "ART_GIPERTONIA", "TREAT_THIS_YEAR", "TREAT_AG_THIS_YEAR",
                          "HEALTH_SCHOOL_THIS_YEAR"})
        setIfPresent(*mi, f, 0);
}

// Appends a register record for the visit, then fills it from the first source that applies: the
// patient's open dispensary row, else the passed code and next date. The unnamed flag is ignored.
// The record is left in edit mode, so what is set after the Post below is not yet posted on
// return.
void TVisitsFM::PrepareMIRegisterVisit(int visitId, bool, const QDate &nextDate, const QString &code)
{
    ClientDataSet *mi = m_dm ? m_dm->PatientData(m_dm->FcdsVisitsMI) : nullptr;
    if (!mi)
        return;
    if (!mi->Active())
        mi->Open();
    const QDate today = QDate::currentDate();
    // Must be read before Append, after which the dataset is no longer empty.
    const bool first = mi->IsEmpty();
    const int idp = currentPatient().Key();
    mi->Append();
    ResetStrokeRecord();
    const auto field = [mi](const char *name) -> platform::db::Field & {
        return mi->FieldByName(QString::fromLatin1(name));
    };
    // Only the first record takes its dates from the visit; later ones depend on the dispensary
    // row or on the passed next date.
    if (first) {
        field("BEGIN_DISP_DATE").SetValue(dteDBVisitDate->value());
        field("LAST_VISIT_DATE").SetValue(dteDBVisitDate->value());
        field("NEXT_VISIT_DATE").SetValue(dateOrNull(nextDate));
    }
    field("IDV").SetAsInteger(visitId);
    field("PATIENT_ID").SetAsInteger(idp);
    field("DATE_INPUT").SetValue(today);
    mi->Post();
    mi->Edit();

    // The record has no doctor yet; the page shows the editor's one.
    ClientDataSet *doctors = m_dm->dataSet(QStringLiteral("cdsDoctor"));
    // An unset Tag property converts to 0, which skips the doctor lookup.
    const int doctorId = edKodDoctor->property("Tag").toInt();
    if (doctorId > 0 && doctors) {
        if (!doctors->Active())
            doctors->Open();
        if (doctors->Locate(QStringLiteral("F_ID"), doctorId)) {
            edKodDoctorAG->setText(doctors->FieldByName(QStringLiteral("F_KOD")).AsString());
            QString name;
            ReferenceRoutines(*m_dm).GetDoctorDisplayName(name);
            laDoctorInfo->setText(name);
        }
    }

    // The patient's open dispensary row of the code.
    ClientDataSet *disp = m_dm->dataSet(QStringLiteral("cdsDispensary"));
    // On a match the loop breaks with the cursor still on that row, and all the reads and writes
    // of the dispensary row below depend on that position.
    bool found = false;
    if (disp && disp->Active()) {
        for (disp->First(); !disp->Eof(); disp->Next())
            if (disp->FieldByName(QStringLiteral("IDP")).AsInteger() == idp
                && disp->FieldByName(QStringLiteral("MKB")).AsString() == code
                && disp->FieldByName(QStringLiteral("DATE_END")).IsNull()) {
                found = true;
                break;
            }
    }
    if (found) {
        const auto dispField = [disp](const char *name) -> platform::db::Field & {
            return disp->FieldByName(QString::fromLatin1(name));
        };
        if (dispField("DATE_NEXT").IsNull()) {
            // A row without a next date gets one a week ahead: opened on 10 March, it is set to 17
            // March in both the register record and the dispensary row.
            const QDate next = today.addDays(7);
            field("NEXT_VISIT_DATE").SetValue(next);
            // Written at once, as every change of a dispensary row is: it
            // does not wait for the visit's save.
            const bool written = platform::db::guardedWrite(
                m_dm->SQLConnection1, QStringLiteral("Ошибка при сохранении записи диспансеризации"), [&] {
                disp->Edit();
                dispField("DATE_NEXT").SetValue(next);
                dispField("DATE_INPUT").SetValue(today);
                dispField("USER_ID").SetAsInteger(CurrentUser.ID);
                disp->Post();
                // A row another workstation changed since it was read is
                // refused: said, not passed over.
                if (disp->ApplyUpdates(0) > 0)
                    throw platform::db::Error(platform::db::ErrorKind::UpdateConflict,
                                              QStringLiteral("Запись диспансерного наблюдения изменена другим "
                                                             "пользователем"));
                // Merged only once the update went through without errors; until then the log is
                // needed by RevertRecord to restore the row.
                disp->MergeChangeLog();
            });
            // A failure before Post leaves the row in edit mode, so that edit is cancelled first;
            // RevertRecord then undoes a change that was posted locally but not stored.
            if (editing(*disp))
                disp->Cancel();
            if (!written)
                disp->RevertRecord();
        } else {
            // A date already in the dispensary row wins over the next date passed in.
            field("NEXT_VISIT_DATE").SetValue(dispField("DATE_NEXT").Value());
        }
        dteNextVisit->setValue(field("NEXT_VISIT_DATE").Value());
        field("LAST_VISIT_DATE").SetValue(dispField("DATE_LAST").Value());
        dteLastVisit->setValue(dispField("DATE_LAST").Value());
        field("BEGIN_DISP_DATE").SetValue(dispField("DATE_BEGIN").IsNull() ? QVariant(today)
                                                                            : dispField("DATE_BEGIN").Value());
        dteDispBegin->setValue(field("BEGIN_DISP_DATE").Value());
        // The matched row was chosen for its null DATE_END, so the end date is set to null here.
        dteDispEnd->setValue(dispField("DATE_END").Value());
        field("KOD_MKB").SetAsString(code);
    }
    // Covers the case of no matching dispensary row, since a match has already filled the code.
    if (field("KOD_MKB").AsString().isEmpty() && !code.isEmpty()) {
        field("KOD_MKB").SetAsString(code);
        medKodMKB->setText(code);
    }
    if (field("NEXT_VISIT_DATE").IsNull() && nextDate.isValid()) {
        field("NEXT_VISIT_DATE").SetValue(nextDate);
        dteNextVisit->setValue(nextDate);
    }
    const QString kod = field("KOD_MKB").AsString();
    // Codes of one or two characters are not looked up: "I6" is passed over, "I63" is searched.
    if (MiRegisterVisitPending && kod.size() > 2) {
        ClientDataSet *indices = m_dm->dataSet(QStringLiteral("cdsIndices"));
        if (indices && !indices->Active())
            indices->Open();
        // A code not found in the reference leaves both code fields and both names as they were.
        if (indices && indices->Locate(QStringLiteral("KOD_ALT"), kod)) {
            const QString name = indices->FieldByName(QStringLiteral("DISPLAY_NAME")).AsString();
            medKodMKB->setText(kod);
            laMKBName->setText(name);
            edMainMKB->setText(kod);
            laNameMainMKB->setText(name);
        }
    }
}

// Only puts the records into edit mode; the typed text is not stored here. The AG record is left
// alone while either register flag is set, but the visit is opened for editing regardless.
void TVisitsFM::medKodMKBChange()
{
    if (!m_dm)
        return;
    ClientDataSet *ag = m_dm->cdsVisitsAG;
    if (!MiRegisterNewPatient && !MiRegisterVisitPending && ag->Active() && !ag->IsEmpty() && !editing(*ag))
        ag->Edit();
    ClientDataSet *visit = m_dm->cdsVisit;
    if (visit->Active() && !visit->IsEmpty() && !editing(*visit))
        visit->Edit();
}

void TVisitsFM::edMainMKBChange()
{
    if (!bOnko)
        return;
    const visits::TreatmentButtonState s = visits::TreatmentButton(edMainMKB->text());
    if (bOnko->text() != s.caption)
        bOnko->setText(s.caption);
    // isVisibleTo tells whether the button would show once the form does; isVisible would be false
    // for every button of a form not yet shown.
    if (bOnko->isVisibleTo(this) != s.visible)
        bOnko->setVisible(s.visible);
}
