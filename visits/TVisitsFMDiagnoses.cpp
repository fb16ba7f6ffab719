// The visit editor's diagnoses: adding, changing and deleting them through
// the diagnosis editor, the register follow-ups those leave pending, the
// diagnosis grid's keys, the hypertension register row of a visit and the
// dispensary page's code field.
#include "visits/TVisitsFM.h"

#include "visits/TfmEditDis.h"
#include "visits/VisitEntryHelpers.h"

#include "core/CurrentPatient.h"
#include "core/Registry.h"
#include "core/qelCommon.h"
#include "core/routines/ReferenceRoutines.h"
#include "core/routines/VisitRoutines.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/EnterOrder.h"
#include "visits/VisitWidgets.h"
#include "core/RightBoxes.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTreeWidget>

using namespace visits::entry;
using platform::db::ClientDataSet;
namespace kit = platform::ui::kit;

namespace {

QDate today()
{
    return QDate::currentDate();
}

// The open dispensary record of a code (no DATE_END) made current.
bool locateOpenDispensary(TDatamod &dm, const QString &code)
{
    ClientDataSet *disp = dm.dataSet(QStringLiteral("cdsDispensary"));
    // A missing or closed dispensary set counts as no open record, so the callers simply go
    // without its dates.
    if (!disp || !disp->Active())
        return false;
    const int idp = currentPatient().Key();
    // The scan returns from inside the loop, which leaves the cursor on the first match in row
    // order. Callers read DATE_NEXT, DATE_LAST and DATE_BEGIN from that row straight afterwards,
    // so nothing may move the cursor in between.
    for (disp->First(); !disp->Eof(); disp->Next())
        if (disp->FieldByName(QStringLiteral("IDP")).AsInteger() == idp
            && disp->FieldByName(QStringLiteral("MKB")).AsString() == code
            && disp->FieldByName(QStringLiteral("DATE_END")).IsNull())
            return true;
    return false;
}

// Turns an invalid date into an empty QVariant, so that a field or date editor is given no value
// instead of a date that is not one.
QVariant dateOrNull(const QDate &d)
{
    return d.isValid() ? QVariant(d) : QVariant();
}

// The page shows a date lost far back (over 5000 days) as a week ago.
QVariant shownDate(const QVariant &v)
{
    const QDate d = v.toDate();
    // The limit is strict: 5000 days back is shown as it is, 5001 days back becomes today minus 7.
    // A null value gives an invalid QDate and passes through unchanged, as does a future date,
    // whose distance to today is negative. The result is meant for the date editors; the register
    // row is given the real date.
    return d.isValid() && d.daysTo(today()) > 5000 ? QVariant(today().addDays(-7)) : v;
}

} // namespace

// Drops the referral when the main code is outside the ranges that keep it. It hides the panel but
// never shows it, so for a code that keeps the referral the panel stays as it was.
void TVisitsFM::ResetOncologyReferral(const QString &mainCode)
{
    const QString three = mainCode.left(3);
    // Plain string comparison on the first three characters. D47.1 gives "D47", which is below
    // "D48", so the referral stays; D48.1 gives "D48" and is cleared, and so is an empty code.
    const bool keep = mainCode.startsWith(QLatin1Char('C')) || mainCode.startsWith(QLatin1String("D0"))
                      || (three >= QLatin1String("D45") && three < QLatin1String("D48"));
    if (keep)
        return;
    cbZNOnapr->setCurrentIndex(-1);
    cbZNOmetod->setCurrentIndex(-1);
    edZNOusl->clear();
    // The row drops the referral too: kept there, it would bring the panel
    // back empty and the save would ask for a referral kind.
    if (ClientDataSet *visit = m_dm ? m_dm->cdsVisit : nullptr; visit && visit->Active() && !visit->IsEmpty())
        for (const char *name : {"ZNONAPR", "ZNOMETOD", "ZNOUSL"})
            if (platform::db::Field &field = visit->FieldByName(QString::fromLatin1(name)); !field.IsNull()) {
                // Reached when a referral field holds a value, so a visit with no referral is not
                // put into edit just because its main code was set.
                editRow(*visit);
                field.Clear();
            }
    pnZNO->setVisible(false);
}

// ---- Add and change ------------------------------------------------------------------

namespace {

// Gate for adding and changing diagnoses: a doctor field that is empty or holds just spaces stops
// the action with a message. It looks at the text alone and does not check the code against the
// doctors' list.
bool doctorCodeGiven(QLineEdit *doctor)
{
    if (!doctor->text().trimmed().isEmpty())
        return true;
    platform::ui::information(QStringLiteral("Не введен код доктора (специалиста)\rРабота с заболеваниями запрещается"));
    return false;
}

QString editorCode(const TfmEditDis &dlg)
{
    return withoutTrailingPoint(dlg.edDBKodMKBMain->text());
}

} // namespace

