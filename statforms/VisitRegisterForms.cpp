/*
 * Fills the open report table with visit counts by day or by doctor, and with the bed movement of
 * hospital departments. For visits, visitsOf() reads one doctor's rows, F39Columns() turns a visit
 * into column numbers, and count() adds one in those cells before totals() and borders() close the
 * table. For the bed forms the SQL stands in the workbook's own columns: columnQuery() joins it
 * and adds the department condition, and the results go back under the same column. The builds
 * write straight into the shared workbook, so old body cells are cleared before new ones are
 * filled. The visit builds also depend on the current row of cdsDoctor, which
 * BuildSeveralDoctors() moves.
 */
#include "statforms/VisitRegisterForms.h"

#include "core/TDatamod.h"
#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/QueryResult.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/sheet/Workbook.h"
#include "statforms/PassportFills.h"

#include <algorithm>
#include <cmath>

using platform::db::ClientDataSet;
using platform::db::Params;
using platform::db::QueryResult;
using platform::sheet::Workbook;
namespace sheet = platform::sheet;

namespace statforms {

namespace {

QString S(const char *latin) { return QString::fromLatin1(latin); }

bool isNull(const QVariant &v) { return !v.isValid() || v.isNull(); }

// A date text that exists: 29 February of a common year becomes the 28th.
QString existingDate(const QDate &dayMonthOf, int year)
{
    // Only 29 February can fail here for a valid source date: 29.02.2024 moved to 2023 gives
    // 28.02.2023.
    if (!QDate(year, dayMonthOf.month(), dayMonthOf.day()).isValid())
        return QStringLiteral("28.02.") + QString::number(year);
    return DateText(dayMonthOf).left(6) + QString::number(year);
}

} // namespace

// ---- rules ------------------------------------------------------------------

QString MonthName(int month)
{
    static const char *const names[] = {"январь", "февраль", "март",     "апрель",  "май",    "июнь",
                                        "июль",   "август",  "сентябрь", "октябрь", "ноябрь", "декабрь"};
    return month >= 1 && month <= 12 ? QString::fromUtf8(names[month - 1]) : QString();
}

int AgeInYears(const QDate &birthday, const QDate &today)
{
    // A missing birthday counts from 30.12.1899, which gives 124 years in April 2024, so such a
    // visit falls into the columns for 60 and over.
    if (!birthday.isValid())
        return int(std::trunc(double(QDate(1899, 12, 30).daysTo(today)) / 365.25));
    return int(std::trunc(double(birthday.daysTo(today)) / 365.25));
}

// One visit counts in several columns at once. A rural patient of 70 seen in the polyclinic with
// purpose 1 and payment 2 gives 3, 4, 6, 7, 9 and 19, or 4, 5, 7, 8, 10 and 20 on the
// several-doctor form.
QVector<int> F39Columns(const F39Visit &v, bool severalDoctors, const QDate &today)
{
    QVector<int> columns;
    const int age = AgeInYears(v.birthday, today);
    if (v.where != 2) {
        columns << 3;
        // The one-doctor form leaves purpose 5 out of the rural and age columns.
        const bool banded = severalDoctors || v.purpose != 5;
        if (banded && v.locality == QStringLiteral("Сельская"))
            columns << 4;
        if (banded && age <= 17)
            columns << 5;
        if (banded && age >= 60)
            columns << 6;
        // Purpose 5 goes to column 10 with the higher purposes here, while at home it counts in
        // column 12 with the lower ones.
        if (v.purpose < 5) {
            columns << 7;
            if (age <= 17)
                columns << 8;
            if (age >= 60)
                columns << 9;
        } else {
            columns << 10;
        }
    } else {
        columns << 11;
        if (v.purpose <= 5) {
            columns << 12;
            if (age <= 17)
                columns << 13;
            // The bands overlap on purpose of the form: a child of 1 seen at home counts both here
            // and in the column up to 17.
            if (age <= 1)
                columns << 14;
            if (age >= 60)
                columns << 15;
        } else {
            if (age <= 17)
                columns << 16;
            if (age <= 1)
                columns << 17;
        }
    }
    // Payments 1 to 4 take columns 18 to 21. Other values, such as the 5 that paidOnly selects,
    // add no payment column.
    if (v.payment >= 1 && v.payment <= 4)
        columns << 17 + v.payment;
    // The several-doctor form has a code in column 3, which pushes the counted columns one to the
    // right. The shift must come last, after the one-doctor numbers are complete.
    if (severalDoctors)
        for (int &c : columns)
            ++c;
    return columns;
}

StaffKind StaffKindOf(int speciality)
{
    // Tested before the ranges, because 94 and 127 would otherwise pass as physicians and 57 would
    // be neither. Codes 58 to 78 stay Neither and appear in no register.
    if (speciality == 57 || speciality == 94 || speciality == 127)
        return StaffKind::Nurse;
    if (speciality < 57 || speciality >= 79)
        return StaffKind::Physician;
    return StaffKind::Neither;
}

// For a period ending 31.03.2024 and ages 0 to 17 the bounds are 01.04.2006 and 31.03.2024:
// whoever was born a day earlier is already 18. The year is taken from the day after the end, so
// an end of 31.12.2024 gives 01.01.2007.
BirthBounds Form007BirthBounds(const QDate &periodEnd, int lowest, int highest)
{
    const QDate after = periodEnd.addDays(1);
    return {existingDate(after, after.year() - highest - 1), existingDate(periodEnd, periodEnd.year() - lowest)};
}

// The stay is cut to the span from the month's first day to the period's end; an open or later
// leaving date counts as the end. Entering on 05.03 and leaving on 10.03 gives 5 days, or 6 when
// helpKind is above 1, where the day of leaving counts too.
int Form007BedDays(const QDate &enter, const QDate &leave, const QDate &periodStart, const QDate &periodEnd,
                   int helpKind)
{
    const QDate monthStart(periodStart.year(), periodStart.month(), 1);
    const QDate from = enter.isValid() && enter > monthStart ? enter : monthStart;
    const QDate to = leave.isValid() && leave <= periodEnd ? leave : periodEnd;
    return int(from.daysTo(to)) + (helpKind > 1 ? 1 : 0);
}

int HelpKindCode(int itemIndex)
{
    static const int codes[] = {1, 2, 6, 31};
    // An index outside the list, such as -1 for no selection, falls back to 1.
    return itemIndex >= 0 && itemIndex < 4 ? codes[itemIndex] : 1;
}

// ---- VisitRegister ---------------------------------------------------------------

VisitRegister::VisitRegister(TDatamod &datamod, Workbook &book)
    : m_dm(datamod), m_book(book)
{
}

int VisitRegister::ReceptionDepartment() const
{
    const QVariant kod = m_dm.SQLConnection1.scalar(
        QStringLiteral("select KOD from OTDEL where UPPER(NAME) LIKE '%ПРИЕМ%'"));
    // With 0 the "all departments" condition of columnQuery() becomes OTDEL<> 0.
    return isNull(kod) ? 0 : kod.toInt();
}

std::optional<std::pair<int, QString>> VisitRegister::DepartmentByCode(const QString &text) const
{
    bool ok = false;
    const int code = text.trimmed().toInt(&ok);
    // Text that is not wholly a number ends here, so only an int goes on to the lookup and later
    // into the SQL.
    if (!ok)
        return std::nullopt;
    ClientDataSet *departments = m_dm.openedDataSet("cdsOtdel");
    const QVariant name = departments->Lookup(S("KOD"), code, S("NAME"));
    // KOD is looked up by itself to tell a missing department from one whose NAME is null.
    if (isNull(departments->Lookup(S("KOD"), code, S("KOD"))))
        return std::nullopt;
    return std::make_pair(code, ValueText(name));
}

// Besides the visits it refills m_days, where the date at index i belongs to the visit at index i.
// The next call overwrites the dates, so they must be used before another doctor is read.
QVector<F39Visit> VisitRegister::visitsOf(int doctorId, const F39Run &run) const
{
    QString sql = QStringLiteral(
        "select T1.PATIENT_ID, T1.DATE_VISIT, T1.PURPOSE, T1.DOCTOR, T1.PAYMENT, T1.WHERE_SERV_KOD, T2.BIRTHDAY, "
        "T2.LOCALITY_NAME  from VISITS T1 inner join PATIENT T2 on (T2.IDP = T1.PATIENT_ID) where T1.DATE_VISIT "
        "between :P_DATESTART AND :P_DATEFINISH AND T1.DOCTOR=:P_DOCTOR");
    if (run.paidOnly)
        sql += QStringLiteral(" AND T1.PAYMENT=5");
    const QueryResult rows = m_dm.SQLConnection1.query(
        sql, Params{{S("P_DATESTART"), run.start}, {S("P_DATEFINISH"), run.finish}, {S("P_DOCTOR"), doctorId}});
    // Date and visit are kept as a pair until after the sort, so that the two lists built from
    // them stay in step.
    QVector<std::pair<QDate, F39Visit>> visits;
    for (int i = 0; i < int(rows.rows.size()); ++i) {
        F39Visit v;
        v.purpose = rows.value(i, S("PURPOSE")).toInt();
        v.where = rows.value(i, S("WHERE_SERV_KOD")).toInt();
        v.payment = rows.value(i, S("PAYMENT")).toInt();
        v.birthday = rows.value(i, S("BIRTHDAY")).toDate();
        v.locality = rows.value(i, S("LOCALITY_NAME")).toString();
        visits.append({rows.value(i, S("DATE_VISIT")).toDate(), v});
    }
    // The visits' dataset keeps them in date order.
    std::stable_sort(visits.begin(), visits.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QVector<F39Visit> out;
    m_days.clear();
    for (const auto &[date, v] : visits) {
        out.append(v);
        m_days.append(date);
    }
    return out;
}

void VisitRegister::resetBody(int lastHeadRow)
{
    // Column 1 is left alone. The std::max keeps the range valid when the sheet is narrower than
    // column 2.
    if (m_book.LastRow() > lastHeadRow) {
        m_book.SetSelection(lastHeadRow + 1, 2, m_book.LastRow(), std::max(2, m_book.LastCol()));
        m_book.EditClear(sheet::kClearAll);
    }
    m_book.SetSelection(lastHeadRow + 1, 2, lastHeadRow + 1, 2);
}

void VisitRegister::borders(int lastHeadRow, int lastRow, int lastCol)
{
    m_book.SetSelection(lastHeadRow + 1, 2, lastRow, lastCol);
    m_book.SetBorder(-1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0);
    // The selection was only needed to say where the border goes; it returns to the first body
    // cell.
    m_book.SetSelection(lastHeadRow + 1, 2, lastHeadRow + 1, 2);
}

namespace {

// Sums of the body rows into the totals row, and the last column as the
// sum of the visits in the polyclinic and at home on every row.
void totals(Workbook &b, int head, int rows, int firstCounted, int lastCounted, int homeColumn)
{
    // With head 40 and 3 body rows the rows are 41 to 43 and the total stands in 44.
    const int total = head + rows + 1;
    b.SetTextRC(total, 2, QStringLiteral("ВСЕГО:"));
    for (int c = firstCounted; c <= lastCounted; ++c) {
        double sum = 0;
        for (int r = head + 1; r < total; ++r)
            sum += b.NumberRC(r, c);
        b.SetNumberRC(total, c, sum);
    }
    // Runs after the sums and includes the totals row, whose last cell is built from the totals
    // just written.
    for (int r = head + 1; r <= total; ++r)
        b.SetNumberRC(r, lastCounted + 1, b.NumberRC(r, firstCounted) + b.NumberRC(r, homeColumn));
}

void count(Workbook &b, int row, const QVector<int> &columns)
{
    // The cell itself is the counter, so the body must have been emptied by resetBody() before the
    // first visit.
    for (int c : columns)
        b.SetNumberRC(row, c, b.NumberRC(row, c) + 1);
}

} // namespace

bool VisitRegister::BuildOneDoctor(const F39Run &run)
{
    ClientDataSet *doctors = m_dm.openedDataSet("cdsDoctor");
    const auto f = [doctors](const char *name) { return doctors->FieldByName(S(name)).AsString(); };
    // Read before anything is written, so that a doctor without visits leaves the workbook
    // untouched.
    const QVector<F39Visit> visits = visitsOf(doctors->FieldByName(S("F_ID")).AsInteger(), run);
    if (visits.isEmpty())
        return false;
    const int head = run.lastHeadRow;
    m_book.SetTextRC(99, 3, f("F_LAST_NAME") + QLatin1Char(' ') + f("F_FIRST_NAME") + QLatin1Char(' ')
                                + f("F_MIDDLE_NAME"));
    ClientDataSet *professions = m_dm.openedDataSet("cdsProfession");
    const QVariant profession =
        professions->Lookup(S("F_KOD"), doctors->FieldByName(S("F_KOD_PROFESSION")).Value(), S("F_NAME"));
    // An unknown profession leaves the cell as it was.
    if (!isNull(profession))
        m_book.SetTextRC(99, 14, ValueText(profession));
    resetBody(head);
    // Starts at 1 because the list is known not to be empty, which also makes m_days.first()
    // valid.
    int days = 1;
    m_book.SetTextRC(head + 1, 2, DateText(m_days.first()));
    for (int i = 0; i < visits.size(); ++i) {
        // Comparing with the neighbour is enough because the visits are in date order. Visits on
        // 4, 4 and 5 March fill two rows, and the total goes into the third.
        if (i > 0 && m_days[i] != m_days[i - 1]) {
            ++days;
            m_book.SetTextRC(head + days, 2, DateText(m_days[i]));
        }
        count(m_book, head + days, F39Columns(visits[i], false, run.today));
        if (run.progress)
            run.progress(i + 1, int(visits.size()));
    }
    // Columns 3 to 21 are summed, and column 22 becomes column 3 plus column 11, the visits at
    // home.
    totals(m_book, head, days, 3, 21, 11);
    borders(head, head + days + 1, 22);
    return true;
}

bool VisitRegister::BuildSeveralDoctors(const F39Run &run, const QVector<platform::db::Bookmark> &chosen)
{
    const int head = run.lastHeadRow;
    resetBody(head);
    m_book.SetTextRC(98, 9, DateText(run.start) + QStringLiteral(" - ") + DateText(run.finish));
    ClientDataSet *doctors = m_dm.openedDataSet("cdsDoctor");
    QVector<platform::db::Bookmark> marks = chosen;
    // No choice means the whole dataset. Bookmarks are collected first, since the loop below jumps
    // by bookmark and leaves cdsDoctor on another row.
    if (marks.isEmpty())
        for (doctors->First(); !doctors->Eof(); doctors->Next())
            marks.append(doctors->GetBookmark());
    int rows = 0;
    bool anyVisit = false;
    for (int i = 0; i < marks.size(); ++i) {
        // Reported before the checks that skip a doctor, so the progress still reaches its
        // maximum.
        if (run.progress)
            run.progress(i + 1, int(marks.size()));
        // A bookmark may no longer point to a row of the dataset.
        if (!doctors->BookmarkValid(marks[i]))
            continue;
        doctors->GotoBookmark(marks[i]);
        const auto f = [doctors](const char *name) { return doctors->FieldByName(S(name)).AsString(); };
        const int speciality = doctors->FieldByName(S("F_KOD_PROFESSION")).AsInteger();
        if (StaffKindOf(speciality) != (run.nurses ? StaffKind::Nurse : StaffKind::Physician))
            continue;
        const QVector<F39Visit> visits = visitsOf(doctors->FieldByName(S("F_ID")).AsInteger(), run);
        if (visits.isEmpty() && !run.showEmpty)
            continue;
        // Doctors listed through showEmpty do not count, so a table of zeros alone still returns
        // false.
        anyVisit = anyVisit || !visits.isEmpty();
        // The row number grows only for a listed doctor, so skipped ones leave no gaps.
        const int row = head + ++rows;
        m_book.SetTextRC(row, 2, f("F_LAST_NAME") + QLatin1Char(' ') + f("F_FIRST_NAME").left(1)
                                     + QStringLiteral(". ") + f("F_MIDDLE_NAME").left(1) + QLatin1Char('.'));
        m_book.SetNumberRC(row, 3, run.speciality ? speciality : doctors->FieldByName(S("F_KOD")).AsInteger());
        for (const F39Visit &v : visits)
            count(m_book, row, F39Columns(v, true, run.today));
    }
    // The same layout as for one doctor, one column to the right: 4 to 22 summed, home visits in
    // 12, the sum in 23. With no rows a totals line of zeros remains.
    totals(m_book, head, rows, 4, 22, 12);
    borders(head, head + rows + 1, 23);
    return anyVisit;
}

QString VisitRegister::columnQuery(int column, const F007Run &run) const
{
    // The condition is appended with "and", so the cells must hold a query that already has its
    // where clause. An empty result tells the builds to skip the column.
    QString sql = JoinedQueryCells(m_book, column);
    if (sql.isEmpty())
        return {};
    // The department enters as the code found in the book, never as typed.
    if (run.department)
        sql += QStringLiteral(" and (OTDEL= %1)").arg(*run.department);
    else
        sql += QStringLiteral(" and (OTDEL<> %1)").arg(run.receptionDepartment);
    return sql;
}

namespace {

Params form007Params(const F007Run &run)
{
    // P_Dat2 is the day after the finish: 01.04.2024 for a period up to 31.03.2024.
    return Params{{S("P_Dat1"), run.start}, {S("P_Dat2"), run.finish.addDays(1)}, {S("P_HelpKind"), run.helpKind}};
}

void writePeriod(Workbook &b, const F007Run &run)
{
    b.SetTextRC(21, 2, DateText(run.start) + QStringLiteral(" - ") + DateText(run.finish));
    if (run.department)
        b.SetTextRC(21, 3, run.departmentName);
}

// Number and text cells of the body's columns from `firstCol` emptied and
// its rows shown.
void clearBodyColumns(Workbook &b, int head, int firstCol, int lastCol)
{
    for (int r = head + 1; r <= b.LastRow(); ++r) {
        for (int c = firstCol; c <= lastCol; ++c) {
            // Cells of other types stay, and clearing values only keeps the formats.
            const int type = b.TypeRC(r, c);
            if (type == sheet::kTypeNumber || type == sheet::kTypeText)
                b.ClearRange(r, c, r, c, sheet::kClearValues);
        }
        // Build007U() hides rows without data, so a new run has to show them before it decides
        // again.
        b.SetRowHidden(r, false);
    }
}

// A fraction is cut off, 17.9 giving 17; text that is no number raises a conversion error, which
// ends the build.
int ageCell(Workbook &b, int row, int column)
{
    bool ok = false;
    const double value = b.TextRC(row, column).trimmed().toDouble(&ok);
    if (!ok)
        throw platform::db::Error(platform::db::ErrorKind::Conversion,
                                  QStringLiteral("'%1' is not a valid integer value").arg(b.TextRC(row, column)));
    return int(value);
}

} // namespace

void VisitRegister::Build007U(const F007Run &run)
{
    const int head = run.lastHeadRow;
    writePeriod(m_book, run);
    const int lastCol = m_book.LastColForRow(head);
    // An existing body keeps its row names and codes in columns 2 to 5. Otherwise the rows are
    // made from PROFILK: the total with code 0 first, then an empty row, then the profiles from
    // head + 3.
    if (m_book.LastRow() > head) {
        clearBodyColumns(m_book, head, 6, lastCol);
    } else {
        m_book.SetTextRC(head + 1, 2, QStringLiteral("ВСЕГО"));
        m_book.SetNumberRC(head + 1, 3, 0);
        const QueryResult profiles = m_dm.SQLConnection1.query(QStringLiteral("select * from PROFILK"));
        for (int i = 0; i < int(profiles.rows.size()); ++i) {
            m_book.SetTextRC(head + 3 + i, 2, ValueText(profiles.value(i, S("NAME"))));
            m_book.SetNumberRC(head + 3 + i, 3, profiles.value(i, S("KOD")).toDouble());
        }
    }
    for (int c = 6; c <= lastCol; ++c) {
        QString sql = columnQuery(c, run);
        if (sql.isEmpty())
            continue;
        const bool lowerBlank = m_book.TextRC(31, c).trimmed().isEmpty();
        const bool upperBlank = m_book.TextRC(32, c).trimmed().isEmpty();
        // Rows 31 and 32 hold the column's lowest and highest age. Both blank means no age
        // condition; a single blank one is filled in the book with 0 or 150.
        if (!lowerBlank || !upperBlank) {
            if (lowerBlank)
                m_book.SetTextRC(31, c, QStringLiteral("0"));
            if (upperBlank)
                m_book.SetTextRC(32, c, QStringLiteral("150"));
            const BirthBounds bounds = Form007BirthBounds(run.finish, ageCell(m_book, 31, c), ageCell(m_book, 32, c));
            // Cell (31, 3) supplies the expression that is compared with the two birth dates.
            sql += QStringLiteral("and(") + m_book.TextRC(31, 3) + QStringLiteral(" between '") + bounds.oldest
                + QStringLiteral("' AND '") + bounds.youngest + QStringLiteral("')");
        }
        const QueryResult stays = m_dm.SQLConnection1.query(sql, form007Params(run));
        if (run.progress)
            run.progress(c - 5, std::max(1, lastCol - 5));
        // Row 37 decides what the column shows: the sum of bed days, or else the number of stays.
        const bool bedDays = m_book.TextRC(37, c).trimmed() == QLatin1String("bed_days");
        const int bedType = stays.indexOf(S("BED_TYPE"));
        for (int r = head + 1; r <= m_book.LastRow(); ++r) {
            const QString kind = m_book.TextRC(r, 3).trimmed();
            if (kind.isEmpty())
                continue;
            const bool totalsRow = m_book.TypeRC(r, 3) == sheet::kTypeNumber && m_book.NumberRC(r, 3) == 0;
            // Takes all stays of the query, including those whose bed type has no row in the
            // table.
            if (totalsRow && !bedDays) {
                m_book.SetNumberRC(r, c, stays.rows.size());
                continue;
            }
            const double wanted = kind.toDouble();
            QVector<int> matching;
            // A result without BED_TYPE, or a stay where it is null, matches no profile row.
            for (int i = 0; i < int(stays.rows.size()); ++i)
                if (bedType >= 0 && !isNull(stays.rows[i][bedType]) && stays.rows[i][bedType].toDouble() == wanted)
                    matching.append(i);
            if (!bedDays) {
                // For a bed-days column the row with code 0 is not written by this step.
                m_book.SetNumberRC(r, c, matching.size());
            } else if (kind != QLatin1String("0")) {
                int days = 0;
                for (int i : matching)
                    days += Form007BedDays(stays.value(i, S("DATE_ENTER")).toDate(),
                                           stays.value(i, S("DATE_LEAVE_OUT")).toDate(), run.start, run.finish,
                                           stays.value(i, S("HELPKIND")).toInt());
                m_book.SetNumberRC(r, c, days);
            }
        }
    }
    // Rows without a positive number are hidden; row 38 carries the
    // template's finishing cells.
    for (int r = head + 1; r <= m_book.LastRow(); ++r) {
        bool data = false;
        for (int c = 6; c <= lastCol; ++c) {
            // Looks at the cell before row 38 is copied over it, so what the copy brings into this
            // cell does not count as data.
            if (m_book.TypeRC(r, c) == sheet::kTypeNumber && m_book.NumberRC(r, c) > 0)
                data = true;
            if (!m_book.TextRC(38, c).isEmpty() || !m_book.FormulaRC(38, c).isEmpty())
                m_book.CopyRange(r, c, r, c, nullptr, 0, 38, c, 38, c);
        }
        if (!data)
            m_book.SetRowHidden(r, true);
    }
}

void VisitRegister::Build007P(const F007Run &run)
{
    const int head = run.lastHeadRow;
    writePeriod(m_book, run);
    const int lastCol = m_book.LastColForRow(head);
    // Cleared from column 2, as this form has no fixed row names: its columns are separate patient
    // lists.
    clearBodyColumns(m_book, head, 2, lastCol);
    for (int c = 2; c <= lastCol; ++c) {
        const QString sql = columnQuery(c, run);
        if (sql.isEmpty())
            continue;
        const QueryResult patients = m_dm.SQLConnection1.query(sql, form007Params(run));
        if (run.progress)
            run.progress(c - 1, std::max(1, lastCol - 1));
        // Lists start right under the head and may differ in length, so cells side by side in a
        // row are unrelated patients.
        for (int i = 0; i < int(patients.rows.size()); ++i) {
            const QString first = patients.value(i, S("FIRST_NAME")).toString();
            const QString middle = patients.value(i, S("MIDDLE_NAME")).toString();
            // Gives "Сидоров А.С", without a final point. An empty first or middle name just
            // leaves its letter out.
            m_book.SetTextRC(head + 1 + i, c, patients.value(i, S("LAST_NAME")).toString() + QLatin1Char(' ')
                                                  + first.left(1).toUpper() + QLatin1Char('.')
                                                  + middle.left(1).toUpper());
        }
    }
}

} // namespace statforms
