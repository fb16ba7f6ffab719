/*
 * Derives the dispanserisation card's values and holds its examination tables, working on plain
 * values without a database or a window. The year from WorkYear is what the eligibility functions
 * take as workYear, and EligibleBirthYears feeds both the test and the refusal text, so the two
 * name the same years. The examination tables are built once on first use and then handed out by
 * constant reference. An ExamRow ties a caption to column names, and its ages text has the form
 * that AgeInList reads.
 */
#include "dispensary/DispCardRules.h"


#include <QStringList>

#include <cmath>

namespace dispcard {

// The switch is on the day number: 14 January 2025 is day 14 and still gives 2024, while 15
// January is day 15 and gives 2025.
int WorkYear(const QDate &today)
{
    return today.dayOfYear() < 15 ? today.year() - 1 : today.year();
}

QList<int> EligibleBirthYears(int workYear)
{
    QList<int> years;
    // Both ends are included and the order runs from the youngest to the oldest: for 2024 the list
    // is 2006, 2003, 2000 and so on down to 1985.
    for (int age = 18; age <= 39; age += 3)
        years << workYear - age;
    return years;
}

// Age here is the difference of years, so the day and month of birth play no part. For 2024, 1985
// passes through the list (39) and 1984 through the last test (40), while 1990 (34) passes only
// with a privileged category.
bool IsEligible(int birthYear, int privilegeCategory, int workYear)
{
    static const int privileged[] = {7, 8, 17, 25, 28, 30, 33};
    if (EligibleBirthYears(workYear).contains(birthYear))
        return true;
    for (int c : privileged)
        if (c == privilegeCategory)
            return true;
    return workYear - birthYear > 39;
}

QString EligibilityRefusal(int workYear)
{
    QString text = QStringLiteral("В этом году ДОГВН проходят годы рождения:\n");
    // The separator also follows the last year, so the text ends in ", ".
    for (int year : EligibleBirthYears(workYear))
        text += QString::number(year) + QStringLiteral(", ");
    return text;
}

// The 0 of the default branch doubles as "not a card purpose" for IsCardPurpose. A purpose added
// here with a non-zero kind therefore becomes a card purpose at once, and no kind may use 0
// itself.
int CardKindOfPurpose(int purpose)
{
    switch (purpose) {
    case 17: return 3;
    case 7:
    case 11: return 4;
    case 13: return 2;
    case 14: return 1;
    default: return 0;
    }
}

bool IsCardPurpose(int purpose)
{
    return CardKindOfPurpose(purpose) != 0;
}

QString SettlementPeriod(const QDate &end, const QString &yearText)
{
    // Without a valid end date there is no month to write, so the result is an empty string rather
    // than the year alone.
    if (!end.isValid())
        return {};
    // The month is padded with a zero to two digits. The year comes from yearText and not from
    // `end`; it is trimmed first, because a trailing space would otherwise count as one of the two
    // characters taken.
    return QStringLiteral("%1").arg(end.month(), 2, 10, QLatin1Char('0')) + yearText.trimmed().right(2);
}

// Single ages and ranges may be mixed in one list, and the first match ends the search. An empty
// list has no items, so it matches no age; the adult rows with empty ages rely on that.
bool AgeInList(int age, const QString &list)
{
    for (const QString &item : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString t = item.trimmed();
        const int dash = t.indexOf(QLatin1Char('-'));
        // A dash at position 0 does not make a range. For "35-99" the dash is at 2, the bounds are
        // 35 and 99, and both belong to the range.
        if (dash > 0) {
            if (age >= t.left(dash).toInt() && age <= t.mid(dash + 1).toInt())
                return true;
        } else if (t == QString::number(age)) {
            // Single ages are compared as text, so an item must be written without leading zeros
            // to match.
            return true;
        }
    }
    return false;
}

QVariant BodyMassIndex(const QVariant &heightCm, const QVariant &weightKg)
{
    bool hOk = false, wOk = false;
    const double h = heightCm.toString().trimmed().toDouble(&hOk);
    const double w = weightKg.toString().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&wOk);
    // An empty or NULL value fails the conversion and ends here too. The test on the height also
    // keeps the division below from dividing by zero.
    if (!hOk || !wOk || h <= 0 || w <= 0)
        return {};
    const double m = h / 100.0;
    // Rounded on the hundredths, halves to the even digit.
    const double scaled = w / (m * m) * 100.0;
    // The inner rounding to six decimals removes binary noise, so that a true half is seen as one;
    // nearbyint then takes halves to even in the default rounding mode. At 100 cm, 22.125 kg
    // scales to 2212.5 and gives 22.12, and 22.135 kg scales to 2213.5 and gives 22.14. An
    // ordinary case, 170 cm and 70 kg, scales to about 2422.15 and gives 24.22.
    const double rounded = std::nearbyint(std::round(scaled * 1e6) / 1e6);
    return QVariant(rounded / 100.0);
}

