/*
 * Turns the services of a period into one registry file, or appends a clinic's dialysis services
 * to a file that already holds visits. The free functions are the rules: from the options they
 * give the file kind, the SQL text, two insurer parameters and the skip decision. ServicesRegistry
 * hands them to the run as callbacks of a RegistryBody. OpenSelection must come before WriteRow,
 * which writes or skips the current row and moves to the next. One transaction spans the rows:
 * Commit keeps it, while CloseSelection rolls back what is left and restores the dataset text it
 * changed.
 */
#include "registries/ServicesRegistry.h"

#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/Transaction.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/CurrentRow.h"
#include "platform/dbf/DbfTable.h"
#include "registries/OutpatientPricing.h"
#include "registries/OutpatientRules.h"
#include "registries/RegistryLayout.h"
#include "registries/RegistrySteps.h"

#include <QDir>
#include <QSet>

#include <stdexcept>

using platform::db::ClientDataSet;
using platform::dbf::DbfTable;
using namespace Qt::Literals::StringLiterals;

namespace registries {

namespace {

const QString kSelection = u"select T1.*,T2.*  from SERVICES T1 inner join PATIENT T2 on (T2.IDP = T1.PATIENT_ID) "
                           u"where (T1.DATE_INPUT between :P_DATESTART and :P_DATEFINISH)"_s;
const QString kNoInsurer = u"Не задан код СМО"_s;

// The statement with just the columns the run reads in place of the
// tables' all.
QString selectingReadColumns(const QString &text)
{
    // The prefix ends in a space and mid(size - 1) starts at that space, so the column list stays
    // apart from what follows. A text with another beginning comes back unchanged.
    static const QLatin1String all("select T1.*,T2.* ");
    if (!text.startsWith(all))
        return text;
    return u"select "_s + ServiceRecord::SelectedColumns() + text.mid(all.size() - 1);
}

bool oneOf(int value, std::initializer_list<int> set)
{
    for (int v : set)
        if (v == value)
            return true;
    return false;
}

bool dialysisClinic(int hospitalLpuCode) { return oneOf(hospitalLpuCode, {327, 173, 452, 432}); }

// Both forms use the same two parameters, so OpenSelection can bind them without asking which one
// it got. With inog both bounds must be exceeded: 100 and 100 take the insurers from 101 up.
// Otherwise either value matches: 12 and 7 take both insurers.
QString insurerFilter(const ServicesOptions &o)
{
    return o.inog ? u" AND (T1.SMO > :P_SMO1 and T1.SMO >:P_SMO2)"_s : u" AND ((T1.SMO = :P_SMO1) or (T1.SMO = :P_SMO2))"_s;
}

} // namespace

// The insurer is tested first, so mode 10 without one is refused for that reason even when no
// monitoring file is chosen either.
std::optional<QString> ServicesRefusal(const ServicesOptions &o)
{
    if (o.insurer.trimmed().isEmpty() && !o.inog)
        return kNoInsurer;
    if (o.mode == 10 && !o.ch221 && !o.ch212 && !o.ch251 && !o.ch252)
        return u"Не выбран ни один файл мониторинга ПЦР"_s;
    return std::nullopt;
}

// Later tests overwrite earlier ones, so their order is the precedence. Mode 5 without boxes gives
// a021; inog with mrt and diag starts as a052 and ends as a152. Mode 10 with ch221 and ch251 gives
// a251. Modes other than 5 and 10 give an empty kind.
QString ServicesKind(const ServicesOptions &o)
{
    QString kind;
    if (o.mode == 10) {
        if (o.ch221)
            kind = u"a221"_s;
        if (o.ch212)
            kind = u"a212"_s;
        if (o.ch251)
            kind = u"a251"_s;
        if (o.ch252)
            kind = u"a252"_s;
        return kind;
    }
    if (o.mode != 5)
        return kind;
    if (o.inog)
        kind = o.mrt ? u"a052"_s : u"a012"_s;
    else
        kind = o.mrt ? u"a081"_s : u"a021"_s;
    if (!o.inog && o.extNeprik)
        kind = u"a091"_s;
    if (o.plav)
        kind = u"a101"_s;
    if (o.diag)
        kind = o.inog ? u"a152"_s : u"a151"_s;
    if (o.diag181)
        kind = u"a181"_s;
    return kind;
}

QString ServicesSelectionText(const ServicesOptions &o, const QString &kind)
{
    QString text = kSelection;
    if (o.mode == 10) {
        text += u" and (T1.KOD LIKE '%A26.08.008.003%'"_s;
        // The IS NULL branch is needed because NAPR_TYPE<>2 is not true for a null in SQL, so rows
        // without a type would drop out. Either branch closes the parenthesis opened with the KOD
        // condition.
        if (kind == QLatin1String("a221") || kind == QLatin1String("a212"))
            text += u") and (((T1.NAPR_TYPE<>2) and (T1.NAPR_TYPE<>11)) or (T1.NAPR_TYPE IS NULL))"_s;
        else
            text += u") and (T1.NAPR_TYPE=11)"_s;
        text += u" and (T1.PAYMENT=1)"_s;
        return text + insurerFilter(o);
    }
    // Each box below replaces the whole condition instead of adding to it, so with several ticked
    // the last one tested decides: diag with plav selects by the rules of plav alone.
    QString rest;
    if (o.mrt)
        rest = u" and not (T1.KODVR between 5800 and 5900)  and (T1.P_DIRECT=1) and (T1.NAPR_TYPE=2) and (T1.PAYMENT=1)"_s;
    else
        rest = u" and not (T1.KODVR between 5800 and 5900)  and (T1.P_DIRECT=1) and (((T1.NAPR_TYPE<>2) and "
               u"(T1.NAPR_TYPE<>11)) or (T1.NAPR_TYPE IS NULL)) and (T1.PAYMENT=1)"_s;
    if (o.diag)
        rest = u" and not (T1.KODVR between 5800 and 5900) and ((T1.A181 is null) or (T1.A181=0))  and "
               u"(T1.P_DIRECT=1) and (T1.NAPR_TYPE=11) and (T1.PAYMENT=1)"_s;
    if (o.diag181)
        rest = u" and (T1.A181=1) "_s;
    if (o.plav)
        rest = u" and (T1.KODVR between 5800 and 5900)  and (T1.P_DIRECT=1) and ((T1.NAPR_TYPE<>2) or "
               u"(T1.NAPR_TYPE IS NULL)) and (T1.PAYMENT=1)"_s;
    if (o.extNeprik)
        rest = u" and not (T1.KODVR between 5800 and 5900)  and T1.KODVR IN (select KOD from doctors where "
               u"KOD_PROFESSION in (39,52)) and (T1.P_DIRECT=-1) and (T1.NAPR_TYPE<>2) and (T1.PAYMENT=1)"_s;
    // Insurer 98 pays for every service of the period.
    if (o.insurer.trimmed() == QLatin1String("98"))
        rest.clear();
    // The period and the insurer filter still apply when rest has been emptied.
    return text + rest + insurerFilter(o);
}

// Clinic 452 takes the first four codes and 432 all five, so the order of the list matters. The
// quotes make the result ready for an SQL IN list.
QString DialysisCodeList(int hospitalLpuCode)
{
    QStringList codes{u"A18.05.011"_s, u"A18.05.002.001"_s, u"A18.30.001"_s, u"A18.30.001.002"_s, u"A18.30.001.003"_s};
    if (hospitalLpuCode == 452)
        codes = codes.mid(0, 4);
    else if (hospitalLpuCode != 432)
        return QString();
    for (QString &c : codes)
        c = QLatin1Char('\'') + c + QLatin1Char('\'');
    return codes.join(QLatin1Char(','));
}

QString DialysisSelectionText(const ServicesOptions &o)
{
    // An empty code list would give IN (), which is not valid SQL; AppendDialysisServices tests
    // the list before it asks for this text.
    return kSelection + u" and (T1.PAYMENT=1 and T1.KOD IN ("_s + DialysisCodeList(o.hospitalLpuCode) + u"))"_s
           + insurerFilter(o);
}

// Insurer 5 gives 5 and 5, and 12 gives 12 and 7. An empty one gives 100 and 100 for the > filter
// or, in the dialysis append without inog, 0 and 99 for the = filter. OpenSelection calls this
// before it begins the transaction, so a code that throws leaves none open.
std::pair<int, int> ServicesInsurerParams(const ServicesOptions &o, bool dialysis)
{
    const QString code = o.insurer.trimmed();
    if (code.isEmpty()) {
        if (dialysis && !o.inog)
            return {0, 99};
        return {100, 100};
    }
    bool ok = false;
    const int smo = code.toInt(&ok);
    if (!ok)
        throw std::runtime_error(QStringLiteral("Неверный код СМО «%1»").arg(code).toStdString());
    // The services recorded under insurer 7 go with insurer 12.
    return {smo, code == QLatin1String("12") ? 7 : smo};
}

bool ServiceSkipped(const ServicesOptions &o, const QString &kind, const ServiceFacts &row)
{
    const int clinic = o.currentLpuCode;
    // Insurer 98 is exempt here as in the selection, where the conditions of the boxes are dropped
    // for it.
    if (o.extNeprik && o.insurer.trimmed() != QLatin1String("98")) {
        // The emergency women's-consultation care of patients not attached here.
        if (row.profession != 127 && row.gynClinic == clinic)
            return true;
        // Profession 0, a row without a doctor, passes this test but not the one above: such a row
        // is skipped when its GIN_HOSP_KOD is the current clinic.
        if (!oneOf(row.profession, {39, 52, 127, 97, 98, 0}) && row.patientClinic == clinic)
            return true;
        if (row.code.size() < 5)
            return true;
        if (clinic == 34 && row.patientClinic == 270)
            return true;
    }
    // These clinics bill the dialysis with their high-cost outpatient file.
    if ((kind == QLatin1String("a021") || kind == QLatin1String("a012")) && dialysisClinic(o.hospitalLpuCode)) {
        // An empty list, as clinic 327 has, leaves all rows in.
        const QString list = DialysisCodeList(o.hospitalLpuCode);
        if (!list.isEmpty() && list.contains(row.code))
            return true;
    }
    // Without the covid option the diagnosis is not looked at; with it only rows whose MKB passes
    // CovidCodeTaken stay.
    return o.covid && !CovidCodeTaken(row.mkb);
}

// ---- The run ------------------------------------------------------------------------

ServicesRegistry::ServicesRegistry(TDatamod &dm, const ServicesOptions &options)
    : m_dm(dm), m_options(options), m_kind(ServicesKind(options))
{
}

// Covers a run that ended without its closing callback.
ServicesRegistry::~ServicesRegistry() { CloseSelection(); }

// The callbacks read m_options and m_kind through this object when the run calls them.
// RegistryKindText is shared state and is set as the body is made, not when the run starts.
RegistryBody ServicesRegistry::Body()
{
    RegistryKindText = u"взр"_s;
    RegistryBody body;
    body.kindCode = m_kind;
    body.layout = MainRegistryLayout(m_options.mode);
    body.openSelection = [this](const RunContext &run) {
        return OpenSelection(ServicesSelectionText(m_options, m_kind), run, false);
    };
    body.writeRow = [this](DbfTable &table, RunContext &run) { WriteRow(table, run); };
    body.closeSelection = [this] { CloseSelection(); };
    body.emptyMessage = u"Услуг с заданными условиями отбора нет!\r    Реестр не сформирован!"_s;
    // The weekly monitoring sends its file also when it is empty.
    body.goOnWhenEmpty = m_options.mode == 10;
    // endMessage gets no table, so the record count is kept here while the table is at hand.
    body.afterRows = [this](DbfTable &table, RunContext &, RunProgress &) { m_fileRecords = table.recordCount(); };
    // The prices written back ("Тариф") stand only with a whole file.
    body.commitWork = [this] { Commit(); };
    body.endMessage = [this](const RunContext &run) {
        QString text = m_fileRecords > 0 ? u"Реестр услуг сформирован!"_s : u"Реестр пустой!"_s;
        // The weekly monitoring's file is sent by hand: say where it is.
        if (m_options.mode == 10)
            text += u"\rФайл: "_s + QDir::toNativeSeparators(QDir(run.folder).absoluteFilePath(run.fileName));
        return text;
    };
    return body;
}

// Prepares all that WriteRow relies on: the record writer, the column pointers, the doctor and the
// constant parameters. It leaves the cursor on the first row.
int ServicesRegistry::OpenSelection(const QString &text, const RunContext &run, bool dialysis)
{
    ClientDataSet &source = RegistryDataSet(m_dm, u"sdsReestr"_s);
    ClientDataSet &rows = RegistryDataSet(m_dm, u"cdsRees"_s);
    // Saved once, before the text is changed: a second opening would otherwise take this run's own
    // statement for the original.
    if (!dialysis && !m_textSaved) {
        m_savedText = source.CommandText();
        m_textSaved = true;
    }
    const std::pair<int, int> insurers = ServicesInsurerParams(m_options, dialysis);
    m_rows = &rows;
    // Taken before any row is read, so that the amounts Fill writes back fall under it.
    m_work = std::make_unique<platform::db::TransactionGuard>(m_dm.SQLConnection1);
    if (rows.Active())
        rows.Close();
    const QString selection = selectingReadColumns(text);
    const auto bind = [&](ClientDataSet &ds) {
        ds.SetCommandText(selection);
        auto &params = ds.Params();
        params.ParamByName(u"P_DATESTART"_s).SetAsDate(run.periodStart);
        params.ParamByName(u"P_DATEFINISH"_s).SetAsDate(run.periodFinish);
        params.ParamByName(u"P_SMO1"_s).SetAsInteger(insurers.first);
        params.ParamByName(u"P_SMO2"_s).SetAsInteger(insurers.second);
    };
    bind(source);
    // The client keeps the parameter values of an earlier run: give it this run's.
    bind(rows);
    rows.Open();

    if (!dialysis) {
        SharedAmount = 0;
        RecordCounter = 0;
    }
    ServiceRunValues values;
    values.clinic4 = run.clinic4;
    values.periodFinish = run.periodFinish;
    values.extNeprik = m_options.extNeprik;
    values.inog = m_options.inog;
    values.writeBack = !dialysis && m_options.mode == 5 && m_options.tarif;
    values.currentLpuCode = m_options.currentLpuCode;
    values.hospitalLpuCode = m_options.hospitalLpuCode;
    m_record = std::make_unique<ServiceRecord>(m_dm, values);
    m_record->UseSelection(rows);
    // Forgets the OKATO of an earlier selection, by which a first row without a doctor would
    // otherwise be priced.
    m_doctor = ServiceDoctor();
    // The columns the skip rules read, found once for the whole selection.
    m_columns.kodvr = &rows.FieldByName(u"KODVR"_s);
    m_columns.code = &rows.FieldByName(u"KOD"_s);
    m_columns.mkb = &rows.FieldByName(u"MKB"_s);
    m_columns.patientClinic = &rows.FieldByName(u"MY_HOSPITAL_KOD"_s);
    m_columns.gynClinic = &rows.FieldByName(u"GIN_HOSP_KOD"_s);
    m_columns.patient = &rows.FieldByName(u"PATIENT_ID"_s);

    // The patients' constant parameters, read for the whole selection in a
    // few statements rather than one per record.
    QList<int> patients;
    // The set only tests for repeats, while the list keeps the keys to ask for: a patient with
    // five services is in it once.
    QSet<int> seen;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        const int idp = m_columns.patient->AsInteger();
        if (!seen.contains(idp)) {
            seen.insert(idp);
            patients << idp;
        }
    }
    const QString statement = u"select * from PATIENT_CONST_PARAMS where IDP in (%1)"_s.arg(KeyPlaceholders());
    for (const QList<int> &batch : KeyBatches(patients)) {
        auto set = std::make_unique<ClientDataSet>();
        set->SetConnection(&m_dm.SQLConnection1);
        set->ReadOnly = true;
        set->SetCommandText(statement);
        BindKeys(*set, batch);
        set->Open();
        for (set->First(); !set->Eof(); set->Next()) {
            const int idp = set->FieldByName(u"IDP"_s).AsInteger();
            // The first row of a patient wins when the table holds several. The map keeps a bare
            // pointer to the set and the number of the row; the set itself goes into m_constSets,
            // where the unique_ptr keeps its address valid as the vector grows.
            if (!m_constRows.contains(idp))
                m_constRows.insert(idp, {set.get(), set->RecNo()});
        }
        m_constSets.push_back(std::move(set));
    }
    // The pass above ran to the end, while WriteRow works from wherever the cursor stands.
    rows.First();
    return rows.RecordCount();
}

