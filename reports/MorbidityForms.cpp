/*
 * Fills morbidity tables in a workbook from database queries whose text, filters and age limits
 * are written in the sheet's own cells, and holds the period, code interval and birth date rules
 * this needs. RunMorbidityFill builds a Filler, whose fill() picks a method by the run code inside
 * one transaction. ZBL1 and ZBL2 let the database count, once per column, row and interval; ZBLN
 * and ZBLM fetch the rows of each body row's query and test them against every column in memory.
 * The disability and FORMA12 codes go to fillers of their own. A MorbidityStop thrown on the way
 * ends the run with the outcome it carries.
 */
#include "reports/MorbidityForms.h"
#include "reports/MorbidityFrame.h"

#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/sheet/Workbook.h"
#include "platform/text/CodePage.h"
#include "reports/ReportTable.h"

#include <QDateTime>

#include <algorithm>
#include <map>

using platform::sheet::Workbook;
namespace sheet = platform::sheet;
namespace ui = platform::ui;

namespace reports {

// ---- rules --------------------------------------------------------------------

QString MorbidityDate(const QDate &date) { return date.toString(QStringLiteral("dd.MM.yyyy")); }

// Names the period in the shortest form that is exact. 01.01.2024 to 31.12.2024 gives "2024 год",
// 01.02.2024 to 29.02.2024 gives "февраль 2024"; a quarter, a period across two years or an
// invalid date falls through to the "с ... по ..." form.
QString MorbidityMessage(const QDate &start, const QDate &finish)
{
    static const char *const months[] = {"январь", "февраль", "март",     "апрель",  "май",    "июнь",
                                         "июль",   "август",  "сентябрь", "октябрь", "ноябрь", "декабрь"};
    const QString head = QStringLiteral("Формирование формы за ");
    if (start.isValid() && finish.isValid() && start.day() == 1 && start.year() == finish.year()) {
        if (start.month() == 1 && finish.month() == 12 && finish.day() == 31)
            return head + QString::number(start.year()) + QStringLiteral(" год");
        if (start.month() == finish.month() && finish.day() == finish.daysInMonth())
            return head + QString::fromUtf8(months[start.month() - 1]) + QLatin1Char(' ') + QString::number(start.year());
    }
    return head + QStringLiteral("период с ") + MorbidityDate(start) + QStringLiteral(" по ") + MorbidityDate(finish);
}

// Proposes the last finished month, or in January the whole last year.
MorbidityPeriod DefaultMorbidityPeriod(const QDate &today)
{
    const int year = today.year();
    // The number of the previous month, 0 in January. On 15.03.2024 it is 2, giving 01.02.2024 to
    // 29.02.2024; on any day of January 2024 the period is 01.01.2023 to 31.12.2023.
    const int m = today.month() - 1;
    const QDate start = m == 0 ? QDate(year - 1, 1, 1) : QDate(year, m, 1);
    const QDate finish = m == 0 ? QDate(year - 1, 12, 31) : QDate(year, m, start.daysInMonth());
    return {start, finish, MorbidityMessage(start, finish)};
}

// Widens a three-character upper bound so that it takes in its subcodes: "A00-A09" ends at
// "A09.9", and a lone "I10" becomes I10 to I10.9. A longer bound such as "J06.5" stays as written,
// and the lower bound is not changed.
QVector<IcdInterval> IcdIntervals(const QString &text)
{
    QVector<IcdInterval> out = CodeIntervals(text);
    for (IcdInterval &interval : out)
        if (interval.upper.size() == 3)
            interval.upper += QStringLiteral(".9");
    return out;
}

// Splits a list such as "A00-A09, B15" into {A00, A09} and {B15, B15}. An empty text gives no
// interval and a trailing comma adds none, but a blank piece between two commas gives an interval
// with two empty bounds. The codes are not checked here.
QVector<IcdInterval> CodeIntervals(const QString &text)
{
    QVector<IcdInterval> out;
    QString rest = text;
    while (!rest.isEmpty()) {
        QString piece;
        const int comma = rest.indexOf(QLatin1Char(','));
        if (comma >= 0) {
            piece = rest.left(comma).trimmed();
            rest = rest.mid(comma + 1);
        } else {
            piece = rest;
            rest.clear();
        }
        IcdInterval interval;
        // Only the first dash divides a piece; whatever follows it, further dashes included, is
        // the upper bound.
        const int dash = piece.indexOf(QLatin1Char('-'));
        if (dash >= 0) {
            interval.lower = piece.left(dash).trimmed();
            interval.upper = piece.mid(dash + 1).trimmed();
        } else {
            interval.lower = interval.upper = piece.trimmed();
        }
        out << interval;
    }
    return out;
}

namespace {

// "DD.MM." of a date with another year; 29 February of a common year is
// the 28th.
QDate sameDayIn(const QDate &date, int year)
{
    const QDate d(year, date.month(), date.day());
    return d.isValid() ? d : QDate(year, 2, 28);
}

} // namespace

BirthWindow AgeWindowInYears(const QDate &periodEnd, int lowest, int highest)
{
    // The earliest birth date is reckoned from the day after the period, year included, so a
    // period that ends on 31 December moves on to the next year before the ages are subtracted.
    const QDate next = periodEnd.addDays(1);
    return {sameDayIn(next, next.year() - highest - 1), sameDayIn(periodEnd, periodEnd.year() - lowest)};
}

// The same window for ages in whole months, returned as text. For 31.12.2024 and 0 to 11 months it
// is "1.01.2024" to "31.12.2024"; the day has no leading zero, the month has one.
BirthWindowText AgeWindowInMonths(const QDate &periodEnd, int lowestMonths, int highestMonths)
{
    const auto text = [](const QDate &from, int monthsBack) {
        int month = from.month() - monthsBack;
        int year = from.year();
        // Months at or below zero belong to earlier years: twelve months back from January 2025
        // gives 1 - 12 = -11, which becomes month 1 of 2024.
        while (month <= 0) {
            month += 12;
            --year;
        }
        // Day 28 and later becomes the last day of the target month, so a month end stays one and
        // no impossible date arises: 28.02.2023 one month back is 31.01.2023, and 31.03.2023 one
        // month back is 28.02.2023.
        int day = from.day();
        if (day >= 28)
            day = QDate(year, month, 1).daysInMonth();
        return QString::number(day) + QLatin1Char('.') + QStringLiteral("%1").arg(month, 2, 10, QLatin1Char('0'))
               + QLatin1Char('.') + QString::number(year);
    };
    return {text(periodEnd.addDays(1), highestMonths + 1), text(periodEnd, lowestMonths)};
}

// ---- the fill ---------------------------------------------------------------

namespace {

// Serves one run. The cell access, the condition texts and the progress calls come from
// MorbidityFrame; this class adds the choice by code and the three ways of filling.
class Filler : public MorbidityFrame
{
public:
    using MorbidityFrame::MorbidityFrame;

