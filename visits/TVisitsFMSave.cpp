// The visit editor's save: the rules that weigh the coupon as a whole, the
// validation and the pregnancy page, the visit row with its register rows,
// then the result's consequences (the next visit of an open case, the death
// mark, closing the editor) and the register upkeep: the patient's marks and
// dispensary rows kept in step. The visit row goes with its register row
// (the pregnancy record too), the constant parameters, the patient's marks
// the save works out and an ordinary visit's register marks in one
// transaction; the later steps commit on their own, and what they wrote
// stays when a step after them fails.
// Also the medical-examination pattern taken from the current case.
#include "visits/TVisitsFM.h"

#include "visits/VisitEntryHelpers.h"
#include "visits/VisitEntryRules.h"
#include "visits/VisitSaveRules.h"

#include "outpatient/api/OutpatientLinks.h"

#include "core/CurrentPatient.h"
#include "core/DatamodRoutinesSupport.h"
#include "core/Registry.h"
#include "core/qelCommon.h"
#include "core/routines/DispensaryRows.h"
#include "core/routines/RegisterMarks.h"
#include "core/routines/VisitRoutines.h"
#include "platform/db/Connection.h"
#include "platform/db/GuardedWrite.h"
#include "platform/db/Refusal.h"
#include "platform/db/Transaction.h"
#include "platform/db/dataset/ChangeLogs.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/ApplyChanges.h"
#include "platform/ui/kit/ErrorText.h"
#include "core/RightBoxes.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTreeWidget>

#include <initializer_list>
#include <iterator>
#include <optional>
#include <utility>

using namespace visits::entry;
using platform::db::ClientDataSet;
using platform::db::DataSetState;
using platform::ui::Message;
using platform::ui::MessageIcon;
using visits::save::Refusal;
using visits::save::SaveField;
namespace kit = platform::ui::kit;
namespace save = visits::save;

namespace {

QDate today()
{
    return QDate::currentDate();
}

QDate dateOf(const platform::ui::NullableDateEdit *edit)
{
    return edit->isNull() ? QDate() : edit->value().toDate();
}

QVariant dateValue(const platform::ui::NullableDateEdit *edit)
{
    const QDate d = dateOf(edit);
    return d.isValid() ? QVariant(d) : QVariant();
}

void say(const QString &text)
{
    platform::ui::messages().show(Message{kit::applicationTitle(), text});
}

bool active(const ClientDataSet *ds)
{
    return ds && ds->Active();
}

// Cancels a pending edit and drops the changes not applied.
void discard(ClientDataSet *ds)
{
    if (!active(ds))
        return;
    if (editing(*ds))
        ds->Cancel();
    ds->CancelUpdates();
}

// Posts a pending edit and applies the change log; the box on a refusal.
bool postAndApply(ClientDataSet *ds, const QString &sentence)
{
    if (!active(ds))
        return true;
    return kit::applyGuarded(*ds, sentence, [ds] {
        if (editing(*ds)) {
            // A post with the controls held (the save's quiet write) does
            // not ask the bound fields for what the user typed.
            if (ds->ControlsDisabled())
                emit ds->updateRecordRequested();
            ds->Post();
        }
    });
}

// Whether the patient has a home call still open (not served).
bool hasOpenHomeCall(platform::db::Connection &c, int idp)
{
    return !c.scalar(QStringLiteral("select first 1 1 from CALLSHOME where IDP=? and SERVED IS NULL"), {idp}).isNull();
}

const QString kRegisterSentence = QStringLiteral("Ошибка при сохранении регистровой записи посещения");
const QString kDispensarySentence = QStringLiteral("Ошибка при сохранении диспансерного наблюдения");

} // namespace

// The editor's commands are set once when the hold ends, not at every
// row, post and state change while it lasts.
class HeldCommands
{
public:
    explicit HeldCommands(TVisitsFM &e) : e(e) { ++e.m_updatesHeld; }
    ~HeldCommands()
    {
        if (--e.m_updatesHeld == 0 && std::exchange(e.m_updateMissed, false))
            e.RequestUpdate();
    }
    HeldCommands(const HeldCommands &) = delete;
    HeldCommands &operator=(const HeldCommands &) = delete;

private:
    TVisitsFM &e;
};

// While the visit row and its register rows are written, the editor's
// bound fields follow them once at the end, not at every field, post and
// state change on the way. What the user typed into the coupon is in the
// row already (the rules asked for it); the register rows ask for theirs
// when they are posted.
class QuietVisit
{
public:
    QuietVisit(TVisitsFM &e, std::initializer_list<ClientDataSet *> sets) : commands(e)
    {
        for (ClientDataSet *ds : sets)
            if (active(ds) && !held.contains(ds)) {
                ds->DisableControls();
                held << ds;
            }
    }
    ~QuietVisit()
    {
        for (ClientDataSet *ds : held)
            ds->EnableControls();
    }
    QuietVisit(const QuietVisit &) = delete;
    QuietVisit &operator=(const QuietVisit &) = delete;

private:
    HeldCommands commands;
    QList<ClientDataSet *> held;
};

// One run of the save: the editor's state it reads once, and the steps.
class VisitSaveRun
{
public:
    explicit VisitSaveRun(TVisitsFM &e) : e(e), dm(*e.m_dm), visit(*dm.cdsVisit) {}

