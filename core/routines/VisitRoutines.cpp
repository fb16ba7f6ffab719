// The visit, diagnosis and dispensary routines of the data module: new visit
// keys, the visit writes with tariff pricing and the pregnancy-visit rule,
// the diagnosis writes with their refusals, the register states and the
// hypertension card kept in step with the dispensary row.
#include "core/routines/VisitRoutines.h"

#include "core/TDatamod.h"
#include "core/CurrentPatient.h"

#include "core/DatamodRoutinesSupport.h"
#include "core/qelCommon.h"
#include "core/routines/DispensaryRows.h"
#include "core/routines/NumberSeries.h"
#include "core/routines/RightCheck.h"
#include "core/routines/WriteLocks.h"
#include "platform/db/LockWait.h"
#include "platform/db/Refusal.h"
#include "platform/db/RowWrite.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/db/dataset/ApplyChanges.h"
#include "platform/db/dataset/GuardedApply.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QSet>
#include <QVarLengthArray>

#include <algorithm>
#include <cstring>

using platform::db::ClientDataSet;
using platform::db::Connection;
using platform::db::DataSetState;
using platform::db::Error;
using platform::db::Params;
using platform::db::ApplyResult;
using platform::db::errorText;
using platform::db::tryGuardedWrite;
using routines::nullUnlessAtLeast;
using routines::nullWhenEmpty;
using routines::nullWhenInvalid;

namespace {

QString rowText(const ClientDataSet &ds, const char *field)
{
    const auto *f = ds.Active() ? ds.FindField(QString::fromLatin1(field)) : nullptr;
    return f ? f->AsString() : QString();
}

QVariant rowValue(const ClientDataSet &ds, const char *field)
{
    const auto *f = ds.Active() ? ds.FindField(QString::fromLatin1(field)) : nullptr;
    return f ? f->Value() : QVariant();
}

int rowFlag(const ClientDataSet &ds, const char *field)
{
    const QString t = rowText(ds, field);
    return (!t.isEmpty() && t != QLatin1String("0")) ? 1 : 0;
}

int intOrZero(const ClientDataSet &ds, const char *field)
{
    const QVariant v = rowValue(ds, field);
    return v.isValid() ? v.toInt() : 0;
}

QVariant textOrNull(const ClientDataSet &ds, const char *field)
{
    const QString t = rowText(ds, field);
    return t.isEmpty() ? QVariant() : QVariant(t);
}

// MTR of the newest tariff of a speciality that starts on or before the
// date, else of the newest of speciality 0; 0 when neither has one (or its
// MTR is empty). One read for both, its one row taken without reading on
// to the end.
double tariffOf(Connection &c, int speciality, const QDate &date)
{
    const QVariant mtr = c.scalar(QStringLiteral("select MTR from TARIF where OTD=99 and WID=4 and SPEC in (?, 0) and "
                                                 "DATEP<=? ORDER BY iif(SPEC = ?, 0, 1), DATEP desc ROWS 1"),
                                  {speciality, nullWhenInvalid(date), speciality});
    if (!mtr.isValid() || mtr.isNull())
        return 0.0;
    return mtr.canConvert<platform::db::Numeric>() ? mtr.value<platform::db::Numeric>().toDouble() : mtr.toDouble();
}

// A rule over the patient's stored rows that refused a write: its own text
// is the whole message, said as the window's early check says it.
struct RuleBroken
{
    QString text;
};

// The patient of a visit, locked in the writing transaction: the visit's
// rules (one main diagnosis, one code per visit, one visit a day to a
// doctor) are checked by one desk at a time, each seeing what the other
// stored. 0 for a visit that is not stored.
int lockPatientOfVisit(Connection &c, int visitId)
{
    const QVariant patient = c.scalar(QStringLiteral("SELECT PATIENT_ID FROM VISITS WHERE IDV = ?"), {visitId});
    if (patient.isNull())
        return 0;
    routines::LockPatientRules(c, patient.toInt());
    return patient.toInt();
}

// Another main diagnosis of the diagnosis's visit than itself, stored.
bool otherMainStored(Connection &c, int diseaseId)
{
    return !c.scalar(QStringLiteral("SELECT FIRST 1 1 FROM DISEASES T JOIN DISEASES D ON D.VISIT_ID = T.VISIT_ID "
                                    "WHERE T.IDD = ? AND D.IDD <> T.IDD AND D.IS_MAIN_IN_VISIT = 1"),
                     {diseaseId})
                .isNull();
}

// A stored diagnosis's visit and patient (its own, or its visit's).
struct DiseaseOwner
{
    int visitId = 0;
    int patientId = 0;
    QDate visitDate; // null while the visit is not stored
};

// The patient of a diagnosis, locked as lockPatientOfVisit; a diagnosis of
// a new visit not stored yet is locked by its own patient. Nothing for a
// diagnosis that is gone.
std::optional<DiseaseOwner> lockPatientOfDisease(Connection &c, int diseaseId)
{
    const auto r = c.query(QStringLiteral("SELECT D.VISIT_ID, COALESCE(D.PATIENT_ID, V.PATIENT_ID), V.DATE_VISIT "
                                          "FROM DISEASES D LEFT JOIN VISITS V ON V.IDV = D.VISIT_ID WHERE D.IDD = ?"),
                           {diseaseId});
    if (r.rows.isEmpty())
        return std::nullopt;
    const auto &row = r.rows.first();
    DiseaseOwner owner{row.value(0).toInt(), row.value(1).toInt(), row.value(2).toDate()};
    if (owner.patientId != 0)
        routines::LockPatientRules(c, owner.patientId);
    return owner;
}

const QString &sameCodeText()
{
    static const QString text = QStringLiteral("Заболевание с таким кодом уже зарегистрировано в текущем посещении");
    return text;
}

// The rules over a diagnosis's code, against the stored rows under the
// patient's lock: one code a visit, and Z25.1 once a calendar year of the
// visit's date. A Z25.1 of a visit not stored yet (another desk's new
// visit, its diagnoses stored before it) counts in the year it was
// entered. The refusal's text, or empty.
QString codeRuleBroken(Connection &c, int patientId, int visitId, int exceptDisease, const QString &mkb,
                       const QDate &visitDate)
{
    if (!c.scalar(QStringLiteral("SELECT FIRST 1 1 FROM DISEASES WHERE VISIT_ID = ? AND MKB_KOD = ? AND IDD <> ?"),
                  {visitId, mkb, exceptDisease})
             .isNull())
        return sameCodeText();
    if (mkb != QLatin1String("Z25.1"))
        return QString();
    const int year = visitDate.isValid() ? visitDate.year() : QDate::currentDate().year();
    if (c.scalar(QStringLiteral("SELECT FIRST 1 1 FROM DISEASES T1 LEFT JOIN VISITS T2 ON T2.IDV = T1.VISIT_ID "
                                "WHERE T1.MKB_KOD = 'Z25.1' AND T1.PATIENT_ID = ? AND T1.IDD <> ? "
                                "AND COALESCE(T2.DATE_VISIT, T1.DATE_INPUT) >= ? "
                                "AND COALESCE(T2.DATE_VISIT, T1.DATE_INPUT) < ?"),
                 {patientId, exceptDisease, QDate(year, 1, 1), QDate(year + 1, 1, 1)})
            .isNull())
        return QString();
    return QStringLiteral("Диагноз Z25.1 уже был в текущем году ") + visitDate.toString(QStringLiteral("dd.MM.yyyy"));
}

// Two visits of a patient to one doctor on one day, neither of them an
// emergency one (purpose 99 or the emergency mark), are not stored: the
// visit as written is held against the stored rows under the patient's
// lock. A visit without its doctor yet (the next one of a case) is no pair.
// The stored visit (a parameter, its key) that makes a pair with it.
const char *const kPairRead =
    "SELECT FIRST 1 O.IDV FROM VISITS V JOIN VISITS O ON O.PATIENT_ID = V.PATIENT_ID "
    "AND O.DOCTOR = V.DOCTOR AND O.DATE_VISIT = V.DATE_VISIT AND O.IDV <> V.IDV "
    "WHERE V.IDV = ? AND COALESCE(V.DOCTOR, 0) <> 0 AND COALESCE(V.PURPOSE, 0) <> 99 "
    "AND COALESCE(V.EXTR_HELP, 0) = 0 AND COALESCE(O.EXTR_HELP, 0) = 0";

int holdOneVisitADay(Connection &c, int visitId, int lockedPatient = 0)
{
    const int patient = lockedPatient != 0 ? lockedPatient : lockPatientOfVisit(c, visitId);
    if (!c.scalar(QString::fromLatin1(kPairRead), {visitId}).isNull())
        throw RuleBroken{VisitRoutines::OneVisitADayText()};
    return patient;
}

// A stored Z25.1 of the patient's (a parameter) in a visit other than one
// (a parameter) of a year (its first day and the next year's, parameters).
const char *const kOtherZ251Read =
    "SELECT FIRST 1 1 FROM DISEASES D JOIN VISITS O ON O.IDV = D.VISIT_ID "
    "WHERE D.MKB_KOD = 'Z25.1' AND D.PATIENT_ID = ? AND O.IDV <> ? "
    "AND O.DATE_VISIT >= ? AND O.DATE_VISIT < ?";

QString z251TakenText(const QDate &visitDate)
{
    return QStringLiteral("Диагноз Z25.1 уже был в текущем году ") + visitDate.toString(QStringLiteral("dd.MM.yyyy"));
}

// Z25.1 once a calendar year: a visit stored (or moved into a year) with a
// Z25.1 is held against the patient's other stored visits of its year,
// under his lock (taken by the caller). Its diagnoses were checked when
// added, against the year the visit had then.
void holdZ25OnceAYear(Connection &c, int patientId, int visitId)
{
    const QVariant date = c.scalar(QStringLiteral("SELECT V.DATE_VISIT FROM VISITS V WHERE V.IDV = ? AND EXISTS "
                                                  "(SELECT 1 FROM DISEASES D WHERE D.VISIT_ID = V.IDV "
                                                  "AND D.MKB_KOD = 'Z25.1')"),
                                   {visitId});
    if (date.isNull() || !date.toDate().isValid())
        return;
    const int year = date.toDate().year();
    if (c.scalar(QString::fromLatin1(kOtherZ251Read), {patientId, visitId, QDate(year, 1, 1), QDate(year + 1, 1, 1)})
            .isNull())
        return;
    throw RuleBroken{z251TakenText(date.toDate())};
}

// A new visit's rules over the stored rows in one read, under the
// patient's lock (taken by the caller): one visit a day to a doctor when
// it `pairs`, and Z25.1 once in the year of its `date` when one of its
// diagnoses (this desk's own rows, stored before it) is one.
void holdNewVisitRules(Connection &c, int patientId, int visitId, const QDate &date, bool pairs)
{
    if (!pairs && !date.isValid())
        return;
    Params p;
    QString pairRead = QStringLiteral("NULL"), z251Read = QStringLiteral("NULL");
    if (pairs) {
        pairRead = QStringLiteral("(%1)").arg(QString::fromLatin1(kPairRead));
        p.append(visitId);
    }
    if (date.isValid()) {
        z251Read = QStringLiteral("(SELECT FIRST 1 1 FROM DISEASES T WHERE T.VISIT_ID = ? AND T.MKB_KOD = 'Z25.1' "
                                  "AND EXISTS (%1))")
                       .arg(QString::fromLatin1(kOtherZ251Read));
        p.append(visitId).append(patientId).append(visitId);
        p.append(QDate(date.year(), 1, 1)).append(QDate(date.year() + 1, 1, 1));
    }
    const platform::db::QueryResult r =
        c.query(QStringLiteral("SELECT %1, %2 FROM RDB$DATABASE").arg(pairRead, z251Read), p);
    if (!r.rows.first().value(0).isNull())
        throw RuleBroken{VisitRoutines::OneVisitADayText()};
    if (!r.rows.first().value(1).isNull())
        throw RuleBroken{z251TakenText(date)};
}

// A visit written so may make a pair (holdOneVisitADay's own condition on
// it): one that may not needs neither the check nor the patient's lock.
bool mayPair(const QVariant &doctor, const QVariant &purpose, const QVariant &extraHelp)
{
    const auto number = [](const QVariant &v) { return !v.isValid() || v.isNull() ? 0 : v.toInt(); };
    return number(doctor) != 0 && number(purpose) != 99 && number(extraHelp) == 0;
}

// An update that gives the visit another date or doctor than the list read
// may make a pair: only then is it held against the stored rows.
bool movesToAnotherDayOrDoctor(const ClientDataSet &v, const VisitRoutines::VisitArgs &a)
{
    const auto read = [&v](const char *field) {
        const platform::db::Field *f = v.Active() ? v.FindField(QString::fromLatin1(field)) : nullptr;
        return f ? f->OldValue() : QVariant();
    };
    const QVariant date = read("F_DATE_VISIT"), doctor = read("F_DOCTOR_ID");
    const QDate readDate = date.typeId() == QMetaType::QDateTime ? date.toDateTime().date() : date.toDate();
    return readDate != a.dateVisit || (doctor.isNull() ? 0 : doctor.toInt()) != a.doctor;
}

} // namespace

