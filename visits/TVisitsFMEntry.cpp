// The visit editor: adding a visit (a new case or the next visit of the open
// one), deleting a visit or a whole case, cancelling an unsaved visit or
// edit, and the copy that continues a case.
#include "visits/TVisitsFM.h"

#include "visits/VisitEntryHelpers.h"
#include "visits/VisitEntryRules.h"

#include "core/CurrentPatient.h"
#include "core/qelCommon.h"
#include "core/routines/PatientRoutines.h"
#include "core/routines/ReferenceRoutines.h"
#include "core/routines/VisitRoutines.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/GuardedApply.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "core/RightBoxes.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTreeWidget>

#include <optional>
#include <utility>

using namespace visits::entry;
using platform::db::ClientDataSet;
using platform::db::UpdateStatus;

namespace {

QDate today()
{
    return QDate::currentDate();
}

// The open dispensary row's code written without its trailing "."; a
// refusal (another desk opened a row of that code) or a failure is said.
// A visit has one main diagnosis: the first register diagnosis (a register
// code, dispensary kind 0 or 1), unless it is main already, becomes main in
// the list and in the database, and a first-row main diagnosis of another kind loses
// its flag in both. Answers the last register row looked at and whether the
// flag moved; the cursor is left anywhere.
struct MainMove {
    // Filled for the register row found even if its flag did not move, so that the caller can
    // still read the row's code and next visit date. It is empty when the walk met no such row.
    std::optional<platform::db::Bookmark> registerRow;
    bool moved = false;
};

// Works on the rows in the list's current range. Say row 1 is main with an ordinary code, and row
// 2 has a register code of kind 1 and is not main. Row 1 is cleared in the list, MoveMainDiagnosis
// is given both F_ID values, row 2 is marked, and the answer is row 2 with moved true. If that
// write is refused, row 1 gets its flag back. The cursor jumps about, so callers detach
// AfterScroll first.
MainMove moveMainToRegisterDiagnosis(ClientDataSet &diseases, VisitRoutines &routines,
                                     bool (*isRegisterCode)(const QString &))
{
    MainMove result;
    // The bookmarks are gathered before the first edit, so the walk below keeps its own place
    // while the cursor jumps between the cleared row and the candidate.
    QList<platform::db::Bookmark> rows;
    for (diseases.First(); !diseases.Eof(); diseases.Next())
        rows << diseases.GetBookmark();
    std::optional<platform::db::Bookmark> clearedMain;
    if (!rows.isEmpty()) {
        diseases.GotoBookmark(rows.first());
        if (!isRegisterCode(diseases.FieldByName(QStringLiteral("F_MKB_KOD")).AsString())
            && diseases.FieldByName(QStringLiteral("F_IS_MAIN_IN_VISIT")).AsInteger() == 1) {
            // This clears the flag in the list alone; the database takes part only at
            // MoveMainDiagnosis. The bookmark is kept for reading the row's F_ID and for putting
            // the flag back.
            diseases.Edit();
            diseases.FieldByName(QStringLiteral("F_IS_MAIN_IN_VISIT")).SetAsInteger(0);
            diseases.Post();
            clearedMain = rows.first();
        }
    }
    for (const platform::db::Bookmark &b : std::as_const(rows)) {
        diseases.GotoBookmark(b);
        if (!isRegisterCode(diseases.FieldByName(QStringLiteral("F_MKB_KOD")).AsString())
            || diseases.FieldByName(QStringLiteral("F_DISP_TYPE")).AsInteger() > 1)
            continue;
        result.registerRow = b;
        if (diseases.FieldByName(QStringLiteral("F_IS_MAIN_IN_VISIT")).AsInteger() != 0) {
            // Main already: the walk stops, no second one is marked, and a
            // first row cleared above is shown as the database holds it.
            if (clearedMain) {
                diseases.GotoBookmark(*clearedMain);
                diseases.Edit();
                diseases.FieldByName(QStringLiteral("F_IS_MAIN_IN_VISIT")).SetAsInteger(1);
                diseases.Post();
            }
            break;
        }
        // formerId stays 0 when no first row was cleared. After reading it the cursor must return
        // to b, because the call below takes the new main row's F_ID from the current row.
        int formerId = 0;
        if (clearedMain) {
            diseases.GotoBookmark(*clearedMain);
            formerId = diseases.FieldByName(QStringLiteral("F_ID")).AsInteger();
            diseases.GotoBookmark(b);
        }
        // One transaction that applies only while both rows hold what was
        // read; a refusal leaves the list as the database still is.
        if (routines::ShowWriteError(
                routines.MoveMainDiagnosis(formerId, diseases.FieldByName(QStringLiteral("F_ID")).AsInteger()))) {
            diseases.Edit();
            diseases.FieldByName(QStringLiteral("F_IS_MAIN_IN_VISIT")).SetAsInteger(1);
            diseases.Post();
            result.moved = true;
        } else if (clearedMain) {
            diseases.GotoBookmark(*clearedMain);
            diseases.Edit();
            diseases.FieldByName(QStringLiteral("F_IS_MAIN_IN_VISIT")).SetAsInteger(1);
            diseases.Post();
        }
        break;
    }
    // The flags are stored already: a cancel keeps them shown.
    diseases.MergeChangeLog();
    return result;
}

} // namespace

// Answers whether the last visit has a result code other than 0; an empty list answers false. It
// also leaves the cursor on the last visit, and acAddVisitExecute depends on that, as
// DuplicateCurrentVisit copies the current row.
bool TVisitsFM::IsLastVisitClosed()
{
    ClientDataSet *visit = m_dm->cdsVisit;
    int result = 0;
    {
        // Both scroll handlers are off while Last moves the cursor. The inner block ends before
        // the handler is called by hand below, so by then both are attached again and the controls
        // are refreshed once.
        auto visitScroll = std::exchange(visit->AfterScroll, nullptr);
        auto diseaseScroll = std::exchange(m_dm->cdsDiseases->AfterScroll, nullptr);
        auto attach = qScopeGuard([&] {
            visit->AfterScroll = visitScroll;
            m_dm->cdsDiseases->AfterScroll = diseaseScroll;
        });
        visit->Last();
        result = visit->IsEmpty() ? 0 : visit->FieldByName(QStringLiteral("F_RESULT_KOD")).AsInteger();
    }
    m_dm->cdsVisitAfterScroll(*visit);
    return result != 0;
}

// ---- Adding ------------------------------------------------------------------------