    void run();

private:
    TVisitsFM &e;
    TDatamod &dm;
    ClientDataSet &visit;
    bool done = false;       // the visit row is in the database
    bool reachedWrite = false;
    bool closeEditor = false;
    std::optional<bool> openHomeCall;  // read with the write, not after it
    // The patient's marks the save works out, written with the visit.
    QList<std::pair<QString, QVariant>> patientMarks;

    bool agVisit() const { return e.VisitKind == 1 || (e.VisitKind == 0 && e.AgRegisterVisitPending); }
    bool miVisit() const { return e.VisitKind == 0 && e.MiRegisterVisitPending; }
    int visitInt(const char *f) const { return visit.FieldByName(QString::fromLatin1(f)).AsInteger(); }
    QString visitText(const char *f) const { return visit.FieldByName(QString::fromLatin1(f)).AsString(); }
    void setVisit(const char *f, const QVariant &v)
    {
        editRow(visit);
        visit.FieldByName(QString::fromLatin1(f)).SetValue(v);
    }
    QWidget *controlOf(SaveField field) const;
    void refuse(const Refusal &r);

    bool couponRules();
    bool guardedRules();
    bool pregnancyPage();
    void fillRegisterRows();
    void writeVisit();
    // Drops what the save put into the register rows and the patient's
    // constant parameters.
    void dropTypedRows();
    // Says why another workstation's save or delete refused this one; for a
    // changed visit offers the stored one in place of what was typed.
    void refusedByOtherDesk(const VisitRoutines::VisitUpdate &update);
    void afterWrite();
    void registerUpkeep(bool ag);
    // Stamps, posts and applies the row; `openRowStored` (when given) is
    // asked in the write's transaction and refuses it when true.
    void finishDispensaryRow(ClientDataSet &disp, const std::function<bool()> &openRowStored = {});
    void setDoctorCodes(ClientDataSet &disp);
    bool locateOpenDispensary(ClientDataSet &disp, const QString &code);
    void closeAgRow();
    void closing();
};

QWidget *VisitSaveRun::controlOf(SaveField field) const
{
    switch (field) {
    case SaveField::None: return nullptr;
    case SaveField::Purpose: return e.edDBVisitPurpose;
    case SaveField::PlaceService: return e.edDBPlaceService;
    case SaveField::Trauma: return e.edDBTrauma;
    case SaveField::TraumaCause: return e.edMKB;
    case SaveField::AnotherLpu: return e.edDBAnotherLPU;
    case SaveField::Referral: return e.rgNapr;
    case SaveField::ZnoKind: return e.cbZNOnapr;
    case SaveField::ZnoMethod: return e.cbZNOmetod;
    case SaveField::ZnoService: return e.edZNOusl;
    case SaveField::PregGeneral: return e.PregnancyCombos.value(QStringLiteral("cbFetusDevelDelay"));
    case SaveField::PregAnalyses: return e.PregnancyCombos.value(QStringLiteral("cbBillIncrease"));
    }
    return nullptr;
}

void VisitSaveRun::refuse(const Refusal &r)
{
    say(r.message);
    if (r.resetEmergency) {
        setVisit("EXTR_HELP", 0);
        e.rgExtr->refresh(&visit);
    }
    if (r.resetReferral) {
        setVisit("NAPRDIR", 1);
        e.rgNapr->refresh(&visit);
    }
    if (r.field == SaveField::PregGeneral || r.field == SaveField::PregAnalyses)
        e.pgcPreg->setCurrentIndex(r.field == SaveField::PregGeneral ? 0 : 1);
    if (QWidget *w = controlOf(r.field))
        w->setFocus();
}

void VisitSaveRun::dropTypedRows()
{
    if (agVisit()) {
        discard(dm.cdsVisitsAG);
        ClientDataSet *constParams = dm.dataSet(QStringLiteral("cdsPatientConstParams"));
        if (active(constParams) && editing(*constParams))
            constParams->Cancel();
    }
    if (e.ExistingMode != 0 && miVisit())
        discard(dm.FcdsVisitsMI);
}

void VisitSaveRun::refusedByOtherDesk(const VisitRoutines::VisitUpdate &update)
{
    using Outcome = VisitRoutines::VisitOutcome;
    const auto sayDeleted = [] {
        platform::ui::messages().show(
            Message{kit::applicationTitle(), save::DeletedElsewhereText(), MessageIcon::Warning});
    };
    if (update.outcome == Outcome::Gone) {
        sayDeleted();
        return;
    }
    if (update.outcome != Outcome::Changed) {
        platform::ui::error(update.text);
        return;
    }
    // The answer is the doctor's: no wait cursor over the question.
    QGuiApplication::restoreOverrideCursor();
    const auto cursorBack = qScopeGuard([] { QGuiApplication::setOverrideCursor(Qt::WaitCursor); });
    if (platform::ui::askYesNo(save::ChangedElsewhereQuestion(), kit::applicationTitle(),
                               platform::ui::MessageButton::No)
        != platform::ui::MessageButton::Yes)
        return;
    // What was typed goes, the register rows' and the pregnancy page's too;
    // the visit as stored now is what the next save compares with.
    dropTypedRows();
    if (ClientDataSet *preg = dm.FcdsVisitPREG; active(preg) && editing(*preg))
        preg->Cancel();
    if (!visit.RefreshRecord(QStringLiteral("F_ID"))) {
        sayDeleted();
        return;
    }
    // A hypertension or stroke visit's register row is saved with it: read
    // again too, or the next save would compare it with the old one.
    const int visitId = visitInt("F_ID");
    for (ClientDataSet *registerSet : {dm.cdsVisitsAG, dm.FcdsVisitsMI})
        if (active(registerSet) && registerSet->Locate(QStringLiteral("IDV"), visitId))
            registerSet->RefreshRecord(QStringLiteral("IDV"));
    e.LoadVisitControls();
}

