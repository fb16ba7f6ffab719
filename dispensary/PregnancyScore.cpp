/*
 * Turns changes of the card's inputs into points to add to or take from the running total. The
 * height, extragenital, marital and father deltas compare what a field held on entry with what it
 * holds now and return only the difference. Nothing is remembered between calls, so the caller has
 * to keep the entry value and must not apply the same change twice. WholeYears feeds both the
 * mother's age steps and the father's threshold.
 */
#include "dispensary/PregnancyScore.h"

#include <cmath>

namespace {

// What an empty date reads as: day 0 of the old date arithmetic.
const QDate kEarliestDate(1899, 12, 30);
constexpr int kShortHeight = 150;
constexpr int kHeightPoints = 2;
constexpr int kFatherAge = 40;
constexpr int kFatherPoints = 2;

} // namespace

const std::vector<PregnancyScore::Factor> &PregnancyScore::ScoredFactors()
{
    // Built once on the first call, so the returned reference stays valid for the rest of the run.
    static const std::vector<Factor> factors = {
        // "Социально-биологические факторы"
        {"PROFVR", "Профессиональные вредности", 3},
        {"PROFVRM", "Профессиональные вредности отца", 3},
        {"SMOKING", "Курение 1 пачки сигарет в день", 1},
        {"ALCOHOL", "Злоупотребление алкоголя", 2},
        {"ALCOHOLM", "Злоупотребление алкоголя отца", 2},
        {"EMOTION", "Эмоциональные нагрузки", 1},
        {"BIRTH_GEN", "Генетич. заболевания и пороки развития", 3},
        {"BIRTH_NEVR", "Неврологические нарушения", 2},
        {"W2500", "менее 2500 грамм", 2},
        {"W4000", "более 4000 грамм", 2},
        {"DEATH_AN", "Мертворождение плода", 2},
        {"DEATH_2", "2 мертворожденных плода", 3},
        {"DEATHCHILD", "Смерть ребенка в неонатальном периоде", 2},
        {"DEATHCHILD2", "Смерть 2 детей в неонатальном периоде", 7},
        {"WEIGHT", "Вес на 25% выше нормы", 2},
        // "Акушерско-гинекологический анамнез"
        {"RUBEC", "Рубец на матке после операции", 3},
        {"TUMORS", "Опухоли матки и яичников", 3},
        {"ICN", "Истмико-цервикальная недостаточность", 3},
        {"DEFECT_MAT", "Пороки развития матки", 3},
        {"N_LYING", "Которые роды (4-7)", 1},
        {"N_LYING8", "Которые роды (8 и более)", 2},
        {"STERILITY", "Бесплодие 2-4 года", 2},
        {"BEFORE1", "Преждевременные роды (1)", 2},
        {"BEFORE2", "Преждевременные роды (2 и более)", 3},
        {"STERILITY5", "Бесплодие 5 лет и более", 3},
        {"N_ABORT1", "Аборт перед родами", 2},
        {"N_ABORT2", "Абортов перед родами - 2", 3},
        {"N_ABORT3", "Абортов перед родами - 3 и более", 4},
        {"ABORT_AFTER", "Абортов после родов - 3 и более", 2},
    };
    return factors;
}

const std::vector<PregnancyScore::Factor> &PregnancyScore::PlainFactors()
{
    static const std::vector<Factor> factors = {
        {"BIRTH_DCP", "ДЦП", 1},
        {"COMPL", "Осложнения беременности и родов", 1},
        {"MISCARRIAGE", "Самопроизвольный выкидыш", 1},
        {"ZAMERSH", "Замершая беременность", 1},
        {"P_VRT", "Беременность после ВРТ", 1},
        {"COMPL_AB", "Осложнения абортов", 1},
    };
    return factors;
}

int PregnancyScore::WholeYears(const QDate &birth, const QDate &today)
{
    const QDate from = birth.isValid() ? birth : kEarliestDate;
    // The fraction is cut off, not rounded: 01.01.2000 to 01.01.2020 is 7305 days, exactly 20,
    // while one day earlier 7304 / 365.25 = 19.997 gives 19, which moves the age term from 0 to 2.
    return int(std::trunc(double(from.daysTo(today)) / 365.25));
}

int PregnancyScore::AgeTerm(int years)
{
    // The bounds are tested in rising order and each is exclusive, so 30 passes the first two
    // tests and stops at the third.
    if (years < 20)
        return 2;
    if (years < 30)
        return 0;
    if (years < 35)
        return 2;
    if (years < 40)
        return 3;
    return 4;
}

int PregnancyScore::AgeTermAt(const QDate &birth, const QDate &today)
{
    return AgeTerm(WholeYears(birth, today));
}

int PregnancyScore::BoxDelta(int points, bool nowTicked)
{
    return nowTicked ? points : -points;
}

int PregnancyScore::HeightDelta(int entryValue, std::optional<int> height)
{
    if (entryValue != 0) {
        // An emptied height can only take points back: entry 148 gives -2, entry 160 gives 0.
        if (!height)
            return entryValue <= kShortHeight ? -kHeightPoints : 0;
        // Only crossing the limit counts: 148 to 155 gives -2, 155 to 150 gives 2, and 148 to 149
        // gives 0 because the points are already in the total.
        if (entryValue <= kShortHeight && *height > kShortHeight)
            return -kHeightPoints;
        if (entryValue > kShortHeight && *height <= kShortHeight)
            return kHeightPoints;
        return 0;
    }
    return height && *height <= kShortHeight ? kHeightPoints : 0;
}

int PregnancyScore::ExtragenitalDelta(int entryValue, std::optional<int> value)
{
    // Entry 4 and a new value of 7 give 3; emptying the field gives -4.
    return value.value_or(0) - entryValue;
}

int PregnancyScore::MaritalEntryValue(std::optional<int> married)
{
    // An empty optional never equals a number, so a missing status yields 0.
    return married == kSingle ? 1 : 0;
}

int PregnancyScore::MaritalDelta(int entryValue, int chosen)
{
    if (chosen == kSingle)
        return entryValue == 0 ? 1 : 0;
    return entryValue == 1 ? -1 : 0;
}

int PregnancyScore::FatherEntryValue(const QDate &fatherBirth, const QDate &today)
{
    // The validity test has to come first: WholeYears would read a missing date as 1899 and score
    // it.
    return fatherBirth.isValid() && WholeYears(fatherBirth, today) >= kFatherAge ? kFatherPoints : 0;
}

int PregnancyScore::FatherDelta(int entryValue, const QDate &fatherBirth, const QDate &today)
{
    const bool scores = fatherBirth.isValid() && WholeYears(fatherBirth, today) >= kFatherAge;
    if (scores)
        return entryValue == 0 ? kFatherPoints : 0;
    // The points are taken back only if they were counted on entry, so 0 stays 0.
    return entryValue == kFatherPoints ? -kFatherPoints : 0;
}

QString PregnancyScore::DoctorLabel(const QString &speciality, const QString &lastName, const QString &firstName,
                                    const QString &middleName)
{
    QString label = speciality + QLatin1Char(' ') + lastName;
    const QString first = firstName.trimmed();
    const QString middle = middleName.trimmed();
    if (!first.isEmpty())
        label += QLatin1Char(' ') + first.left(1);
    if (!middle.isEmpty())
        label += QLatin1Char('.') + middle.left(1) + QLatin1Char('.');
    return label;
}