// Appends a diagnosis row, fills its defaults, lets the editor complete it and then chooses the
// next step. VisitKind 1 and 2 return early with their own focus rules; otherwise the first
// pending register flag decides which follow-up runs, and with none pending the injury check
// decides the focus.
void TVisitsFM::acAddDiseaseExecute()
{
    if (!m_dm || !doctorCodeGiven(edKodDoctor))
        return;
    ClientDataSet *visit = m_dm->cdsVisit;
    ClientDataSet *diseases = m_dm->cdsDiseases;
    if (!visit->Active() || visit->IsEmpty())
        return;
    // Runs on every exit from here on, a cancelled editor included, so the after-scroll handling
    // sees whichever row ends up current. Being declared before the dialog, it fires after the
    // dialog is destroyed.
    auto after = qScopeGuard([this, diseases] { m_dm->cdsDiseasesAfterScroll(*diseases); });
    const int visitId = visit->FieldByName(QStringLiteral("F_ID")).AsInteger();
    diseases->Append();
    diseases->FieldByName(QStringLiteral("F_VISIT_ID")).SetAsInteger(visitId);
    TfmEditDis dlg(this);
    dlg.ChangeMode = false;
    dlg.VisitKind = VisitKind;
    // Set before the editor opens, so these flags start at 0 and not at null.
    for (const char *f : {"F_IS_REVEAL_PMO", "F_IS_PROFESSIONAL", "STAGE", "F_IS_ONKO"})
        diseases->FieldByName(QString::fromLatin1(f)).SetAsInteger(0);
    if (VisitKind == 1) {
        dlg.setWindowTitle(QStringLiteral("Гипертонический диагноз"));
    } else if (VisitKind == 2) {
        dlg.setWindowTitle(QStringLiteral("Диагноз"));
    } else if (ClientDataSet *initial = openedSet(*m_dm, "cdsInitialValues"); initial && !initial->IsEmpty()) {
        const QVariant mkb = initial->FieldByName(QStringLiteral("MKB_KOD")).Value();
        // Stays empty when the initial values have no code. The Z test further down then fails and
        // the default character is taken unchanged.
        QString code;
        if (!mkb.isNull()) {
            code = withoutTrailingPoint(mkb.toString());
            diseases->FieldByName(QStringLiteral("F_MKB_KOD")).SetAsString(code);
            // A code without a name in the reference still stays in the row; just the name is left
            // unset.
            if (const std::optional<QString> name = icdName(*m_dm, code)) {
                dlg.stbNameDIs->setPanelText(1, *name);
                // Kept with the code, as the code field's check keeps it.
                diseases->FieldByName(QStringLiteral("F_DIAGNOS_NAME")).SetAsString(*name);
            }
        }
        const QVariant character = initial->FieldByName(QStringLiteral("CASE_KOD")).Value();
        if (!character.isNull())
            // A default Z code is a contact, not a disease: character 2 always.
            diseases->FieldByName(QStringLiteral("F_CASE_KOD"))
                .SetAsInteger(code.startsWith(QLatin1Char('Z')) ? 2 : character.toInt());
    }
    if (dlg.exec() != QDialog::Accepted)
        return;

    // After an accepted editor the visit row is in edit even on the paths below that write no
    // field of it.
    if (!editing(*visit))
        visit->Edit();
    // A count of 1 means the row just added is the visit's first diagnosis, so it supplies the
    // main code and name on the form. Further diagnoses leave both, and the oncology referral,
    // alone.
    if (diseases->RecordCount() == 1) {
        const QString code = diseases->FieldByName(QStringLiteral("F_MKB_KOD")).AsString();
        edMainMKB->setText(code);
        laNameMainMKB->setText(diseases->FieldByName(QStringLiteral("F_DIAGNOS_NAME")).AsString());
        ResetOncologyReferral(code);
    }
    QPushButton *save = findChild<QPushButton *>(QStringLiteral("bSaveVisit"));
    if (VisitKind == 1) {
        // Focus for kind 1: a nonzero ExistingMode goes on to the save button. Otherwise, with
        // both pressures filled, the third top-level node of the visit tree is selected (index 2
        // counts from 0), and with either one missing the upper pressure field gets the focus.
        if (ExistingMode != 0) {
            kit::EnterOrder::moveTo(save);
        } else if (!edDBBPHigh->text().trimmed().isEmpty() && !edDBBPLow->text().trimmed().isEmpty()) {
            if (QTreeWidgetItem *node = tvVisitInfo->topLevelItem(2)) {
                tvVisitInfo->setCurrentItem(node);
                tvVisitInfo->setFocus();
            }
        } else {
            edDBBPHigh->setFocus();
        }
        HasInjuryDiagnosis = CheckInjuryDiagnosis();
        return;
    }
    if (VisitKind == 2) {
        if (gbPreg->isVisible()) {
            pgcPreg->setCurrentIndex(0);
            edDBWeeksPREG->setFocus();
        }
        HasInjuryDiagnosis = CheckInjuryDiagnosis();
        return;
    }
    // Decides where the register follow-ups leave the focus: a visit whose result code is 0 goes
    // to the result field first.
    const bool noResult = visit->FieldByName(QStringLiteral("F_RESULT_KOD")).AsInteger() == 0;
    if (AgRegisterVisitPending) {
        TakeAgRegisterDiagnosis(dlg);
        if (noResult)
            edDBResult->setFocus();
    } else if (PregRegisterVisitPending) {
        TakePregRegisterDiagnosis();
        // From now on the visit is of kind 2, so a later add takes the early return above, and a
        // later change skips the register follow-ups, which run for kind 0.
        VisitKind = 2;
        if (noResult)
            edDBResult->setFocus();
        else
            edDBWeeksPREG->setFocus();
    } else if (MiRegisterVisitPending) {
        TakeMiRegisterDiagnosis(dlg, false);
        if (noResult)
            edDBResult->setFocus();
    } else {
        HasInjuryDiagnosis = CheckInjuryDiagnosis();
        edDBTrauma->setEnabled(HasInjuryDiagnosis);
        if (HasInjuryDiagnosis)
            edDBTrauma->setFocus();
        else
            kit::EnterOrder::moveTo(save);
    }
}