QString StoredCode(const QString &text)
{
    QString code = text.trimmed();
    if (code.endsWith(QLatin1Char('.')))
        code.chop(1);
    // The second trim is for a space before the removed point: "I10 ." becomes "I10 " and then
    // "I10". Only one point is removed.
    return code.trimmed();
}

namespace {

const char kAll[] = "18-99";

// The adult rows in the order of the pages.
QList<ExamRow> adultRows()
{
    const Page s1 = Page::Stage1, s2 = Page::Stage2;
    // The values follow the field order of ExamRow, so a row that sets a later switch must also
    // spell out the sex before it. "Sex::Any, true, false" keeps the date in the preventive
    // examination and hides the LPU. Two rows can share one flag column: both AKUSHER and AKUSHER2
    // use YAKUSHER, and EZO and UZI5 use YEZO.
    QList<ExamRow> r = {
        {s1, "Терапевт (B01.047.001)", "TER", "", "", "YTER", kAll},
        {s1, "Анкетирование (A01.30.026)", "ANKETA", "ANKETAK", "", "YANKETA", kAll},
        {s1, "Антропометрия (A02.07.004)", "ANTROP", "ANTROPK", "", "YANTROP", kAll},
        {s1, "Измерение АД (A02.12.002)", "DAVLEN", "DAVLENK", "", "YDAVLEN", kAll},
        {s1, "Общ.холестерин (A09.05.026)", "HOLEST", "HOLESTK", "HOLESTL", "YHOLEST", kAll, Sex::Any, true, false},
        {s1, "Глюкоза крови (A09.05.023)", "GLUKOZA", "GLUKOZAK", "GLUKOZAL", "YGLUKOZA", kAll, Sex::Any, true, false},
        {s1, "Относитель. ССР (SCORE_O)", "SUMAR_SR", "SUMAR_SRK", "SUMAR_SRL", "YSUMSSR", "18-39", Sex::Any, true,
         false},
        {s1, "Абсолютный ССР (SCORE_A)", "UZAO", "UZAOK", "UZAOL", "YUZAO", "40-64", Sex::Any, true, false},
        {s1, "Флюорография (A06.09.006)", "FLUOR", "FLUORK", "FLUORL", "YFLUOR",
         "18,24,30,36,40,42,44,46,48,50,52,54,56,58,60,62,64,66,68,70,72,74,76,78,80,82,84,86,88,90,92,94,96,98",
         Sex::Any, true, false},
        {s1, "ЭКГ (A05.10.004) (A05.10.006)", "EKG", "EKGK", "EKGL", "YEKG", "35-99"},
        {s1, "Внутриглаз давлен. (A02.26.015)", "GL_DAVL", "GL_DAVLK", "GL_DAVLL", "YGLDAVL", "40-99"},
        {s1, "Клинический АК (B03.016.002)", "KAK", "KAKK", "KAKL", "YKAK", "40-99"},
        {s1, "Индивид.консульт (B04.070.002)", "KAKR", "KAKRK", "KAKRL", "YKAKR",
         "18,21,24,27,30,33,36,39,42,45,48,51,54,57,60,63,65,68,71,74,77,80,83,89,92,95,98", Sex::Any, false, false,
         false},
        {s1, "Исследование кала (A09.19.001.002)", "KAL", "KALK", "KALL", "YKAL",
         "40,42,44,46,48,50,52,54,56,58,60,62,64,65,66,67,68,69,70,71,72,73,74,75", Sex::Any, false, false},
        {s1, "Эзофагогастродуод A03.16.001", "EZO", "EZOK", "L_EZO", "YEZO", "45", Sex::Any, false, false},
        {s1, "Тест ПСА (A09.05.130)", "PROSTAT", "PROSTATK", "PROSTATL", "YPROSTAT", "45,50,55,60,64", Sex::Men,
         false, false},
        {s1, "Фельдшер (FELD_VISIT)", "AKUSHER", "AKUSHERK", "AKUSHERL", "YAKUSHER", kAll, Sex::Women},
        {s1, "или Акушер (B01.001.001)", "AKUSHER2", "AKUSHER2K", "AKUSHER2L", "YAKUSHER", kAll, Sex::Women},
        {s1, "Мазок (A08.20.017)", "UZM", "UZMK", "UZML", "", "18,21,24,27,30,33,36,39,42,45,48,51,54,57,60,63",
         Sex::Women},
        {s1, "Маммография (A06.20.004)", "MAMOGR", "MAMOGRK", "MAMOGRL", "YMAMOGR",
         "40,42,44,46,48,50,52,54,56,58,60,62,64,66,68,70,72,74", Sex::Women, false, false, false},
        {s2, "Уролог B01.053.001", "HIR_UR", "HIR_URK", "L_HIR_UR", "YUROL", "45,50,55,60,64"},
        {s2, "Гинеколог B01.001.001", "GINEC", "GINECK", "L_GINEC", "YGINEC",
         "30,33,36,39,42,45,48,50,52,54,56,58,60,62,64,66,68,70"},
        {s2, "Проктолог B01.018.001", "HIR_PR", "HIR_PRK", "L_HIR_PR", "YPROK",
         "49,51,53,55,57,59,61,63,65,67,69,71,73,75,78,81,84,87"},
        {s2, "Офтальмолог B01.029.001", "OFT", "OFTK", "L_OFT", "YOFT",
         "60,63,66,69,72,75,78,81,84,87,90,93,96,99"},
        {s2, "Невролог B01.023.001", "NEVR2", "NEVR2K", "L_NEVR2", "YNEVR2", "75,78,81,84,87,90,93,96,99"},
        {s2, "ЛОР B01.028.001", "LOR", "LORK", "L_LOR", "YLOR", "75,78,81,84,87,90,93,96,99"},
        {s2, "Терапевт B01.047.002", "TER2", "TER2K", "", "YTER2",
         "21,24,27,30,33,36,39,42,45,48,51,54,57,60,63,66,69,72,75,78,81,84,87,90,93,96,99"},
        {s2, "Хирург B01.057.001", "HIRURG", "HIRURGK", "L_HIRURG", "YHIRURG", "45,50,55,60,64"},
        {s2, "Дуплексное скан. A04.12.005.003", "DUPL", "DUPLK", "L_DUPL", "YDUPL", ""},
        {s2, "Колоноскопия A03.18.001", "KOLONS", "KOLONSK", "L_KOLONS", "YKOLONS", ""},
        {s2, "Спирометрия A12.09.001", "SPIRO", "SPIROK", "L_SPIRO", "YSPIRO", ""},
        {s2, "Эзофагогастродуод A03.16.001", "UZI5", "UZI5K", "UZI5L", "YEZO", ""},
        {s2, "Рентген легких A06.09.007", "LVP", "LVPK", "L_LVP", "YLVP", ""},
        {s2, "или Томография легких A06.09.008", "LNP", "LNPK", "L_LNP", "YLNP", ""},
        {s2, "Глик.гемоглобин A09.05.083", "GLIK1", "KGLIK1", "LGLIK1", "YGLIK1", ""},
        {s2, "или Глик.гемоглобин без забора крови A09.05.083.001", "GLIK2", "KGLIK2", "LGLIK2", "YGLIK2", ""},
        {s2, "Индивид.консульт. B04.070.003", "TRIG", "TRIGK", "", "", ""},
        {s2, "Групповое консульт. B04.070.005", "GEMOGL", "GEMOGLK", "", "", ""},
    };
    // Stage 2 shows no date, who or LPU in the preventive examination.
    for (ExamRow &row : r)
        if (row.page == s2) {
            // This runs after the table is built, so it overrides whatever a stage 2 row sets for
            // these two switches. preventiveFlag is left as the row has it.
            row.preventiveDate = false;
            row.preventiveLpu = false;
        }
    return r;
}

QList<ExamRow> childRows()
{
    const Page c = Page::Children;
    // The children's page reuses columns of the adult page for other examinations: ANKETA is the
    // questionnaire there and the orthopaedist here. A column name therefore has a meaning only
    // together with its page. These rows carry no flag and no age list, and all their preventive
    // switches are off.
    const auto row = [c](const char *caption, const char *date, const char *who, const char *lpu) {
        return ExamRow{c, caption, date, who, lpu, "", "", Sex::Any, false, false, false};
    };
    return {
        row("Невролог", "NEVR", "NEVRK", "L_NEVR2"),
        row("Офтальмолог", "OFT", "OFTK", "L_OFT"),
        row("Гинеколог", "GINEC", "GINECK", "L_GINEC"),
        row("Хирург", "HIRURG", "HIRURGK", "L_HIRURG"),
        row("Уролог", "HIR_UR", "HIR_URK", "L_HIR_UR"),
        row("ЛОР", "HIR_PR", "HIR_PRK", "L_HIR_PR"),
        row("Стоматолог", "TER2", "TER2K", "L_TRIG"),
        row("Ортопед", "ANKETA", "ANKETAK", "L_SPIRO"),
        row("Психиатр дет.", "ANTROP", "ANTROPK", "L_KOLONS"),
        row("Психиатр подр.", "DAVLEN", "DAVLENK", "L_DUPL"),
        row("Эндокринолог", "HOLEST", "HOLESTK", "HOLESTL"),
        row("Педиатр", "TER", "TERK", ""),
        row("Клинический АК", "KAK", "KAKK", "KAKL"),
        row("Общ.анализ мочи", "MOCHA", "MOCHAK", "MOCHAL"),
        row("Глюкоза крови", "GLUKOZA", "GLUKOZAK", "GLUKOZAL"),
        row("ЭКГ", "EKG", "EKGK", "EKGL"),
        row("Флюорография", "FLUOR", "FLUORK", "FLUORL"),
        row("Нейросонография", "EZO", "EZOK", "EZOL"),
        row("УЗИ печени", "UZI1", "UZI1K", "UZI1L"),
        row("УЗИ желч.пузыря", "UZI2", "UZI2K", "UZI2L"),
        row("УЗИ желч. протоков", "UZI3", "UZI3K", "UZI3L"),
        row("УЗИ поджелудочной", "UZI4", "UZI4K", "UZI4L"),
        row("УЗИ селезенки", "UZI5", "UZI5K", "UZI5L"),
        row("УЗИ сердца", "BAK", "BAKK", "BAKL"),
        row("УЗИ щитовидки", "GL_DAVL", "GL_DAVLK", "GL_DAVLL"),
        row("УЗИ органов репрод.", "KAL", "KALK", "KALL"),
        row("УЗИ тазобедр.", "PROSTAT", "PROSTATK", "PROSTATL"),
    };
}

} // namespace