// Moves the cursor of the batch's set to the patient's row and returns that set. The result
// therefore holds only until the next call, which may move the same cursor. A patient without a
// row gives nullptr.
const ClientDataSet *ServicesRegistry::constParams(int idp) const
{
    const auto it = m_constRows.constFind(idp);
    if (it == m_constRows.constEnd())
        return nullptr;
    it->first->SetRecNo(it->second);
    return it->first;
}

// Used while an error is being reported, so a column that is not there gives an empty part in
// place of another error.
QString ServicesRegistry::patientName() const
{
    auto part = [this](const QString &column) {
        const platform::db::Field *f = m_rows ? m_rows->FindField(column) : nullptr;
        return f ? f->AsString() : QString();
    };
    return part(u"LAST_NAME"_s) + QLatin1Char(' ') + part(u"FIRST_NAME"_s) + QLatin1Char(' ') + part(u"MIDDLE_NAME"_s);
}

void ServicesRegistry::WriteRow(DbfTable &table, const RunContext &run)
{
    ClientDataSet &rows = *m_rows;
    // The doctor's OKATO prices the service: a row without a doctor keeps
    // that of the last doctor found.
    const platform::db::CurrentRow row(rows);
    // Looked up before the skip rules, which need the profession. A skipped row therefore still
    // leaves its doctor's OKATO to the rows after it.
    if (const auto found = m_record->Doctor(row.AsInteger(*m_columns.kodvr)))
        m_doctor = *found;
    else
        m_doctor.profession = 0;

    ServiceFacts facts;
    facts.code = row.AsString(*m_columns.code);
    facts.mkb = row.AsString(*m_columns.mkb);
    facts.profession = m_doctor.profession;
    facts.patientClinic = row.AsInteger(*m_columns.patientClinic);
    facts.gynClinic = row.AsInteger(*m_columns.gynClinic);
    if (!ServiceSkipped(m_options, m_kind, facts)) {
        const int patient = row.AsInteger(*m_columns.patient);
        // The record is posted even when Fill fails, so one bad row costs a message and an
        // incomplete record, not the whole run.
        table.append();
        try {
            m_record->Fill(table, rows, constParams(patient), m_doctor);
        } catch (const std::exception &) {
            Tell(run, platform::ui::informationBox(patientName() + u"\r\n Ошибка в данных"_s));
        }
        table.post();
    }
    // Done for a skipped row too: the dialysis loop makes one call per selected row and relies on
    // each call moving one on.
    rows.Next();
}