// Opens the editor on the current diagnosis row. Unlike adding, it moves no focus, and it runs a
// register follow-up just for VisitKind 0.
void TVisitsFM::acChangeDiseaseExecute()
{
    if (!m_dm || !doctorCodeGiven(edKodDoctor))
        return;
    ClientDataSet *diseases = m_dm->cdsDiseases;
    if (!diseases->Active() || diseases->IsEmpty())
        return;
    auto after = qScopeGuard([this, diseases] { m_dm->cdsDiseasesAfterScroll(*diseases); });
    // Taken before the editor opens, because the test after it asks where the row stood when the
    // change began.
    const int rowBefore = diseases->RecNo();
    diseases->Edit();
    TfmEditDis dlg(this);
    dlg.ChangeMode = true;
    dlg.VisitKind = VisitKind;
    if (dlg.exec() != QDialog::Accepted)
        return;
    // Changing the only diagnosis or the first row refreshes the main code and name on the form;
    // changing row 2 of 3 leaves them as they are.
    if (diseases->RecordCount() == 1 || rowBefore == 1) {
        const QString code = diseases->FieldByName(QStringLiteral("F_MKB_KOD")).AsString();
        edMainMKB->setText(code);
        laNameMainMKB->setText(diseases->FieldByName(QStringLiteral("F_DIAGNOS_NAME")).AsString());
        ResetOncologyReferral(code);
    }
    if (VisitKind == 0) {
        if (AgRegisterVisitPending) {
            TakeAgRegisterDiagnosis(dlg);
        } else if (MiRegisterVisitPending) {
            TakeMiRegisterDiagnosis(dlg, true);
        } else if (PregRegisterVisitPending) {
            TakePregRegisterDiagnosis();
        }
    }
    HasInjuryDiagnosis = CheckInjuryDiagnosis();
    if (HasInjuryDiagnosis)
        edDBTrauma->setEnabled(true);
}

