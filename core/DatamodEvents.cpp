// The handlers of the data module's datasets: the current patient's
// datasets follow the patient (the main window follows cdsPatient itself);
// the visit, notice, pregnancy card and analysis keep their windows in step
// through the links of core/DatamodWindowLinks.h.
#include "core/DatamodWindowLinks.h"
#include "core/qelCommon.h"

#include "platform/ui/Messages.h"

#include <QDate>

using platform::db::ClientDataSet;
using platform::db::DataSetState;
using platform::db::ReconcileAction;
using platform::db::ReconcileError;

namespace {

const QString kDiseasesIndex = QStringLiteral("DISEASES_IND");

bool editing(const ClientDataSet &ds)
{
    return ds.State() == DataSetState::Edit || ds.State() == DataSetState::Insert;
}

// Puts cdsVisit into edit so that saving the visit saves the register row.
void editVisit(ClientDataSet *visit)
{
    if (visit && visit->Active() && !editing(*visit) && !visit->IsEmpty())
        visit->Edit();
}

} // namespace

// A parameter by position: on the client dataset when it has it, else on
// its provider's source (client datasets take the source's parameters).
static void setParamAt(TDatamod &dm, ClientDataSet *ds, int index, const QVariant &value)
{
    if (ds->Params().Count() > index) {
        ds->Params()[index].Value = value;
        return;
    }
    if (DataSetProvider *p = dm.ProviderOf(ds); p && p->DataSet() && p->DataSet()->Params().Count() > index)
        p->DataSet()->Params()[index].Value = value;
}

static void reopen(TDatamod &dm, ClientDataSet *ds, std::initializer_list<std::pair<int, QVariant>> params)
{
    if (!ds)
        return;
    ds->Close();
    for (const auto &[index, value] : params)
        setParamAt(dm, ds, index, value);
    ds->Open();
}

void TDatamod::AttachDatasetEvents()
{
    cdsPatient->OnCalcFields = [this](ClientDataSet &ds) { cdsPatientCalcFields(ds); };
    cdsPatient->OnReconcileError = [this](ClientDataSet &ds, const ReconcileError &e, ReconcileAction &a) {
        cdsPatientReconcileError(ds, e, a);
    };
    cdsVisit->BeforeEdit = [this](ClientDataSet &ds) { cdsVisitBeforeEdit(ds); };
    cdsVisit->AfterPost = [this](ClientDataSet &ds) { cdsVisitAfterPost(ds); };
    cdsVisit->AfterCancel = [this](ClientDataSet &ds) { cdsVisitAfterCancel(ds); };
    cdsVisitsAG->AfterEdit = [this](ClientDataSet &ds) { cdsVisitsAGAfterEdit(ds); };
    ClientDataSet *notice = dataSet(QStringLiteral("cdsNotice"));
    notice->AfterScroll = [this](ClientDataSet &ds) { cdsNoticeAfterScroll(ds); };
    notice->BeforeEdit = [this](ClientDataSet &ds) { cdsNoticeBeforeEdit(ds); };
    ClientDataSet *preg = dataSet(QStringLiteral("cdsPreg"));
    preg->AfterScroll = [this](ClientDataSet &ds) { cdsPregAfterScroll(ds); };
    preg->BeforeEdit = [this](ClientDataSet &ds) { cdsPregBeforeEdit(ds); };
    preg->BeforeInsert = [this](ClientDataSet &ds) { cdsPregBeforeInsert(ds); };
    dataSet(QStringLiteral("cdsAnal"))->OnCalcFields = [this](ClientDataSet &ds) { cdsAnalCalcFields(ds); };
    dataSet(QStringLiteral("cdsMOF"))->OnFilterRecord = [this](ClientDataSet &ds, bool &accept) {
        cdsMOFFilterRecord(ds, accept);
    };
}

void TDatamod::AttachRuntimeEvents()
{
    if (FcdsVisitPREG)
        FcdsVisitPREG->AfterEdit = [this](ClientDataSet &ds) { cdsVisitsAGAfterEdit(ds); };
    if (FcdsVisitsMI)
        FcdsVisitsMI->AfterEdit = [this](ClientDataSet &ds) { FcdsVisitsMIAfterEdit(ds); };
}

// ---- Patient ------------------------------------------------------------

