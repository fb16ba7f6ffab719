// The pattern-visit store: five in-memory datasets holding one patient's
// case (visits, diagnoses, services, the pattern visit's dispanserisation
// and examination cards), filled from the visit editor's datasets or, at a
// connection, from the database pattern datasets.
#include "core/TDatamod.h"

using platform::db::ClientDataSet;
using platform::db::Field;
using platform::db::FieldKind;

namespace {

// Newest first, so the first row is the latest card, the one CopyToPatternStore takes.
const QString kDDCardsSql = QStringLiteral(
    "select * from PAT_KARTA_DD T1 where T1.IDP = :P_IDP AND T1.IDV= :P_IDV ORDER BY DAT_B_DD desc");
const QString kExamCardsSql = QStringLiteral(
    "select * from MEDOSM T1 where T1.IDP = :P_IDP AND T1.IDV= :P_IDV ORDER BY DAT_B_DD desc");

// Stored fields of `from` (type, and size for text) become the field
// definitions of `to`; lookups have no storage and are left out.
void copyFieldDefs(const ClientDataSet &from, ClientDataSet &to, const QString &skip = {})
{
    to.ClearFieldDefs();
    for (int i = 0; i < from.FieldCount(); ++i) {
        const Field &f = from.Fields(i);
        if (f.Kind() == FieldKind::Lookup || f.FieldName().compare(skip, Qt::CaseInsensitive) == 0)
            continue;
        to.AddFieldDef(f.FieldName(), f.DataType(), Field::isTextType(f.DataType()) ? f.Size() : 0, f.Scale());
    }
}

// Appends the current row of `from` to `to`, field by field.
void appendCopy(const ClientDataSet &from, ClientDataSet &to)
{
    // The target's fields drive the copy: a field the source lacks keeps what Append gave it, and
    // a source field the target lacks is dropped.
    to.Append();
    for (int i = 0; i < to.FieldCount(); ++i) {
        Field &f = to.Fields(i);
        if (f.Kind() != FieldKind::Data)
            continue;
        if (const Field *src = from.FindField(f.FieldName()))
            f.SetValue(src->Value());
    }
    to.Post();
}

// Limits the child to the rows of the current visit. The child's current index must begin with the
// visit's id followed by the row's own id: visit 57 gives the range (57, 1) to (57, 2147483647).
void narrowToVisit(ClientDataSet &child, const ClientDataSet &visits)
{
    // A closed dataset or a child without an index is left as it is, so the scroll handlers may
    // run before the store is ready.
    if (!child.Active() || !visits.Active() || child.IndexName().isEmpty())
        return;
    // Without visits the range is set for id 0, so the child does not go on showing the rows of
    // the visit it was last narrowed to.
    const QVariant id = visits.IsEmpty() ? QVariant(0) : visits.FieldValue(QStringLiteral("F_ID"));
    child.SetRange(QVariantList{id, 1}, QVariantList{id, 2147483647});
}

} // namespace

// Runs while PatternVisits is still null; that one pointer stands for all five datasets.
void TDatamod::createPatternStoreDataSets()
{
    const auto make = [this](const char *name) {
        auto *ds = new ClientDataSet(this);
        ds->setObjectName(QString::fromLatin1(name));
        return ds;
    };
    PatternVisits = make("PatternVisits");
    PatternDiseases = make("PatternDiseases");
    PatternServices = make("PatternServices");
    PatternDDCards = make("PatternDDCards");
    PatternExamCards = make("PatternExamCards");
}

// Leaves the store open and empty. The first call takes the field structure from the datasets
// given and opens the two card datasets to learn theirs; later calls just empty the store and
// ignore the arguments, so the structure stays that of the first call. It must come before
// CopyToPatternStore, which uses the datasets without checking them.
void TDatamod::InitPatternStore(ClientDataSet &visits, ClientDataSet &diseases, ClientDataSet &services)
{
    if (!PatternVisits)
        createPatternStoreDataSets();
    if (m_patternStoreDefined) {
        for (ClientDataSet *ds : {PatternServices, PatternDiseases, PatternVisits, PatternDDCards, PatternExamCards}) {
            // A closed dataset is created again from its definitions first, so that it is open
            // afterwards in either case.
            if (!ds->Active())
                ds->CreateDataSet();
            ds->EmptyDataSet();
        }
        return;
    }
    const auto define = [](ClientDataSet &from, ClientDataSet &to, const QString &index, const QString &fields,
                           const QString &skip = {}) {
        to.Close();
        copyFieldDefs(from, to, skip);
        to.CreateDataSet();
        if (!index.isEmpty()) {
            // The index may exist already if an earlier first call broke off before its end and
            // the definitions are being made again.
            if (!to.IndexExists(index))
                to.AddIndex(index, fields);
            to.SetIndexName(index);
        }
    };
    define(visits, *PatternVisits, QStringLiteral("VISIT_PAT_IND"), QStringLiteral("F_RESULT_KOD;F_DATE_VISIT;F_ID"));
    define(diseases, *PatternDiseases, QStringLiteral("PAT_DISEASES_IND"), QStringLiteral("F_VISIT_ID;F_ID"));
    // The order matters to narrowToVisit: visit id first, service id second. NAMEU is left out of
    // the store's fields.
    define(services, *PatternServices, QStringLiteral("PAT_SERVICES_IND"), QStringLiteral("IDV;IDS"),
           QStringLiteral("NAMEU"));
    const auto card = [&](ClientDataSet *runtime, const QString &sql, ClientDataSet &store) {
        runtime->Close();
        // The name of the partner dataset comes from the runtime one: "FcdsDD" loses its first
        // four letters and becomes "FsdsDD". Both get the same query.
        dataSet(QStringLiteral("Fsds") + runtime->objectName().mid(4))->SetCommandText(sql);
        runtime->SetCommandText(sql);
        runtime->Params().ParamByName(QStringLiteral("P_IDP")).SetAsInteger(PatternPatientId);
        runtime->Params().ParamByName(QStringLiteral("P_IDV")).SetAsInteger(PatternVisitId);
        runtime->Open();
        define(*runtime, store, {}, {});
    };
    card(FcdsDD, kDDCardsSql, *PatternDDCards);
    card(FcdsMO, kExamCardsSql, *PatternExamCards);
    // Set last: if opening a card dataset throws, the next call goes through the whole definition
    // again.
    m_patternStoreDefined = true;
}