const QList<ExamRow> &AdultRows()
{
    // The static is filled on the first call and lives until the program ends, so references to
    // the list and pointers to its rows stay valid.
    static const QList<ExamRow> rows = adultRows();
    return rows;
}

const QList<ExamRow> &ChildRows()
{
    static const QList<ExamRow> rows = childRows();
    return rows;
}

// Searches the adult rows only, by exact, case-sensitive name. A column used only on the
// children's page, such as MOCHA, gives nullptr, so the result must be tested before use.
const ExamRow *AdultRow(const QString &dateColumn)
{
    for (const ExamRow &row : AdultRows())
        if (dateColumn == QLatin1String(row.date))
            return &row;
    return nullptr;
}

const QStringList &ZeroOnNewCard()
{
    // The list is written by hand and not derived from AdultRows, so a flag column added there has
    // to be considered here separately. It also names flags that no adult row uses, such as YBAK
    // and YMOCHA.
    static const QStringList columns = [] {
        QStringList c;
        for (const char *name :
             {"KURENIE", "ALK", "ZALK", "FIZAKT", "PITANIE", "DU1", "DU2", "DU3", "GIPOTENZ", "HOL_TERAP",
              "GL_TERAP", "STENOKARD", "TUBERKUL", "DUPLEX", "EZOFAG", "KONS2", "KONSOUT", "YANKETA", "SHKOLA",
              "RISKN", "STRESS", "KON_IND", "KON_GR", "YLOR", "YSPIRO", "YUZM", "YUZP", "YUZAO", "YGLIK1",
              "YGLIK2", "PRIVIT",
              // The table's run from YANTROP to YGEMOGL.
              "YANTROP", "YDAVLEN", "YHOLEST", "YGLUKOZA", "YSUMSSR", "YEKG", "YFLUOR", "YAKUSHER", "YMAMOGR",
              "YKAK", "YKAKR", "YBAK", "YMOCHA", "YGLDAVL", "YKAL", "YUZI4", "YUZI5", "YUROL", "YPROK", "YOFT",
              "YGINEC", "YHIRURG", "YNEVR2", "YTER2", "YDUPL", "YEZO", "YKOLONS", "YLIPID", "YLVP", "YLNP",
              "YGEMOGL"})
            c << QString::fromLatin1(name);
        return c;
    }();
    return columns;
}

} // namespace dispcard
