/*
 * Carries a hospital stay from a new row to its stored, cancelled or deleted state. AppendStay
 * fills a row with defaults and a proposed case history number; CheckStay returns the first
 * refusal or none; WriteStay then numbers the stay, applies the related datasets, creates the
 * continuation of a transfer and marks the patient, all in one transaction. The proposed number
 * and the accepted duplicate are remembered between these calls and decide whether a number is
 * drawn, checked or asked about. When a save or a deletion fails, the datasets' change logs are
 * put back, so the card and the database still agree.
 */
#include "hospital/HospitalStayRoutines.h"

#include "core/CurrentPatient.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "core/routines/NumberSeries.h"
#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/RowWrite.h"
#include "platform/db/Transaction.h"
#include "platform/db/dataset/ChangeLogs.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/DataSetProvider.h"
#include "platform/db/dataset/IndexDef.h"
#include "platform/db/dataset/StoredProc.h"
#include "platform/db/dataset/ApplyChanges.h"
#include "platform/db/dataset/GuardedApply.h"
#include "platform/db/ExceptionText.h"

#include <QScopeGuard>

#include <functional>

namespace hospital {

using platform::db::ClientDataSet;
using platform::db::DataSetState;
using platform::db::Field;
using platform::db::Params;

namespace {

const QString kSaveSentence = QStringLiteral("Ошибка при сохранении госпитализации");
const QString kDeleteSentence = QStringLiteral("Ошибка при удалении госпитализации");
const QString kDiseasesIndex = QStringLiteral("DISEASES_IND");

QString text(const ClientDataSet &ds, const char *field)
{
    return ds.FieldByName(QString::fromLatin1(field)).AsString();
}

bool isNull(const ClientDataSet &ds, const char *field)
{
    return ds.FieldByName(QString::fromLatin1(field)).IsNull();
}

// Text made of spaces counts as blank here, which isNull would let pass.
bool blank(const ClientDataSet &ds, const char *field)
{
    return text(ds, field).trimmed().isEmpty();
}

QDate date(const ClientDataSet &ds, const char *field)
{
    return ds.FieldByName(QString::fromLatin1(field)).AsDate();
}

Field &field(ClientDataSet &ds, const char *name)
{
    return ds.FieldByName(QString::fromLatin1(name));
}

// The overload for the patient's row reads a value and cannot write one; changes to the patient go
// through ShownPatientEdit.
PatientValue field(const ShownPatientRow &patient, const char *name)
{
    return patient.FieldByName(QString::fromLatin1(name));
}

// A refusal: what the card says (caption "Ошибка"), then where the focus goes.
std::optional<StayRefusal> refuse(const QString &message, const QString &focus, StayPage page = StayPage::Unchanged,
                                  bool errorIcon = false)
{
    return StayRefusal{focus, page, message, errorIcon};
}

QString dayText(const QDate &d)
{
    return d.toString(QStringLiteral("dd.MM.yyyy"));
}

// A parameter by position: on the client dataset when it has it, else on
// its provider's source.
void setParamAt(TDatamod &dm, ClientDataSet &ds, int index, const QVariant &value)
{
    // The index is checked against the count first; when neither the dataset nor its source has
    // that many parameters, nothing is set.
    if (ds.Params().Count() > index) {
        ds.Params()[index].Value = value;
        return;
    }
    if (DataSetProvider *p = dm.ProviderOf(&ds); p && p->DataSet() && p->DataSet()->Params().Count() > index)
        p->DataSet()->Params()[index].Value = value;
}

// The dataset is closed before the values are set, since they take effect at the next opening.
// Pending changes have to be applied or given up before the call.
void reopen(TDatamod &dm, ClientDataSet &ds, std::initializer_list<std::pair<int, QVariant>> params)
{
    ds.Close();
    for (const auto &[index, value] : params)
        setParamAt(dm, ds, index, value);
    ds.Open();
}

// A closed or unchanged dataset is passed over. A failure throws, which makes the caller roll back
// its whole transaction.
void applyIfChanged(ClientDataSet &ds)
{
    if (ds.Active() && ds.ChangeCount() > 0)
        platform::db::applyChangesOrThrow(ds);
}

} // namespace

HospitalStayRoutines::HospitalStayRoutines(TDatamod &dm) : m_dm(dm) {}

ClientDataSet &HospitalStayRoutines::Stays() const
{
    return *m_dm.PatientData(m_dm.dataSet(QStringLiteral("FcdsStac")));
}
ClientDataSet &HospitalStayRoutines::Operations() const { return *m_dm.dataSet(QStringLiteral("FcdsStacOper")); }
ClientDataSet &HospitalStayRoutines::Complications() const
{
    return *m_dm.dataSet(QStringLiteral("FcdsStacOperDiffs"));
}
ClientDataSet &HospitalStayRoutines::Oncology() const { return *m_dm.dataSet(QStringLiteral("FcdsStacServ")); }
ClientDataSet &HospitalStayRoutines::Intolerance() const
{
    return *m_dm.dataSet(QStringLiteral("FcdsDrugIntolerance"));
}
ClientDataSet &HospitalStayRoutines::Covid() const { return *m_dm.dataSet(QStringLiteral("FcdsCov")); }

// ---- Small rules ------------------------------------------------------------

bool HospitalStayRoutines::IsTraumaDiagnosis(const QString &mkb)
{
    // In ICD-10 the letters S and T head the chapter of injuries and poisonings. The test wants
    // the Latin capital letter.
    const QString code = mkb.trimmed();
    return code.startsWith(QLatin1Char('S')) || code.startsWith(QLatin1Char('T'));
}

QString HospitalStayRoutines::IcdCode(const QString &text)
{
    // One trailing point is dropped, so "J18." becomes "J18" and a lone "." becomes empty, which
    // the checks then treat as not entered.
    QString code = text.trimmed();
    if (code.endsWith(QLatin1Char('.')))
        code.chop(1);
    return code;
}

// Month and year in two digits each: a discharge on 5 March 2024 gives "0324".
QString HospitalStayRoutines::SettlementPeriodOf(const QDate &discharge)
{
    return QStringLiteral("%1%2")
        .arg(discharge.month(), 2, 10, QLatin1Char('0'))
        .arg(discharge.year() % 100, 2, 10, QLatin1Char('0'));
}

// The second member is the unit: 0 days, 1 months, 2 years. 20 days give 20 days, 200 give 6
// months and 800 give 2 years. The limits are set so that neither months nor years come out as 0:
// 32 days make 1 month and 367 make 1 year. The order of the two dates does not matter.
std::optional<StayAge> HospitalStayRoutines::AgeAtDate(const QDate &birthday, const QDate &date)
{
    if (!birthday.isValid() || !date.isValid())
        return std::nullopt;
    const qint64 days = qAbs(birthday.daysTo(date));
    if (days <= 31)
        return StayAge{int(days), 0};
    if (days > 366)
        return StayAge{int(double(days) / 365.25), 2};
    return StayAge{int(double(days) / 30.4375), 1};
}

namespace {

const QString kHistorySeries = QStringLiteral("HISTORY_NUM");
const QString kDuplicateHistoryQuestion =
    QStringLiteral("Госпитализация с таким номером истории болезни уже есть! Сохранить?");

// The largest whole case history number stored, read once when the series'
// row is first made. Compared as numbers: a text maximum would take "99"
// over "100".
qint64 storedHistoryLargest(platform::db::Connection &c)
{
    // No stored number, or none above 0, starts the series from 0.
    const QVariant max = c.scalar(QStringLiteral("select max(%1) from STACIONAR")
                                      .arg(routines::StoredSeriesNumber(QStringLiteral("HISTORY_NUM"), kHistorySeries)));
    return max.isNull() || max.toLongLong() < 1 ? 0 : max.toLongLong();
}

} // namespace

// Takes the next number for good, so it belongs inside the transaction that stores the stay, as
// numberStay calls it.
qint64 HospitalStayRoutines::DrawHistoryNumber(platform::db::Connection &c)
{
    return routines::DrawNumber(c, kHistorySeries, 0, storedHistoryLargest);
}

void HospitalStayRoutines::LockHistoryNumbers(platform::db::Connection &c)
{
    routines::LockNumberSeries(c, kHistorySeries);
}

// Reserves nothing: two desks may be shown the same number, and numberStay draws the real one at
// the save. A database error leaves the number blank instead of stopping the new stay, and a
// series that has not begun proposes nothing either, so the user types the first number.
QString HospitalStayRoutines::ProposeHistoryNumber()
{
    try {
        const qint64 next = routines::ProposedNumber(m_dm.SQLConnection1, kHistorySeries, 0, storedHistoryLargest);
        return next <= 1 ? QString() : QString::number(next);
    } catch (const platform::db::Error &) {
        return {};
    }
}

// ---- Add ------------------------------------------------------------------

void HospitalStayRoutines::AppendStay()
{
    // Serves the card and createContinuation alike. The new row is left unposted, so that the
    // caller can fill it further; the continuation overwrites several of the defaults set here.
    ClientDataSet &stays = Stays();
    const ShownPatientRow patient = currentPatient().RowOf(m_dm);
    stays.Append();
    // The id is fetched now and not at the save, because operations and oncology rows entered
    // before the stay is stored already refer to it.
    auto *gen = m_dm.storedProc(QStringLiteral("FspIDStac"));
    gen->ExecProc();
    field(stays, "IDH").SetValue(gen->ParamByName(QStringLiteral("F_ID")).Value);
    for (const char *flag : {"EXTR", "TRANSP", "PFIRST", "NEOTL", "OBSL", "KOIKAMAM", "INDPOST", "OUT", "LACK",
                             "WRONG", "UNLIKE"})
        field(stays, flag).SetAsInteger(0);
    field(stays, "KSG").SetAsString(QStringLiteral("0"));
    for (const char *coefficient : {"KZ", "BST", "KTD", "KUS", "KUP"})
        field(stays, coefficient).SetAsInteger(0);
    field(stays, "BED_DAYS").Clear();
    // The policy of the patient.
    field(stays, "SMO").SetValue(field(patient, "COMPANY_KOD").Value());
    field(stays, "POLSER").SetValue(field(patient, "POLICY_SERIA").Value());
    field(stays, "POLNUM").SetValue(field(patient, "POLICY_NUM").Value());
    field(stays, "CARESEX").SetValue(field(patient, "VPOLICY").Value());
    field(stays, "DATE_POL").SetValue(field(patient, "POLICE_DATE_BEGIN").Value());
    // The user's initial values, each when set.
    ClientDataSet *initial = m_dm.dataSet(QStringLiteral("cdsInitialValues"));
    if (initial && initial->Active() && !initial->IsEmpty()) {
        const std::pair<const char *, const char *> defaults[] = {{"OTDEL", "STAC_OTDEL"},
                                                                  {"HELPKIND", "STAC_HELP_TYPE"},
                                                                  {"BED_TYPE", "STAC_PROFILK"},
                                                                  {"DOCTOR", "VRACH"},
                                                                  {"MKB_MAIN", "MKB_ST"}};
        // FindField is used because the column may be missing. A missing or null initial value
        // leaves the stay's column as it was.
        for (const auto &[column, initialColumn] : defaults) {
            const Field *value = initial->FindField(QString::fromLatin1(initialColumn));
            if (value && !value->IsNull())
                field(stays, column).SetValue(value->Value());
        }
    }
    // Holds the period of the last discharge that checkDates saw, so a run of stays entered one
    // after another starts with the same period.
    field(stays, "PERIOD_R").SetAsString(SettlementPeriod);
    // Mark 1 brings the referral over from the visits; after the save markPatient replaces the
    // mark with 2 or 3 as the stays demand.
    if (field(patient, "IS_STAC").AsInteger() == 1)
        referralFromLastVisit();
    // Kept so that the checks and the save can tell an untouched proposal from a number the user
    // typed.
    m_proposedHistory = ProposeHistoryNumber();
    m_acceptedDuplicate.clear();
    field(stays, "HISTORY_NUM").SetAsString(m_proposedHistory);
}

// Fills the referral's date, number and diagnosis from the patient's visits. Without a visit that
// has a referring result the stay keeps its blanks.
void HospitalStayRoutines::referralFromLastVisit()
{
    ClientDataSet &visits = *m_dm.cdsVisit;
    if (!visits.Active() || visits.IsEmpty())
        return;
    // From the last visit backwards, the first one that referred him.
    visits.Last();
    bool found = false;
    while (true) {
        const int result = field(visits, "F_RESULT_KOD").AsInteger();
        if (result == 10 || result == 12 || result == 13) {
            found = true;
            break;
        }
        // Record numbers start at 1, so this ends the walk at the first visit instead of calling
        // Prior there forever.
        if (visits.RecNo() <= 1)
            break;
        visits.Prior();
    }
    if (!found)
        return;
    ClientDataSet &stays = Stays();
    field(stays, "DATE_DIRECT").SetValue(field(visits, "F_DATE_VISIT").Value());
    field(stays, "DIRECT_NUMBER").SetValue(field(visits, "NAPR_NUM").Value());
    if (HospitalLpuCode > 0)
        field(stays, "LPU_DIRECT").SetAsInteger(CurrentLpuCode);
    // The visit's main diagnosis before the others, the highest id first.
    ClientDataSet &diseases = *m_dm.cdsDiseases;
    // The diseases are opened for the whole patient and then narrowed to this one visit by the
    // range below.
    const QVariant visitId = field(visits, "F_ID").Value();
    reopen(m_dm, diseases, {{0, currentPatient().Key()}});
    // In descending order a main flag of 1 comes before 0 and a higher id before a lower one, so
    // the first row of the range is the wanted diagnosis. The range needs the visit id as the
    // leading field. The index is made once and found again on later calls.
    if (!diseases.IndexExists(kDiseasesIndex))
        diseases.AddIndex(kDiseasesIndex, QStringLiteral("F_VISIT_ID;F_IS_MAIN_IN_VISIT;F_ID"),
                          platform::db::IxDescending);
    diseases.SetIndexName(kDiseasesIndex);
    diseases.SetRange(visitId, visitId);
    // The dataset is shared through the data module; a range left on it would hide the patient's
    // other diseases from its other users.
    auto noRange = qScopeGuard([&diseases] { diseases.CancelRange(); });
    diseases.First();
    if (!diseases.IsEmpty())
        field(stays, "MKB_DIRECT").SetValue(field(diseases, "F_MKB_KOD").Value());
}

// Clears the code without changing the row's state: when the card is already editing, its edit
// stays open, otherwise the row is opened and posted here. The change waits in the log until the
// stay is saved.
void HospitalStayRoutines::ClearTraumaCode()
{
    ClientDataSet &stays = Stays();
    if (!stays.Active() || stays.IsEmpty() || isNull(stays, "TRAUMA_KOD"))
        return;
    const bool wasEditing = editing(stays);
    if (!wasEditing)
        stays.Edit();
    field(stays, "TRAUMA_KOD").Clear();
    if (!wasEditing)
        stays.Post();
}

// ---- The save's checks ----------------------------------------------------

std::optional<StayRefusal> HospitalStayRoutines::CheckStay(StayEditState state, const StayQuestion &ask,
                                                           const StaySaveFacts &facts)
{
    // The order matters: the overlap check relies on the admission date that checkDates has made
    // sure of. Some checks also write to the row, such as the settlement period and zeros for
    // vitals, so the row must be in edit when they run.
    if (auto r = checkDates(facts, ask))
        return r;
    if (auto r = checkOverlap(state, ask))
        return r;
    ClientDataSet &stays = Stays();
    // A policy number without the kind of policy is refused; a stay without a number passes.
    if (!blank(stays, "POLNUM") && blank(stays, "CARESEX")) {
        StayRefusal r{QStringLiteral("cbVPolis"), StayPage::Unchanged, QStringLiteral("Не задан вид полиса")};
        r.titleCaption = true;
        return r;
    }
    if (auto r = checkVitals())
        return r;
    return checkRequired(facts, ask);
}

std::optional<StayRefusal> HospitalStayRoutines::checkDates(const StaySaveFacts &facts, const StayQuestion &ask)
{
    ClientDataSet &stays = Stays();
    Field &period = field(stays, "PERIOD_R");
    const QDate leave = date(stays, "DATE_LEAVE_OUT");
    // Without a discharge there is no settlement period, so one typed earlier is removed.
    if (!leave.isValid()) {
        period.Clear();
    } else {
        if (isNull(stays, "TIME_LEAVE_OUT"))
            return refuse(QStringLiteral("Не задано время выписки"), QStringLiteral("dteTimeEnd"));
        // Updated before the typed period is judged, so it holds this discharge's period even when
        // a check below refuses the save; the next new stay starts from it.
        SettlementPeriod = SettlementPeriodOf(leave);
        const QString typed = period.AsString().trimmed();
        if (!typed.isEmpty()) {
            // Characters 1-2 the month, 3-4 the year; what is missing or not
            // a number reads 0 and is refused.
            const int month = typed.mid(0, 2).toInt();
            const int year = typed.mid(2, 2).toInt();
            // For a discharge in 2024 this is 24, and typed years from 22 to 25 pass.
            const int leaveYear = leave.year() % 2000;
            if (month < 1 || month > 12)
                return refuse(QStringLiteral("Некорректное значение месяца в расчетном периоде"),
                              QStringLiteral("edPeriod_R"), StayPage::Discharge);
            if (year == 0 || year < leaveYear - 2 || year > leaveYear + 1)
                return refuse(QStringLiteral("Некорректное значение года в расчетном периоде"),
                              QStringLiteral("edPeriod_R"), StayPage::Discharge);
            // The period may differ from the discharge on purpose, so the user is asked; with a
            // "no" the typed one stays.
            if (typed != SettlementPeriod
                && ask(QStringLiteral("Расчетный период не соответствует дате выписки.\r\rДелать соответствие?"), false))
                period.SetAsString(SettlementPeriod);
        } else {
            period.SetAsString(SettlementPeriod);
        }
    }
    if (blank(stays, "HISTORY_NUM"))
        return refuse(QStringLiteral("Нет номера истории болезни"), QStringLiteral("edHospNumber"));
    const QDate enter = date(stays, "DATE_ENTER");
    if (!enter.isValid())
        return refuse(QStringLiteral("Не введена дата поступления"), QStringLiteral("dteDateBegin"));
    if (isNull(stays, "TIME_ENTER"))
        return refuse(QStringLiteral("Не задано время поступления"), QStringLiteral("dteTimeBegin"));
    if (enter > facts.today)
        return refuse(QStringLiteral("Дата поступления - в будущем"), QStringLiteral("dteDateBegin"));
    // A future discharge can be confirmed, while a future admission above is refused outright.
    // Once the user has said "no", the refusal carries a focus and no message, as he knows the
    // reason.
    if (leave.isValid() && leave > facts.today
        && !ask(QStringLiteral("Дата выписки - в будущем!  Продолжить?"), true))
        return StayRefusal{QStringLiteral("dteDateEnd")};
    if (leave.isValid() && enter > leave)
        return refuse(QStringLiteral("Дата поступления меньше даты выписки"), QStringLiteral("dteDateEnd"));
    const QDate direct = date(stays, "DATE_DIRECT");
    if (direct.isValid() && direct > enter)
        return refuse(QStringLiteral("Дата поступления раньше даты направления"), QStringLiteral("dteDateBegin"));
    // The diagnosis date must lie between admission and discharge, both days included.
    const QDate diag = date(stays, "DATE_DIAG");
    if (diag.isValid() && diag < enter)
        return refuse(QStringLiteral("Дата поступления позже даты установки диагноза"), QStringLiteral("dteDateDiag"),
                      StayPage::Admission);
    if (diag.isValid() && leave.isValid() && diag > leave)
        return refuse(QStringLiteral("Дата выписки раньше даты установки диагноза"), QStringLiteral("dteDateDiag"),
                      StayPage::Admission);
    if (!blank(stays, "LPU_DIRECT") && !direct.isValid())
        return refuse(QStringLiteral("Не задана дата направления"), QStringLiteral("dteDateDirect"),
                      StayPage::Admission);
    // The same case history number this year (bound parameters, the same
    // rows as the number and the date written into the statement).
    const auto duplicate = m_dm.SQLConnection1.query(
        QStringLiteral("select IDH from STACIONAR where HISTORY_NUM=:PHNum and IDH<>:PIDH and DATE_ENTER>=:PFrom"),
        Params{{QStringLiteral("PHNum"), text(stays, "HISTORY_NUM").trimmed()},
               {QStringLiteral("PIDH"), field(stays, "IDH").Value()},
               {QStringLiteral("PFrom"), QDate(facts.today.year(), 1, 1)}});
    // A number still as proposed is drawn afresh at the write: not asked.
    const bool proposed = !m_proposedHistory.isEmpty() && text(stays, "HISTORY_NUM").trimmed() == m_proposedHistory;
    // This first look runs without a lock, so another desk may still store the same number before
    // the write; numberStay looks again under the lock.
    if (!duplicate.rows.isEmpty() && !proposed) {
        if (!ask(kDuplicateHistoryQuestion, true))
            return StayRefusal{QStringLiteral("edHospNumber")};
        // Remembered so that the write does not ask about the same number a second time. Any other
        // number typed later is checked anew.
        m_acceptedDuplicate = text(stays, "HISTORY_NUM").trimmed();
    }
    return std::nullopt;
}

std::optional<StayRefusal> HospitalStayRoutines::checkOverlap(StayEditState state, const StayQuestion &ask)
{
    ClientDataSet &stays = Stays();
    const QVariant idh = field(stays, "IDH").Value();
    // The patient's stays are read from the database, so those that other desks have stored are
    // compared as well.
    const auto others = m_dm.SQLConnection1.query(
        QStringLiteral("select IDH, DATE_ENTER, DATE_LEAVE_OUT, RESULT from STACIONAR   where (IDP = :PIDP)"),
        Params{{QStringLiteral("PIDP"), currentPatient().Key()}});
    const QDate e = date(stays, "DATE_ENTER");
    const QDate l = date(stays, "DATE_LEAVE_OUT");
    const QString dateEnd = QStringLiteral("dteDateEnd");
    for (int i = 0; i < others.rows.size(); ++i) {
        // An edited stay would overlap itself; a new one has no stored row to leave out.
        if (state == StayEditing && others.value(i, QStringLiteral("IDH")) == idh)
            continue;
        const QDate re = others.value(i, QStringLiteral("DATE_ENTER")).toDate();
        const QDate rl = others.value(i, QStringLiteral("DATE_LEAVE_OUT")).toDate();
        if (!re.isValid())
            continue;
        // A "yes" allows the same admission day but does not end the comparison: the period tests
        // below still apply to this pair.
        if (e == re
            && !ask(QStringLiteral("Уже есть госпитализация с такой датой поступления! Добавить еще одну?"), true))
            return StayRefusal{QStringLiteral("dteDateBegin")};
        // A stay without a discharge is refused when it begins inside a finished one, but may
        // begin on its last day: against 1 to 10 March, the 9th is refused and the 10th passes. If
        // both stays are still open, neither this nor the next test refuses.
        if (!l.isValid()) {
            if (rl.isValid() && re <= e && e < rl)
                return refuse(QStringLiteral("В БД найдена госпитализация в период другой госпитализации\r\rc ")
                                  + dayText(re) + QStringLiteral(" по ") + dayText(rl),
                              dateEnd);
        } else if (!rl.isValid()) {
            // The stored stay is still open here, so it is refused if it began on or after this
            // admission and before this discharge.
            if (e <= re && re < l)
                return refuse(QStringLiteral("В БД найдена госпитализация перекрывающая другую\r\rc ") + dayText(re)
                                  + QStringLiteral(" по \"Дата выписки не задана!\""),
                              dateEnd);
        } else if ((re < l && l <= rl) || (e <= re && l >= rl) || (re <= e && e <= rl)) {
            // Two finished stays may overlap if the user agrees. A stay that begins on the day the
            // other ends is asked about too: 10 to 15 March against 1 to 10 March.
            if (!ask(QStringLiteral("Найдено перекрытие дат разных госпитализаций! Разрешить перекрытие?"), true))
                return StayRefusal{dateEnd};
        }
    }
    return std::nullopt;
}

std::optional<StayRefusal> HospitalStayRoutines::checkVitals()
{
    ClientDataSet &stays = Stays();
    // Not measured is 0.
    for (const char *column : {"TEMP", "ADS", "ADD"})
        if (isNull(stays, column))
            field(stays, column).SetAsInteger(0);
    // 0 means not measured and passes; otherwise both limits count as possible values, here 35 and
    // 42.
    const double temp = field(stays, "TEMP").AsFloat();
    if (temp != 0 && (temp < 35 || temp > 42))
        return refuse(QStringLiteral("Нереальная температура!"), QStringLiteral("edTemp"));
    const int ads = field(stays, "ADS").AsInteger();
    if (ads != 0 && (ads < 30 || ads > 400))
        return refuse(QStringLiteral("Нереальное АДС!"), QStringLiteral("edADS"));
    const int add = field(stays, "ADD").AsInteger();
    if (add != 0 && (add < 20 || add > 300))
        return refuse(QStringLiteral("Нереальное АДД!"), QStringLiteral("edADD"));
    // The comparison also runs when one value is 0: an upper pressure of 120 with no lower one
    // passes, but a lower one of 80 without an upper one is refused.
    if (ads < add)
        return refuse(QStringLiteral("АДД больше АДС?"), QStringLiteral("edADS"));
    return std::nullopt;
}

std::optional<StayRefusal> HospitalStayRoutines::checkRequired(const StaySaveFacts &facts, const StayQuestion &ask)
{
    ClientDataSet &stays = Stays();
    // Goes through IcdCode, so a field that holds just the point counts as empty.
    const auto icdEmpty = [&stays](const char *column) { return IcdCode(text(stays, column)).isEmpty(); };
    if (isNull(stays, "HELPKIND"))
        return refuse(QStringLiteral("Не установлен вид помощи!"), QStringLiteral("cbHelpKind"),
                      StayPage::Admission, true);
    if (blank(stays, "VIDFIN"))
        return refuse(QStringLiteral("Не задан вид оплаты!"), QStringLiteral("edPaymentKind"), StayPage::Discharge,
                      true);
    if (icdEmpty("MKB_ENTER"))
        return refuse(QStringLiteral("Не задан код МКБ поступления!"), QStringLiteral("edMKBEnter"),
                      StayPage::Admission, true);
    // The reception department is excused, recognised by the first five letters of its name in any
    // case.
    if (blank(stays, "BED_TYPE") && facts.departmentName.left(5).toUpper() != QStringLiteral("ПРИЕМ"))
        return refuse(QStringLiteral("Не задан профиль койки"), QStringLiteral("edBedType"), StayPage::Admission);
    if (blank(stays, "OTDEL"))
        return refuse(QStringLiteral("Отсутствует код отделения!"), QStringLiteral("edOtdel"), StayPage::Admission,
                      true);
    // These fields are demanded once there is a discharge date; a patient still in the department
    // can be saved without them.
    if (!isNull(stays, "DATE_LEAVE_OUT")) {
        if (blank(stays, "DOCTOR"))
            return refuse(QStringLiteral("Отсутствует код врача!"), QStringLiteral("edDoctor"), StayPage::Admission,
                          true);
        if (blank(stays, "RESULT"))
            return refuse(QStringLiteral("Отсутствует результат!"), QStringLiteral("edResult"), StayPage::Discharge,
                          true);
        if (icdEmpty("MKB_MAIN"))
            return refuse(QStringLiteral("Не задан код МКБ!"), QStringLiteral("edMKB_Main1"), StayPage::Admission,
                          true);
        if (IsTraumaDiagnosis(IcdCode(text(stays, "MKB_MAIN")))) {
            if (blank(stays, "TRAUMA_KOD"))
                return refuse(QStringLiteral("Не задан вид травмы!"), QStringLiteral("edTrauma"), StayPage::Admission,
                              true);
            const QString cause = IcdCode(text(stays, "MKB_ACC3"));
            if (cause.isEmpty())
                return refuse(QStringLiteral("Не задана внешняя причина травмы!"), QStringLiteral("edMKB_Accompany5"),
                              StayPage::Admission, true);
            // The codes are compared as text: "W19.0" sorts between the two ends and passes, while
            // an injury code such as "S72.0" is refused.
            if (cause < QStringLiteral("V01") || cause > QStringLiteral("Y99"))
                return refuse(QStringLiteral("Должен быть код в интервале V01-Y99!"),
                              QStringLiteral("edMKB_Accompany5"), StayPage::Admission, true);
        }
        if (isNull(stays, "DATE_DIAG"))
            return refuse(QStringLiteral("Не введена дата установки диагноза"), QStringLiteral("dteDateDiag"),
                          StayPage::Admission);
    }
    if (auto r = askCovidBlock(ask))
        return r;
    // The transfer's target becomes the department of the stay that createContinuation adds, so a
    // transfer cannot be saved without it.
    if (field(stays, "RESULT").AsInteger() == 19 && blank(stays, "LPU_TRANSFER"))
        return refuse(QStringLiteral("Не задан код отделения, в которое переводим!"), QStringLiteral("edLPUin"),
                      StayPage::Discharge, true);
    return std::nullopt;
}

// An adult's COVID-19 stay without its drug therapy: the user may fill it first.
std::optional<StayRefusal> HospitalStayRoutines::askCovidBlock(const StayQuestion &ask)
{
    // Each test below is a reason not to ask. The question comes up when none of them holds, and
    // whatever the answer, it is no error of the stay.
    ClientDataSet &stays = Stays();
    const QString main = IcdCode(text(stays, "MKB_MAIN"));
    if (main != QLatin1String("U07.1") && main != QLatin1String("U07.2"))
        return std::nullopt;
    if (CurrentLpuCode == 298 || text(stays, "ISK_VENT").trimmed() == QLatin1String("stt5"))
        return std::nullopt;
    const QDate birthday = field(currentPatient().RowOf(m_dm), "BIRTHDAY").AsDate();
    const QDate enter = date(stays, "DATE_ENTER");
    // Full years must be above 17: 6574 days still give 17 and are passed over, 6575 give 18.
    // Without both dates the age is unknown and nothing is asked.
    if (!birthday.isValid() || !enter.isValid() || int(std::abs(birthday.daysTo(enter)) / 365.25) <= 17)
        return std::nullopt;
    // Z34 to Z35.9 are the ICD-10 codes for supervision of pregnancy; such a stay is not asked
    // about. An empty code sorts before the range and does not count.
    const QString accompanying = IcdCode(text(stays, "MKB_ACC1"));
    if (accompanying >= QLatin1String("Z34") && accompanying <= QLatin1String("Z35.9"))
        return std::nullopt;
    ClientDataSet &cov = Covid();
    if (cov.Active() && !cov.IsEmpty() && !blank(cov, "CODE_SH"))
        return std::nullopt;
    if (!ask(QStringLiteral("Блок Ковид не заполнен. Будете заполнять?"), true))
        return std::nullopt;
    // A "yes" stops the save without a message and leads the user to the block he wants to fill;
    // with a "no" the checks go on.
    return StayRefusal{QStringLiteral("dteDateInj"), StayPage::Covid};
}

// ---- The save's writes -----------------------------------------------------

platform::db::ApplyResult HospitalStayRoutines::WriteStay(StayEditState state, const QDate &today,
                                                          const StayQuestion &ask)
{
    // One round is one complete attempt in its own transaction. A number that is already taken
    // rolls the attempt back and the user is asked; his "yes" records the number as accepted, so
    // the next round gets past it. A "no" returns a failure without error text, which tells it
    // from a real error.
    for (;;) {
        bool duplicate = false;
        const platform::db::ApplyResult r = writeStayOnce(state, today, duplicate);
        if (!duplicate)
            return r;
        // Asked with no lock held: the other desks' saves go on meanwhile.
        if (!ask || !ask(kDuplicateHistoryQuestion, true))
            return {false, {}};
        m_acceptedDuplicate = text(Stays(), "HISTORY_NUM").trimmed();
    }
}

bool HospitalStayRoutines::duplicateHistoryNumber(const QDate &today)
{
    ClientDataSet &stays = Stays();
    const QString number = text(stays, "HISTORY_NUM").trimmed();
    // An empty number is not held against others, and one the user has accepted is not raised
    // again.
    if (number.isEmpty() || number == m_acceptedDuplicate)
        return false;
    // The same case history number this year, as the checks ask it.
    return !m_dm.SQLConnection1
                .query(QStringLiteral("select first 1 IDH from STACIONAR where HISTORY_NUM = :PHNum and IDH <> :PIDH "
                                      "and DATE_ENTER >= :PFrom"),
                       Params{{QStringLiteral("PHNum"), number},
                              {QStringLiteral("PIDH"), field(stays, "IDH").Value()},
                              {QStringLiteral("PFrom"), QDate(today.year(), 1, 1)}})
                .rows.isEmpty();
}

// Settles the case history number inside the save's transaction and returns true when the user has
// to be asked about a duplicate. A number still as proposed is drawn and needs no question, an
// unchanged number of an edited stay is left alone, and anything else is looked up under the lock.
bool HospitalStayRoutines::numberStay(StayEditState state, const QDate &today)
{
    ClientDataSet &stays = Stays();
    Field &number = field(stays, "HISTORY_NUM");
    const QString typed = number.AsString().trimmed();
    if (state == StayAdding && !m_proposedHistory.isEmpty() && typed == m_proposedHistory) {
        // Still the proposal: the series' next number, whatever another desk
        // has stored since it was proposed.
        const qint64 drawn = DrawHistoryNumber(m_dm.SQLConnection1);
        // If 120 was proposed and another desk has taken it since, 121 may be drawn and is written
        // to the row. The row was posted before this call, so it is opened and posted again for
        // the coming apply.
        if (QString::number(drawn) != typed) {
            stays.Edit();
            number.SetAsString(QString::number(drawn));
            stays.Post();
        }
        return false;
    }
    // The value as it was read from the database: an edit that did not touch the number is not
    // asked about a duplicate accepted long ago.
    const QVariant read = number.OldValue();
    if (state != StayAdding && read.isValid() && read.toString().trimmed() == typed)
        return false;
    // A number typed: held against the stays stored under the series' lock,
    // which every draw and every such save takes.
    LockHistoryNumbers(m_dm.SQLConnection1);
    // The lock has to come first: a look without it could miss a number that another save is just
    // storing.
    return duplicateHistoryNumber(today);
}

platform::db::ApplyResult HospitalStayRoutines::writeStayOnce(StayEditState state, const QDate &today,
                                                              bool &duplicateNumber)
{
    ClientDataSet &stays = Stays();
    // Ownership, user and entry date are stamped on new stays; an edit keeps the ones it has. The
    // row must be in edit here, which is why a failed attempt puts it back into that state.
    if (state == StayAdding) {
        field(stays, "IDP").SetAsInteger(currentPatient().Key());
        field(stays, "USERID").SetAsInteger(CurrentUser.ID);
        field(stays, "DATE_INPUT").SetAsDate(today);
    }
    for (const char *column : {"MKB_DIRECT", "MKB_MAIN", "MKB_DIF", "MKB_ACC1", "MKB_ACC2", "MKB_ACC3", "MKB_ENTER"})
        field(stays, column).SetAsString(IcdCode(text(stays, column)));
    // Kept apart from the row, because applying, adding a continuation and restoring the logs can
    // all move the cursor; each Locate below finds the stay by it.
    const QVariant idh = field(stays, "IDH").Value();
    // Posted before the logs are kept, so that what the user typed is part of what a failed save
    // puts back.
    if (editing(stays))
        stays.Post();

    // The card's refresh reopens datasets whose logs this save may have to
    // put back: it runs once the save is over.
    const auto scrolled = stays.AfterScroll;
    stays.AfterScroll = nullptr;
    auto reattach = qScopeGuard([&stays, scrolled] { stays.AfterScroll = scrolled; });
    // A successful apply empties a dataset's log. If a later step fails, the database rolls back
    // but the dataset would take its changes as stored, so the logs are kept here and put back in
    // both handlers.
    platform::db::ChangeLogs logs;
    for (ClientDataSet *ds : {&Complications(), &Operations(), &Oncology(), &Intolerance(), &stays})
        logs.keep(ds);
    // markPatient changes the patient's row too, so its log has to come back with the others.
    KeepPatientLog(m_dm, logs);
    platform::db::TransactionGuard guard(m_dm.SQLConnection1);
    // Not derived from std::exception, so it skips the general handler and is not reported as an
    // error; throwing it leaves the transaction at once.
    struct DuplicateNumber {};
    try {
        stays.Locate(QStringLiteral("IDH"), idh);
        // Runs before the datasets are applied, because it may still change the number in the
        // stay's row.
        if (numberStay(state, today))
            throw DuplicateNumber{};
        for (ClientDataSet *ds : {&Complications(), &Operations(), &Oncology(), &Intolerance(), &stays})
            applyIfChanged(*ds);
        if (field(stays, "RESULT").AsInteger() == 19)
            createContinuation(today);
        // The continuation has made its own row current; markPatient reads the result, discharge
        // and diagnosis of the saved stay, so the cursor goes back first.
        stays.Locate(QStringLiteral("IDH"), idh);
        markPatient(today);
        guard.commit();
        // The number is stored: the next save of this stay is an edit.
        m_proposedHistory.clear();
        m_acceptedDuplicate.clear();
    } catch (const DuplicateNumber &) {
        // Rolling back also frees the number lock before WriteStay asks the user.
        guard.rollback();
        if (editing(stays))
            stays.Cancel();
        logs.restore();
        // Back in edit, the row is as the card had it and can take the field writes of the next
        // attempt.
        if (stays.Locate(QStringLiteral("IDH"), idh))
            stays.Edit();
        duplicateNumber = true;
        return {false, {}};
    } catch (const std::exception &e) {
        guard.rollback();
        // Nothing was written: every log as it was, the stay row editing again.
        if (editing(stays))
            stays.Cancel();
        logs.restore();
        if (stays.Locate(QStringLiteral("IDH"), idh))
            stays.Edit();
        return {false, platform::db::exceptionErrorText(kSaveSentence, e)};
    }
    stays.Locate(QStringLiteral("IDH"), idh);
    return {true, {}};
}

void HospitalStayRoutines::createContinuation(const QDate &today)
{
    ClientDataSet &stays = Stays();
    const QVariant idh = field(stays, "IDH").Value();
    // The new stay points back through PEREVOD. If one already does, the transfer has been carried
    // out, and saving the earlier stay again adds no second one.
    const auto found = m_dm.SQLConnection1.query(QStringLiteral("select IDH FROM STACIONAR where PEREVOD=:P_Pere"),
                                                 Params{{QStringLiteral("P_Pere"), idh}});
    if (!found.rows.isEmpty())
        return;
    // All values are copied out now, because AppendStay moves the dataset to the new row.
    const QVariant number = field(stays, "HISTORY_NUM").Value();
    const QVariant leave = field(stays, "DATE_LEAVE_OUT").Value();
    // The first admission is handed on along a chain of transfers; the first stay of the chain has
    // no DATE_FIRST and gives its own admission date.
    const QVariant first = isNull(stays, "DATE_FIRST") ? field(stays, "DATE_ENTER").Value()
                                                       : field(stays, "DATE_FIRST").Value();
    const QVariant transfer = field(stays, "LPU_TRANSFER").Value();
    const QString department = text(stays, "OTDEL");
    const QString list = text(stays, "OTDLIST");
    const QString mkb = text(stays, "MKB_MAIN").trimmed();
    AppendStay();
    // Replaces the number that AppendStay proposed: the whole case keeps one number. This row does
    // not pass through numberStay, so the repeat is not asked about.
    field(stays, "HISTORY_NUM").SetValue(number);
    field(stays, "DATE_ENTER").SetValue(leave);
    field(stays, "DATE_FIRST").SetValue(first);
    field(stays, "OTDEL").SetValue(transfer);
    field(stays, "OTDFROM").SetAsString(department);
    // The list collects the departments left so far: with "3" stored and department 5 being left
    // it becomes "3,5".
    field(stays, "OTDLIST").SetAsString(list.isEmpty() ? department : list + QLatin1Char(',') + department);
    field(stays, "MKB_MAIN").SetAsString(mkb);
    field(stays, "PEREVOD").SetValue(idh);
    field(stays, "IDP").SetAsInteger(currentPatient().Key());
    field(stays, "USERID").SetAsInteger(CurrentUser.ID);
    field(stays, "DATE_INPUT").SetAsDate(today);
    stays.Post();
    // Applied at once, inside the transaction of the save, so the stay and its continuation are
    // stored together or not at all.
    platform::db::applyChangesOrThrow(stays);
}

void HospitalStayRoutines::markPatient(const QDate &today)
{
    ClientDataSet &stays = Stays();
    const ShownPatientRow patient = currentPatient().RowOf(m_dm);
    const QVariant idp(currentPatient().Key());
    std::optional<ShownPatientEdit> changed;
    // The flag follows the patient's newest stay, whichever was saved.
    const auto newest = m_dm.SQLConnection1.query(
        QStringLiteral("select first 1 DATE_ENTER, DATE_LEAVE_OUT from STACIONAR where IDP = :PIDP "
                       "order by DATE_ENTER desc nulls last, IDH desc"),
        Params{{QStringLiteral("PIDP"), idp}});
    if (!newest.rows.isEmpty()) {
        const QDate enter = newest.value(0, QStringLiteral("DATE_ENTER")).toDate();
        const QDate leave = newest.value(0, QStringLiteral("DATE_LEAVE_OUT")).toDate();
        // Stays -1 when the newest stay has no discharge and its admission is missing or still
        // ahead; the stored mark is then left alone. 3 stands for discharged, 2 for in hospital
        // now.
        int flag = -1;
        if (leave.isValid())
            flag = 3;
        else if (enter.isValid() && enter <= today)
            flag = 2;
        if (flag >= 0) {
            // The mark is worked out from the stays, whichever desk saved
            // them, and written only where the stored one differs: the list's
            // row may be older than another desk's stay (and its mark).
            platform::db::writeDerived(m_dm.SQLConnection1, QStringLiteral("PATIENT"), QStringLiteral("IS_STAC = ?"),
                                       QStringLiteral("IDP = ? AND IS_STAC IS DISTINCT FROM ?"), {flag, idp, flag},
                                       "hospital mark from the patient's newest stay");
            // The database has the mark by now; this brings the row on screen into line and does
            // not send it again.
            if (field(patient, "IS_STAC").AsInteger() != flag) {
                ShownPatientEdit stored(m_dm);
                stored.FieldByName(QStringLiteral("IS_STAC")).SetAsInteger(flag);
                stored.Keep();
            }
        }
    }
    // Result 5 is the patient's death: the discharge date and main diagnosis go to his row and he
    // is marked dead. This edit is applied with a throw, so a failure undoes the stay's save as
    // well.
    if (field(stays, "RESULT").AsInteger() == 5) {
        if (!changed)
            changed.emplace(m_dm);
        changed->FieldByName(QStringLiteral("DATE_DELETE")).SetValue(field(stays, "DATE_LEAVE_OUT").Value());
        changed->FieldByName(QStringLiteral("WORK_CONDITION5")).SetValue(field(stays, "MKB_MAIN").Value());
        changed->FieldByName(QStringLiteral("IS_DEAD")).SetAsInteger(1);
    }
    if (changed) {
        changed->Post();
        changed->ApplyOrThrow();
    }
}

// ---- Operations, cancel, delete ------------------------------------------

void HospitalStayRoutines::OperationScrolled()
{
    // Pending complications belong to the operation just left, and reopening for another would
    // lose them, so they are written first. That happens outside the save's transaction, which is
    // why CancelStay has to remove them again.
    ClientDataSet &diffs = Complications();
    if (diffs.Active() && diffs.ChangeCount() > 0)
        diffs.ApplyUpdates(-1);
    ClientDataSet &ops = Operations();
    // With no operation to show, 0 is passed as the id.
    const QVariant id = ops.Active() && !ops.IsEmpty() ? field(ops, "ID_STAC_OPER").Value() : QVariant(0);
    reopen(m_dm, diffs, {{0, id.isNull() ? QVariant(0) : id}});
}

void HospitalStayRoutines::CancelStay(StayEditState state)
{
    ClientDataSet &stays = Stays();
    ClientDataSet &ops = Operations();
    ClientDataSet &diffs = Complications();
    ClientDataSet &oncology = Oncology();
    // Pending drug intolerance entries are written and not dropped, though the stay itself is
    // being cancelled.
    if (Intolerance().Active() && Intolerance().ChangeCount() > 0)
        Intolerance().ApplyUpdates(-1);
    if (state == StayAdding && stays.Active() && !stays.IsEmpty()) {
        const QVariant idh = field(stays, "IDH").Value();
        // The complications of each new operation may be written already.
        if (ops.Active()) {
            // The handler is detached while the loop moves through the operations, because the
            // loop itself reopens the complications for each operation it removes.
            const auto handler = ops.AfterScroll;
            ops.AfterScroll = nullptr;
            auto restore = qScopeGuard([&ops, handler] { ops.AfterScroll = handler; });
            ops.First();
            while (!ops.Eof()) {
                // After a Delete the next row becomes the current one, so Next is called just for
                // rows that are passed over.
                if (field(ops, "STACIONAR_ID").Value() != idh) {
                    ops.Next();
                    continue;
                }
                reopen(m_dm, diffs, {{0, field(ops, "ID_STAC_OPER").Value()}});
                while (!diffs.IsEmpty())
                    diffs.Delete();
                // Written before the next pass reopens the dataset for another operation, which
                // would lose the deletions.
                if (diffs.ChangeCount() > 0)
                    diffs.ApplyUpdates(-1);
                ops.Delete();
            }
        }
        if (oncology.Active()) {
            oncology.First();
            while (!oncology.Eof()) {
                if (field(oncology, "IDH").Value() == idh)
                    oncology.Delete();
                else
                    oncology.Next();
            }
        }
    }
    // Cancel ends an open edit, while CancelUpdates below takes back what was already posted to
    // the log; a new stay may need either, depending on how far it got.
    if (editing(stays))
        stays.Cancel();
    // A stay whose save failed is posted but not written.
    if (stays.Active() && stays.ChangeCount() > 0)
        stays.CancelUpdates();
    for (ClientDataSet *ds : {&diffs, &ops, &oncology})
        if (ds->Active() && ds->ChangeCount() > 0)
            ds->CancelUpdates();
}

platform::db::ApplyResult HospitalStayRoutines::DeleteStay()
{
    ClientDataSet &stays = Stays();
    ClientDataSet &ops = Operations();
    ClientDataSet &diffs = Complications();
    if (!stays.Active() || stays.IsEmpty())
        return {};
    // Read before anything is deleted: the row is gone by the time the other tables are cleared,
    // and a failure needs the id to find it again.
    const QVariant idh = field(stays, "IDH").Value();
    const auto scrolled = stays.AfterScroll;
    stays.AfterScroll = nullptr;
    auto reattach = qScopeGuard([&stays, scrolled] { stays.AfterScroll = scrolled; });
    // Kept before the first deletion, for the same reason as in a save: an apply that went through
    // would leave nothing in the log to take back.
    platform::db::ChangeLogs logs;
    for (ClientDataSet *ds : {&diffs, &ops, &stays})
        logs.keep(ds);
    platform::db::TransactionGuard guard(m_dm.SQLConnection1);
    try {
        if (diffs.Active())
            while (!diffs.IsEmpty())
                diffs.Delete();
        // The oncology and COVID rows and the implants have no key of their
        // own: the stay's rows go by its id.
        const platform::db::Params byStay{{QStringLiteral("PIDH"), idh}};
        platform::db::deleteDerived(m_dm.SQLConnection1, QStringLiteral("ZNO"), QStringLiteral("IDH = :PIDH"), byStay,
                                    "a deleted stay's oncology rows go with it");
        if (ops.Active()) {
            const auto handler = ops.AfterScroll;
            ops.AfterScroll = nullptr;
            auto restore = qScopeGuard([&ops, handler] { ops.AfterScroll = handler; });
            ops.First();
            while (!ops.Eof()) {
                if (field(ops, "STACIONAR_ID").Value() == idh)
                    ops.Delete();
                else
                    ops.Next();
            }
        }
        // Complications are applied before their operations, and the stay goes last, so rows are
        // removed before the ones they refer to.
        applyIfChanged(diffs);
        applyIfChanged(ops);
        platform::db::deleteDerived(m_dm.SQLConnection1, QStringLiteral("STAC_COVID"), QStringLiteral("IDH = :PIDH"),
                                    byStay, "a deleted stay's COVID rows go with it");
        platform::db::deleteDerived(m_dm.SQLConnection1, QStringLiteral("STAC_MEDDEV"), QStringLiteral("IDH = :PIDH"),
                                    byStay, "a deleted stay's implants go with it");
        stays.Delete();
        platform::db::applyChangesOrThrow(stays);
        guard.commit();
    } catch (const std::exception &e) {
        guard.rollback();
        // Nothing deleted: the rows come back.
        logs.restore();
        // The restored logs may still hold changes made before the deletion began; they are
        // cancelled too, so the datasets show the stored rows.
        for (ClientDataSet *ds : {&diffs, &ops, &stays})
            if (ds->Active() && ds->ChangeCount() > 0)
                ds->CancelUpdates();
        stays.Locate(QStringLiteral("IDH"), idh);
        return {false, platform::db::exceptionErrorText(kDeleteSentence, e)};
    }
    // The oncology rows were deleted directly in the database, so their dataset is reopened for
    // the stay that is current now, or for 0 when none is left.
    if (Oncology().Active())
        reopen(m_dm, Oncology(), {{0, stays.IsEmpty() ? QVariant(0) : field(stays, "IDH").Value()}});
    return {true, {}};
}

} // namespace hospital
