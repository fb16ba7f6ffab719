/*
 * Selects a period's outpatient visits and writes a registry record for each one that passes the
 * filters. Body() gives the run frame three callbacks that depend on their order: openSelection()
 * first, then writeRow() for one selected row at a time, then closeSelection(). The first opens
 * cdsRees, reads the patients, diagnoses, constant parameters and referral columns of its visits
 * ahead into tables found by key, and leaves the cursor on the first visit. writeRow() works on
 * the row under that cursor, joins the preloaded rows to it and steps on. finishRecord() numbers
 * the record and keeps the running total in the shared RecordCounter and SharedAmount.
 */
#include "registries/OutpatientRegistry.h"

#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/CurrentRow.h"
#include "platform/dbf/DbfTable.h"
#include "registries/RegistryLayout.h"
#include "registries/ServicesRegistry.h"

#include <algorithm>
#include <stdexcept>

using platform::db::ClientDataSet;
using platform::dbf::DbfTable;

namespace registries {

namespace {

// A missing dataset becomes an exception here, so callers can use the reference without a test. In
// writeRow() that exception costs one visit and a message; in openSelection() it leaves the
// function.
ClientDataSet &component(TDatamod &dm, const char *name)
{
    ClientDataSet *ds = dm.dataSet(QString::fromLatin1(name));
    if (!ds)
        throw std::runtime_error(QStringLiteral("Нет набора данных %1").arg(QString::fromLatin1(name)).toStdString());
    return *ds;
}

// Called for both sdsReestr and cdsRees, which carry the same statement and so need the same seven
// values.
void setParams(ClientDataSet &ds, const RunContext &run, const OutpatientSelectionParams &p)
{
    auto &params = ds.Params();
    params.ParamByName(QStringLiteral("P_DATESTART")).SetAsDate(run.periodStart);
    params.ParamByName(QStringLiteral("P_DATEFINISH")).SetAsDate(run.periodFinish);
    params.ParamByName(QStringLiteral("P_PAYMENT")).SetAsInteger(p.payment);
    params.ParamByName(QStringLiteral("P_SMO1")).SetAsInteger(p.smo1);
    params.ParamByName(QStringLiteral("P_SMO2")).SetAsInteger(p.smo2);
    params.ParamByName(QStringLiteral("P_NG")).SetAsInteger(p.ng);
    params.ParamByName(QStringLiteral("P_VG")).SetAsInteger(p.vg);
}

} // namespace

OutpatientRegistry::OutpatientRegistry(TDatamod &dm, const OutpatientOptions &options) : m_dm(dm)
{
    m_flags.options = options;
    // The kind comes before the service join, which is chosen from it.
    m_flags.kind = OutpatientKind(options);
    m_flags.serviceJoin = ServiceJoinSelection(options, m_flags.kind);
    m_flags.highCostRun = HighCostOutpatientRun(options);
}

OutpatientRegistry::~OutpatientRegistry() = default;

RegistryBody OutpatientRegistry::Body()
{
    RegistryBody body;
    body.kindCode = m_flags.kind;
    body.layout = MainRegistryLayout(3);
    body.openSelection = [this](const RunContext &run) { return openSelection(run); };
    body.writeRow = [this](DbfTable &table, RunContext &run) { writeRow(table, run); };
    body.closeSelection = [this] { closeSelection(); };
    body.emptyMessage = QStringLiteral("Посещений с заданными условиями отбора нет!\r      Реестр не сформирован!");
    // The high-cost registries are written also without visits.
    body.goOnWhenEmpty = m_flags.kind == QLatin1String("a031") || m_flags.kind == QLatin1String("a022");
    // The message goes by the records written, not the visits selected: 50 visits that all fail
    // the filters still give the text for an empty registry.
    body.endMessage = [](const RunContext &) {
        return RecordCounter > 0 ? QStringLiteral("Реестр сформирован!") : QStringLiteral("Реестр пустой!");
    };
    return body;
}

// Returns the number of selected rows, which can exceed the number of records, since the filters
// run later in writeRow(). The steps build on each other: the statement, its parameters, the
// opened rows, the field pointers, and then the keys read through those pointers.
int OutpatientRegistry::openSelection(const RunContext &run)
{
    RegistryKindText = QStringLiteral("амб");
    RegistryServiceJoin = m_flags.serviceJoin;
    m_periodEnd = run.periodFinish;
    const OutpatientSelectionParams params = OutpatientParams(m_flags.options);
    const QString text = OutpatientSelectionText(m_flags.options, m_flags.serviceJoin, m_flags.highCostRun);

    ClientDataSet &source = component(m_dm, "sdsReestr");
    ClientDataSet &rows = component(m_dm, "cdsRees");
    m_rows = &rows;
    m_doctors = nullptr;
    m_reading = std::make_unique<platform::db::TransactionGuard>(m_dm.SQLConnection1);
    if (rows.Active())
        rows.Close();
    // Only the visits' columns that are read: the table has some fifty,
    // and the engine's cost grows with every column it hands over. Those
    // only a referral reads are read for the referrals alone.
    QStringList referralColumns;
    const QStringList visitColumns = visitColumnsRead(referralColumns);
    const QString selection = SelectionOfVisitColumns(text, visitColumns);
    // An unchanged text means the selection still carries the referral columns itself, so nothing
    // has to be read apart for them.
    const bool referralsApart = selection != text;
    source.SetCommandText(selection);
    setParams(source, run, params);
    // The client keeps parameter values of an earlier run: give it this run's.
    rows.SetCommandText(selection);
    setParams(rows, run, params);
    rows.Open();
    // The row's columns the filters read, found once for the whole selection.
    m_columns.patientId = &rows.FieldByName(QStringLiteral("PATIENT_ID"));
    m_columns.idv = &rows.FieldByName(QStringLiteral("IDV"));
    m_columns.doctor = &rows.FieldByName(QStringLiteral("DOCTOR"));
    m_columns.purpose = &rows.FieldByName(QStringLiteral("PURPOSE"));
    m_columns.extrHelp = &rows.FieldByName(QStringLiteral("EXTR_HELP"));
    m_columns.result = &rows.FieldByName(QStringLiteral("RESULT"));
    // KOD is there only in the joined selections; a null pointer is kept otherwise, and writeRow()
    // tests it before reading.
    m_columns.joinedService = rows.FindField(QStringLiteral("KOD"));
    const platform::db::Field *another = rows.FindField(QStringLiteral("ANOTHER"));

    RecordCounter = 0;
    SharedAmount = 0;
    // The positions belong to one file's layout, so finishRecord() has to look them up again for
    // this run's table.
    m_sumField = m_numberField = -1;
    m_totalCents = 0;
    // Built in order of dependence: the pricing takes the queries, and the record keeps a
    // reference to the pricing. closeSelection() drops them in reverse.
    m_queries = std::make_unique<OutpatientQueries>(m_dm);
    m_pricing = std::make_unique<OutpatientPricing>(m_dm, *m_queries, m_flags);
    m_record = std::make_unique<OutpatientRecord>(m_dm, *m_pricing, m_flags, m_periodEnd);

    // What every row looks up, read for the whole selection in a few
    // statements rather than several per row (each key once, ascending).
    QList<int> patients, visits, referrals;
    patients.reserve(rows.RecordCount());
    visits.reserve(rows.RecordCount());
    // This pass only collects keys. A visit joined with several services comes up once per
    // service, so its key is collected repeatedly.
    for (rows.First(); !rows.Eof(); rows.Next()) {
        const platform::db::CurrentRow row(rows);
        patients << row.AsInteger(*m_columns.patientId);
        visits << row.AsInteger(*m_columns.idv);
        if (referralsApart && another && !row.IsNull(*another)
            && ReferralOf(row.AsString(*another).trimmed(), m_flags.options.currentLpuCode) != Referral::None)
            referrals << visits.back();
    }
    // The duplicates must be sorted next to each other before unique() can drop them: 7, 5, 7
    // becomes 5, 7, 7 and then 5, 7.
    for (QList<int> *keys : {&patients, &visits, &referrals}) {
        std::sort(keys->begin(), keys->end());
        keys->erase(std::unique(keys->begin(), keys->end()), keys->end());
    }
    // Only the columns that are read: the patient's row has some ninety.
    preload(m_patients,
            QStringLiteral("select ") + OutpatientPatientColumns() + QStringLiteral(" from PATIENT where %1"),
            patients, "IDP");
    // Several diagnoses: the visit's main one is the case's (the first entered of several).
    m_diagnoses.ranked = true;
    preload(m_diagnoses,
            QStringLiteral("select VISIT_ID, IS_MAIN_IN_VISIT, IDD, ") + OutpatientDiseaseColumns()
                + QStringLiteral(" from DISEASES where %1"),
            visits, "VISIT_ID");
    preload(m_constParams,
            QStringLiteral("select IDP, ") + OutpatientConstParamColumns()
                + QStringLiteral(" from PATIENT_CONST_PARAMS where %1"),
            patients, "IDP");
    // Emptied here because the read below may be skipped, and rows left from before would then be
    // found by key.
    m_referrals = {};
    if (referralsApart && !referralColumns.isEmpty())
        preload(m_referrals,
                QStringLiteral("select IDV, ") + referralColumns.join(QStringLiteral(", "))
                    + QStringLiteral(" from VISITS where %1"),
                referrals, "IDV");
    m_referralsApart = referralsApart;
    m_queries->Preload(visits, patients);
    // The pass over the keys left the cursor at the end; writeRow() expects it on the first visit.
    rows.First();
    return rows.RecordCount();
}

// The visits' columns that the record or the filters read, as the
// database has them (a column it lacks is not asked for, as with "*"):
// those of every visit, and those only a referral reads.
QStringList OutpatientRegistry::visitColumnsRead(QStringList &referral)
{
    const QSet<QString> read = OutpatientReadColumns();
    const QSet<QString> referralOnly = OutpatientReferralColumns();
    QStringList columns;
    referral.clear();
    platform::db::Statement catalogue(m_dm.SQLConnection1,
                                      QStringLiteral("select RDB$FIELD_NAME from RDB$RELATION_FIELDS where "
                                                     "RDB$RELATION_NAME = 'VISITS' order by RDB$FIELD_POSITION"));
    catalogue.execute();
    while (catalogue.fetchRaw()) {
        // The system tables hold names padded with blanks; untrimmed, they would match neither
        // set.
        const QString name = catalogue.rawValue(0).toString().trimmed();
        // Tested first, so a name found in both sets counts as a referral column and stays out of
        // the main selection.
        if (referralOnly.contains(name))
            referral << name;
        else if (read.contains(name))
            columns << name;
    }
    return columns;
}

// Reads the rows of `keys` in several statements and files each under its key. `statement` has %1
// where the key condition goes, and its columns must include `keyColumn`, and for a ranked table
// also IS_MAIN_IN_VISIT and IDD.
void OutpatientRegistry::preload(Preloaded &into, const QString &statement, const QList<int> &keys,
                                 const char *keyColumn)
{
    const QString key = QString::fromLatin1(keyColumn);
    // Must come before any read: slot() gives a place only to keys announced here.
    into.expect(keys);
    auto read = [&](std::unique_ptr<ClientDataSet> set) {
        set->Open();
        const platform::db::Field &k = set->FieldByName(key);
        const platform::db::Field *main = into.ranked ? &set->FieldByName(QStringLiteral("IS_MAIN_IN_VISIT")) : nullptr;
        const platform::db::Field *idd = into.ranked ? &set->FieldByName(QStringLiteral("IDD")) : nullptr;
        for (set->First(); !set->Eof(); set->Next()) {
            const platform::db::CurrentRow current(*set);
            // A range also gives the rows of keys in its gaps: no slot.
            Preloaded::Row *row = into.slot(current.AsInteger(k));
            if (!row)
                continue;
            Preloaded::Row candidate;
            candidate.set = set.get();
            // Only the position is kept, not the values; at() goes back to it, so the dataset has
            // to stay open and in the same order.
            candidate.recNo = set->RecNo();
            // The candidate replaces the whole slot, this mark included. Without it slot() would
            // refuse the key's next row, and a better diagnosis read later would be lost.
            candidate.wanted = true;
            if (into.ranked) {
                if (!current.IsNull(*main))
                    candidate.main = current.AsInteger(*main);
                candidate.idd = current.AsInteger(*idd);
                // An empty optional compares below any value, so a NULL main loses even to 0. Of
                // the rows (main 0, IDD 5), (main 1, IDD 9) and (main 1, IDD 7), the second
                // replaces the first and the third replaces the second.
                const bool better = !row->set || candidate.main > row->main
                                    || (candidate.main == row->main && candidate.idd < row->idd);
                if (better)
                    *row = candidate;
            } else if (!row->set) {
                *row = candidate;
            }
        }
        // The slots hold plain pointers to this dataset, so its ownership moves to `into`. The
        // object itself stays where it is when the vector grows.
        into.sets.push_back(std::move(set));
    };
    auto query = [this](const QString &text) {
        auto set = std::make_unique<ClientDataSet>();
        set->SetConnection(&m_dm.SQLConnection1);
        set->ReadOnly = true;
        set->SetCommandText(text);
        return set;
    };
    // The keys are split into ranges, read with "between", and batches, read with "in". Without
    // ranking, the row kept for a key is the first one met across all these reads.
    const KeyReads plan = PlanKeyReads(keys);
    const QString range = statement.arg(key + QStringLiteral(" between :P_FIRST and :P_LAST"));
    for (const auto &[first, last] : plan.ranges) {
        auto set = query(range);
        set->Params().ParamByName(QStringLiteral("P_FIRST")).SetAsInteger(first);
        set->Params().ParamByName(QStringLiteral("P_LAST")).SetAsInteger(last);
        read(std::move(set));
    }
    const QString list = statement.arg(key + QStringLiteral(" in (%1)").arg(KeyPlaceholders()));
    for (const QList<int> &chunk : plan.batches) {
        auto set = query(list);
        BindKeys(*set, chunk);
        read(std::move(set));
    }
}

// Chooses between the two tables and marks the expected keys. With no keys both stay empty, and
// every later find() gives nullptr.
void OutpatientRegistry::Preloaded::expect(const QList<int> &keys)
{
    dense.clear();
    sparse.clear();
    if (keys.isEmpty())
        return;
    const auto [low, high] = std::minmax_element(keys.cbegin(), keys.cend());
    // Counted in 64 bits, as the distance between two int keys may not fit in an int.
    const qint64 span = qint64(*high) - *low + 1;
    // The table may have four places per key plus 1024. For 1000 keys the limit is 5024: keys from
    // 1 to 5024 go into the dense table, while a highest key of 5025 sends them to the hash.
    if (span <= 4 * qint64(keys.size()) + 1024) {
        first = *low;
        dense.assign(size_t(span), Row());
        for (int key : keys)
            dense[size_t(qint64(key) - first)].wanted = true;
    } else {
        for (int key : keys)
            sparse[key].wanted = true;
    }
}

OutpatientRegistry::Preloaded::Row *OutpatientRegistry::Preloaded::find(int key)
{
    if (!dense.empty()) {
        // With `first` 100 and five places, key 104 is at index 4, while 105 and 99 fall outside
        // and give nullptr. A key in a gap gives an unwanted row without a dataset.
        const qint64 i = qint64(key) - first;
        return i >= 0 && i < qint64(dense.size()) ? &dense[size_t(i)] : nullptr;
    }
    const auto it = sparse.find(key);
    return it != sparse.end() ? &*it : nullptr;
}

OutpatientRegistry::Preloaded::Row *OutpatientRegistry::Preloaded::slot(int key)
{
    Row *row = find(key);
    return row && row->wanted ? row : nullptr;
}

// Moves the cursor of a dataset shared by many keys, so a result holds only until the next call on
// the same table; take what is needed of one key before asking for another.
const ClientDataSet *OutpatientRegistry::Preloaded::at(int key)
{
    const Row *row = find(key);
    if (!row || !row->set)
        return nullptr;
    row->set->SetRecNo(row->recNo);
    return row->set;
}

// Used for the error messages, so it has to work after a failure at any step: without a patient
// row it gives an empty string, and a missing column gives an empty part.
QString OutpatientRegistry::patientName() const
{
    const ClientDataSet *patient = m_patient;
    if (!patient || !patient->Active() || patient->IsEmpty())
        return QString();
    auto part = [patient](const char *column) {
        const platform::db::Field *f = patient->FindField(QString::fromLatin1(column));
        return f ? f->AsString() : QString();
    };
    return part("LAST_NAME") + QLatin1Char(' ') + part("FIRST_NAME") + QLatin1Char(' ') + part("MIDDLE_NAME");
}

// Handles one visit from filter to finished record. An error in the data costs a message, not the
// run: it is caught here, and the cursor moves on all the same.
void OutpatientRegistry::writeRow(DbfTable &table, RunContext &run)
{
    ClientDataSet &rows = *m_rows;
    bool appended = false;
    try {
        // The selection's row stays current until the end.
        const platform::db::CurrentRow visit(rows);
        const int idp = visit.AsInteger(*m_columns.patientId);
        m_patient = m_patients.at(idp);
        if (!m_patient) {
            // Not in the table: the patient's statement gives its empty row.
            ClientDataSet &thisPatient = component(m_dm, "sdsThisPatient");
            // Closed first, because the dataset may still be open on the patient of an earlier
            // visit and the new key takes effect on opening.
            thisPatient.Close();
            thisPatient.Params().ParamByName(QStringLiteral("P_IDP")).SetAsInteger(idp);
            thisPatient.Open();
            m_patient = &thisPatient;
        }
        const ClientDataSet &patient = *m_patient;

        int profession = 0;
        // For such an insurer the doctors' book is not consulted and the profession stays 0, the
        // same value as for a doctor who is not found.
        if (!OtherPaymentInsurer(m_flags.options)) {
            if (!m_doctors)
                m_doctors = &component(m_dm, "cdsDoctor");
            ClientDataSet *doctors = m_doctors;
            if (!doctors->Active())
                doctors->Open();
            const int doctor = visit.AsInteger(*m_columns.doctor);
            profession = m_record->DoctorProfession(*doctors, doctor).value_or(0);
        }
        VisitFacts facts;
        facts.idv = visit.AsInteger(*m_columns.idv);
        facts.profession = profession;
        facts.purpose = visit.AsInteger(*m_columns.purpose);
        facts.extrHelp = visit.AsInteger(*m_columns.extrHelp);
        facts.result = visit.AsInteger(*m_columns.result);
        if (m_columns.joinedService)
            facts.joinedService = visit.AsString(*m_columns.joinedService);
        const ClientDataSet *disease = m_diagnoses.at(facts.idv);
        // Has to precede PatientClinic(), DiagnosisCode() and FillTaken(), which read the rows
        // taken here.
        m_record->TakeRows(visit, rows, patient, disease);
        // A visit that is no referral was not among the keys, so this passes nullptr, and the
        // record then reads from the visit itself.
        if (m_referralsApart)
            m_record->TakeReferral(m_referrals.at(facts.idv));
        if (!patient.IsEmpty()) {
            facts.patientClinic = m_record->PatientClinic();
            facts.patientGynClinic = m_record->PatientGynClinic();
        }
        QString candidate;
        // Both tests come before append(), so a rejected visit leaves no trace in the file.
        // `candidate` receives the service code the filters found and goes on to the filling.
        if (TakeVisit(m_flags, facts, *m_queries, candidate)) {
            if (!m_flags.options.covid || CovidCodeTaken(m_record->DiagnosisCode())) {
                table.append();
                // Set before the filling, which may throw: the record already begun must still
                // reach finishRecord().
                appended = true;
                m_record->FillTaken(table, m_constParams.at(idp), profession, candidate);
            }
        }
    } catch (const std::exception &) {
        Tell(run, platform::ui::informationBox(patientName() + QStringLiteral("\r\n Ошибка в данных")));
    }
    if (appended)
        finishRecord(table, run);
    rows.Next();
}

// A record is numbered and counted also when its filling failed: it is in
// the file, so the numbers stay 1..n and the total is the file's. One the
// file refuses is neither.
void OutpatientRegistry::finishRecord(DbfTable &table, const RunContext &run)
{
    if (m_sumField < 0) {
        // Found once; a layout without them fails by name, as it always did.
        m_sumField = table.fieldIndex(QStringLiteral("FULL_SUM"));
        m_numberField = table.fieldIndex(QStringLiteral("N_ZAP"));
    }
    // Read before the record is posted. A sum that cannot be read counts as 0; otherwise 1234.5
    // gives 123450 cents.
    qint64 cents = 0;
    try {
        cents = (m_sumField >= 0 ? table.asNumeric(m_sumField) : table.asNumeric(QStringLiteral("FULL_SUM")))
                    .rescaled(2)
                    .value;
    } catch (const std::exception &) {
    }
    // Raised before posting, because the number is part of the record. If the file refuses record
    // 42, the count goes back to 41 and the next record becomes 42.
    ++RecordCounter;
    try {
        if (m_numberField >= 0)
            table.setInteger(m_numberField, RecordCounter);
        else
            table.setInteger(QStringLiteral("N_ZAP"), RecordCounter);
    } catch (const std::exception &) {
        Tell(run, platform::ui::informationBox(QStringLiteral("Записей = ") + QString::number(RecordCounter)));
    }
    try {
        table.post();
    } catch (const std::exception &) {
        // Not in the file: neither numbered nor counted in the total.
        table.cancel();
        --RecordCounter;
        Tell(run, platform::ui::informationBox(patientName() + QStringLiteral("\r\n Ошибка в данных")));
        return;
    }
    // Added up in whole cents, so that binary fractions do not pile up over many records: ten sums
    // of 0.10 make exactly 100. The shared amount is worked out afresh from that total each time.
    m_totalCents += cents;
    SharedAmount = double(m_totalCents) / 100.0;
}

// Asks the data module directly instead of through component(), so a missing dataset is skipped
// and the rest is still released. RecordCounter and SharedAmount keep their values.
void OutpatientRegistry::closeSelection()
{
    if (ClientDataSet *rows = m_dm.dataSet(QStringLiteral("cdsRees")); rows && rows->Active())
        rows->Close();
    if (ClientDataSet *source = m_dm.dataSet(QStringLiteral("sdsReestr")); source && source->Active())
        source->Close();
    m_record.reset();
    m_pricing.reset();
    m_queries.reset();
    m_patient = nullptr;
    // These point to fields of the selection closed above and must not outlast it.
    m_columns = {};
    m_patients = {};
    m_diagnoses = {};
    m_constParams = {};
    m_referrals = {};
    // Ends the reading transaction after the datasets that used it are gone. The run has only read
    // through it, so a failed commit is answered with a rollback and not reported.
    if (m_reading) {
        try {
            m_reading->commit();
        } catch (const std::exception &) {
            m_reading->rollback();
        }
        m_reading.reset();
    }
}

} // namespace registries