bool VisitSaveRun::couponRules()
{
    // The field being left runs its exit check first.
    if (QPushButton *button = e.bSaveVisitButton())
        button->setFocus();
    // A code or value typed into a bound field is in the row only once the
    // row is posted; the rules and the write read the row, so it goes
    // there first (a code typed and checked on leaving was written as 0).
    if (editing(visit))
        emit visit.updateRecordRequested();
    const QString series = save::PolicySeries(e.edDBPoliceSeria->text(), e.edDBPoliceNumber->text());
    if (series != e.edDBPoliceSeria->text())
        setVisit("F_POLUS_SERIA", series);

    save::CouponFacts f;
    f.visitDate = dateOf(e.dteDBVisitDate);
    f.purpose = e.edDBVisitPurpose->text();
    f.place = e.edDBPlaceService->text();
    f.emergencyIndex = e.rgExtr->currentIndex();
    f.speciality = tagOf(e.laDoctorFamily);
    f.mainMkb = e.edMainMKB->text();
    f.trauma = e.edDBTrauma->text();
    f.traumaCause = e.edMKB->text();
    if (const Refusal r = save::CheckCoupon(f)) {
        refuse(r);
        return false;
    }
    if (save::NeedsInvestigations(CurrentLpuCode, editing(visit), visitInt("F_RESULT_KOD"), visitInt("F_PURPOSE"),
                                  e.edKodDoctor->text()))
        e.acIsDDExecute();
    return true;
}

bool VisitSaveRun::guardedRules()
{
    const auto selectNode = [this](int index) {
        if (QTreeWidgetItem *node = e.CardNode(index)) {
            // Without the tree's change guard: the fault is shown, not tested again.
            e.tvVisitInfo->blockSignals(true);
            e.tvVisitInfo->setCurrentItem(node);
            e.tvVisitInfo->blockSignals(false);
            e.tvVisitInfoChange(node);
        }
    };
    if (QWidget *fault = e.ValidateVisit()) {
        if (e.VisitKind == 1)
            selectNode(1);
        fault->setFocus();
        return false;
    }
    if (agVisit() && e.tvVisitInfo->isVisibleTo(&e) && !e.AgDiagnosisJustSaved)
        if (QWidget *fault = e.ValidateDispensaryDates()) {
            selectNode(2);
            fault->setFocus();
            return false;
        }

    save::ReferralFacts r;
    r.result = visitInt("F_RESULT_KOD");
    r.purpose = visitInt("F_PURPOSE");
    r.anotherLpu = visitInt("F_ANOTHER_HOSP_KOD");
    r.naprDir = visitInt("NAPRDIR");
    r.hospitalLpuCode = HospitalLpuCode;
    const save::ReferralOutcome referral = save::CheckReferral(r);
    // Written with the visit: a save stopped or refused leaves it.
    if (referral.markHospital)
        patientMarks.append({QStringLiteral("IS_STAC"), 1});
    if (referral.refusal) {
        refuse(referral.refusal);
        return false;
    }
    const auto chosen = [](visits::ValueChoice *c) {
        return c->currentIndex() < 0 ? QVariant() : c->itemData(c->currentIndex());
    };
    if (const Refusal z = save::CheckCancerReferral(e.pnZNO->isVisibleTo(&e), chosen(e.cbZNOnapr),
                                                    chosen(e.cbZNOmetod), e.edZNOusl->text())) {
        refuse(z);
        return false;
    }
    return true;
}

bool VisitSaveRun::pregnancyPage()
{
    ClientDataSet *preg = dm.FcdsVisitPREG;
    const QList<save::PregnancyGrade> &grades = save::PregnancyGrades();
    QList<int> general, analyses;
    for (int i = 0; i < grades.size(); ++i) {
        const int item = e.PregnancyCombos.value(QString::fromLatin1(grades[i].combo))->currentIndex();
        (i < save::kGeneralGradeCount ? general : analyses) << item;
    }
    if (const Refusal r = save::CheckPregnancyGrades(general, analyses)) {
        refuse(r);
        return false;
    }
    if (!active(preg) || preg->IsEmpty())
        return true;
    editRow(*preg);
    QList<QVariant> stored;
    for (const save::PregnancyGrade &g : grades) {
        const bool thrombocytes = qstrcmp(g.column, "TROMBOCIT_AMOUNT") == 0;
        const int item = e.PregnancyCombos.value(QString::fromLatin1(g.combo))->currentIndex();
        platform::db::Field &field = preg->FieldByName(QString::fromLatin1(g.column));
        if (const std::optional<QVariant> value = save::PregnancyGradeValue(item, thrombocytes))
            field.SetValue(*value);
        stored << field.Value();
    }
    const int group = save::PregnancyRiskGroup(stored, e.edDBEstimationPREG->text());
    preg->FieldByName(QStringLiteral("GROUP_RISK")).SetValue(group);
    e.edDBGroupRiskPREG->setText(QString::number(group));
    patientMarks.append({QStringLiteral("HEAVY_METALS"), group});
    return true;
}

