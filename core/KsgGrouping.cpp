/*
 * Picks the clinical-statistical group of a hospital case from the rules in KSG2COMB and derives
 * its complexity coefficient, wage share and the verdict on severe multiple trauma. DetermineKSG
 * and FindKsgByScheme join SQL conditions, read the rows through combRows and test the codes again
 * in memory as whole strings. KsgTariffYear has to be set before either runs, KsgOperationScheme
 * and a preset KsgCriterionKind before DetermineKSG. Row order matters in its scans, since some
 * matches end a scan while others stay candidates that a later row may replace. The lookups in
 * KSGKSK, KSGDZP and V001 use none of these globals.
 */
#include "core/KsgGrouping.h"

#include "core/qelCommon.h"
#include "platform/db/Params.h"
#include "platform/db/QueryResult.h"
#include "platform/text/CodePage.h"

#include <QDate>
#include <QStringList>
#include <QVector>

#include <algorithm>
#include <array>
#include <initializer_list>

using platform::db::Numeric;
using platform::db::Params;
using platform::db::QueryResult;

namespace {

constexpr int kCoefficientScale = 3; // KSGKSK.KSK
constexpr int kWageShareScale = 4;   // KSGDZP.DZP

// One rule of KSG2COMB as the scans read it.
struct CombRow
{
    // mkb1 to mkb2 is the range for the main diagnosis, y1 to y2 the age in years, d1 to d2 the
    // age in days. For the scans pol 0 with tipr 0 sets no limit on sex or stay, a positive pol
    // must equal the patient's sex, and tipr 1 asks for a stay of at least 3. t2mkb1 is compared
    // with the accompanying diagnosis.
    QString ksg;
    QString mkb1;
    QString mkb2;
    QString usl;
    QString schm;
    QString t2mkb1;
    int y1 = 0;
    int y2 = 0;
    int d1 = 0;
    int d2 = 0;
    int pol = 0;
    int tipr = 0;
    int vzrGrp = -1; // -1: empty or not a number, never an age category
};

// combRows reads these columns by position, 0 to 12, so a change of order here needs the same
// change there. The text ends in WHERE and the conditions below start with "and", so
// windowCondition has to come first.
const QString kCombSelect = QStringLiteral(
    "SELECT KSG, MKB1, MKB2, USL, SCHM, T2_MKB1, Y1, Y2, D1, D2, POL, TIPR, VZR_GRP "
    "FROM ksg2comb t1 WHERE ");
// Conditions of the scans; values always go in as parameters.
const QString kCondCondition = QStringLiteral(" and V006= :PV006");
// A NULL bound reads as empty: an empty MKB1 lies below any code, an empty MKB2 shuts out every
// non-empty one.
const QString kCondDiagnosisRange =
    QStringLiteral(" and COALESCE(MKB1,'')<= :PMKB and COALESCE(MKB2,'')>= :PMKB");
const QString kCondDuration = QStringLiteral(" and DLIT1<= :PDLIT and DLIT2>= :PDLIT");
const QString kCondService = QStringLiteral(" and USL= :PUSL");
const QString kCondScheme = QStringLiteral(" and SCHM= :PSCHM");
const QString kCondNoService = QStringLiteral(" and COALESCE(USL,'')=''");
const QString kCondNoScheme = QStringLiteral(" and COALESCE(SCHM,'')=''");
const QString kCondNoDiagnosis = QStringLiteral(" and COALESCE(MKB1,'')=''");

// Validity window of the year's rules: "23" from 01.09.2023 with an end
// before 01.01.2024, "24" from 01.01.2024 on.
QString windowCondition(const QString &yearTag, Params &params)
{
    // Any tag other than "23" gets the 2024 window, so callers check IsSupportedTariffYear first.
    // A rule of "23" that ends on 31.12.2023 is inside, one that ends on 01.01.2024 is not, and a
    // NULL DAT_END fails the comparison too.
    if (yearTag == QLatin1String("23")) {
        params.set(QStringLiteral("PDAT1"), QDate(2023, 9, 1));
        params.set(QStringLiteral("PDAT2"), QDate(2024, 1, 1));
        return QStringLiteral("dat>= :PDAT1 and DAT_END< :PDAT2");
    }
    params.set(QStringLiteral("PDAT1"), QDate(2024, 1, 1));
    return QStringLiteral("dat>= :PDAT1");
}

int intOf(const QVariant &value)
{
    return value.isNull() ? 0 : value.toInt();
}

QString textOf(const QVariant &value)
{
    return value.isNull() ? QString() : value.toString();
}

QVector<CombRow> combRows(platform::db::Connection &connection,
                          const QString &conditions, Params &params)
{
    // No ORDER BY is sent. Scans that do not sort afterwards take the rows as the database returns
    // them, and that order decides between several fitting rules.
    const QueryResult result = connection.query(kCombSelect + conditions, params);
    QVector<CombRow> rows;
    rows.reserve(result.rows.size());
    for (const auto &values : result.rows) {
        CombRow row;
        row.ksg = textOf(values.at(0));
        row.mkb1 = textOf(values.at(1));
        row.mkb2 = textOf(values.at(2));
        row.usl = textOf(values.at(3));
        row.schm = textOf(values.at(4));
        row.t2mkb1 = textOf(values.at(5));
        row.y1 = intOf(values.at(6));
        row.y2 = intOf(values.at(7));
        row.d1 = intOf(values.at(8));
        row.d2 = intOf(values.at(9));
        row.pol = intOf(values.at(10));
        row.tipr = intOf(values.at(11));
        bool ok = false;
        const int group = textOf(values.at(12)).trimmed().toInt(&ok);
        row.vzrGrp = ok ? group : -1;
        rows.append(row);
    }
    return rows;
}

// The database compares with blank padding; the rules want whole strings.
bool inRange(const QString &code, const QString &low, const QString &high)
{
    // Both bounds belong to the range, and the order is that of strings: "C97.1" lies beyond an
    // upper bound of "C97", because the longer text sorts later. A bound meant to hold subcodes
    // has to name them, as "E11.9" does.
    return KsgGrouping::CompareCodes(low, code) <= 0
           && KsgGrouping::CompareCodes(code, high) <= 0;
}

void dropOutsideRange(QVector<CombRow> &rows, const QString &code)
{
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [&](const CombRow &row) {
                                  return !inRange(code, row.mkb1, row.mkb2);
                              }),
               rows.end());
}

