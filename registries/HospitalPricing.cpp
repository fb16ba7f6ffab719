#include "registries/HospitalPricing.h"

#include "core/KsgGrouping.h"
#include "core/RegistryRules.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/Params.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "registries/OutpatientRecord.h"

#include <QScopeGuard>

#include <stdexcept>

using platform::db::ClientDataSet;

namespace registries {

namespace {

// ---- The fund's lists, in one place -----------------------------------------

// The 87 groups without a level coefficient, as one text of 8-character
// codes: a group belongs when its code occurs in it.
const QString kWithoutLevelCoefficient = QStringLiteral(
    "st01.001st02.002st02.006st02.012st03.002st04.001st09.003st09.004st09.008st09.009st09.010st10.003"
    "st10.005st14.001st15.005st15.008st15.009st16.003st16.005st16.010st16.011st20.008st20.009st20.010"
    "st21.004st21.006st21.009st27.001st27.003st27.005st27.006st27.010st28.004st28.005st29.002st29.003"
    "st29.004st29.005st29.012st29.013st30.004st30.008st30.009st30.015st31.002st31.009st31.010st31.012"
    "st31.018st32.004st32.010st32.011st32.012st32.013st32.014st32.015st36.001st36.007st36.009st36.010"
    "st36.011st36.024st36.027st36.028st36.029st36.030st36.031st36.032st36.033st36.034st36.035st36.036"
    "st36.037st36.038st36.039st36.040st36.041st36.042st36.043st36.044st36.045st36.046st36.047st37.004"
    "st37.024st37.025st37.026");

struct CodeRange
{
    const char *low;
    const char *high; // nullptr: the single code `low`
};

// Groups paid in full: the 24-hour list, then the day-hospital list.
const CodeRange kPaidInFull[] = {
    {"st02.001", nullptr}, {"st02.002", nullptr}, {"st02.003", nullptr}, {"st02.004", nullptr},
    {"st02.010", nullptr}, {"st02.011", nullptr}, {"st03.002", nullptr}, {"st05.008", nullptr},
    {"st08.001", nullptr}, {"st08.002", nullptr}, {"st08.003", nullptr}, {"st09.011", nullptr},
    {"st12.001", nullptr}, {"st12.002", nullptr}, {"st12.010", nullptr}, {"st12.011", nullptr},
    {"st14.002", nullptr}, {"st15.008", nullptr}, {"st15.009", nullptr}, {"st16.005", nullptr},
    {"st19.007", nullptr}, {"st19.038", nullptr}, {"st19.144", "st19.162"}, {"st19.082", nullptr},
    {"st19.090", nullptr}, {"st19.094", nullptr}, {"st19.097", nullptr}, {"st19.100", nullptr},
    {"st20.005", nullptr}, {"st20.006", nullptr}, {"st20.010", nullptr}, {"st21.001", "st21.006"},
    {"st21.009", nullptr}, {"st25.004", nullptr}, {"st27.012", nullptr}, {"st30.006", nullptr},
    {"st30.010", nullptr}, {"st30.011", nullptr}, {"st30.012", nullptr}, {"st30.014", nullptr},
    {"st31.017", nullptr}, {"st32.002", nullptr}, {"st32.012", nullptr}, {"st32.016", nullptr},
    {"st34.002", nullptr}, {"st36.001", nullptr}, {"st36.007", nullptr}, {"st36.009", nullptr},
    {"st36.010", nullptr}, {"st36.011", nullptr}, {"st36.020", "st36.026"}, {"st36.028", "st36.047"},

    {"ds02.001", nullptr}, {"ds02.006", nullptr}, {"ds02.007", nullptr}, {"ds02.008", nullptr},
    {"ds05.005", nullptr}, {"ds08.001", nullptr}, {"ds08.002", nullptr}, {"ds08.003", nullptr},
    {"ds15.002", nullptr}, {"ds15.003", nullptr}, {"ds19.028", nullptr}, {"ds19.029", nullptr},
    {"ds19.033", nullptr}, {"ds19.116", "ds19.134"}, {"ds19.057", nullptr}, {"ds19.063", nullptr},
    {"ds19.067", nullptr}, {"ds19.071", nullptr}, {"ds19.075", nullptr}, {"ds20.002", nullptr},
    {"ds20.003", nullptr}, {"ds20.006", nullptr}, {"ds21.002", "ds21.007"}, {"ds25.001", nullptr},
    {"ds27.001", nullptr}, {"ds34.002", nullptr}, {"ds36.001", nullptr}, {"ds36.011", nullptr},
    {"ds36.012", nullptr}, {"ds36.013", nullptr}, {"ds36.015", "ds36.035"},
};

// Scheme codes ISK_VENT that fix their group.
struct FixedScheme
{
    const char *codes; // blank-separated
    const char *group;
};
const FixedScheme kFixedSchemes[] = {
    {"ivf1", "ds02.008"},
    {"ivf2 ivf3 ivf4", "ds02.009"},
    {"ivf5 ivf6", "ds02.010"},
    {"ivf7", "ds02.011"},
    {"rb3cov", "st37.021"},
    {"rb4cov", "st37.022"},
    {"plt", "st29.007"},
    {"amt01 amt03 amt13 amt15", "st36.015"},
    {"amt12 amt09 amt07 amt06", "st36.014"},
    {"amt02 amt04 amt05 amt08 amt10 amt11 amt14", "st36.013"},
};

// Service groups taken before a diagnosis group whatever their coefficients.
const QStringList kServiceGroupsFirst = {
    "st02.008", "st02.009", "st02.010", "st02.011", "st04.002", "st09.001", "st14.001", "st14.002", "st21.001",
    "st21.007", "st26.001", "st30.003", "st30.005", "st30.006", "st31.002", "st31.017", "st34.001", "st34.002",
};
// Main services that keep the service group against a dearer diagnosis group.
const QStringList kServicesKeepingTheirGroup = {"A11.20.008", "A16.20.036.001", "A16.20.084", "B03.001.005"};

const QString kTariff = QStringLiteral(
    "select *  from TARIF where OTD=:POTD and WID=:PWID and DATEP<=:PDATEP ORDER BY DATEP desc");
const QString kTariffOfVmpGroup = QStringLiteral(
    "select *  from TARIF where OTD=:POTD and WID=:PWID and VMP_GR=:PVMP_GR and DATEP<=:PDATEP ORDER BY DATEP desc");
const QString kGroupCoefficient = QStringLiteral(
    "select KP,NOT_KUS from KSG where COD_KSG=:PKSG and V006=:PV006 and DATEV<=:PDATEV ORDER BY DATEV desc");
const QString kRate = QStringLiteral(
    "select KOEF,OTD from KSGSPR where VIDSP=:PVIDSP and OTD=:POTD and DATEV<=:PDATEV ORDER BY DATEV desc");
const QString kSchemeDays = QStringLiteral("select DAYS from KSGSCHM where KOD=:PKOD");
// The year's window of level coefficients is bound, not pasted.
const QString kLevel23 = QStringLiteral(
    "select * from KSGUK where WID=:PWID and KOD_KSG=:PKSG and COD_VMP=:PCODVMP and DAT>=:PDAT1 and DAT<:PDAT2");
const QString kLevel24 =
    QStringLiteral("select * from KSGUK where WID=:PWID and KOD_KSG=:PKSG and COD_VMP=:PCODVMP and DAT>=:PDAT1");
const QString kStoreBack = QStringLiteral(
    "UPDATE STACIONAR SET COST = :PCOST,KSG=:PKSG,KZ=:PKZ,BST=:PBST,KTD=:PKTD,KUS=:PKUS,KUP=:PKUP, KCK=:PKCK, "
    "KUZ=:PKUZ WHERE IDH = :PIDH");

bool inRange(const QString &code, const QString &low, const QString &high)
{
    return KsgGrouping::CompareCodes(code, low) >= 0 && KsgGrouping::CompareCodes(code, high) <= 0;
}

ClientDataSet &component(TDatamod &dm, const char *name)
{
    ClientDataSet *ds = dm.dataSet(QString::fromLatin1(name));
    if (!ds)
        throw std::runtime_error(QStringLiteral("Нет набора данных %1").arg(QString::fromLatin1(name)).toStdString());
    return *ds;
}

void prepare(ClientDataSet &q, const QString &sql)
{
    if (q.Active())
        q.Close();
    if (q.CommandText() != sql)
        q.SetCommandText(sql);
}

std::optional<QString> optionalText(const ClientDataSet &row, const char *column)
{
    const platform::db::Field &f = row.FieldByName(QString::fromLatin1(column));
    return f.IsNull() ? std::nullopt : std::optional<QString>(f.AsString());
}

} // namespace

bool GroupWithoutLevelCoefficient(const QString &group)
{
    return !group.isEmpty() && kWithoutLevelCoefficient.contains(group);
}

bool GroupPaidInFull(const QString &group)
{
    for (const CodeRange &r : kPaidInFull) {
        const QString low = QString::fromLatin1(r.low);
        if (r.high ? inRange(group, low, QString::fromLatin1(r.high)) : group == low)
            return true;
    }
    return false;
}

bool AntimicrobialGroup(const QString &group)
{
    return inRange(group, QStringLiteral("st36.013"), QStringLiteral("st36.015"));
}

QString FixedSchemeGroup(const QString &iskVent, const QString &mkbMain, const QString &mkbAcc1, int careKind,
                         const QString &group)
{
    QString result = group;
    const bool covidAccompanying = mkbAcc1.toUpper() == QLatin1String("U07.1");
    if (iskVent == QLatin1String("it2") && covidAccompanying)
        result = QStringLiteral("st12.013.1");
    if (iskVent == QLatin1String("it1") && covidAccompanying)
        result = QStringLiteral("st12.013.2");
    if (iskVent == QLatin1String("if") && careKind == 2)
        result = QStringLiteral("ds12.010");
    if (iskVent == QLatin1String("nif") && careKind == 2)
        result = QStringLiteral("ds12.011");
    const QString main = mkbMain.toUpper();
    if (main == QLatin1String("U07.1") || main == QLatin1String("U07.2"))
        for (int i = 1; i <= 5; ++i)
            if (iskVent == QStringLiteral("stt%1").arg(i))
                result = QStringLiteral("st12.%1").arg(14 + i, 3, 10, QLatin1Char('0'));
    for (const FixedScheme &s : kFixedSchemes)
        if (QString::fromLatin1(s.codes).split(QLatin1Char(' ')).contains(iskVent))
            result = QString::fromLatin1(s.group);
    return result;
}

double CaseCost(double bst, double ktd, double kz, double kus, double uk, double kck, double dzp)
{
    const double cost = dzp == 0 ? bst * ktd * kz * kus * uk + bst * ktd * kck
                                 : bst * kz * ((1 - dzp) + dzp * ktd * kus * uk) + bst * ktd * kck;
    return RoundToDecimals(2, cost);
}

int StayCase::Duration() const { return totalDlit != 0 && doubleGroupMark == 0 ? totalDlit : bedDays; }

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
    s.mkbAcc2 = optionalText(stay, "MKB_ACC2");
    s.mkbAcc3 = optionalText(stay, "MKB_ACC3");
    s.standart = optionalText(stay, "STANDART");
    s.traumaKod = integer("TRAUMA_KOD");
    s.iskVent = text("ISK_VENT");
    s.schmLek = text("SCHM_LEK");
    s.codVmp = text("CODVMP");
    s.vmpGr = text("VMP_GR");
    s.otdel = integer("OTDEL");
    s.careKind = integer("HELPKIND") > 1 ? 2 : 1;
    s.enter = date("DATE_ENTER");
    s.leaveOut = date("DATE_LEAVE_OUT");
    s.birthday = date("BIRTHDAY");
    s.sex = text("GENDER") == QStringLiteral("Мужской") ? 1 : 2;
    s.totalDlit = integer("TOTAL_DLIT");
    s.bedDays = integer("BED_DAYS");
    s.result = integer("RESULT");
    s.kus = stay.FieldByName(QStringLiteral("KUS")).AsFloat();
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

void HospitalPricing::refused(const QString &year)
{
    if (!m_refusedYears.contains(year))
        m_refusedYears << year;
}

double HospitalPricing::DepartmentTariff(const StayCase &s)
{
    ClientDataSet &q = component(m_dm, "sdsThisDisease");
    const bool vmpGroup = !s.vmpGr.isEmpty() && s.vmpGr != QLatin1String("0");
    prepare(q, vmpGroup ? kTariffOfVmpGroup : kTariff);
    // A stay of one day outside the admission rooms that did not end in
    // death is paid at the admission department's tariff.
    int department = s.otdel;
    if (s.recordDlit == 1 && !s.admission && s.result != 5 && s.result != 6)
        department = s.admissionDepartment;
    if (vmpGroup) {
        department = 0;
        q.Params().ParamByName(QStringLiteral("PVMP_GR")).SetAsInteger(s.vmpGr.toInt());
    }
    q.Params().ParamByName(QStringLiteral("POTD")).SetAsInteger(department);
    q.Params().ParamByName(QStringLiteral("PWID")).SetAsInteger(s.careKind);
    q.Params().ParamByName(QStringLiteral("PDATEP")).SetAsDate(s.leaveOut);
    q.Open();
    auto close = qScopeGuard([&q] { q.Close(); });
    if (q.IsEmpty())
        return 0;
    const double price = q.FieldByName(QStringLiteral("PRICE")).AsFloat();
    if (price > 0)
        return price;
    const double mtr = q.FieldByName(QStringLiteral("MTR")).AsFloat();
    return mtr > 0 ? mtr : 0;
}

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

QString HospitalPricing::byScheme(const StayCase &s, const QString &scheme)
{
    try {
        return m_ksg.FindKsgByScheme(s.diagnosis, s.mainService, scheme, s.careKind);
    } catch (const KsgYearNotSupported &e) {
        refused(e.yearTag());
        return QString();
    }
}

std::optional<double> HospitalPricing::groupCoefficient(const QString &group, const StayCase &s)
{
    if (group.isEmpty())
        return std::nullopt;
    ClientDataSet &q = *m_dm.sdsTemp;
    prepare(q, kGroupCoefficient);
    q.Params().ParamByName(QStringLiteral("PKSG")).SetAsString(group);
    q.Params().ParamByName(QStringLiteral("PV006")).SetAsInteger(s.careKind);
    q.Params().ParamByName(QStringLiteral("PDATEV")).SetAsDate(s.leaveOut);
    q.Open();
    auto close = qScopeGuard([&q] { q.Close(); });
    if (q.IsEmpty())
        return std::nullopt;
    return q.FieldByName(QStringLiteral("KP")).AsFloat();
}

std::optional<double> HospitalPricing::rate(const QString &kind, int otd, const QDate &discharge)
{
    ClientDataSet &q = *m_query;
    prepare(q, kRate);
    q.Params().ParamByName(QStringLiteral("PVIDSP")).SetAsString(kind);
    q.Params().ParamByName(QStringLiteral("POTD")).SetAsInteger(otd);
    q.Params().ParamByName(QStringLiteral("PDATEV")).SetAsDate(discharge);
    q.Open();
    auto close = qScopeGuard([&q] { q.Close(); });
    if (q.IsEmpty())
        return std::nullopt;
    return q.FieldByName(QStringLiteral("KOEF")).AsFloat();
}

double HospitalPricing::levelCoefficient(const StayCase &s, const QString &group, const QString &year)
{
    double uk = 1;
    if (year != QLatin1String("23") && year != QLatin1String("24"))
        return uk;
    if (!m_dm.KsgLevelQuery) {
        m_dm.KsgLevelQuery = new ClientDataSet(&m_dm);
        m_dm.KsgLevelQuery->SetConnection(&m_dm.SQLConnection1);
        m_dm.KsgLevelQuery->ReadOnly = true;
    }
    ClientDataSet &q = *m_dm.KsgLevelQuery;
    const bool y23 = year == QLatin1String("23");
    prepare(q, y23 ? kLevel23 : kLevel24);
    q.Params().ParamByName(QStringLiteral("PWID")).SetAsInteger(s.careKind);
    q.Params().ParamByName(QStringLiteral("PKSG")).SetAsString(group);
    q.Params().ParamByName(QStringLiteral("PCODVMP")).SetAsString(s.codVmp);
    q.Params().ParamByName(QStringLiteral("PDAT1")).SetAsDate(y23 ? QDate(2023, 1, 1) : QDate(2024, 1, 1));
    if (y23)
        q.Params().ParamByName(QStringLiteral("PDAT2")).SetAsDate(QDate(2024, 1, 1));
    q.Open();
    auto close = qScopeGuard([&q] { q.Close(); });
    for (q.First(); !q.Eof(); q.Next()) {
        const QDate from = q.FieldByName(QStringLiteral("DAT")).AsDate();
        const platform::db::Field &end = q.FieldByName(QStringLiteral("DAT_END"));
        const QDate until = end.IsNull() ? QDate::currentDate() : end.AsDate();
        if (from > s.leaveOut || until < s.leaveOut)
            continue;
        if (!KsgGrouping::MatchKsgCodeLists(q.FieldByName(QStringLiteral("MKB")).AsString(),
                                            q.FieldByName(QStringLiteral("USL")).AsString(), s.diagnosis,
                                            s.mainService))
            continue;
        const double value = q.FieldByName(QStringLiteral("UK")).AsFloat();
        if (value != 1 && value != 0)
            uk = value;
    }
    return uk;
}

std::optional<int> HospitalPricing::schemeDays(const QString &scheme)
{
    ClientDataSet &q = *m_query;
    prepare(q, kSchemeDays);
    q.Params().ParamByName(QStringLiteral("PKOD")).SetAsString(scheme);
    q.Open();
    auto close = qScopeGuard([&q] { q.Close(); });
    if (q.IsEmpty())
        return std::nullopt;
    const QString days = q.FieldByName(QStringLiteral("DAYS")).AsString();
    if (days == QStringLiteral("Неприменимо"))
        return std::nullopt;
    bool ok = false;
    const int n = days.section(QLatin1Char('/'), 0, 0).trimmed().toInt(&ok);
    if (!ok)
        throw std::runtime_error(
            QStringLiteral("Число дней схемы %1 «%2» не является числом").arg(scheme, days).toStdString());
    return n;
}

void HospitalPricing::Price(const StayCase &s, double departmentTariff, int &state, StayPrice &out)
{
    out = StayPrice();
    out.sum1 = departmentTariff;
    const QString year = s.YearTag();
    KsgTariffYear = year;
    const bool groupYear = KsgGrouping::IsSupportedTariffYear(year);
    KsgCriterionKind = QStringLiteral("T");
    const VisitAge age = AgeAtVisit(s.birthday, s.enter);
    const int years = age.years.value_or(0);
    const int days = age.days.value_or(0);

    // The group of the stay's scheme codes.
    QString &group = out.group;
    if (!s.iskVent.isEmpty()) {
        group = FixedSchemeGroup(s.iskVent, s.diagnosis, s.accompanying, s.careKind, byScheme(s, s.iskVent));
        KsgCriterionKind = s.mainService == QLatin1String("A11.20.017") ? QStringLiteral("S") : QStringLiteral("T");
        if (s.mainService == QLatin1String("A25.30.036.001")) {
            if (s.iskVent == QLatin1String("flt1"))
                group = QStringLiteral("st13.008");
            else if (s.iskVent == QLatin1String("flt2") || s.iskVent == QLatin1String("flt3"))
                group = QStringLiteral("st13.009");
            else if (s.iskVent == QLatin1String("flt4") || s.iskVent == QLatin1String("flt5"))
                group = QStringLiteral("st13.010");
            KsgCriterionKind = QStringLiteral("S");
        }
        if (state == 0)
            out.shrm = s.iskVent;
    }
    if (!s.schmLek.isEmpty()) {
        group = byScheme(s, s.schmLek);
        out.shrm = s.schmLek;
    }
    // The second record of an antimicrobial case takes the group by criterion.
    if (AntimicrobialGroup(group) && state == 1) {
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
        if (byDiagnosis.isEmpty())
            byDiagnosis = determine(s, s.diagnosis.left(3), QString(), years, days);
        if (const auto kp = groupCoefficient(byDiagnosis, s))
            out.diagnosisCoefficient = *kp;
        out.kuz = out.diagnosisCoefficient;
        const QString byService = determine(s, QString(), s.mainService, years, days);
        if (const auto kp = groupCoefficient(byService, s))
            out.kz = *kp;
        if (groupYear) {
            if (!KsgOperationScheme.isEmpty() || kServiceGroupsFirst.contains(byService)
                || (s.careKind == 2 && KsgCriterionKind == QLatin1String("S") && s.bedDays <= 3)) {
                group = byService;
            } else if (out.diagnosisCoefficient > out.kz && !kServicesKeepingTheirGroup.contains(s.mainService)) {
                group = byDiagnosis;
                out.kz = out.diagnosisCoefficient;
                KsgCriterionKind = QStringLiteral("T");
            } else {
                group = byService;
            }
        }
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
            if (diagnosis.startsWith(QLatin1Char('S')) || diagnosis.startsWith(QLatin1Char('T'))) {
                out.mkb5 = *s.mkbAcc3;
                out.otkaz = s.traumaKod;
            } else {
                out.mkb4 = *s.mkbAcc3;
            }
        }
        if (s.standart)
            out.ds0 = *s.standart;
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
        const QString suffix = s.careKind == 2 ? QStringLiteral("DN") : QString();
        out.bst = rate(QStringLiteral("BST") + suffix, 0, discharge).value_or(0);
        out.ktd = 1;
        for (int otd : {0, s.otdel})
            if (const auto k = rate(QStringLiteral("KTD") + suffix, otd, discharge))
                out.ktd = *k;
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

        double cost = 0;
        if (groupYear)
            cost = CaseCost(out.bst, out.ktd, out.kz, out.kus, out.uk, out.kck,
                            m_ksg.GetKsgWageShare(group).toDouble());
        if (group.trimmed().isEmpty())
            group = QStringLiteral("0");

        if (cost > 0 && groupYear) {
            out.sum1 = cost;
            const int duration = s.Duration();
            const bool surgical = KsgCriterionKind == QLatin1String("S");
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
            if (!s.schmLek.isEmpty())
                if (const auto days = schemeDays(s.schmLek); days && s.bedDays < *days)
                    factor = 0.8;
            out.sum1 = RoundToDecimals(2, cost * factor);
        }
    }

    // The group in the record: none for an admission room, none for
    // high-tech care.
    if (!s.admission) {
        out.ksg = group == QLatin1String("0") ? QString() : group;
        if (!s.codVmp.isEmpty()) {
            group = QStringLiteral("0");
            out.ksg = QString();
        }
    }
}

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
    m_dm.SQLConnection1.execute(kStoreBack, params);
}

} // namespace registries