void VisitSaveRun::fillRegisterRows()
{
    const auto fill = [this](ClientDataSet *ds) {
        if (!active(ds) || ds->IsEmpty())
            return;
        editRow(*ds);
        const auto set = [ds](const char *f, const QVariant &v) { ds->FieldByName(QString::fromLatin1(f)).SetValue(v); };
        set("DOCTOR_ID", visitInt("F_DOCTOR_ID"));
        set("KOD_MKB", save::CodeWithoutDot(e.medKodMKB->text()));
        set("NEXT_VISIT_DATE", dateValue(e.dteNextVisit));
        set("LAST_VISIT_DATE", dateValue(e.dteLastVisit));
        set("BEGIN_DISP_DATE", dateValue(e.dteDispBegin));
        set("END_DISP_DATE", dateValue(e.dteDispEnd));
    };
    if (agVisit())
        fill(dm.cdsVisitsAG);
    else if (miVisit())
        fill(dm.FcdsVisitsMI);
}

void VisitSaveRun::writeVisit()
{
    reachedWrite = true;
    VisitRoutines routines(dm);
    VisitRoutines::VisitArgs a;
    a.visitId = visitInt("F_ID");
    a.patientId = visitInt("F_PATIENT_ID");
    a.dateVisit = dateOf(e.dteDBVisitDate);
    a.pricingDate = a.dateVisit;
    a.dateInput = dateOf(e.dteSave);
    a.purpose = visitInt("F_PURPOSE");
    a.whereServ = visitInt("F_WHERE_SERV_KOD");
    a.payment = visitInt("F_PAYMENT");
    a.doctor = visitInt("F_DOCTOR_ID");
    a.result = visitInt("F_RESULT_KOD");
    a.another = visitInt("F_ANOTHER_HOSP_KOD");
    a.otdel = visitInt("OTDEL");
    a.trauma = visitInt("F_TRAUMA_ID");
    a.listvn = visitInt("F_LIST_VN_ID");
    const QVariant company = visit.FieldByName(QStringLiteral("F_INSUR_COMPANY_KOD")).Value();
    a.company = company.isNull() ? -1 : company.toInt();
    a.handle = visitInt("F_HANDLE_ID");
    // The new case's number proposed with the visit is drawn again at the
    // write: another desk may have opened a case of the patient since.
    a.drawHandle = e.ExistingMode == 0 && e.ProposedCase > 0 && a.handle == e.ProposedCase;
    a.naprNum = visitText("NAPR_NUM");
    // The number proposed when the referral began is drawn again at the
    // write: another desk may have stored it since.
    a.drawReferralNumber = e.ExistingMode == 0 && e.ReferralNumber > 0
                           && a.naprNum.trimmed() == QString::number(e.ReferralNumber);
    a.careGender = visitText("F_CARE_GENDER");
    a.polSeria = visitText("F_POLUS_SERIA");
    a.polNum = visitText("F_POLUS_NUMBER");
    a.mkbTr = visitText("MKB_TR");
    a.datePlan = dateOf(e.dtePlandat);
    a.datePol = dateOf(e.dteDatPol);

    const bool inserting = e.ExistingMode == 0;
    ClientDataSet *constParams = dm.dataSet(QStringLiteral("cdsPatientConstParams"));
    ClientDataSet *registerSet = agVisit() ? dm.cdsVisitsAG : miVisit() ? dm.FcdsVisitsMI : nullptr;
    // The visit row, its register row, the patient's constant parameters and
    // the register marks of an ordinary visit belong together: written in
    // one transaction (a caller's open one joined), all or nothing. What an
    // apply took out of the change logs goes back when it rolls back.
    platform::db::TransactionGuard transaction(dm.SQLConnection1);
    platform::db::ChangeLogs logs;
    logs.keep(registerSet);
    logs.keep(constParams);
    logs.keep(dm.FcdsVisitPREG);
    const bool wasPending = e.NewVisitPending;
    using Outcome = VisitRoutines::VisitOutcome;
    const VisitRoutines::VisitUpdate update = inserting ? VisitRoutines::VisitUpdate{} : routines.TryUpdateVisit(a);
    const bool ok = inserting ? routines::ShowWriteError(routines.InsertVisit(a)) : update.outcome == Outcome::Written;
    if (inserting)
        e.NewVisitPending = 0;
    // Refused because another workstation stood in the way: the coupon stays
    // as typed, still in edit, unless the doctor takes the stored visit.
    if (update.outcome != Outcome::Written && update.outcome != Outcome::Failed) {
        // Nothing was written: the write's own transaction ends before the
        // doctor is asked.
        transaction.rollback();
        refusedByOtherDesk(update);
        return;
    }
    if (!ok) {
        // The insert's box is shown; the update's is shown here.
        if (!inserting)
            platform::ui::error(update.text);
        dropTypedRows();
        if (inserting) {
            if (e.VisitKind == 2 || (e.VisitKind == 0 && e.PregRegisterVisitPending))
                discard(dm.FcdsVisitPREG);
            if (miVisit())
                discard(dm.FcdsVisitsMI);
            // The diagnoses typed for the visit are stored already; with the
            // visit refused (another desk's visit of that doctor and day)
            // they go as a cancel would take them.
            transaction.rollback();
            routines::ShowWriteError(visits::DeleteUnsavedVisitDiagnoses(dm, a.visitId));
            visit.Cancel();
            if (visit.IsEmpty()) {
                e.ClearVisitControls();
                return;
            }
        } else {
            visit.Cancel();
        }
        e.LoadVisitControls();
        return;
    }

    setVisit("F_DATE_VISIT", dateValue(e.dteDBVisitDate));
    setVisit("F_DATE_INPUT", dateValue(e.dteSave));
    setVisit("DATE_PLAN", dateValue(e.dtePlandat));
    setVisit("DATE_POL", dateValue(e.dteDatPol));

    bool written = true;
    try {
        for (const auto &[column, value] : std::as_const(patientMarks))
            save::WritePatientMark(dm.SQLConnection1, currentPatient().Key(), column, value);
    } catch (const platform::db::Error &error) {
        platform::db::showDatabaseError(QStringLiteral("Ошибка при сохранении данных пациента в БД"), error,
                                        routines::writeSeparators());
        written = false;
    }
    const auto registerRow = [&](ClientDataSet *ds, QString &savedMkb) {
        if (active(ds) && !ds->IsEmpty()) {
            editRow(*ds);
            ds->FieldByName(QStringLiteral("DATE_VISIT"))
                .SetValue(visit.FieldByName(QStringLiteral("F_DATE_VISIT")).Value());
            ds->FieldByName(QStringLiteral("DATE_INPUT"))
                .SetValue(inserting ? visit.FieldByName(QStringLiteral("F_DATE_INPUT")).Value() : QVariant(today()));
            savedMkb = ds->FieldByName(QStringLiteral("KOD_MKB")).AsString();
            written = postAndApply(ds, kRegisterSentence);
        }
        if (written && active(constParams) && editing(*constParams))
            written = postAndApply(constParams, QStringLiteral("Ошибка при сохранении данных пациента в БД"));
    };
    if (written && agVisit())
        registerRow(dm.cdsVisitsAG, e.AgVisitMkb);
    else if (written && miVisit())
        registerRow(dm.FcdsVisitsMI, e.MiVisitMkb);
    // A pregnancy visit's record goes with the visit as well: a refused
    // record leaves no visit stored.
    if (ClientDataSet *preg = dm.FcdsVisitPREG;
        written && active(preg) && (editing(*preg) || preg->ChangeCount() > 0)) {
        if (editing(*preg)) {
            preg->FieldByName(QStringLiteral("DATE_INPUT")).SetValue(today());
            preg->FieldByName(QStringLiteral("USER_ID")).SetValue(CurrentUser.ID);
        }
        written = postAndApply(preg, kRegisterSentence);
    }
    // A register diagnosis of an ordinary visit marks the patient.
    const ShownPatientRow patient = currentPatient().RowOf(dm);
    const bool patientPending = patient.Active() && (patient.Editing() || patient.ChangeCount() > 0);
    bool marked = false;
    if (e.VisitKind == 0) {
        const std::pair<bool, routines::RegisterMark> marks[] = {
            {bool(e.AgRegisterVisitPending), routines::RegisterMark::Hypertension},
            {bool(e.MiRegisterVisitPending), routines::RegisterMark::Stroke},
            {bool(e.PregRegisterVisitPending), routines::RegisterMark::Pregnancy}};
        for (const auto &[pending, mark] : marks)
            if (written && pending) {
                written = routines::ShowWriteError(routines::SetRegisterMark(dm, mark, 1));
                marked = marked || written;
            }
    }
    if (written) {
        // The home calls are read in the write's transaction: the check
        // after the save needs no transaction of its own.
        try {
            openHomeCall = hasOpenHomeCall(dm.SQLConnection1, currentPatient().Key());
        } catch (const std::exception &) {
            openHomeCall.reset();  // read again after the save, its error shown then
        }
        try {
            transaction.commit();
        } catch (const std::exception &ex) {
            platform::ui::error(kit::messageText(ex));
            written = false;
        }
    }
    if (!written) {
        // Its box is shown; nothing of the save stays, and the
        // coupon stays as typed, still in edit.
        transaction.rollback();
        logs.restore();
        e.NewVisitPending = wasPending;
        if (marked)
            routines::ShowStoredRegisterMarks(dm, patientPending);
        return;
    }
    visit.Post();
    visit.MergeChangeLog();
    for (const auto &[column, value] : std::as_const(patientMarks))
        save::ShowPatientMark(dm, column, value);
    done = true;
}