void TVisitsFM::AddRegisterDiagnosis(int visitId, int caseKod, const QString &code, const QString &characterText)
{
    // cdsDiseases must already be ranged to visitId. The list row is filled first and kept only if
    // the database took it: an empty message posts it, any text cancels it. The database row is
    // there before the visit itself is saved, which is why acCancelExecute deletes the diagnoses
    // of an unsaved visit by its id.
    ClientDataSet &d = *m_dm->cdsDiseases;
    d.Append();
    const auto set = [&d](const char *f, const QVariant &v) { d.FieldByName(QString::fromLatin1(f)).SetValue(v); };
    set("F_VISIT_ID", visitId);
    set("F_CASE_KOD", caseKod);
    set("F_DISP_TYPE", 0);
    set("F_DISP_END_REASON", 4);
    set("F_NEXT_D_VISIT_DATE", QVariant());
    set("F_MKB_KOD", code);
    set("F_DIAGNOS_NAME", icdName(*m_dm, code).value_or(QString()));
    set("F_DISEASE_CHARACTER_NAME", characterText);
    set("F_DISP_TYPE_NAME", QStringLiteral("Состоит"));
    set("F_DISP_END_REASON_NAME", QStringLiteral("Отсутствует"));
    QString message;
    routines::ShowWriteError(VisitRoutines(*m_dm).InsertDisease(visitId, caseKod, message, code));
    if (message.isEmpty())
        d.Post();
    else
        d.Cancel();
}

// Adjusts the dates of a dispensary record for display. It fills the three date edits and writes
// to no dataset.
void TVisitsFM::ShowDispensaryRecordDates(const QDate &next, const QVariant &last, const QVariant &begin)
{
    const QDate weekAgo = today().addDays(-7);
    const auto shown = [&](const QVariant &v) -> QVariant {
        // An empty value is not a valid date and passes through unchanged. The limit is strict: a
        // date 5000 days back is shown as it is, one 5001 days back is shown as the day a week
        // ago.
        const QDate d = v.toDate();
        if (d.isValid() && d.daysTo(today()) > 5000)
            return weekAgo;
        return v;
    };
    // A next visit already past is offered a week from today: on 10 March, 1 March becomes 17
    // March, while 10 March itself is kept. An invalid date empties the edit.
    dteNextVisit->setValue(next.isValid() && next < today() ? QVariant(today().addDays(7))
                                                             : (next.isValid() ? QVariant(next) : QVariant()));
    dteLastVisit->setValue(shown(last));
    dteDispBegin->setValue(shown(begin));
}