void TDatamod::cdsPatientAfterScroll(ClientDataSet &patient)
{
    if (BulkRefreshActive)
        return;
    PatientScrollFacts facts;
    ClientDataSet *initial = dataSet(QStringLiteral("cdsInitialValues"));
    if (!initial->Active())
        initial->Open();
    const int idp = patient.FieldByName(QStringLiteral("IDP")).AsInteger();
    // The visits of the period the initial values choose.
    ReopenVisits(idp, initial->FieldByName(QStringLiteral("VISITS_SEL_DATE")).AsString());
    ClientDataSet *actions = dataSet(QStringLiteral("cdsActionsPat"));
    facts.ActionsExist = actions->Active() && !actions->IsEmpty();
    // The register cards: the patient's RKV visits only while he is in it.
    if (FcdsVisitsRKV) {
        if (patient.FieldByName(QStringLiteral("IS_RKV")).AsInteger() == 1)
            reopen(*this, FcdsVisitsRKV, {{0, idp}});
        else if (FcdsVisitsRKV->Active())
            FcdsVisitsRKV->EmptyDataSet();
    }
    reopen(*this, cdsVisitsAG, {{0, idp}});
    reopen(*this, FcdsVisitsMI, {{0, idp}});
    reopen(*this, FcdsVisitPREG, {{0, idp}});
    // Own analyses and hospital stays.
    ClientDataSet *myAnal = dataSet(QStringLiteral("FcdsMyAnal"));
    reopen(*this, myAnal, {{0, idp}});
    if (myAnal)
        facts.OwnAnalysesEmpty = myAnal->IsEmpty();
    ClientDataSet *stac = dataSet(QStringLiteral("FcdsStac"));
    reopen(*this, stac, {{0, idp}});
    if (stac)
        facts.HospitalStaysEmpty = stac->IsEmpty();
    // Immunisation register.
    sdsTemp->Close();
    sdsTemp->SetCommandText(
        QStringLiteral("select * from IMUN_PATIENT_ACC where (IDP= :P_IDP) and (END_ACC IS NULL)"));
    sdsTemp->Params().ParamByName(QStringLiteral("P_IDP")).SetAsInteger(idp);
    sdsTemp->Open();
    facts.ImmunisationRegistered = !sdsTemp->IsEmpty();
    if (!facts.ImmunisationRegistered) {
        ClientDataSet *options = dataSet(QStringLiteral("cdsSystemOptions"));
        facts.LastUpdateDate =
            options->Active() ? options->FieldByName(QStringLiteral("LAST_UPDATE_DATE")).AsString() : QString();
    }
    // Ambulance calls.
    reopen(*this, FcdsSMPCalls, {{1, idp}, {2, idp}});
    if (FcdsSMPCalls)
        facts.AmbulanceCallsEmpty = FcdsSMPCalls->IsEmpty();
    // Dispensary examination and medical examinations.
    reopen(*this, FcdsDD, {{0, idp}, {1, 0}});
    if (FcdsDD && !FcdsDD->IsEmpty()) {
        FcdsDD->First();
        facts.DispensaryStarted = !FcdsDD->FieldByName(QStringLiteral("DAT_B_DD")).IsNull();
    }
    if (FcdsMO) {
        FcdsMO->Close();
        if (DataSetProvider *p = ProviderOf(FcdsMO); p && p->DataSet())
            p->DataSet()->SetCommandText(
                QStringLiteral("select * from MEDOSM T1 where T1.IDP = :P_IDP AND T1.IDV>= :P_IDV ORDER BY "
                               "DAT_B_DD desc"));
        reopen(*this, FcdsMO, {{0, idp}, {1, 0}});
        facts.MedicalExams = !FcdsMO->IsEmpty();
    }
    // The visits counted, the cursor on the last one.
    facts.VisitCount = cdsVisit->RecordCount();
    cdsVisit->Last();
    if (!cdsVisit->IsEmpty())
        facts.LastVisitDate = cdsVisit->FieldByName(QStringLiteral("F_DATE_VISIT")).AsString();
    LastPatientScroll = facts;
}

void TDatamod::cdsPatientCalcFields(ClientDataSet &patient)
{
    const auto initial = [&patient](const char *name) {
        return patient.FieldByName(QString::fromLatin1(name)).AsString().left(1);
    };
    const QString fio = patient.FieldByName(QStringLiteral("LAST_NAME")).AsString() + QLatin1Char(' ')
                        + initial("FIRST_NAME") + QLatin1Char('.') + initial("MIDDLE_NAME") + QLatin1Char('.');
    patient.FieldByName(QStringLiteral("FIO")).SetAsString(fio.left(35));
}