void VisitSaveRun::afterWrite()
{
    dm.cdsDiseases->MergeChangeLog();
    for (ClientDataSet *ds : {dm.cdsVisitsAG, dm.FcdsVisitsMI})
        if (active(ds) && editing(*ds))
            postAndApply(ds, kRegisterSentence);
    e.NewDispensaryRowId = 0;

    // The register flags of the visit just written: the next visit of the
    // case starts without them.
    const bool ag = e.AgRegisterVisitPending, preg = e.PregRegisterVisitPending, mi = e.MiRegisterVisitPending;
    const int result = visitInt("F_RESULT_KOD");
    const int purpose = visitInt("F_PURPOSE");
    const QDate visitDate = visit.FieldByName(QStringLiteral("F_DATE_VISIT")).AsDate();
    const ShownPatientRow patient = currentPatient().RowOf(dm);
    const bool patientShown = patient.Has();
    if (result == 0) {
        e.DuplicateCurrentVisit();
        if (purpose == 5)
            e.edKodDoctor->setFocus();
        else
            e.dteDBVisitDate->setFocus();
    } else if (result == 5 && patientShown) {
        routines::ShowWriteError(save::SetPatientDeath(dm, visitDate));
    } else if (patientShown && patient.FieldByName(QStringLiteral("IS_DEAD")).AsInteger() == 1) {
        routines::ShowWriteError(save::SetPatientDeath(dm, QDate()));
    }
    // The editor closes; its close closes the diagnoses too, so they are
    // not moved back to the first one for it.
    if (result != 0 && e.VisitKind == 0)
        closeEditor = true;
    if (e.VisitKind == 1 || e.VisitKind == 2 || (e.VisitKind == 0 && (ag || preg || mi)))
        registerUpkeep(ag);
}