// Stable, so rows with the same MKB1 keep the order they were read in. Ascending suits a scan
// whose last candidate wins, descending a pick of the first row; both favour the highest MKB1.
void sortByMkb1(QVector<CombRow> &rows, bool descending)
{
    std::stable_sort(rows.begin(), rows.end(), [descending](const CombRow &a, const CombRow &b) {
        const int order = KsgGrouping::CompareCodes(a.mkb1, b.mkb1);
        return descending ? order > 0 : order < 0;
    });
}

// Region lists of severe multiple trauma.
const QStringList kRegionT7 = {
    "S02.7", "S12.7", "S32.7", "S22.1", "S27.7", "S29.7", "S31.7", "S36.7", "S39.6",
    "S39.7", "S37.7", "S42.7", "S49.7", "T01.1", "T01.8", "T01.9", "T02.0", "T02.1",
    "T02.2", "T02.3", "T02.4", "T02.5", "T02.6", "T02.7", "T02.8", "T02.9", "T04.0",
    "T04.1", "T04.2", "T04.3", "T04.4", "T04.7", "T04.8", "T04.9", "T05.0", "T05.1",
    "T05.2", "T05.3", "T05.4", "T05.5", "T05.6", "T05.8", "T05.9", "T06.0", "T06.1",
    "T06.2", "T06.3", "T06.4", "T06.5", "T06.8", "T07"};
const QStringList kRegionT1 = {
    "S02.0", "S02.1", "S04.0", "S05.7", "S06.1", "S06.2", "S06.3", "S06.4", "S06.5",
    "S06.6", "S06.7", "S07.0", "S07.1", "S07.8", "S09.0", "S11.0", "S11.1", "S11.2",
    "S11.7", "S15.0", "S15.1", "S15.2", "S15.3", "S15.7", "S15.8", "S15.9", "S17.0",
    "S17.8", "S18"};