const QString &VisitRoutines::OneVisitADayText()
{
    static const QString text = QStringLiteral("Два посещения к одному специалисту в один день не допускаются!");
    return text;
}

ApplyResult VisitRoutines::GetNewVisitIds(bool withHandle, int &visitId, int &handle)
{
    return tryGuardedWrite(m_dm.SQLConnection1, QStringLiteral("Ошибка при добавлении посещения"), [&] {
        StoredProc &sp = *m_dm.storedProc(QStringLiteral("spIDVisit"));
        sp.ParamByName(QStringLiteral("P_ID_PATIENT")).Value =
            withHandle ? currentPatient().Key() : 0;
        sp.ExecProc();
        visitId = sp.ParamByName(QStringLiteral("F_ID")).AsInteger();
        if (withHandle)
            handle = sp.ParamByName(QStringLiteral("F_HANDLE_ID")).AsInteger();
    });
}

void VisitRoutines::PriceVisitByTariff(bool forInsert, const QDate &visitDate)
{
    const int payment = m_dm.cdsVisit->FieldByName(QStringLiteral("F_PAYMENT")).AsInteger();
    if (payment == 1 && !(forInsert && VisitCostPreset)) {
        const ClientDataSet *doctor = m_dm.dataSet(QStringLiteral("cdsDoctor"));
        const int spec = doctor && doctor->Active() && !doctor->IsEmpty()
                             ? doctor->FieldByName(QStringLiteral("F_KOD_PROFESSION")).AsInteger()
                             : 0;
        SharedAmount = VisitTariff(spec, visitDate);
    } else if (payment > 1) {
        const double cost = m_dm.cdsVisit->FieldByName(QStringLiteral("COST")).AsFloat();
        SharedAmount = cost > 0 ? cost : 0.0;
    }
}

namespace {

// How an update compares a column it writes with the row as read: in the
// form the write stores it, applied to the stored column and to the value
// read alike, so a desk's own save of a value the write reshapes (a UKL of
// 0 stored as NULL, an insurer of -1) finds its row again, and an empty
// value stored as NULL, 0 or '' by another path is one value.
enum class Form {
    Int,         // NULL and 0 alike
    Flag,        // 1 for anything but empty and 0
    AtLeast1,    // NULL unless at least 1
    NotNegative, // NULL when below 0
    Text,        // NULL and blanks alike
    Date,
    LeaveNumber, // B_NUM: 0 while B_SER is empty
    OrClinic,    // the current clinic's code when empty
    Cost,        // the row's own cost (payment above 1); a tariff is priced afresh
    Stamp,       // set by every save itself (the change date), not compared
    Derived,     // worked out from compared columns (DAYSVN), not compared
};

// The columns both visit statements write, in the insert's order; the
// names are the literals below, the same pointers from one save to the next.
// Each written column names the row's field an update compares it with.
struct VisitColumns
{
    struct Compared
    {
        const char *field;
        Form form;
    };
    QVarLengthArray<const char *, 64> names;
    QVariantList values;
    QVarLengthArray<Compared, 64> compared;
    void add(const char *name, const QVariant &value, const char *field, Form form)
    {
        names.append(name);
        values << value;
        compared.append({field, form});
    }
    QVariant valueOf(const char *name) const
    {
        for (qsizetype i = 0; i < names.size(); ++i)
            if (std::strcmp(names[i], name) == 0)
                return values.at(i);
        return {};
    }
};

} // namespace