void VisitSaveRun::setDoctorCodes(ClientDataSet &disp)
{
    const QString code = e.edKodDoctor->text().trimmed();
    ClientDataSet *doctors = openedSet(dm, "cdsDoctor");
    if (code.isEmpty() || !doctors || !doctors->Locate(QStringLiteral("F_KOD"), code.toInt()))
        return;
    disp.FieldByName(QStringLiteral("KODVR")).SetValue(doctors->FieldByName(QStringLiteral("F_KOD")).Value());
    disp.FieldByName(QStringLiteral("KODPROF")).SetValue(doctors->FieldByName(QStringLiteral("F_KOD_PROFESSION")).Value());
}

void VisitSaveRun::finishDispensaryRow(ClientDataSet &disp, const std::function<bool()> &openRowStored)
{
    disp.FieldByName(QStringLiteral("DATE_INPUT")).SetValue(today());
    disp.FieldByName(QStringLiteral("USER_ID")).SetValue(CurrentUser.ID);
    if (!openRowStored) {
        if (postAndApply(&disp, kDispensarySentence))
            disp.MergeChangeLog();
        return;
    }
    bool refused = false;
    const bool written = kit::applyGuarded(disp, kDispensarySentence, [&] {
        if (openRowStored()) {
            refused = true;
            throw platform::db::Refusal();
        }
        disp.Post();
    });
    if (written)
        disp.MergeChangeLog();
    else if (refused)
        say(routines::OpenDispensaryRowExistsText());
}

bool VisitSaveRun::locateOpenDispensary(ClientDataSet &disp, const QString &code)
{
    const int idp = currentPatient().Key();
    for (int r = 1; r <= disp.RecordCount(); ++r) {
        disp.SetRecNo(r);
        if (disp.FieldByName(QStringLiteral("IDP")).AsInteger() == idp
            && disp.FieldByName(QStringLiteral("MKB")).AsString() == code
            && disp.FieldByName(QStringLiteral("DATE_END")).IsNull())
            return true;
    }
    return false;
}

