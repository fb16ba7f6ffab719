// Tariffs, age groups and the service element of the examination registry.
#include "periodreports/ExamRegistry.h"

#include "core/RegistryRules.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "periodreports/ExamRegistryText.h"
#include "periodreports/PeriodRun.h"
#include "platform/db/Statement.h"
#include "platform/db/dataset/ClientDataSet.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <stdexcept>

namespace periodreports {

using platform::db::Params;
namespace text = examtext;

namespace {

// Prices examination cards and their services, writes the service element, and reads the card
// values both depend on. ExamTariff and WriteCaseServices build a query from the current card;
// FirstPrice answers it from memory or has FirstRow run the statement, and misses are remembered
// like hits. Cards arrive through SetCards as plain values or through ReadCards as packed rows,
// and Value, Text, Int, Date and Filled serve both forms for the row at m_row. Facts must run for
// the current card before servicePrice, which takes the organisation's number from it.
const QDate kNewRules(2019, 5, 6);

// Only the first row of these queries is fetched, so "DATEP desc" together with "DATEP<=" picks
// the latest tariff already in force on the given date.
const QString kTariffAdultPreventive = QStringLiteral(
    "select *  from TARIFDD where DD_TYPE=:PTYPE and VOZR=:PVOZR and POL=:PPOL and ISVIH=:PISVIH and OTDEL=:POTD "
    "and DATEP<=:PDATEP ORDER BY DATEP desc");
const QString kTariffStage = QStringLiteral(
    "select * from TARIFDD where DD_TYPE=:PTYPE and DD_STAGE=:PSTAGE and POL=:PPOL and VOZR=:PVOZR and OTDEL=:POTD "
    "and ISVIH=:PISVIH and DATEP<=:PDATEP ORDER BY DATEP desc, VOZR desc");
// An empty COD_USL keeps out the rows priced for single services. The two sex parameters let one
// statement match either of two POL values.
const QString kTariffMinors = QStringLiteral(
    "select *  from TARIFDD where COD_USL='' and DD_TYPE=5 and (POL=:PPOL or POL=:PPOL2) and GROB=:PGROB "
    "and DATEP<=:PDATEP ORDER BY DATEP desc");
const QString kTariffReproductive = QStringLiteral(
    "select *  from TARIFDD where DD_TYPE=:PTYPE and VOZR=:PVOZR and POL=:PPOL and OTDEL=:POTD and DATEP<=:PDATEP "
    "ORDER BY DATEP desc");
// VOZR is not part of the filter here, so it settles ties: of rows with the same DATEP, the one
// with the highest VOZR is taken.
const QString kServicePrice = QStringLiteral(
    "select *  from TARIFDD where DD_TYPE=:PTYPE and DD_STAGE=:PSTAGE and COD_USL=:PCOD_USL  and LPU=:PLPU "
    "and OTDEL=:POTD and DATEP<=:PDATEP ORDER BY DATEP desc, VOZR desc");
const QString kServicePriceBySex = QStringLiteral(
    "select *  from TARIFDD where DD_TYPE=:PTYPE and DD_STAGE=:PSTAGE and COD_USL=:PCOD_USL  and POL=:PPOL "
    "and LPU=:PLPU and OTDEL=:POTD and DATEP<=:PDATEP ORDER BY DATEP desc, VOZR desc");
const QString kServiceTariff = QStringLiteral(
    "select *  from TARIFUSL where COD_USL=:P_CODU and LPU=:PLPU and OKATO_MP=:POKATO and DAT<=:PDAT "
    "ORDER BY DAT desc");

const QVariant kNullInt = QVariant(QMetaType::fromType<int>());
const QVariant kNullText = QVariant(QMetaType::fromType<QString>());

// Days divided by 365.25, so a birthday may count only a day late: 365 days give 0 and 366 give 1.
// AgeGroupCodeOf allows for this with its twelfth month. The order of the dates does not matter.
int wholeYears(const QDate &from, const QDate &to)
{
    return int(std::trunc(std::abs(double(from.daysTo(to))) / 365.25));
}

// Qt numbers the days from Monday as 1, so 6 and 7 are Saturday and Sunday. An examination spread
// over two days does not count, even if both fall on a weekend.
bool oneDayWeekend(const QDate &begin, const QDate &end)
{
    return begin.isValid() && begin == end && begin.dayOfWeek() >= 6;
}

} // namespace

// Complete months, whichever date comes first. From 31 January to 1 March is 2 by the calendar
// less 1 for the unfinished month, so 1.
int MonthsBetween(const QDate &a, const QDate &b)
{
    const QDate &early = a <= b ? a : b;
    const QDate &late = a <= b ? b : a;
    int months = 12 * (late.year() - early.year()) + (late.month() - early.month());
    if (late.day() < early.day())
        --months;
    return months;
}

// Below three the age is exact, in years and months; from three on it is the difference of the
// calendar years, whatever the birthday. No value means unusable dates: one is invalid, or the
// examination's year lies before the birth year. Code 0 means a usable age without a group, such
// as 18 or 19.
std::optional<int> AgeGroupCodeOf(const QDate &birthday, const QDate &examDate)
{
    if (!birthday.isValid() || !examDate.isValid())
        return std::nullopt;
    const int w = wholeYears(birthday, examDate);
    const int c = examDate.year() - birthday.year();
    if (c < 0)
        return std::nullopt;
    int age = c;
    int r = 0;
    if (c < 3) {
        age = w;
        r = MonthsBetween(birthday, examDate) - 12 * w;
        if (r < 0)
            return std::nullopt;
    }
    // Months 0 to 11 give 1 to 12. On a first birthday that wholeYears still counts as 0, the
    // month is 12 and the code 13, the same as for a child of one year and no months.
    if (age == 0)
        return r + 1;
    // Three months to a code: one year and 7 months gives 13 + 7 / 3 = 15. Month 12 occurs on a
    // second birthday not yet counted as a whole year and takes the code of age two.
    if (age == 1)
        return r == 12 ? 17 : 13 + r / 3;
    if (age == 2)
        return r == 12 ? 19 : 17;
    if (age <= 17)
        return age + 16;
    if (age <= 19)
        return 0;
    // Three ages share a code: 20 to 22 give 37, and 48 gives 37 + 28 / 3 = 46.
    if (age <= 48)
        return 37 + (age - 20) / 3;
    // Multiples of three continue the series, 51 as 47 up to 72 as 54. The ages in between are
    // numbered one by one after the last code of the oldest group: 49 is 64 and 73 is 80.
    if (age <= 73) {
        if (age % 3 == 0)
            return 47 + (age - 51) / 3;
        // 49, 50, 52, 53, … 73: the ages between the multiples of three.
        static const int others[] = {49, 50, 52, 53, 55, 56, 58, 59, 61, 62, 64, 65, 67, 68, 70, 71, 73};
        for (int i = 0; i < int(std::size(others)); ++i)
            if (others[i] == age)
                return 64 + i;
        return 0;
    }
    // Takes up the series after 54: ages 74 to 76 give 55, and 98 and 99 give 63.
    if (age <= 99)
        return 55 + (age - 74) / 3;
    return 0;
}

// For dates that allow no age, the user is shown the surname, the examination date and the
// birthday, and 0 is returned so that the run goes on. An age without a group also returns 0, but
// without messages.
int ExamRegistryRun::AgeGroupCode(const QDate &birthday, const QDate &examDate)
{
    if (const std::optional<int> code = AgeGroupCodeOf(birthday, examDate))
        return *code;
    State.Tell(platform::ui::informationBox(Text(QStringLiteral("LAST_NAME"))));
    State.Tell(platform::ui::informationBox(examDate.toString(QStringLiteral("dd.MM.yyyy"))));
    State.Tell(platform::ui::informationBox(birthday.toString(QStringLiteral("dd.MM.yyyy"))));
    return 0;
}

// Only the exact male text gives "М"; any other value, an empty one included, gives "Ж".
QString ExamRegistryRun::sex() const
{
    return Text(QStringLiteral("GENDER")) == QStringLiteral("Мужской") ? QStringLiteral("М") : QStringLiteral("Ж");
}

// Tariffs know two departments here: 98 stays, and every other value, an empty one included, is
// priced as 99.
int ExamRegistryRun::department() const
{
    return Int(QStringLiteral("OTDEL")) == 98 ? 98 : 99;
}

// Returns 0 when no tariff is found and then leaves CaseAmount as it was; a found price is also
// stored there. The card type and DD_TYPE choose the query, and a combination without a branch
// ends as not found.
double ExamRegistryRun::ExamTariff(int cardType)
{
    const int cardKind = Int(QStringLiteral("DD_TYPE"));
    const QDate begin = Date(QStringLiteral("DAT_B_DD"));
    const QDate end = Date(QStringLiteral("DAT_E_DD"));
    const QDate birthday = Date(QStringLiteral("BIRTHDAY"));
    const bool weekend = oneDayWeekend(begin, end);
    const bool oldRules = begin.isValid() && begin < kNewRules;
    std::optional<double> price;

    // The look-up's values as numbers: a card priced as one before reads
    // the price kept for them without making the look-up's texts.
    constexpr qint64 kNone = std::numeric_limits<qint64>::min();
    // An empty result is stored too, so a combination without a tariff is looked up only once. The
    // key must contain each value the look-up depends on, or cards would share a wrong price.
    const auto remembered = [this](const TariffKey &key, const auto &lookUp) {
        if (const auto it = m_tariffs.constFind(key); it != m_tariffs.constEnd())
            return *it;
        const std::optional<double> found = lookUp();
        m_tariffs.insert(key, found);
        return found;
    };
    const auto dayOf = [kNone](const QDate &d) { return d.isValid() ? d.toJulianDay() : kNone; };
    // The age is the difference of the calendar years, capped at 99: a card begun in 2024 for
    // someone born in 1920 is looked up as 99.
    if (cardType <= 4 && cardKind == 4) {
        const int h = qMin(begin.year() - birthday.year(), 99);
        const int isvih = weekend ? 1 : 2;
        const int otd = department();
        // Old cards were priced by two age bands without the sex; below 18
        // no band applies, so no row is found.
        const qint64 vozr = oldRules ? (h >= 45 ? 45 : h >= 18 ? 18 : kNone) : h;
        const QString pol = oldRules ? QString() : sex();
        // The leading 0 or 1 keeps the keys of the two branches apart in the one table. The sex
        // place is kNone only under the old rules, so an old card in band 45 does not share an
        // entry with a new card aged 45.
        const TariffKey key{{0, isvih, otd, vozr, pol.isNull() ? kNone : pol == QStringLiteral("М") ? 1 : 2,
                             dayOf(end), 0}};
        price = remembered(key, [&] {
            PriceQuery p;
            p.set(QStringLiteral("PTYPE"), 4);
            p.set(QStringLiteral("PISVIH"), isvih);
            p.set(QStringLiteral("POTD"), otd);
            if (oldRules) {
                p.set(QStringLiteral("PVOZR"), vozr == kNone ? kNullInt : QVariant(int(vozr)));
                p.set(QStringLiteral("PPOL"), kNullText);
            } else {
                p.set(QStringLiteral("PVOZR"), h);
                p.set(QStringLiteral("PPOL"), pol);
            }
            p.set(QStringLiteral("PDATEP"), end);
            return FirstPrice(kTariffAdultPreventive, p);
        });
    } else if (cardType <= 4) {
        const bool orphans = Options.orphanChoiceShown;
        const int ptype = orphans ? (Options.orphanItem == 0 ? 1 : 2) : 3;
        const int isvih = orphans ? (weekend ? 1 : 0) : (weekend ? 1 : 2);
        // Orphans are priced by completed years at the start, adults by the calendar-year
        // difference at the end, capped at 99. Born on 1 December 1980 and ending in March 2024,
        // an adult counts as 44.
        const int vozr = orphans ? wholeYears(birthday, begin) : qMin(end.year() - birthday.year(), 99);
        const QString pol = sex();
        const int otd = department();
        // A case begun before the new rules may end after they came in. Looking it up as of the
        // day before kNewRules keeps it on the earlier tariffs: begun 30.04.2019 and ended
        // 10.05.2019, it is priced as of 05.05.2019.
        const QDate datep = oldRules ? QDate(2019, 5, 5) : end;
        const TariffKey key{{1, ptype, isvih, vozr, pol == QStringLiteral("М") ? 1 : 2, otd, dayOf(datep)}};
        price = remembered(key, [&] {
            PriceQuery p;
            p.set(QStringLiteral("PTYPE"), ptype);
            p.set(QStringLiteral("PISVIH"), isvih);
            p.set(QStringLiteral("PVOZR"), vozr);
            p.set(QStringLiteral("PSTAGE"), 1);
            p.set(QStringLiteral("PPOL"), pol);
            p.set(QStringLiteral("POTD"), otd);
            p.set(QStringLiteral("PDATEP"), datep);
            return FirstPrice(kTariffStage, p);
        });
    } else if (cardType == 5) {
        // Reset before DD_TYPE is tested, so no value of an earlier card remains even if this one
        // is not priced.
        CaseTariff = 0;
        if (cardKind == 5) {
            int group = AgeGroupCode(birthday, begin);
            // Code 16, for one year and 9 to 11 months, is priced with the group before it.
            if (group == 16)
                group = 15;
            PriceQuery p;
            p.set(QStringLiteral("PPOL"), sex());
            p.set(QStringLiteral("PPOL2"), QString());
            p.set(QStringLiteral("PGROB"), group);
            p.set(QStringLiteral("PDATEP"), end);
            price = FirstPrice(kTariffMinors, p);
            if (!price) {
                // The second attempt looks for a tariff that does not depend on the sex. Setting
                // PPOL again also lengthens the query's key, so this answer is remembered apart
                // from the first.
                p.set(QStringLiteral("PPOL"), QString());
                price = FirstPrice(kTariffMinors, p);
            }
        }
    } else if (cardType == 9) {
        const int e = qMin(begin.year() - birthday.year(), 99);
        PriceQuery p;
        p.set(QStringLiteral("PTYPE"), 9);
        // Two age bands, from 18 and from 30: 29 is looked up as 18 and 41 as 30.
        p.set(QStringLiteral("PVOZR"), e >= 30 ? QVariant(30) : e >= 18 ? QVariant(18) : kNullInt);
        p.set(QStringLiteral("PPOL"), sex());
        p.set(QStringLiteral("POTD"), department());
        p.set(QStringLiteral("PDATEP"), end);
        price = FirstPrice(kTariffReproductive, p);
    }
    if (!price)
        return 0;
    CaseAmount = *price;
    return *price;
}

// Values needed for each service of a card, read once per row. SetCards and ReadCards set
// m_factsRow to -1 so that row 0 of new cards is not taken for row 0 of the old ones. The
// reference shows the new card's values after the next refresh.
const ExamRegistryRun::CardFacts &ExamRegistryRun::Facts()
{
    if (m_factsRow == m_row && m_factsRow >= 0)
        return m_facts;
    CardFacts &f = m_facts;
    // The organisation's codes hold for the whole run.
    if (f.own.isEmpty() || m_factsRow < 0) {
        // The number is the same code without leading zeros, "0123" as 123. Prices are looked up
        // by the number, while performers are compared by the text.
        f.own = ClinicCode4(HospitalLpuCode, CurrentLpuCode);
        f.ownNumber = f.own.toInt();
    }
    f.cardKind = Int(QStringLiteral("DD_TYPE"));
    f.begin = Date(QStringLiteral("DAT_B_DD"));
    f.sex = sex();
    f.department = department();
    m_factsRow = m_row;
    return f;
}

void ExamRegistryRun::WriteCaseServices(const QString &performingMoCode, const QString &serviceCode,
                                        const QDate &serviceDate, const QString &specialityCode,
                                        const QString &specialityCodeV021, const QVariant &doctorCode)
{
    // Must come before the pricing below: servicePrice reads the organisation's number from
    // m_facts and does not refresh it.
    const CardFacts &card = Facts();
    const QString performer = text::code4(performingMoCode);
    const int cardKind = card.cardKind;
    const QDate &begin = card.begin;
    // Uses the date as stored, before the year 2000 is replaced below. Refused and undone services
    // of a card begun later therefore count as before the start and cost 0.
    const bool beforeStart = begin.isValid() && serviceDate.isValid() && begin > serviceDate;
    examtext::RecordBytes &out = Record;

    out.line("<CLS_MUSL>");
    QStringView usl = serviceCode;
    // Only the written code is shortened; serviceCode keeps " ДД" for the price look-up. The view
    // refers to the caller's text, and nothing is copied.
    if (const qsizetype cut = usl.indexOf(u" ДД"); cut >= 0)
        usl.truncate(cut);
    out.element("USL", usl);
    // These four codes are written without a USL_F line.
    if (usl != u"SCORE_O" && usl != u"SCORE_A" && usl != u"SCORE" && usl != u"FELD_VISIT") {
        QStringView federal = usl;
        if (usl == u"A09.19.001.002")
            federal = u"A09.19.001";
        else if (usl == u"A01.30.026 П")
            federal = u"A01.30.026";
        out.element("USL_F", federal);
    }

    // Dates of the year 2000 mark an examination refused or not done.
    QDate written = serviceDate;
    enum { Done, Refused, NotDone } comment = Done;
    if (serviceDate.isValid() && serviceDate.year() == 2000) {
        // 1 January 2000 alone means not done and is written with the card's start date. Any other
        // day of 2000 is a refusal whose month and day are real.
        if (serviceDate == QDate(2000, 1, 1)) {
            written = begin;
            comment = NotDone;
        } else {
            const int year = begin.isValid() ? begin.year() : 2000;
            written = QDate(year, serviceDate.month(), 1);
            // Built from the first of the month because the day may not exist in the card's year:
            // 29.02.2000 on a card begun in 2023 becomes 28.02.2023 instead of an invalid date.
            written = written.addDays(qMin(serviceDate.day(), written.daysInMonth()) - 1);
            comment = Refused;
        }
    }
    out.date("USL_DAT", written);
    out.date("USL_DAT_OUT", written);

    double price = 0;
    // For other kinds the amount is written as 0 and ServicesSum stays as it is.
    if (cardKind == 3 || cardKind == 5 || cardKind == 8) {
        const int department = cardKind == 3 ? card.department : 99;
        std::optional<double> found;
        if (cardKind == 3) {
            // The price by sex, else the general one, kept as one answer.
            const ServicePriceKey key{cardKind, Stage, card.ownNumber, department,
                                      serviceDate.isValid() ? serviceDate.toJulianDay()
                                                            : std::numeric_limits<qint64>::min(),
                                      serviceCode, card.sex};
            if (const auto it = m_servicePricesEither.constFind(key); it != m_servicePricesEither.constEnd()) {
                found = *it;
            } else {
                // Both prices are asked for, and the one for the patient's sex replaces the
                // general one when it exists. The joint answer is kept under the sex, so later
                // cards skip both look-ups.
                found = servicePrice(cardKind, serviceCode, serviceDate, department, QString());
                if (const std::optional<double> bySex =
                        servicePrice(cardKind, serviceCode, serviceDate, department, card.sex))
                    found = bySex;
                m_servicePricesEither.insert(key, found);
            }
        } else {
            found = servicePrice(cardKind, serviceCode, serviceDate, department, QString());
        }
        // These two codes have a tariff of their own under the code with " УД", chosen by the
        // okato of the doctor. Without such a tariff the price found above remains.
        if (cardKind == 8
            && (serviceCode == QStringLiteral("B03.016.003") || serviceCode == QStringLiteral("B03.016.004"))) {
            const Doctor *doctor = FindDoctor(doctorCode);
            PriceQuery u;
            u.set(QStringLiteral("P_CODU"), serviceCode + QStringLiteral(" УД"));
            u.set(QStringLiteral("PLPU"), card.ownNumber);
            u.set(QStringLiteral("POKATO"), doctor ? doctor->okato : QString());
            u.set(QStringLiteral("PDAT"), serviceDate);
            if (const std::optional<double> tariff = FirstPrice(kServiceTariff, u))
                found = tariff;
        }
        // A service dated before the card's start is listed but not paid, so it adds nothing to
        // the sum.
        price = found && !beforeStart ? *found : 0;
        ServicesSum += price;
    }
    out.amount("SUMV_USL", price);
    out.line("<USL_KRAT>1</USL_KRAT>");
    out.line("<USL_OSN>0</USL_OSN>");
    // Both sides are four-digit texts, since code4 has padded the performer. An earlier date gives
    // 2 only for another organisation; the own one is written as 0 either way.
    const bool external = performer != card.own;
    out.line(!external ? "<IS_EXT_USL>0</IS_EXT_USL>" : beforeStart ? "<IS_EXT_USL>2</IS_EXT_USL>"
                                                                     : "<IS_EXT_USL>1</IS_EXT_USL>");
    if (external) {
        out.element("MO_ISP", performer);
        out.element("MO_ISP_F", QStringView(QStringLiteral("70") + performer));
    }
    out.element("USL_PRVS", specialityCode);
    out.element("USL_PRVS_V021", specialityCodeV021);
    // The performer's block belongs to services that were done. An unknown doctor leaves an empty
    // line in place of CODE_MD and does not stop the record.
    if (comment == Done) {
        const Doctor *doctor = FindDoctor(doctorCode);
        out.line("<MR_USL_N>");
        out.line("<MR_N>1</MR_N>");
        out.element("PRVS", specialityCode);
        out.element("PRVS_V021", specialityCodeV021);
        out.element("CODE_MD", doctor ? QStringView(doctor->snils) : QStringView());
        out.line("</MR_USL_N>");
    }
    const char *notDone = comment == Done ? "0" : comment == Refused ? "1" : "2";
    // Comes after the general choice so that 4 replaces it, even for a refusal. The comparison is
    // with the full code, suffix included.
    if (beforeStart && serviceCode == QStringLiteral("A06.09.007.001"))
        notDone = "4";
    out.element("USL_PR_NEP", std::string_view(notDone));
    out.element("COMMENTU", comment == Done      ? QStringView()
                            : comment == Refused ? QStringView(u"ОТКАЗ")
                                                 : QStringView(u"НЕ ПРОВЕДЕНО"));
    out.line("</CLS_MUSL>");
}

// A null sex asks for the general price and any other value for the price by sex; the sex is part
// of the key. Missing prices are remembered as well.
std::optional<double> ExamRegistryRun::servicePrice(int cardKind, const QString &code, const QDate &date,
                                                    int department, const QString &sex)
{
    const ServicePriceKey key{cardKind, Stage, m_facts.ownNumber, department,
                              date.isValid() ? date.toJulianDay() : std::numeric_limits<qint64>::min(), code, sex};
    if (const auto it = m_servicePrices.constFind(key); it != m_servicePrices.constEnd())
        return *it;
    PriceQuery p;
    p.set(QStringLiteral("PTYPE"), cardKind);
    p.set(QStringLiteral("PSTAGE"), Stage);
    p.set(QStringLiteral("PCOD_USL"), code);
    p.set(QStringLiteral("PLPU"), m_facts.ownNumber);
    p.set(QStringLiteral("POTD"), department);
    p.set(QStringLiteral("PDATEP"), date);
    std::optional<double> price;
    if (sex.isNull()) {
        price = FirstPrice(kServicePrice, p);
    } else {
        p.set(QStringLiteral("PPOL"), sex);
        price = FirstPrice(kServicePriceBySex, p);
    }
    m_servicePrices.insert(key, price);
    return price;
}

// ---- Look-ups ---------------------------------------------------------------------

void ExamRegistryRun::PriceQuery::set(const QString &name, const QVariant &value)
{
    // Values and key grow together, so queries that set the same values in the same order share
    // one remembered price. PTYPE 4 followed by a null PVOZR gives "PTYPE=4;PVOZR=~;".
    values.append({name, value});
    key += name;
    key += QLatin1Char('=');
    if (value.isNull()) {
        key += QLatin1Char('~');
    } else {
        // Digits straight into the key, without a text of their own.
        const auto digits = [this](qint64 n) {
            char d[24];
            const auto end = std::to_chars(d, d + sizeof d, n).ptr;
            key += QLatin1StringView(d, qsizetype(end - d));
        };
        // Reading constData through a cast is valid only because the case has fixed the stored
        // type. The marks before texts and dates, and the type number before other values, keep
        // equal digits of different types apart.
        switch (value.typeId()) {
        case QMetaType::Int: digits(*static_cast<const int *>(value.constData())); break;
        case QMetaType::QString:
            key += QLatin1Char('\'');
            key += *static_cast<const QString *>(value.constData());
            break;
        case QMetaType::QDate:
            key += QLatin1Char('d');
            digits(static_cast<const QDate *>(value.constData())->toJulianDay());
            break;
        default: key += QString::number(value.typeId()) + QLatin1Char(':') + value.toString(); break;
        }
    }
    key += QLatin1Char(';');
}

std::optional<double> ExamRegistryRun::FirstPrice(const QString &sql, const PriceQuery &query)
{
    // The reference is held while FirstRow runs, so nothing called from there may add to m_prices:
    // a growing QHash may move its values.
    QHash<QString, std::optional<double>> &prices = m_prices[sql];
    if (const auto it = prices.constFind(query.key); it != prices.constEnd())
        return *it;
    Params params;
    for (const auto &[name, value] : query.values)
        params.set(name, value);
    const platform::db::QueryResult r = FirstRow(sql, params);
    // No row leaves the price empty, whereas a row whose PRICE is null gives 0. Callers treat the
    // first as not found and the second as a price.
    std::optional<double> price;
    if (!r.rows.isEmpty())
        price = text::number(r.value(0, QStringLiteral("PRICE")));
    prices.insert(query.key, price);
    return price;
}

// One statement per SQL text is kept and executed again with new parameters. Only the first row is
// read, so the query's ORDER BY decides which one counts. The close ends the reading before the
// next execute.
platform::db::QueryResult ExamRegistryRun::FirstRow(const QString &sql, const Params &params)
{
    std::shared_ptr<platform::db::Statement> &statement = m_statements[sql];
    if (!statement)
        statement = std::make_shared<platform::db::Statement>(m_dm.SQLConnection1, sql);
    platform::db::QueryResult r;
    statement->execute(params);
    r.columns = statement->columns();
    platform::db::Row row;
    if (statement->fetch(row))
        r.rows.append(std::move(row));
    statement->close();
    return r;
}

// ---- The card row and the doctors ----------------------------------------------

void ExamRegistryRun::SetCards(platform::db::QueryResult rows)
{
    // Everything derived from the former cards is dropped with them; a value kept here would be
    // read for a new card with the same row number or ID.
    m_cards = std::move(rows);
    m_packedCards = false;
    m_packed.clear();
    m_readerRow = -1;
    m_columns.clear();
    m_unselected.clear();
    m_kin.clear();
    m_kinRead.clear();
    m_diseases.clear();
    m_diseasesRead.clear();
    m_laterIndex.clear();
    m_laterRows.clear();
    forgetColumnNumbers();
    // The first column of a name wins, which gives the card's value where the patient's table has
    // the same name. Keys are in upper case, and look-ups must use that form.
    for (int i = 0; i < m_cards.columns.size(); ++i) {
        const QString name = m_cards.columns[i].name.toUpper();
        if (!m_columns.contains(name))
            m_columns.insert(name, i);
    }
    m_row = m_cards.rows.isEmpty() ? -1 : 0;
    m_factsRow = -1;
}

// Replaces "select *" by the columns the kind's cards need. The statement is only prepared, not
// executed, to learn its columns. Left-out names go to the caller's set, and second-stage columns
// go to m_laterColumns for separate reading. A text that does not begin with "select * " is
// returned as it is.
QString ExamRegistryRun::narrowedSelection(const QString &sql, int kind, QSet<QString> &unselected)
{
    const QString all = QStringLiteral("select * ");
    if (!sql.startsWith(all))
        return sql;
    platform::db::Statement statement(m_dm.SQLConnection1, sql);
    statement.prepare();
    // The card's columns come first, then the patient's; a name both carry
    // reads the card's.
    const QVector<platform::db::ColumnInfo> &columns = statement.columns();
    const QString &card = columns.isEmpty() ? QString() : columns.first().relation;
    const QSet<QString> &read = CardColumnsRead(kind);
    const QSet<QString> &later = CardColumnsOfBothStages(kind);
    m_cardTable = card;
    m_laterColumns.clear();
    m_diagnosesFrom.clear();
    QStringList picked;
    QSet<QString> seen;
    for (const platform::db::ColumnInfo &c : columns) {
        const QString name = c.name.toUpper();
        if (seen.contains(name))
            continue;
        seen.insert(name);
        // A column without a field name has nothing to be quoted by in the new select list, so it
        // counts as unselected even when its name is wanted.
        if (!read.contains(name) || c.field.isEmpty()) {
            unselected.insert(name);
            continue;
        }
        // Not added to the unselected names: columnOf then reports -1 instead of throwing, and
        // Value can turn to laterValue.
        if (c.relation == card && later.contains(name)) {
            m_laterColumns << c.field;
            continue;
        }
        // The new list relies on the selection calling the card's table T1 and the patient's T2.
        picked << (c.relation == card ? QStringLiteral("T1.\"") : QStringLiteral("T2.\"")) + c.field
                      + QLatin1Char('"');
    }
    // With nothing to pick the original selection stays, so the notes on left-out and later
    // columns are withdrawn to match it.
    if (picked.isEmpty()) {
        unselected.clear();
        m_laterColumns.clear();
        return sql;
    }
    const QString from = sql.mid(all.size());
    if (const qsizetype where = from.indexOf(QStringLiteral(" where ")); where >= 0) {
        // The diagnoses are read by the cards' filter joined with them: one
        // pass instead of batches of a hundred visit keys, each row checked
        // against every key of its batch. The filter reads the card's
        // columns alone, so the patient need not be joined.
        m_diagnosesFrom = from;
        // Inserted before the patient join is removed, because the position was found in the
        // unshortened text and the removal would shift it.
        m_diagnosesFrom.insert(where, QStringLiteral(" inner join DISEASES TD on (TD.VISIT_ID = T1.IDV)"));
        m_diagnosesFrom.remove(QStringLiteral(" inner join patient T2 on (t1.idp=t2.idp)"));
    }
    return QStringLiteral("select ") + picked.join(QStringLiteral(", ")) + QLatin1Char(' ') + from;
}

void ExamRegistryRun::ReadCards(const QString &sql, const Params &params)
{
    // Must come first: it empties m_columns and the packed rows, which are filled below, and also
    // m_unselected, so names left out of this selection have to be entered after this call.
    SetCards({});
    m_cardParams = params;
    platform::db::Statement cards(m_dm.SQLConnection1, sql);
    cards.execute(params);
    const QVector<platform::db::ColumnInfo> &columns = cards.columns();
    m_layout = platform::db::RowLayout();
    for (const platform::db::ColumnInfo &c : columns)
        m_layout.add(c.type, c.scale);
    m_layout.finish();
    for (int i = 0; i < columns.size(); ++i) {
        const QString name = columns[i].name.toUpper();
        if (!m_columns.contains(name))
            m_columns.insert(name, i);
    }
    // Values go from the client's row buffer straight into the packed rows;
    // a row that does not fit there is converted first, as a fetch would.
    // One packer for the run, its plan of the buffer made once.
    const QVector<platform::db::RawColumn> &raw = cards.rawColumns();
    // Decided once for the result set, since it depends on the columns and not on the values. A
    // single row can still fail to pack and then takes the slower way below.
    const bool fits = platform::db::PackedRow::rawFits(raw, m_layout) && raw.size() <= m_layout.count();
    platform::db::RowPacker packer(m_layout);
    if (fits)
        packer.planRaw(raw);
    while (cards.fetchRaw()) {
        platform::db::PackedRow row;
        bool packed = false;
        if (fits) {
            packer.reset();
            packed = packer.stageRaw(cards.rawBuffer()) && packer.finish(row, nullptr);
        }
        if (!packed) {
            platform::db::Row values(columns.size());
            for (int i = 0; i < columns.size(); ++i)
                values[i] = cards.rawValue(i);
            row = platform::db::PackedRow::pack(values, m_layout);
        }
        m_packed.push_back(std::move(row));
    }
    // Set only now because SetCards has cleared it. From here on the reading methods use m_packed
    // instead of m_cards.
    m_packedCards = true;
    forgetColumnNumbers();
    m_readerRow = -1;
    m_row = m_packed.empty() ? -1 : 0;
    m_factsRow = -1;
}

// Gives the column's index, -1 for an unknown name and -2 for one left out of the selection. The
// text's address picks a slot, so a repeated literal is found without hashing its characters.
// Names that meet in one slot replace each other, which costs only another look-up.
int ExamRegistryRun::columnNumber(const QString &column) const
{
    const QChar *at = column.constData();
    if (m_columnSlots.empty())
        m_columnSlots.resize(kColumnSlots);
    // The texts lie apart by their lengths: a multiplicative hash spreads them.
    ColumnSlot &slot = m_columnSlots[(quint64(quintptr(at)) * 0x9E3779B97F4A7C15ull) >> (64 - kColumnSlotBits)];
    // A slot keeps a shared text it was made from: no other text can lie
    // there while it does. A literal's or raw text's (no shared block) is
    // copied and compared.
    if (slot.at == at && slot.name.size() == column.size()
        && (slot.name.constData() == at
            || std::memcmp(slot.name.constData(), at, size_t(column.size()) * sizeof(QChar)) == 0))
        return slot.number;
    const auto it = m_columns.constFind(column);
    const int number = it != m_columns.constEnd() ? it.value() : m_unselected.contains(column) ? -2 : -1;
    slot.at = at;
    slot.name = column.data_ptr().isMutable() ? column : QString(at, column.size());
    slot.number = number;
    return number;
}

// Slots hold answers drawn from m_columns and m_unselected. After either changes they must be
// emptied, or a name could lead to a column of the former selection.
void ExamRegistryRun::forgetColumnNumbers() const
{
    for (ColumnSlot &slot : m_columnSlots)
        slot = ColumnSlot();
}

// An unknown name or a row out of range gives -1 and reads as no value. A column known to be left
// out throws instead, so that it is not mistaken for an empty one.
int ExamRegistryRun::columnOf(const QString &column) const
{
    const int number = columnNumber(column);
    if (number == -2)
        throw std::logic_error(QStringLiteral("Поле %1 карты не выбрано для реестра").arg(column).toStdString());
    if (number < 0 || m_row < 0 || m_row >= CardRows())
        return -1;
    return number;
}

// Null for plain rows and for a row that cannot be read, and callers then go through Value. The
// one reader moves only when m_row has changed, so the pointer always shows the row last asked
// for.
const platform::db::PackedRow::Reader *ExamRegistryRun::reader() const
{
    if (!m_packedCards || m_row < 0 || m_row >= CardRows())
        return nullptr;
    if (m_readerRow != m_row) {
        m_reader.reset(m_packed[size_t(m_row)], m_layout);
        m_readerRow = m_row;
    }
    return m_reader.ok() ? &m_reader : nullptr;
}

// Finds the second-stage columns by the card's ID instead of its row number. ID has to be in the
// main selection, which kCardColumns ensures. A card without such a row reads as no value.
QVariant ExamRegistryRun::laterValue(const QString &column) const
{
    const auto at = m_laterIndex.constFind(column);
    if (at == m_laterIndex.constEnd() || m_row < 0 || m_row >= CardRows())
        return {};
    const auto row = m_laterRows.constFind(Value(QStringLiteral("ID")).toLongLong());
    return row == m_laterRows.constEnd() ? QVariant() : row->value(*at);
}

QVariant ExamRegistryRun::Value(const QString &column) const
{
    const int c = columnOf(column);
    if (c < 0)
        return m_laterIndex.isEmpty() ? QVariant() : laterValue(column);
    if (m_packedCards)
        return m_packed[size_t(m_row)].value(c, m_layout);
    return m_cards.rows[m_row].value(c);
}

// The reads below take the packed row's texts, numbers and dates as they
// lie, without a QVariant in between; other forms go through Value().
using Slot = platform::db::RowLayout::Slot;

bool ExamRegistryRun::Filled(const QString &column) const
{
    const int c = columnOf(column);
    if (c < 0)
        return !Value(column).isNull();
    if (const platform::db::PackedRow::Reader *r = reader())
        return r->present(c);
    return !Value(column).isNull();
}

// Integers and decimals come out as plain digits, so a stored amount of 650.00 reads "650". A null
// value gives an empty text.
QString ExamRegistryRun::Text(const QString &column) const
{
    const int c = columnOf(column);
    if (const platform::db::PackedRow::Reader *r = c >= 0 ? reader() : nullptr) {
        switch (r->slot(c)) {
        case Slot::Text: return platform::db::PackedRow::toString(r->text(c));
        case Slot::Int32:
        case Slot::Int64: return r->present(c) ? QString::number(r->integer(c)) : QString();
        default: break;
        }
    }
    const QVariant v = Value(column);
    if (v.isNull())
        return {};
    if (v.metaType() == QMetaType::fromType<platform::db::Numeric>())
        return text::amount(text::number(v));
    return v.toString();
}

// Null reads as 0, so a caller that must tell the two apart needs Filled.
int ExamRegistryRun::Int(const QString &column) const
{
    const int c = columnOf(column);
    if (const platform::db::PackedRow::Reader *r = c >= 0 ? reader() : nullptr) {
        const Slot slot = r->slot(c);
        if (slot == Slot::Int32 || slot == Slot::Int64)
            return r->present(c) ? int(r->integer(c)) : 0;
    }
    const QVariant v = Value(column);
    return v.isNull() ? 0 : v.toInt();
}

QDate ExamRegistryRun::Date(const QString &column) const
{
    const int c = columnOf(column);
    if (const platform::db::PackedRow::Reader *r = c >= 0 ? reader() : nullptr) {
        if (r->slot(c) == Slot::Date)
            return r->present(c) ? QDate::fromJulianDay(r->julianDay(c)) : QDate();
    }
    const QVariant v = Value(column);
    return v.isNull() ? QDate() : v.toDate();
}

const ExamRegistryRun::Doctor *ExamRegistryRun::FindDoctor(const QVariant &code)
{
    if (!m_doctorsRead) {
        // Set before the reading, so a missing data set is not asked for again at each service.
        m_doctorsRead = true;
        if (platform::db::ClientDataSet *doctors = m_dm.dataSet(QStringLiteral("cdsDoctor"))) {
            if (!doctors->Active())
                doctors->Open();
            const QStringList names = doctors->FieldNames();
            const int kod = int(names.indexOf(QStringLiteral("F_KOD")));
            const int snils = int(names.indexOf(QStringLiteral("F_SNILS")));
            const int okato = int(names.indexOf(QStringLiteral("F_OKATO")));
            for (int r = 0, n = doctors->RecordCount(); kod >= 0 && r < n; ++r) {
                const QVariant k = doctors->ValueAt(r, kod);
                // The first record with a code wins. Records without a code are passed over, since
                // toInt would file them under 0.
                if (k.isNull() || m_doctors.contains(k.toInt()))
                    continue;
                Doctor d;
                if (snils >= 0 && !doctors->ValueAt(r, snils).isNull())
                    d.snils = doctors->ValueAt(r, snils).toString();
                if (okato >= 0 && !doctors->ValueAt(r, okato).isNull())
                    d.okato = doctors->ValueAt(r, okato).toString();
                m_doctors.insert(k.toInt(), d);
            }
        }
    }
    if (code.isNull())
        return nullptr;
    // The result points into m_doctors, which is filled only on the first call, so it stays usable
    // across later ones.
    const auto it = m_doctors.constFind(code.toInt());
    return it == m_doctors.constEnd() ? nullptr : &it.value();
}

} // namespace periodreports