void TDatamod::cdsPatientReconcileError(ClientDataSet &, const ReconcileError &error, ReconcileAction &)
{
    // The action stays as it came, so the apply counts the error.
    platform::ui::messages().show(platform::ui::Message{
        platform::ui::kErrorCaption,
        QStringLiteral("Ошибка при сохранении данных пациента в БД\n") + error.message,
        platform::ui::MessageIcon::Error});
}

// ---- Visit ----------------------------------------------------------------

void TDatamod::cdsVisitAfterScroll(ClientDataSet &visit)
{
    const int visitId = visit.IsEmpty() ? 0 : visit.FieldByName(QStringLiteral("F_ID")).AsInteger();
    // Main diagnosis first.
    if (cdsDiseases->Active()) {
        if (!cdsDiseases->IndexExists(kDiseasesIndex))
            cdsDiseases->AddIndex(kDiseasesIndex, QStringLiteral("F_VISIT_ID;F_IS_MAIN_IN_VISIT;F_ID"),
                                  platform::db::IxDescending);
        if (cdsDiseases->IndexName() != kDiseasesIndex)
            cdsDiseases->SetIndexName(kDiseasesIndex);
        cdsDiseases->SetRange(QVariantList{visitId, 1, 2147483647}, QVariantList{visitId, 0, 1});
    }
    if (!VisitEditor)
        return;
    // The editor shows the visit.
    VisitEditor->NewVisitPending = false;
    VisitEditor->SetVisitDataPanel(1, QString::number(visitId));
    const QDate today = QDate::currentDate();
    // A hypertension visit gets its card row when it has none.
    if (VisitEditor->VisitKind == 1 && !visit.IsEmpty()) {
        QString code;
        QDate next;
        if (cdsVisitsAG->Active() && !cdsVisitsAG->IsEmpty()) {
            code = cdsVisitsAG->FieldByName(QStringLiteral("KOD_MKB")).AsString();
            next = cdsVisitsAG->FieldByName(QStringLiteral("NEXT_VISIT_DATE")).AsDate();
        }
        if (!cdsVisitsAG->Locate(QStringLiteral("IDV"), visitId)) {
            VisitEditor->PrepareAGRegisterVisit(visitId, false, next, code);
            cdsVisitsAG->FieldByName(QStringLiteral("DATE_INPUT")).SetValue(today);
            cdsVisitsAG->Post();
            cdsVisitsAG->ApplyUpdates(-1);
            if (visit.State() == DataSetState::Edit) {
                visit.FieldByName(QStringLiteral("F_DATE_INPUT")).SetValue(today);
                visit.Post();
            }
            visit.MergeChangeLog();
        }
    }
    // A pregnancy visit: its estimate kept up to date, or its record made.
    if (VisitEditor->VisitKind == 2 && !visit.IsEmpty() && FcdsVisitPREG
        && visit.FieldByName(QStringLiteral("VISIT_IS_PREG")).AsInteger() == 1) {
        if (FcdsVisitPREG->Locate(QStringLiteral("ID_VISITS_PREG"), visitId)) {
            const int expected = FcdsVisitPREG->FieldByName(QStringLiteral("COMPLICATION")).AsInteger()
                                 + VisitEditor->PregBaseScore;
            if (FcdsVisitPREG->FieldByName(QStringLiteral("PREG_ESTIMATION")).AsInteger() != expected) {
                FcdsVisitPREG->AfterEdit = nullptr;
                struct Reattach
                {
                    TDatamod *dm;
                    ~Reattach()
                    {
                        dm->FcdsVisitPREG->AfterEdit = [d = dm](ClientDataSet &ds) { d->cdsVisitsAGAfterEdit(ds); };
                    }
                } reattach{this};
                FcdsVisitPREG->Edit();
                FcdsVisitPREG->FieldByName(QStringLiteral("PREG_ESTIMATION")).SetAsInteger(expected);
                FcdsVisitPREG->Post();
            }
        } else {
            VisitEditor->PreparePregnancyVisit(visitId, false);
            FcdsVisitPREG->Post();
            FcdsVisitPREG->ApplyUpdates(-1);
            if (visit.State() == DataSetState::Edit) {
                visit.FieldByName(QStringLiteral("F_DATE_INPUT")).SetValue(today);
                visit.Post();
            }
            visit.MergeChangeLog();
        }
    }
    // The editor's controls, unless the diagnoses are being walked.
    if (!cdsDiseases->ControlsDisabled())
        VisitEditor->LoadVisitControls();
    // The dispensary mark of a dispensary or examination purpose.
    if (!visit.IsEmpty()) {
        const int purpose = visit.FieldByName(QStringLiteral("F_PURPOSE")).AsInteger();
        if (purpose == 18)
            VisitEditor->SetIsDDImage(28);
        else if (purpose == 13 || purpose == 14 || purpose == 17)
            VisitEditor->SetIsDDImage(22);
    }
}

