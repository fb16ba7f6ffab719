/*
 * Supplies the parts of a case's price: the groups under special rules, the groups that a scheme
 * or service code sets outright, the rate, weight and level coefficient from the tariff tables,
 * and the formula that joins such factors. The public functions keep no state and do not call one
 * another, so the caller collects the values and hands them to CaseCost. Rates, weights and level
 * coefficients are chosen by the day of discharge. Where a lookup returns std::nullopt there is no
 * value, which differs from a stored 0; the level coefficient falls back to 1 instead.
 */
#include "core/KsgPricing.h"

#include "core/KsgGrouping.h"
#include "core/RegistryRules.h"
#include "platform/db/Connection.h"
#include "platform/db/Params.h"
#include "platform/db/QueryResult.h"
#include "platform/db/Value.h"

#include <QStringList>

#include <stdexcept>

using platform::db::Params;

namespace {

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

struct FixedScheme
{
    // Split at the blanks before the comparison, so a code has to match a whole word: "amt0"
    // matches nothing.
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

const QStringList kServiceGroupsFirst = {
    "st02.008", "st02.009", "st02.010", "st02.011", "st04.002", "st09.001", "st14.001", "st14.002", "st21.001",
    "st21.007", "st26.001", "st30.003", "st30.005", "st30.006", "st31.002", "st31.017", "st34.001", "st34.002",
};
const QStringList kServicesKeepingTheirGroup = {"A11.20.008", "A16.20.036.001", "A16.20.084", "B03.001.005"};

// Newest first, and firstNumber reads only column 0 of the first row. KP therefore has to stay the
// first column, and the sort is what picks the latest weight in force by the discharge date.
const QString kGroupWeight = QStringLiteral(
    "select KP,NOT_KUS from KSG where COD_KSG=:PKSG and V006=:PV006 and DATEV<=:PDATEV ORDER BY DATEV desc");
const QString kRate = QStringLiteral(
    "select KOEF,OTD from KSGSPR where VIDSP=:PVIDSP and OTD=:POTD and DATEV<=:PDATEV ORDER BY DATEV desc");
const QString kSchemeDays = QStringLiteral("select DAYS from KSGSCHM where KOD=:PKOD");
// The year's window of management coefficients is bound, not pasted.
const QString kLevel23 = QStringLiteral(
    "select * from KSGUK where WID=:PWID and KOD_KSG=:PKSG and COD_VMP=:PCODVMP and DAT>=:PDAT1 and DAT<:PDAT2");
const QString kLevel24 =
    QStringLiteral("select * from KSGUK where WID=:PWID and KOD_KSG=:PKSG and COD_VMP=:PCODVMP and DAT>=:PDAT1");

bool inRange(const QString &code, const QString &low, const QString &high)
{
    return KsgGrouping::CompareCodes(code, low) >= 0 && KsgGrouping::CompareCodes(code, high) <= 0;
}

std::optional<double> firstNumber(platform::db::Connection &c, const QString &sql, const Params &params)
{
    const platform::db::QueryResult r = c.query(sql, params);
    if (r.rows.isEmpty())
        return std::nullopt;
    return platform::db::numberOf(r.rows.first().at(0));
}

} // namespace

bool GroupWithoutLevelCoefficient(const QString &group)
{
    // The codes stand in the text without separators, so without the length test an empty group or
    // a part such as "01.001" would be found in it too. A longer code such as st12.013.1 gives
    // false.
    return group.size() == 8 && kWithoutLevelCoefficient.contains(group);
}

bool GroupPaidInFull(const QString &group)
{
    for (const CodeRange &r : kPaidInFull) {
        const QString low = QString::fromLatin1(r.low);
        // Both ends of a range count. String order agrees with the numbers because the part after
        // the dot has three digits: st19.150 lies within st19.144 to st19.162.
        if (r.high ? inRange(group, low, QString::fromLatin1(r.high)) : group == low)
            return true;
    }
    return false;
}

bool AntimicrobialGroup(const QString &group)
{
    // These are the three groups that kFixedSchemes gives to the "amt" codes.
    return inRange(group, QStringLiteral("st36.013"), QStringLiteral("st36.015"));
}

bool ServiceGroupFirst(const QString &group) { return kServiceGroupsFirst.contains(group); }

bool ServiceKeepsItsGroup(const QString &service) { return kServicesKeepingTheirGroup.contains(service); }

QString FixedSchemeGroup(const QString &iskVent, const QString &mkbMain, const QString &mkbAcc1, int careKind,
                         const QString &group)
{
    // The group passed in comes back unless a rule matches. No iskVent value stands in more than
    // one rule, so the order of the tests does not affect the result; if a new rule shared a
    // value, the last match would win. Diagnoses are compared in upper case, iskVent exactly as
    // given.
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
    // Codes stt1 to stt5 give st12.015 to st12.019: for stt3, 14 + 3 is 17, padded with zeros to
    // three digits, hence st12.017.
    if (main == QLatin1String("U07.1") || main == QLatin1String("U07.2"))
        for (int i = 1; i <= 5; ++i)
            if (iskVent == QStringLiteral("stt%1").arg(i))
                result = QStringLiteral("st12.%1").arg(14 + i, 3, 10, QLatin1Char('0'));
    for (const FixedScheme &s : kFixedSchemes)
        if (QString::fromLatin1(s.codes).split(QLatin1Char(' ')).contains(iskVent))
            result = QString::fromLatin1(s.group);
    return result;
}

QString FiltrationGroup(const QString &iskVent, const QString &mainService, const QString &group)
{
    // With any other main service, or an iskVent outside flt1 to flt5, the group comes back
    // unchanged.
    if (mainService != QLatin1String("A25.30.036.001"))
        return group;
    if (iskVent == QLatin1String("flt1"))
        return QStringLiteral("st13.008");
    if (iskVent == QLatin1String("flt2") || iskVent == QLatin1String("flt3"))
        return QStringLiteral("st13.009");
    if (iskVent == QLatin1String("flt4") || iskVent == QLatin1String("flt5"))
        return QStringLiteral("st13.010");
    return group;
}

double CaseCost(double bst, double ktd, double kz, double kus, double uk, double kck, double dzp,
                int significantDigits)
{
    // With a wage share only the part dzp is multiplied by ktd, kus and uk. For bst 100, ktd 1.2,
    // kz 1, kus 1, uk 1.1, kck 0 and dzp 0.5 that is 100 * (0.5 + 0.5 * 1.32) = 116, against 132
    // with dzp 0. Zero needs its own formula, because the second one would shrink to bst * kz and
    // lose the coefficients. The kck term is added outside in both: kck 0.2 adds 24.
    const double cost = dzp == 0 ? bst * ktd * kz * kus * uk + bst * ktd * kck
                                 : bst * kz * ((1 - dzp) + dzp * ktd * kus * uk) + bst * ktd * kck;
    return RoundToDecimals(2, cost, significantDigits);
}

// Takes the latest rate that starts on or before the discharge; nullopt when none had started by
// then.
std::optional<double> KsgRate(platform::db::Connection &c, const QString &kind, int otd, const QDate &discharge)
{
    Params p;
    p.set(QStringLiteral("PVIDSP"), kind).set(QStringLiteral("POTD"), otd).set(QStringLiteral("PDATEV"), discharge);
    return firstNumber(c, kRate, p);
}

std::optional<double> KsgGroupWeight(platform::db::Connection &c, const QString &group, int v006,
                                     const QDate &discharge)
{
    // An empty group ends like a group without a weight by that date, but without a query.
    if (group.isEmpty())
        return std::nullopt;
    Params p;
    p.set(QStringLiteral("PKSG"), group).set(QStringLiteral("PV006"), v006).set(QStringLiteral("PDATEV"), discharge);
    return firstNumber(c, kGroupWeight, p);
}

double KsgLevelCoefficient(platform::db::Connection &c, int wid, const QString &group, const QString &codVmp,
                           const QString &yearTag, const QDate &discharge, const QString &diagnosis,
                           const QString &service)
{
    double uk = 1;
    const bool y23 = yearTag == QLatin1String("23");
    // The factor 1 leaves the product in CaseCost unchanged. Year tags without a window return it
    // before any query.
    if (!y23 && yearTag != QLatin1String("24"))
        return uk;
    Params p;
    p.set(QStringLiteral("PWID"), wid)
        .set(QStringLiteral("PKSG"), group)
        .set(QStringLiteral("PCODVMP"), codVmp)
        .set(QStringLiteral("PDAT1"), y23 ? QDate(2023, 1, 1) : QDate(2024, 1, 1));
    // Only the query for "23" has the PDAT2 placeholder, so it is bound only then.
    if (y23)
        p.set(QStringLiteral("PDAT2"), QDate(2024, 1, 1));
    const platform::db::QueryResult r = c.query(y23 ? kLevel23 : kLevel24, p);
    for (int i = 0; i < r.rows.size(); ++i) {
        const QDate from = r.value(i, QStringLiteral("DAT")).toDate();
        const QVariant end = r.value(i, QStringLiteral("DAT_END"));
        // A row without an end counts up to today. Both ends are inclusive, so a discharge on DAT
        // or on DAT_END is covered.
        const QDate until = end.isNull() ? QDate::currentDate() : end.toDate();
        if (from > discharge || until < discharge)
            continue;
        // A row whose diagnosis and service lists are both empty fits every case.
        if (!KsgGrouping::MatchKsgCodeLists(r.value(i, QStringLiteral("MKB")).toString(),
                                            r.value(i, QStringLiteral("USL")).toString(), diagnosis, service))
            continue;
        const double value = platform::db::numberOf(r.value(i, QStringLiteral("UK")));
        // Values 1 and 0 do not replace one found earlier; among the others the last fitting row
        // wins. Rows with 1.1, 1 and 0 give 1.1, rows with 1.1 and then 0.9 give 0.9.
        if (value != 1 && value != 0)
            uk = value;
    }
    return uk;
}

std::optional<int> KsgSchemeDays(platform::db::Connection &c, const QString &scheme)
{
    const platform::db::QueryResult r = c.query(kSchemeDays, Params().set(QStringLiteral("PKOD"), scheme));
    if (r.rows.isEmpty())
        return std::nullopt;
    const QString days = r.rows.first().at(0).toString();
    // A scheme marked as not applicable ends like an unknown one, without a number of days.
    if (days == QStringLiteral("Неприменимо"))
        return std::nullopt;
    bool ok = false;
    // Only the part before the first slash counts: "5/10" gives 5. Text that is no number, an
    // empty DAYS included, throws, so it cannot pass for a scheme without days.
    const int n = days.section(QLatin1Char('/'), 0, 0).trimmed().toInt(&ok);
    if (!ok)
        throw std::runtime_error(
            QStringLiteral("Число дней схемы %1 «%2» не является числом").arg(scheme, days).toStdString());
    return n;
}
