/*
 * Fills an open report table from the database for one of several table codes. Run checks the
 * district, writes the period into the sheet, and calls the fill for the code. Most fills treat
 * the sheet as their program: cells above the body hold pieces of SQL, field names and age limits,
 * the columns are the figures, and the key columns of the body choose the rows. Small helpers turn
 * those cells into conditions and bound parameters. The PR code goes the other way and loads the
 * work places book from the sheet, through a load that also accepts a workbook file.
 */
#include "periodreports/ReportTableFills.h"

#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "core/routines/LoadRefusals.h"
#include "core/routines/LoadRoutine.h"
#include "platform/db/RowWrite.h"
#include "platform/db/Transaction.h"
#include "platform/db/Value.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/sheet/Workbook.h"
#include "platform/db/ExceptionText.h"
#include "platform/ui/WaitCursor.h"

#include <QDebug>

#include <exception>
#include <optional>

using platform::db::Params;
using platform::db::QueryResult;
namespace sheet = platform::sheet;

namespace periodreports {

namespace {

// The row above the table's head that names the period.
constexpr int kPeriodTitleRow = 99;
const QString kQueryCaption = QStringLiteral("Обработка запроса");
// Used for LR1 when the sheet has no statement of its own. The inner join leaves out prescriptions
// whose patient is not in PATIENT.
const QString kLr1Default = QStringLiteral(
    "SELECT T1.*, T2.SNILS_KOD,T2.POLICY_SERIA,T2.POLICY_NUM,T2.COMPANY_KOD,T2.MY_HOSPITAL_KOD,T2.LAST_NAME,"
    "T2.FIRST_NAME,T2.MIDDLE_NAME,T2.BIRTHDAY,T2.GENDER FROM RECEPTS T1  inner join PATIENT T2 on (T2.IDP = "
    "T1.PATIENT_ID) WHERE (T1.inputdate between :P_START and :P_FINISH)");

QString shortDate(const QDate &d)
{
    return d.toString(QStringLiteral("dd.MM.yyyy"));
}

QString text(const QVariant &v)
{
    // A null field becomes an empty string, so cells and key comparisons need no null check.
    return v.isNull() ? QString() : v.toString();
}

// A day and month of `year`; 29 February of a common year becomes the 28th.
QDate dayOf(int year, int month, int day)
{
    const QDate d(year, month, day);
    return d.isValid() ? d : QDate(year, 2, 28);
}

// A month counted back from the period end, moved once into the year before.
QDate monthBack(const QDate &end, int back)
{
    // Five months back from March 2024 gives -2, which becomes month 10 of 2023, so 1 October 2023
    // is returned.
    int month = end.month() - back;
    int year = end.year();
    if (month <= 0) {
        month += 12;
        --year;
    }
    return QDate(year, qBound(1, month, 12), 1);
}

// "Surname I.O." of three names.
QString shortName(const QString &last, const QString &first, const QString &middle)
{
    // An empty first or middle name leaves just its dot.
    return last + QLatin1Char(' ') + first.left(1) + QLatin1Char('.') + middle.left(1) + QLatin1Char('.');
}

struct SqlFailure
{
    QString query;
    QString error;
};

} // namespace

ReportTableFill::ReportTableFill(TDatamod &dm, sheet::Workbook &book, const TableFillInput &input)
    : m_dm(&dm), m_db(dm.SQLConnection1), m_book(book), m_in(input)
{
}

// Sets no data module. LR1 and PR dereference m_dm, so Run tests it before calling either of them.
ReportTableFill::ReportTableFill(platform::db::Connection &db, sheet::Workbook &book, const TableFillInput &input)
    : m_db(db), m_book(book), m_in(input)
{
}

bool ReportTableFill::blank(int row, int col) const
{
    return m_book.TextRC(row, col).trimmed().isEmpty();
}

bool ReportTableFill::hasFormula(int row, int col) const
{
    // Either sign is enough: a negative cell type or a formula text. The fills use this to avoid
    // overwriting a formula with a number.
    return m_book.TypeRC(row, col) < 0 || !m_book.FormulaRC(row, col).isEmpty();
}

bool ReportTableFill::lastSheetMarked(int col) const
{
    // A mark is any text in row 1 of the last sheet, in the column with the same number; INFO and
    // INFF pass over such columns.
    return !m_book.TextSRC(m_book.NumSheets(), 1, col).trimmed().isEmpty();
}

int ReportTableFill::bodyLast() const
{
    return m_book.LastRow();
}

int ReportTableFill::lastColumn() const
{
    return m_book.LastColForRow(m_in.lastHeadRow);
}

void ReportTableFill::step(int position, int maximum)
{
    // Both callbacks are optional. Progress is reported first, so that the messages pumped
    // afterwards can already repaint the bar.
    if (Progress)
        Progress(position, maximum);
    if (Pump)
        Pump();
}

void ReportTableFill::clearValues(int firstCol, int lastCol, const std::function<bool(int)> &skip)
{
    // Numbers and texts go; formulas and formats stay.
    for (int c = firstCol; c <= lastCol; ++c) {
        // A skipped column keeps its values untouched.
        if (skip && skip(c))
            continue;
        for (int r = m_in.lastHeadRow + 1; r <= bodyLast(); ++r) {
            const int type = m_book.TypeRC(r, c);
            // Clearing matters for more than looks: INFO and COL add their result to the number in
            // the cell, so a second fill would otherwise double the figures.
            if ((type == sheet::kTypeNumber || type == sheet::kTypeText) && m_book.FormulaRC(r, c).isEmpty())
                m_book.ClearRange(r, c, r, c, sheet::kClearValues);
        }
    }
}

QString ReportTableFill::baseText() const
{
    QString sql;
    // The statement may be spread over rows 22 to 29 of column 2. The pieces are joined with
    // nothing between them, so each cell has to carry the spaces it needs.
    for (int r = 22; r <= 29; ++r)
        if (!blank(r, 2))
            sql += m_book.TextRC(r, 2);
    return sql;
}

QString ReportTableFill::columnText(int col) const
{
    QString sql;
    // The same joining as in baseText, but for a column that brings its own statement, as in COL
    // and COLR.
    for (int r = 22; r <= 29; ++r)
        if (!blank(r, col))
            sql += m_book.TextRC(r, col);
    return sql;
}

QString ReportTableFill::connectorOf(const QString &text) const
{
    // Both forms open a bracket that the condition added by the caller must close. The search is
    // case-sensitive, so only a lower-case where in the template counts as an existing condition.
    return text.contains(QLatin1String("where")) ? QStringLiteral("and(") : QStringLiteral("where (");
}

QString ReportTableFill::ageBand(int col, const QString &prefix, const QString &field, bool monthFormAllowed,
                                 bool colLower, Params &params)
{
    // Rows 31 and 32 hold the youngest and the oldest age of the column. With both blank there is
    // no age condition and no parameter is set.
    if (blank(31, col) && blank(32, col))
        return {};
    // Ages are turned into limits on the birth date as of the period end. The youngest age
    // therefore gives the upper date and the oldest age the lower one.
    const QDate end = m_in.finish;
    QDate lower, upper;
    // A value of 500 or more in row 31 switches the limits from years to months, for the callers
    // that allow it (INFF and COL).
    const bool monthForm = monthFormAllowed && !blank(31, col) && m_book.TextRC(31, col).trimmed().toInt() >= 500;
    if (monthForm) {
        const int low = m_book.TextRC(31, col).trimmed().toInt();
        const int high = m_book.TextRC(32, col).trimmed().toInt();
        // Row 31 carries the offset of 500, row 32 is a plain number of months. For a period
        // ending 30 June 2024, 503 and 6 give births from 1 December 2023 to 31 March 2024, whole
        // months at both ends.
        const QDate upperMonth = monthBack(end, low - 500);
        upper = upperMonth.addDays(upperMonth.daysInMonth() - 1);
        lower = monthBack(end, high);
    } else {
        // A single blank limit is filled in the sheet itself, with 0 or 150, so the printed table
        // shows the limits that were used.
        if (blank(31, col))
            m_book.SetTextRC(31, col, QStringLiteral("0"));
        if (blank(32, col))
            m_book.SetTextRC(32, col, QStringLiteral("150"));
        const int low = m_book.TextRC(31, col).trimmed().toInt();
        const int high = m_book.TextRC(32, col).trimmed().toInt();
        // For a period ending 30 June 2024 and a youngest age of 18, the latest birth date is 30
        // June 2006: that person turns 18 on the last day.
        upper = dayOf(end.year() - low, end.month(), end.day());
        if (colLower) {
            // The COL form starts at the first day of a month. With an oldest age of 20, a period
            // ending 15 June 2024 gives 1 July 2003. December needs its own branch because month
            // 13 does not exist: 31 December 2024 gives 1 January 2004.
            lower = end.month() == 12 ? QDate(end.year() - high, 1, 1)
                                      : QDate(end.year() - high - 1, end.month() + 1, 1);
        } else {
            // The exact form takes the day after the period end, 20 + 1 years back for an oldest
            // age of 20: 30 June 2024 gives 1 July 2003. People aged 20 who have not yet turned 21
            // are included.
            const QDate next = end.addDays(1);
            lower = dayOf(next.year() - high - 1, next.month(), next.day());
        }
    }
    params.set(QStringLiteral("P_BIRTH_LOW"), lower);
    params.set(QStringLiteral("P_BIRTH_HIGH"), upper);
    // The prefix supplies the opening bracket, and BETWEEN includes both dates.
    return prefix + field + QStringLiteral(" between :P_BIRTH_LOW AND :P_BIRTH_HIGH)");
}

QString ReportTableFill::furtherConditions(int col, const QString &prefix, int nameCol, Params &params) const
{
    QString sql;
    for (int r = 33; r <= 36; ++r) {
        if (blank(r, col))
            continue;
        // The field name stands in nameCol of the same row, the value to compare with in the
        // column being filled.
        const QString field = m_book.TextRC(r, nameCol);
        if (r == 35) {
            // Row 35 is bound as a text parameter, so its cell holds the bare value without
            // quotes.
            params.set(QStringLiteral("P_TEXT35"), m_book.TextRC(r, col));
            sql += prefix + field + QStringLiteral("=:P_TEXT35)");
        } else {
            // The other rows are pasted into the statement as written, so a cell there must hold a
            // complete SQL literal.
            sql += prefix + field + QLatin1Char('=') + m_book.TextRC(r, col) + QLatin1Char(')');
        }
    }
    return sql;
}

QString ReportTableFill::district(Params &params) const
{
    const QString typed = m_in.codeBox.trimmed();
    if (typed.isEmpty())
        return {};
    // toInt() needs no check here, because Run has already refused a box that is not a number.
    params.set(QStringLiteral("P_DISTRICT"), typed.toInt());
    return QStringLiteral(" and (DISTRICT_KOD=:P_DISTRICT)");
}

void ReportTableFill::tell(const platform::ui::Message &box) const
{
    // With no message box attached, the text goes to the log, so a fill can run without a window.
    if (ShowBox)
        ShowBox(box);
    else
        qWarning().noquote() << box.caption << ':' << box.text;
}

void ReportTableFill::sqlError(const QString &query, const QString &error, bool withText)
{
    // The long form shows the statement along with the database's answer; DAYS uses it, while
    // INFO, COL and COLR show the answer alone.
    const QString text = withText ? QStringLiteral("Ошибка в тексте SQL: \r") + query.trimmed()
                                        + QStringLiteral("\r\r") + error
                                  : QStringLiteral("Ошибка в тексте SQL:  ") + error;
    tell(platform::ui::errorBox(text, kQueryCaption));
}

// Returns false when the fill was refused or failed and its message has been given. A code that
// matches no branch gets just the period dates in row 21 and counts as done.
bool ReportTableFill::Run()
{
    const QString &code = m_in.code;
    // The district goes into the statements as a number.
    if (code != QLatin1String("PR") && !m_in.codeBox.trimmed().isEmpty()) {
        // PR is exempt from this check, because there the box is a filter on the rows of the sheet
        // and not a district for a statement.
        bool number = false;
        m_in.codeBox.trimmed().toInt(&number);
        if (!number) {
            tell(platform::ui::errorBox(QStringLiteral("Номер участка должен быть числом")));
            return false;
        }
    }
    // Written before the fill starts, so the period is in the sheet even when a fill ends early.
    m_book.SetTextRC(21, 3, shortDate(m_in.start));
    m_book.SetTextRC(21, 4, shortDate(m_in.finish));
    try {
        // A successful LR1 falls through the tests below, none of which match its code, to the
        // final return.
        if (code == QLatin1String("LR1") && m_dm && !fillLr1())
            return false;
        if (code == QLatin1String("DAYS"))
            return fillDays();
        if (code == QLatin1String("INFO"))
            return fillInfo();
        if (code == QLatin1String("INFF"))
            return fillInff();
        if (code == QLatin1String("COL"))
            return fillCol();
        if (code == QLatin1String("COLR"))
            return fillColr();
        if (code == QLatin1String("PR") && m_dm)
            return fillPr();
    } catch (const std::exception &e) {
        // Query errors of LR1 and INFF arrive here, as does a failed PR load. DAYS, INFO, COL and
        // COLR catch their own query errors and name the SQL text as the cause.
        tell(platform::ui::errorBox(platform::db::exceptionErrorText(QStringLiteral("Ошибка заполнения таблицы"), e, platform::db::kBookSeparators)));
        return false;
    }
    return true;
}

// ---- LR1 ----------------------------------------------------------------------------

bool ReportTableFill::fillLr1()
{
    const int last = lastColumn();
    // The first body row is cleared but kept, since its formulas and formats are the pattern for
    // the rows below.
    clearValues(2, last);
    QString sql = baseText();
    if (sql.trimmed().isEmpty())
        sql = kLr1Default;
    const QueryResult rows =
        m_db.query(sql, Params{{QStringLiteral("P_START"), m_in.start},
                                              {QStringLiteral("P_FINISH"), m_in.finish}});
    if (rows.rows.isEmpty()) {
        // An empty period is a normal result: the user is told, and the table stays cleared.
        tell(platform::ui::informationBox(QStringLiteral("Рецептов за этот период не выдавалось!")));
        return true;
    }
    m_book.SetTextRC(31, 3, CurrentLpuFullName);
    // The clinic's address and name are read from the current record, so the data set must be open
    // and hold one.
    if (m_dm->cdsOurHospitals && m_dm->cdsOurHospitals->Active() && !m_dm->cdsOurHospitals->IsEmpty()) {
        m_book.SetTextRC(32, 3, m_dm->cdsOurHospitals->FieldByName(QStringLiteral("F_ADDRESS_ON_LAWL")).AsString());
        m_book.SetTextRC(33, 3, m_dm->cdsOurHospitals->FieldByName(QStringLiteral("F_NAME")).AsString());
    }
    m_book.SetTextRC(21, 6, shortDate(m_in.start));
    m_book.SetTextRC(22, 6, shortDate(m_in.finish));
    m_book.SetDefaultFont(QStringLiteral("Times New Roman"), 9);

    platform::db::ClientDataSet *doctors = m_dm->dataSet(QStringLiteral("cdsDoctor"));
    platform::db::ClientDataSet *drugs = m_dm->dataSet(QStringLiteral("cdsDrugs"));
    // Opened here if needed, because the loop calls Locate on them. A data set that is not found
    // stays null, and its columns are left empty.
    for (auto *ds : {doctors, drugs})
        if (ds && !ds->Active())
            ds->Open();
    // A switch in the template: with this text in row 21, column 8, the drug columns 12 to 16 are
    // filled too.
    const bool drugColumns = m_book.TextRC(21, 8).trimmed() == QStringLiteral("заполнить справа");
    const int head = m_in.lastHeadRow;
    const int total = int(rows.rows.size());
    for (int n = 1; n <= total; ++n) {
        const int i = n - 1;
        const auto v = [&](const char *column) { return rows.value(i, QString::fromLatin1(column)); };
        const int r = head + n;
        if (n > 1) {
            // Copies the first body row, already filled for record 1, to bring over its formulas
            // and formats.
            m_book.CopyRange(r, 2, r, last, &m_book, m_book.Sheet(), head + 1, 2, head + 1, last);
            // The copy also brought the values of record 1. They are removed because some cells
            // below are written conditionally, and a record without a matching doctor or drug
            // would show those of the first.
            for (int c = 2; c <= last; ++c)
                if (!hasFormula(r, c))
                    m_book.ClearRange(r, c, r, c, sheet::kClearValues);
        }
        m_book.SetNumberRC(r, 2, n);
        m_book.SetTextRC(r, 3, shortDate(v("RECEPT_DATE").toDate()));
        const QString doctorCode = text(v("KODVR"));
        m_book.SetTextRC(r, 4, doctorCode);
        // Locate moves the data set to the matching doctor, so the names have to be read straight
        // after it succeeds.
        if (doctors && doctors->Locate(QStringLiteral("F_KODLG"), doctorCode))
            m_book.SetTextRC(r, 5, shortName(doctors->FieldByName(QStringLiteral("F_LAST_NAME")).AsString(),
                                             doctors->FieldByName(QStringLiteral("F_FIRST_NAME")).AsString(),
                                             doctors->FieldByName(QStringLiteral("F_MIDDLE_NAME")).AsString()));
        m_book.SetTextRC(r, 6, shortName(text(v("LAST_NAME")), text(v("FIRST_NAME")), text(v("MIDDLE_NAME"))));
        const QString series = text(v("POLICY_SERIA"));
        // A series of six zeros is shown as an empty cell.
        m_book.SetTextRC(r, 7, series == QStringLiteral("000000") ? QString() : series);
        m_book.SetTextRC(r, 8, text(v("POLICY_NUM")));
        m_book.SetTextRC(r, 9, text(v("SNILS_KOD")));
        m_book.SetTextRC(r, 10, text(v("RECEPT_SERIA")));
        m_book.SetTextRC(r, 11, text(v("RECEPT_NUMBER")));
        // A null drug code is tested before Locate, since toInt() would turn it into 0 and search
        // for that.
        if (drugColumns && drugs && !v("DRUG_KOD").isNull()
            && drugs->Locate(QStringLiteral("KOD_MINISTRY"), v("DRUG_KOD").toInt())) {
            const double price = platform::db::numberOf(drugs->FieldByName(QStringLiteral("REF_PRICE")).Value());
            const double quantity = platform::db::numberOf(v("QUANTITY"));
            m_book.SetTextRC(r, 12, shortDate(v("RECEPT_DATE").toDate()));
            m_book.SetTextRC(r, 13, drugs->FieldByName(QStringLiteral("DISPLAY_NAME")).AsString());
            m_book.SetNumberRC(r, 14, price);
            m_book.SetNumberRC(r, 15, quantity);
            m_book.SetNumberRC(r, 16, price * quantity);
        }
        step(n, total);
    }
    // Sets the progress position back to 0 when the fill is done.
    step(0, total);
    return true;
}

// ---- DAYS ---------------------------------------------------------------------------

bool ReportTableFill::fillDays()
{
    const int head = m_in.lastHeadRow;
    const int last = lastColumn();
    // DAYS builds its rows itself, so everything below the head goes, formats included. The qMax
    // calls keep the range valid when the sheet ends at the head.
    m_book.ClearRange(head + 1, 2, qMax(head + 1, bodyLast()), qMax(2, m_book.LastCol()), sheet::kClearAll);
    const QString base = baseText();
    if (base.trimmed().isEmpty()) {
        tell(platform::ui::informationBox(QStringLiteral("Не задан текст SQL-запроса!")));
        return true;
    }
    m_book.SetTextRC(kPeriodTitleRow, 2, QStringLiteral("за период с ") + shortDate(m_in.start)
                                             + QStringLiteral(" по ") + shortDate(m_in.finish));
    const int first = m_in.start.dayOfYear();
    // The period is counted in days of the year, so it has to lie within one calendar year. From 1
    // to 3 March 2024 the days are 61 to 63, which makes 3 rows.
    const int days = qMax(0, m_in.finish.dayOfYear() - first + 1);
    const QString dayField = m_book.TextRC(30, 2);
    const QString connector = connectorOf(base);
    platform::ui::WaitCursor wait;
    for (int c = 3; c <= last; ++c) {
        Params params;
        // Built once per column. Only P_DAY changes from row to row; the age and text parameters
        // stay in params.
        QString sql = base + ageBand(c, QStringLiteral("AND("), m_book.TextRC(31, 2), false, false, params)
                      + furtherConditions(c, connector, 2, params) + QStringLiteral("AND(") + dayField
                      + QStringLiteral("=:P_DAY)");
        // Row 19 above the body keeps the running sum of the column, which becomes its total after
        // the last day.
        m_book.SetNumberRC(19, c, 0);
        for (int k = 1; k <= days; ++k) {
            const int r = head + k;
            // The 2 allows for k starting at 1 and for 1 January being day 1. With first = 61 and
            // k = 1, 60 days are added to 1 January 2024, which gives 1 March.
            const QDate day = QDate(m_in.finish.year(), 1, 1).addDays(first + k - 2);
            // The dates are the same for all columns, so the first pass alone writes them.
            if (c == 3)
                m_book.SetTextRC(r, 2, shortDate(day));
            params.set(QStringLiteral("P_DAY"), day);
            QueryResult rows;
            try {
                rows = m_db.query(sql, params);
            } catch (const std::exception &e) {
                sqlError(sql, QString::fromUtf8(e.what()), true);
                // One failed statement ends the whole fill; the columns finished so far stay in
                // the sheet.
                return false;
            }
            // The statement must name its figure COUNTR; an empty result counts as 0.
            const double count = rows.rows.isEmpty() ? 0 : platform::db::numberOf(rows.value(0, QStringLiteral("COUNTR")));
            m_book.SetNumberRC(r, c, m_book.NumberRC(r, c) + count);
            m_book.SetNumberRC(19, c, m_book.NumberRC(19, c) + m_book.NumberRC(r, c));
        }
        // The total stands right under the last day: for 3 days, in row head + 4.
        const int totals = head + days + 1;
        m_book.SetNumberRC(totals, c, m_book.NumberRC(19, c));
        m_book.SetTextRC(totals, 2, QStringLiteral("Итого:"));
        step(c - 2, last - 2);
    }
    step(0, 1);
    return true;
}

// ---- INFO ---------------------------------------------------------------------------

bool ReportTableFill::fillInfo()
{
    const int head = m_in.lastHeadRow;
    const int last = lastColumn();
    // Column 3 holds the row keys and must survive, so clearing starts at column 4.
    clearValues(4, last);
    const QString base = baseText();
    if (base.trimmed().isEmpty()) {
        tell(platform::ui::informationBox(QStringLiteral("Не задан текст SQL-запроса!")));
        return true;
    }
    m_book.SetTextRC(kPeriodTitleRow, 2, QStringLiteral("за период с ") + shortDate(m_in.start)
                                             + QStringLiteral(" по ") + shortDate(m_in.finish));
    const QString keyField = m_book.TextRC(30, 3);
    platform::ui::WaitCursor wait;
    for (int c = 4; c <= last; ++c) {
        if (lastSheetMarked(c))
            continue;
        Params params{{QStringLiteral("P_START"), m_in.start}, {QStringLiteral("P_FINISH"), m_in.finish}};
        // WHERE is added unconditionally, so the base text of an INFO table must not contain a
        // condition of its own. The period field comes from row 30, column 2, and the key field
        // from column 3.
        const QString sql = base + QStringLiteral("WHERE (") + m_book.TextRC(30, 2)
                            + QStringLiteral(" between :P_START AND :P_FINISH)")
                            + ageBand(c, QStringLiteral("and("), m_book.TextRC(31, 3), false, false, params)
                            + furtherConditions(c, QStringLiteral("and("), 3, params) + QStringLiteral("AND(")
                            + keyField + QStringLiteral("=:P_KEY)");
        for (int r = head + 1; r <= bodyLast(); ++r) {
            // Rows without a key, such as headings between groups, are left alone.
            if (blank(r, 3))
                continue;
            // The same statement runs once for each keyed row with only the key changed, so the
            // number of queries is rows times columns.
            params.set(QStringLiteral("P_KEY"), m_book.TextRC(r, 3));
            QueryResult rows;
            try {
                rows = m_db.query(sql, params);
            } catch (const std::exception &e) {
                sqlError(sql, QString::fromUtf8(e.what()), false);
                return false;
            }
            // A formula cell keeps its formula. In the others the result is added to a cell that
            // clearValues has emptied, so it starts from 0.
            if (!hasFormula(r, c))
                m_book.SetNumberRC(r, c, m_book.NumberRC(r, c)
                                             + (rows.rows.isEmpty() ? 0
                                                                    : platform::db::numberOf(rows.value(0, QStringLiteral("COUNTR")))));
        }
        step(c - 3, last - 3);
    }
    step(0, 1);
    return true;
}

// ---- INFF ---------------------------------------------------------------------------

bool ReportTableFill::fillInff()
{
    const int head = m_in.lastHeadRow;
    const int last = lastColumn();
    // A marked column is skipped by the clearing as well as by the fill below, so figures entered
    // there by hand remain.
    clearValues(4, last, [this](int c) { return lastSheetMarked(c); });
    const QString base = baseText();
    if (base.trimmed().isEmpty()) {
        tell(platform::ui::informationBox(QStringLiteral("Не задан текст SQL-запроса!")));
        return true;
    }
    m_book.SetTextRC(kPeriodTitleRow, 2, QStringLiteral("за период с ") + shortDate(m_in.start)
                                             + QStringLiteral(" по ") + shortDate(m_in.finish));
    const QString keyField = m_book.TextRC(30, 3).trimmed();
    const QString connector = connectorOf(base);
    platform::ui::WaitCursor wait;
    for (int c = 4; c <= last; ++c) {
        if (lastSheetMarked(c))
            continue;
        Params params{{QStringLiteral("P_START"), m_in.start}, {QStringLiteral("P_FINISH"), m_in.finish}};
        const QString sql = base + connector + m_book.TextRC(30, 2) + QStringLiteral(" between :P_START AND :P_FINISH)")
                            + ageBand(c, QStringLiteral("and("), m_book.TextRC(31, 3), true, false, params)
                            + furtherConditions(c, QStringLiteral("and("), 3, params) + district(params);
        // One query serves the whole column, and its rows are matched to the sheet keys in memory.
        // An exception here is not caught locally and reaches Run.
        const QueryResult rows = m_db.query(sql, params);
        const int keyIndex = rows.indexOf(keyField);
        // Row 30 of the column may name a field to sum; if it is blank, the matching rows are
        // counted.
        const QString sumField = m_book.TextRC(30, c).trimmed();
        const int sumIndex = sumField.isEmpty() ? -1 : rows.indexOf(sumField);
        for (int r = head + 1; r <= bodyLast(); ++r) {
            if (blank(r, 3) || hasFormula(r, c))
                continue;
            const QString key = m_book.TextRC(r, 3).trimmed();
            // With three matching rows the value is 3 when counting. When summing 1.5, 2 and a
            // null it is 3.5, as nulls are left out.
            double value = 0;
            for (const auto &row : rows.rows) {
                // Keys are compared as trimmed text, so padded database fields still match. If the
                // result lacks the key field, nothing matches and the cells get 0.
                if (keyIndex < 0 || text(row.value(keyIndex)).trimmed() != key)
                    continue;
                if (sumField.isEmpty())
                    value += 1;
                else if (sumIndex >= 0 && !row.value(sumIndex).isNull())
                    value += platform::db::numberOf(row.value(sumIndex));
            }
            m_book.SetNumberRC(r, c, value);
        }
        step(c - 3, last - 3);
    }
    step(0, 1);
    return true;
}

// ---- COL ----------------------------------------------------------------------------

bool ReportTableFill::fillCol()
{
    const int head = m_in.lastHeadRow;
    const int last = lastColumn();
    clearValues(4, last);
    const QString keyField = m_book.TextRC(30, 3);
    // This word in row 40 turns on an extra condition: the KLADR field must begin with the code
    // given in the next column.
    const bool kladr = m_book.TextRC(40, 2).trimmed() == QStringLiteral("КЛАДР");
    for (int c = 4; c <= last; ++c) {
        // In COL each column brings its own statement; a column without one is cleared and then
        // left empty.
        const QString own = columnText(c);
        if (own.trimmed().isEmpty())
            continue;
        Params params{{QStringLiteral("P_START"), m_in.start}, {QStringLiteral("P_FINISH"), m_in.finish}};
        // Month limits are allowed here, and the last argument selects the lower age limit that
        // begins on the first of a month.
        QString sql = own + connectorOf(own) + m_book.TextRC(30, c) + QStringLiteral(" between :P_START AND :P_FINISH)")
                      + ageBand(c, QStringLiteral("and("), m_book.TextRC(31, 3), true, true, params)
                      + furtherConditions(c, QStringLiteral(" and ("), 3, params) + district(params);
        if (kladr) {
            params.set(QStringLiteral("P_KLADR"), m_book.TextRC(40, 3));
            sql += QStringLiteral(" AND (KLADR starting :P_KLADR)");
        }
        sql += QStringLiteral(" AND (") + keyField + QStringLiteral("=:P_KEY)");
        // What to read from the result is decided by the names found in the finished statement.
        // The first of SUM_UET, COST and KOLVO wins, so a statement that has both SUM_UET and COST
        // adds up SUM_UET.
        const bool counts = sql.contains(QLatin1String("COUNTR"));
        const QString summed = sql.contains(QLatin1String("SUM_UET")) ? QStringLiteral("SUM_UET")
                               : sql.contains(QLatin1String("COST"))  ? QStringLiteral("COST")
                               : sql.contains(QLatin1String("KOLVO")) ? QStringLiteral("KOLVO")
                                                                      : QString();
        for (int r = head + 1; r <= bodyLast(); ++r) {
            if (blank(r, 3))
                continue;
            params.set(QStringLiteral("P_KEY"), m_book.TextRC(r, 3));
            QueryResult rows;
            try {
                rows = m_db.query(sql, params);
            } catch (const std::exception &e) {
                sqlError(sql, QString::fromUtf8(e.what()), false);
                return false;
            }
            if (!hasFormula(r, c)) {
                double value = m_book.NumberRC(r, c);
                // The count is taken from the first result row, while the sum below runs over all
                // rows. A statement that names both gets both added into one cell.
                if (counts && !rows.rows.isEmpty())
                    value += platform::db::numberOf(rows.value(0, QStringLiteral("COUNTR")));
                if (!summed.isEmpty()) {
                    const int index = rows.indexOf(summed);
                    if (index >= 0)
                        for (const auto &row : rows.rows)
                            value += platform::db::numberOf(row.value(index));
                }
                m_book.SetNumberRC(r, c, value);
            }
            // Progress moves once per column, so messages are let through after each row to keep
            // the window alive during a long column.
            if (Pump)
                Pump();
        }
        step(c - 3, last - 3);
    }
    step(0, 1);
    return true;
}

// ---- COLR ---------------------------------------------------------------------------

bool ReportTableFill::fillColr()
{
    const int head = m_in.lastHeadRow;
    const int last = lastColumn();
    clearValues(5, last);
    for (int c = 5; c <= last; ++c) {
        const QString own = columnText(c);
        if (own.trimmed().isEmpty())
            continue;
        Params params{{QStringLiteral("P_START"), m_in.start}, {QStringLiteral("P_FINISH"), m_in.finish}};
        // No age, district or further conditions are added here. Row keys reach the statement only
        // through :P_N and :P_V, which the column's own text has to use.
        const QString sql =
            own + connectorOf(own) + m_book.TextRC(30, c) + QStringLiteral(" between :P_START AND :P_FINISH)");
        for (int r = head + 1; r <= bodyLast(); ++r) {
            // A row is skipped only when both key cells are blank; one filled cell is enough, and
            // the other is then bound as empty text.
            if (blank(r, 3) && blank(r, 4))
                continue;
            params.set(QStringLiteral("P_N"), m_book.TextRC(r, 3));
            params.set(QStringLiteral("P_V"), m_book.TextRC(r, 4));
            QueryResult rows;
            try {
                rows = m_db.query(sql, params);
            } catch (const std::exception &e) {
                sqlError(sql, QString::fromUtf8(e.what()), false);
                return false;
            }
            // COLR sets the cell and does not add to it, and an empty result gives 0.
            if (!hasFormula(r, c))
                m_book.SetNumberRC(r, c, rows.rows.isEmpty() ? 0 : platform::db::numberOf(rows.value(0, QStringLiteral("COUNTR"))));
        }
        step(c - 4, last - 4);
    }
    step(0, 1);
    return true;
}

// ---- PR -----------------------------------------------------------------------------

static std::optional<int> PrOkpo(int column)
{
    // Translates the number in column 6 of the sheet into the OKPO value stored for the work
    // place: 9, 20 and 24 all give 4. For an unlisted number nothing is returned, and the caller
    // keeps the value it has.
    switch (column) {
    case 7:
        return 5;
    case 8:
        return 1;
    case 9:
    case 20:
    case 24:
        return 4;
    case 12:
        return 2;
    case 21:
        return 3;
    default:
        return std::nullopt;
    }
}

namespace {

const QString kWorkPlacesLead = QStringLiteral("Справочник мест работы не загружен");

// The register's sheet the work places come from: the report table's own
// book (its head's last row, the code box's filter, the window's progress),
// or, with nothing given, a workbook file whose head is its first row.
struct WorkPlacesSheet
{
    // Points to a workbook owned elsewhere, which has to outlive the load.
    sheet::Workbook *book = nullptr;
    // The default of 1 suits a plain workbook file, whose data starts in row 2.
    int lastHeadRow = 1;
    QString codeFilter;
    std::function<void(int position, int maximum)> step;
};

// The sheet read and checked whole: every row taken names its work place
// by a whole code, none twice. The store writes each into the book.
class WorkPlacesFile : public LoadFile
{
public:
    WorkPlacesFile(const QString &path, const LoadContext &context)
    {
        // The pointer form of any_cast gives null when the context carries something else, so the
        // file branch is reached without an exception.
        if (const auto *given = std::any_cast<WorkPlacesSheet>(&context.extra)) {
            m_sheet = *given;
        } else {
            int type = 0;
            QString error;
            // An unreadable file throws from the constructor, before store can change the
            // database.
            if (!m_own.Read(path, type, &error))
                throw platform::db::Error(platform::db::ErrorKind::File, error);
            // The sheet now points into this same object, so the object must not be copied or
            // moved; the load holds it through a unique_ptr.
            m_sheet.book = &m_own;
        }
        sheet::Workbook &book = *m_sheet.book;
        const QString filter = m_sheet.codeFilter.trimmed();
        const auto blank = [&book](int row, int col) { return book.TextRC(row, col).trimmed().isEmpty(); };
        for (int r = m_sheet.lastHeadRow + 1; r <= book.LastRow(); ++r) {
            // The filter is compared with column 12 as a number, so 007 in the sheet matches 7 in
            // the box.
            if (!filter.isEmpty() && book.TextRC(r, 12).trimmed().toLongLong() != filter.toLongLong())
                continue;
            // A row with all these cells blank is passed over before tried(), so it is not counted
            // as a row to load.
            if (blank(r, 2) && blank(r, 3) && blank(r, 4) && blank(r, 5) && blank(r, 6) && blank(r, 9))
                continue;
            refusals.tried();
            bool isCode = false;
            const int kod = book.TextRC(r, 4).trimmed().toInt(&isCode);
            if (!isCode) {
                // A code that is not a whole number is reported with an empty key and its row
                // number, and the row is not taken.
                refusals.keyed(QString(), QStringLiteral("код организации"), QStringLiteral("строка %1").arg(r));
                continue;
            }
            // Keyed by the number and not by the cell text, so 15 and 015 are the same code. The
            // row is kept for the store only when the check accepts it.
            if (refusals.keyed(QString::number(kod), QStringLiteral("код организации"), QStringLiteral("строка %1").arg(r)))
                m_rows.push_back({r, kod});
        }
    }

