/*
 * Fills one section table of the form: for the ICD intervals of a body row it runs a query, and
 * the result rows add 1 to the cells whose rules they meet. The rules are constant tables, so a
 * column is changed there and not in the loop. FillForm12 picks the filler by the number in row
 * 21, column 2, and calls it with Form12Pass 1 and then 2. Each call builds a fresh Form12Filler,
 * so the passes share only Form12Pass and the workbook. Pass 1 must come first, because it clears
 * the counted cells and pass 2 adds to the sheet without clearing.
 */
#include "reports/Form12.h"

#include "reports/MorbidityFrame.h"
#include "reports/ReportTable.h"

#include <QTime>

#include <algorithm>
#include <optional>
#include <vector>

namespace reports {

// Selects the query, the first counted column and the active rules inside a filler. FillForm12
// leaves it at 2, so a later direct call of a section filler has to set it again.
int Form12Pass = 1;

namespace {

// ---- the rules of the form's columns --------------------------------------------

enum class Sex { Any, Men, Women };
// With Y = 2024, Years with 9 and 5 takes births from 01.01.2015 to 31.12.2019, and
// SinceYearToLatest with 4 starts at 01.01.2020. Years needs no age window; the other three fail
// when the section has none.
enum class Born {
    Window,           // in the section's age window
    SinceYearToLatest,// 01.01.(Y - from) to the latest birth date
    Years,            // born in the years Y - from to Y - to
    LatestMonth,      // from the first day of the latest birth date's month to that date
};
enum class Disp { Any, BelowTwo, One };
// A valid end date outside the run's period is neither Ended nor NotEnded, so such a row adds to
// no column that tests the end.
enum class End { Any, Ended, NotEnded };

// One rule: in pass `pass`, column `column` (counted when it is among the
// sheet's counted columns) adds 1 to `target` for a result row that
// satisfies every condition. Section 0: every section of its filler.
struct Rule
{
    int pass;
    // Tested against firstCounted() and lastHeadCol() to switch the rule on; the target is not
    // tested. One column can so drive several cells: column 6 of section 1500 feeds 6, 9, 11, 13
    // and 15.
    int column;
    int target;
    int section;
    Sex sex;
    Born born;
    int from = 0, to = 0;  // years back from Y
    // The tables fill a rule by position, so the order of the fields must stay. From here on the
    // defaults mean "no condition".
    Disp disp = Disp::Any;
    bool firstTime = false;
    std::vector<int> purposes = {};
    End end = End::Any;
};

// Accepted values of PURPOSE. An empty list accepts any purpose, so emptying one of these would
// widen its column instead of switching it off.
const std::vector<int> kPurposesChildren = {9, 15, 11, 13, 14, 18, 16, 40};
const std::vector<int> kPurposesTeens = {9, 15, 11, 18, 16, 40};
const std::vector<int> kPurposesAdults = {9, 7, 11, 50, 40};
const std::vector<int> kPurposesWomen = {9, 7, 40};
const std::vector<int> kPurposesScreening = {13, 14};
const std::vector<int> kPurposeSeventeen = {17};

// Sections 1000, 2000, 3000 and any other number below 4000 but 1500.
const std::vector<Rule> kSectionRules = {
    {1, 16, 16, 0, Sex::Any, Born::Window},
    {1, 17, 17, 2000, Sex::Men, Born::Window},
    {1, 18, 18, 0, Sex::Any, Born::Window, 0, 0, Disp::BelowTwo},
    {1, 19, 19, 0, Sex::Any, Born::Window, 0, 0, Disp::Any, true},
    {1, 20, 20, 0, Sex::Any, Born::Window, 0, 0, Disp::One, true},
    {1, 21, 21, 1000, Sex::Any, Born::Window, 0, 0, Disp::Any, true, kPurposesChildren},
    {1, 21, 21, 2000, Sex::Any, Born::Window, 0, 0, Disp::Any, true, kPurposesTeens},
    {1, 21, 21, 3000, Sex::Any, Born::Window, 0, 0, Disp::Any, true, kPurposesAdults},
    {1, 22, 22, 2000, Sex::Any, Born::Window, 0, 0, Disp::Any, true, kPurposesScreening},
    {1, 22, 22, 3000, Sex::Any, Born::Window, 0, 0, Disp::Any, true, kPurposeSeventeen},
    {1, 23, 23, 2000, Sex::Men, Born::Window, 0, 0, Disp::Any, true},
    {1, 27, 27, 1000, Sex::Any, Born::SinceYearToLatest, 4},
    {1, 28, 28, 1000, Sex::Any, Born::Years, 9, 5},
    {2, 24, 24, 0, Sex::Any, Born::Window, 0, 0, Disp::Any, false, {}, End::Ended},
    {2, 25, 25, 0, Sex::Any, Born::Window, 0, 0, Disp::Any, false, {}, End::NotEnded},
    {2, 26, 26, 2000, Sex::Men, Born::Window, 0, 0, Disp::Any, false, {}, End::NotEnded},
};

// Section 1500: the children of this year (column 6) and of the two years
// before (column 7) each fill a group of five cells.
const std::vector<Rule> kSection1500Rules = {
    {1, 5, 5, 0, Sex::Any, Born::Window},
    {1, 8, 8, 0, Sex::Any, Born::LatestMonth},
    {1, 6, 6, 0, Sex::Any, Born::Years, 0, 0},
    {1, 6, 9, 0, Sex::Any, Born::Years, 0, 0, Disp::BelowTwo},
    {1, 6, 11, 0, Sex::Any, Born::Years, 0, 0, Disp::Any, true},
    {1, 6, 13, 0, Sex::Any, Born::Years, 0, 0, Disp::One, true},
    {1, 6, 15, 0, Sex::Any, Born::Years, 0, 0, Disp::Any, true, kPurposesChildren},
    {1, 7, 7, 0, Sex::Any, Born::Years, 2, 1},
    {1, 7, 10, 0, Sex::Any, Born::Years, 2, 1, Disp::BelowTwo},
    {1, 7, 12, 0, Sex::Any, Born::Years, 2, 1, Disp::Any, true},
    {1, 7, 14, 0, Sex::Any, Born::Years, 2, 1, Disp::One, true},
    {1, 7, 16, 0, Sex::Any, Born::Years, 2, 1, Disp::Any, true, kPurposesChildren},
    {2, 17, 17, 0, Sex::Any, Born::Years, 0, 0, Disp::Any, false, {}, End::Ended},
    {2, 17, 19, 0, Sex::Any, Born::Years, 0, 0, Disp::Any, false, {}, End::NotEnded},
    {2, 18, 18, 0, Sex::Any, Born::Years, 2, 1, Disp::Any, false, {}, End::Ended},
    {2, 18, 20, 0, Sex::Any, Born::Years, 2, 1, Disp::Any, false, {}, End::NotEnded},
};

// Section 4000: men from 63 and women from 58 years.
const std::vector<Rule> kSection4000Rules = {
    {1, 13, 13, 0, Sex::Men, Born::Window},
    {1, 14, 14, 0, Sex::Men, Born::Window, 0, 0, Disp::BelowTwo},
    {1, 15, 15, 0, Sex::Men, Born::Window, 0, 0, Disp::Any, true},
    {1, 16, 16, 0, Sex::Men, Born::Window, 0, 0, Disp::One, true},
    {1, 17, 17, 0, Sex::Men, Born::Window, 0, 0, Disp::Any, true, kPurposesAdults},
    {1, 18, 18, 0, Sex::Men, Born::Window, 0, 0, Disp::Any, true, kPurposeSeventeen},
    {2, 19, 19, 0, Sex::Men, Born::Window, 0, 0, Disp::Any, false, {}, End::Ended},
    {2, 20, 20, 0, Sex::Men, Born::Window, 0, 0, Disp::Any, false, {}, End::NotEnded},
    {1, 21, 21, 0, Sex::Women, Born::Window},
    {1, 22, 22, 0, Sex::Women, Born::Window, 0, 0, Disp::BelowTwo},
    {1, 23, 23, 0, Sex::Women, Born::Window, 0, 0, Disp::Any, true},
    {1, 24, 24, 0, Sex::Women, Born::Window, 0, 0, Disp::One, true},
    {1, 25, 25, 0, Sex::Women, Born::Window, 0, 0, Disp::Any, true, kPurposesWomen},
    {1, 26, 26, 0, Sex::Women, Born::Window, 0, 0, Disp::Any, true, kPurposeSeventeen},
    {2, 27, 27, 0, Sex::Women, Born::Window, 0, 0, Disp::Any, false, {}, End::Ended},
    {2, 28, 28, 0, Sex::Women, Born::Window, 0, 0, Disp::Any, false, {}, End::NotEnded},
};

// Compared as whole strings, case included, with the GENDER and LOCALITY_NAME of the result rows.
// A gender spelt otherwise still counts under the rules for Sex::Any.
const QString kMen = QStringLiteral("Мужской");
const QString kWomen = QStringLiteral("Женский");
const QString kRural = QStringLiteral("Сельская");

// The values of a result row that the rules test.
struct Case
{
    QDate born;
    QString gender;
    int disp = 0;
    int caseKind = 0;
    int purpose = 0;
    // An invalid date stands for a case that has not ended.
    QDate ended;
};

class Form12Filler : public MorbidityFrame
{
public:
    Form12Filler(platform::sheet::Workbook &book, platform::db::Connection &db, const MorbidityRun &run,
                 bool section4000)
        : MorbidityFrame(book, db, run), m_section4000(section4000)
    {
    }