// Turns the edited diagnosis into a hypertension register visit. The visit is flagged and the
// diagnosis made main first; then PrepareAGRegisterVisit appends the register row and leaves it in
// edit, and the privilege code and dispensary dates are laid over what it filled in.
void TVisitsFM::TakeAgRegisterDiagnosis(TfmEditDis &dlg)
{
    ClientDataSet *visit = m_dm->cdsVisit;
    const QString code = editorCode(dlg);
    editRow(*visit);
    visit->FieldByName(QStringLiteral("VISIT_IS_AG")).SetAsInteger(1);
    MakeCurrentDiagnosisMain();
    PrepareAGRegisterVisit(visit->FieldByName(QStringLiteral("F_ID")).AsInteger(), true,
                           dlg.dteDBNextDView->value().toDate(), code);
    // PrepareAGRegisterVisit may have put the name for the row's own KOD_LGOTA here. The editor's
    // code replaces it, and an empty or unknown code leaves the label blank.
    laLgotaName->clear();
    const QString lgota = dlg.ledKodLgota->text().trimmed();
    if (ClientDataSet *lgotas = openedSet(*m_dm, "cdsLgota");
        !lgota.isEmpty() && lgotas && lgotas->Locate(QStringLiteral("F_KOD"), lgota.toInt())) {
        edKodLgotaAG->setText(lgota);
        ClientDataSet *ag = m_dm->cdsVisitsAG;
        if (ag->Active() && !ag->IsEmpty()) {
            editRow(*ag);
            ag->FieldByName(QStringLiteral("KOD_LGOTA")).SetAsInteger(lgota.toInt());
        }
        laLgotaName->setText(lgotas->FieldByName(QStringLiteral("F_NAME")).AsString());
    }
    if (locateOpenDispensary(*m_dm, code)) {
        ClientDataSet *disp = m_dm->dataSet(QStringLiteral("cdsDispensary"));
        const QString name = icdName(*m_dm, code).value_or(QString());
        // The dispensary record's code and dates go to the widgets only; the register row received
        // its own values in PrepareAGRegisterVisit.
        medKodMKB->setText(code);
        laMKBName->setText(name);
        edMainMKB->setText(code);
        laNameMainMKB->setText(name);
        const QDate next = disp->FieldByName(QStringLiteral("DATE_NEXT")).AsDate();
        // As the register row took it: a past next date is a week ahead.
        dteNextVisit->setValue(next.isValid() && next < today() ? QVariant(today().addDays(7)) : dateOrNull(next));
        dteLastVisit->setValue(shownDate(disp->FieldByName(QStringLiteral("DATE_LAST")).Value()));
        dteDispBegin->setValue(shownDate(disp->FieldByName(QStringLiteral("DATE_BEGIN")).Value()));
    }
}

// Flags the visit as a pregnancy one, makes the diagnosis main and prepares the pregnancy row
// before showing its group on the first page. The caller that adds a diagnosis also sets VisitKind
// to 2; the one that changes it has no need to set the focus.
void TVisitsFM::TakePregRegisterDiagnosis()
{
    ClientDataSet *visit = m_dm->cdsVisit;
    editRow(*visit);
    visit->FieldByName(QStringLiteral("VISIT_IS_PREG")).SetAsInteger(1);
    MakeCurrentDiagnosisMain();
    PreparePregnancyVisit(visit->FieldByName(QStringLiteral("F_ID")).AsInteger(), true);
    gbPreg->setVisible(true);
    pgcPreg->setCurrentIndex(0);
}

// Does for the MI register what the two methods above do for theirs. showCode is true after a
// change, when the code fields must follow the new code, and false after an add. An unknown code
// clears the name labels.
void TVisitsFM::TakeMiRegisterDiagnosis(TfmEditDis &dlg, bool showCode)
{
    ClientDataSet *visit = m_dm->cdsVisit;
    const QString code = editorCode(dlg);
    if (showCode) {
        const QString name = icdName(*m_dm, code).value_or(QString());
        medKodMKB->setText(code);
        laMKBName->setText(name);
        edMainMKB->setText(code);
        laNameMainMKB->setText(name);
    }
    editRow(*visit);
    visit->FieldByName(QStringLiteral("VISIT_IS_MI")).SetAsInteger(1);
    MakeCurrentDiagnosisMain();
    PrepareStrokeRegisterRow(visit->FieldByName(QStringLiteral("F_ID")).AsInteger(),
                             dlg.dteDBNextDView->value().toDate(), code);
}

// ---- Delete ----------------------------------------------------------------------------