const QStringList kRegionT2 = {
    "S12.0", "S12.9", "S13.0", "S13.1", "S13.3", "S14.0", "S14.3", "S22.0", "S22.1",
    "S23.0", "S23.1", "S24.0", "S32.0", "S32.1", "S33.0", "S33.1", "S33.2", "S33.4",
    "S34.0", "S34.3", "S34.4"};
const QStringList kRegionT3 = {
    "S22.2", "S22.4", "S22.5", "S25.0", "S25.1", "S25.2", "S25.3", "S25.4", "S25.5",
    "S25.7", "S25.8", "S25.9", "S26.0", "S27.0", "S27.1", "S27.2", "S27.4", "S27.5",
    "S27.6", "S27.8", "S28.0", "S28.1"};
const QStringList kRegionT4 = {
    "S35.0", "S35.1", "S35.2", "S35.3", "S35.4", "S35.5", "S35.7", "S35.8", "S35.9",
    "S36.0", "S36.1", "S36.2", "S36.3", "S36.4", "S36.5", "S36.8", "S36.9", "S37.0",
    "S38.1", "S38.3"};
// S38.1 is in the T4 list as well. IsSeverePolytrauma passes T5 after T4, so regionOf gives T5 for
// it.
const QStringList kRegionT5 = {
    "S32.3", "S32.4", "S32.5", "S36.6", "S37.1", "S37.2", "S37.4", "S37.5", "S37.6",
    "S37.8", "S38.0", "S38.1", "S38.2"};
const QStringList kRegionT6 = {
    "S42.2", "S42.3", "S42.4", "S42.8", "S45.0", "S45.1", "S45.2", "S45.7", "S45.8",
    "S47",   "S48.0", "S48.1", "S48.9", "S52.7", "S55.0", "S55.1", "S55.7", "S55.8",
    "S57.0", "S57.8", "S57.9", "S58.0", "S58.1", "S58.9", "S68.4", "S71.7", "S72.0",
    "S72.1", "S72.2", "S72.3", "S72.4", "S72.7", "S75.0", "S75.1", "S75.2", "S75.7",
    "S75.8", "S77.0", "S77.1", "S77.2", "S78.0", "S78.1", "S78.9", "S79.7", "S82.1",
    "S82.2", "S82.3", "S82.7", "S85.0", "S85.1", "S85.5", "S85.7", "S87.0", "S87.8",
    "S88.0", "S88.1", "S88.9", "S95.7", "S95.8", "S95.9", "S97.0", "S97.8", "S98.0"};
const QStringList kTraumaComplications = {
    "J93", "J93.0", "J93.1", "J93.8", "J93.9", "J94.2", "J94.8", "J94.9",
    "R57.1", "R57.8", "J96.0", "N17", "T79.4"};

struct Region
{
    const char *name;
    const QStringList *codes;
};

// The last list holding the code wins (S22.1 is in T7 and T2: T2).
QString regionOf(const QString &code, const std::initializer_list<Region> &regions)
{
    QString found;
    for (const Region &region : regions)
        if (region.codes->contains(code))
            found = QLatin1String(region.name);
    return found;
}

bool codeListHolds(const QString &list, const QString &code)
{
    // A comma at the end would leave an empty last item that equals an empty code, so it is
    // dropped. A wholly empty list would match an empty code in the same way, which is why
    // MatchKsgCodeLists does not pass one.
    QStringList items = list.split(QLatin1Char(','));
    if (list.endsWith(QLatin1Char(',')))
        items.removeLast();
    for (const QString &item : std::as_const(items)) {
        // An item with a dash is a range, cut at its first dash. For "C00-C97, D00 - D09.9, E11"
        // the code "D05.1" fails the first item and lies within the second; "E11.2" fails all
        // three, because a single code has to be equal.
        const int dash = item.indexOf(QLatin1Char('-'));
        if (dash < 0) {
            if (item.trimmed() == code)
                return true;
        } else if (inRange(code, item.left(dash).trimmed(), item.mid(dash + 1).trimmed())) {
            return true;
        }
    }
    return false;
}

const QString kKindService = QStringLiteral("S");
const QString kKindDiagnosis = QStringLiteral("T");

} // namespace

// m_yearTag is declared before m_what and so is initialised first, which message() needs because
// it reads m_yearTag. The UTF-8 bytes are kept in the object because what() hands out a pointer
// into them.
KsgYearNotSupported::KsgYearNotSupported(QString yearTag)
    : m_yearTag(std::move(yearTag)), m_what(message().toUtf8())
{
}