    MorbidityOutcome fill();

private:
    void zbl1();
    void zbl2();
    // Serves both ZBLN and ZBLM; the flag is true for ZBLN alone and holds back rows whose RESULT
    // is 5.
    void zbln(bool resultFiveRule);
};

// Writes the period into cells (21,3) and (21,4), then runs the method for the code. A code that
// matches no branch fills nothing and still returns Done.
MorbidityOutcome Filler::fill()
{
    m_sheet = m_book.Sheet();
    SelectCurrentOnly(m_book);
    m_book.SetTextSRC(m_sheet, 21, 3, MorbidityDate(m_run.start));
    m_book.SetTextSRC(m_sheet, 21, 4, MorbidityDate(m_run.finish));
    // Remembered because the methods that go through several sheets change the current one; it is
    // set again after a run that was not stopped.
    const int current = m_book.Sheet();
    // The run only reads: its thousands of queries share one transaction.
    platform::db::TransactionGuard guard(m_db);
    try {
        if (m_run.code == QLatin1String("ZBL1"))
            zbl1();
        else if (m_run.code == QLatin1String("ZBL2"))
            zbl2();
        else if (m_run.code == QLatin1String("ZBLN") || m_run.code == QLatin1String("ZBLM"))
            zbln(m_run.code == QLatin1String("ZBLN"));
        else if (IsDisabilityCode(m_run.code))
            FillDisability(m_book, m_db, m_run);
        else if (m_run.code == QLatin1String("FORMA12"))
            FillForm12(m_book, m_db, m_run);
    } catch (const MorbidityStop &s) {
        // This ends the database transaction only; it does not undo what was already written to
        // the workbook.
        guard.rollback();
        return s.outcome;
    }
    guard.commit();
    if (m_book.Sheet() != current)
        m_book.SetSheet(current);
    return MorbidityOutcome::Done;
}

// Works on the current sheet alone, column by column: the cells of rows 22 to 40 make up the
// column's query, which then runs for each interval of each body row. A missing object code stops
// the run here, whereas zbl2 and zbln pass over such a sheet.
void Filler::zbl1()
{
    if (m_book.NumSheets() > 3 && number(9, 3) == 0)
        stop(kNoObjectCode);
    clearBody(5);
    const int lastCol = lastHeadCol();
    // One step per cell. Columns start at 5, so with lastCol 10 and 20 body rows there are 20 * 6
    // = 120 steps; the lower limit of 0 covers a head without counted columns.
    const int maximum = bodyRows() * std::max(0, lastCol - 4);
    int position = 0;
    progress(0, maximum);
    // Every later condition is appended as "and(...)", so the query text in the cells must end
    // where an AND may follow.
    const QString table = joined(2) + hospitalCondition();
    for (int c = 5; c <= lastCol; ++c) {
        QString sql;
        QString dateColumn;
        // A column with text in row 22 has its own query: it gets no hospital condition from here,
        // and a period condition only if its own row 30 names a date column. Other columns share
        // the query of column 2 and the date column in (30,3).
        if (!trimmed(22, c).isEmpty()) {
            sql = joined(c);
            if (!trimmed(30, c).isEmpty())
                dateColumn = text(30, c);
        } else {
            sql = table;
            dateColumn = text(30, 3);
        }
        if (!dateColumn.isEmpty())
            sql += periodCondition(dateColumn);
        if (!trimmed(31, c).isEmpty() || !trimmed(32, c).isEmpty()) {
            // A lower age of 500 or more means months, counted from 500, while the upper age is
            // written as plain months: 503 and 11 stand for 3 to 11 months. The blank test comes
            // first, so a column with only an upper age takes the branch for years.
            if (!trimmed(31, c).isEmpty() && age(31, c) >= 500) {
                const BirthWindowText w = AgeWindowInMonths(m_run.finish, age(31, c) - 500, age(32, c));
                sql += ageCondition(QStringLiteral("and("), w.earliest, w.latest);
            } else {
                const BirthWindow w = yearsWindow(c);
                sql += ageCondition(QStringLiteral("and("), MorbidityDate(w.earliest), MorbidityDate(w.latest));
            }
        }
        // Column 3 names the database field and column c holds the value: "RESULT" and "5" in row
        // 33 give AND(RESULT=5). Row 35 alone is quoted as a text; the other values go in as
        // written and must already be valid SQL.
        for (int k = 33; k <= 39; ++k) {
            if (trimmed(k, c).isEmpty())
                continue;
            sql += QStringLiteral("AND(") + text(k, 3) + QLatin1Char('=')
                   + (k == 35 ? SqlStringLiteral(text(k, c)) : text(k, c)) + QLatin1Char(')');
        }
        // A prefix match on the region code, added to every column's query, those with their own
        // text included.
        if (trimmed(40, 2) == QStringLiteral("КЛАДР"))
            sql += QStringLiteral(" AND (KLADR starting ") + SqlStringLiteral(text(40, 3)) + QLatin1Char(')');
        // One prepared statement per column; the intervals are rebound.
        platform::db::Statement st(m_db, sql);
        for (int r = firstBodyRow(); r <= lastBodyRow(); ++r) {
            // A row without codes in column 4 is left uncounted but still advances the progress.
            if (!trimmed(r, 4).isEmpty()) {
                double total = 0;
                for (const IcdInterval &i : intervals(r, text(r, 4)))
                    total += count(st, {{QStringLiteral("P_mkb1"), i.lower}, {QStringLiteral("P_mkb2"), i.upper}});
                // A cell with a formula keeps it; the total is dropped.
                if (!formula(r, c))
                    add(r, c, total);
            }
            progress(++position, maximum);
        }
    }
    progress(0, maximum);
    tell(QStringLiteral("Время завершения обработки = ")
         + QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")));
}

// Like zbl1, but for each clinic sheet, with codes in column 5 and the sex passed as the parameter
// P_sex. A sheet without an object code is reported and skipped, and the others are still filled.
void Filler::zbl2()
{
    for (int s : clinicSheets()) {
        useSheet(s);
        if (number(9, 3) == 0) {
            tell(kNoObjectCode);
            continue;
        }
        clearBody(6);
        // The width is taken from row 30, so a counted column needs its entry to lie within that
        // row's extent.
        const int lastCol = m_book.LastColForRow(30);
        const int maximum = bodyRows() * std::max(0, lastCol - 5);
        int position = 0;
        progress(0, maximum);
        QString table = joined(2);
        if (table.trimmed().isEmpty())
            stop(kNoQueryText, MorbidityOutcome::CloseDialog);
        table += hospitalCondition();
        // Stays null until the first row marked "м" or "ж"; a row without a mark uses the sex of
        // the last marked row.
        QVariant sex;
        for (int c = 6; c <= lastCol; ++c) {
            QString sql;
            if (!trimmed(22, c).isEmpty()) {
                // A query of the column's own is used exactly as written, with no hospital, period
                // or age condition added, so it must contain all of these itself.
                sql = trimmed(22, c);
            } else {
                sql = table;
                // Only the exact text "ALL" limits the column to the period.
                if (text(30, c) == QLatin1String("ALL"))
                    sql += periodCondition(text(30, 3));
                if (!trimmed(31, c).isEmpty() || !trimmed(32, c).isEmpty()) {
                    const BirthWindow w = yearsWindow(c);
                    sql += ageCondition(QStringLiteral("AND("), MorbidityDate(w.earliest), MorbidityDate(w.latest));
                }
                if (!trimmed(33, c).isEmpty())
                    sql += QStringLiteral("AND(") + text(33, 3) + QLatin1Char('=') + text(33, c) + QLatin1Char(')');
            }
            platform::db::Statement st(m_db, sql);
            for (int r = firstBodyRow(); r <= lastBodyRow(); ++r) {
                // A blank list is taken from the row directly above and no further: if row 45 has
                // codes and rows 46 and 47 are blank, 46 uses those of 45 and 47 stops the run.
                // The first body row has only the head above it and needs its own list.
                QString list = text(r, 5);
                if (list.trimmed().isEmpty()) {
                    if (r != firstBodyRow() && !trimmed(r - 1, 5).isEmpty())
                        list = text(r - 1, 5);
                    else
                        stop(QStringLiteral("Не задан интервал кодов МКБ в строке ") + QString::number(r));
                }
                if (text(r, 4) == QStringLiteral("м"))
                    sex = QStringLiteral("Мужской");
                else if (text(r, 4) == QStringLiteral("ж"))
                    sex = QStringLiteral("Женский");
                double total = 0;
                for (const IcdInterval &i : intervals(r, list)) {
                    platform::db::Params params{{QStringLiteral("P_mkb1"), i.lower}, {QStringLiteral("P_mkb2"), i.upper}};
                    params.set(QStringLiteral("P_sex"), sex);
                    total += count(st, params);
                }
                if (!formula(r, c))
                    add(r, c, total);
                progress(++position, maximum);
            }
        }
        progress(0, maximum);
    }
}

// What a ZBLN/ZBLM column asks of a result row, read once per sheet.
struct ColumnRule
{
    int column = 0;
    // Inclusive bounds as Windows-1251 bytes, compared byte by byte. A filled cell sets both to
    // its value, which demands an exact match; a blank cell leaves a wide range.
    QByteArray lower[4], upper[4];
    QDate earliest, latest;
    bool onlyResultFive = false;  // (33,c) is "5"
    bool excludeBedCases = false; // "PL_BOLN" / "пп"
    QString amountColumn;         // (37,c), upper case
};

// For each clinic sheet, reads all column rules first, then runs one query per body row and
// interval and offers every fetched row to every column. One result row can therefore count in
// several columns, and the number of queries does not grow with the number of columns.
void Filler::zbln(bool resultFiveRule)
{
    for (int s : clinicSheets()) {
        useSheet(s);
        if (m_book.NumSheets() > 3 && number(9, 3) == 0) {
            tell(kNoObjectCode);
            continue;
        }
        clearBody(6);
        const int maximum = bodyRows();
        progress(0, maximum);
        QString table = joined(2);
        if (table.trimmed().isEmpty())
            stop(kNoQueryText, MorbidityOutcome::CloseDialog);
        table += hospitalCondition() + periodCondition(text(30, 3));

        // The filter set and each column's rule.
        int filters = 0;
        // The first three filter names work only together; a fourth in row 36 is optional. With
        // any of the three blank the count stays 0 and no result row is counted.
        if (!trimmed(33, 3).isEmpty() && !trimmed(34, 3).isEmpty() && !trimmed(35, 3).isEmpty())
            filters = trimmed(36, 3).isEmpty() ? 3 : 4;
        QString filterColumns[4];
        for (int k = 0; k < 4; ++k)
            filterColumns[k] = trimmed(33 + k, 3).toUpper();
        const bool bedCases = trimmed(38, 3) == QLatin1String("PL_BOLN");
        QVector<ColumnRule> rules;
        for (int c = 6; c <= lastHeadCol(); ++c) {
            ColumnRule rule;
            rule.column = c;
            for (int k = 0; k < 4; ++k) {
                const QString value = trimmed(33 + k, c);
                // The lower bound of a blank cell is a space, not an empty text, so an empty value
                // sorts below it and fails even a column without a filter.
                rule.lower[k] = value.isEmpty() ? QByteArray(" ") : platform::text::encodeLossy(
                                                                         platform::text::CodePage::Cp1251, value);
                rule.upper[k] = value.isEmpty() ? platform::text::encodeLossy(platform::text::CodePage::Cp1251,
                                                                              QStringLiteral("ЯЯЯЯЯЯЯ"))
                                                : rule.lower[k];
            }
            const BirthWindow w = yearsWindow(c);
            rule.earliest = w.earliest;
            rule.latest = w.latest;
            rule.onlyResultFive = trimmed(33, c) == QLatin1String("5");
            rule.excludeBedCases = bedCases && trimmed(38, c) == QStringLiteral("пп");
            rule.amountColumn = trimmed(37, c).toUpper();
            rules << rule;
        }

        // Rows above the first sex mark query both sexes; after that a row without a mark keeps
        // the query of the last marked one. The condition uses the alias T2, which the query text
        // must define.
        QString sql = table;
        QVector<IcdInterval> list;
        for (int r = firstBodyRow(); r <= lastBodyRow(); ++r) {
            const QString mark = trimmed(r, 4);
            if (mark == QStringLiteral("м") || mark == QStringLiteral("М"))
                sql = table + QStringLiteral("AND(T2.GENDER=") + QStringLiteral("'Мужской'") + QLatin1Char(')');
            else if (mark == QStringLiteral("ж") || mark == QStringLiteral("Ж"))
                sql = table + QStringLiteral("AND(T2.GENDER=") + QStringLiteral("'Женский'") + QLatin1Char(')');
            // Unlike in zbl2, the list carries over any number of blank rows.
            if (!trimmed(r, 5).isEmpty())
                list = intervals(r, text(r, 5));
            else if (r == firstBodyRow())
                stop(kNoFirstRowIntervals);
            platform::db::Statement st(m_db, sql);
            for (const IcdInterval &i : list) {
                try {
                    st.execute({{QStringLiteral("P_mkb1"), i.lower}, {QStringLiteral("P_mkb2"), i.upper}});
                    const auto &columns = st.columns();
                    // Upper-case column names with their positions, so the case used in the query
                    // does not matter; of two columns with one name the first is kept. A name not
                    // found gives -1, which each use below tests before reading.
                    std::map<QString, int> at;
                    for (int k = 0; k < columns.size(); ++k)
                        at.emplace(columns[k].name.toUpper(), k);
                    const auto column = [&at](const QString &name) {
                        const auto it = at.find(name);
                        return it == at.end() ? -1 : it->second;
                    };
                    const int birthday = column(QStringLiteral("BIRTHDAY")), result = column(QStringLiteral("RESULT"));
                    const int bed = column(QStringLiteral("PL_BOLN")), days = column(QStringLiteral("TOTAL_DLIT"));
                    int filterAt[4];
                    for (int k = 0; k < 4; ++k)
                        filterAt[k] = column(filterColumns[k]);
                    const auto numberOf = [](const QVariant &v) {
                        if (v.userType() == qMetaTypeId<platform::db::Numeric>())
                            return v.value<platform::db::Numeric>().toDouble();
                        return v.toDouble();
                    };
                    // Filters compare texts, so a cell must be written in the form produced here:
                    // a decimal comma for Numeric values and dd.MM.yyyy for dates.
                    const auto textOf = [](const QVariant &v) {
                        if (v.userType() == qMetaTypeId<platform::db::Numeric>())
                            return v.value<platform::db::Numeric>().toString(QLatin1Char(','));
                        if (v.userType() == QMetaType::QDate)
                            return MorbidityDate(v.toDate());
                        return v.toString();
                    };
                    platform::db::Row row;
                    while (st.fetch(row)) {
                        if (filters == 0)
                            continue;
                        const QDate born = birthday >= 0 ? row.at(birthday).toDate() : QDate();
                        const int resultValue = result >= 0 ? row.at(result).toInt() : 0;
                        QByteArray values[4];
                        for (int k = 0; k < filters; ++k)
                            values[k] = filterAt[k] >= 0 ? platform::text::encodeLossy(platform::text::CodePage::Cp1251,
                                                                                       textOf(row.at(filterAt[k])))
                                                         : QByteArray();
                        for (const ColumnRule &rule : rules) {
                            if (formula(r, rule.column))
                                continue;
                            // A row without a valid birth date, or a query without a BIRTHDAY
                            // column, counts in no column.
                            if (!born.isValid() || born < rule.earliest || born > rule.latest)
                                continue;
                            bool pass = true;
                            for (int k = 0; k < filters && pass; ++k)
                                pass = values[k] >= rule.lower[k] && values[k] <= rule.upper[k];
                            if (!pass)
                                continue;
                            // Under ZBLN a row with RESULT 5 goes only to columns whose row 33
                            // says "5"; under ZBLM it is treated like any other.
                            if (resultFiveRule && resultValue == 5 && !rule.onlyResultFive)
                                continue;
                            if (rule.excludeBedCases && bed >= 0 && row.at(bed).toInt() == 1)
                                continue;
                            // Each row adds 1 unless row 37 names a column to sum; a name the
                            // query does not return adds 0.
                            double amount = 1;
                            if (!rule.amountColumn.isEmpty()) {
                                const int named = column(rule.amountColumn);
                                amount = named >= 0 ? numberOf(row.at(named)) : 0;
                                // A positive TOTAL_DLIT takes the place of BED_DAYS: with 10 and
                                // 14 the cell gains 14, with 10 and 0 it gains 10.
                                if (rule.amountColumn == QLatin1String("BED_DAYS") && days >= 0
                                    && numberOf(row.at(days)) > 0)
                                    amount = numberOf(row.at(days));
                            } else if (filters == 4 && resultValue == 19) {
                                // With four filters, RESULT 19 is left out of plain counts only;
                                // columns that sum an amount still include it.
                                continue;
                            }
                            add(r, rule.column, amount);
                        }
                    }
                    // Closed after each interval because the same statement is executed again for
                    // the next one.
                    st.close();
                } catch (const platform::db::Error &e) {
                    st.close();
                    queryFailed(e);
                }
            }
            progress(r - LastHeadRow, maximum);
        }
        progress(0, maximum);
    }
}

} // namespace

// The entry point for a fill: a fresh Filler per call, so nothing carries over between runs.
// Returns Done, or the outcome of the stop that ended the run.
MorbidityOutcome RunMorbidityFill(Workbook &book, platform::db::Connection &db, const MorbidityRun &run)
{
    return Filler(book, db, run).fill();
}

} // namespace reports