// Either continues the open case through DuplicateCurrentVisit or appends a row for a new one. A
// new row is filled in layers, later ones overriding earlier ones: patient's insurance, user's
// initial values, fixed codes for kinds 1 and 2, representative's policy, register data. The row
// is left unposted for the user to complete.
void TVisitsFM::acAddVisitExecute()
{
    if (!m_dm)
        return;
    ClientDataSet *visit = m_dm->cdsVisit;
    ClientDataSet *diseases = m_dm->cdsDiseases;
    const ShownPatientRow patient = currentPatient().RowOf(*m_dm);
    if (gbPreg->isVisible() && VisitKind == 0)
        gbPreg->setVisible(false);
    // Marks left from an earlier add are cleared, since acCancelExecute would otherwise delete a
    // dispensary row or rewrite the patient's register marks on account of this visit.
    NewDispensaryRowId = 0;
    AgRegisterNewPatient = AgRegisterVisitPending = 0;
    PregRegisterNewPatient = PregRegisterVisitPending = 0;

    // The order of the tests matters: IsLastVisitClosed moves the cursor, and it is asked only for
    // kind 0 with visits in the list. When it answers false, the cursor is on the visit to be
    // copied.
    const bool newCase = VisitKind != 0 || visit->IsEmpty() || IsLastVisitClosed();
    if (!newCase) {
        DoctorCodeTyped = false;
        DuplicateCurrentVisit();
        // The purpose is read after the copying, from the row the list then stands on. For 5 and
        // 10 the focus goes on to the doctor's code, though DuplicateCurrentVisit has just put it
        // on the date.
        const int purpose = visit->FieldByName(QStringLiteral("F_PURPOSE")).AsInteger();
        if (purpose == 5 || purpose == 10)
            edKodDoctor->setFocus();
        else
            dteDBVisitDate->setFocus();
        return;
    }

    // The events that would act on a half-made row wait until the end.
    if (VisitKind == 1)
        tvVisitInfo->blockSignals(true);
    ClearVisitControls();
    pnlMainInfo->setEnabled(true);
    ExistingMode = 0;
    visit->AfterScroll = nullptr;
    m_doctorExitAttached = false;
    m_diseaseGridExitAttached = false;
    // Runs on every way out from here, including a refused id and a kind 1 visit with no open
    // dispensary row. Without it those returns would leave the tree's signals blocked and the
    // visit list without its scroll handler.
    auto lastStep = qScopeGuard([&] {
        if (VisitKind == 1) {
            if (QTreeWidgetItem *node = tvVisitInfo->topLevelItem(1)) {
                tvVisitInfo->setCurrentItem(node);
                // The tree's signals are still blocked, so selecting the node reports nothing and
                // the change handler is called by hand.
                tvVisitInfoChange(node);
            }
            tvVisitInfo->blockSignals(false);
        }
        TDatamod *dm = m_dm;
        visit->AfterScroll = [dm](ClientDataSet &ds) { dm->cdsVisitAfterScroll(ds); };
        // The early returns can leave the diagnoses ranged to another visit, so the range is set
        // again from the visit the list stands on, or to 0 when the list is empty.
        rangeToVisit(*diseases, visit->IsEmpty() ? 0 : visit->FieldByName(QStringLiteral("F_ID")).AsInteger());
        if (dteDBVisitDate->isEnabled())
            dteDBVisitDate->setFocus();
        m_doctorExitAttached = true;
        m_diseaseGridExitAttached = true;
        DoctorCodeTyped = false;
    });

    int newId = 0, handle = 0;
    // The ids come before Append, so a refusal leaves no half-made row in the list.
    if (!routines::ShowWriteError(VisitRoutines(*m_dm).GetNewVisitIds(true, newId, handle)))
        return;
    ProposedCase = handle;
    const auto set = [visit](const char *f, const QVariant &v) { visit->FieldByName(QString::fromLatin1(f)).SetValue(v); };
    const auto patientValue = [patient](const char *f) { return patient.FieldByName(QString::fromLatin1(f)).Value(); };
    const int idp = currentPatient().Key();
    NewVisitPending = true;
    m_newCaseHandle = handle;
    visit->Append();
    set("F_PATIENT_ID", idp);
    set("F_ID", newId);
    set("F_HANDLE_ID", handle);
    set("EXTR_HELP", 0);
    set("NAPRDIR", 1);
    set("F_LIST_VN_ID", -1);
    // Kinds 1 and 2 set the range later. When the patient already has a register visit, their
    // branches first work on the diagnoses still in the list and only then turn to the new visit.
    if (VisitKind == 0)
        rangeToVisit(*diseases, newId);

    // Insurance from the patient's card.
    const int company = patientValue("COMPANY_KOD").toInt();
    ClientDataSet *insurers = openedSet(*m_dm, "cdsInsur");
    // The policy is copied only when its company is found in the insurers' list. Otherwise the
    // policy's series, number and kind stay empty and their edits are disabled, until the
    // representative's policy below enables them.
    if (company > 0 && insurers && insurers->Locate(QStringLiteral("F_KOD"), company)) {
        set("F_INSUR_COMPANY_KOD", insurers->FieldByName(QStringLiteral("F_KOD")).Value());
        edDBInsurCompany->setToolTip(insurers->FieldByName(QStringLiteral("F_NAME")).AsString());
        set("F_POLUS_SERIA", patientValue("POLICY_SERIA"));
        set("F_POLUS_NUMBER", patientValue("POLICY_NUM"));
        set("F_CARE_GENDER", patientValue("VPOLICY"));
        set("DATE_POL", patientValue("POLICE_DATE_BEGIN"));
        dteDatPol->setValue(patientValue("POLICE_DATE_BEGIN"));
        for (QWidget *w : std::initializer_list<QWidget *>{edDBPoliceSeria, edDBPoliceNumber, cbVPolis})
            w->setEnabled(true);
    } else {
        edDBInsurCompany->setToolTip(QString());
        for (QWidget *w : std::initializer_list<QWidget *>{edDBPoliceSeria, edDBPoliceNumber, cbVPolis})
            w->setEnabled(false);
    }
    const int ownClinic = patientValue("MY_HOSPITAL_KOD").toInt();
    if (ClientDataSet *clinics = m_dm->cdsOurHospitals) {
        if (!clinics->Active())
            clinics->Open();
        if (ownClinic > 0 && clinics->Locate(QStringLiteral("F_KOD"), ownClinic))
            set("F_HOSPITAL_KOD", clinics->FieldByName(QStringLiteral("F_KOD")).Value());
    }

    // The user's initial values.
    ClientDataSet *initial = openedSet(*m_dm, "cdsInitialValues");
    // A missing set, an empty one and an absent column all give a null, and the checks below then
    // leave the visit's field alone.
    const auto initialValue = [initial](const char *f) -> QVariant {
        if (!initial || initial->IsEmpty())
            return {};
        platform::db::Field *field = initial->FindField(QString::fromLatin1(f));
        return field ? field->Value() : QVariant();
    };
    const auto coded = [&](const char *column, const QVariant &code, QLabel *label, const char *book) {
        set(column, code);
        // A code missing from its reference book still goes into the visit, but its label is
        // cleared so that no earlier name stays beside it.
        label->setText(codeName(*m_dm, book, code).value_or(QString()));
    };
    if (const QVariant v = initialValue("PURPOSE"); !v.isNull())
        coded("F_PURPOSE", v, laVisitPurpose, "cdsVisitPurpopes");
    if (const QVariant v = initialValue("WHERE_SERV_KOD"); !v.isNull())
        coded("F_WHERE_SERV_KOD", v, laPlaceService, "cdsVisitPlaceService");
    if (const QVariant v = initialValue("PAYMENT"); !v.isNull())
        coded("F_PAYMENT", v, laPaymentKind, "cdsPaymentKind");
    // The same number is the stored F_LIST_VN_ID and the index in the combo box. It replaces the
    // -1 set when the row was appended.
    if (const QVariant v = initialValue("OBR"); !v.isNull()) {
        set("F_LIST_VN_ID", v);
        cbObr->setCurrentIndex(v.toInt());
    }
    if (VisitKind == 0) {
        // The initial value is the doctor's F_ID. The edit shows F_KOD and carries F_ID as its
        // tag, and the label's tag carries the profession, so the three must be set together.
        if (const QVariant v = initialValue("DOCTOR"); !v.isNull()) {
            set("F_DOCTOR_ID", v);
            ClientDataSet *doctors = openedSet(*m_dm, "cdsDoctor");
            if (doctors && doctors->Locate(QStringLiteral("F_ID"), v.toInt())) {
                edKodDoctor->setText(doctors->FieldByName(QStringLiteral("F_KOD")).AsString());
                setTag(edKodDoctor, doctors->FieldByName(QStringLiteral("F_ID")).AsInteger());
                QString name;
                // The routine is given no doctor's id, so it is called straight after Locate has
                // put cdsDoctor on the right row.
                ReferenceRoutines(*m_dm).GetDoctorDisplayName(name);
                laDoctorFamily->setText(name);
                setTag(laDoctorFamily, doctors->FieldByName(QStringLiteral("F_KOD_PROFESSION")).AsInteger());
            }
        }
    }
    // These codes come after the user's initial values so as to override them. The initial
    // RESULT_KOD is looked at only for the other kinds.
    if (VisitKind == 1 || VisitKind == 2) {
        coded("F_RESULT_KOD", 21, laResult, "cdsResult");
        coded("F_PURPOSE", 3, laVisitPurpose, "cdsVisitPurpopes");
        coded("F_WHERE_SERV_KOD", 1, laPlaceService, "cdsVisitPlaceService");
    } else if (const QVariant v = initialValue("RESULT_KOD"); !v.isNull()) {
        coded("F_RESULT_KOD", v, laResult, "cdsResult");
    }
    QDate visitDate = today();
    // A null or unreadable initial date leaves today as the visit date.
    if (const QVariant v = initialValue("DATE_VISIT"); !v.isNull() && v.toDate().isValid())
        visitDate = v.toDate();
    set("F_DATE_VISIT", visitDate);
    dteDBVisitDate->setValue(visitDate);

    // The representative's policy, for a child whose own one is not in
    // force yet or missing.
    const QDate policyBegin = patientValue("POLICE_DATE_BEGIN").toDate();
    // The test needs the final visit date, so it follows the initial values. A policy that begins
    // on 10 March is not yet in force for a visit on 5 March, so the KIN_ fields replace it; if
    // KIN_NUMP is blank, the patient's own data stay.
    if ((policyBegin.isValid() && policyBegin > visitDate) || patientValue("POLICY_NUM").toString().trimmed().isEmpty()) {
        ClientDataSet *constParams = m_dm->dataSet(QStringLiteral("cdsPatientConstParams"));
        reopenForPatient(*m_dm, constParams, idp);
        if (constParams && !constParams->IsEmpty()
            && !constParams->FieldByName(QStringLiteral("KIN_NUMP")).AsString().trimmed().isEmpty()) {
            set("F_INSUR_COMPANY_KOD", constParams->FieldByName(QStringLiteral("KIN_COMP")).Value());
            edDBInsurCompany->setToolTip(QString());
            set("F_POLUS_SERIA", constParams->FieldByName(QStringLiteral("KIN_SERP")).Value());
            set("F_POLUS_NUMBER", constParams->FieldByName(QStringLiteral("KIN_NUMP")).Value());
            set("F_CARE_GENDER", constParams->FieldByName(QStringLiteral("KIN_VPOLIS")).Value());
            for (QWidget *w : std::initializer_list<QWidget *>{edDBPoliceSeria, edDBPoliceNumber, cbVPolis})
                w->setEnabled(true);
        }
    }
    const QDate inputDate = VisitInputDate.isValid() ? VisitInputDate : today();
    set("F_DATE_INPUT", inputDate);
    dteSave->setValue(inputDate);

    if (VisitKind == 1) {
        set("VISIT_IS_AG", 1);
        SetVisitDataPanel(1, QStringLiteral(" Гипертония - диспансерное обращение"));
        stAGDegree->clear();
        ClientDataSet *ag = m_dm->cdsVisitsAG;
        ClientDataSet *disp = m_dm->dataSet(QStringLiteral("cdsDispensary"));
        // Without an earlier register visit the diagnosis comes from the patient's open dispensary
        // record; otherwise, in the branch below, it comes from the diagnoses already in the list.
        if (!ag->Active() || ag->IsEmpty()) {
            rangeToVisit(*diseases, newId);
            bool found = false;
            // The search goes from the last record back and stops on the first hypertension code
            // with no end date. cdsDispensary then stays on that record for the reads below. A
            // missing or closed list counts as 0 rows, so disp is not touched.
            for (int r = disp && disp->Active() ? disp->RecordCount() : 0; r >= 1 && !found; --r) {
                disp->SetRecNo(r);
                found = IsHypertensionCode(disp->FieldByName(QStringLiteral("MKB")).AsString())
                        && disp->FieldByName(QStringLiteral("DATE_END")).IsNull();
            }
            // The appended visit stays for the user to fill in, with no diagnosis added, and
            // lastStep still restores the handlers.
            if (!found)
                return;
            QString code = disp->FieldByName(QStringLiteral("MKB")).AsString().trimmed();
            // The code is looked up by name below without its final dot, so "X10." becomes "X10",
            // and the dispensary record is given the shortened code as well.
            if (code.endsWith(QLatin1Char('.'))) {
                code.chop(1);
                routines::ShowWriteError(VisitRoutines(*m_dm).SetDispensaryDiagnosis(code));
            }
            if (const std::optional<QString> name = icdName(*m_dm, code)) {
                // The record's values are copied out while cdsDispensary still stands on the
                // record found, ahead of the calls that follow.
                const QDate next = disp->FieldByName(QStringLiteral("DATE_NEXT")).AsDate();
                const QVariant last = disp->FieldByName(QStringLiteral("DATE_LAST")).Value();
                const QVariant begin = disp->FieldByName(QStringLiteral("DATE_BEGIN")).Value();
                const int kodvr = disp->FieldByName(QStringLiteral("KODVR")).AsInteger();
                PrepareAGRegisterVisit(newId, false, next, code);
                medKodMKB->setText(code);
                laMKBName->setText(*name);
                edMainMKB->setText(code);
                laNameMainMKB->setText(*name);
                ClientDataSet *doctors = openedSet(*m_dm, "cdsDoctor");
                // A code already in the edit is kept. Here the doctor is looked up by F_KOD,
                // because KODVR holds the code, whereas the initial value above is an F_ID.
                if (edKodDoctor->text().trimmed().isEmpty() && doctors
                    && doctors->Locate(QStringLiteral("F_KOD"), kodvr)) {
                    QString doctorName;
                    ReferenceRoutines(*m_dm).GetDoctorDisplayName(doctorName);
                    const QString doctorCode = doctors->FieldByName(QStringLiteral("F_KOD")).AsString();
                    edKodDoctorAG->setText(doctorCode);
                    laDoctorInfo->setText(doctorName);
                    laDoctorFamily->setText(doctorName);
                    edKodDoctor->setText(doctorCode);
                    setTag(edKodDoctor, doctors->FieldByName(QStringLiteral("F_ID")).AsInteger());
                    setTag(laDoctorFamily, doctors->FieldByName(QStringLiteral("F_KOD_PROFESSION")).AsInteger());
                }
                ShowDispensaryRecordDates(next, last, begin);
                // Tested after PrepareAGRegisterVisit, so the diagnosis is added only if the new
                // visit still has none.
                if (diseases->IsEmpty())
                    AddRegisterDiagnosis(newId, 1, code, QStringLiteral("Установлен ранее"));
            }
            // The added diagnosis is in the database already. Merging takes it out of the list's
            // pending changes, so a later CancelUpdates does not act on it.
            diseases->MergeChangeLog();
        } else {
            // Declared outside the block because the range moves to the new visit after it. With
            // no register row found, code stays empty and next invalid, and PrepareAGRegisterVisit
            // receives them so.
            QString code;
            QDate next;
            {
                auto scroll = std::exchange(diseases->AfterScroll, nullptr);
                diseases->DisableControls();
                const platform::db::Bookmark at = diseases->GetBookmark();
                // Must run before rangeToVisit below: the bookmark belongs to the present range,
                // and the handler has to be attached again by then.
                auto restore = qScopeGuard([&] {
                    diseases->AfterScroll = scroll;
                    if (diseases->BookmarkValid(at))
                        diseases->GotoBookmark(at);
                    diseases->EnableControls();
                });
                VisitRoutines routines(*m_dm);
                const MainMove move = moveMainToRegisterDiagnosis(*diseases, routines, &IsHypertensionCode);
                if (move.registerRow) {
                    diseases->GotoBookmark(*move.registerRow);
                    code = diseases->FieldByName(QStringLiteral("F_MKB_KOD")).AsString();
                    next = diseases->FieldByName(QStringLiteral("F_NEXT_D_VISIT_DATE")).AsDate();
                    // The main diagnosis on the form is rewritten only if the flag moved; the code
                    // and the next date are taken from the register row either way.
                    if (move.moved) {
                        edMainMKB->setText(code);
                        laNameMainMKB->setText(diseases->FieldByName(QStringLiteral("F_DIAGNOS_NAME")).AsString());
                    }
                }
            }
            rangeToVisit(*diseases, newId);
            PrepareAGRegisterVisit(newId, false, next, code);
        }
    } else if (VisitKind == 2) {
        SetVisitDataPanel(1, QStringLiteral(" Посещение беременной"));
        ClientDataSet *preg = m_dm->FcdsVisitPREG;
        ClientDataSet *disp = m_dm->dataSet(QStringLiteral("cdsDispensary"));
        if (!preg || !preg->Active() || preg->IsEmpty()) {
            rangeToVisit(*diseases, newId);
            // The latest open pregnancy record is wanted, so the walk goes backwards and ends at
            // the first match, even when its code has no name in the reference book.
            for (int r = disp && disp->Active() ? disp->RecordCount() : 0; r >= 1; --r) {
                    disp->SetRecNo(r);
                    QString code = disp->FieldByName(QStringLiteral("MKB")).AsString().trimmed();
                    if (IsPregnancyCode(code) && disp->FieldByName(QStringLiteral("DATE_END")).IsNull()) {
                        if (code.endsWith(QLatin1Char('.'))) {
                            code.chop(1);
                            routines::ShowWriteError(VisitRoutines(*m_dm).SetDispensaryDiagnosis(code));
                        }
                        if (icdName(*m_dm, code)) {
                            // The visit is prepared before the diagnosis is added. The range was
                            // set to the new visit above, so the row count tested below is that of
                            // the new visit.
                            PreparePregnancyVisit(newId, false);
                            AddRegisterDiagnosis(newId, 2, code, QString());
                            if (diseases->RecordCount() == 1) {
                                // Written: the one diagnosis is the main one.
                                edMainMKB->setText(code);
                                laNameMainMKB->setText(diseases->FieldByName(QStringLiteral("F_DIAGNOS_NAME")).AsString());
                            }
                        }
                        break;
                    }
            }
        } else {
            auto scroll = std::exchange(diseases->AfterScroll, nullptr);
            diseases->DisableControls();
            // Ends with this branch: it puts the handler back, goes to the first diagnosis and
            // only then enables the controls, so the jumps made here are not drawn.
            auto restore = qScopeGuard([&] {
                diseases->AfterScroll = scroll;
                diseases->First();
                diseases->EnableControls();
            });
            VisitRoutines routines(*m_dm);
            // The answer is not used, because the lines below look at the first diagnosis for
            // themselves.
            moveMainToRegisterDiagnosis(*diseases, routines, &IsPregnancyCode);
            PreparePregnancyVisit(newId, false);
            diseases->First();
            if (!diseases->IsEmpty() && diseases->FieldByName(QStringLiteral("F_IS_MAIN_IN_VISIT")).AsInteger() == 1
                && IsPregnancyCode(diseases->FieldByName(QStringLiteral("F_MKB_KOD")).AsString())) {
                // The code and name are read before rangeToVisit, which takes this row out of
                // view; AddRegisterDiagnosis then writes the code to the new visit.
                const QString code = diseases->FieldByName(QStringLiteral("F_MKB_KOD")).AsString();
                edMainMKB->setText(code);
                laNameMainMKB->setText(diseases->FieldByName(QStringLiteral("F_DIAGNOS_NAME")).AsString());
                rangeToVisit(*diseases, newId);
                AddRegisterDiagnosis(newId, 2, code, QStringLiteral("Отсутствует"));
            }
        }
        set("VISIT_IS_AG", 0);
        set("VISIT_IS_PREG", 1);
    } else {
        set("VISIT_IS_AG", 0);
        set("VISIT_IS_PREG", 0);
        SetVisitDataPanel(1, QStringLiteral(" 1-е посещение нового обращения"));
    }
}