QString KsgYearNotSupported::message() const
{
    return QStringLiteral("Нет правил группировки КСГ для года %1").arg(m_yearTag);
}

// Keeps a reference, not a copy: the connection has to outlive this object.
KsgGrouping::KsgGrouping(platform::db::Connection &connection)
    : m_connection(connection)
{
}

bool KsgGrouping::IsSupportedTariffYear(const QString &yearTag)
{
    return yearTag == QLatin1String("23") || yearTag == QLatin1String("24");
}

// Years are tested first, and days count only when years lies outside 0 to 150. Years 0 with days
// 40 gives 5, while years -1 with days 40 gives 2.
int KsgGrouping::AgeCategory(int years, int days)
{
    if (years >= 0 && years <= 17)
        return 5;
    if (years >= 18 && years <= 150)
        return 6;
    if (days >= 1 && days <= 28)
        return 1;
    if (days >= 29 && days <= 90)
        return 2;
    if (days >= 91 && days <= 366)
        return 3;
    return 0;
}

int KsgGrouping::CompareCodes(const QString &a, const QString &b)
{
    auto isAscii = [](const QString &s) {
        return std::all_of(s.cbegin(), s.cend(), [](QChar c) { return c.unicode() < 0x80; });
    };
    // Below 0x80 a character has the same value in Unicode and in the code page, so plain codes
    // skip the conversion and keep the same order.
    if (isAscii(a) && isAscii(b))
        return a.compare(b, Qt::CaseSensitive);
    // Byte order of the code page the codes are stored in.
    const QByteArray x = platform::text::toCp1251Lossy(a);
    const QByteArray y = platform::text::toCp1251Lossy(b);
    const qsizetype common = std::min(x.size(), y.size());
    for (qsizetype i = 0; i < common; ++i) {
        // Compared unsigned: Cyrillic letters are bytes from 0x80 up, and where char is signed
        // they would otherwise sort before Latin letters and digits.
        const auto cx = static_cast<unsigned char>(x.at(i));
        const auto cy = static_cast<unsigned char>(y.at(i));
        if (cx != cy)
            return cx < cy ? -1 : 1;
    }
    return x.size() == y.size() ? 0 : (x.size() < y.size() ? -1 : 1);
}

bool KsgGrouping::MatchKsgCodeLists(const QString &diagnosisList, const QString &serviceList,
                                    const QString &diagnosis, const QString &service)
{
    // A list of blanks counts as empty and sets no condition. With "E11" for diagnoses and no
    // service list, diagnosis E11 fits whatever the service is; with both lists filled, both have
    // to match.
    const bool noDiagnoses = diagnosisList.trimmed().isEmpty();
    const bool noServices = serviceList.trimmed().isEmpty();
    if (noDiagnoses && noServices)
        return true;
    const bool diagnosisMatches = !noDiagnoses && codeListHolds(diagnosisList, diagnosis);
    const bool serviceMatches = !noServices && codeListHolds(serviceList, service);
    return (diagnosisMatches && noServices) || (serviceMatches && noDiagnoses)
           || (diagnosisMatches && serviceMatches);
}

