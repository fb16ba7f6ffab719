/*
 * Turns the services panel's texts into SERVICES rows through a client data set. The whole-number
 * texts are converted first, so a bad one ends a write before the data set is touched. `fill` then
 * sets the columns a changed and an added row share, while each writer sets code, quantity and
 * sums itself. The writes run inside tryApplyGuarded, whose result tells the caller whether the
 * row was stored. Adding goes row by row and passes a drawn referral number back through the panel
 * values.
 */
#include "visits/TfmServSave.h"

#include "core/routines/VisitRoutines.h"
#include "platform/db/Connection.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/StoredProc.h"

#include <cmath>
#include <optional>

using platform::db::ApplyResult;
using platform::db::ClientDataSet;
using platform::db::DataSetState;

namespace visits {

namespace {

const QString kSentence = QStringLiteral("Услуга не сохранена.");

// The whole-number columns, converted before anything is touched.
struct Integers
{
    // An empty optional means a blank field, which is not the same as 0: `fill` treats it
    // differently from column to column.
    std::optional<int> department, payment, idv, lpu, moPlat, moisp;
};

// False for a text that is no whole number, `fault` then naming it.
bool toInt(const QString &text, std::optional<int> &out, QString *fault)
{
    const QString t = text.trimmed();
    // A blank text succeeds and leaves `out` empty. So " 12 " gives 12, "" gives no number, and
    // "1.5" fails.
    if (t.isEmpty())
        return true;
    bool ok = false;
    const int v = t.toInt(&ok);
    if (!ok) {
        if (fault)
            *fault = QStringLiteral("\"%1\" не является целым числом").arg(t);
        return false;
    }
    out = v;
    return true;
}

std::optional<Integers> integers(const ServicePanelValues &v, QString *fault = nullptr)
{
    Integers i;
    // The chain stops at the first failure, so `fault` names the first bad field in this order and
    // no later one overwrites it.
    if (!toInt(v.department, i.department, fault) || !toInt(v.payment, i.payment, fault)
        || !toInt(v.idv, i.idv, fault) || !toInt(v.lpu, i.lpu, fault) || !toInt(v.moPlat, i.moPlat, fault)
        || !toInt(v.moisp, i.moisp, fault))
        return std::nullopt;
    return i;
}

double number(const QString &text)
{
    // A decimal comma is accepted: "12,50" gives 12.5. Empty or unreadable text gives 0 without an
    // error.
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    return t.toDouble();
}

double rounded(double value)
{
    // Two decimals, halves away from zero: 10.126 becomes 1012.6, then 1013, then 10.13.
    return std::round(value * 100) / 100;
}

// The columns a changed and an added row share.
void fill(ClientDataSet &ds, int patientId, const ServicePanelValues &v, const Integers &n, bool adding)
{
    const auto set = [&ds](const char *f, const QVariant &value) {
        ds.FieldByName(QString::fromLatin1(f)).SetValue(value);
    };
    const auto text = [&ds](const char *f, const QString &value) {
        ds.FieldByName(QString::fromLatin1(f)).SetAsString(value.trimmed());
    };
    const auto date = [&ds](const char *f, const QDate &d) { ds.FieldByName(QString::fromLatin1(f)).SetAsDate(d); };
    // A blank number is handed on as an empty QVariant, not as 0; IDV below takes 0 instead.
    const auto integer = [&set](const char *f, const std::optional<int> &i) {
        set(f, i ? QVariant(*i) : QVariant());
    };
    set("PATIENT_ID", patientId);
    date("DATEN", v.daten);
    date("DATEK", v.datek);
    date("DATE_INPUT", v.dateInput);
    text("KODVR", v.kodvr);
    set("USER_ID", v.userId);
    integer("DEPARTMENT", n.department);
    text("SMO", v.smo);
    text("POLSER", v.polser);
    text("POLNUM", v.polnum);
    set("IDV", n.idv.value_or(0));
    text("MO_FROM", v.moFrom);
    text("MOISPF", v.moispf);
    text("MO_TO", v.moTo);
    text("SPEC_NAPR", v.specNapr);
    text("SPEC_ISP", v.specIsp);
    date("DATE_POL", v.datePol);
    set("NAPR_TYPE", v.naprType);
    integer("PAYMENT", n.payment);
    if (!v.vpolis.isEmpty())
        text("VPOLIS", v.vpolis);
    text("MKB", v.mkb);
    set("P_DIRECT", v.direct);
    // With -1 the referral's number and date are not touched, so a changed row keeps the ones it
    // has.
    if (v.direct >= 0) {
        text("NAPR_NUM", v.naprNum);
        if (v.naprDat.isValid())
            date("NAPR_DAT", v.naprDat);
    }
    date("DATE_CHANGE", QDate::currentDate());
    // A changed row gets an invalid date too, so that a date emptied on the panel reaches the
    // column; a new row simply leaves the column alone. The same goes for USL_DATE_NAZ.
    if (!adding || v.dateZaborm.isValid())
        date("DATE_ZABORM", v.dateZaborm);
    if (!adding || v.uslDateNaz.isValid())
        date("USL_DATE_NAZ", v.uslDateNaz);
    // An emptied field keeps what is stored.
    if (n.lpu)
        set("LPU", *n.lpu);
    if (n.moPlat)
        set("MO_PLAT", *n.moPlat);
    if (n.moisp)
        set("MOISP", *n.moisp);
    set("A181", v.a181 ? 1 : 0);
}

} // namespace

bool ServiceExists(platform::db::Connection &c, const QString &kod, int patientId, const QDate &daten,
                   const QDate &datek)
{
    // Both dates must be equal to count; a service whose period merely overlaps is not found. The
    // code is trimmed as the save trims it.
    return !c.query(QStringLiteral("select * from SERVICES where KOD=:P_KOD and PATIENT_ID=:P_IDP\n"
                                   "and DATEN = :P_DN and DATEK = :P_DK"),
                    {{QStringLiteral("P_KOD"), kod.trimmed()},
                     {QStringLiteral("P_IDP"), patientId},
                     {QStringLiteral("P_DN"), daten},
                     {QStringLiteral("P_DK"), datek}})
                .rows.isEmpty();
}

QString ServiceNumberFault(const ServicePanelValues &v)
{
    QString fault;
    // Run for its message alone; the converted numbers are dropped.
    integers(v, &fault);
    return fault;
}

ApplyResult WriteChangedService(ClientDataSet &ds, int patientId, const ServicePanelValues &v)
{
    const std::optional<Integers> n = integers(v);
    // Returns before Edit, so a bad number or an empty data set leaves the row and its state as
    // they were.
    if (!n || ds.IsEmpty())
        return {};
    return platform::db::tryApplyGuarded(ds, kSentence, [&] {
        ds.Edit();
        fill(ds, patientId, v, *n, false);
        ds.FieldByName(QStringLiteral("KOD")).SetAsString(v.kod.trimmed());
        ds.FieldByName(QStringLiteral("KOLVO")).SetAsString(v.kolvo.trimmed());
        ds.FieldByName(QStringLiteral("SUMMA")).SetValue(rounded(number(v.summa)));
        ds.FieldByName(QStringLiteral("SUM_UET")).SetValue(rounded(number(v.sumUet)));
        ds.Post();
    });
}

AddedServices WriteAddedServices(ClientDataSet &ds, StoredProc &generator, int patientId,
                                 const QVector<ServiceEntry> &entries, ServicePanelValues &v)
{
    AddedServices added;
    const std::optional<Integers> n = integers(v);
    if (!n)
        return added;
    for (const ServiceEntry &e : entries) {
        // A copy, so that a number drawn for a row that then fails does not reach `v`: the next
        // attempt still has the flag on and draws afresh.
        ServicePanelValues values = v;
        added.failure = platform::db::tryApplyGuarded(ds, kSentence, [&] {
            // Drawn in the first row's transaction, under the numbers' lock;
            // the later rows of the save are of the same referral.
            if (values.drawReferralNumber && values.direct == 0)
                values.naprNum = QString::number(
                    VisitRoutines::DrawReferralNumber(*ds.GetConnection(), VisitRoutines::ReferralYear(values.daten)));
            // The key is needed before the row is appended: the procedure runs once per entry and
            // leaves it in F_ID.
            generator.ExecProc();
            const int id = generator.ParamByName(QStringLiteral("F_ID")).AsInteger();
            ds.Append();
            ds.FieldByName(QStringLiteral("IDS")).SetValue(id);
            ds.FieldByName(QStringLiteral("KOD")).SetAsString(e.code);
            ds.FieldByName(QStringLiteral("KOLVO")).SetValue(e.quantity);
            ds.FieldByName(QStringLiteral("SUMMA")).SetValue(rounded(e.sum));
            ds.FieldByName(QStringLiteral("SUM_UET")).SetValue(rounded(e.uet));
            fill(ds, patientId, values, *n, true);
            ds.Post();
        });
        // Rows already applied stay. With three entries and the second refused, `written` is 1 and
        // `failure` holds the refusal.
        if (!added.failure.written)
            break;
        // Done only after the row is stored. The next entry copies `v` with the flag off, so it
        // reuses this number instead of drawing another.
        if (values.drawReferralNumber) {
            v.naprNum = values.naprNum;
            v.drawReferralNumber = false;
        }
        ++added.written;
    }
    // After a full run `failure` still holds the last row's success; it is reset so that only a
    // real failure is reported.
    if (added.failure.written)
        added.failure = {};
    return added;
}

ApplyResult ApplyServicesOnClose(ClientDataSet &ds)
{
    if (!ds.Active())
        return {true, {}};
    // A row still being edited or inserted is checked for by state, apart from the change count,
    // so that it is not passed over as nothing to apply.
    const bool pending = ds.State() != DataSetState::Browse;
    if (!pending && ds.ChangeCount() == 0)
        return {true, {}};
    return platform::db::tryApplyGuarded(ds, kSentence, [&] {
        // Posting happens inside the guard, so an error raised by it comes back as the result.
        // With no open row the step does nothing and earlier changes are left to the guard.
        if (ds.State() != DataSetState::Browse)
            ds.Post();
    });
}

} // namespace visits
