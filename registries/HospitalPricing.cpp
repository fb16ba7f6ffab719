/*
 * Prices one stay at a time. DepartmentTariff() reads the tariff row in force at discharge, and
 * its amount enters Price() as the starting sum, which a group cost replaces only when one can be
 * worked out. Price() settles the group first, because the weight, the coefficients and the
 * reductions depend on it; StoreBack() then saves the outcome. The per-record values of StayCase
 * must be set before either call. KsgTariffYear, KsgCriterionKind and KsgOperationScheme are
 * variables shared beyond this class, so one stay must be finished before the next is begun.
 */
#include "registries/HospitalPricing.h"

#include "core/KsgGrouping.h"
#include "core/RegistryRules.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/RowWrite.h"
#include "platform/db/Params.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "registries/OutpatientRecord.h"

#include <QScopeGuard>

#include <stdexcept>

using platform::db::ClientDataSet;

namespace registries {

namespace {

// Newest first: the first row is the tariff in force on the given date, and later rows are not
// read.
const QString kTariff = QStringLiteral(
    "select *  from TARIF where OTD=:POTD and WID=:PWID and DATEP<=:PDATEP ORDER BY DATEP desc");
const QString kTariffOfVmpGroup = QStringLiteral(
    "select *  from TARIF where OTD=:POTD and WID=:PWID and VMP_GR=:PVMP_GR and DATEP<=:PDATEP ORDER BY DATEP desc");
// Each placeholder here is bound by name in StoreBack(); a column added here needs its parameter
// there.
const QString kPrice = QStringLiteral(
    "COST = :PCOST,KSG=:PKSG,KZ=:PKZ,BST=:PBST,KTD=:PKTD,KUS=:PKUS,KUP=:PKUP, KCK=:PKCK, KUZ=:PKUZ");

// Both ends belong to the range, so "O80" and "O80.9" themselves match O80 to O80.9.
bool inRange(const QString &code, const QString &low, const QString &high)
{
    return KsgGrouping::CompareCodes(code, low) >= 0 && KsgGrouping::CompareCodes(code, high) <= 0;
}

// Throws when the data module has no such data set, so callers can use the reference without a
// null check.
ClientDataSet &component(TDatamod &dm, const char *name)
{
    ClientDataSet *ds = dm.dataSet(QString::fromLatin1(name));
    if (!ds)
        throw std::runtime_error(QStringLiteral("Нет набора данных %1").arg(QString::fromLatin1(name)).toStdString());
    return *ds;
}

// The data set is shared and may still be open from other work; it is closed before its text and
// parameters change. The text is set only when it differs.
void prepare(ClientDataSet &q, const QString &sql)
{
    if (q.Active())
        q.Close();
    if (q.CommandText() != sql)
        q.SetCommandText(sql);
}

// Keeps null apart from an empty text: a null column leaves the optional empty, and the record's
// field is then not touched.
std::optional<QString> optionalText(const ClientDataSet &row, const char *column)
{
    const platform::db::Field &f = row.FieldByName(QString::fromLatin1(column));
    return f.IsNull() ? std::nullopt : std::optional<QString>(f.AsString());
}

} // namespace

// With TOTAL_DLIT 12 and BED_DAYS 4 this gives 12, but 4 once the stay carries a double-group
// mark.
int StayCase::Duration() const { return totalDlit != 0 && doubleGroupMark == 0 ? totalDlit : bedDays; }

// Takes the ninth and tenth characters of the formatted date: 15.03.2024 gives "24".
QString StayCase::YearTag() const
{
    return leaveOut.isValid() ? leaveOut.toString(QStringLiteral("dd.MM.yyyy")).mid(8, 2) : QString();
}

StayCase StayCaseOf(const ClientDataSet &stay)
{
    auto text = [&stay](const char *column) { return stay.FieldByName(QString::fromLatin1(column)).AsString(); };
    auto integer = [&stay](const char *column) { return stay.FieldByName(QString::fromLatin1(column)).AsInteger(); };
    auto date = [&stay](const char *column) { return stay.FieldByName(QString::fromLatin1(column)).AsDate(); };
    StayCase s;
    s.idh = integer("IDH");
    s.diagnosis = text("MKB_MAIN");
    s.accompanying = text("MKB_ACC1").toUpper();
    s.complication = text("MKB_ACC2").toUpper();
    // The second accompanying diagnosis is kept twice: upper-cased in `complication` for the
    // polytrauma test, and as stored here for the record's MKB3.
    s.mkbAcc2 = optionalText(stay, "MKB_ACC2");
    s.mkbAcc3 = optionalText(stay, "MKB_ACC3");
    s.standart = optionalText(stay, "STANDART");
    s.traumaKod = integer("TRAUMA_KOD");
    s.iskVent = text("ISK_VENT");
    s.schmLek = text("SCHM_LEK");
    s.codVmp = text("CODVMP");
    s.vmpGr = text("VMP_GR");
    s.otdel = integer("OTDEL");
    // HELPKIND 0 and 1 give 1; 2, 31 and other higher values give 2.
    s.careKind = integer("HELPKIND") > 1 ? 2 : 1;
    s.enter = date("DATE_ENTER");
    s.leaveOut = date("DATE_LEAVE_OUT");
    s.birthday = date("BIRTHDAY");
    s.sex = text("GENDER") == QStringLiteral("Мужской") ? 1 : 2;
    s.totalDlit = integer("TOTAL_DLIT");
    s.bedDays = integer("BED_DAYS");
    s.result = integer("RESULT");
    s.kus = stay.FieldByName(QStringLiteral("KUS")).AsFloat();
    // Only a null leaves kck unset for Price() to compute; a stored 0 is a value and is used as it
    // is.
    const platform::db::Field &kck = stay.FieldByName(QStringLiteral("KCK"));
    if (!kck.IsNull())
        s.kck = kck.AsFloat();
    return s;
}

// ---- Pricing ------------------------------------------------------------------

HospitalPricing::HospitalPricing(TDatamod &dm, KsgGrouping &ksg) : m_dm(dm), m_ksg(ksg)
{
    m_query = std::make_unique<ClientDataSet>();
    m_query->SetConnection(&dm.SQLConnection1);
    m_query->ReadOnly = true;
}

HospitalPricing::~HospitalPricing() = default;

// Notes a year once however many stays of the run meet it, which also keeps the order of first
// meeting.
void HospitalPricing::refused(const QString &year)
{
    if (!m_refusedYears.contains(year))
        m_refusedYears << year;
}

// Returns 0, not an error, when no tariff row fits. Needs recordDlit, admission and
// admissionDepartment from the record, not just the stay's own columns.
double HospitalPricing::DepartmentTariff(const StayCase &s)
{
    ClientDataSet &q = component(m_dm, "sdsThisDisease");
    // VMP_GR "0" means no group, the same as an empty one.
    const bool vmpGroup = !s.vmpGr.isEmpty() && s.vmpGr != QLatin1String("0");
    prepare(q, vmpGroup ? kTariffOfVmpGroup : kTariff);
    // A stay of one day outside the admission rooms that did not end in
    // death is paid at the admission department's tariff.
    int department = s.otdel;
    if (s.recordDlit == 1 && !s.admission && s.result != 5 && s.result != 6)
        department = s.admissionDepartment;
    if (vmpGroup) {
        // Tariffs by high-tech group are looked up under department 0, so this overrides the
        // one-day rule above.
        department = 0;
        q.Params().ParamByName(QStringLiteral("PVMP_GR")).SetAsInteger(s.vmpGr.toInt());
    }
    q.Params().ParamByName(QStringLiteral("POTD")).SetAsInteger(department);
    q.Params().ParamByName(QStringLiteral("PWID")).SetAsInteger(s.careKind);
    q.Params().ParamByName(QStringLiteral("PDATEP")).SetAsDate(s.leaveOut);
    q.Open();
    // Closes the shared data set on each way out, the early returns and a throwing field read
    // included.
    auto close = qScopeGuard([&q] { q.Close(); });
    if (q.IsEmpty())
        return 0;
    const double price = q.FieldByName(QStringLiteral("PRICE")).AsFloat();
    // MTR stands in when PRICE is not positive: PRICE 0 with MTR 1500 gives 1500, and 0 results
    // when neither is above 0.
    if (price > 0)
        return price;
    const double mtr = q.FieldByName(QStringLiteral("MTR")).AsFloat();
    return mtr > 0 ? mtr : 0;
}

// Diagnosis and service are separate arguments, so Price() can ask for the group of either alone
// or of both by passing an empty text. An unsupported year is noted and answered with no group;
// other errors go on to the caller.
QString HospitalPricing::determine(const StayCase &s, const QString &diagnosis, const QString &service, int years,
                                   int days)
{
    try {
        return m_ksg.DetermineKSG(diagnosis, service, s.accompanying, s.sex, years, days, s.Duration(), s.careKind);
    } catch (const KsgYearNotSupported &e) {
        refused(e.yearTag());
        return QString();
    }
}

// Finds the group through a scheme code, with the same handling of an unsupported year as
// determine().
QString HospitalPricing::byScheme(const StayCase &s, const QString &scheme)
{
    try {
        return m_ksg.FindKsgByScheme(s.diagnosis, s.mainService, scheme, s.careKind);
    } catch (const KsgYearNotSupported &e) {
        refused(e.yearTag());
        return QString();
    }
}

// Weight of the group at the discharge date. Without one the callers keep the value they already
// have.
std::optional<double> HospitalPricing::groupCoefficient(const QString &group, const StayCase &s)
{
    return KsgGroupWeight(m_dm.SQLConnection1, group, s.careKind, s.leaveOut);
}

std::optional<double> HospitalPricing::rate(const QString &kind, int otd, const QDate &discharge)
{
    return KsgRate(m_dm.SQLConnection1, kind, otd, discharge);
}

double HospitalPricing::levelCoefficient(const StayCase &s, const QString &group, const QString &year)
{
    return KsgLevelCoefficient(m_dm.SQLConnection1, s.careKind, group, s.codVmp, year, s.leaveOut, s.diagnosis,
                               s.mainService);
}

std::optional<int> HospitalPricing::schemeDays(const QString &scheme)
{
    return KsgSchemeDays(m_dm.SQLConnection1, scheme);
}

// Moves through three stages: the group with its weight, then the cost, then the code reported in
// the record. `group` is a reference into `out`, so what was settled is there even if a later step
// throws.
void HospitalPricing::Price(const StayCase &s, double departmentTariff, int &state, StayPrice &out)
{
    // Clears what the previous stay left and puts the department tariff in first, so SUM1 has a
    // value on every path.
    out = StayPrice();
    out.sum1 = departmentTariff;
    const QString year = s.YearTag();
    KsgTariffYear = year;
    const bool groupYear = KsgGrouping::IsSupportedTariffYear(year);
    // Set anew for each stay; otherwise the kind left by the previous stay would steer the choice
    // of group and the reduction factor.
    KsgCriterionKind = QStringLiteral("T");
    // Age counts at admission, not at discharge. A missing age is taken as 0.
    const VisitAge age = AgeAtVisit(s.birthday, s.enter);
    const int years = age.years.value_or(0);
    const int days = age.days.value_or(0);

    // The group of the stay's scheme codes.
    QString &group = out.group;
    if (!s.iskVent.isEmpty()) {
        // The group found by the scheme is handed on to FixedSchemeGroup(), whose answer is the
        // one that counts.
        group = FixedSchemeGroup(s.iskVent, s.diagnosis, s.accompanying, s.careKind, byScheme(s, s.iskVent));
        KsgCriterionKind = s.mainService == QLatin1String("A11.20.017") ? QStringLiteral("S") : QStringLiteral("T");
        if (s.mainService == QLatin1String("A25.30.036.001")) {
            group = FiltrationGroup(s.iskVent, s.mainService, group);
            KsgCriterionKind = QStringLiteral("S");
        }
        // The scheme is reported in SHRM from here only while no antimicrobial case is in
        // progress.
        if (state == 0)
            out.shrm = s.iskVent;
    }
    // Runs after ISK_VENT, so when both codes are filled SCHM_LEK decides the group, even if it
    // finds none, and SHRM.
    if (!s.schmLek.isEmpty()) {
        group = byScheme(s, s.schmLek);
        out.shrm = s.schmLek;
    }
    // The second record of an antimicrobial case takes the group by criterion.
    if (AntimicrobialGroup(group) && state == 1) {
        // The state moves 0, 1, 2: the first antimicrobial record is priced by its scheme and sets
        // 1, the second finds 1, sets 2 and drops its group. The empty group is what sends it into
        // the criteria branch below.
        state = 2;
        group.clear();
    }

    if (!group.isEmpty()) {
        if (const auto kp = groupCoefficient(group, s))
            out.kz = *kp;
        if (AntimicrobialGroup(group) && state == 0)
            state = 1;
    } else {
        // By the grouping criteria: diagnosis, service, combined.
        QString byDiagnosis = determine(s, s.diagnosis, QString(), years, days);
        // With no group for the full code the three-character heading is tried: "J18.9" becomes
        // "J18".
        if (byDiagnosis.isEmpty())
            byDiagnosis = determine(s, s.diagnosis.left(3), QString(), years, days);
        if (const auto kp = groupCoefficient(byDiagnosis, s))
            out.diagnosisCoefficient = *kp;
        // Holds the diagnosis weight for now. Pricing by group sets it to 1 below; a stay that
        // keeps the department tariff stores this weight.
        out.kuz = out.diagnosisCoefficient;
        const QString byService = determine(s, QString(), s.mainService, years, days);
        if (const auto kp = groupCoefficient(byService, s))
            out.kz = *kp;
        if (groupYear) {
            // Three cases give the service group precedence whatever the weights: an operation
            // scheme, a service group that goes first, and a surgical day-hospital stay of up to 3
            // bed days. KsgOperationScheme must already be that of this stay.
            if (!KsgOperationScheme.isEmpty() || ServiceGroupFirst(byService)
                || (s.careKind == 2 && KsgCriterionKind == QLatin1String("S") && s.bedDays <= 3)) {
                group = byService;
            } else if (out.diagnosisCoefficient > out.kz && !ServiceKeepsItsGroup(s.mainService)) {
                // The diagnosis must weigh strictly more: 1.2 against 0.8 takes the diagnosis
                // group, equal weights leave the service group. Weight and kind are changed along
                // with the group so that the three agree.
                group = byDiagnosis;
                out.kz = out.diagnosisCoefficient;
                KsgCriterionKind = QStringLiteral("T");
            } else {
                group = byService;
            }
        }
        // A group found by diagnosis and service together replaces the choice made above. If it
        // has no weight of its own, kz stays as it was.
        if (!s.diagnosis.isEmpty() && !s.mainService.isEmpty()) {
            const QString combined = determine(s, s.diagnosis, s.mainService, years, days);
            if (!combined.isEmpty()) {
                group = combined;
                if (const auto kp = groupCoefficient(combined, s))
                    out.kz = *kp;
            }
        }

        // Further diagnoses, and severe multiple trauma.
        const QString diagnosis = s.diagnosis.toUpper();
        if (s.mkbAcc2)
            out.mkb3 = *s.mkbAcc2;
        if (s.mkbAcc3) {
            // For a diagnosis in S or T the third accompanying code goes to MKB5 together with the
            // trauma code; for others it goes to MKB4.
            if (diagnosis.startsWith(QLatin1Char('S')) || diagnosis.startsWith(QLatin1Char('T'))) {
                out.mkb5 = *s.mkbAcc3;
                out.otkaz = s.traumaKod;
            } else {
                out.mkb4 = *s.mkbAcc3;
            }
        }
        if (s.standart)
            out.ds0 = *s.standart;
        // Comes last in this branch because it overrides whatever group was found, with a fixed
        // weight instead of one read from the table.
        if (KsgGrouping::IsSeverePolytrauma(diagnosis, s.accompanying, s.complication) && groupYear) {
            group = QStringLiteral("st29.007");
            out.kz = 7.07;
        }
    }

    // Admission rooms, high-tech care and one-day day-hospital stays grouped
    // by diagnosis keep the department tariff.
    out.pricedByGroup = !s.admission && s.codVmp.isEmpty()
                        && !(s.careKind == 2 && KsgCriterionKind == QLatin1String("T") && s.recordDlit == 1);
    if (out.pricedByGroup) {
        const QDate discharge = s.leaveOut;
        // Day-hospital rates are kept under their own kinds, "BSTDN" and "KTDDN".
        const QString suffix = s.careKind == 2 ? QStringLiteral("DN") : QString();
        out.bst = rate(QStringLiteral("BST") + suffix, 0, discharge).value_or(0);
        out.ktd = 1;
        // Department 0 holds the general rate; the stay's own department comes second and replaces
        // it where it has one. With neither, the coefficient stays 1.
        for (int otd : {0, s.otdel})
            if (const auto k = rate(QStringLiteral("KTD") + suffix, otd, discharge))
                out.ktd = *k;
        // A KUS stored in the stay wins. The rate table is asked only for inpatient care in a
        // group that takes the level coefficient; otherwise it is 1.
        if (s.kus == 0 && s.careKind == 1 && !GroupWithoutLevelCoefficient(group)) {
            out.kus = 1;
            for (int otd : {0, s.otdel})
                if (const auto k = rate(QStringLiteral("KUS"), otd, discharge))
                    out.kus = *k;
        } else {
            out.kus = s.kus == 0 ? 1 : s.kus;
        }
        out.kuz = 1;
        out.kck = s.kck ? *s.kck
                        : m_ksg.GetKsgCoefficient(s.diagnosis, s.accompanying, s.mainService, QString(), group, years,
                                                  s.careKind)
                              .toDouble();
        out.uk = levelCoefficient(s, group, year);

        // Stays 0 outside the grouping years, and then the department tariff remains the price
        // although the coefficients are filled.
        double cost = 0;
        if (groupYear)
            cost = CaseCost(out.bst, out.ktd, out.kz, out.kus, out.uk, out.kck,
                            m_ksg.GetKsgWageShare(group).toDouble());
        // "0" marks a case without a group; the reporting step at the end turns it back into an
        // empty KSG.
        if (group.trimmed().isEmpty())
            group = QStringLiteral("0");

        if (cost > 0 && groupYear) {
            out.sum1 = cost;
            const int duration = s.Duration();
            const bool surgical = KsgCriterionKind == QLatin1String("S");
            // The rules run from general to special and a later one overrides an earlier one. A
            // non-surgical stay of 3 days has 0.3, so a cost of 100000 becomes 30000; with a
            // scheme of 5 days and 3 bed days the last rule makes it 0.8, or 80000.
            double factor = 1;
            if (duration <= 3)
                factor = surgical ? 0.8 : 0.3;
            else if (s.result >= 5 && s.result <= 9 && !surgical)
                factor = 0.8;
            if (s.mainService == QLatin1String("A11.20.017"))
                factor = 1;
            if (GroupPaidInFull(group))
                factor = 1;
            if (inRange(s.diagnosis, QStringLiteral("O80"), QStringLiteral("O80.9"))
                || inRange(s.diagnosis, QStringLiteral("O60"), QStringLiteral("O60.9")))
                factor = 1;
            // Compares the stay's own bed days, not Duration(), with the days the scheme asks for.
            if (!s.schmLek.isEmpty())
                if (const auto days = schemeDays(s.schmLek); days && s.bedDays < *days)
                    factor = 0.8;
            out.sum1 = RoundToDecimals(2, cost * factor);
        }
    }

    // The group in the record: none for an admission room, none for
    // high-tech care.
    if (!s.admission) {
        // An empty KSG is still written to the record. For an admission room the optional stays
        // unset, and the field is not written at all.
        out.ksg = group == QLatin1String("0") ? QString() : group;
        if (!s.codVmp.isEmpty()) {
            group = QStringLiteral("0");
            out.ksg = QString();
        }
    }
}

// Runs after Price() and takes its result as given. A stay without a group is stored with group
// "0" and weight 0, while the sum and the other coefficients are stored as they are.
void HospitalPricing::StoreBack(int idh, const StayPrice &p)
{
    const bool none = p.group.trimmed().isEmpty();
    platform::db::Params params;
    params.set(QStringLiteral("PCOST"), p.sum1)
        .set(QStringLiteral("PKSG"), none ? QStringLiteral("0") : p.group)
        .set(QStringLiteral("PKZ"), none ? 0.0 : p.kz)
        .set(QStringLiteral("PBST"), p.bst)
        .set(QStringLiteral("PKTD"), p.ktd)
        .set(QStringLiteral("PKUS"), p.kus)
        .set(QStringLiteral("PKUP"), p.uk)
        .set(QStringLiteral("PKCK"), p.kck)
        .set(QStringLiteral("PKUZ"), p.kuz)
        .set(QStringLiteral("PIDH"), idh);
    // The stay's price and its grouping worked out by the registry run
    // from the tariffs; the stay window shows them and does not edit them.
    platform::db::writeDerived(m_dm.SQLConnection1, QStringLiteral("STACIONAR"), kPrice, QStringLiteral("IDH = :PIDH"),
                               params, "a registry run writes back the stay's price");
}

} // namespace registries
