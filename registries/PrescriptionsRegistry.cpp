/*
 * Exports the prescriptions of a period to a DBF file and then records the export in RECEPTS. Body
 * returns callbacks that share one State: openSelection fills the row set, beforeRows loads the
 * drugs, writeRow copies one row through fill and moves on, commitWork writes the marks and
 * closeSelection restores the data sets. The marks collected by fill stay in memory until
 * commitWork, so RECEPTS is not updated while rows are being written. The callbacks keep State
 * alive themselves, but State only refers to the data module, which has to outlive them.
 */
#include "registries/PrescriptionsRegistry.h"

#include "core/RegistryRules.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/RowWrite.h"
#include "platform/db/Params.h"
#include "platform/db/Transaction.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/DataSetProvider.h"
#include "platform/dbf/DbfTable.h"
#include "registries/RegistrySteps.h"

#include <QHash>
#include <QVector>

#include <stdexcept>

using platform::db::ClientDataSet;
using platform::dbf::DbfTable;
using namespace Qt::Literals::StringLiterals;

namespace registries {

namespace {

// "between" includes both end days. A null KODLG fails the comparison, so a prescription without a
// privilege code is not selected.
const QString kSelection =
    u"SELECT * from RECEPTS WHERE (inputdate between :P_START and :P_FINISH) and (KODLG<1000)"_s;
// The marks go only onto the prescription as it was read: another
// workstation's export in between stops the whole write-back.
const QString kMarks = u"ID_GUID = :P_GUID, NUMOUT = :P_NUMOUT, STATUS = :P_STATUS, DATEOUT = :P_DATEOUT"_s;
// IS NOT DISTINCT FROM counts null as equal to null. With "=" a prescription not exported before,
// whose marks are null, would match no row and stop the write-back.
const QString kMarkedAsRead = u"ID_RECEPTS = :P_ID AND ID_GUID IS NOT DISTINCT FROM :P_OLD_GUID "
                              "AND NUMOUT IS NOT DISTINCT FROM :P_OLD_NUMOUT"_s;

// An absent value becomes an empty QVariant, which keeps "not set" apart from a stored 0 or an
// empty text.
QVariant orNull(const std::optional<int> &v) { return v ? QVariant(*v) : QVariant(); }
QVariant orNull(const std::optional<QString> &v) { return v ? QVariant(*v) : QVariant(); }

} // namespace

// fill writes the record by these field names, so a renamed field has to change in both places.
QStringList PrescriptionsLayout()
{
    return {
        u"SS;C;14;0"_s,        u"FAM;C;40;0"_s,       u"IM;C;40;0"_s,       u"OT;C;40;0"_s,
        u"W;C;1;0"_s,          u"DR;D;8;0"_s,         u"SN_DOC;C;17;0"_s,   u"C_DOC;N;2;0"_s,
        u"OKATO_REG;N;5;0"_s,  u"MCOD;C;4;0"_s,       u"C_KAT;C;3;0"_s,     u"SN_POL;C;23;0"_s,
        u"C_OGRN;C;15;0"_s,    u"PCOD;C;5;0"_s,       u"DS;C;7;0"_s,        u"SN_LR;C;13;0"_s,
        u"DATE_VR;D;8;0"_s,    u"C_FINL;N;1;0"_s,     u"PR_LR;N;3;0"_s,     u"NOMK_LS;N;13;0"_s,
        u"TYPE_VR;L;1;0"_s,    u"C_MNN;N;13;0"_s,     u"C_TRN;N;13;0"_s,    u"C_LF;N;4;0"_s,
        u"DOZ_LS;C;60;0"_s,    u"KV_ALL;N;7;3"_s,     u"SR_DAY;N;3;0"_s,    u"P_KEK;N;1;0"_s,
        u"FLAG_BK;L;1;0"_s,    u"RECIPEGUID;C;40;0"_s, u"STATRECIPE;N;1;0"_s, u"NUMEXPORT;N;2;0"_s,
        u"DATEEXP;D;8;0"_s,
    };
}

// rightJustified only pads: a code of five digits stays whole and makes the name one character
// longer.
QString PrescriptionsFileName(int currentLpuCode, const QDate &today)
{
    return u"RVR"_s + QString::number(currentLpuCode).rightJustified(4, u'0') + u'_'
           + today.toString(u"yyyyMMdd"_s) + u".DBF"_s;
}

int FinancingSource(int kodlg, const QString &mkb)
{
    // The diagnoses of the high-cost nosologies, compared exactly.
    static const QStringList funded = {
        u"C92.1"_s, u"C88.0"_s, u"C90.0"_s, u"C82"_s,   u"C83.0"_s, u"C83.1"_s, u"C83.3"_s, u"C83.4"_s,
        u"C83.8"_s, u"C83.9"_s, u"E84"_s,   u"C85"_s,   u"C91.1"_s, u"D66"_s,   u"D67"_s,   u"D68.0"_s,
        u"G35"_s,   u"G35.0"_s, u"E23.0"_s, u"E75.5"_s, u"Z94.0"_s, u"Z94.1"_s, u"Z94.4"_s, u"Z94.8"_s,
    };
    // The tests overwrite one another in order. Code 950 gives 2 and 998 gives 5, but 998 with
    // diagnosis G35 ends as 3. Code 996 itself still gives 2, and C82.1 is not matched by the
    // entry C82.
    int source = kodlg < 900 ? 1 : 2;
    if (kodlg > 996)
        source = 5;
    if (funded.contains(mkb))
        source = 3;
    return source;
}

// Only two-digit codes are padded: 83 becomes "083", while 7 stays "7" and 901 stays "901".
QString PrivilegeCategory(int kodlg)
{
    const QString code = QString::number(kodlg);
    return code.size() == 2 ? u'0' + code : code;
}

QString PrescriptionSnils(const QString &snils)
{
    const QString s = snils.trimmed();
    if (s.startsWith(u'-'))
        return QString();
    // Takes the first eleven characters, drops the separator at index 11 and adds the last two
    // digits: "123-456-789-01" becomes "123-456-789 01". An empty number comes out as a single
    // space.
    return s.left(11) + u' ' + s.mid(12, 2);
}

std::optional<int> PrescriptionDocCode(const QString &documentName)
{
    if (documentName.isEmpty())
        return std::nullopt;
    if (documentName == u"паспорт"_s)
        return 2;
    if (documentName == u"св-во о рожд."_s)
        return 4;
    if (documentName == u"военный билет"_s)
        return 5;
    // The names above are compared exactly, including case, so any other spelling ends up here as
    // well.
    return 98;
}

// Computes the marks without storing them. A first export turns three nulls into a new GUID, count
// 0 and status 1; the next one keeps the GUID and the status and raises the count to 1. The count
// is set in every result, which fill relies on when it reads it without a test.
ExportMarks NextExportMarks(const ExportMarks &stored)
{
    ExportMarks next = stored;
    if (!next.guid)
        next.guid = NewGuidString();
    next.numout = stored.numout ? *stored.numout + 1 : 0;
    if (!stored.status && next.numout == 0)
        next.status = 1;
    return next;
}

// The working data of one registry object, shared by the callbacks that Body hands out. The
// options are copied in, while the data module is held by reference.
struct PrescriptionsRegistry::State
{
    State(TDatamod &dm, const PrescriptionsOptions &o) : dm(dm), options(o) {}