    // One pass (Form12Pass); false when it ended on a message.
    bool pass();

private:
    // Pass 1 also clears from this column on, so it must not lie to the right of a cell that
    // either pass fills. Section 1500 counts from column 5 in pass 1; its pass 2 rules start at
    // column 17, so 16 is low enough there.
    int firstCounted() const
    {
        if (m_section4000)
            return 13;
        return m_section == 1500 && Form12Pass == 1 ? 5 : 16;
    }
    // Returned by reference on purpose: pass() keeps pointers to the rules, which would dangle if
    // this gave a copy.
    const std::vector<Rule> &rules() const
    {
        if (m_section4000)
            return kSection4000Rules;
        return m_section == 1500 ? kSection1500Rules : kSectionRules;
    }
    // The section's birth-date window (for section 4000 the men's or the
    // women's); none for a section above 4000 other than 4000.
    std::optional<BirthWindow> window(Sex sex) const;
    bool holds(const Rule &rule, const Case &c) const;

    bool m_section4000;
    // Set at the start of pass(); firstCounted(), rules() and holds() read it and give wrong
    // answers before that.
    int m_section = 0;
    std::optional<BirthWindow> m_window, m_men, m_women;
};

std::optional<BirthWindow> Form12Filler::window(Sex sex) const
{
    if (!m_section4000)
        return m_window;
    // Sex::Any has no window here, so a section 4000 rule that tests Born::Window must name a sex
    // or it never counts.
    return sex == Sex::Men ? m_men : sex == Sex::Women ? m_women : std::nullopt;
}

bool Form12Filler::holds(const Rule &rule, const Case &c) const
{
    if (rule.section != 0 && rule.section != m_section)
        return false;
    if ((rule.sex == Sex::Men && c.gender != kMen) || (rule.sex == Sex::Women && c.gender != kWomen))
        return false;
    // A row without a valid birth date adds to no cell, whatever the rule.
    if (!c.born.isValid())
        return false;
    // Birth years are counted back from the year the period ends in, even when it starts in an
    // earlier one.
    const int y = m_run.finish.year();
    const auto w = window(rule.sex);
    switch (rule.born) {
    case Born::Window:
        // Both ends of the window are inside it, and a missing window fails the rule instead of
        // accepting every age.
        if (!w || c.born < w->earliest || c.born > w->latest)
            return false;
        break;
    case Born::SinceYearToLatest:
        if (!w || c.born < QDate(y - rule.from, 1, 1) || c.born > w->latest)
            return false;
        break;
    case Born::Years:
        if (c.born < QDate(y - rule.from, 1, 1) || c.born > QDate(y - rule.to, 12, 31))
            return false;
        break;
    case Born::LatestMonth:
        if (!w || c.born < QDate(w->latest.year(), w->latest.month(), 1) || c.born > w->latest)
            return false;
        break;
    }
    if ((rule.disp == Disp::BelowTwo && c.disp >= 2) || (rule.disp == Disp::One && c.disp != 1))
        return false;
    // Case kinds 0 and 3 both pass as first-time; other values fail.
    if (rule.firstTime && c.caseKind != 0 && c.caseKind != 3)
        return false;
    if (!rule.purposes.empty() && std::find(rule.purposes.begin(), rule.purposes.end(), c.purpose) == rule.purposes.end())
        return false;
    // pass() adds the period condition to the first query only, so the period of the end date is
    // tested here, both days included.
    if (rule.end == End::Ended && !(c.ended.isValid() && c.ended >= m_run.start && c.ended <= m_run.finish))
        return false;
    if (rule.end == End::NotEnded && c.ended.isValid())
        return false;
    return true;
}

bool Form12Filler::pass()
{
    const QTime started = QTime::currentTime();
    m_section = qRound(number(21, 2));
    const int first = firstCounted();
    const int lastCol = lastHeadCol();
    // Pass 2 must not clear, since the counts of pass 1 lie in the same range of columns.
    if (Form12Pass == 1)
        clearBody(first);
    const int maximum = bodyRows();
    int position = 0;
    progress(0, maximum);

    QString firstText = joined(2);
    const QString secondText = joined(5);
    // Tested before the period condition is appended, because a text with the condition added
    // might no longer look empty. Each pass demands both texts although it runs one of them.
    if (firstText.trimmed().isEmpty()) {
        tell(kNoQueryText);
        return false;
    }
    if (secondText.trimmed().isEmpty()) {
        tell(QStringLiteral("Не задан текст второго SQL-запроса!"));
        return false;
    }
    firstText += periodCondition(text(30, 3));

    const QDate end = m_run.finish;
    if (m_section4000) {
        // A section above 4000 gets neither window. As each rule of its table tests one, its
        // queries run but nothing is counted.
        if (m_section == 4000) {
            // The lower age sets the latest birth date and the upper age the earliest. Men and
            // women share the upper age of 150, so the men's window differs only in its latest
            // date.
            const BirthWindow women = AgeWindowInYears(end, 58, 150);
            m_women = women;
            m_men = BirthWindow{women.earliest, AgeWindowInYears(end, 63, 150).latest};
        }
    } else {
        int lowest = 0, highest = 0;
        switch (m_section) {
        case 1000: highest = 14; break;
        case 1500: highest = 2; break;
        case 2000: lowest = 15; highest = 17; break;
        case 3000: lowest = 18; highest = 150; break;
        // Other section numbers keep ages 0 to 0 for the rules that are not tied to a section.
        default: break;
        }
        m_window = AgeWindowInYears(end, lowest, highest);
    }

    const bool rural = text(33, 3) == kRural;
    // The rules of this pass among the sheet's counted columns.
    std::vector<const Rule *> active;
    // Narrowed once before the rows are read: on a sheet whose last head column is 20, the rules
    // of columns 21 to 28 drop out. The section of a rule is left to holds(), so the list may
    // contain rules of other sections.
    for (const Rule &rule : rules())
        if (rule.pass == Form12Pass && rule.column >= first && rule.column <= lastCol)
            active.push_back(&rule);

    // One statement serves the whole pass and only the two interval bounds change between its
    // runs, so both query texts have to take P_mkb1 and P_mkb2.
    platform::db::Statement st(m_db, Form12Pass == 1 ? firstText : secondText);
    QVector<IcdInterval> list;
    // The first row after the head is the section's own: cleared, not filled.
    for (int r = firstBodyRow() + 1; r <= lastBodyRow(); ++r) {
        // The list outlives the row: a row with a blank column 4 is counted over the intervals
        // read last, and rows before the first intervals run no query.
        if (!trimmed(r, 4).isEmpty())
            list = intervals(r, text(r, 4));
        for (const IcdInterval &i : list)
            eachRow(st, {{QStringLiteral("P_mkb1"), i.lower}, {QStringLiteral("P_mkb2"), i.upper}},
                    [&](const ResultRow &row) {
                        if (rural && row.text(row.index(QStringLiteral("LOCALITY_NAME"))) != kRural) {
                            progress(++position, maximum);
                            return;
                        }
                        Case c;
                        c.born = row.date(row.index(QStringLiteral("BIRTHDAY")));
                        c.gender = row.text(row.index(QStringLiteral("GENDER")));
                        c.disp = row.integer(row.index(QStringLiteral("DISP_TYPE")));
                        c.caseKind = row.integer(row.index(QStringLiteral("CASE_KOD")));
                        c.purpose = row.integer(row.index(QStringLiteral("PURPOSE")));
                        c.ended = row.date(row.index(QStringLiteral("DATE_END")));
                        // Rules do not exclude each other. In section 1500 a child born in year Y
                        // with DISP_TYPE 1 and CASE_KOD 0 adds to columns 6, 9, 11 and 13 at once.
                        // Cells for which formula() holds are left untouched.
                        for (const Rule *rule : active)
                            if (holds(*rule, c) && !formula(r, rule->target))
                                add(r, rule->target, 1);
                    });
        progress(++position, maximum);
    }
    progress(0, maximum);
    if (m_section4000 && Form12Pass == 2) {
        const QTime now = QTime::currentTime();
        const int minutes = (now.hour() * 60 + now.minute()) - (started.hour() * 60 + started.minute());
        tell(QStringLiteral("Время обработки = ") + QString::number(minutes));
    }
    return true;
}

// The result of pass() is not passed on, so FillForm12 goes on to the second pass whatever
// happened in the first.
void runPass(platform::sheet::Workbook &book, platform::db::Connection &db, const MorbidityRun &run, bool section4000)
{
    try {
        Form12Filler(book, db, run, section4000).pass();
    } catch (const MorbidityStop &) {
        // The pass ended on its message; the other pass runs all the same.
    }
}

} // namespace

void FillForm12Sections(platform::sheet::Workbook &book, platform::db::Connection &db, const MorbidityRun &run)
{
    runPass(book, db, run, false);
}

void FillForm12Sections4000(platform::sheet::Workbook &book, platform::db::Connection &db, const MorbidityRun &run)
{
    runPass(book, db, run, true);
}

void FillForm12(platform::sheet::Workbook &book, platform::db::Connection &db, const MorbidityRun &run)
{
    // Read once for both passes, so that they run the same filler.
    const bool section4000 = book.NumberSRC(book.Sheet(), 21, 2) >= 4000;
    const auto fill = section4000 ? FillForm12Sections4000 : FillForm12Sections;
    Form12Pass = 1;
    fill(book, db, run);
    Form12Pass = 2;
    fill(book, db, run);
}

} // namespace reports