void VisitSaveRun::registerUpkeep(bool ag)
{
    ClientDataSet *disp = openedSet(dm, "cdsDispensary");
    ClientDataSet *agRows = dm.cdsVisitsAG;
    const QDate visitDate = visit.FieldByName(QStringLiteral("F_DATE_VISIT")).AsDate();

    // F1: the dispensary row follows the register row of the last visit.
    if ((e.VisitKind == 1 || e.VisitKind == 2) && disp && visit.RecNo() == visit.RecordCount()) {
        const QString code = save::CodeWithoutDot(e.edMainMKB->text());
        const bool goesOn = !active(agRows) || agRows->IsEmpty()
                            || agRows->FieldByName(QStringLiteral("END_DISP_DATE")).IsNull();
        const auto dates = [&](ClientDataSet &d) {
            d.FieldByName(QStringLiteral("DATE_BEGIN")).SetValue(dateValue(e.dteDispBegin));
            d.FieldByName(QStringLiteral("DATE_NEXT")).SetValue(dateValue(e.dteNextVisit));
            d.FieldByName(QStringLiteral("DATE_LAST")).SetValue(dateValue(e.dteLastVisit));
            d.FieldByName(QStringLiteral("DATE_END")).SetValue(QVariant());
            d.FieldByName(QStringLiteral("REASON_END")).SetValue(QVariant());
        };
        if (goesOn) {
            if (code.compare(e.AgVisitMkb.trimmed(), Qt::CaseInsensitive) == 0) {
                if (locateOpenDispensary(*disp, code)) {
                    disp->Edit();
                    dates(*disp);
                    finishDispensaryRow(*disp);
                }
            } else if (locateOpenDispensary(*disp, e.AgVisitMkb.trimmed())) {
                // The open row takes the new code only while no other open
                // row of that code is stored (read under the patient's lock).
                const int rowId = disp->FieldByName(QStringLiteral("ID")).AsInteger();
                disp->Edit();
                disp->FieldByName(QStringLiteral("MKB")).SetValue(code);
                setDoctorCodes(*disp);
                dates(*disp);
                finishDispensaryRow(*disp, [&] {
                    platform::db::Connection &c = disp->GetConnection() ? *disp->GetConnection() : dm.SQLConnection1;
                    return routines::OpenDispensaryRowStored(c, currentPatient().Key(), code, rowId);
                });
            }
        } else {
            if (locateOpenDispensary(*disp, code)) {
                disp->Edit();
                setDoctorCodes(*disp);
                disp->FieldByName(QStringLiteral("DATE_NEXT")).SetValue(QVariant());
                disp->FieldByName(QStringLiteral("DATE_BEGIN")).SetValue(dateValue(e.dteDispBegin));
                disp->FieldByName(QStringLiteral("DATE_LAST")).SetValue(visitDate);
                disp->FieldByName(QStringLiteral("DATE_END")).SetValue(visitDate);
                disp->FieldByName(QStringLiteral("REASON_END")).SetValue(e.cbDBDispEndReason->currentIndex());
                finishDispensaryRow(*disp);
            }
            const auto mark = e.VisitKind == 1 ? routines::RegisterMark::Hypertension : routines::RegisterMark::Pregnancy;
            const char *column = e.VisitKind == 1 ? "IS_AG" : "IS_PREG";
            const int state = routines::RegisterMarkState(dm, mark);
            if (currentPatient().RowOf(dm).FieldByName(QString::fromLatin1(column)).AsInteger() != state)
                routines::ShowWriteError(routines::SetRegisterMark(dm, mark, state));
        }
    }

    // F2: the pregnancy observation goes on or has ended.
    if (e.VisitKind == 2 && active(disp) && !disp->IsEmpty()) {
        if (disp->FieldByName(QStringLiteral("DATE_END")).IsNull()) {
            // Right after a pregnancy diagnosis the mark stays as that save left it.
            if (!e.PregDiagnosisJustSaved) {
                ClientDataSet &diseases = *dm.cdsDiseases;
                auto scroll = std::exchange(diseases.AfterScroll, nullptr);
                diseases.DisableControls();
                const platform::db::Bookmark at = diseases.GetBookmark();
                auto restore = qScopeGuard([&] {
                    diseases.AfterScroll = scroll;
                    if (diseases.BookmarkValid(at))
                        diseases.GotoBookmark(at);
                    diseases.EnableControls();
                });
                diseases.First();
                disp->Last();
                const QString code = diseases.IsEmpty()
                                         ? QString()
                                         : save::CodeWithoutDot(diseases.FieldByName(QStringLiteral("F_MKB_KOD")).AsString());
                if (!code.isEmpty() && locateOpenDispensary(*disp, code)) {
                    disp->Edit();
                    setDoctorCodes(*disp);
                    const QDate next = disp->FieldByName(QStringLiteral("DATE_NEXT")).AsDate();
                    if (!next.isValid() || next <= today())
                        disp->FieldByName(QStringLiteral("DATE_NEXT")).SetValue(visitDate.addDays(10));
                    disp->FieldByName(QStringLiteral("DATE_LAST")).SetValue(visitDate);
                    finishDispensaryRow(*disp);
                }
            }
        } else {
            routines::ShowWriteError(routines::SetRegisterMark(dm, routines::RegisterMark::Pregnancy, 0));
        }
    }

    // F3: the hypertension row of the old code is closed.
    if (e.VisitKind == 1 && e.CloseAgRowPending)
        closeAgRow();

    // The marks of an ordinary visit's register diagnosis went with the
    // visit row.

    // F5: the flags are spent.
    e.PregRegisterNewPatient = e.PregRegisterVisitPending = 0;
    e.MiRegisterNewPatient = e.MiRegisterVisitPending = 0;
    if (ag) {
        e.AgRegisterNewPatient = e.AgRegisterVisitPending = 0;
        if (e.VisitKind == 1) {
            e.VisitKind = 0;
            e.tvVisitInfo->setVisible(false);
        }
        // The card's tree starts the next visit at its coupon; an editor
        // closing after this save has no next visit.
        QTreeWidgetItem *node = closeEditor ? nullptr : e.CardNode(1);
        if (node && e.tvVisitInfo->currentItem() != node) {
            e.tvVisitInfo->blockSignals(true);
            e.tvVisitInfo->setCurrentItem(node);
            e.tvVisitInfo->blockSignals(false);
            e.tvVisitInfoChange(node);
        }
    } else if (e.VisitKind == 1) {
        e.tvVisitInfoChange(e.tvVisitInfo->currentItem());
    }
}

void VisitSaveRun::closeAgRow()
{
    ClientDataSet *ag = dm.cdsVisitsAG;
    if (!active(ag) || ag->IsEmpty())
        return;
    auto afterEdit = std::exchange(ag->AfterEdit, nullptr);
    const int visitId = visitInt("F_ID");
    auto restore = qScopeGuard([&] {
        ag->Locate(QStringLiteral("IDV"), visitId);
        ag->AfterEdit = afterEdit;
    });
    const QVariant last = ag->FieldByName(QStringLiteral("LAST_VISIT_DATE")).Value();
    const QDate visitDate = visit.FieldByName(QStringLiteral("F_DATE_VISIT")).AsDate();
    for (int r = 1; r <= ag->RecordCount(); ++r) {
        ag->SetRecNo(r);
        if (ag->FieldByName(QStringLiteral("KOD_MKB")).AsString().trimmed() != e.CloseAgRowMkb.trimmed()
            || ag->FieldByName(QStringLiteral("LAST_VISIT_DATE")).Value() != last
            || !ag->FieldByName(QStringLiteral("END_DISP_DATE")).IsNull())
            continue;
        ag->Edit();
        ag->FieldByName(QStringLiteral("DATE_INPUT")).SetValue(today());
        ag->FieldByName(QStringLiteral("END_DISP_REASON")).SetValue(QStringLiteral("Иное"));
        ag->FieldByName(QStringLiteral("END_DISP_DATE")).SetValue(visitDate);
        // Written at once: a cancel or a re-read would lose a pending close.
        postAndApply(ag, kRegisterSentence);
        return;
    }
}