static VisitColumns visitColumns(const VisitRoutines::VisitArgs &a, ClientDataSet &v, bool insert)
{
    VisitColumns c;
    if (insert) {
        c.add("IDV", a.visitId, nullptr, Form::Stamp);
        c.add("PATIENT_ID", a.patientId, nullptr, Form::Stamp);
    }
    c.add("DATE_VISIT", nullWhenInvalid(a.dateVisit), "F_DATE_VISIT", Form::Date);
    c.add("PURPOSE", a.purpose, "F_PURPOSE", Form::Int);
    c.add("WHERE_SERV_KOD", a.whereServ, "F_WHERE_SERV_KOD", Form::Int);
    c.add("PAYMENT", a.payment, "F_PAYMENT", Form::Int);
    c.add("DOCTOR", a.doctor, "F_DOCTOR_ID", Form::Int);
    if (insert || a.medsest)
        c.add("MEDSEST", insert ? 0 : *a.medsest, "F_MEDSEST", Form::Int);
    c.add("RESULT", nullUnlessAtLeast(a.result, 1), "F_RESULT_KOD", Form::AtLeast1);
    const QString bSer = rowText(v, "B_SER");
    c.add("B_SER", bSer, "B_SER", Form::Text);
    c.add("B_NUM", bSer.isEmpty() ? 0 : intOrZero(v, "B_NUM"), "B_NUM", Form::LeaveNumber);
    c.add("ANOTHER", nullUnlessAtLeast(a.another, 1), "F_ANOTHER_HOSP_KOD", Form::AtLeast1);
    c.add("OTDEL", nullUnlessAtLeast(a.otdel, 1), "OTDEL", Form::AtLeast1);
    c.add("NAPR_NUM", nullWhenEmpty(a.naprNum), "NAPR_NUM", Form::Text);
    c.add("TRAUMA", a.trauma == 0 ? QVariant() : QVariant(a.trauma), "F_TRAUMA_ID", Form::Int);
    c.add("LISTVN", a.listvn, "F_LIST_VN_ID", Form::Int);
    if (insert || a.cause)
        c.add("CAUSE", a.cause.value_or(0), "F_LIST_VN_CAUSE_GET", Form::Int);
    c.add("CARE_GENDER", a.careGender, "F_CARE_GENDER", Form::Text);
    if (insert || a.careAge)
        c.add("CAREAGE", a.careAge.value_or(0) == 0 ? QVariant() : QVariant(*a.careAge), "F_CARE_AGE", Form::Int);
    c.add("LPUFED", textOrNull(v, "LPUFED"), "LPUFED", Form::Text);
    const QDate dateOp = a.dateOp.value_or(QDate()), dateVn = a.dateVn.value_or(QDate());
    if (insert || a.dateOp)
        c.add("DATEOP", nullWhenInvalid(dateOp), "F_DATE_OPEN", Form::Date);
    if (insert || a.dateVn)
        c.add("DATEVN", nullWhenInvalid(dateVn), "F_DATE_CLOSE", Form::Date);
    c.add("POLSERIA", nullWhenEmpty(a.polSeria), "F_POLUS_SERIA", Form::Text);
    c.add("POLNUM", nullWhenEmpty(a.polNum), "F_POLUS_NUMBER", Form::Text);
    c.add("COMP", a.company < 0 ? QVariant() : QVariant(a.company), "F_INSUR_COMPANY_KOD", Form::NotNegative);
    if (insert)
        c.add("USER_ID", CurrentUser.ID, nullptr, Form::Stamp);
    c.add("HANDLE_ID", a.handle, "F_HANDLE_ID", Form::Int);
    const QVariant hospital = rowValue(v, "F_HOSPITAL_KOD");
    c.add("HOSPITAL_KOD", hospital.isValid() ? hospital : QVariant(CurrentLpuCode), "F_HOSPITAL_KOD", Form::OrClinic);
    // "Дата сохранения": typed in the editor, and what the month's
    // registries select on.
    c.add("DATE_INPUT", nullWhenInvalid(a.dateInput), "F_DATE_INPUT", Form::Date);
    c.add("VISIT_IS_AG", rowFlag(v, "VISIT_IS_AG"), "VISIT_IS_AG", Form::Flag);
    c.add("VISIT_IS_PREG", rowFlag(v, "VISIT_IS_PREG"), "VISIT_IS_PREG", Form::Flag);
    c.add("VISIT_IS_MI", rowFlag(v, "VISIT_IS_MI"), "VISIT_IS_MI", Form::Flag);
    c.add("HIGH_BLOOD_PRESSURE", rowValue(v, "HIGH_BLOOD_PRESSURE"), "HIGH_BLOOD_PRESSURE", Form::Int);
    c.add("LOW_BLOOD_PRESSURE", rowValue(v, "LOW_BLOOD_PRESSURE"), "LOW_BLOOD_PRESSURE", Form::Int);
    c.add("UKL", intOrZero(v, "UKL") > 0 ? rowValue(v, "UKL") : QVariant(), "UKL", Form::AtLeast1);
    if (insert || a.dateOp || a.dateVn)
        c.add("DAYSVN", dateOp.isValid() && dateVn.isValid() ? QVariant(dateOp.daysTo(dateVn) + 1) : QVariant(),
              nullptr, Form::Derived);
    c.add("EXTR_HELP", rowValue(v, "EXTR_HELP"), "EXTR_HELP", Form::Int);
    if (!rowValue(v, "NAPRDIR").isValid() && editing(v))
        v.FieldByName(QStringLiteral("NAPRDIR")).SetAsInteger(insert ? 1 : 0);
    QVariant naprdir = rowValue(v, "NAPRDIR");
    if (!naprdir.isValid())
        naprdir = insert ? 1 : 0;
    c.add("NAPRDIR", naprdir, "NAPRDIR", Form::Int);
    c.add("DATE_CHANGE", insert ? nullWhenInvalid(a.dateInput) : QVariant(QDate::currentDate()), nullptr, Form::Stamp);
    c.add("DOCTOR_INFO", rowText(v, "DOCTOR_INFO"), "DOCTOR_INFO", Form::Text);
    c.add("DATE_PLAN", nullWhenInvalid(a.datePlan), "DATE_PLAN", Form::Date);
    c.add("DATE_POL", nullWhenInvalid(a.datePol), "DATE_POL", Form::Date);
    c.add("MKB_TR", nullWhenEmpty(a.mkbTr), "MKB_TR", Form::Text);
    c.add("ZNONAPR", textOrNull(v, "ZNONAPR"), "ZNONAPR", Form::Int);
    c.add("ZNOMETOD", textOrNull(v, "ZNOMETOD"), "ZNOMETOD", Form::Int);
    c.add("ZNOUSL", textOrNull(v, "ZNOUSL"), "ZNOUSL", Form::Text);
    c.add("COST", routines::amount(SharedAmount), "COST", Form::Cost);
    return c;
}

namespace {
// How a refusable write ended, its box not shown yet.
struct WriteEnd
{
    bool written = true;
    bool ruleBroken = false;     // `text` is the rule's own
    std::optional<Error> error;  // `text` is the sentence with it
    QString text;
    bool refused() const
    {
        return ruleBroken || (error && error->kind() == platform::db::ErrorKind::UpdateConflict);
    }
};
WriteEnd tryRefusableWrite(Connection &c, const QString &sentence, const std::function<void()> &work);
ApplyResult refusableWrite(Connection &c, const QString &sentence, bool *refused, const std::function<void()> &work);
} // namespace

namespace {

const QString kReferralSeries = QStringLiteral("REFERRAL_NUMBER");

// The largest referral number the stored rows of a year hold: read once, when
// the year's series is first drawn from.
qint64 storedReferralLargest(Connection &c, int year)
{
    // A number typed as text ("A-12") or too long for the series is not of
    // it: it neither breaks the cast nor counts.
    const auto largest = [&c, year](const char *table, const char *dateColumn, const char *condition) -> qint64 {
        const QVariant v = c.scalar(QStringLiteral("select max(%1) from %2 where %3 and %4 between ? and ?")
                                        .arg(routines::StoredSeriesNumber(QStringLiteral("NAPR_NUM"), kReferralSeries),
                                             QString::fromLatin1(table), QString::fromLatin1(condition),
                                             QString::fromLatin1(dateColumn)),
                                    {QDate(year, 1, 1), QDate(year, 12, 31)});
        return v.isValid() && !v.isNull() ? v.toLongLong() : 0;
    };
    return std::max(largest("VISITS", "DATE_VISIT", "NAPRDIR = 1"), largest("SERVICES", "DATEN", "P_DIRECT = 0"));
}

// Whether the visit as written holds a number of the clinic's referral
// series (NAPRDIR 1, as visitColumns writes it, and a number).
bool carriesReferralNumber(const ClientDataSet &v, const QString &naprNum, bool insert)
{
    const QVariant dir = rowValue(v, "NAPRDIR");
    const int naprdir = dir.isValid() && !dir.isNull() ? dir.toInt() : (insert ? 1 : 0);
    return naprdir == 1 && !naprNum.trimmed().isEmpty();
}

// The year an update moves the visit into (its date as read in another
// year), else 0.
int yearMovedInto(const ClientDataSet &v, const VisitRoutines::VisitArgs &a)
{
    const platform::db::Field *f = v.Active() ? v.FindField(QStringLiteral("F_DATE_VISIT")) : nullptr;
    const QVariant was = f ? f->OldValue() : QVariant();
    const QDate read = was.typeId() == QMetaType::QDateTime ? was.toDateTime().date() : was.toDate();
    return read.isValid() && a.dateVisit.isValid() && read.year() != a.dateVisit.year() ? a.dateVisit.year() : 0;
}

// One referral number of the clinic's a year: a visit moved into another
// year with its number is refused when a referral of that year holds it
// (another visit, or a service not of this visit), read under the series'
// lock (taken by the caller before the write).
void holdReferralNumberOnceAYear(Connection &c, int visitId, const QString &number, int year)
{
    const Params p{number, visitId, QDate(year, 1, 1), QDate(year, 12, 31)};
    const bool taken =
        !c.scalar(QStringLiteral("SELECT FIRST 1 1 FROM VISITS WHERE NAPRDIR = 1 AND TRIM(NAPR_NUM) = ? AND IDV <> ? "
                                 "AND DATE_VISIT BETWEEN ? AND ?"),
                  p)
             .isNull()
        || !c.scalar(QStringLiteral("SELECT FIRST 1 1 FROM SERVICES WHERE P_DIRECT = 0 AND TRIM(NAPR_NUM) = ? "
                                    "AND COALESCE(IDV, 0) <> ? AND DATEN BETWEEN ? AND ?"),
                     p)
                .isNull();
    if (taken)
        throw RuleBroken{QStringLiteral("Направление с номером %1 уже есть в %2 году. Измените номер направления.")
                             .arg(number)
                             .arg(year)};
}

} // namespace

qint64 VisitRoutines::DrawReferralNumber(Connection &c, int year)
{
    return routines::DrawNumber(c, kReferralSeries, year, [year](Connection &cn) { return storedReferralLargest(cn, year); });
}