void TVisitsFM::acDelDiseaseExecute()
{
    if (!m_dm)
        return;
    ClientDataSet *visit = m_dm->cdsVisit;
    ClientDataSet *diseases = m_dm->cdsDiseases;
    if (!diseases->Active() || diseases->IsEmpty())
        return;
    const QString code = diseases->FieldByName(QStringLiteral("F_MKB_KOD")).AsString();
    // In a kind 1 visit the first row may not be deleted while it holds a hypertension code; the
    // user is told to change it instead. The same code in a later row can be deleted.
    if (VisitKind == 1 && diseases->RecNo() == 1 && IsHypertensionCode(code)) {
        platform::ui::information(QStringLiteral(
            "Удаление АГ-заболевания из диспансерного обращения запрещено\rИспользуйте исправление заболевания"));
        return;
    }
    if (!platform::ui::confirm(QStringLiteral("Вы действительно хотите удалить заболевание\r\"")
                               + diseases->FieldByName(QStringLiteral("F_DIAGNOS_NAME")).AsString()
                               + QStringLiteral("\" ?")))
        return;
    // The database is written through VisitRoutines, so the local Delete and the later flag change
    // are folded into the data on exit instead of staying in the change log as pending edits.
    auto merge = qScopeGuard([diseases] { diseases->MergeChangeLog(); });
    VisitRoutines routines(*m_dm);
    // The database goes first: if its delete fails, the local row stays and the grid still shows
    // the diagnosis.
    if (!routines::ShowWriteError(routines.DeleteDisease(diseases->FieldByName(QStringLiteral("F_ID")).AsInteger())))
        return;
    // Read before Delete, since afterwards the cursor stands on another row or on none.
    const bool wasMain = diseases->FieldByName(QStringLiteral("F_IS_MAIN_IN_VISIT")).AsInteger() == 1;
    diseases->Delete();
    // Empties the injury in both the visit row and the form and locks the field. Used when no
    // diagnosis is left and when none of the remaining ones is an injury.
    const auto clearTrauma = [&] {
        editRow(*visit);
        visit->FieldByName(QStringLiteral("F_TRAUMA_ID")).SetValue(QVariant());
        edDBTrauma->clear();
        laTrauma->clear();
        edDBTrauma->setEnabled(false);
    };
    if (diseases->IsEmpty()) {
        clearTrauma();
        return;
    }
    // When the main diagnosis is deleted, the row that became current takes over. The routine is
    // called only if that row is not main yet, and the local flag and the form follow once it
    // succeeds, so the two sides stay in step.
    if (wasMain && diseases->FieldByName(QStringLiteral("F_IS_MAIN_IN_VISIT")).AsInteger() != 1
        && routines.SetMainDiagnosisFlag(1)) {
        diseases->Edit();
        diseases->FieldByName(QStringLiteral("F_IS_MAIN_IN_VISIT")).SetAsInteger(1);
        diseases->Post();
        edMainMKB->setText(diseases->FieldByName(QStringLiteral("F_MKB_KOD")).AsString());
        laNameMainMKB->setText(diseases->FieldByName(QStringLiteral("F_DIAGNOS_NAME")).AsString());
    }
    HasInjuryDiagnosis = CheckInjuryDiagnosis();
    if (HasInjuryDiagnosis)
        edDBTrauma->setEnabled(true);
    else
        clearTrauma();
}

// ---- The grid --------------------------------------------------------------------------

bool TVisitsFM::dbgVisitDiseasesKeyDown(int key, Qt::KeyboardModifiers)
{
    // The return value tells whether the key was used up. Escape counts as handled just when
    // ExistingMode is 1, where it leaves the editor.
    if (key == Qt::Key_Escape) {
        if (ExistingMode != 1)
            return false;
        acExitExecute();
        return true;
    }
    if (key == Qt::Key_F3) {
        // Goes through the action, so a disabled add stays disabled. F3 is reported as handled
        // either way.
        if (QAction *a = action(QStringLiteral("acAddDisease")); a && a->isEnabled())
            a->trigger();
        return true;
    }
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    // Enter moves on from the grid. The injury flag is worked out again first, because it decides
    // whether the injury field is open and next in line; kind 2 goes to the weeks field in both
    // cases.
    HasInjuryDiagnosis = CheckInjuryDiagnosis();
    if (HasInjuryDiagnosis) {
        if (VisitKind == 2) {
            edDBWeeksPREG->setFocus();
        } else {
            edDBTrauma->setEnabled(true);
            edDBTrauma->setFocus();
        }
        return true;
    }
    edDBTrauma->setEnabled(false);
    if (VisitKind == 2) {
        edDBWeeksPREG->setFocus();
    } else if (VisitKind == 1 && ExistingMode == 0) {
        if (QTreeWidgetItem *node = tvVisitInfo->topLevelItem(2)) {
            tvVisitInfo->setCurrentItem(node);
            tvVisitInfo->setFocus();
        }
    } else {
        kit::EnterOrder::moveTo(findChild<QPushButton *>(QStringLiteral("bSaveVisit")));
    }
    return true;
}