void VisitSaveRun::closing()
{
    if (done)
        afterWrite();
    QGuiApplication::restoreOverrideCursor();
    // The patient's open home call may be closed now.
    try {
        if (openHomeCall ? *openHomeCall : hasOpenHomeCall(dm.SQLConnection1, currentPatient().Key()))
            e.CloseOpenHomeCall();
    } catch (const std::exception &ex) {
        platform::ui::error(kit::messageText(ex));
    }
    if (reachedWrite) {
        e.CloseAgRowPending = false;
        e.AgDiagnosisJustSaved = false;
        e.PregDiagnosisJustSaved = false;
    }
}

void VisitSaveRun::run()
{
    if (!visit.Active() || visit.IsEmpty())
        return;
    try {
        if (!couponRules())
            return;
    } catch (const std::exception &ex) {
        platform::ui::error(kit::messageText(ex));
        return;
    }
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // From the write on, a save that closes the editor does not set its
    // commands on the way out; one that goes on sets them before the next
    // visit is prepared.
    std::optional<HeldCommands> commands;
    // A save that closes the editor keeps its bound fields held until the
    // window is hidden: refreshed before, each would be redrawn only to be
    // hidden at once.
    std::optional<QuietVisit> quiet;
    {
        auto closingSteps = qScopeGuard([this] {
            try {
                closing();
            } catch (const std::exception &ex) {
                QGuiApplication::restoreOverrideCursor();
                platform::ui::error(kit::messageText(ex));
            }
        });
        try {
            if (!guardedRules())
                return;
            // The fields the save fills in from the editor are held too:
            // each would redraw every field bound to its row.
            quiet.emplace(e, std::initializer_list<ClientDataSet *>{
                                 &visit, agVisit() ? dm.cdsVisitsAG : miVisit() ? dm.FcdsVisitsMI : nullptr,
                                 dm.dataSet(QStringLiteral("cdsPatientConstParams"))});
            setVisit("F_DOCTOR_ID", tagOf(e.edKodDoctor));
            fillRegisterRows();
            if (e.VisitKind == 2 && !pregnancyPage()) {
                quiet.reset();
                return;
            }
            setVisit("MKB_TR", save::CodeWithoutDot(visitText("MKB_TR")));
            if (editing(visit))
                emit visit.updateRecordRequested();
            commands.emplace(e);
            writeVisit();
            if (!done || visitInt("F_RESULT_KOD") == 0 || e.VisitKind != 0) {
                quiet.reset();
                commands.reset();
            }
        } catch (const std::exception &ex) {
            quiet.reset();
            platform::ui::error(kit::messageText(ex));
        }
    }
    if (closeEditor)
        e.acExitExecute();
    quiet.reset();
}

// ---- The editor's side ------------------------------------------------------------

void TVisitsFM::ConnectSaveCommands()
{
    if (QAction *a = action(QStringLiteral("acSave")))
        connect(a, &QAction::triggered, this, &TVisitsFM::acSaveExecute);
    if (QPushButton *b = bSaveVisitButton())
        if (QAction *a = action(QStringLiteral("acSave")))
            connect(b, &QPushButton::clicked, a, &QAction::trigger);
    if (QAction *a = action(QStringLiteral("acPasteToPattern")))
        connect(a, &QAction::triggered, this, &TVisitsFM::acPasteToPatternExecute);
}

void TVisitsFM::acSaveExecute()
{
    if (!m_dm)
        return;
    VisitSaveRun(*this).run();
}

void TVisitsFM::CloseOpenHomeCall()
{
    // The journal offers the patient's newest open call to close with this
    // visit; the editor stays open for it to read.
    if (const auto journal = registry().Link(links::HomeCallJournal))
        journal(this, links::HomeCallClose);
}

void TVisitsFM::acPasteToPatternExecute()
{
    if (!m_dm)
        return;
    ClientDataSet &visit = *m_dm->cdsVisit;
    ClientDataSet &diseases = *m_dm->cdsDiseases;
    ClientDataSet *services = m_dm->cdsServ;
    if (!visit.Active() || visit.IsEmpty() || !services)
        return;
    const int idp = currentPatient().Key();
    try {
        if (!m_dm->PatternVisits || m_dm->PatternVisits->FieldCount() == 0)
            reopenForPatient(*m_dm, services, idp);
        m_dm->InitPatternStore(visit, diseases, *services);
        reopenForPatient(*m_dm, services, idp);
        m_dm->PatternPatientId = visit.FieldByName(QStringLiteral("F_PATIENT_ID")).AsInteger();
        m_dm->PatternVisitId = visit.FieldByName(QStringLiteral("F_ID")).AsInteger();
        m_dm->PatternHandleId = visit.FieldByName(QStringLiteral("F_HANDLE_ID")).AsInteger();
        const int visitId = m_dm->PatternVisitId;
        visit.DisableControls();
        diseases.DisableControls();
        auto release = qScopeGuard([&] {
            diseases.EnableControls();
            visit.EnableControls();
            visit.Locate(QStringLiteral("F_ID"), visitId);
        });
        m_dm->CopyToPatternStore(visit, diseases, *services);
    } catch (const std::exception &ex) {
        platform::ui::error(kit::messageText(ex));
        return;
    }
    platform::ui::messages().show(Message{platform::ui::kInformationCaption,
                                          QStringLiteral("Создан новый шаблон медосмотра"), MessageIcon::Information});
}
