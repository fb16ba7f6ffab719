/*
 * Gives the morbidity fillers their shared cell access, query pieces and stops. A filler reads its
 * control cells, joins them into SQL text with the conditions built here, runs the query through
 * count or eachRow and puts the results into the body with add. Cell access goes through m_sheet,
 * so useSheet comes before work on another sheet. A failure shows its box and then leaves the
 * filler as a MorbidityStop that carries the outcome.
 */
#include "reports/MorbidityFrame.h"

#include "platform/db/Params.h"
#include "reports/ReportTable.h"

#include <algorithm>

namespace sheet = platform::sheet;
namespace ui = platform::ui;

namespace reports {

QString SqlStringLiteral(const QString &text)
{
    // An inner quote is doubled so that it does not end the literal: D'Or becomes 'D''Or'.
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// ---- result rows ----------------------------------------------------------------

int ResultRow::index(const QString &upperName) const
{
    // eachRow stores the keys in upper case, so a lower-case name finds nothing and gives -1.
    const auto it = columns.find(upperName);
    return it == columns.end() ? -1 : it->second;
}

QVariant ResultRow::value(int i) const
{
    // The range check also takes in the -1 of index: a missing column reads as null, which number
    // turns into 0 and text into an empty string.
    return i >= 0 && i < values.size() ? values.at(i) : QVariant();
}

double ResultRow::number(int i) const
{
    const QVariant v = value(i);
    if (v.userType() == qMetaTypeId<platform::db::Numeric>())
        return v.value<platform::db::Numeric>().toDouble();
    return v.toDouble();
}

QString ResultRow::text(int i) const
{
    const QVariant v = value(i);
    if (v.userType() == qMetaTypeId<platform::db::Numeric>())
        return v.value<platform::db::Numeric>().toString(QLatin1Char(','));
    if (v.userType() == QMetaType::QDate)
        return MorbidityDate(v.toDate());
    return v.toString();
}

// ---- the frame ------------------------------------------------------------------

QString MorbidityFrame::text(int r, int c) const { return m_book.TextSRC(m_sheet, r, c); }
double MorbidityFrame::number(int r, int c) const { return m_book.NumberSRC(m_sheet, r, c); }
bool MorbidityFrame::formula(int r, int c) const { return m_book.TypeSRC(m_sheet, r, c) < 0; }

void MorbidityFrame::add(int r, int c, double amount)
{
    // Adds to what the cell holds, so several queries can feed one cell; counts of an earlier fill
    // must be cleared first or they stay in the sum.
    m_book.SetNumberSRC(m_sheet, r, c, m_book.NumberSRC(m_sheet, r, c) + amount);
}

int MorbidityFrame::firstBodyRow() const { return LastHeadRow + 1; }
// With LastHeadRow 40 and a last used row of 12 this gives 40, so bodyRows is 0 and not negative.
int MorbidityFrame::lastBodyRow() const { return std::max(int(LastHeadRow), m_book.LastRow()); }
int MorbidityFrame::bodyRows() const { return lastBodyRow() - LastHeadRow; }
int MorbidityFrame::lastHeadCol() const { return m_book.LastColForRow(LastHeadRow); }

void MorbidityFrame::useSheet(int s)
{
    // LastRow and LastColForRow take no sheet argument, so the workbook's own sheet moves together
    // with m_sheet.
    m_sheet = s;
    m_book.SetSheet(s);
    SelectCurrentOnly(m_book);
}

void MorbidityFrame::progress(int position, int maximum) const
{
    if (m_run.progress)
        m_run.progress(position, maximum);
}

void MorbidityFrame::tell(const QString &text) const
{
    if (m_run.tell)
        m_run.tell(ui::informationBox(text));
}

void MorbidityFrame::stop(const QString &message, MorbidityOutcome outcome) const
{
    tell(message);
    // The exception carries no text, which is why the box is shown before it.
    throw MorbidityStop{outcome};
}

void MorbidityFrame::showQueryError(const platform::db::Error &e) const
{
    progress(0, 1);
    ui::Message m;
    m.caption = QStringLiteral("Обработка запроса");
    m.text = QStringLiteral("Ошибка в тексте SQL:  ") + e.message();
    m.icon = ui::MessageIcon::Error;
    if (m_run.tell)
        m_run.tell(m);
}

void MorbidityFrame::queryFailed(const platform::db::Error &e) const
{
    showQueryError(e);
    throw MorbidityStop{};
}

void MorbidityFrame::clearCells(int r1, int r2, int firstCol, int lastCol)
{
    for (int r = r1; r <= r2; ++r)
        for (int c = firstCol; c <= lastCol; ++c) {
            // Formula cells have a negative type and match neither constant; clearing the range in
            // one call would take them too.
            const int type = m_book.TypeSRC(m_sheet, r, c);
            if (type == sheet::kTypeNumber || type == sheet::kTypeText)
                m_book.ClearRange(r, c, r, c, sheet::kClearValues);
        }
}

void MorbidityFrame::clearBody(int firstCol, int firstRow)
{
    clearCells(firstRow > 0 ? firstRow : firstBodyRow(), lastBodyRow(), firstCol, lastHeadCol());
}

QString MorbidityFrame::joined(int c) const
{
    QString out;
    // The pieces are joined without a separator, so a space between two SQL words has to stand at
    // the end or start of a cell that is not blank.
    for (int r = 22; r <= 29; ++r)
        if (!trimmed(r, c).isEmpty())
            out += text(r, c);
    return out;
}

QString MorbidityFrame::hospitalCondition() const
{
    // With 5 in (9,3) and 2 in (14,3) the result is " and (T2.HOSPITAL_KOD=5)"; the query must
    // then have the alias T2.
    if (number(9, 3) > 0 && qRound(number(14, 3)) == 2)
        return QStringLiteral(" and (T2.HOSPITAL_KOD=") + text(9, 3) + QLatin1Char(')');
    return {};
}

QString MorbidityFrame::periodCondition(const QString &column) const
{
    return QStringLiteral("AND(") + column + QStringLiteral(" between '") + MorbidityDate(m_run.start)
           + QStringLiteral("' AND '") + MorbidityDate(m_run.finish) + QStringLiteral("')");
}

// A whole number of an age cell; a clear stop naming the cell otherwise.
int MorbidityFrame::age(int r, int c) const
{
    bool ok = false;
    // An empty cell or "12.5" fails toInt and stops the run.
    const int value = trimmed(r, c).toInt(&ok);
    if (!ok)
        stop(QStringLiteral("В ячейке (%1, %2) листа %3 должно быть целое число лет или месяцев: «%4»")
                 .arg(r).arg(c).arg(m_sheet).arg(text(r, c)));
    return value;
}

BirthWindow MorbidityFrame::yearsWindow(int c)
{
    // The defaults go into the sheet itself, so noAgeCells is false for this column from here on.
    if (trimmed(31, c).isEmpty())
        m_book.SetTextSRC(m_sheet, 31, c, QStringLiteral("0"));
    if (trimmed(32, c).isEmpty())
        m_book.SetTextSRC(m_sheet, 32, c, QStringLiteral("150"));
    return AgeWindowInYears(m_run.finish, age(31, c), age(32, c));
}

QString MorbidityFrame::ageCondition(const QString &opening, const QString &earliest, const QString &latest) const
{
    return opening + text(31, 3) + QStringLiteral(" between '") + earliest + QStringLiteral("' AND '") + latest
           + QStringLiteral("')");
}

QVector<IcdInterval> MorbidityFrame::intervals(int r, const QString &cellText) const
{
    const QVector<IcdInterval> list = IcdIntervals(cellText);
    if (list.size() > kMaxIntervalsInRow)
        stop(QStringLiteral("В строке %1 задано интервалов кодов МКБ: %2, а допускается не более %3")
                 .arg(r).arg(list.size()).arg(kMaxIntervalsInRow));
    return list;
}

QList<int> MorbidityFrame::clinicSheets() const
{
    const int n = m_book.NumSheets();
    // With six sheets this gives 1 to 4, leaving out the last two; with three or fewer the current
    // sheet is filled even when allClinics is set.
    if (n > 3 && m_run.allClinics) {
        QList<int> all;
        for (int s = 1; s <= n - 2; ++s)
            all << s;
        return all;
    }
    return {m_book.Sheet()};
}

double MorbidityFrame::count(platform::db::Statement &st, const platform::db::Params &params)
{
    platform::db::Row row;
    try {
        st.execute(params);
        const bool got = st.fetch(row);
        // Without a COUNTR column the first column is read.
        int column = 0;
        const auto &columns = st.columns();
        for (int i = 0; i < columns.size(); ++i)
            if (columns[i].name.compare(QLatin1String("COUNTR"), Qt::CaseInsensitive) == 0)
                column = i;
        st.close();
        return got && column < row.size() ? row.at(column).toLongLong() : 0;
    } catch (const platform::db::Error &e) {
        st.close();
        queryFailed(e);
    }
}

} // namespace reports