// Leaving the grid of an editable visit with no diagnoses offers to add one.
// m_diseaseGridExitAttached switches the question off while it is false.
void TVisitsFM::dbgVisitDiseasesExit()
{
    if (!m_diseaseGridExitAttached || !m_dm || !CanEdit)
        return;
    ClientDataSet *visit = m_dm->cdsVisit;
    ClientDataSet *diseases = m_dm->cdsDiseases;
    if (!visit->Active() || visit->IsEmpty() || !diseases->Active() || !diseases->IsEmpty())
        return;
    if (platform::ui::confirm(QStringLiteral("Нет заболеваний \r\rДобавить ?")))
        acAddDiseaseExecute();
}

// ---- The hypertension register row --------------------------------------------------------

void TVisitsFM::ClearHypertensionCard()
{
    // The register row must already be in edit or insert state, otherwise nothing is cleared;
    // PrepareAGRegisterVisit therefore calls this right after Append.
    ClientDataSet *ag = m_dm ? m_dm->cdsVisitsAG : nullptr;
    if (!ag || !editing(*ag))
        return;
    platform::db::Field *from = ag->FindField(QStringLiteral("HEAD_ACHE"));
    platform::db::Field *to = ag->FindField(QStringLiteral("NOT_ENOUGH_BLUD_DEGREE"));
    if (!from || !to)
        return;
    for (const char *f : {"WEIGHT", "WEIGHT_INDEX", "SLEEP_IN_DAY"})
        if (platform::db::Field *field = ag->FindField(QString::fromLatin1(f)))
            field->SetValue(QVariant());
    // Between them lie the marks (0) and the amounts and cholesterol values
    // (empty).
    for (int i = from->Index(); i <= to->Index(); ++i) {
        platform::db::Field &field = ag->Fields(i);
        const QString name = field.FieldName();
        if (name.endsWith(QLatin1String("_AMOUNT")) || name.startsWith(QLatin1String("HOL_VALUE")))
            field.SetValue(QVariant());
        else
            field.SetAsInteger(0);
    }
}