Numeric KsgGrouping::GetKsgCoefficient(const QString & /*diagnosis*/,
                                       const QString &accompanying, const QString &service,
                                       const QString &secondService, const QString &group,
                                       int years, int careKind)
{
    // Each step below replaces the value of the one before; nothing is added up. Years 10 with
    // accompanying E10 is first set to 0.600 and ends as 0.200.
    Numeric coefficient(0, kCoefficientScale);
    // KSG_ISKL is searched as running text. QString::contains is true for an empty text, so
    // without the first test a case without a group would count as excluded by every row.
    auto excluded = [&](const QVariant &exclusions) {
        // An empty group occurs nowhere.
        return !group.isEmpty() && textOf(exclusions).contains(group);
    };
    auto ksk = [](const QVariant &value) {
        return value.isNull() ? Numeric(0, kCoefficientScale)
                              : value.value<Numeric>().rescaled(kCoefficientScale);
    };

    if (!service.isEmpty()) {
        const QueryResult result = m_connection.query(
            QStringLiteral("SELECT USL, KSK, USL2, KSG_ISKL FROM KSGKSK "
                           "WHERE USL= :PUSL and WID= :PWID"),
            Params{{QStringLiteral("PUSL"), service}, {QStringLiteral("PWID"), careKind}});
        for (const auto &row : result.rows) {
            // Only the first row whose USL equals the service as a whole is used. If it names a
            // second service, its KSK is left to the lookup by pair below.
            if (textOf(row.at(0)) != service)
                continue;
            if (textOf(row.at(2)).isEmpty())
                coefficient = ksk(row.at(1));
            if (excluded(row.at(3)))
                coefficient = Numeric(0, kCoefficientScale);
            break;
        }
    }
    // A row for this pair of services replaces the value found for the single one; if there is
    // none, that value stays.
    if (!service.isEmpty() && !secondService.isEmpty()) {
        const QueryResult result = m_connection.query(
            QStringLiteral("SELECT USL, USL2, KSK, KSG_ISKL FROM KSGKSK "
                           "WHERE USL= :PUSL and USL2= :PUSL2 and WID= :PWID"),
            Params{{QStringLiteral("PUSL"), service},
                   {QStringLiteral("PUSL2"), secondService},
                   {QStringLiteral("PWID"), careKind}});
        for (const auto &row : result.rows) {
            if (textOf(row.at(0)) != service || textOf(row.at(1)) != secondService)
                continue;
            coefficient = ksk(row.at(2));
            if (excluded(row.at(3)))
                coefficient = Numeric(0, kCoefficientScale);
            break;
        }
    }

    // Numeric takes the digits and then the scale: 600 with scale 3 is 0.600, 200 is 0.200.
    const Numeric accompanyingShare(600, kCoefficientScale);
    const Numeric ageShare(200, kCoefficientScale);
    if (inRange(accompanying, QStringLiteral("B20"), QStringLiteral("B24.9")))
        coefficient = accompanyingShare;
    else if (accompanying == QLatin1String("C91.1")
             || inRange(accompanying, QStringLiteral("E10"), QStringLiteral("E11.9"))
             || inRange(accompanying, QStringLiteral("G35"), QStringLiteral("G35.9"))
             || inRange(accompanying, QStringLiteral("G80"), QStringLiteral("G80.9")))
        coefficient = accompanyingShare;

    // From 75 years the share depends on one of two services, up to 17 on the age alone. Negative
    // years give neither.
    if (years >= 75
        && (service == QLatin1String("B01.007.001") || service == QLatin1String("B01.007.002")))
        coefficient = ageShare;
    if (years >= 0 && years <= 17)
        coefficient = ageShare;
    return coefficient;
}

QString KsgGrouping::FindKsgByScheme(const QString &diagnosis, const QString &service,
                                     const QString &scheme, int condition)
{
    const QString yearTag = KsgTariffYear;
    if (!IsSupportedTariffYear(yearTag))
        throw KsgYearNotSupported(yearTag);

    Params params;
    QString conditions = windowCondition(yearTag, params) + kCondCondition + kCondScheme;
    params.set(QStringLiteral("PV006"), condition);
    params.set(QStringLiteral("PSCHM"), scheme);
    // In 2024, schemes that start with "ykur" are found by service and the diagnosis is not looked
    // at. Other schemes, and all of them in 2023, need a diagnosis inside the rule's range.
    const bool byService = yearTag == QLatin1String("24") && scheme.left(4) == QLatin1String("ykur");
    if (byService) {
        conditions += kCondService;
        params.set(QStringLiteral("PUSL"), service);
    } else {
        conditions += kCondDiagnosisRange;
        params.set(QStringLiteral("PMKB"), diagnosis);
    }

    QVector<CombRow> rows = combRows(m_connection, conditions, params);
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [&](const CombRow &row) {
                                  return row.schm != scheme
                                         || (byService ? row.usl != service
                                                       : !inRange(diagnosis, row.mkb1, row.mkb2));
                              }),
               rows.end());
    // With the highest MKB1 in front, the rule that starts nearest to the diagnosis wins. For
    // C50.1 the rules C00 to C97 and C50 to C50.9 both fit, and the second gives the group.
    if (!byService)
        sortByMkb1(rows, true);
    return rows.isEmpty() ? QString() : rows.first().ksg;
}