void TDatamod::cdsVisitBeforeEdit(ClientDataSet &visit)
{
    if (!VisitEditor)
        return;
    VisitEditor->SetVisitDataPanel(1, visit.FieldByName(QStringLiteral("F_ID")).AsString());
    if (VisitEditor->ExistingMode == 1)
        VisitEditor->ExistingMode = 2;
    if (VisitEditor->VisitKind == 1 && cdsVisitsAG->Active() && !cdsVisitsAG->IsEmpty() && !editing(*cdsVisitsAG)) {
        cdsVisitsAG->Edit();
        cdsVisitsAG->FieldByName(QStringLiteral("DATE_INPUT")).SetValue(QDate::currentDate());
    }
}

void TDatamod::cdsVisitAfterPost(ClientDataSet &visit)
{
    if (!VisitEditor)
        return;
    VisitEditor->SetVisitDataPanel(1, visit.FieldByName(QStringLiteral("F_ID")).AsString());
    VisitEditor->ExistingMode = 1;
}

void TDatamod::cdsVisitAfterCancel(ClientDataSet &visit)
{
    cdsVisitAfterPost(visit);
}

void TDatamod::cdsVisitsAGAfterEdit(ClientDataSet &)
{
    editVisit(cdsVisit);
    if (VisitEditor)
        VisitEditor->PastNextDateConfirmed = false;
}

void TDatamod::FcdsVisitsMIAfterEdit(ClientDataSet &)
{
    editVisit(cdsVisit);
}

void TDatamod::cdsPatientConstParamsAfterEdit(ClientDataSet &dataSet)
{
    FcdsVisitsMIAfterEdit(dataSet);
}

void TDatamod::cdsDiseasesAfterScroll(ClientDataSet &diseases)
{
    if (!VisitEditor)
        return;
    VisitEditor->SetMainMkbPanel(
        1, diseases.IsEmpty()
               ? QString()
               : QStringLiteral("  ") + diseases.FieldByName(QStringLiteral("F_DIAGNOS_NAME")).AsString());
}

// ---- Notice, pregnancy card, analyses --------------------------------------

void TDatamod::cdsNoticeAfterScroll(ClientDataSet &)
{
    if (!NoticeWindow)
        return;
    NoticeWindow->ShowNotice();
    NoticeWindow->SetSaveEnabled(false);
}

void TDatamod::cdsNoticeBeforeEdit(ClientDataSet &)
{
    if (NoticeWindow)
        NoticeWindow->SetSaveEnabled(true);
}

void TDatamod::cdsPregAfterScroll(ClientDataSet &)
{
    if (PregnancyCard)
        PregnancyCard->ShowRefNames();
}

void TDatamod::cdsPregBeforeEdit(ClientDataSet &)
{
    if (PregnancyCard)
        PregnancyCard->SetSaveEnabled(true);
}

void TDatamod::cdsPregBeforeInsert(ClientDataSet &dataSet)
{
    cdsPregBeforeEdit(dataSet);
}

void TDatamod::cdsAselfAfterScroll(ClientDataSet &)
{
    if (AnalysisResults)
        AnalysisResults->ShowResultRecord();
}

void TDatamod::cdsAnalCalcFields(ClientDataSet &anal)
{
    platform::db::Field &isp = anal.FieldByName(QStringLiteral("ISP"));
    if (CurrentUser.UserType == 4) {
        isp.SetAsInteger(0);
        return;
    }
    ClientDataSet *mine = dataSet(QStringLiteral("FcdsMyAnal"));
    if (!mine || !mine->Active())
        return;
    const QVariant code = anal.FieldByName(QStringLiteral("KOD")).Value();
    if (!mine->Lookup(QStringLiteral("KOD_AN"), code, QStringLiteral("KOD_AN")).isNull())
        isp.SetAsInteger(1);
}

void TDatamod::cdsMOFFilterRecord(ClientDataSet &mof, bool &accept)
{
    if (CurrentLpuKpp.isEmpty()) {
        accept = true;
        return;
    }
    accept = mof.FieldByName(QStringLiteral("NAMEP")).AsString().toUpper().contains(CurrentLpuKpp);
}