// ---- The next visit of the case ------------------------------------------------------

void TVisitsFM::DuplicateCurrentVisit()
{
    // Copies the current visit and its diagnoses into a new visit of the same case, writing to the
    // database as it goes. The old values are read first, then the visit is inserted and posted,
    // then the diagnoses are inserted, and at the end the row is opened for editing with the old
    // doctor filled in.
    ClientDataSet *visit = m_dm->cdsVisit;
    ClientDataSet *diseases = m_dm->cdsDiseases;
    AgRegisterNewPatient = AgRegisterVisitPending = 0;
    auto visitScroll = std::exchange(visit->AfterScroll, nullptr);
    auto diseaseScroll = std::exchange(diseases->AfterScroll, nullptr);

    // The diagnoses of the current visit, as the range shows them.
    struct Copied
    {
        QHash<QString, QVariant> values;
    };
    QList<Copied> copies;
    // F_ID and F_VISIT_ID are left out on purpose of the copy: they belong to the old rows, and
    // the new visit's id is set below.
    const char *const diseaseFields[] = {"F_CASE_KOD", "F_DISP_TYPE", "F_DISP_END_REASON", "F_MKB_KOD",
                                         "F_NEXT_D_VISIT_DATE", "F_DIAGNOS_NAME", "F_DISEASE_CHARACTER_NAME",
                                         "F_DISP_TYPE_NAME", "F_DISP_END_REASON_NAME", "F_DOPKONS", "F_LECHEN",
                                         "F_REABIL", "F_VMP", "F_VDOPKONS", "F_VLECHEN", "F_VREABIL", "F_VVMP"};
    if (diseases->Active())
        for (int row = 0; row < diseases->RecordCount(); ++row) {
            // ValueAt reads by row number, so the cursor stays where it is. A column the dataset
            // lacks is left out of the hash and reads as a null later.
            Copied c;
            for (const char *f : diseaseFields)
                if (platform::db::Field *field = diseases->FindField(QString::fromLatin1(f)))
                    c.values.insert(QString::fromLatin1(f), diseases->ValueAt(row, field->Index()));
            copies << c;
        }

    const char *const visitFields[] = {"F_DATE_VISIT", "DATE_PLAN", "DATE_POL", "F_PURPOSE", "F_WHERE_SERV_KOD",
                                       "F_PAYMENT", "F_DOCTOR_ID", "F_RESULT_KOD", "F_ANOTHER_HOSP_KOD", "OTDEL",
                                       "F_TRAUMA_ID", "F_CARE_GENDER", "F_LIST_VN_ID", "F_INSUR_COMPANY_KOD",
                                       "F_POLUS_SERIA", "F_POLUS_NUMBER", "MKB_TR", "F_HOSPITAL_KOD", "F_HANDLE_ID"};
    // Taken before Append, after which the visit's fields are those of the blank new row.
    QHash<QString, QVariant> was;
    for (const char *f : visitFields)
        was.insert(QString::fromLatin1(f), visit->FieldByName(QString::fromLatin1(f)).Value());
    const auto old = [&was](const char *f) { return was.value(QString::fromLatin1(f)); };

    int newId = 0;
    // The case's own handle goes into GetNewVisitIds, and the new row is given the handle that
    // comes back, so it joins the case being continued.
    int handle = old("F_HANDLE_ID").toInt();
    // Runs on failures too. The handlers are attached before they are called by hand, so the
    // diagnoses and controls are refreshed once, and the injury check then sees the refreshed
    // rows. newId is captured by reference: 0 means no id was given and keeps CheckSameDayVisits
    // as it was.
    auto end = qScopeGuard([&] {
        visit->AfterScroll = visitScroll;
        diseases->AfterScroll = diseaseScroll;
        diseases->First();
        m_dm->cdsVisitAfterScroll(*visit);
        m_dm->cdsDiseasesAfterScroll(*diseases);
        HasInjuryDiagnosis = CheckInjuryDiagnosis();
        edDBTrauma->setEnabled(HasInjuryDiagnosis);
        editRow(*visit);
        if (VisitKind == 0)
            dteDBVisitDate->setFocus();
        if (newId >= 1)
            CheckSameDayVisits = true;
    });
    VisitRoutines routines(*m_dm);
    if (!routines::ShowWriteError(routines.GetNewVisitIds(false, newId, handle))) {
        newId = 0;
        return;
    }
    ProposedCase = 0;
    ExistingMode = 0;
    const int idp = currentPatient().Key();
    const auto set = [visit](const char *f, const QVariant &v) { visit->FieldByName(QString::fromLatin1(f)).SetValue(v); };
    visit->Append();
    set("F_ID", newId);
    set("F_HANDLE_ID", handle);
    set("F_PATIENT_ID", idp);
    set("VISIT_IS_AG", 0);
    set("F_USER_ID", CurrentUser.ID);
    set("F_HOSPITAL_KOD", old("F_HOSPITAL_KOD"));
    set("EXTR_HELP", 0);
    set("NAPRDIR", 1);

    // The row reads what the insert stores, so the coupon's save compares
    // with it: the same input date and bed profile, and no doctor yet.
    const QDate inputDate = VisitInputDate.isValid() ? VisitInputDate : today();
    VisitRoutines::VisitArgs a;
    a.visitId = newId;
    a.patientId = idp;
    a.dateVisit = old("F_DATE_VISIT").toDate();
    a.dateInput = inputDate;
    a.purpose = old("F_PURPOSE").toInt();
    a.whereServ = old("F_WHERE_SERV_KOD").toInt();
    a.payment = old("F_PAYMENT").toInt();
    a.result = old("F_RESULT_KOD").toInt();
    a.another = old("F_ANOTHER_HOSP_KOD").toInt();
    a.otdel = old("OTDEL").toInt();
    a.trauma = old("F_TRAUMA_ID").toInt();
    a.listvn = old("F_LIST_VN_ID").toInt();
    a.careGender = old("F_CARE_GENDER").toString();
    a.polSeria = old("F_POLUS_SERIA").toString();
    a.polNum = old("F_POLUS_NUMBER").toString();
    // A null company goes to the procedure as -1, and the list row below leaves the field null in
    // that case, since it copies only values from 0 up.
    a.company = old("F_INSUR_COMPANY_KOD").isNull() ? -1 : old("F_INSUR_COMPANY_KOD").toInt();
    a.handle = handle;
    a.datePlan = old("DATE_PLAN").toDate();
    a.datePol = old("DATE_POL").toDate();
    a.mkbTr = old("MKB_TR").toString();
    a.doctor = 0;
    // The database comes first: the diagnoses below are written only once the visit they refer to
    // has been stored.
    if (!routines::ShowWriteError(routines.InsertVisit(a)))
        return;

    for (const char *f : {"F_PURPOSE", "F_WHERE_SERV_KOD", "F_PAYMENT"})
        set(f, old(f));
    set("F_DOCTOR_ID", 0);
    // Codes below 1 mean no choice, so the field is left null; an old OTDEL of 0 gives a null in
    // the new row.
    for (const char *f : {"F_RESULT_KOD", "F_ANOTHER_HOSP_KOD", "F_TRAUMA_ID", "OTDEL"})
        if (old(f).toInt() >= 1)
            set(f, old(f));
    for (const char *f : {"MKB_TR", "F_CARE_GENDER", "F_LIST_VN_ID"})
        set(f, old(f));
    if (!old("F_INSUR_COMPANY_KOD").isNull() && old("F_INSUR_COMPANY_KOD").toInt() >= 0)
        set("F_INSUR_COMPANY_KOD", old("F_INSUR_COMPANY_KOD"));
    for (const char *f : {"F_POLUS_SERIA", "F_POLUS_NUMBER", "F_DATE_VISIT", "DATE_PLAN", "DATE_POL"})
        set(f, old(f));
    set("F_DATE_INPUT", inputDate);
    // Posted but not merged, so the row stays in the change log as inserted. acCancelExecute finds
    // it there and takes the stored visit back by its id; a MergeChangeLog here would break that.
    visit->Post();

    rangeToVisit(*diseases, newId);
    // Each diagnosis is stored on its own. A refused one is cancelled in the list, and the loop
    // goes on with the next.
    for (const Copied &c : std::as_const(copies)) {
        diseases->Append();
        diseases->FieldByName(QStringLiteral("F_VISIT_ID")).SetAsInteger(newId);
        for (auto it = c.values.cbegin(); it != c.values.cend(); ++it)
            diseases->FieldByName(it.key()).SetValue(it.value());
        // A value that is null or was not copied gives 0, so the arguments below are filled even
        // for a dataset without these columns.
        const auto v = [&c](const char *f) { return c.values.value(QString::fromLatin1(f)).toInt(); };
        VisitRoutines::DiseaseArgs args;
        args.dispType = v("F_DISP_TYPE");
        args.dispEndReason = v("F_DISP_END_REASON");
        args.dopkons = v("F_DOPKONS");
        args.lechen = v("F_LECHEN");
        args.reabil = v("F_REABIL");
        args.vmp = v("F_VMP");
        args.vdopkons = v("F_VDOPKONS");
        args.vlechen = v("F_VLECHEN");
        args.vreabil = v("F_VREABIL");
        args.vvmp = v("F_VVMP");
        QString message;
        routines::ShowWriteError(routines.InsertDisease(
            newId, v("F_CASE_KOD"), message, c.values.value(QStringLiteral("F_MKB_KOD")).toString(), args));
        if (message.isEmpty())
            diseases->Post();
        else
            diseases->Cancel();
    }
    // The coupon offers the case's doctor; the save writes it.
    editRow(*visit);
    set("F_DOCTOR_ID", old("F_DOCTOR_ID"));
}

