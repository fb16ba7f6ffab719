/*
 * Prices a hospital stay in two steps that share one input record. StayTariff finds the department
 * tariff and the transfer split mode; StayGroupPrice then needs that mode to choose the duration,
 * picks the group, gathers its coefficients and works out a cost for discharge years 23 and 24.
 * GroupPricingApplies tells whether the second step is due. The second step also sets the shared
 * Ksg... variables before it calls the grouping, so two cases must not be priced at the same time.
 */
#include "hospital/CaseCost.h"

#include "core/KsgGrouping.h"
#include "core/KsgPricing.h"
#include "core/RegistryRules.h"
#include "core/qelCommon.h"
#include "platform/db/Connection.h"
#include "platform/db/Params.h"
#include "platform/db/QueryResult.h"
#include "platform/db/Value.h"

#include <QStringList>

#include <cmath>

using platform::db::Params;

namespace hospital {

namespace {

const QStringList kPregnancy = {"O14.1", "O34.2", "O36.3", "O36.4", "O42.2"};
// The Part's rounding reads the amount back from 15 significant digits.
constexpr int kCostDigits = 15;

// A null type reads as 0, which matches neither type 32 nor type 1 in the tests of StayTariff, so
// such a department is priced as an ordinary one.
int departmentType(platform::db::Connection &c, int kod)
{
    const QVariant v = c.scalar(QStringLiteral("select PL_BOLN from OTDEL where KOD=:PKOD"),
                                Params().set(QStringLiteral("PKOD"), kod));
    return v.isNull() ? 0 : v.toInt();
}

// Both ends belong to the range, in the order of CompareCodes rather than plain text order.
bool inRange(const QString &code, const char *low, const char *high)
{
    return KsgGrouping::CompareCodes(code, QString::fromLatin1(low)) >= 0
           && KsgGrouping::CompareCodes(code, QString::fromLatin1(high)) <= 0;
}

// A typed coefficient: the comma or the point as separator.
std::optional<double> typedNumber(const QString &text)
{
    bool ok = false;
    const double v = QString(text).trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

// The grouping routines find nothing for a year without rules; the year is
// told once at the end.
template <typename F>
QString grouped(QString &refused, F &&f)
{
    // A year without rules looks to the caller like a group not found, so pricing goes on with an
    // empty group; other exceptions pass through.
    try {
        return f();
    } catch (const KsgYearNotSupported &e) {
        refused = e.yearTag();
        return QString();
    }
}

} // namespace

QString CommaNumber(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest).replace(QLatin1Char('.'), QLatin1Char(','));
}

// The split mode is 1 when the stay's own department has type 32 and 2 when the patient came from
// such a department; a later 2 replaces a 1.
TariffPrice StayTariff(platform::db::Connection &c, const CaseInput &in)
{
    TariffPrice out;
    const int ownType = departmentType(c, in.otdel);
    if (ownType == 32) {
        if (in.bedDays > 5 || (in.bedDays > 1 && kPregnancy.contains(in.mkbMain)))
            out.transferSplitMode = 1;
    }
    if (in.otdFrom && departmentType(c, *in.otdFrom) == 32) {
        // The days of the whole case outside this stay: 9 in total with 3 here leaves 6, which
        // gives mode 2 whatever the diagnosis. From 2 to 5 days the listed diagnoses decide, and
        // below 2 the mode stays as it was.
        const int d = in.totalDlit - in.bedDays;
        if (d > 5) {
            out.transferSplitMode = 2;
        } else if (d >= 2 && d <= 5) {
            const platform::db::QueryResult next
                = c.query(QStringLiteral("select MKB_MAIN FROM STACIONAR where PEREVOD=:P_Pere"),
                          Params().set(QStringLiteral("P_Pere"), in.idh));
            const QString mkb = next.rows.isEmpty() ? QString() : next.rows.first().at(0).toString().trimmed();
            if (kPregnancy.contains(mkb))
                out.transferSplitMode = 2;
        }
    }

    int department = in.otdel;
    // A one-day stay is looked up under the reception department, except with result 5 or 6 or in
    // a department of type 1. Without a reception department the lookup uses 0.
    if (in.bedDays == 1 && in.result != 5 && in.result != 6 && ownType != 1) {
        const platform::db::QueryResult r = c.query(
            QStringLiteral("select KOD from OTDEL where UPPER(NAME) LIKE '%ПРИЕМ%'"));
        department = r.rows.isEmpty() ? 0 : r.rows.first().at(0).toInt();
    }
    Params p;
    QString sql = QStringLiteral("select *  from TARIF where OTD=:POTD and WID=:PWID and DATEP<=:PDATEP ORDER BY DATEP desc");
    if (in.vmpGr != 0) {
        // High-tech care has its own statement with one more parameter and is stored under
        // department 0, so the choice made above for one-day stays is dropped here.
        sql = QStringLiteral(
            "select *  from TARIF where OTD=:POTD and WID=:PWID and VMP_GR=:PVMP_GR and DATEP<=:PDATEP ORDER BY DATEP desc");
        department = 0;
        p.set(QStringLiteral("PVMP_GR"), in.vmpGr);
        out.ksgZero = true;
    }
    p.set(QStringLiteral("POTD"), department)
        .set(QStringLiteral("PWID"), in.TariffKind())
        .set(QStringLiteral("PDATEP"), in.leaveOut);
    const platform::db::QueryResult r = c.query(sql, p);
    // The rows come newest first and none is later than the discharge, so the first is the tariff
    // in force that day. MTR stands in when PRICE is not above 0; without a row the cost stays 0.
    if (!r.rows.isEmpty()) {
        const double price = platform::db::numberOf(r.value(0, QStringLiteral("PRICE")));
        const double mtr = platform::db::numberOf(r.value(0, QStringLiteral("MTR")));
        out.cost = price > 0 ? price : mtr > 0 ? mtr : 0;
    }
    // A stay that ended in a transfer costs nothing by itself unless a split mode was found.
    if (in.result == 19 && out.transferSplitMode == 0)
        out.cost = 0;
    return out;
}

bool GroupPricingApplies(const CaseInput &in)
{
    return in.departmentName.left(5).toUpper() != QStringLiteral("ПРИЕМ") && in.codVmp.trimmed().isEmpty();
}

GroupPrice StayGroupPrice(platform::db::Connection &c, KsgGrouping &ksg, const CaseInput &in, int transferSplitMode)
{
    GroupPrice out;
    QString &refused = out.refusedYear;
    KsgOperationScheme = in.shrm;
    // A missing birthday or admission date counts as age 0. Otherwise 400 days make 1 full year
    // for the grouping, which gets both the years and the days.
    const qint64 ageDays = std::llabs(in.birthday.isValid() && in.enter.isValid() ? in.birthday.daysTo(in.enter) : 0);
    const int years = int(std::trunc(double(ageDays) / 365.25));
    const int days = int(ageDays);
    // A split case is judged by the days of this stay alone; otherwise the whole case counts, if
    // its length is known.
    const int duration = (in.totalDlit == 0 || transferSplitMode != 0) ? in.bedDays : in.totalDlit;
    const int v006 = in.V006();
    const int tariffKind = in.TariffKind();
    // Characters 8 and 9 of "15.03.2024" are "24". An invalid discharge date gives an empty year,
    // which ends without a group cost.
    const QString year = in.leaveOut.toString(QStringLiteral("dd.MM.yyyy")).mid(8, 2);
    const bool groupYear = year == QLatin1String("23") || year == QLatin1String("24");
    // These are set before the first grouping call, so that nothing of the case priced before is
    // left in them.
    KsgTariffYear = year;
    KsgWageShare = 0;
    KsgCriterionKind = QStringLiteral("T");
    const QDate discharge = in.leaveOut;
    const auto weight = [&](const QString &group) { return KsgGroupWeight(c, group, v006, discharge); };

    // By the additional criterion, then by the drug scheme.
    QString criterion;
    if (!in.iskVent.isEmpty()) {
        criterion = grouped(refused, [&] { return ksg.FindKsgByScheme(in.mkbMain, in.mainService, in.iskVent, v006); });
        // Each of the next two calls gets the group found so far and returns the one to go on
        // with, so their order matters.
        criterion = FixedSchemeGroup(in.iskVent, in.mkbMain, in.mkbAcc1, v006, criterion);
        criterion = FiltrationGroup(in.iskVent, in.mainService, criterion);
        KsgCriterionKind = in.mainService == QLatin1String("A25.30.036.001") ? QStringLiteral("S") : QStringLiteral("T");
    }
    // The drug scheme's answer replaces the criterion's, even when it is empty; the choice then
    // falls to the diagnosis and the service.
    if (!in.schmLek.isEmpty())
        criterion = grouped(refused, [&] { return ksg.FindKsgByScheme(in.mkbMain, in.mainService, in.schmLek, v006); });

    QString &group = out.ksg;
    group.clear();
    if (!criterion.isEmpty()) {
        group = criterion;
        if (const auto kp = weight(group))
            out.kz = *kp;
    } else {
        const auto determine = [&](const QString &diagnosis, const QString &service) {
            return grouped(refused, [&] {
                return ksg.DetermineKSG(diagnosis, service, in.mkbAcc1, in.sex, years, days, duration, v006);
            });
        };
        // The full code is tried first, then its three-character heading: "J18.9", then "J18".
        QString byDiagnosis = determine(in.mkbMain, QString());
        if (byDiagnosis.isEmpty())
            byDiagnosis = determine(in.mkbMain.left(3), QString());
        const double diagnosisWeight = weight(byDiagnosis).value_or(0);
        const QString byService = determine(QString(), in.mainService);
        const double serviceWeight = weight(byService).value_or(0);
        out.kz = serviceWeight;
        if (groupYear) {
            // An operation scheme or a service that goes first settles the group without comparing
            // weights. Otherwise the heavier group wins: diagnosis 1.2 against service 0.9 takes
            // the diagnosis, while equal weights keep the service.
            if (!KsgOperationScheme.isEmpty() || ServiceGroupFirst(byService)
                || (v006 == 2 && KsgCriterionKind == QLatin1String("S") && in.bedDays <= 3)) {
                group = byService;
            } else if (diagnosisWeight > serviceWeight && !ServiceKeepsItsGroup(in.mainService)) {
                group = byDiagnosis;
                out.kz = diagnosisWeight;
                KsgCriterionKind = QStringLiteral("T");
            } else {
                group = byService;
            }
        }
        // A group found for the diagnosis and the service together outranks the choice made
        // between the two.
        if (!in.mkbMain.isEmpty() && !in.mainService.isEmpty()) {
            const QString combined = determine(in.mkbMain, in.mainService);
            if (!combined.isEmpty()) {
                group = combined;
                if (const auto kp = weight(combined))
                    out.kz = *kp;
            }
        }
        if (KsgGrouping::IsSeverePolytrauma(in.mkbMain.toUpper(), in.mkbAcc1.toUpper(), in.mkbAcc2.toUpper())
            && groupYear) {
            group = QStringLiteral("st29.007");
            out.kz = 7.07;
        }
    }

    // The coefficients.
    const QString dn = tariffKind == 1 ? QString() : QStringLiteral("DN");
    out.bst = KsgRate(c, QStringLiteral("BST") + dn, 0, discharge).value_or(0);
    // The common rate under 0 is read first and the department's own overrides it; with neither,
    // the coefficient keeps its default of 1.
    for (int otd : {0, in.otdel})
        if (const auto k = KsgRate(c, QStringLiteral("KTD") + dn, otd, discharge))
            out.ktd = *k;
    const QString kusText = in.kusText.trimmed();
    if ((!kusText.isEmpty() && kusText != QLatin1String("0")) || tariffKind != 1
        || GroupWithoutLevelCoefficient(group)) {
        // Blank, "0" and unreadable text all give 1, so this coefficient cannot bring the product
        // to 0.
        const double typed = typedNumber(kusText).value_or(0);
        out.kus = typed == 0 ? 1 : typed;
    } else {
        for (int otd : {0, in.otdel})
            if (const auto k = KsgRate(c, QStringLiteral("KUS"), otd, discharge))
                out.kus = *k;
    }
    if (!in.kckText.trimmed().isEmpty())
        out.kck = typedNumber(in.kckText).value_or(0);
    else
        out.kck = ksg.GetKsgCoefficient(in.mkbMain, in.mkbAcc1, in.mainService, QString(), group, years, tariffKind)
                      .toDouble();
    if (tariffKind > 0)
        out.kup = KsgLevelCoefficient(c, tariffKind, group, in.codVmp, year, discharge, in.mkbMain,
                                      in.currentService);
    if (group.isEmpty())
        group = QStringLiteral("0");

    // For other years the group and the coefficients are returned without a cost, so the tariff
    // stands.
    if (!groupYear)
        return out;
    out.dzp = ksg.GetKsgWageShare(group).toDouble();
    KsgWageShare = out.dzp;
    const double cost = CaseCost(out.bst, out.ktd, out.kz, out.kus, out.kup, out.kck, out.dzp, kCostDigits);
    if (cost <= 0)
        return out;

    out.summary = QStringLiteral("KSG=") + group + QStringLiteral("  BST=") + CommaNumber(out.bst)
                  + QStringLiteral("  KZ=") + CommaNumber(out.kz) + QStringLiteral("  KTD=") + CommaNumber(out.ktd)
                  + QStringLiteral("  KUS=") + CommaNumber(out.kus) + QStringLiteral(" UK=") + CommaNumber(out.kup)
                  + QStringLiteral(" KCK=") + CommaNumber(out.kck);
    if (out.dzp != 0)
        out.summary += QStringLiteral(" DZP=") + CommaNumber(out.dzp);

    // Interrupted and short cases.
    const bool surgical = KsgCriterionKind == QLatin1String("S");
    const bool therapeutic = KsgCriterionKind == QLatin1String("T");
    double factor = 1;
    // Beyond 3 days a case with result 5 to 9 is cut to 80% if therapeutic. Up to 3 days a
    // surgical case gets 80% and a therapeutic one 30%: 20000 becomes 6000.
    if (duration > 3) {
        if (in.result >= 5 && in.result <= 9 && therapeutic)
            factor = 0.8;
    } else if (surgical) {
        factor = 0.8;
    } else if (therapeutic) {
        factor = 0.3;
    }
    // These services, groups and diagnoses are paid in full, so the reduction just chosen is taken
    // back.
    if (in.mainService == QLatin1String("A11.20.017") || GroupPaidInFull(group) || inRange(in.mkbMain, "O80", "O80.9")
        || inRange(in.mkbMain, "O60", "O60.9"))
        factor = 1;
    // Tested last, so a drug scheme given for fewer days than it asks sets 80% even where the
    // lines above chose full payment or 30%.
    if (!in.schmLek.isEmpty())
        if (const auto schemeDays = KsgSchemeDays(c, in.schmLek); schemeDays && in.bedDays < *schemeDays)
            factor = 0.8;
    out.factor = factor;
    out.cost = RoundToDecimals(2, cost * factor, kCostDigits);
    if (factor == 0.8)
        out.summary += QStringLiteral("  (80%)");
    else if (factor == 0.3)
        out.summary += QStringLiteral("  (30%)");
    return out;
}

} // namespace hospital
