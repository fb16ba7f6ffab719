/*
 * Selects hospital stays by period, department, payment and insurer, and writes the ones that pass
 * its filters as records of a DBF table. StartHospitalRegistry goes first: it validates the
 * options, marks the admission departments and finds the code the constructor takes. Body then
 * wires the run's callbacks: openSelection loads the rows, beforeRows builds the grouping, pricing
 * and record objects, writeRow handles the current row and steps to the next. afterEnd needs the
 * pricing object, and commitWork needs the open transaction, so both have to run before
 * closeSelection, which releases the one and rolls back the other. Shared datasets of the data
 * module and global counters carry state between these steps.
 */
#include "registries/HospitalRegistry.h"

#include "core/KsgGrouping.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/Params.h"
#include "platform/db/Transaction.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/DataSetProvider.h"
#include "platform/dbf/DbfTable.h"
#include "registries/RegistryLayout.h"

#include <stdexcept>

using platform::db::ClientDataSet;
using platform::dbf::DbfTable;

namespace registries {

namespace {

// Relies on PL_BOLN=1 being stored in OTDEL already, which StartHospitalRegistry sees to. It has
// no P_O1 and P_O2, so openSelection leaves those unset for it.
const QString kSelectAdmission = QStringLiteral(
    "select * from STACIONAR T1 inner join patient T2 on (t1.idp=t2.idp) where (PERIOD_R between :P_DATESTART AND "
    ":P_DATEFINISH) AND (OTDEL IN (select KOD from OTDEL where PL_BOLN=1))  AND (HELPKIND between :P_HK1 and :P_HK2) "
    "AND (VIDFIN between :P_VIDFIN1 and :P_VIDFIN2)");
// Department, help kind and payment are ranges, so one text serves both a single code (both ends
// equal) and no restriction (the widest range).
const QString kSelectStays = QStringLiteral(
    "select * from STACIONAR T1 inner join patient T2 on (t1.idp=t2.idp) where (PERIOD_R between :P_DATESTART AND "
    ":P_DATEFINISH) AND (OTDEL between :P_O1 and :P_O2)  AND (HELPKIND between :P_HK1 and :P_HK2) AND (VIDFIN "
    "between :P_VIDFIN1 and :P_VIDFIN2)");
const QString kSelectHighTech = QStringLiteral(
    "select * from STACIONAR T1 inner join patient T2 on (t1.idp=t2.idp) where (IDVMP>0) and (PERIOD_R between "
    ":P_DATESTART AND :P_DATEFINISH) AND (OTDEL between :P_O1 and :P_O2)  AND (HELPKIND between :P_HK1 and :P_HK2) "
    "AND (VIDFIN between :P_VIDFIN1 and :P_VIDFIN2)");
// The positions' own query, put back by closeSelection after the run has borrowed that dataset for
// the bed profiles.
const QString kPositions = QStringLiteral("select * from DOLG");
const QString kBedProfiles = QStringLiteral("SELECT * FROM  PROFILK");
const QString kEarlierStay =
    QStringLiteral("select MKB_MAIN FROM STACIONAR where OTDEL=:P_Pere and HISTORY_NUM=:P_HIST");
// The diagnoses that make a shorter pregnancy-pathology stay a group of its own.
const QStringList kPathologyDiagnoses = {"O14.1", "O34.2", "O36.3", "O36.4", "O42.2"};

// Must stay equal to the literal PL_BOLN=1 in kSelectAdmission, or the selection and the filter in
// writeStay would disagree on what an admission department is.
constexpr int kAdmissionMark = 1;
constexpr int kPregnancyPathologyMark = 32;

// Turns a missing dataset into an exception naming it, so callers can use the reference without a
// null check.
ClientDataSet &component(TDatamod &dm, const char *name)
{
    ClientDataSet *ds = dm.dataSet(QString::fromLatin1(name));
    if (!ds)
        throw std::runtime_error(QStringLiteral("Нет набора данных %1").arg(QString::fromLatin1(name)).toStdString());
    return *ds;
}

ClientDataSet &opened(TDatamod &dm, const char *name)
{
    ClientDataSet &ds = component(dm, name);
    if (!ds.Active())
        ds.Open();
    return ds;
}

// Accepts surrounding spaces, so " 12 " gives 12, but throws on blank or non-numeric text. Callers
// for which blank means "no restriction" have to test for that first.
int codeOf(const QString &text, const QString &what)
{
    bool ok = false;
    const int code = text.trimmed().toInt(&ok);
    if (!ok)
        throw std::runtime_error(QStringLiteral("%1 «%2» не является числом").arg(what, text.trimmed()).toStdString());
    return code;
}

// The department's mark PL_BOLN, 0 when it is not in the book.
int departmentMark(TDatamod &dm, int department)
{
    ClientDataSet &departments = opened(dm, "cdsOtdel");
    // Locate moves the cursor of the shared department dataset, so no caller may depend on its
    // position across this call.
    if (departments.IsEmpty() || !departments.Locate(QStringLiteral("KOD"), department))
        return 0;
    return departments.FieldByName(QStringLiteral("PL_BOLN")).AsInteger();
}

} // namespace

QString HospitalKindCode(const HospitalOptions &o)
{
    // High technology outranks the kind of help: a high-tech day hospital in the region gets c041,
    // not c031.
    if (o.highTech)
        return o.outOfRegion ? QStringLiteral("c042") : QStringLiteral("c041");
    switch (o.kind) {
    case DayHospital: return o.outOfRegion ? QStringLiteral("c022") : QStringLiteral("c031");
    case AdmissionRoom: return o.outOfRegion ? QStringLiteral("a062") : QStringLiteral("a111");
    default: return o.outOfRegion ? QStringLiteral("c012") : QStringLiteral("c021");
    }
}

// Gives month and two-digit year as four characters: March 2024 becomes "324" and then "0324",
// December 2024 is "1224". As text these sort by month first, so a range of them is meaningful
// only inside one year.
QString PeriodText(const QDate &month)
{
    return (QString::number(month.month()) + QString::number(month.year() % 100).rightJustified(2, QLatin1Char('0')))
        .rightJustified(4, QLatin1Char('0'));
}

QString HospitalSelectionText(const HospitalOptions &o)
{
    // High technology is tested first, so a high-tech registry of admission rooms uses the
    // department range. openSelection repeats this choice when it fills P_O1 and P_O2, and the two
    // must change together.
    QString text = o.highTech ? kSelectHighTech : (o.kind == AdmissionRoom ? kSelectAdmission : kSelectStays);
    // Both parameters get the same bound, 100, in openSelection, so the doubled condition amounts
    // to SMO > 100.
    if (o.outOfRegion)
        text += QStringLiteral(" AND (SMO > :P_SMO1 and SMO >:P_SMO2)");
    else if (!o.insurer.trimmed().isEmpty())
        text += QStringLiteral(" AND ((SMO = :P_SMO1) or (SMO = :P_SMO2))");
    return text;
}

// Returns a message when the run can't start and nullopt when it can. The department marks are
// applied before the kind of help is checked, so they persist even if that check refuses the run.
std::optional<platform::ui::Message> StartHospitalRegistry(TDatamod &dm, const HospitalOptions &o,
                                                           int &admissionDepartment)
{
    RegistryKindText = QStringLiteral("ста");
    // Period bounds are compared as MMYY text: "1123" to "0224" would be an empty range, since
    // "11" sorts after "02".
    if (o.periodStart.year() != o.periodFinish.year())
        return platform::ui::informationBox(QStringLiteral("Год должен быть один и тот же!"));

    // The departments named as admission rooms are marked as such.
    ClientDataSet &departments = component(dm, "cdsOtdel");
    // The marking is done only when this call is the one that opens the dataset; if it is already
    // open, the pass is skipped.
    if (!departments.Active()) {
        departments.Open();
        for (departments.First(); !departments.Eof(); departments.Next()) {
            // Only departments with a zero mark are changed, so one that carries another mark,
            // such as 32, keeps it even if its name matches.
            if (!departments.FieldByName(QStringLiteral("NAME")).AsString().toUpper().contains(QStringLiteral("ПРИЕМ"))
                || departments.FieldByName(QStringLiteral("PL_BOLN")).AsInteger() != 0)
                continue;
            departments.Edit();
            departments.FieldByName(QStringLiteral("PL_BOLN")).SetAsInteger(kAdmissionMark);
            departments.Post();
            // ApplyUpdates returns the number of failed updates. The pending change is cancelled
            // so that it doesn't linger in the shared dataset after the exception.
            if (departments.ApplyUpdates(0) > 0) {
                departments.CancelUpdates();
                throw std::runtime_error(
                    QStringLiteral("Не удалось отметить приемное отделение «%1»")
                        .arg(departments.FieldByName(QStringLiteral("NAME")).AsString())
                        .toStdString());
            }
        }
        departments.First();
    }

    platform::db::Params like;
    like.append(QStringLiteral("%ПРИЕМ%"));
    // With no matching name the scalar converts to 0. If several departments match, the query has
    // no ordering to decide which one is taken.
    admissionDepartment =
        dm.SQLConnection1.scalar(QStringLiteral("select KOD from OTDEL where UPPER(NAME) LIKE ?"), like).toInt();
    if (HospitalLpuCode == 33 || CurrentLpuCode == 33)
        admissionDepartment = 11;

    if (o.kind == NoHospitalKind)
        return platform::ui::informationBox(QStringLiteral("Не задан вид помощи"));
    return std::nullopt;
}

HospitalRegistry::HospitalRegistry(TDatamod &dm, const HospitalOptions &options, int admissionDepartment)
    : m_dm(dm), m_options(options), m_admissionDepartment(admissionDepartment)
{
}

HospitalRegistry::~HospitalRegistry() = default;

// The callbacks capture this registry by pointer, so it must outlive the returned body.
RegistryBody HospitalRegistry::Body()
{
    RegistryBody body;
    body.kindCode = HospitalKindCode(m_options);
    body.layout = MainRegistryLayout(7);
    body.emptyMessage = QStringLiteral("Госпитализаций с заданными условиями отбора нет!\r      Реестр не сформирован!");
    body.openSelection = [this](const RunContext &run) { return openSelection(run); };
    body.beforeRows = [this](const RunContext &run) { return beforeRows(run); };
    body.writeRow = [this](DbfTable &table, RunContext &run) { writeRow(table, run); };
    body.closeSelection = [this] { closeSelection(); };
    body.endMessage = [](const RunContext &) { return QStringLiteral("Реестр по стационару сформирован!"); };
    body.afterEnd = [this](const RunContext &run) { afterEnd(run); };
    // Does nothing unless storeBack opened a transaction. Resetting the guard after the commit
    // keeps closeSelection from rolling it back.
    body.commitWork = [this] {
        if (m_storing) {
            m_storing->commit();
            m_storing.reset();
        }
    };
    return body;
}

// Returns the number of selected rows and leaves the client dataset on the first one, where
// writeRow begins.
int HospitalRegistry::openSelection(const RunContext &run)
{
    const HospitalOptions &o = m_options;
    const QString text = HospitalSelectionText(o);
    ClientDataSet &source = component(m_dm, "sdsReestr");
    ClientDataSet &rows = component(m_dm, "cdsRees");
    if (rows.Active())
        rows.Close();
    if (source.Active())
        source.Close();
    // Opened before any row is read, so that the whole run is committed or rolled back as one
    // unit.
    if (o.storeBack)
        m_storing = std::make_unique<platform::db::TransactionGuard>(m_dm.SQLConnection1);

    platform::db::Params values;
    values.set(QStringLiteral("P_DATESTART"), PeriodText(o.periodStart));
    values.set(QStringLiteral("P_DATEFINISH"), PeriodText(o.periodFinish));
    if (o.highTech || o.kind != AdmissionRoom) {
        // The high-tech registry of admission rooms takes every department.
        const bool all = o.department.trimmed().isEmpty() || o.kind == AdmissionRoom;
        const int department = all ? 0 : codeOf(o.department, QStringLiteral("Код отделения"));
        values.set(QStringLiteral("P_O1"), all ? 0 : department);
        values.set(QStringLiteral("P_O2"), all ? 9999 : department);
    }
    // A day hospital takes help kinds 2 to 99, anything else exactly 1.
    values.set(QStringLiteral("P_HK1"), o.kind == DayHospital ? 2 : 1);
    values.set(QStringLiteral("P_HK2"), o.kind == DayHospital ? 99 : 1);
    const bool anyPayment = o.payment.trimmed().isEmpty();
    const int payment = anyPayment ? 0 : codeOf(o.payment, QStringLiteral("Вид финансирования"));
    values.set(QStringLiteral("P_VIDFIN1"), anyPayment ? 0 : payment);
    values.set(QStringLiteral("P_VIDFIN2"), anyPayment ? 99 : payment);
    if (!run.insurer.isEmpty()) {
        const int smo = codeOf(run.insurer, QStringLiteral("Код СМО"));
        values.set(QStringLiteral("P_SMO1"), smo);
        // Insurer "12" also collects the stays of code 7; any other code fills both parameters
        // with itself, which makes the OR in the query a plain equality.
        values.set(QStringLiteral("P_SMO2"), run.insurer == QLatin1String("12") ? 7 : smo);
    } else if (o.outOfRegion) {
        values.set(QStringLiteral("P_SMO1"), 100);
        values.set(QStringLiteral("P_SMO2"), 100);
    }

    // The client keeps parameter values of an earlier run: give it this run's.
    for (ClientDataSet *ds : {&source, &rows}) {
        ds->SetCommandText(text);
        for (int i = 0; i < ds->Params().Count(); ++i) {
            auto &param = ds->Params()[i];
            // The period bounds are the only text values; sent as integers they would lose the
            // leading zero of "0324" and no longer compare with PERIOD_R.
            const QVariant v = values.value(param.Name);
            if (v.typeId() == QMetaType::QString)
                param.SetAsString(v.toString());
            else
                param.SetAsInteger(v.toInt());
        }
    }
    // The provider must point at this source before rows opens, because the client dataset gets
    // its rows through it.
    if (DataSetProvider *provider = m_dm.provider(QStringLiteral("dspRees")))
        provider->SetDataSet(&source);
    rows.Open();
    rows.First();
    return rows.RecordCount();
}

// Returning false means the user declined to go on without a group book. Any answer other than Yes
// counts as a refusal, and nothing has been built or reset by then.
bool HospitalRegistry::beforeRows(const RunContext &run)
{
    // Without the group books a stay keeps its department tariff.
    const struct
    {
        const char *table;
        const char *question;
    } books[] = {
        {"KSG", "Справочник КСГ не загружен. Продолжить формирование реестра без KSG?"},
        {"KSGSPR", "Таблица тарифов и коэффициентов КСГ не загружена. Продолжить формирование реестра без KSG?"},
    };
    for (const auto &book : books) {
        const bool empty =
            m_dm.SQLConnection1.query(QStringLiteral("select first 1 * from %1").arg(QString::fromLatin1(book.table)))
                .rows.isEmpty();
        if (empty
            && Tell(run, platform::ui::questionBox(QString::fromUtf8(book.question), platform::ui::kConfirmCaption,
                                                   platform::ui::MessageButton::No))
                   != platform::ui::MessageButton::Yes)
            return false;
    }

    // The bed profiles are read through the positions' dataset for the run.
    if (DataSetProvider *positions = m_dm.provider(QStringLiteral("FdspDolg")); positions && positions->DataSet()) {
        m_bedProfiles = m_dm.dataSet(QStringLiteral("FcdsDolg"));
        if (m_bedProfiles) {
            // The client is closed before the query beneath it is swapped and reopened afterwards,
            // so it holds bed profiles rather than positions.
            m_bedProfiles->Close();
            positions->DataSet()->Close();
            positions->DataSet()->SetCommandText(kBedProfiles);
            m_bedProfiles->Open();
        }
    }

    // Built in dependency order: the pricing uses the grouping, and the record keeps a reference
    // to the pricing. m_bedProfiles may still be null here.
    m_ksg = std::make_unique<KsgGrouping>(m_dm.SQLConnection1);
    m_pricing = std::make_unique<HospitalPricing>(m_dm, *m_ksg);
    m_record = std::make_unique<HospitalRecord>(m_dm, *m_pricing, m_bedProfiles, m_options.storeBack);
    SharedAmount = 0;
    RecordCounter = 0;
    m_antimicrobialState = 0;
    return true;
}

// Returns 1 for the pathology stay itself when it ended in a transfer, 2 for the stay that
// followed one, and 0 otherwise. If both apply, 2 wins because it is assigned last.
int HospitalRegistry::doubleGroupMark(const ClientDataSet &stay)
{
    auto integer = [&stay](const char *column) { return stay.FieldByName(QString::fromLatin1(column)).AsInteger(); };
    const int bedDays = integer("BED_DAYS");
    int mark = 0;
    // Six bed days qualify with any diagnosis, two to five only with a listed one: 3 days with
    // O14.1 give mark 1, 3 days with another diagnosis don't.
    if (departmentMark(m_dm, integer("OTDEL")) == kPregnancyPathologyMark
        && (bedDays >= 6
            || (bedDays >= 2 && kPathologyDiagnoses.contains(stay.FieldByName(QStringLiteral("MKB_MAIN")).AsString())))
        && integer("RESULT") == 19)
        mark = 1;
    const platform::db::Field &from = stay.FieldByName(QStringLiteral("OTDFROM"));
    if (!from.IsNull() && departmentMark(m_dm, from.AsInteger()) == kPregnancyPathologyMark) {
        // Days spent before this stay: a TOTAL_DLIT of 10 with 4 bed days leaves 6, enough for
        // mark 2 without looking at the diagnosis.
        const int before = integer("TOTAL_DLIT") - bedDays;
        if (before >= 6) {
            mark = 2;
        } else if (before >= 2 && before <= 5) {
            platform::db::Params p;
            // For 2 to 5 earlier days the diagnosis that counts is the earlier stay's, found by
            // its department and the same history number. If none is found the text is empty and
            // the mark is unchanged.
            p.set(QStringLiteral("P_Pere"), from.AsInteger());
            p.set(QStringLiteral("P_HIST"), stay.FieldByName(QStringLiteral("HISTORY_NUM")).AsString());
            const QString earlier = m_dm.SQLConnection1.scalar(kEarlierStay, p).toString();
            if (kPathologyDiagnoses.contains(earlier))
                mark = 2;
        }
    }
    return mark;
}

// Returns false when the stay is filtered out, in which case nothing has been appended. Once the
// filters are passed, a record is posted even if filling it fails.
bool HospitalRegistry::writeStay(DbfTable &table, const RunContext &run)
{
    ClientDataSet &stay = component(m_dm, "cdsRees");
    auto text = [&stay](const char *column) { return stay.FieldByName(QString::fromLatin1(column)).AsString(); };
    if (!text("CODVMP").isEmpty() && !m_options.highTech)
        return false;
    StayMarks marks;
    marks.doubleGroupMark = doubleGroupMark(stay);
    marks.admission = departmentMark(m_dm, stay.FieldByName(QStringLiteral("OTDEL")).AsInteger()) == kAdmissionMark;
    marks.admissionDepartment = m_admissionDepartment;
    if (marks.admission && (m_options.kind == DayAndNight || m_options.kind == DayHospital))
        return false;
    SettlementPeriod = text("PERIOD_R");
    // Because the selection compares MMYY text, "0124" to "0324" also lets in "0223". Comparing
    // the last two characters with the run's year drops such rows.
    if (SettlementPeriod.mid(2, 2) != run.periodFinish.toString(QStringLiteral("yy")))
        return false;
    // A transfer inside the hospital: the hospitalisation is reported once,
    // by its last stay.
    if (stay.FieldByName(QStringLiteral("RESULT")).AsInteger() == 19 && marks.doubleGroupMark == 0)
        return false;

    ClientDataSet &patient = component(m_dm, "sdsThisPatient");
    ClientDataSet &constParams = component(m_dm, "cdsPatientConstParams");
    // An antimicrobial case is written twice, each record a pass of its own.
    for (int pass = 0; pass < 2; ++pass) {
        table.append();
        try {
            const int idp = stay.FieldByName(QStringLiteral("IDP")).AsInteger();
            // The datasets are closed and reopened so that they load the rows for this stay's IDP
            // instead of keeping the previous patient's.
            patient.Close();
            patient.Params().ParamByName(QStringLiteral("P_IDP")).SetAsInteger(idp);
            patient.Open();
            constParams.Close();
            constParams.Params()[0].SetAsInteger(idp);
            constParams.Open();
            m_record->Fill(table, stay, patient, constParams.IsEmpty() ? nullptr : &constParams, marks,
                           m_antimicrobialState,
                           [&run](const QString &text) { Tell(run, platform::ui::informationBox(text)); });
            // When Fill leaves state 1, KSGDUB becomes 1 and the loop makes a second record. When
            // it leaves 2, KSGDUB becomes 2 and the state returns to 0, which ends the pair.
            if (m_antimicrobialState > 0) {
                table.setInteger(QStringLiteral("KSGDUB"), m_antimicrobialState);
                if (m_antimicrobialState == 2)
                    m_antimicrobialState = 0;
            }
        } catch (const std::exception &) {
            // The name is read from the half-filled record, and that read may itself fail, in
            // which case the message carries only the IDP.
            QString name;
            try {
                name = table.asString(QStringLiteral("NAME_1"));
            } catch (const std::exception &) {
            }
            Tell(run, platform::ui::informationBox(QStringLiteral("Ошибка в данных ") + name + QLatin1Char(' ')
                                                   + text("IDP")));
            // Clearing the state ends the loop after this record, so a failed first record gets no
            // second one.
            m_antimicrobialState = 0;
        }
        // A record cut short is still numbered: the file's numbers stay 1..n.
        if (!m_record->Numbered()) {
            ++RecordCounter;
            try {
                table.setInteger(QStringLiteral("N_ZAP"), RecordCounter);
            } catch (const std::exception &) {
            }
        }
        table.post();
        if (m_antimicrobialState != 1)
            break;
    }
    // Never more than the two records of one stay.
    if (m_antimicrobialState == 1)
        m_antimicrobialState = 0;
    return true;
}

void HospitalRegistry::writeRow(DbfTable &table, RunContext &run)
{
    ClientDataSet &stays = component(m_dm, "cdsRees");
    try {
        writeStay(table, run);
    } catch (const std::exception &) {
        // A stay that failed before its record: reported, and the run goes on.
        m_antimicrobialState = 0;
        Tell(run, platform::ui::informationBox(QStringLiteral("Ошибка в данных  ")
                                               + stays.FieldByName(QStringLiteral("IDP")).AsString()));
    }
    // Outside the try block, so a stay that was skipped or failed is stepped over just like a
    // written one.
    stays.Next();
}

void HospitalRegistry::afterEnd(const RunContext &run)
{
    // The pricing object is missing if beforeRows stopped the run, and then there is nothing to
    // report.
    if (!m_pricing || m_pricing->RefusedYears().isEmpty())
        return;
    QStringList lines;
    for (const QString &year : m_pricing->RefusedYears())
        lines << KsgYearNotSupported(year).message();
    Tell(run, platform::ui::informationBox(lines.join(QLatin1Char('\n'))));
}

// Copes with a run that stopped early: each dataset, provider and transaction is checked before it
// is touched.
void HospitalRegistry::closeSelection()
{
    if (ClientDataSet *rows = m_dm.dataSet(QStringLiteral("cdsRees")); rows && rows->Active())
        rows->Close();
    if (ClientDataSet *source = m_dm.dataSet(QStringLiteral("sdsReestr")); source && source->Active())
        source->Close();
    if (DataSetProvider *positions = m_dm.provider(QStringLiteral("FdspDolg")); positions && positions->DataSet()) {
        if (m_bedProfiles)
            m_bedProfiles->Close();
        positions->DataSet()->Close();
        positions->DataSet()->SetCommandText(kPositions);
    }
    // Released in the reverse of the order in beforeRows, so no object outlives one it refers to.
    m_record.reset();
    m_pricing.reset();
    m_ksg.reset();
    if (m_storing) {
        // A guard still present here means commitWork never completed, so the changes stored
        // during the run are undone.
        m_storing->rollback();
        m_storing.reset();
    }
}

} // namespace registries