// ---- Deleting ----------------------------------------------------------------------

void TVisitsFM::acDelVisitExecute()
{
    if (!m_dm)
        return;
    ClientDataSet *visit = m_dm->cdsVisit;
    ClientDataSet *diseases = m_dm->cdsDiseases;
    if (!visit->Active() || visit->IsEmpty())
        return;
    // Both ids are read up front, while the visit to be deleted is still the current row.
    const int visitId = visit->FieldByName(QStringLiteral("F_ID")).AsInteger();
    const int handle = visit->FieldByName(QStringLiteral("F_HANDLE_ID")).AsInteger();
    VisitRoutines routines(*m_dm);
    // Empties the list for one visit. Each Delete shortens the range, so the loop takes the first
    // row until none is left; the changes are merged later and are not sent to the database as
    // deletions.
    const auto deleteDiagnosesOf = [&](int id) {
        rangeToVisit(*diseases, id);
        while (!diseases->IsEmpty()) {
            diseases->First();
            diseases->Delete();
        }
    };

    // A result code means a closed case, and then the whole case goes. A visit with result 0 is
    // deleted alone.
    if (visit->FieldByName(QStringLiteral("F_RESULT_KOD")).AsInteger() != 0) {
        const QString question = VisitKind == 0
                                     ? QStringLiteral("Вы действительно хотите удалить все посещения данного обращения ?")
                                     : QStringLiteral("Вы действительно хотите удалить данное диспансерное обращение ?");
        if (!platform::ui::confirm(question))
            return;
        auto visitScroll = std::exchange(visit->AfterScroll, nullptr);
        auto diseaseScroll = std::exchange(diseases->AfterScroll, nullptr);
        visit->DisableControls();
        diseases->DisableControls();
        const QString oldFilter = visit->Filter();
        const bool wasFiltered = visit->Filtered();
        // Restores the list on success and on refusal alike. The filter is switched off before its
        // old text returns, and the cursor goes to the last visit of the restored list; the scroll
        // handler is called last, with the controls enabled again.
        auto restore = qScopeGuard([&] {
            visit->AfterScroll = visitScroll;
            diseases->AfterScroll = diseaseScroll;
            diseases->MergeChangeLog();
            visit->MergeChangeLog();
            visit->SetFiltered(false);
            visit->SetFilter(oldFilter);
            visit->SetFiltered(wasFiltered);
            visit->Last();
            diseases->EnableControls();
            visit->EnableControls();
            m_dm->cdsVisitAfterScroll(*visit);
        });
        // The register rows of the visit go from the lists (the database
        // dropped them with the visit).
        const auto dropRegisterRow = [&](ClientDataSet *ds, const char *key) {
            if (!ds || !ds->Active() || ds->IsEmpty())
                return;
            if (ds->Locate(QString::fromLatin1(key), visitId)) {
                ds->Delete();
                if (ds->ChangeCount() > 0)
                    ds->MergeChangeLog();
            }
        };
        // The flags are read before the filter below moves the cursor away from the chosen visit.
        if (visit->FieldByName(QStringLiteral("VISIT_IS_AG")).AsInteger() == 1 && VisitKind == 0)
            dropRegisterRow(m_dm->cdsVisitsAG, "IDV");
        if (visit->FieldByName(QStringLiteral("VISIT_IS_MI")).AsInteger() == 1)
            dropRegisterRow(m_dm->FcdsVisitsMI, "IDV");
        // From here the list holds the case alone, for example F_HANDLE_ID = 512. The walk and the
        // emptying loop below both rely on this filter; without it they would reach the patient's
        // other cases.
        visit->SetFilter(QStringLiteral("F_HANDLE_ID = ") + QString::number(handle));
        visit->SetFiltered(true);
        // The case as this window read it: a visit another desk changed or
        // added since keeps the whole case stored.
        QVector<platform::db::EditedRow> read;
        // VisitAsShown takes no argument and is called on each row in turn, so the cursor has to
        // pass through the whole case.
        for (visit->First(); !visit->Eof(); visit->Next())
            read << routines.VisitAsShown();
        if (!routines::ShowWriteError(routines.DeleteCase(handle, read)))
            return;
        // The list is emptied after DeleteCase has succeeded. The id is taken before each Delete,
        // since the diagnoses and oncology rows are found by it.
        while (!visit->IsEmpty()) {
            visit->First();
            const int id = visit->FieldByName(QStringLiteral("F_ID")).AsInteger();
            deleteDiagnosesOf(id);
            routines::ShowWriteError(visits::DeleteVisitOncologyRows(*m_dm, id));
            visit->Delete();
        }
    } else {
        if (!platform::ui::confirm(QStringLiteral("Вы действительно хотите удалить посещение и все его заболевания ?")))
            return;
        // As with a case, the row goes along as it was read. A refusal returns before the list has
        // changed.
        if (!routines::ShowWriteError(routines.DeleteVisit(routines.VisitAsShown())))
            return;
        deleteDiagnosesOf(visitId);
        routines::ShowWriteError(visits::DeleteVisitOncologyRows(*m_dm, visitId));
        visit->Delete();
        diseases->MergeChangeLog();
        visit->MergeChangeLog();
    }

    // With no visit left there is nothing to edit, so the window clears itself and closes.
    if (visit->IsEmpty()) {
        if (VisitKind == 1) {
            // Signals are blocked so that picking the node does not run the tree's change handler
            // for a visit that no longer exists.
            tvVisitInfo->blockSignals(true);
            if (QTreeWidgetItem *node = tvVisitInfo->topLevelItem(1))
                tvVisitInfo->setCurrentItem(node);
            tvVisitInfo->blockSignals(false);
            pgcFullVisit->setCurrentWidget(tsReallyVisit);
        }
        ClearVisitControls();
        // Set before close, just as acCancelExecute sets it before acExitExecute.
        ExistingMode = 1;
        close();
    }
}