// Appends the visit's register row, fills it from the patient's last row, the dispensary record or
// the given code and date, brings the form into line and leaves the row in edit for the caller.
// With fromDiagnosis set, earlier values are not carried over.
void TVisitsFM::PrepareAGRegisterVisit(int visitId, bool fromDiagnosis, const QDate &nextDate, const QString &code)
{
    if (!m_dm)
        return;
    ClientDataSet *ag = m_dm->PatientData(m_dm->cdsVisitsAG);
    if (!ag)
        return;
    const auto field = [ag](const char *f) -> platform::db::Field & { return ag->FieldByName(QString::fromLatin1(f)); };
    // First means that the patient has earlier rows; once fromDiagnosis has been applied below, it
    // means that their values are to be carried over.
    bool copy = !ag->IsEmpty();
    QVariantList remembered;
    // DOCTOR_ID and all fields after it are copied. IDV and PATIENT_ID are set before the copy, so
    // they must lie in front of DOCTOR_ID or the old row's values would replace them.
    const int firstCopied = field("DOCTOR_ID").Index();
    const QVariant visitDate = dteDBVisitDate->value();
    if (copy) {
        ag->Last();
        // Saved before Append, which makes the new row current. With DOCTOR_ID at index 3 and 40
        // fields, remembered holds 37 values and remembered[0] belongs to field 3.
        for (int i = firstCopied; i < ag->FieldCount(); ++i)
            remembered << ag->Fields(i).Value();
        ag->Append();
    } else {
        ag->Append();
        ClearHypertensionCard();
        field("BEGIN_DISP_DATE").SetValue(visitDate);
        field("LAST_VISIT_DATE").SetValue(visitDate);
        field("NEXT_VISIT_DATE").SetValue(dateOrNull(nextDate));
    }
    if (fromDiagnosis)
        copy = false;
    field("IDV").SetAsInteger(visitId);
    field("PATIENT_ID").SetAsInteger(currentPatient().Key());
    if (copy)
        for (int i = firstCopied; i < ag->FieldCount() && i - firstCopied < remembered.size(); ++i)
            ag->Fields(i).SetValue(remembered[i - firstCopied]);
    // Set after the copy, which could otherwise bring in the earlier row's input date.
    field("DATE_INPUT").SetValue(today());
    // Only the first three characters are compared: a row holding I11.9 keeps it when the code is
    // I11.0. A different category replaces it if it is a hypertension code.
    if (code.left(3) != field("KOD_MKB").AsString().left(3) && IsHypertensionCode(code))
        field("KOD_MKB").SetAsString(code);
    // Stores the row and reopens it at once, since the date and code writes below, and the
    // caller's, need it in edit.
    ag->Post();
    ag->Edit();

    // The register row's doctor and the visit's agree.
    ClientDataSet *doctors = openedSet(*m_dm, "cdsDoctor");
    QString doctorName;
    if (field("DOCTOR_ID").AsInteger() < 1) {
        if (tagOf(edKodDoctor) > 0 && doctors && doctors->Locate(QStringLiteral("F_ID"), tagOf(edKodDoctor))) {
            ReferenceRoutines(*m_dm).GetDoctorDisplayName(doctorName);
            edKodDoctorAG->setText(doctors->FieldByName(QStringLiteral("F_KOD")).AsString());
            laDoctorInfo->setText(doctorName);
        }
    } else if (doctors && doctors->Locate(QStringLiteral("F_ID"), field("DOCTOR_ID").AsInteger())) {
        const QString doctorCode = doctors->FieldByName(QStringLiteral("F_KOD")).AsString();
        // Here the register row's doctor wins over the visit's. Signals are blocked and the exit
        // flag is put back so that setting the text in code does not count as the user's entry.
        if (doctorCode.compare(edKodDoctor->text(), Qt::CaseInsensitive) != 0) {
            const bool attached = m_doctorExitAttached;
            edKodDoctor->blockSignals(true);
            edKodDoctor->setText(doctorCode);
            edKodDoctor->blockSignals(false);
            m_doctorExitAttached = attached;
        }
        ReferenceRoutines(*m_dm).GetDoctorDisplayName(doctorName);
        setTag(edKodDoctor, doctors->FieldByName(QStringLiteral("F_ID")).AsInteger());
        laDoctorFamily->setText(doctorName);
        setTag(laDoctorFamily, doctors->FieldByName(QStringLiteral("F_KOD_PROFESSION")).AsInteger());
        edKodDoctorAG->setText(doctorCode);
        laDoctorInfo->setText(doctorName);
    }
    if (const int lgota = field("KOD_LGOTA").AsInteger(); lgota > 0)
        if (const std::optional<QString> name = codeName(*m_dm, "cdsLgota", lgota))
            laLgotaName->setText(*name);

    // Copied dates belong to the earlier visit, so the last visit becomes this one and the next
    // date is emptied. The start of observation is kept, or set to today if it was never filled.
    if (copy) {
        field("LAST_VISIT_DATE").SetValue(visitDate);
        field("NEXT_VISIT_DATE").SetValue(QVariant());
        dteNextVisit->setNull();
        dteLastVisit->setValue(field("LAST_VISIT_DATE").Value());
        if (field("BEGIN_DISP_DATE").IsNull()) {
            field("BEGIN_DISP_DATE").SetValue(today());
            dteDispBegin->setValue(today());
        } else {
            dteDispBegin->setValue(field("BEGIN_DISP_DATE").Value());
        }
        dteDispEnd->setValue(field("END_DISP_DATE").Value());
    } else if (locateOpenDispensary(*m_dm, code)) {
        ClientDataSet *disp = m_dm->dataSet(QStringLiteral("cdsDispensary"));
        const QDate next = disp->FieldByName(QStringLiteral("DATE_NEXT")).AsDate();
        // A next date already past is moved a week ahead: on 10 May, 3 May becomes 17 May, while
        // 10 May itself stays.
        field("NEXT_VISIT_DATE").SetValue(next.isValid() && next < today() ? QVariant(today().addDays(7)) : dateOrNull(next));
        field("LAST_VISIT_DATE").SetValue(disp->FieldByName(QStringLiteral("DATE_LAST")).Value());
        const QVariant begin = disp->FieldByName(QStringLiteral("DATE_BEGIN")).Value();
        field("BEGIN_DISP_DATE").SetValue(begin.isNull() ? QVariant(today()) : begin);
        dteNextVisit->setValue(field("NEXT_VISIT_DATE").Value());
        // The row keeps the real dates; just the editors get the shortened view of very old ones.
        dteLastVisit->setValue(shownDate(field("LAST_VISIT_DATE").Value()));
        dteDispBegin->setValue(shownDate(field("BEGIN_DISP_DATE").Value()));
        dteDispEnd->setValue(disp->FieldByName(QStringLiteral("DATE_END")).Value());
        field("KOD_MKB").SetAsString(code);
    }
    if (field("KOD_MKB").AsString().isEmpty() && !code.isEmpty()) {
        field("KOD_MKB").SetAsString(code);
        medKodMKB->setText(code);
    }
    // Fills a gap only: a next date taken from the dispensary record stays, while after a copy,
    // which empties the field, the given date is used.
    if (field("NEXT_VISIT_DATE").IsNull() && nextDate.isValid()) {
        field("NEXT_VISIT_DATE").SetValue(nextDate);
        dteNextVisit->setValue(nextDate);
    }
    // With a hypertension follow-up pending, the diagnosis has just come from the editor.
    // Otherwise the row's own code, if it has at least three characters and a known name, is shown
    // and offered to the visit as a diagnosis.
    if (!AgRegisterVisitPending) {
        const QString kod = field("KOD_MKB").AsString();
        if (kod.size() > 2)
            if (const std::optional<QString> name = icdName(*m_dm, kod)) {
                medKodMKB->setText(kod);
                laMKBName->setText(*name);
                edMainMKB->setText(kod);
                laNameMainMKB->setText(*name);
                // Refused (e.g. the code is in the visit already): dropped.
                AddRegisterDiagnosis(visitId, 1, kod, QStringLiteral("Установлен ранее"));
            }
    }
}