    TDatamod &dm;
    PrescriptionsOptions options;
    struct Drug
    {
        // Kept as variants so that a null code stays null and fill can leave its field unset.
        QVariant mnn, trn, lf;
        QString dose;
    };
    // Keyed by KOD_MINISTRY, the value that DRUG_KOD of a prescription is matched with.
    QHash<qint64, Drug> drugs;
    struct Mark
    {
        // `before` identifies the row as it was read, and `after` holds the values to be stored.
        int id = 0;
        ExportMarks before, after;
    };
    // One entry for each record filled, emptied when a selection opens or closes and after a
    // successful commit.
    QVector<Mark> marks;

    void readDrugs();
    void fill(DbfTable &t, const ClientDataSet &recept, const ClientDataSet &patient);
    void applyMarks();
};

// Copies the drug data set into a hash once for the run, so that fill finds a drug by its code
// without scanning the data set for each prescription.
void PrescriptionsRegistry::State::readDrugs()
{
    drugs.clear();
    ClientDataSet &d = RegistryDataSet(dm, u"cdsDrugs"_s);
    if (!d.Active())
        d.Open();
    for (d.First(); !d.Eof(); d.Next()) {
        const qint64 kod = d.FieldByName(u"KOD_MINISTRY"_s).AsLargeInt();
        // When a code occurs more than once, the first row in data set order is kept.
        if (!drugs.contains(kod))
            drugs.insert(kod, {d.FieldByName(u"C_MNN"_s).Value(), d.FieldByName(u"C_TRN"_s).Value(),
                               d.FieldByName(u"C_LF"_s).Value(), d.FieldByName(u"DOSE_NAME_RUSSIAN"_s).AsString()});
    }
    d.First();
}

// Fills the record that writeRow has just appended, and queues the prescription's mark. Posting is
// left to writeRow.
void PrescriptionsRegistry::State::fill(DbfTable &t, const ClientDataSet &recept, const ClientDataSet &patient)
{
    const auto r = [&recept](const char16_t *c) -> const platform::db::Field & {
        return recept.FieldByName(QString::fromUtf16(c));
    };
    const auto p = [&patient](const char16_t *c) -> const platform::db::Field & {
        return patient.FieldByName(QString::fromUtf16(c));
    };
    const int kodlg = r(u"KODLG").AsInteger();

    t.setString(u"SS"_s, PrescriptionSnils(p(u"SNILS_KOD").AsString()));
    t.setString(u"FAM"_s, p(u"LAST_NAME").AsString());
    t.setString(u"IM"_s, p(u"FIRST_NAME").AsString());
    t.setString(u"OT"_s, p(u"MIDDLE_NAME").AsString());
    // Any text other than "Мужской", an empty one included, gives "Ж".
    t.setString(u"W"_s, p(u"GENDER").AsString() == u"Мужской"_s ? u"М"_s : u"Ж"_s);
    t.setDate(u"DR"_s, p(u"BIRTHDAY").AsDate());
    const QString series = p(u"DOCUMENT_SERIA_NAME").AsString();
    const QString number = p(u"DOCUMENT_NUMBER").AsString();
    // With both parts empty the field is left alone; otherwise a lone space would be written.
    if (!series.isEmpty() || !number.isEmpty())
        t.setString(u"SN_DOC"_s, series + u' ' + number);
    if (const auto doc = PrescriptionDocCode(p(u"DOCUMENT_NAME").AsString()))
        t.setInteger(u"C_DOC"_s, *doc);
    const qint64 region = p(u"REGION_KOD").AsLargeInt();
    if (region >= 1169000000 || region == 68)
        t.setInteger(u"OKATO_REG"_s, 69000);
    // The hospital code takes precedence; the current clinic's code stands in when it is zero or
    // negative.
    t.setString(u"MCOD"_s,
                QString::number(options.hospitalLpuCode > 0 ? options.hospitalLpuCode : options.currentLpuCode));
    t.setString(u"C_KAT"_s, PrivilegeCategory(kodlg));
    t.setString(u"SN_POL"_s, p(u"POLICY_SERIA").AsString() + u' ' + p(u"POLICY_NUM").AsString());
    t.setString(u"C_OGRN"_s, options.clinicShortName);
    t.setString(u"PCOD"_s, r(u"KODVR").AsString());
    const QString mkb = r(u"MKB_KOD").AsString();
    t.setString(u"DS"_s, mkb);
    t.setString(u"SN_LR"_s, r(u"RECEPT_SERIA").AsString().toUpper() + u' ' + r(u"RECEPT_NUMBER").AsString());
    t.setDate(u"DATE_VR"_s, r(u"RECEPT_DATE").AsDate());
    t.setInteger(u"C_FINL"_s, FinancingSource(kodlg, mkb));
    // Only a null means 100 per cent; a stored 0 stays 0. The defaults of SR_DAY and P_KEK work
    // the same way.
    t.setInteger(u"PR_LR"_s, r(u"PROC_LG").IsNull() ? 100 : r(u"PROC_LG").AsInteger());
    t.setInteger(u"NOMK_LS"_s, r(u"DRUG_KOD").AsLargeInt());
    t.setBool(u"TYPE_VR"_s, false);
    // The null test keeps a prescription without a drug code from matching a drug by whatever
    // number a null reads as. A code missing from the hash leaves the drug fields unset without
    // stopping the export.
    if (const auto it = drugs.constFind(r(u"DRUG_KOD").AsLargeInt()); !r(u"DRUG_KOD").IsNull() && it != drugs.constEnd()) {
        if (!it->mnn.isNull())
            t.setInteger(u"C_MNN"_s, it->mnn.toLongLong());
        if (!it->trn.isNull())
            t.setInteger(u"C_TRN"_s, it->trn.toLongLong());
        if (!it->lf.isNull())
            t.setInteger(u"C_LF"_s, it->lf.toLongLong());
        t.setString(u"DOZ_LS"_s, it->dose);
    }
    const int quantity = r(u"QUANTITY").AsInteger();
    // A quantity of 0 is exported as 1.
    t.setInteger(u"KV_ALL"_s, quantity != 0 ? quantity : 1);
    t.setInteger(u"SR_DAY"_s, r(u"SROK").IsNull() ? 30 : r(u"SROK").AsInteger());
    t.setInteger(u"P_KEK"_s, r(u"HAVE_PR").IsNull() ? 0 : r(u"HAVE_PR").AsInteger());
    t.setBool(u"FLAG_BK"_s, r(u"KOMISS").AsInteger() == 1);

    // The old marks are taken from the row as selected, with nulls kept, because applyMarks
    // compares them with the database later.
    Mark mark;
    mark.id = r(u"ID_RECEPTS").AsInteger();
    if (!r(u"ID_GUID").IsNull())
        mark.before.guid = r(u"ID_GUID").AsString();
    if (!r(u"NUMOUT").IsNull())
        mark.before.numout = r(u"NUMOUT").AsInteger();
    if (!r(u"STATUS").IsNull())
        mark.before.status = r(u"STATUS").AsInteger();
    mark.after = NextExportMarks(mark.before);
    marks.append(mark);

    // The file carries the new marks before the database does, so a prescription exported for the
    // first time shows NUMEXPORT 0 here and gets the same 0 in RECEPTS.
    t.setString(u"RECIPEGUID"_s, mark.after.guid.value_or(QString()));
    if (mark.after.status)
        t.setInteger(u"STATRECIPE"_s, *mark.after.status);
    t.setInteger(u"NUMEXPORT"_s, *mark.after.numout);
    t.setDate(u"DATEEXP"_s, options.today);
}

// Writes the queued marks in one transaction. Each update must hit exactly one row; any other
// count means the row no longer has the marks it was read with, or is gone, and the exception
// leaves before commit.
void PrescriptionsRegistry::State::applyMarks()
{
    if (marks.isEmpty())
        return;
    platform::db::TransactionGuard work(dm.SQLConnection1);
    for (const Mark &m : marks) {
        platform::db::Params values;
        values.set(u"P_GUID"_s, orNull(m.after.guid));
        values.set(u"P_NUMOUT"_s, orNull(m.after.numout));
        values.set(u"P_STATUS"_s, orNull(m.after.status));
        values.set(u"P_DATEOUT"_s, options.today);
        values.set(u"P_ID"_s, m.id);
        values.set(u"P_OLD_GUID"_s, orNull(m.before.guid));
        values.set(u"P_OLD_NUMOUT"_s, orNull(m.before.numout));
        // The export marks are the registry run's own; the prescription
        // window does not edit them.
        if (platform::db::writeDerived(dm.SQLConnection1, u"RECEPTS"_s, kMarks, kMarkedAsRead, values,
                                       "a registry run marks the prescriptions it exported")
            != 1)
            throw std::runtime_error(QStringLiteral("Рецепт %1 изменён другим пользователем во время формирования "
                                                    "реестра; отметки о выгрузке не сохранены.")
                                         .arg(m.id)
                                         .toStdString());
    }
    work.commit();
    // Emptied only after the commit, so a second call finds nothing to write and does not raise
    // the counts again.
    marks.clear();
}

PrescriptionsRegistry::PrescriptionsRegistry(TDatamod &dm, const PrescriptionsOptions &options)
    : m_state(std::make_shared<State>(dm, options))
{
}

PrescriptionsRegistry::~PrescriptionsRegistry() = default;

RegistryBody PrescriptionsRegistry::Body()
{
    RegistryBody body;
    // The callbacks capture this copy of the pointer and not `this`, so State lives as long as any
    // of them does.
    auto state = m_state;
    body.layout = PrescriptionsLayout();
    body.ownFileName = [state](const RunContext &) {
        return PrescriptionsFileName(state->options.currentLpuCode, state->options.today);
    };
    body.emptyMessage = u"Рецептов с заданными условиями отбора нет!\r      Реестр не сформирован!"_s;

    body.openSelection = [state](const RunContext &run) {
        RegistryKindText.clear();
        RecordCounter = 0;
        state->marks.clear();
        ClientDataSet &source = RegistryDataSet(state->dm, u"sdsReeLR"_s);
        ClientDataSet &rows = RegistryDataSet(state->dm, u"cdsRees"_s);
        // Both data sets are closed before their text and parameters change, and opened afresh for
        // this period.
        if (rows.Active())
            rows.Close();
        source.Close();
        const auto bind = [&](ClientDataSet &ds) {
            ds.SetCommandText(kSelection);
            ds.Params().ParamByName(u"P_START"_s).SetAsDate(run.periodStart);
            ds.Params().ParamByName(u"P_FINISH"_s).SetAsDate(run.periodFinish);
        };
        // The source and the row set receive the same text and the same period.
        bind(source);
        bind(rows);
        // The rows come through the registries' provider from this source.
        if (DataSetProvider *provider = state->dm.provider(u"dspRees"_s))
            provider->SetDataSet(&source);
        // The provider has to point at the source before this, since opening fetches the rows
        // through it.
        rows.Open();
        rows.First();
        // This counts the selected rows, before writeRow leaves out the federal or regional ones.
        // RecordCounter counts only those written, so it can be smaller.
        return rows.RecordCount();
    };

    body.beforeRows = [state](const RunContext &) {
        state->readDrugs();
        return true;
    };

    body.writeRow = [state](DbfTable &table, RunContext &) {
        ClientDataSet &rows = RegistryDataSet(state->dm, u"cdsRees"_s);
        const int kodlg = rows.FieldByName(u"KODLG"_s).AsInteger();
        // Code 899 follows the federal option and 900 the regional one.
        const bool wanted = kodlg < 900 ? state->options.federal : state->options.regional;
        if (wanted) {
            ClientDataSet &patient = RegistryDataSet(state->dm, u"sdsThisPatient"_s);
            // Closed and reopened for each exported row, so that the patient belongs to the new
            // P_IDP.
            patient.Close();
            patient.Params().ParamByName(u"P_IDP"_s).SetAsInteger(rows.FieldByName(u"PATIENT_ID"_s).AsInteger());
            patient.Open();
            table.append();
            state->fill(table, rows, patient);
            table.post();
            ++RecordCounter;
        }
        // Stands outside the condition because a skipped row has to be passed as well; otherwise
        // the run would stay on it.
        rows.Next();
    };

    // The marks reach the database only once the file is whole under its name.
    body.commitWork = [state] { state->applyMarks(); };

    body.closeSelection = [state] {
        TDatamod &dm = state->dm;
        // Data sets that the module does not have are passed over.
        for (const QString &name : {u"cdsRees"_s, u"sdsReeLR"_s, u"cdsDrugs"_s, u"sdsThisPatient"_s})
            if (ClientDataSet *ds = dm.dataSet(name))
                ds->Close();
        // The other registries read through the provider from sdsReestr.
        if (DataSetProvider *provider = dm.provider(u"dspRees"_s))
            provider->SetDataSet(dm.dataSet(u"sdsReestr"_s));
        // Marks that were not committed are dropped here, so a later run cannot write them.
        state->marks.clear();
    };
    return body;
}

} // namespace registries
