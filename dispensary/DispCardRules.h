// The dispanserisation card's rules that need no window: the working year,
// the adults' eligibility by year of birth, the card kind of a visit
// purpose, the settlement period, the age lists, the body-mass index and
// the examination rows of the adult and children's pages.
#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

namespace dispcard {

// Today's year, the previous one in the first 14 days of a year.
int WorkYear(const QDate &today);

// The eight birth years that pass the adults' dispanserisation this year:
// WorkYear - 18, - 21, ... - 39.
QList<int> EligibleBirthYears(int workYear);
// Born in one of those years, of a privileged category, or older than 39.
bool IsEligible(int birthYear, int privilegeCategory, int workYear);
// "В этом году ДОГВН проходят годы рождения:", a line break and the years,
// each followed by ", ".
QString EligibilityRefusal(int workYear);

// The card kind (DD_TYPE) of a visit purpose: 3 for 17, 4 for 7 and 11, 2
// for 13, 1 for 14; 0 for any other.
int CardKindOfPurpose(int purpose);
// Purposes the card is made from.
bool IsCardPurpose(int purpose);

// PERIOD_R: the month of `end` as two digits and the last two characters of
// the year's text ("2024" in March -> "0324").
QString SettlementPeriod(const QDate &end, const QString &yearText);

// Whether an age is one of a comma-separated list's items, or within a
// list written as a range ("18-99").
bool AgeInList(int age, const QString &list);

// WEIGHT_IND: weight / (height / 100)^2 rounded to 2 decimals, halves to
// the even digit; NULL unless both are above 0.
QVariant BodyMassIndex(const QVariant &heightCm, const QVariant &weightKg);

// A diagnosis editor's text as stored: trimmed, a trailing "." removed.
QString StoredCode(const QString &text);

enum class Page { Stage1, Stage2, Results, Children };
enum class Sex { Any, Men, Women };

// One examination: its date column, who did it (a doctor code), the LPU
// that did it and its deviation flag; an empty name is a column it lacks.
struct ExamRow
{
    Page page;
    const char *caption;
    const char *date;
    const char *who;
    const char *lpu;
    const char *flag;
    const char *ages;
    Sex sex = Sex::Any;
    // Shown in the preventive examination (purpose 7).
    bool preventiveDate = true;
    bool preventiveLpu = true;
    bool preventiveFlag = true;
};

const QList<ExamRow> &AdultRows();
const QList<ExamRow> &ChildRows();
const ExamRow *AdultRow(const QString &dateColumn);

// The columns a new card sets to 0 (the flags from YANTROP to YGEMOGL among
// them).
const QStringList &ZeroOnNewCard();

} // namespace dispcard