// Dropping the guard after the commit leaves CloseSelection nothing to roll back. Without an open
// transaction the call does nothing.
void ServicesRegistry::Commit()
{
    if (m_work) {
        m_work->commit();
        m_work.reset();
    }
}

void ServicesRegistry::CloseSelection()
{
    // Nothing was opened, or all is closed already. A repeated call, such as the destructor's,
    // thus leaves cdsRees alone when something else has opened it since.
    if (!m_rows && !m_textSaved && !m_work)
        return;
    if (ClientDataSet *rows = m_dm.dataSet(u"cdsRees"_s); rows && rows->Active())
        rows->Close();
    if (ClientDataSet *source = m_dm.dataSet(u"sdsReestr"_s)) {
        if (source->Active())
            source->Close();
        if (m_textSaved) {
            source->SetCommandText(m_savedText);
            m_textSaved = false;
        }
    }
    m_record.reset();
    // The map points into the sets, so it is emptied before they are destroyed.
    m_constRows.clear();
    m_constSets.clear();
    m_rows = nullptr;
    // Still set only when Commit did not finish, so the amounts of a run that broke off are
    // undone.
    if (m_work) {
        m_work->rollback();
        m_work.reset();
    }
}

// ---- The dialysis append ---------------------------------------------------------------

void AppendDialysisServices(TDatamod &dm, RegistryBody &body, const ServicesOptions &options)
{
    // Shared ownership, since the callbacks stay in body after this function has returned.
    auto services = std::make_shared<ServicesRegistry>(dm, options);
    auto fileRecords = std::make_shared<int>(0);
    // The visits' selection is done with before the services take cdsRees.
    auto closeVisits = std::make_shared<std::function<void()>>(body.closeSelection);
    // Runs the visits' own closing once, whether their rows went through or the run broke off
    // before. The function is taken out and cleared before it is called, so an error inside it
    // does not lead to a second try.
    const auto visitsDone = [closeVisits] {
        if (*closeVisits) {
            const auto close = std::move(*closeVisits);
            *closeVisits = nullptr;
            close();
        }
    };
    body.afterRows = [services, fileRecords, visitsDone, options](DbfTable &table, RunContext &run,
                                                                   RunProgress &progress) {
        visitsDone();
        // Clinics 327 and 173 have no dialysis list: nothing to append.
        if (!DialysisCodeList(options.hospitalLpuCode).isEmpty()) {
            const int rows = services->OpenSelection(DialysisSelectionText(options), run, true);
            progress.Start(rows);
            for (int i = 0; i < rows; ++i) {
                services->WriteRow(table, run);
                progress.Step();
            }
            // Committed here because body.commitWork is left as the visits set it.
            services->Commit();
        }
        *fileRecords = table.recordCount();
    };
    // After a full run visitsDone has nothing left to do here; after a break among the visits it
    // closes their selection first.
    body.closeSelection = [services, visitsDone] {
        visitsDone();
        services->CloseSelection();
    };
    // The count is that of the whole table, visits included, so the file is called empty only when
    // neither part wrote a record.
    body.endMessage = [fileRecords](const RunContext &) {
        return *fileRecords > 0 ? u"Реестр услуг сформирован!"_s : u"Реестр пустой!"_s;
    };
}

} // namespace registries
