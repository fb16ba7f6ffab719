// The handlers of the data module's datasets: the current patient's
// datasets follow the patient (the main window follows cdsPatient itself);
// the visit, notice, pregnancy card and analysis keep their windows in step
// through the links of core/DatamodWindowLinks.h.
#include "core/DatamodWindowLinks.h"
#include "core/qelCommon.h"

#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/db/dataset/CurrentRow.h"

#include <QDate>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

using platform::db::ClientDataSet;
using platform::db::CurrentRow;
using platform::db::Field;
using platform::db::PackedRow;
using platform::db::DataSetState;
using platform::db::Params;
using platform::db::Statement;
using platform::db::Transaction;
using platform::db::ReconcileAction;
using platform::db::ReconcileError;

namespace {

const QString kDiseasesIndex = QStringLiteral("DISEASES_IND");

// Puts cdsVisit into edit so that saving the visit saves the register row.
void editVisit(ClientDataSet *visit)
{
    if (visit && visit->Active() && !editing(*visit) && !visit->IsEmpty())
        visit->Edit();
}

} // namespace

// A parameter by position: on the client dataset when it has it, else on
// its provider's source (client datasets take the source's parameters).
static void setParamAt(TDatamod &dm, ClientDataSet *ds, int index, int value)
{
    // In place: a move sets the same parameters again and again.
    if (ds->Params().Count() > index) {
        ds->Params()[index].Value.setValue(value);
        return;
    }
    if (DataSetProvider *p = dm.ProviderOf(ds); p && p->DataSet() && p->DataSet()->Params().Count() > index)
        p->DataSet()->Params()[index].Value.setValue(value);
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

namespace {

// What the main window shows of a patient, in one select: own analyses,
// hospital stays, ambulance calls (as FcdsSMPCalls would list them from its
// first date), an open immunisation registration, the latest
// dispanserisation card's start, medical examinations.
const QString kPatientFactsSql = QStringLiteral(
    "select iif(exists(select 1 from ANALSELF where IDP = :IDP), 1, 0),"
    " iif(exists(select 1 from STACIONAR where IDP = :IDP), 1, 0),"
    " iif(exists(select 1 from SMP_CALLS T1 inner join PATIENT T2 on (T2.IDP = T1.PATIENT_ID)"
    "  where (T1.CALL_DATE >= :P_BEGIN_DATE) and (T1.PATIENT_ID = :IDP)), 1, 0),"
    " iif(exists(select 1 from IMUN_PATIENT_ACC where (IDP = :IDP) and (END_ACC is null)), 1, 0),"
    " (select first 1 DAT_B_DD from PAT_KARTA_DD where IDP = :IDP and IDV > 0 order by DAT_B_DD desc),"
    " iif(exists(select 1 from MEDOSM where IDP = :IDP and IDV >= 0), 1, 0)"
    " from RDB$DATABASE");

// Open and browsing, with no row, no change, filter or range, and its data
// fields made from these very columns.
bool showsNoRowsOf(const ClientDataSet &ds, const QVector<platform::db::ColumnInfo> &columns)
{
    if (!ds.Active() || ds.State() != DataSetState::Browse || !ds.IsEmpty() || ds.ChangeCount() > 0
        || ds.Filtered() || ds.HasRange() || ds.FieldCount() < columns.size())
        return false;
    for (int i = 0; i < ds.FieldCount(); ++i) {
        const Field &f = ds.Fields(i);
        if (i >= columns.size()) {
            if (f.Kind() == platform::db::FieldKind::Data)
                return false;
            continue;
        }
        const platform::db::ColumnInfo &c = columns.at(i);
        if (f.Kind() != platform::db::FieldKind::Data || f.Origin().name.constData() != c.name.constData()
            || f.DataType() != c.type || f.Size() != c.size || f.Scale() != c.scale)
            return false;
    }
    return true;
}

// The facts' row: five flags (INTEGER) and the card's start (a DATE, of
// which only its being NULL counts), read from the fetched row as it lies.
struct Facts {
    std::array<qint64, 6> value{};
    std::array<bool, 6> null{true, true, true, true, true, true};
};

void readFacts(Statement &st, Facts &facts)
{
    const QVector<platform::db::RawColumn> &raw = st.rawColumns();
    const QVector<platform::db::ColumnInfo> &columns = st.columns();
    const char *row = st.rawBuffer();
    for (int i = 0; i < int(facts.value.size()) && i < raw.size() && i < columns.size(); ++i) {
        const platform::db::RawColumn &c = raw[i];
        short nullFlag;
        std::memcpy(&nullFlag, row + c.nullOffset, sizeof nullFlag);
        facts.null[size_t(i)] = nullFlag != 0;
        if (nullFlag)
            continue;
        const char *at = row + c.offset;
        qint64 &v = facts.value[size_t(i)];
        switch (columns[i].type) {
        case platform::db::FieldType::SmallInt: { qint16 x; std::memcpy(&x, at, sizeof x); v = x; break; }
        case platform::db::FieldType::Integer: { qint32 x; std::memcpy(&x, at, sizeof x); v = x; break; }
        case platform::db::FieldType::BigInt: std::memcpy(&v, at, sizeof v); break;
        default: v = st.rawValue(i).toLongLong(); break;
        }
    }
}

const QString kMedicalExamsSql = QStringLiteral(
    "select * from MEDOSM T1 where T1.IDP = :P_IDP AND T1.IDV>= :P_IDV ORDER BY DAT_B_DD desc");

} // namespace

void TDatamod::cdsPatientAfterScroll(ClientDataSet &patient)
{
    if (BulkRefreshActive)
        return;
    if (!m_initialValues) {
        m_initialValues = dataSet(QStringLiteral("cdsInitialValues"));
        m_actionsPat = dataSet(QStringLiteral("cdsActionsPat"));
        m_systemOptions = dataSet(QStringLiteral("cdsSystemOptions"));
    }
    if (!m_myAnal)
        m_myAnal = dataSet(QStringLiteral("FcdsMyAnal"));
    if (!m_stac)
        m_stac = dataSet(QStringLiteral("FcdsStac"));
    PatientScrollFacts facts;
    if (!m_initialValues->Active())
        m_initialValues->Open();
    const int idp = patient.FieldByName(QStringLiteral("IDP")).AsInteger();
    QVariant callsBegin;
    if (FcdsSMPCalls && FcdsSMPCalls->Params().Count() > 0)
        callsBegin = FcdsSMPCalls->Params()[0].Value;

    // The visits of the period the initial values choose (the main window's
    // grid shows them) and what the main window marks of the patient's other
    // rows, read in one read-only transaction. The visits are loaded after
    // it has ended: their handlers may write.
    const Field &visitsFrom = m_initialValues->FieldByName(QStringLiteral("VISITS_SEL_DATE"));
    if (visitsFrom.DataType() == platform::db::FieldType::Date) {
        // The date as it is, not through its text.
        cdsVisit->Params()[0].SetAsInteger(idp);
        cdsVisit->Params()[1].SetAsDate(visitsFrom.AsDate());
    } else {
        bindVisits(idp, visitsFrom.AsString());
    }
    takeProviderStatement(*cdsVisit);  // as its opening would
    QVector<platform::db::ColumnInfo> visitColumns;
    QVector<platform::db::Row> visits;
    // The facts' one row, read in place.
    Facts fact;
    {
        // A caller's open transaction is joined.
        std::optional<Transaction> own;
        Transaction *t = SQLConnection1.currentTransaction();
        if (!t)
            t = &own.emplace(SQLConnection1, Transaction::Access::ReadOnly);
        // Both kept prepared from one move to the next.
        if (!m_visitsRead || m_visitsReadSql != cdsVisit->CommandText()) {
            m_visitsReadSql = cdsVisit->CommandText();
            m_visitsRead = std::make_unique<Statement>(SQLConnection1, m_visitsReadSql);
        }
        if (!m_factsRead)
            m_factsRead = std::make_unique<Statement>(SQLConnection1, kPatientFactsSql);
        m_visitsRead->runIn(*t);
        m_visitsRead->execute(Params{cdsVisit->Params()[0].Value, cdsVisit->Params()[1].Value});
        visitColumns = m_visitsRead->columns();
        for (platform::db::Row visit; m_visitsRead->fetch(visit);)
            visits.append(std::move(visit));
        m_factsRead->runIn(*t);
        // By position, in the order the names first appear: IDP, P_BEGIN_DATE.
        m_factsRead->execute(Params{idp, callsBegin});
        if (m_factsRead->fetchRaw())
            readFacts(*m_factsRead, fact);
        m_factsRead->close();
        if (own)
            own->commit();
    }
    // No visits to show where none are shown, on the same columns: the
    // empty set stays open as it is rather than being closed and opened on
    // no rows.
    if (!visits.isEmpty() || !showsNoRowsOf(*cdsVisit, visitColumns))
        cdsVisit->LoadData(visitColumns, std::move(visits));
    facts.ActionsExist = m_actionsPat->Active() && !m_actionsPat->IsEmpty();

    // The patient's other datasets: reopened while shown, else left stale.
    m_patientDataIdp = idp;
    m_patientDataRkv = patient.FieldByName(QStringLiteral("IS_RKV")).AsInteger() == 1;
    for (ClientDataSet *ds : patientBoundDataSets()) {
        if (!m_patientDataShown.isEmpty() && m_patientDataShown.value(ds) > 0) {
            m_patientDataStale.remove(ds);
            openPatientData(*ds);
        } else {
            ds->Close();
            bindPatientData(*ds);
            m_patientDataStale.insert(ds);
        }
    }

    if (m_myAnal)
        facts.OwnAnalysesEmpty = fact.value[0] == 0;
    if (m_stac)
        facts.HospitalStaysEmpty = fact.value[1] == 0;
    if (FcdsSMPCalls)
        facts.AmbulanceCallsEmpty = fact.value[2] == 0;
    facts.ImmunisationRegistered = fact.value[3] == 1;
    if (!facts.ImmunisationRegistered)
        facts.LastUpdateDate = m_systemOptions->Active()
                                   ? m_systemOptions->FieldByName(QStringLiteral("LAST_UPDATE_DATE")).AsString()
                                   : QString();
    if (FcdsDD)
        facts.DispensaryStarted = !fact.null[4];
    if (FcdsMO)
        facts.MedicalExams = fact.value[5] == 1;

    // The visits counted, the cursor on the last one.
    facts.VisitCount = cdsVisit->RecordCount();
    cdsVisit->Last();
    if (!cdsVisit->IsEmpty())
        facts.LastVisitDate = cdsVisit->FieldByName(QStringLiteral("F_DATE_VISIT")).AsString();
    LastPatientScroll = facts;
}

// ---- The current patient's datasets -----------------------------------------

QList<ClientDataSet *> TDatamod::patientBoundDataSets() const
{
    QList<ClientDataSet *> sets;
    sets.reserve(9);
    for (ClientDataSet *ds : {cdsVisitsAG, FcdsVisitsRKV, FcdsVisitsMI, FcdsVisitPREG, m_myAnal, m_stac, FcdsSMPCalls,
                              FcdsDD, FcdsMO})
        if (ds)
            sets.append(ds);
    return sets;
}

// The parameters of a move's patient, as the dataset takes them.
void TDatamod::bindPatientData(ClientDataSet &ds)
{
    const int idp = m_patientDataIdp;
    if (&ds == FcdsSMPCalls) {
        setParamAt(*this, &ds, 1, idp);
        setParamAt(*this, &ds, 2, idp);
        return;
    }
    if (&ds == FcdsMO) {
        // The pattern store gives it a statement of its own.
        if (DataSetProvider *p = ProviderOf(&ds); p && p->DataSet() && p->DataSet()->CommandText() != kMedicalExamsSql)
            p->DataSet()->SetCommandText(kMedicalExamsSql);
    }
    setParamAt(*this, &ds, 0, idp);
    if (&ds == FcdsMO || &ds == FcdsDD)
        setParamAt(*this, &ds, 1, 0);
}

void TDatamod::openPatientData(ClientDataSet &ds)
{
    ds.Close();
    bindPatientData(ds);
    ds.Open();
    // The register cards only while the patient is in the register.
    if (&ds == FcdsVisitsRKV && !m_patientDataRkv)
        ds.EmptyDataSet();
}

ClientDataSet *TDatamod::PatientData(ClientDataSet *ds)
{
    if (!ds || !m_patientDataStale.remove(ds))
        return ds;
    // Opened since the move by its window with parameters of its own, it
    // stays as that window made it.
    if (!ds->Active())
        openPatientData(*ds);
    return ds;
}

ClientDataSet *TDatamod::ReopenPatientData(ClientDataSet *ds)
{
    if (!ds)
        return ds;
    m_patientDataStale.remove(ds);
    openPatientData(*ds);
    return ds;
}

TDatamod::PatientDataShown::PatientDataShown(TDatamod &dm, std::initializer_list<ClientDataSet *> dataSets) : m_dm(&dm)
{
    for (ClientDataSet *ds : dataSets) {
        if (!ds)
            continue;
        m_dataSets.append(ds);
        ++dm.m_patientDataShown[ds];
        dm.PatientData(ds);
    }
}

TDatamod::PatientDataShown::~PatientDataShown() { release(); }

TDatamod::PatientDataShown::PatientDataShown(PatientDataShown &&other) noexcept
    : m_dm(std::move(other.m_dm)), m_dataSets(std::move(other.m_dataSets))
{
    other.m_dm = nullptr;
    other.m_dataSets.clear();
}

TDatamod::PatientDataShown &TDatamod::PatientDataShown::operator=(PatientDataShown &&other) noexcept
{
    if (this != &other) {
        release();
        m_dm = std::move(other.m_dm);
        m_dataSets = std::move(other.m_dataSets);
        other.m_dm = nullptr;
        other.m_dataSets.clear();
    }
    return *this;
}

void TDatamod::PatientDataShown::release()
{
    if (m_dm) {
        for (ClientDataSet *ds : m_dataSets) {
            auto it = m_dm->m_patientDataShown.find(ds);
            if (it != m_dm->m_patientDataShown.end() && --it.value() <= 0)
                m_dm->m_patientDataShown.erase(it);
        }
    }
    m_dm = nullptr;
    m_dataSets.clear();
}

void TDatamod::cdsPatientCalcFields(ClientDataSet &patient)
{
    // Runs for every row the list fetches: the names are read as stored and,
    // when they are of one byte a character, the short form is made in bytes
    // with one string at the end.
    constexpr qsizetype kFioLength = 35;
    const Field &lastField = patient.FieldByName(QStringLiteral("LAST_NAME"));
    const Field &firstField = patient.FieldByName(QStringLiteral("FIRST_NAME"));
    const Field &middleField = patient.FieldByName(QStringLiteral("MIDDLE_NAME"));
    const CurrentRow row(patient);
    const PackedRow::Text last = row.AsText(lastField), first = row.AsText(firstField),
                          middle = row.AsText(middleField);
    const auto bytes = [](const PackedRow::Text &t) {
        return t.kind == PackedRow::Text::Null || t.kind == PackedRow::Text::NullString
               || t.kind == PackedRow::Text::Narrow;
    };
    QString fio;
    if (bytes(last) && bytes(first) && bytes(middle)) {
        uchar b[kFioLength + 5];
        qsizetype n = std::min(last.length, kFioLength);
        if (n > 0)
            std::memcpy(b, last.data, size_t(n));
        b[n++] = ' ';
        if (first.length > 0)
            b[n++] = first.data[0];
        b[n++] = '.';
        if (middle.length > 0)
            b[n++] = middle.data[0];
        b[n++] = '.';
        fio = PackedRow::toString({PackedRow::Text::Narrow, b, std::min(n, kFioLength)});
    } else {
        const QString lastText = row.AsString(lastField);
        const QString firstText = row.AsString(firstField);
        const QString middleText = row.AsString(middleField);
        fio.reserve(lastText.size() + 5);
        fio += lastText;
        fio += QLatin1Char(' ');
        if (!firstText.isEmpty())
            fio += firstText.at(0);
        fio += QLatin1Char('.');
        if (!middleText.isEmpty())
            fio += middleText.at(0);
        fio += QLatin1Char('.');
        fio.truncate(kFioLength);
    }
    patient.FieldByName(QStringLiteral("FIO")).SetAsString(fio);
}

void TDatamod::cdsPatientReconcileError(ClientDataSet &, const ReconcileError &error, ReconcileAction &)
{
    // The action stays as it came, so the apply counts the error.
    Speak(platform::ui::Message{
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
    // The editor holds them shown; asked for all the same.
    PatientData(cdsVisitsAG);
    PatientData(FcdsVisitPREG);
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
            // The save's date offered is today's; the row as read keeps the
            // stored one, which the save compares.
            if (visit.State() == DataSetState::Edit)
                visit.FieldByName(QStringLiteral("F_DATE_INPUT")).SetValue(today);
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
            // The save's date offered is today's; the row as read keeps the
            // stored one, which the save compares.
            if (visit.State() == DataSetState::Edit)
                visit.FieldByName(QStringLiteral("F_DATE_INPUT")).SetValue(today);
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
    if (VisitEditor->VisitKind == 1 && PatientData(cdsVisitsAG)->Active() && !cdsVisitsAG->IsEmpty() && !editing(*cdsVisitsAG)) {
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
    if (!m_myAnal)
        m_myAnal = dataSet(QStringLiteral("FcdsMyAnal"));
    ClientDataSet *mine = PatientData(m_myAnal);
    if (!mine || !mine->Active())
        return;
    const QVariant code = anal.FieldByName(QStringLiteral("KOD")).Value();
    if (!mine->Lookup(QStringLiteral("KOD_AN"), code, QStringLiteral("KOD_AN")).isNull())
        isp.SetAsInteger(1);
}

void TDatamod::cdsMOFFilterRecord(ClientDataSet &mof, bool &accept)
{
    // The search text has a value of its own: the clinic's KPP is no filter.
    if (MofNameFilter.isEmpty()) {
        accept = true;
        return;
    }
    accept = mof.FieldByName(QStringLiteral("NAMEP")).AsString().toUpper().contains(MofNameFilter);
}