// Walks backwards from the current row of visits for as long as F_HANDLE_ID equals
// PatternHandleId, so the caller must place visits on the last visit wanted. Rows are added to
// what the store holds. The position of visits moves, and services ends without a filter, whatever
// it had before.
void TDatamod::CopyToPatternStore(ClientDataSet &visits, ClientDataSet &diseases, ClientDataSet &services)
{
    // The store's own narrowing stays off while it fills.
    PatternVisits->AfterScroll = nullptr;
    const auto attach = [this] {
        PatternVisits->AfterScroll = [this](ClientDataSet &) {
            PatternVisitsAfterScroll(*PatternDiseases);
            PatternVisitsAfterScroll_2(*PatternServices);
        };
    };
    const auto reopenCard = [this](ClientDataSet *runtime, const QString &sql, ClientDataSet &store) {
        runtime->Close();
        dataSet(QStringLiteral("Fsds") + runtime->objectName().mid(4))->SetCommandText(sql);
        runtime->Params().ParamByName(QStringLiteral("P_IDP")).SetAsInteger(PatternPatientId);
        runtime->Params().ParamByName(QStringLiteral("P_IDV")).SetAsInteger(PatternVisitId);
        runtime->Open();
        // Without a card nothing is appended, so the card store can stay empty.
        if (!runtime->IsEmpty()) {
            runtime->First();
            appendCopy(*runtime, store);
        }
    };
    try {
        while (!visits.IsEmpty()
               && visits.FieldByName(QStringLiteral("F_HANDLE_ID")).AsInteger() == PatternHandleId) {
            appendCopy(visits, *PatternVisits);
            // No filter is set here: the rows copied are those diseases shows while visits stands
            // on this row.
            for (diseases.First(); !diseases.Eof(); diseases.Next())
                appendCopy(diseases, *PatternDiseases);
            // The row just posted is still current in PatternVisits, so its F_ID names the visit
            // whose services follow.
            services.SetFilter(QStringLiteral("IDV = ")
                               + QString::number(PatternVisits->FieldByName(QStringLiteral("F_ID")).AsInteger()));
            services.SetFiltered(true);
            for (services.First(); !services.Eof(); services.Next())
                appendCopy(services, *PatternServices);
            reopenCard(FcdsDD, kDDCardsSql, *PatternDDCards);
            reopenCard(FcdsMO, kExamCardsSql, *PatternExamCards);
            // The first row ends the copy once it is taken.
            if (visits.RecNo() <= 1)
                break;
            visits.Prior();
        }
    } catch (...) {
        // A failure must not leave the caller's services filtered or the store without its scroll
        // handler. Rows copied so far stay in the store.
        services.SetFiltered(false);
        services.SetFilter(QString());
        attach();
        throw;
    }
    services.SetFiltered(false);
    services.SetFilter(QString());
    attach();
}

// The argument is the child to narrow, not the dataset that scrolled; the handler set in
// CopyToPatternStore passes the diagnoses here and the services to the next method.
void TDatamod::PatternVisitsAfterScroll(ClientDataSet &dataSet)
{
    narrowToVisit(dataSet, *PatternVisits);
}

void TDatamod::PatternVisitsAfterScroll_2(ClientDataSet &dataSet)
{
    narrowToVisit(dataSet, *PatternVisits);
}

// Narrows by m_localPatternVisits instead of the store's visits, and does nothing while that is
// null.
void TDatamod::LocalPatternVisitsAfterScroll(ClientDataSet &dataSet)
{
    if (m_localPatternVisits)
        narrowToVisit(dataSet, *m_localPatternVisits);
}

void TDatamod::LocalPatternVisitsAfterScroll_2(ClientDataSet &dataSet)
{
    if (m_localPatternVisits)
        narrowToVisit(dataSet, *m_localPatternVisits);
}