Numeric KsgGrouping::GetKsgWageShare(const QString &group)
{
    const QueryResult result =
        m_connection.query(QStringLiteral("SELECT KSG, DZP FROM KSGDZP WHERE KSG=:PKSG"),
                           Params{{QStringLiteral("PKSG"), group}});
    // A missing row and a NULL DZP both give 0. CaseCost in core/KsgPricing.cpp has a separate
    // formula for a share of 0.
    for (const auto &row : result.rows) {
        if (textOf(row.at(0)) != group)
            continue;
        return row.at(1).isNull() ? Numeric(0, kWageShareScale)
                                  : row.at(1).value<Numeric>().rescaled(kWageShareScale);
    }
    return Numeric(0, kWageShareScale);
}

QString KsgGrouping::DetermineKSG(const QString &diagnosis, const QString &service,
                                  const QString &accompanying, int sex, int years, int days,
                                  int duration, int condition)
{
    // The order is fixed: year check, one service with a set group, removal of a service without
    // rules, then at most one of three scans, by service, by diagnosis or by both. With neither
    // left the result is empty.
    const QString yearTag = KsgTariffYear;
    if (!IsSupportedTariffYear(yearTag))
        throw KsgYearNotSupported(yearTag);

    const QString &d = diagnosis;
    const QString &a = accompanying;
    const int x = sex;
    const int y = years;
    const int n = days;
    const int t = duration;
    const int category = AgeCategory(years, days);

    if (service == QLatin1String("A16.20.037") && condition == 2) {
        KsgCriterionKind = kKindService;
        return QStringLiteral("ds02.006");
    }

    // A service without rules in the year's window groups as no service.
    QString s = service;
    // Clearing s moves a case with a diagnosis to the scan by diagnosis alone and leaves a case
    // without one with no group.
    if (!s.isEmpty()) {
        Params params;
        const QueryResult found = m_connection.query(
            QStringLiteral("SELECT USL FROM ksg2comb t1 WHERE ") + windowCondition(yearTag, params)
                + kCondService,
            params.set(QStringLiteral("PUSL"), s));
        const bool known = std::any_of(found.rows.cbegin(), found.rows.cend(),
                                       [&](const platform::db::Row &row) {
                                           return textOf(row.at(0)) == s;
                                       });
        if (!known)
            s.clear();
    }

    QString r;
    // Each scan points this at its letter before it first calls take, which dereferences it.
    const QString *letter = nullptr;
    // Taking a row does not end a scan: it records the group and the letter, and a later row may
    // overwrite both. Only a return makes the choice final.
    auto take = [&](const CombRow &row) {
        r = row.ksg;
        KsgCriterionKind = *letter;
    };

    if (!s.isEmpty() && d.isEmpty()) {
        letter = &kKindService;
        Params params;
        QString conditions = windowCondition(yearTag, params) + kCondCondition;
        params.set(QStringLiteral("PV006"), condition);
        params.set(QStringLiteral("PUSL"), s);

        // With a scheme, the first rule for scheme and service decides, without regard to age, sex
        // or stay, and there is no fallback to the scan below. The group is returned without take,
        // so KsgCriterionKind keeps the caller's preset.
        if (!KsgOperationScheme.isEmpty()) {
            conditions += kCondScheme + kCondService;
            params.set(QStringLiteral("PSCHM"), KsgOperationScheme);
            const QVector<CombRow> rows = combRows(m_connection, conditions, params);
            for (const CombRow &row : rows)
                if (row.schm == KsgOperationScheme && row.usl == s)
                    return row.ksg;
            return QString();
        }

        conditions += kCondNoDiagnosis + kCondNoScheme + kCondDuration + kCondService;
        params.set(QStringLiteral("PDLIT"), t);
        const QVector<CombRow> rows = combRows(m_connection, conditions, params);
        int rememberedY1 = 0; // last positive Y1 met
        int rememberedY2 = 0; // last Y2 below 150 met
        for (const CombRow &row : rows) {
            if (row.usl != s)
                continue;
            // A rule for this accompanying diagnosis wins at once, before age and sex are looked
            // at.
            if (!a.isEmpty() && a == row.t2mkb1) {
                take(row);
                return r;
            }
            if (row.y1 > 0)
                rememberedY1 = row.y1;
            if (row.y2 < 150)
                rememberedY2 = row.y2;
            // A D2 of 0 leaves the range open up to 360 days: D1 91 with D2 0 holds days 91 to
            // 360.
            const int upperDays = row.d2 == 0 ? 360 : row.d2;

            // A rule without limits on sex and stay is final only once an age-limited rule was
            // met, this row included. At 40 years a rule for 0 to 150 is taken but the scan goes
            // on; a following rule for 18 to 150 sets rememberedY1 to 18, is taken and returned.
            if (row.y2 != 0 && row.y1 <= y && y <= row.y2) {
                if (row.pol == 0 && row.tipr == 0) {
                    take(row);
                    if (rememberedY1 != 0 || rememberedY2 != 0)
                        return r;
                } else if (row.pol > 0 && row.pol == x) {
                    take(row);
                    return r;
                } else if (row.tipr == 1 && t >= 3) {
                    take(row);
                    return r;
                }
            }
            // For rules in days a match of sex ends the scan; the other matches remain candidates
            // that a later row can replace.
            if ((row.d1 != 0 || row.d2 != 0) && row.d1 <= n && n <= upperDays) {
                if (row.pol == 0 && row.tipr == 0)
                    take(row);
                if (row.pol > 0 && row.pol == x) {
                    take(row);
                    return r;
                }
                if (row.tipr == 1 && t >= 3)
                    take(row);
            }
        }
        return r;
    }

    if (s.isEmpty() && !d.isEmpty()) {
        letter = &kKindDiagnosis;
        // This pair of codes is grouped by age category without a query: 6 is 18 to 150 years, 5
        // is 0 to 17. Any other category ends with no group, and KsgCriterionKind is not touched.
        if (condition == 1 && d == QLatin1String("B97.2") && a == QLatin1String("U07.1")) {
            if (category == 6)
                return QStringLiteral("st12.008.1");
            if (category == 5)
                return QStringLiteral("st12.009.1");
            return QString();
        }

        Params params;
        QString conditions = windowCondition(yearTag, params) + kCondCondition
                             + kCondDiagnosisRange + kCondNoService + kCondNoScheme;
        params.set(QStringLiteral("PV006"), condition);
        params.set(QStringLiteral("PMKB"), d);
        if (yearTag == QLatin1String("24")) {
            conditions += kCondDuration;
            params.set(QStringLiteral("PDLIT"), t);
        }
        QVector<CombRow> rows = combRows(m_connection, conditions, params);
        dropOutsideRange(rows, d);
        // Ascending order lets a higher MKB1 overwrite an earlier candidate: for C50.1 the rule
        // from C50 replaces the one from C00, unless the earlier row already ended the scan.
        sortByMkb1(rows, false);

        for (const CombRow &row : std::as_const(rows)) {
            if (!a.isEmpty() && a == row.t2mkb1) {
                // A rule tied to the accompanying diagnosis needs either the full span 0 to 150 or
                // the patient's own age category. If neither holds, the next test passes the row
                // over, as its t2mkb1 is filled.
                if (row.y1 == 0 && row.y2 == 150) {
                    take(row);
                    return r;
                }
                if (row.vzrGrp == category) {
                    take(row);
                    return r;
                }
            }
            if (!row.usl.isEmpty() || !row.t2mkb1.isEmpty())
                continue;
            if (y >= 0 && row.y2 != 0 && row.d2 == 0 && row.y1 <= y && y <= row.y2) {
                take(row);
                if (row.pol > 0 && row.pol == x) {
                    take(row);
                    return r;
                }
                if (row.tipr == 1 && t >= 3) {
                    take(row);
                    return r;
                }
            }
            // For rules in days the first fitting row is final, unlike the match by years above,
            // which can leave a mere candidate.
            if (n >= 1 && (row.d1 != 0 || row.d2 != 0) && row.d1 <= n && n <= row.d2) {
                if ((row.pol == 0 && row.tipr == 0) || (row.pol > 0 && row.pol == x)
                    || (row.tipr == 1 && t >= 3)) {
                    take(row);
                    return r;
                }
            }
        }
        return r;
    }

    if (!s.isEmpty() && !d.isEmpty()) {
        letter = &kKindService;
        Params params;
        QString conditions = windowCondition(yearTag, params) + kCondCondition
                             + kCondDiagnosisRange + kCondService + kCondNoScheme;
        params.set(QStringLiteral("PV006"), condition);
        params.set(QStringLiteral("PMKB"), d);
        params.set(QStringLiteral("PUSL"), s);
        if (yearTag == QLatin1String("24")) {
            conditions += kCondDuration;
            params.set(QStringLiteral("PDLIT"), t);
        }
        QVector<CombRow> rows = combRows(m_connection, conditions, params);
        dropOutsideRange(rows, d);

        // A row whose D2 is 0 has no upper day bound beyond 0 here, as in the
        // scan by diagnosis alone.
        auto byAgeOrSex = [&](const CombRow &row) {
            // The result tells whether the scan ends, not whether a row was taken: a rule without
            // limits on sex and stay is taken and still gives false, so later rows can replace it.
            if (row.pol == 0 && row.tipr == 0)
                take(row);
            if (row.pol > 0 && row.pol == x) {
                take(row);
                return true;
            }
            if (row.tipr == 1 && t >= 3) {
                take(row);
                return true;
            }
            return false;
        };
        for (const CombRow &row : std::as_const(rows)) {
            if (row.usl != s)
                continue;
            if (!a.isEmpty() && a == row.t2mkb1) {
                take(row);
                return r;
            }
            // The age test has to stand first, because byAgeOrSex may change r and
            // KsgCriterionKind as soon as it runs.
            if (row.y2 != 0 && row.y1 <= y && y <= row.y2 && byAgeOrSex(row))
                return r;
            if ((row.d1 != 0 || row.d2 != 0) && row.d1 <= n && n <= row.d2 && byAgeOrSex(row))
                return r;
        }
    }
    return r;
}