// ---- Cancelling --------------------------------------------------------------------

void TVisitsFM::acCancelExecute()
{
    if (!m_dm)
        return;
    ClientDataSet *visit = m_dm->cdsVisit;
    ClientDataSet *diseases = m_dm->cdsDiseases;
    // The steps of a cancel have a fixed order: take back what is already in the database, discard
    // the lists, remove the new dispensary row, recompute the patient's marks, and reload the
    // form.
    NewVisitPending = false;
    CloseAgRowPending = false;

    // A copy that continued a case is already in the database: it goes by id.
    if (visit->Active() && (visit->ChangeCount() > 0 || editing(*visit))) {
        // DuplicateCurrentVisit leaves its stored copy in this log as an inserted row. The log
        // must be read before discard below, because CancelUpdates empties it and the id would be
        // lost.
        for (const ClientDataSet::ChangeRecord &r : visit->ChangeLogRecords())
            if (r.status == UpdateStatus::Inserted && r.value(QStringLiteral("F_ID")).toInt() > 0)
                routines::ShowWriteError(VisitRoutines(*m_dm).TakeBackVisit(r.value(QStringLiteral("F_ID")).toInt()));
    }

    // A new visit never saved leaves no diagnoses behind.
    if (visit->Active() && visit->State() == platform::db::DataSetState::Insert
        && visit->FieldByName(QStringLiteral("F_ID")).AsInteger() > 0)
        routines::ShowWriteError(
            visits::DeleteUnsavedVisitDiagnoses(*m_dm, visit->FieldByName(QStringLiteral("F_ID")).AsInteger()));

    m_doctorExitAttached = false;
    // The handler stays off until the method returns, so the cancelled rows do not refresh the
    // form one by one; the last line calls it by hand instead.
    auto visitScroll = std::exchange(visit->AfterScroll, nullptr);
    auto attach = qScopeGuard([&] {
        visit->AfterScroll = visitScroll;
        m_doctorExitAttached = true;
    });
    ClientDataSet *constParams = m_dm->dataSet(QStringLiteral("cdsPatientConstParams"));
    const auto discardConstParams = [constParams] {
        // These parameters are touched only while they are being edited; otherwise pending changes
        // stay as they are.
        if (constParams && constParams->Active() && editing(*constParams)) {
            constParams->Cancel();
            constParams->CancelUpdates();
        }
    };
    const auto discard = [](ClientDataSet *ds) {
        if (!ds || !ds->Active())
            return;
        // An open edit is dropped first and the posted but unsaved changes after it. A dataset
        // that is missing or closed is passed over.
        if (editing(*ds))
            ds->Cancel();
        ds->CancelUpdates();
    };
    if (VisitKind == 1) {
        discard(m_dm->cdsVisitsAG);
        discardConstParams();
    }
    discard(diseases);
    discard(visit);

    if (NewDispensaryRowId > 0) {
        ClientDataSet *disp = m_dm->dataSet(QStringLiteral("cdsDispensary"));
        // Removes the dispensary row added along with this visit. If the deletion cannot be
        // applied, CancelUpdates puts the row back in the list; the remembered id is cleared in
        // both cases, so a second cancel does not try again.
        if (disp && disp->Active() && disp->Locate(QStringLiteral("ID"), NewDispensaryRowId)) {
            disp->Delete();
            if (disp->ApplyUpdates(0) == 0)
                disp->MergeChangeLog();
            else
                disp->CancelUpdates();
        }
        NewDispensaryRowId = 0;
    }

    // The patient's register mark follows the dispensary records again.
    const auto writeMark = [this](const char *column, int value, const std::function<bool(int)> &write) {
        // The shown patient row is edited first, but posted only if the database accepted the
        // mark, so the list and the database agree. Without a patient row nothing is written.
        ShownPatientEdit patient(*m_dm);
        if (!patient.Has())
            return;
        patient.FieldByName(QString::fromLatin1(column)).SetAsInteger(value);
        if (write(value)) {
            patient.FieldByName(QStringLiteral("DATE_INPUT")).SetValue(today());
            patient.Post();
        } else {
            patient.Cancel();
        }
    };
    VisitRoutines routines(*m_dm);
    PatientRoutines patients(*m_dm);
    if (AgRegisterVisitPending) {
        // The mark is recomputed only if this visit put the patient on the register. It has to
        // follow the removal of the dispensary row above, or that row could still count towards
        // the state.
        if (AgRegisterNewPatient)
            writeMark("IS_AG", routines.GetHypertensionDispensaryState(),
                      [&](int v) { return routines::ShowWriteError(patients.SetPatientHypertensionMark(v)); });
        discard(m_dm->cdsVisitsAG);
        discardConstParams();
        AgRegisterNewPatient = AgRegisterVisitPending = 0;
        if (VisitKind == 1) {
            // The register visit is gone, so the editor goes back to ordinary visits and hides the
            // tree; the next add then starts as kind 0.
            VisitKind = 0;
            tvVisitInfo->setVisible(false);
            if (QTreeWidgetItem *node = tvVisitInfo->topLevelItem(1))
                tvVisitInfo->setCurrentItem(node);
        }
    }
    if (MiRegisterVisitPending) {
        // Same steps as for hypertension, but VisitKind is not changed here.
        if (MiRegisterNewPatient)
            writeMark("IS_MI", routines.GetStrokeDispensaryState(),
                      [&](int v) { return routines::ShowWriteError(patients.SetPatientStrokeMark(v)); });
        discard(m_dm->FcdsVisitsMI);
        discardConstParams();
        MiRegisterNewPatient = MiRegisterVisitPending = 0;
    }
    if (PregRegisterVisitPending) {
        // The pregnancy mark is set straight to 0, without asking for a dispensary state as the
        // other two do.
        if (PregRegisterNewPatient)
            writeMark("IS_PREG", 0, [&](int v) {
                return routines::ShowWriteError(patients.SetPatientPregnancyMark(v));
            });
        discard(m_dm->FcdsVisitPREG);
        discardConstParams();
        PregRegisterNewPatient = PregRegisterVisitPending = 0;
        if (VisitKind == 2) {
            VisitKind = 0;
            gbPreg->setVisible(false);
        }
    }

    ExistingMode = 1;
    // If the cancelled visit was the only one, the editor closes; otherwise the form is reloaded
    // from the visit the list now stands on.
    if (visit->IsEmpty()) {
        acExitExecute();
        return;
    }
    LoadVisitControls();
    m_dm->cdsVisitAfterScroll(*visit);
}