// ---- The dispensary page's code --------------------------------------------------------------

bool TVisitsFM::CheckMkbCode(const QString &text, QLabel *nameLabel, bool hypertensionOnly)
{
    // Returns false after an error message for an unknown code or, with hypertensionOnly, one of
    // another kind. An empty code is accepted and clears the name. One trailing point is cut, so
    // "I10." is looked up as "I10", and the cut text goes back into medKodMKB in hypertensionOnly
    // mode.
    QString code = text.trimmed();
    if (code.endsWith(QLatin1Char('.'))) {
        code.chop(1);
        if (hypertensionOnly)
            medKodMKB->setText(code);
    }
    if (code.isEmpty()) {
        nameLabel->clear();
        return true;
    }
    const std::optional<QString> name = icdName(*m_dm, code);
    if (!name) {
        platform::ui::error(QStringLiteral("Такой код отсутствует в справочнике"));
        nameLabel->clear();
        return false;
    }
    if (hypertensionOnly && !IsHypertensionCode(code)) {
        platform::ui::error(QStringLiteral("Введено не АГ-заболевание"));
        nameLabel->clear();
        return false;
    }
    nameLabel->setText(*name);
    ClientDataSet *ag = m_dm->cdsVisitsAG;
    ClientDataSet *diseases = m_dm->cdsDiseases;
    // Locate stands last in the condition because it moves the diagnosis cursor:
    // MakeCurrentDiagnosisMain then acts on the row it found. A code that is not among the visit's
    // diagnoses changes no main flag.
    if (hypertensionOnly && ag->Active() && editing(*ag) && diseases->Active()
        && diseases->Locate(QStringLiteral("F_MKB_KOD"), code))
        MakeCurrentDiagnosisMain();
    // The keyboard layout is the system's own here: nothing to switch back.
    return true;
}

bool TVisitsFM::medKodMKBExit()
{
    return CheckMkbCode(medKodMKB->text(), laMKBName, true);
}

void TVisitsFM::medKodMKBPick()
{
    // A cancelled pick puts neither row into edit and just moves the focus on. A picked code does
    // not pass through CheckMkbCode, so the step that makes a matching diagnosis main is repeated
    // here.
    const std::optional<PickedRow> picked = registry().Pick(QStringLiteral("MKB_KOD_AG"), this);
    if (picked) {
        editRow(*m_dm->cdsVisitsAG);
        editRow(*m_dm->cdsVisit);
        medKodMKB->setText(picked->code);
        laMKBName->setText(picked->name);
        if (m_dm->cdsDiseases->Active() && m_dm->cdsDiseases->Locate(QStringLiteral("F_MKB_KOD"), picked->code))
            MakeCurrentDiagnosisMain();
    }
    edKodDoctorAG->setFocus();
}

// ---- The main diagnosis and the stroke register ---------------------------------------

void TVisitsFM::MakeCurrentDiagnosisMain()
{
    // Acts on the row under the cursor, so callers must have the wanted diagnosis current. A row
    // that is already main is left alone, which spares a second run of the set-main action.
    ClientDataSet *diseases = m_dm->cdsDiseases;
    if (diseases->Active() && !diseases->IsEmpty()
        && diseases->FieldByName(QStringLiteral("F_IS_MAIN_IN_VISIT")).AsInteger() != 1)
        acSetDiseaseMainExecute();
}

// Passes on to PrepareMIRegisterVisit with the second argument fixed at true, the value the
// diagnosis follow-ups also pass for the other two registers.
void TVisitsFM::PrepareStrokeRegisterRow(int visitId, const QDate &nextDate, const QString &code)
{
    PrepareMIRegisterVisit(visitId, true, nextDate, code);
}