bool KsgGrouping::IsSeverePolytrauma(const QString &mainDiagnosis,
                                     const QString &firstAccompanying,
                                     const QString &secondAccompanying)
{
    if (!kTraumaComplications.contains(secondAccompanying))
        return false;
    // T7 is passed first, so a code that also stands in a later list loses it: S22.1 gives T2 and
    // then needs a second region.
    const QString mainRegion = regionOf(
        mainDiagnosis, {{"T7", &kRegionT7}, {"T1", &kRegionT1}, {"T2", &kRegionT2},
                        {"T3", &kRegionT3}, {"T4", &kRegionT4}, {"T5", &kRegionT5},
                        {"T6", &kRegionT6}});
    const QString accompanyingRegion = regionOf(
        firstAccompanying, {{"T1", &kRegionT1}, {"T2", &kRegionT2}, {"T3", &kRegionT3},
                            {"T4", &kRegionT4}, {"T5", &kRegionT5}, {"T6", &kRegionT6}});
    if (mainRegion == QLatin1String("T7"))
        return true;
    // Given the complication, S06.2 (T1) with S72.0 (T6) is severe; S72.0 with S82.1 is not, as
    // both are T6.
    return !mainRegion.isEmpty() && !accompanyingRegion.isEmpty()
           && mainRegion != accompanyingRegion;
}

QString KsgGrouping::FindNomenclatureServiceCode(const QString &service)
{
    auto lookUp = [&](const QString &code) {
        const QueryResult result = m_connection.query(
            QStringLiteral("SELECT SCODE FROM V001 WHERE REL=1 and SCODE=:PUSL"),
            Params{{QStringLiteral("PUSL"), code}});
        for (const auto &row : result.rows)
            if (textOf(row.at(0)) == code)
                return code;
        return QString();
    };

    QString found = lookUp(service);
    if (!found.isEmpty())
        return found;
    // Longer local codes extend a nomenclature code: try its stem.
    const QChar first = service.isEmpty() ? QChar() : service.at(0);
    std::array<int, 2> lengths{};
    if (first == QLatin1Char('B'))
        lengths = {15, 11};
    else if (first == QLatin1Char('A'))
        lengths = {14, 10};
    else
        return QString();
    for (int length : lengths) {
        // Strictly longer, as a code of exactly this length was already looked up above.
        if (service.size() > length) {
            found = lookUp(service.left(length));
            if (!found.isEmpty())
                return found;
        }
    }
    return QString();
}