    void store(platform::db::Connection &db) override
    {
        // The cells are read again from the workbook, since m_rows holds just row numbers and
        // codes; the sheet must not change between reading and storing.
        sheet::Workbook &book = *m_sheet.book;
        const auto blank = [&book](int row, int col) { return book.TextRC(row, col).trimmed().isEmpty(); };
        const int total = int(m_rows.size());
        int done = 0;
        for (const auto &[r, kod] : m_rows) {
            if (m_sheet.step)
                m_sheet.step(++done, total);
            // Ordered by ID, so when a code has several rows the one with the lowest ID is kept.
            const QueryResult found = db.query(
                QStringLiteral("select ID, OKPO from WORKING_PLACES where KOD = :P_KOD order by ID"),
                Params{{QStringLiteral("P_KOD"), kod}});
            QVariant id;
            QVariant okpo;
            if (!found.rows.isEmpty()) {
                id = found.value(0, QStringLiteral("ID"));
                okpo = found.value(0, QStringLiteral("OKPO"));
                // A code the book holds twice keeps one row.
                for (int i = 1; i < found.rows.size(); ++i)
                    platform::db::deleteDerived(db, QStringLiteral("WORKING_PLACES"), QStringLiteral("ID = :P_ID"),
                                                Params{{QStringLiteral("P_ID"), found.value(i, QStringLiteral("ID"))}},
                                                "a second work place of a code the register's sheet loads");
            } else {
                // A new work place gets its ID from the generator view and is inserted with its
                // code alone; the update below then fills it like an existing one.
                id = db.scalar(QStringLiteral("select F_ID from WORKING_PLACES_GEN_ID"));
                db.execute(QStringLiteral("insert into WORKING_PLACES (ID, KOD) values (:P_ID, :P_KOD)"),
                           Params{{QStringLiteral("P_ID"), id}, {QStringLiteral("P_KOD"), kod}});
            }
            // A mapped value replaces the stored one. Otherwise the stored value is written back,
            // or null for a new row.
            if (const std::optional<int> mapped = PrOkpo(book.TextRC(r, 6).trimmed().toInt()))
                okpo = *mapped;
            // A blank region and a missing OKPO are passed as nulls typed int, so the columns
            // become null and not 0.
            Params p{{QStringLiteral("P_ID"), id},
                     {QStringLiteral("P_NAME"), book.TextRC(r, 9).trimmed()},
                     {QStringLiteral("P_KOD"), kod},
                     {QStringLiteral("P_REGION"), book.TextRC(r, 5).trimmed().isEmpty()
                                                      ? QVariant(QMetaType::fromType<int>())
                                                      : QVariant(book.TextRC(r, 5).trimmed().toInt())},
                     {QStringLiteral("P_OKPO"),
                      okpo.isNull() ? QVariant(QMetaType::fromType<int>()) : QVariant(okpo.toInt())}};
            QString set = QStringLiteral("NAME = :P_NAME, KOD = :P_KOD, KOD_REGION = :P_REGION, OKPO = :P_OKPO");
            // INN and KPP join the update only when the sheet gives them, so a blank cell does not
            // wipe a stored value.
            if (!blank(r, 2)) {
                set += QStringLiteral(", INN_VARCHAR = :P_INN");
                p.set(QStringLiteral("P_INN"), book.TextRC(r, 2));
            }
            if (!blank(r, 3)) {
                set += QStringLiteral(", KPP = :P_KPP");
                p.set(QStringLiteral("P_KPP"), book.TextRC(r, 3));
            }
            // The work-places book is loaded from the register's sheet: the
            // sheet's row replaces the stored one, nothing a person typed is read.
            platform::db::writeDerived(db, QStringLiteral("WORKING_PLACES"), set, QStringLiteral("ID = :P_ID"), p,
                                       "the work places book loaded from the register's sheet");
        }
    }

private:
    WorkPlacesSheet m_sheet;
    // Holds the workbook when the load reads a file; it stays unused when the report table's own
    // book is given.
    sheet::Workbook m_own;
    QVector<std::pair<int, int>> m_rows; // the sheet's row and its code
};

// The registration runs during static initialisation, and the reference lets fillPr start the same
// load directly. Its factory picks the source of the rows from the context.
const Load &workPlacesLoad = registerLoad(
    {QStringLiteral("WORKING_PLACES"), QStringLiteral("PR.xlsx"), kWorkPlacesLead, {QStringLiteral("WORKING_PLACES")},
     false, QStringLiteral("KOD"), [](const QString &path, const LoadContext &context) -> std::unique_ptr<LoadFile> {
         return std::make_unique<WorkPlacesFile>(path, context);
     }});

} // namespace

bool ReportTableFill::fillPr()
{
    // The whole sheet is read and checked before the book is touched, then
    // written in one transaction: a row the database refuses keeps the book
    // as it was.
    LoadContext context;
    // Passes the open book by address and a callback bound to this object; both stay valid because
    // the load runs to its end within this function. The path is empty because no file is read.
    context.extra = WorkPlacesSheet{&m_book, m_in.lastHeadRow, m_in.codeBox,
                                    [this](int position, int maximum) { step(position, maximum); }};
    const LoadOutcome outcome = runLoad(workPlacesLoad, m_db, QString(), context);
    // A refusal is about the contents of the sheet, so its message is shown as it stands. A
    // failure is thrown instead, and Run shows it under its general heading.
    if (outcome.result == LoadOutcome::Result::Refused) {
        tell(platform::ui::errorBox(outcome.message));
        return false;
    }
    if (outcome.result == LoadOutcome::Result::Failed)
        throw platform::db::Error(platform::db::ErrorKind::Database, outcome.message);
    step(0, 1);
    // The work-places book shows the rows afresh.
    if (platform::db::ClientDataSet *places = m_dm->dataSet(QStringLiteral("cdsWPlaces")))
        if (places->Active()) {
            // An open data set still holds the old rows, and closing and opening it reads them
            // again; one that is closed is left closed.
            places->Close();
            places->Open();
        }
    return true;
}

} // namespace periodreports
