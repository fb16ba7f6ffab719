// The visit editor's checks before a visit may be saved: the coupon and the
// dispensary page of a hypertension visit. The rules are VisitValidation's;
// here the controls and rows are read and a fault is turned into its control.
#include "visits/TVisitsFM.h"

#include "visits/VisitEntryHelpers.h"
#include "visits/VisitValidation.h"

#include "core/CurrentPatient.h"
#include "core/qelCommon.h"
#include "core/routines/ReferenceRoutines.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/NullableDateEdit.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

using namespace visits::entry;
using platform::db::ClientDataSet;

namespace {

// An edit with no date gives an invalid QDate, so an unfilled date can be told apart with
// isValid().
QDate dateOf(const platform::ui::NullableDateEdit *edit)
{
    return edit->isNull() ? QDate() : edit->value().toDate();
}

// The fault's box, before the caret goes to its field.
template <class Field>
Field shown(const visits::Fault<Field> &fault)
{
    if (fault.box)
        platform::ui::showBox(*fault.box);
    return fault.field;
}

} // namespace

// Copies the controls and the current row into a VisitFacts, lets visits::ValidateVisit judge it,
// and turns the field it names into the control that should get the caret. nullptr means there is
// nothing to correct; it is also the answer when there is no data module to read from.
QWidget *TVisitsFM::ValidateVisit()
{
    if (!m_dm)
        return nullptr;
    ClientDataSet *visit = m_dm->cdsVisit;
    // FieldByName is read only when a row exists. With the set closed or empty, visitInt gives 0
    // for every column, so the flags compared with 1 below come out false.
    const bool row = visit->Active() && !visit->IsEmpty();
    const auto visitInt = [&](const char *f) { return row ? visit->FieldByName(QString::fromLatin1(f)).AsInteger() : 0; };

    visits::VisitFacts f;
    f.today = QDate::currentDate();
    f.saveDate = dateOf(dteSave);
    f.visitDate = dateOf(dteDBVisitDate);
    // With no patient row the death date keeps the default it has in VisitFacts.
    if (const ShownPatientRow patient = currentPatient().RowOf(*m_dm); patient.Has())
        f.deathDate = patient.FieldByName(QStringLiteral("DATE_DELETE")).AsDate();
    f.visitKind = VisitKind;
    f.resultCode = visitInt("F_RESULT_KOD");
    f.oldVisitDateConfirmed = OldVisitDateConfirmed;
    f.handle = edDBHandleID->text();
    f.purpose = edDBVisitPurpose->text();
    f.place = edDBPlaceService->text();
    f.payment = edDBPaymentKind->text();
    f.doctorCode = edKodDoctor->text();
    f.lpuCode = CurrentLpuCode;
    f.checkSameDay = CheckSameDayVisits;
    f.doctorId = tagOf(edKodDoctor);
    f.speciality = tagOf(laDoctorFamily);
    f.emergencyIndex = rgExtr->currentIndex();
    // Other visits are gathered only when the same-day check is on and the visit date is valid,
    // because each row is matched against that date.
    if (f.checkSameDay && row && f.visitDate.isValid()) {
        ClientDataSet *doctors = openedSet(*m_dm, "cdsDoctor");
        // The rows read where they are: no second cursor over them.
        const auto indexOf = [visit](const char *name) {
            const platform::db::Field *field = visit->FindField(QString::fromLatin1(name));
            return field ? field->Index() : -1;
        };
        // The column positions are looked up once, before the loop, as ValueAt takes a position
        // and not a name. indexOf gives -1 for a missing column; EXTR_HELP is the one tested for
        // that, and without it the emergency value keeps its default.
        const int idAt = indexOf("F_ID"), dateAt = indexOf("F_DATE_VISIT"), doctorAt = indexOf("F_DOCTOR_ID"),
                  extrAt = indexOf("EXTR_HELP");
        // The visit is not its own second visit.
        const int ownId = visitInt("F_ID");
        for (int r = 0, rows = visit->RecordCount(); r < rows; ++r) {
            const QVariant date = visit->ValueAt(r, dateAt);
            // The date column may arrive as a QDate or with a time, and only the day counts: a row
            // stamped 5 March 14:30 matches a visit dated 5 March.
            if (visit->ValueAt(r, idAt).toInt() == ownId
                || (date.typeId() == QMetaType::QDate ? date.toDate() : date.toDateTime().date()) != f.visitDate)
                continue;
            visits::SameDateVisit other;
            other.doctorId = visit->ValueAt(r, doctorAt).toInt();
            if (extrAt >= 0)
                other.emergency = visit->ValueAt(r, extrAt).toInt();
            // Locate puts the doctors' set on that visit's doctor, so the speciality is read from
            // the right row. If the doctor is not found, doctorKnown keeps its default and the
            // visit is still added to the list.
            if (doctors && doctors->Locate(QStringLiteral("F_ID"), other.doctorId)) {
                other.doctorKnown = true;
                other.speciality = doctors->FieldByName(QStringLiteral("F_KOD_PROFESSION")).AsInteger();
                ReferenceRoutines(*m_dm).GetDoctorDisplayName(other.doctorName);
            }
            f.sameDate << other;
        }
    }
    f.hasDiagnosis = m_dm->cdsDiseases->Active() && !m_dm->cdsDiseases->IsEmpty();
    f.isAgVisit = visitInt("VISIT_IS_AG") == 1;
    f.agDiagnosisJustSaved = AgDiagnosisJustSaved;
    f.resultText = edDBResult->text();
    f.high = edDBBPHigh->text();
    f.low = edDBBPLow->text();
    f.policyNumber = edDBPoliceNumber->text();
    f.policyKind = cbVPolis->currentIndex();
    f.caseKind = cbObr->currentIndex();
    f.isPregVisit = visitInt("VISIT_IS_PREG") == 1;
    f.pregDiagnosisJustSaved = PregDiagnosisJustSaved;
    f.weeks = edDBWeeksPREG->text();
    f.weight = edDBEmbryoHeight->text();
    f.complication = edDBComplication->text();
    f.groupRisk = edDBGroupRiskPREG->text();
    f.estimation = edDBEstimationPREG->text();
    // The pregnancy columns go in beside the texts of their boxes, so the rules get both the
    // stored number and what the box shows. With no open row the numbers keep their defaults.
    if (ClientDataSet *preg = m_dm->FcdsVisitPREG; preg && preg->Active() && !preg->IsEmpty()) {
        f.complicationColumn = preg->FieldByName(QStringLiteral("COMPLICATION")).AsInteger();
        f.groupRiskColumn = preg->FieldByName(QStringLiteral("GROUP_RISK")).AsInteger();
        f.estimationColumn = preg->FieldByName(QStringLiteral("PREG_ESTIMATION")).AsInteger();
    }

    using F = visits::VisitField;
    // The switch has no default branch, so a compiler that checks enum switches can point out a
    // VisitField added without a control. The return after it covers the path on which no case
    // matched.
    switch (shown(visits::ValidateVisit(f, platform::ui::showBox))) {
    case F::None: return nullptr;
    case F::SaveDate: return dteSave;
    case F::VisitDate: return dteDBVisitDate;
    case F::Result: return edDBResult;
    case F::HandleId: return edDBHandleID;
    case F::Purpose: return edDBVisitPurpose;
    case F::PlaceService: return edDBPlaceService;
    case F::PaymentKind: return edDBPaymentKind;
    case F::DoctorCode: return edKodDoctor;
    case F::Diseases: return dbgVisitDiseases;
    case F::PressureHigh: return edDBBPHigh;
    case F::PressureLow: return edDBBPLow;
    case F::PolicyKind: return cbVPolis;
    case F::CaseKind: return cbObr;
    case F::PregWeeks: return edDBWeeksPREG;
    case F::PregWeight: return edDBEmbryoHeight;
    case F::PregComplication: return edDBComplication;
    case F::PregGroupRisk: return edDBGroupRiskPREG;
    case F::PregEstimation: return edDBEstimationPREG;
    }
    return nullptr;
}