qint64 VisitRoutines::StoredReferralNumberAfter(Connection &c, int year)
{
    return routines::ProposedNumber(c, kReferralSeries, year,
                                    [year](Connection &cn) { return storedReferralLargest(cn, year); });
}

int VisitRoutines::DrawCaseNumber(Connection &c, int patientId)
{
    // The patient's own visits only (by their index): the read does not
    // grow with the table. Read from his row, so that the read under his
    // lock also finds him there (none without him).
    const QVariant next = routines::LockPatientRulesReading(
        c, patientId,
        QStringLiteral("(SELECT (SELECT COALESCE(MAX(V.HANDLE_ID), 0) + 1 FROM VISITS V "
                       "WHERE V.PATIENT_ID = P.IDP) FROM PATIENT P WHERE P.IDP = ?)"),
        {patientId});
    if (next.isNull())
        throw Error(platform::db::ErrorKind::UpdateConflict, routines::PatientGoneText());
    return next.toInt();
}

int VisitRoutines::ReferralYear(const QDate &date)
{
    return date.isValid() ? date.year() : QDate::currentDate().year();
}

ApplyResult VisitRoutines::InsertVisit(const VisitArgs &passed, bool *refused)
{
    Connection &c = m_dm.SQLConnection1;
    ClientDataSet &row = *m_dm.cdsVisit;
    // A number drawn goes into the row; a save that did not write puts back
    // the one proposed, so the next save draws again.
    auto putBack = qScopeGuard([&] {
        if (!editing(row))
            return;
        if (passed.drawReferralNumber)
            row.FieldByName(QStringLiteral("NAPR_NUM")).SetAsString(passed.naprNum);
        if (passed.drawHandle)
            row.FieldByName(QStringLiteral("F_HANDLE_ID")).SetAsInteger(passed.handle);
    });
    const ApplyResult written = refusableWrite(c, QStringLiteral("Ошибка при добавлении посещения в БД"), refused, [&] {
        VisitArgs args = passed;
        if (args.drawReferralNumber) {
            // The numbers begin anew each calendar year: the visit's own.
            args.naprNum = QString::number(DrawReferralNumber(c, ReferralYear(args.dateVisit)));
            if (editing(row))
                row.FieldByName(QStringLiteral("NAPR_NUM")).SetAsString(args.naprNum);
        }
        // After the referral numbers' lock, as the visit's rules take the
        // patient's after it: two saves never wait for each other in a ring.
        // The patient's lock is taken once a save: a row version of its own
        // (three page marks, a page written at the commit).
        // A number typed into the row raises the series from the insert's
        // trigger, under that lock: it is taken here, before the patient's.
        if (args.drawHandle && !args.drawReferralNumber && carriesReferralNumber(row, args.naprNum, true))
            routines::LockNumberSeries(c, kReferralSeries, ReferralYear(args.dateVisit));
        if (args.drawHandle) {
            args.handle = DrawCaseNumber(c, args.patientId);
            if (editing(row))
                row.FieldByName(QStringLiteral("F_HANDLE_ID")).SetAsInteger(args.handle);
        }
        // The visit hangs on its patient: stored only while he is there,
        // under his lock (the case number's draw found him).
        if (!args.drawHandle)
            routines::RequirePatient(c, args.patientId);
        PriceVisitByTariff(true, args.pricingDate.isValid() ? args.pricingDate : args.dateVisit);
        const VisitColumns cols = visitColumns(args, *m_dm.cdsVisit, true);
        VisitCostPreset = false;
        // An empty column goes into the text as NULL, not as a parameter:
        // the server stores it without taking a value in.
        Params p;
        QByteArray given;
        given.reserve(cols.values.size());
        for (const QVariant &value : cols.values) {
            const bool null = value.isNull();
            given += null ? '0' : '1';
            if (!null)
                p.append(value);
        }
        // The columns and the empty ones are mostly the same from one visit
        // to the next: the text is spelled once while they stay so.
        static QVarLengthArray<const char *, 64> spelledFor;
        static QByteArray spelledGiven;
        static QString text;
        if (cols.names != spelledFor || given != spelledGiven) {
            QStringList names, marks;
            for (qsizetype i = 0; i < cols.names.size(); ++i) {
                names << QString::fromLatin1(cols.names[i]);
                marks << (given.at(i) == '1' ? QStringLiteral("?") : QStringLiteral("NULL"));
            }
            text = QStringLiteral("INSERT INTO VISITS (%1) VALUES (%2)")
                       .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
            spelledFor = cols.names;
            spelledGiven = given;
        }
        // An insert stores its row or fails: its count is not asked for.
        platform::db::Statement(c, text).execute(p);
        // A pregnancy visit replaces the ordinary visit of its day.
        if (cols.valueOf("VISIT_IS_PREG").toInt() == 1)
            platform::db::deleteDerived(c, QStringLiteral("VISITS"),
                                        QStringLiteral("DOCTOR = ? AND PATIENT_ID = ? AND DATE_VISIT = ? "
                                                       "AND VISIT_IS_PREG = 0"),
                                        {args.doctor, args.patientId, nullWhenInvalid(args.dateVisit)},
                                        "the ordinary visit of the day a pregnancy visit replaces");
        // The rules over the patient's stored rows, under his lock (held
        // above; the row holds this patient).
        const bool pairs = mayPair(cols.valueOf("DOCTOR"), cols.valueOf("PURPOSE"), cols.valueOf("EXTR_HELP"));
        holdNewVisitRules(c, args.patientId, args.visitId, cols.valueOf("DATE_VISIT").toDate(), pairs);
    });
    if (written)
        putBack.dismiss();
    return written;
}