// Works as ValidateVisit does, on the dispensary dates alone: facts in, a fault shown, its control
// returned, nullptr when there is none. PastNextDateConfirmed is passed beside the facts.
QWidget *TVisitsFM::ValidateDispensaryDates()
{
    visits::DispensaryFacts f;
    f.today = QDate::currentDate();
    f.next = dateOf(dteNextVisit);
    f.last = dateOf(dteLastVisit);
    f.begin = dateOf(dteDispBegin);
    f.end = dateOf(dteDispEnd);
    // A reason made only of spaces counts as no reason.
    f.hasReason = !cbDBDispEndReason->currentText().trimmed().isEmpty();
    using F = visits::DispensaryField;
    switch (shown(visits::ValidateDispensaryDates(f, PastNextDateConfirmed, platform::ui::showBox))) {
    case F::None: return nullptr;
    case F::NextVisit: return dteNextVisit;
    case F::LastVisit: return dteLastVisit;
    case F::DispBegin: return dteDispBegin;
    case F::DispEnd: return dteDispEnd;
    // A missing end reason is the one fault whose control is focused here, since the list has to
    // have the focus before it is opened for choosing. The other controls are just returned.
    case F::EndReason:
        cbDBDispEndReason->setFocus();
        cbDBDispEndReason->showPopup();
        return cbDBDispEndReason;
    }
    return nullptr;
}