namespace {

// A write that another workstation's change may refuse, and the text of
// its box when it did not write.
WriteEnd tryRefusableWrite(Connection &c, const QString &sentence, const std::function<void()> &work)
{
    WriteEnd end;
    try {
        end.error = platform::db::runGuarded(c, work);
    } catch (const RuleBroken &broken) {
        // Rolled back by the guard when the transaction was the write's own.
        end.written = false;
        end.ruleBroken = true;
        end.text = broken.text;
        return end;
    }
    if (end.error) {
        end.written = false;
        end.text = platform::db::errorText(sentence, *end.error);
    }
    return end;
}

// The same as the box's text either way; `refused` tells a refusal from
// any other failure.
ApplyResult refusableWrite(Connection &c, const QString &sentence, bool *refused, const std::function<void()> &work)
{
    const WriteEnd end = tryRefusableWrite(c, sentence, work);
    if (refused)
        *refused = end.refused();
    return {end.written, end.text};
}

bool isEmpty(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

int readInt(const QVariant &v)
{
    return isEmpty(v) ? 0 : v.toInt();
}

double readAmount(const QVariant &v)
{
    if (isEmpty(v))
        return 0.0;
    return v.canConvert<platform::db::Numeric>() ? v.value<platform::db::Numeric>().toDouble() : v.toDouble();
}

// The visit row as the update writes it: every column the editor edits
// compared with the row as the list read it, in the form the write stores
// it. The next visit of a case is stored without its doctor until its
// coupon is saved: its row reads the doctor as stored (0) and carries the
// one shown only in its edit. The columns the save works out itself go
// to `derived` with their values.
platform::db::EditedRow editedVisit(const VisitColumns &cols, const ClientDataSet &v, int visitId,
                                    QStringList &derived, Params &derivedValues)
{
    const auto read = [&v](const char *field) {
        const platform::db::Field *f = v.FindField(QString::fromLatin1(field));
        if (!f)
            throw Error(platform::db::ErrorKind::Database,
                        QStringLiteral("Посещение без поля %1").arg(QString::fromLatin1(field)));
        return f->OldValue();
    };
    const auto text = [](const QVariant &was) {
        const QString t = isEmpty(was) ? QString() : was.toString().trimmed();
        return QVariant(t.isEmpty() ? QStringLiteral("") : t);
    };
    platform::db::EditedRow row(QStringLiteral("VISITS"));
    row.key(QStringLiteral("IDV"), visitId);
    for (qsizetype i = 0; i < cols.names.size(); ++i) {
        const auto [field, form] = cols.compared.at(i);
        const QString column = QString::fromLatin1(cols.names.at(i));
        const QVariant &value = cols.values.at(i);
        // With a payment of 1 or less the cost is priced by every save
        // from the compared payment, doctor and date.
        if (form == Form::Stamp || form == Form::Derived || (form == Form::Cost && readInt(read("F_PAYMENT")) <= 1)) {
            derived << column + QStringLiteral(" = ?");
            derivedValues.append(value);
            continue;
        }
        const QVariant was = read(field);
        switch (form) {
        case Form::Int:
            row.set(column, value, readInt(was), QStringLiteral("COALESCE(%1, 0)"));
            break;
        case Form::Flag: {
            const QString t = isEmpty(was) ? QString() : was.toString();
            row.set(column, value, !t.isEmpty() && t != QLatin1String("0") ? 1 : 0,
                    QStringLiteral("IIF(COALESCE(%1, 0) <> 0, 1, 0)"));
            break;
        }
        case Form::AtLeast1:
            row.set(column, value, readInt(was) >= 1 ? readInt(was) : 0, QStringLiteral("IIF(%1 >= 1, %1, 0)"));
            break;
        case Form::NotNegative:
            row.set(column, value, isEmpty(was) || was.toInt() < 0 ? -1 : was.toInt(),
                    QStringLiteral("IIF(%1 >= 0, %1, -1)"));
            break;
        case Form::Text:
            row.set(column, value, text(was), QStringLiteral("COALESCE(TRIM(%1), '')"));
            break;
        case Form::Date:
            row.set(column, value, isEmpty(was) ? QVariant() : QVariant(was.toDate()));
            break;
        case Form::LeaveNumber: {
            const QVariant series = read("B_SER");
            row.set(column, value, isEmpty(series) || series.toString().trimmed().isEmpty() ? 0 : readInt(was),
                    QStringLiteral("IIF(COALESCE(TRIM(B_SER), '') = '', 0, COALESCE(%1, 0))"));
            break;
        }
        case Form::OrClinic:
            // The clinic's code is the program's own number.
            row.set(column, value, isEmpty(was) ? CurrentLpuCode : was.toInt(),
                    QStringLiteral("COALESCE(%1, %2)").arg(QStringLiteral("%1"), QString::number(CurrentLpuCode)));
            break;
        case Form::Cost:
            row.set(column, value, routines::amount(std::max(readAmount(was), 0.0)), QStringLiteral("IIF(%1 > 0, %1, 0)"));
            break;
        case Form::Stamp:
        case Form::Derived:
            break;
        }
    }
    return row;
}

} // namespace

const QString &VisitRoutines::VisitGoneText()
{
    static const QString text = QStringLiteral("Посещение удалено другим пользователем: изменения не сохранены.");
    return text;
}

ApplyResult VisitRoutines::UpdateVisit(const VisitArgs &args, bool *refused)
{
    const VisitUpdate update = TryUpdateVisit(args);
    if (refused)
        *refused = update.outcome != VisitOutcome::Written && update.outcome != VisitOutcome::Failed;
    return {update.outcome == VisitOutcome::Written, update.outcome == VisitOutcome::Written ? QString() : update.text};
}

VisitRoutines::VisitUpdate VisitRoutines::TryUpdateVisit(const VisitArgs &args)
{
    Connection &c = m_dm.SQLConnection1;
    const WriteEnd end = tryRefusableWrite(c, QStringLiteral("Ошибка при изменении посещения в БД"), [&] {
        PriceVisitByTariff(false, args.pricingDate.isValid() ? args.pricingDate : args.dateVisit);
        const VisitColumns cols = visitColumns(args, *m_dm.cdsVisit, false);
        // A date moved into another year takes the visit into that year's
        // rules: its referral number and its Z25.1 are held against the
        // year's rows, the series' lock before the patient's.
        const int yearMovedTo = yearMovedInto(*m_dm.cdsVisit, args);
        const QString naprNum = cols.valueOf("NAPR_NUM").toString().trimmed();
        const bool numberMoves = yearMovedTo != 0 && carriesReferralNumber(*m_dm.cdsVisit, naprNum, false);
        if (numberMoves)
            routines::LockNumberSeries(c, kReferralSeries, yearMovedTo);
        // Another workstation's save since the list read the visit leaves
        // no row as read: refused, not overwritten.
        QStringList derived;
        Params derivedValues;
        const platform::db::EditedRow row = editedVisit(cols, *m_dm.cdsVisit, args.visitId, derived, derivedValues);
        platform::db::writeEditedRow(c, row, QString::fromUtf8(platform::db::kUpdateConflictText), VisitGoneText());
        derivedValues.append(args.visitId);
        // The change date every save stamps, the sick-leave days counted
        // from the compared dates and a tariff's price: none typed by anyone.
        platform::db::writeDerived(c, QStringLiteral("VISITS"), derived.join(QStringLiteral(", ")),
                                   QStringLiteral("IDV = ?"), derivedValues,
                                   "the visit's change date and the values worked out from its compared columns");
        if (numberMoves)
            holdReferralNumberOnceAYear(c, args.visitId, naprNum, yearMovedTo);
        if (movesToAnotherDayOrDoctor(*m_dm.cdsVisit, args)) {
            const int patient = holdOneVisitADay(c, args.visitId);
            if (yearMovedTo != 0)
                holdZ25OnceAYear(c, patient, args.visitId);
        }
    });
    VisitUpdate update{VisitOutcome::Written, end.text};
    if (end.written)
        return update;
    if (end.ruleBroken)
        update.outcome = VisitOutcome::Rule;
    else if (!end.refused())
        update.outcome = VisitOutcome::Failed;
    else if (platform::db::isLockWait(*end.error))
        update.outcome = VisitOutcome::LockWait;
    else if (end.error->message() == VisitGoneText())
        update.outcome = VisitOutcome::Gone;
    else
        update.outcome = VisitOutcome::Changed;
    return update;
}

double VisitRoutines::VisitTariff(int speciality, const QDate &date)
{
    return tariffOf(m_dm.SQLConnection1, speciality, date);
}

ApplyResult VisitRoutines::TakeBackVisit(int id)
{
    Connection &c = m_dm.SQLConnection1;
    return tryGuardedWrite(c, QStringLiteral("Ошибка при удалении посещения в БД"), [&] {
        platform::db::deleteDerived(c, QStringLiteral("VISITS"), QStringLiteral("IDV = ?"), {id},
                                    "a visit this desk's own command stored a moment ago, taken back");
    });
}

platform::db::EditedRow VisitRoutines::VisitAsShown() const
{
    ClientDataSet &v = *m_dm.cdsVisit;
    const int id = v.FieldByName(QStringLiteral("F_ID")).AsInteger();
    const VisitColumns cols = visitColumns(VisitArgs{}, v, false);
    QStringList derived;
    Params derivedValues;
    const platform::db::EditedRow saved = editedVisit(cols, v, id, derived, derivedValues);
    platform::db::EditedRow shown(QStringLiteral("VISITS"));
    shown.key(QStringLiteral("IDV"), id);
    for (const auto &column : saved.columns()) {
        if (column.form.isEmpty())
            shown.asRead(column.name, column.read);
        else
            shown.asRead(column.name, column.read, column.form);
    }
    return shown;
}

namespace {

// The right of any of the visit editors (ordinary, hypertension,
// pregnancy): each deletes its visits through here.
bool mayDeleteVisits()
{
    return routines::HoldsRight({&TUserInfo::VISITS_EDIT, &TUserInfo::VISITS_AG_EDIT, &TUserInfo::VISITS_PREG_EDIT});
}

const QString &visitChangedBeforeDeleteText()
{
    static const QString text =
        QStringLiteral("Посещение изменено другим пользователем после того, как было прочитано: удаление отменено. "
                       "Закройте окно и откройте его снова.");
    return text;
}

} // namespace

ApplyResult VisitRoutines::DeleteVisit(const platform::db::EditedRow &shown)
{
    if (!mayDeleteVisits())
        return {false, routines::NoRightText()};
    Connection &c = m_dm.SQLConnection1;
    return tryGuardedWrite(c, QStringLiteral("Ошибка при удалении посещения в БД"), [&] {
        // Diagnoses join a visit under its patient's lock: held here, none
        // is added to it meanwhile, and one after finds it gone.
        lockPatientOfVisit(c, shown.keys().at(0).value.toInt());
        platform::db::deleteEditedRow(c, shown, visitChangedBeforeDeleteText());
    });
}

const QString &VisitRoutines::CaseChangedText()
{
    static const QString text =
        QStringLiteral("Обращение изменено другим пользователем после того, как было прочитано (добавлено "
                       "посещение): удаление отменено. Закройте окно и откройте его снова.");
    return text;
}

ApplyResult VisitRoutines::DeleteCase(int handle, const QVector<platform::db::EditedRow> &visitsRead)
{
    if (!mayDeleteVisits())
        return {false, routines::NoRightText()};
    Connection &c = m_dm.SQLConnection1;
    const int patient = currentPatient().Key();
    return tryGuardedWrite(c, QStringLiteral("Ошибка при удалении посещения в БД"), [&] {
        // Visits join a case under the patient's lock: while it is held here
        // none can, and the case's stored visits are those read or more.
        routines::LockPatientRules(c, patient);
        QSet<int> read;
        for (const platform::db::EditedRow &visit : visitsRead)
            read.insert(visit.keys().at(0).value.toInt());
        const auto stored = c.query(QStringLiteral("SELECT IDV FROM VISITS WHERE PATIENT_ID = ? AND HANDLE_ID = ?"),
                                    {patient, handle});
        for (const auto &row : stored.rows)
            if (!read.contains(row.value(0).toInt()))
                throw Error(platform::db::ErrorKind::UpdateConflict, CaseChangedText());
        for (const platform::db::EditedRow &visit : visitsRead)
            platform::db::deleteEditedRow(c, visit, visitChangedBeforeDeleteText());
    });
}

ApplyResult VisitRoutines::DeleteVisitsDuplicatingPregnancy()
{
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    Connection &c = m_dm.SQLConnection1;
    const ApplyResult ok = tryGuardedWrite(
        c, QString(),
        [&] {
            const auto visits = c.query(QStringLiteral("SELECT * FROM VISITS WHERE VISIT_IS_PREG = 1"));
            for (int i = 0; i < visits.rows.size(); ++i) {
                const QVariant date = visits.value(i, QStringLiteral("DATE_VISIT"));
                if (!date.isValid())
                    continue;
                platform::db::deleteDerived(
                    c, QStringLiteral("VISITS"),
                    QStringLiteral("DOCTOR = ? AND PATIENT_ID = ? AND DATE_VISIT = ? AND VISIT_IS_PREG = 0"),
                    {visits.value(i, QStringLiteral("DOCTOR")), visits.value(i, QStringLiteral("PATIENT_ID")), date},
                    "a sweep: the ordinary visits that pregnancy visits replace");
            }
        },
        platform::db::ErrorSeparators{QString(), QStringLiteral("\n")});
    if (ok && m_dm.cdsPatient->AfterScroll)
        m_dm.cdsPatient->AfterScroll(*m_dm.cdsPatient);
    QGuiApplication::restoreOverrideCursor();
    return ok;
}

// ---- Diagnoses ---------------------------------------------------------------

const QString &VisitRoutines::VisitGoneForDiagnosisText()
{
    static const QString text = QStringLiteral("Посещение удалено другим пользователем");
    return text;
}

ApplyResult VisitRoutines::InsertDisease(int visitId, int caseCode, QString &message, const QString &mkbCode)
{
    return InsertDisease(visitId, caseCode, message, mkbCode, DiseaseArgs{});
}

ApplyResult VisitRoutines::InsertDisease(int visitId, int caseCode, QString &message, const QString &mkbCode,
                                         const DiseaseArgs &values)
{
    message.clear();
    Connection &c = m_dm.SQLConnection1;
    ClientDataSet &d = *m_dm.cdsDiseases;
    const ApplyResult ok = tryGuardedWrite(c, QStringLiteral("Ошибка при добавлении заболевания в БД"), [&] {
        // The visit's codes and the patient's year are read under his lock:
        // two desks adding one code test one after the other, a new visit's
        // diagnoses (its row not stored yet) too.
        int lockedPatient = lockPatientOfVisit(c, visitId);
        if (lockedPatient == 0) {
            // Not stored: the editor's new visit, whose diagnoses go in
            // before it and hang on its patient, or a visit another desk
            // deleted.
            const ClientDataSet &visit = *m_dm.cdsVisit;
            if (visit.State() != DataSetState::Insert || visit.FieldValue(QStringLiteral("F_ID")).toInt() != visitId)
                throw Error(platform::db::ErrorKind::UpdateConflict, VisitGoneForDiagnosisText());
            const QVariant own = visit.FieldValue(QStringLiteral("F_PATIENT_ID"));
            lockedPatient = own.isValid() && own.toInt() != 0 ? own.toInt() : currentPatient().Key();
            routines::RequirePatient(c, lockedPatient);
        }
        message = codeRuleBroken(c, lockedPatient, visitId, 0, mkbCode,
                                 m_dm.cdsVisit->FieldByName(QStringLiteral("F_DATE_VISIT")).AsDate());
        if (!message.isEmpty())
            return;
        StoredProc &sp = *m_dm.storedProc(QStringLiteral("spIDDiseases"));
        sp.ExecProc();
        const int key = sp.ParamByName(QStringLiteral("F_ID")).AsInteger();

        QVariant isMain = rowValue(d, "F_IS_MAIN_IN_VISIT");
        if (!isMain.isValid()) {
            // The row being inserted is not one of the visit's diagnoses yet.
            const int stored = d.RecordCount() - (d.State() == DataSetState::Insert ? 1 : 0);
            isMain = stored <= 0 ? 1 : 0;
            // Nor while another desk stored the visit's main diagnosis.
            if (isMain.toInt() == 1
                && !c.scalar(QStringLiteral("SELECT FIRST 1 1 FROM DISEASES WHERE VISIT_ID = ? AND IS_MAIN_IN_VISIT = 1"),
                             {visitId})
                        .isNull())
                isMain = 0;
            if (editing(d))
                d.FieldByName(QStringLiteral("F_IS_MAIN_IN_VISIT")).SetValue(isMain);
        }
        const QVariant patient = m_dm.cdsVisit->FieldValue(QStringLiteral("F_PATIENT_ID"));
        if (editing(d)) {
            d.FieldByName(QStringLiteral("F_ID")).SetAsInteger(key);
            d.FieldByName(QStringLiteral("F_PATIENT_ID")).SetValue(patient);
        }
        c.execute(QStringLiteral(
                      "INSERT INTO DISEASES (IDD, VISIT_ID, MKB_KOD, CASE_KOD, DISP_TYPE, DISP_END_REASON, "
                      "DOPKONS,LECHEN,REABIL,VMP, VDOPKONS,VLECHEN,VREABIL,VVMP, NEXT_D_VISIT_DATE, STAGE, "
                      "IS_MAIN_IN_VISIT, IS_REVEAL_PMO, IS_PROFESSIONAL, IS_ONKO, GRDN, PATIENT_ID, DATE_INPUT) "
                      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  {key, visitId, mkbCode, caseCode, values.dispType, values.dispEndReason, values.dopkons,
                   values.lechen, values.reabil, values.vmp, values.vdopkons, values.vlechen, values.vreabil,
                   values.vvmp, rowValue(d, "F_NEXT_D_VISIT_DATE"), intOrZero(d, "STAGE"), isMain,
                   intOrZero(d, "F_IS_REVEAL_PMO"), intOrZero(d, "F_IS_PROFESSIONAL"), intOrZero(d, "F_IS_ONKO"),
                   intOrZero(d, "F_GRDN"), patient, QDate::currentDate()});
    });
    if (!ok)
        message = QStringLiteral("@@@");
    return {ok && message.isEmpty(), ok.error};
}

VisitRoutines::DiseaseRow VisitRoutines::StoredDisease(int caseCode, const QString &mkbCode,
                                                      const DiseaseArgs &values) const
{
    const ClientDataSet &d = *m_dm.cdsDiseases;
    DiseaseRow r;
    r.mkb = mkbCode;
    r.caseCode = caseCode;
    r.values = values;
    r.nextDate = rowValue(d, "F_NEXT_D_VISIT_DATE");
    r.isOnko = intOrZero(d, "F_IS_ONKO");
    r.grdn = intOrZero(d, "F_GRDN");
    r.stage = intOrZero(d, "STAGE");
    r.revealPmo = intOrZero(d, "F_IS_REVEAL_PMO");
    r.professional = intOrZero(d, "F_IS_PROFESSIONAL");
    return r;
}

namespace {

// The diagnosis columns the update writes, in the statement's order.
QList<std::pair<const char *, QVariant>> diseaseColumns(const VisitRoutines::DiseaseRow &r)
{
    const VisitRoutines::DiseaseArgs &v = r.values;
    return {{"MKB_KOD", r.mkb},          {"CASE_KOD", r.caseCode},     {"DISP_TYPE", v.dispType},
            {"DOPKONS", v.dopkons},      {"LECHEN", v.lechen},         {"REABIL", v.reabil},
            {"VMP", v.vmp},              {"VDOPKONS", v.vdopkons},     {"VLECHEN", v.vlechen},
            {"VREABIL", v.vreabil},      {"VVMP", v.vvmp},             {"DISP_END_REASON", v.dispEndReason},
            {"NEXT_D_VISIT_DATE", isEmpty(r.nextDate) ? QVariant() : QVariant(r.nextDate.toDate())},
            {"IS_ONKO", r.isOnko},       {"GRDN", r.grdn},             {"STAGE", r.stage},
            {"IS_REVEAL_PMO", r.revealPmo}, {"IS_PROFESSIONAL", r.professional}};
}

// The diagnosis as the list read it: the current row's values before
// its unapplied change.
VisitRoutines::DiseaseRow diseaseAsRead(const ClientDataSet &d)
{
    const auto was = [&d](const char *field) { return d.FieldByName(QString::fromLatin1(field)).OldValue(); };
    const auto i = [&was](const char *field) { return readInt(was(field)); };
    VisitRoutines::DiseaseRow r;
    r.mkb = isEmpty(was("F_MKB_KOD")) ? QString() : was("F_MKB_KOD").toString();
    r.caseCode = i("F_CASE_KOD");
    r.values.vvmp = i("F_VVMP");
    r.values.vreabil = i("F_VREABIL");
    r.values.vlechen = i("F_VLECHEN");
    r.values.vdopkons = i("F_VDOPKONS");
    r.values.vmp = i("F_VMP");
    r.values.reabil = i("F_REABIL");
    r.values.lechen = i("F_LECHEN");
    r.values.dopkons = i("F_DOPKONS");
    r.values.dispEndReason = i("F_DISP_END_REASON");
    r.values.dispType = i("F_DISP_TYPE");
    r.nextDate = was("F_NEXT_D_VISIT_DATE");
    r.isOnko = i("F_IS_ONKO");
    r.grdn = i("F_GRDN");
    r.stage = i("STAGE");
    r.revealPmo = i("F_IS_REVEAL_PMO");
    r.professional = i("F_IS_PROFESSIONAL");
    return r;
}

} // namespace

const QString &VisitRoutines::DiseaseGoneText()
{
    static const QString text = QStringLiteral("Заболевание удалено другим пользователем: изменения не сохранены.");
    return text;
}

ApplyResult VisitRoutines::UpdateDisease(int diseaseId, int caseCode, const QString &mkbCode, const DiseaseArgs &values,
                                  const DiseaseRow *read, bool *refused)
{
    Connection &c = m_dm.SQLConnection1;
    const DiseaseRow written = StoredDisease(caseCode, mkbCode, values);
    // Without the row the window read, the row as the list read it.
    const DiseaseRow asRead = read ? *read : diseaseAsRead(*m_dm.cdsDiseases);
    return refusableWrite(c, QStringLiteral("Ошибка при изменении заболевания в БД"), refused, [&] {
        // A code changed is held to the visit's rules as a code added is.
        if (written.mkb != asRead.mkb)
            if (const std::optional<DiseaseOwner> owner = lockPatientOfDisease(c, diseaseId)) {
                const QDate visitDate = owner->visitDate.isValid()
                                            ? owner->visitDate
                                            : m_dm.cdsVisit->FieldByName(QStringLiteral("F_DATE_VISIT")).AsDate();
                const QString broken =
                    codeRuleBroken(c, owner->patientId, owner->visitId, diseaseId, written.mkb, visitDate);
                if (!broken.isEmpty())
                    throw RuleBroken{broken};
            }
        const auto wasColumns = diseaseColumns(asRead);
        const auto newColumns = diseaseColumns(written);
        platform::db::EditedRow row(QStringLiteral("DISEASES"));
        row.key(QStringLiteral("IDD"), diseaseId);
        for (qsizetype i = 0; i < newColumns.size(); ++i) {
            const QString name = QString::fromLatin1(newColumns.at(i).first);
            const QVariant &was = wasColumns.at(i).second;
            if (was.typeId() == QMetaType::QString)
                row.set(name, newColumns.at(i).second, was.toString().isEmpty() ? QVariant(QStringLiteral("")) : was,
                        QStringLiteral("COALESCE(%1, '')"));
            else if (qstrcmp(newColumns.at(i).first, "NEXT_D_VISIT_DATE") == 0)
                row.set(name, newColumns.at(i).second, was);
            else
                row.set(name, newColumns.at(i).second, was, QStringLiteral("COALESCE(%1, 0)"));
        }
        platform::db::writeEditedRow(c, row, QString::fromUtf8(platform::db::kUpdateConflictText), DiseaseGoneText());
        // The date of the row's last save, stamped by every save.
        platform::db::writeDerived(c, QStringLiteral("DISEASES"), QStringLiteral("DATE_INPUT = ?"),
                                   QStringLiteral("IDD = ?"), {QDate::currentDate(), diseaseId},
                                   "the date the diagnosis was saved");
    });
}

ApplyResult VisitRoutines::DeleteDisease(int diseaseId, const DiseaseRow *read)
{
    // The right of any of the visit editors, whose diagnoses these are.
    if (!mayDeleteVisits())
        return {false, routines::NoRightText()};
    Connection &c = m_dm.SQLConnection1;
    const DiseaseRow asRead = read ? *read : diseaseAsRead(*m_dm.cdsDiseases);
    return tryGuardedWrite(c, QStringLiteral("Ошибка при удалении болезни в БД"), [&] {
        platform::db::EditedRow row(QStringLiteral("DISEASES"));
        row.key(QStringLiteral("IDD"), diseaseId);
        // Compared in the forms its save stores, as UpdateDisease compares.
        for (const auto &[column, was] : diseaseColumns(asRead)) {
            const QString name = QString::fromLatin1(column);
            if (was.typeId() == QMetaType::QString)
                row.asRead(name, was.toString().isEmpty() ? QVariant(QStringLiteral("")) : was,
                           QStringLiteral("COALESCE(%1, '')"));
            else if (qstrcmp(column, "NEXT_D_VISIT_DATE") == 0)
                row.asRead(name, was);
            else
                row.asRead(name, was, QStringLiteral("COALESCE(%1, 0)"));
        }
        platform::db::deleteEditedRow(
            c, row,
            QStringLiteral("Заболевание изменено другим пользователем после того, как было прочитано: удаление "
                           "отменено."));
    });
}

ApplyResult VisitRoutines::TakeBackDisease(int diseaseId)
{
    if (!mayDeleteVisits())
        return {false, routines::NoRightText()};
    Connection &c = m_dm.SQLConnection1;
    return tryGuardedWrite(c, QStringLiteral("Ошибка при удалении болезни в БД"), [&] {
        platform::db::deleteDerived(c, QStringLiteral("DISEASES"), QStringLiteral("IDD = ?"), {diseaseId},
                                    "a diagnosis this desk's editor stored a moment ago, taken back on cancel");
    });
}

bool VisitRoutines::SetMainDiagnosisFlag(int value)
{
    Connection &c = m_dm.SQLConnection1;
    const platform::db::Field &mark = m_dm.cdsDiseases->FieldByName(QStringLiteral("F_IS_MAIN_IN_VISIT"));
    const int id = m_dm.cdsDiseases->FieldByName(QStringLiteral("F_ID")).AsInteger();
    const int was = readInt(mark.OldValue());
    return !platform::db::runGuarded(c, [&] {
        lockPatientOfDisease(c, id);
        // One main diagnosis a visit: not while another desk stored one.
        if (value == 1 && otherMainStored(c, id))
            throw platform::db::Refusal();
        platform::db::writeEditedRow(c, platform::db::EditedRow(QStringLiteral("DISEASES"))
                                            .key(QStringLiteral("IDD"), id)
                                            .set(QStringLiteral("IS_MAIN_IN_VISIT"), value, was,
                                                 QStringLiteral("COALESCE(%1, 0)")),
                                     QString::fromUtf8(platform::db::kUpdateConflictText), DiseaseGoneText());
    }).has_value();
}

ApplyResult VisitRoutines::MoveMainDiagnosis(int fromId, int toId)
{
    Connection &c = m_dm.SQLConnection1;
    return tryGuardedWrite(c, QStringLiteral("Ошибка при изменении заболевания в БД"), [&] {
        // Both marks or neither: a refused clear must not leave two main
        // diagnoses, nor a refused mark none.
        const auto move = [&](int id, int from, int to) {
            platform::db::writeEditedRow(c, platform::db::EditedRow(QStringLiteral("DISEASES"))
                                                .key(QStringLiteral("IDD"), id)
                                                .set(QStringLiteral("IS_MAIN_IN_VISIT"), to, from,
                                                     QStringLiteral("COALESCE(%1, 0)")),
                                         QString::fromUtf8(platform::db::kUpdateConflictText), DiseaseGoneText());
        };
        // One main diagnosis a visit, held under the patient's lock against
        // the stored rows: a desk that read no main one (fromId 0) or a
        // former one that is no longer alone is refused, not added to.
        lockPatientOfDisease(c, toId);
        if (fromId > 0)
            move(fromId, 1, 0);
        if (otherMainStored(c, toId))
            throw Error(platform::db::ErrorKind::UpdateConflict, QString::fromUtf8(platform::db::kUpdateConflictText));
        move(toId, 0, 1);
    });
}

ApplyResult VisitRoutines::SetDispensaryDiagnosis(const QString &mkbCode)
{
    ClientDataSet &disp = *m_dm.dataSet(QStringLiteral("cdsDispensary"));
    const int patientId = disp.FieldByName(QStringLiteral("IDP")).AsInteger();
    const int rowId = disp.FieldByName(QStringLiteral("ID")).AsInteger();
    bool openRowStored = false;
    platform::db::ApplyResult result = platform::db::tryApplyGuarded(
        disp, QString(),
        [&] {
            // Another desk may have opened a row of the code since the list
            // was read: the stored rows decide, under the patient's lock.
            Connection &c = disp.GetConnection() ? *disp.GetConnection() : m_dm.SQLConnection1;
            if (routines::OpenDispensaryRowStored(c, patientId, mkbCode, rowId)) {
                openRowStored = true;
                throw platform::db::Refusal();
            }
            disp.Edit();
            disp.FieldByName(QStringLiteral("MKB")).SetAsString(mkbCode);
            disp.FieldByName(QStringLiteral("DATE_INPUT")).SetAsDate(QDate::currentDate());
            disp.FieldByName(QStringLiteral("USER_ID")).SetAsInteger(CurrentUser.ID);
            disp.Post();
        },
        platform::db::ErrorSeparators{QString(), QStringLiteral("\n")});
    if (result.written)
        disp.MergeChangeLog();
    else if (openRowStored)
        result.error = routines::OpenDispensaryRowExistsText();
    return result;
}

// ---- Register states -----------------------------------------------------------

namespace {

// The codes of the open rows (no DATE_END) of the dispensary list.
QStringList openDispensaryCodes(const ClientDataSet &disp)
{
    QStringList codes;
    if (!disp.Active())
        return codes;
    const int end = disp.FieldByName(QStringLiteral("DATE_END")).Index();
    const int mkb = disp.FieldByName(QStringLiteral("MKB")).Index();
    for (int row = 0; row < disp.RecordCount(); ++row)
        if (!disp.ValueAt(row, end).isValid())
            codes << disp.ValueAt(row, mkb).toString();
    return codes;
}

} // namespace

int VisitRoutines::GetHypertensionDispensaryState()
{
    const QStringList open = openDispensaryCodes(*m_dm.dataSet(QStringLiteral("cdsDispensary")));
    if (std::any_of(open.begin(), open.end(), IsHypertensionCode))
        return 1;
    return open.isEmpty() ? 0 : 3;
}

int VisitRoutines::GetPregnancyDispensaryState()
{
    const QStringList open = openDispensaryCodes(*m_dm.dataSet(QStringLiteral("cdsDispensary")));
    return std::any_of(open.begin(), open.end(), IsPregnancyCode) ? 1 : 0;
}

int VisitRoutines::GetStrokeDispensaryState()
{
    const QStringList open = openDispensaryCodes(*m_dm.dataSet(QStringLiteral("cdsDispensary")));
    return std::any_of(open.begin(), open.end(), IsCerebrovascularCode) ? 1 : 0;
}

namespace {

bool visitHasOther(TDatamod &dm, const QString &condition)
{
    try {
        const auto r = dm.SQLConnection1.query(
            QStringLiteral("SELECT IDD FROM DISEASES WHERE (VISIT_ID = ?) AND ") + condition,
            {dm.cdsVisit->FieldByName(QStringLiteral("F_ID")).AsInteger()});
        if (r.rows.size() != 1)
            return r.rows.size() > 1;
        const QVariant current = rowValue(*dm.cdsDiseases, "F_ID");
        return r.rows.first().value(0).toInt() != current.toInt() || !current.isValid();
    } catch (const Error &) {
        return false;
    }
}

} // namespace

bool VisitRoutines::VisitHasOtherHypertensionDiagnosis()
{
    return visitHasOther(m_dm, QStringLiteral("(substring (MKB_KOD from 1 for 3) BETWEEN 'I10' AND 'I15')"));
}

bool VisitRoutines::VisitHasOtherPregnancyDiagnosis()
{
    return visitHasOther(m_dm, QStringLiteral("((substring (MKB_KOD from 1 for 3) BETWEEN 'O00' AND 'O99') or "
                                               "(substring (MKB_KOD from 1 for 3) BETWEEN 'Z32' AND 'Z39'))"));
}

bool VisitRoutines::VisitHasOtherStrokeDiagnosis()
{
    return visitHasOther(m_dm, QStringLiteral("((substring (MKB_KOD from 1 for 3) BETWEEN 'I60' AND 'I66.9') or "
                                               "(substring (MKB_KOD from 1 for 3) BETWEEN 'I69' AND 'I69.8'))"));
}

bool VisitRoutines::HasHypertensionVisitWithCard()
{
    ClientDataSet &v = *m_dm.cdsVisit;
    if (!v.Active() || v.IsEmpty() || !m_dm.PatientData(m_dm.cdsVisitsAG)->Active())
        return false;
    const auto mark = v.GetBookmark();
    const auto afterScroll = std::exchange(v.AfterScroll, nullptr);
    v.DisableControls();
    bool found = false;
    try {
        for (v.Last(); !v.Bof(); v.Prior()) {
            if (v.FieldByName(QStringLiteral("VISIT_IS_AG")).AsInteger() == 1
                && m_dm.cdsVisitsAG->Locate(QStringLiteral("IDV"), v.FieldValue(QStringLiteral("F_ID")))) {
                found = true;
                break;
            }
            if (v.RecNo() <= 1)
                break;
        }
    } catch (const Error &) {
        found = false;
    }
    if (v.BookmarkValid(mark))
        v.GotoBookmark(mark);
    v.AfterScroll = afterScroll;
    v.EnableControls();
    return found;
}

ApplyResult VisitRoutines::SyncHypertensionVisitDispensary()
{
    ApplyResult outcome{true, QString()};
    ClientDataSet &card = *m_dm.PatientData(m_dm.cdsVisitsAG);
    ClientDataSet &disp = *m_dm.dataSet(QStringLiteral("cdsDispensary"));
    const auto afterEdit = std::exchange(card.AfterEdit, nullptr);
    const QVariant rememberedCard = card.Active() && !card.IsEmpty() ? card.FieldValue(QStringLiteral("IDV")) : QVariant();
    // The card and its ended diagnosis are written in one transaction, the
    // diagnosis first: one another desk changed since it was read is
    // refused (said) before the card is touched, and nothing is written.
    ClientDataSet *endedDiagnosis = nullptr;
    try {
        if (HasHypertensionVisitWithCard()
            && card.FieldByName(QStringLiteral("KOD_MKB")).AsString().compare(
                   disp.FieldByName(QStringLiteral("MKB")).AsString(), Qt::CaseInsensitive) == 0) {
            platform::db::TransactionGuard transaction(m_dm.SQLConnection1);
            const auto f = [&card](const char *n) -> platform::db::Field & {
                return card.FieldByName(QString::fromLatin1(n));
            };
            const auto dv = [&disp](const char *n) { return disp.FieldValue(QString::fromLatin1(n)); };
            const QVariant reason = dv("REASON_END");
            if (reason.isValid()) {
                ClientDataSet &d = *m_dm.cdsDiseases;
                if (!d.Active()) {
                    d.Params().ParamByName(QStringLiteral("P_PATIENT_ID"))
                        .SetAsInteger(currentPatient().Key());
                    d.Open();
                }
                const auto diseasesScroll = std::exchange(d.AfterScroll, nullptr);
                d.DisableControls();
                const auto restoreDiseases = qScopeGuard([&] {
                    d.AfterScroll = diseasesScroll;
                    d.EnableControls();
                });
                const int idv = f("IDV").AsInteger();
                const QString code = f("KOD_MKB").AsString();
                for (d.First(); !d.Eof(); d.Next()) {
                    if (d.FieldByName(QStringLiteral("F_VISIT_ID")).AsInteger() != idv
                        || d.FieldByName(QStringLiteral("F_MKB_KOD")).AsString().compare(code, Qt::CaseInsensitive) != 0
                        || d.FieldByName(QStringLiteral("F_DISP_TYPE")).AsInteger() > 1)
                        continue;
                    const auto di = [&d](const char *n) { return d.FieldByName(QString::fromLatin1(n)).AsInteger(); };
                    const auto argsOfRow = [&di] {
                        DiseaseArgs a;
                        a.vvmp = di("F_VVMP");
                        a.vreabil = di("F_VREABIL");
                        a.vlechen = di("F_VLECHEN");
                        a.vdopkons = di("F_VDOPKONS");
                        a.vmp = di("F_VMP");
                        a.reabil = di("F_REABIL");
                        a.lechen = di("F_LECHEN");
                        a.dopkons = di("F_DOPKONS");
                        a.dispEndReason = di("F_DISP_END_REASON");
                        a.dispType = di("F_DISP_TYPE");
                        return a;
                    };
                    const QString mkb = d.FieldByName(QStringLiteral("F_MKB_KOD")).AsString();
                    // Compared with the row as the list read it, as the
                    // diagnosis editor's update is.
                    const DiseaseRow read = StoredDisease(di("F_CASE_KOD"), mkb, argsOfRow());
                    d.Edit();
                    d.FieldByName(QStringLiteral("F_DISP_TYPE")).SetAsInteger(2);
                    d.FieldByName(QStringLiteral("F_DISP_END_REASON")).SetValue(reason);
                    outcome = UpdateDisease(di("F_ID"), di("F_CASE_KOD"), mkb, argsOfRow(), &read);
                    if (!outcome) {
                        // Refused, with its reason; the card stays as stored.
                        d.Cancel();
                        transaction.rollback();
                        if (rememberedCard.isValid() && card.Active())
                            card.Locate(QStringLiteral("IDV"), rememberedCard);
                        card.AfterEdit = afterEdit;
                        return outcome;
                    }
                    endedDiagnosis = &d;
                    break;
                }
            }
            card.Edit();
            f("LAST_VISIT_DATE").SetValue(dv("DATE_LAST"));
            f("NEXT_VISIT_DATE").SetValue(dv("DATE_NEXT"));
            f("BEGIN_DISP_DATE").SetValue(dv("DATE_BEGIN"));
            f("END_DISP_DATE").SetValue(dv("DATE_END"));
            if (!reason.isValid()) {
                f("END_DISP_REASON").Clear();
            } else {
                ClientDataSet &reasons = *m_dm.dataSet(QStringLiteral("cdsDispEndReason"));
                if (!reasons.Active())
                    reasons.Open();
                const QVariant name = reasons.Lookup(QStringLiteral("ID"), reason, QStringLiteral("NAME"));
                if (name.isValid())
                    f("END_DISP_REASON").SetValue(name);
            }
            f("DATE_INPUT").SetValue(dv("DATE_INPUT"));
            card.Post();
            platform::db::applyChangesOrThrow(card);
            transaction.commit();
            card.MergeChangeLog();
            if (endedDiagnosis) {
                endedDiagnosis->Post();
                endedDiagnosis->MergeChangeLog();
                endedDiagnosis = nullptr;
            }
        }
    } catch (const Error &e) {
        if (editing(card))
            card.Cancel();
        if (endedDiagnosis && editing(*endedDiagnosis))
            endedDiagnosis->Cancel();
        outcome = {false, errorText(QString(), e, platform::db::ErrorSeparators{QString(), QStringLiteral("\n")})};
    }
    if (rememberedCard.isValid() && card.Active())
        card.Locate(QStringLiteral("IDV"), rememberedCard);
    card.AfterEdit = afterEdit;
    return outcome;
}
