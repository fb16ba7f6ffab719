// Control conditions: each condition goes on its range as the control's
// validation rule for the length of one test, and a refused rewrite of a
// cell's own entry is a finding.
#include "reports/ReportTable.h"

#include "core/qelCommon.h"
#include "platform/sheet/Workbook.h"

#include <QDate>

#include <algorithm>

using platform::sheet::Workbook;

namespace reports {

namespace {

QString today() { return QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")); }

QString header(const QString &caption)
{
    return QStringLiteral("Таблица \"%1\"     %2").arg(caption, today());
}

} // namespace

// Counts the flagged columns right of the side columns and steps past that many, so it relies on
// them standing together at the left. With two flagged columns the result is SideColumnCount + 3.
int FirstDataColumn(const Workbook &book)
{
    const int cs = ColServiceSheet(book);
    int fixed = 0;
    for (int c = SideColumnCount + 1; c <= book.LastCol(); ++c)
        if (book.NumberSRC(cs, 1, c) != 0)
            ++fixed;
    return SideColumnCount + 1 + fixed;
}

// Makes two passes over the body, first with the column conditions and then with the row
// conditions, so a cell that breaks both is reported twice. Columns flagged in row 1 of the column
// service sheet are tested in neither pass.
ControlFindings CheckControlConditions(Workbook &book, const QString &windowCaption)
{
    ControlFindings out;
    const int s = book.Sheet();
    const int rs = RowServiceSheet(book), cs = ColServiceSheet(book);
    SelectCurrentOnly(book);
    const int keepRow = CurrentRow, keepCol = CurrentCol;
    const int lastRow = book.LastRow(), lastCol = book.LastCol();
    const int firstBody = LastHeadRow + 1;
    // Blank body cells become the number 0 before the tests, flagged columns included, and these
    // zeros stay in the sheet after the check.
    for (int c = SideColumnCount + 1; c <= lastCol; ++c)
        for (int r = firstBody; r <= lastRow; ++r)
            if (book.TextRC(r, c).trimmed().isEmpty())
                book.SetNumberRC(r, c, 0);
    CurrentRow = keepRow;
    CurrentCol = keepCol;
    const int firstData = FirstDataColumn(book);
    const int headCols = book.LastColForRow(LastHeadRow);
    const auto fixed = [&](int c) { return book.NumberSRC(cs, 1, c) != 0; };

    // A global flag that stays up for both passes. A new early return below would have to lower it
    // again.
    ControlCheckRunning = true;
    QString heading;
    for (int r = FirstTitleRow; r < FirstHeadRow; ++r) {
        if (book.RowHidden(r))
            continue;
        for (int c = SideColumnCount; c <= SideColumnCount + 5; ++c)
            heading += QLatin1Char(' ') + book.TextRC(r, c).trimmed();
    }
    // Every title cell adds a space even when it is blank, so emptiness shows only after trimming.
    if (heading.trimmed().isEmpty())
        heading = book.SheetName(s);

    // Needs the rule already in place on the cell. It selects the cell first because the address
    // in the report and the removal of the rule both go by the selection.
    const auto test = [&](int r, int c) {
        book.SetSelection(r, c, r, c);
        const QString entry = book.EntryRC(r, c);
        if (!book.SetEntryRC(r, c, entry)) {
            ++out.errors;
            const QString rule = book.ValidationRuleRC(r, c);
            const QString message = book.ValidationTextRC(r, c);
            const QString address = book.Selection().remove(QLatin1Char('$'));
            // The heading is written with the first finding only, so the text stays empty when no
            // cell fails.
            if (out.errors == 1)
                out.text = header(windowCaption) + QStringLiteral("\r\nСтраница \"%1\"\r\n\r\n").arg(heading);
            out.text += QStringLiteral("Ячейка ") + address + QStringLiteral(" со значением ")
                + book.FormattedTextRC(r, c) + QStringLiteral(" и условием ") + rule + QStringLiteral("\r\n");
            if (!message.trimmed().isEmpty())
                out.text += QStringLiteral("   ") + message + QStringLiteral("\r\n");
        }
        // Removed only after the rule and its message were read for the report. If it stayed, a
        // column's rule would still be in force when the row pass rewrites the cell.
        book.SetValidationRule(QString(), QString());
    };

    for (int c = SideColumnCount + 1; c <= headCols; ++c) {
        if (fixed(c))
            continue;
        // The condition of a column stands 22 rows below the last head row of the service sheet,
        // its message one row further down.
        const QString condition = book.TextSRC(cs, LastHeadRow + 22, c).trimmed();
        if (!condition.isEmpty() && lastRow >= firstBody) {
            book.SetSelection(firstBody, c, lastRow, c);
            book.SetValidationRule(condition, book.TextSRC(cs, LastHeadRow + 23, c));
        }
        // Cells are tested even where the column has no condition, which also strips any rule they
        // already carried.
        for (int r = firstBody; r <= lastRow; ++r)
            test(r, c);
    }
    // The row pass takes the condition from the row service sheet and its message from the next
    // column there. The range starts at the first data column, so the rule does not touch the
    // leading flagged ones.
    for (int r = firstBody; r <= lastRow; ++r) {
        const QString condition = book.TextSRC(rs, r, RowConditionColumn()).trimmed();
        if (!condition.isEmpty() && headCols >= firstData) {
            book.SetSelection(r, firstData, r, headCols);
            book.SetValidationRule(condition, book.TextSRC(rs, r, RowConditionColumn() + 1));
        }
        for (int c = SideColumnCount + 1; c <= headCols; ++c)
            if (!fixed(c))
                test(r, c);
    }
    ControlCheckRunning = false;
    return out;
}

// Lists the conditions without testing a cell, columns first and then rows. Flagged columns are
// listed too, although the check skips them. The text is empty when there are no conditions.
QString ListControlConditions(Workbook &book, const QString &windowCaption)
{
    const int rs = RowServiceSheet(book), cs = ColServiceSheet(book);
    QString text;
    bool any = false;
    const auto add = [&](const QString &condition, const QString &message, bool column) {
        if (!any)
            text = header(windowCaption) + (column ? QStringLiteral("\r\n\r\n") : QStringLiteral("\r\n"));
        any = true;
        text += QStringLiteral("     ") + condition + QStringLiteral("\r\n") + QString(13, QLatin1Char(' ')) + message
            + QStringLiteral("\r\n");
    };
    for (int c = SideColumnCount + 1; c <= book.LastColForRow(LastHeadRow); ++c) {
        const QString condition = book.TextSRC(cs, LastHeadRow + 22, c).trimmed();
        if (!condition.isEmpty())
            add(condition, book.TextSRC(cs, LastHeadRow + 23, c).trimmed(), true);
    }
    for (int r = LastHeadRow + 1; r <= book.LastRow(); ++r) {
        const QString condition = book.TextSRC(rs, r, RowConditionColumn()).trimmed();
        if (!condition.isEmpty())
            add(condition, book.TextSRC(rs, r, RowConditionColumn() + 1).trimmed(), false);
    }
    return text;
}

// Works from the active cell down to the last row and overwrites what the column held. "А" and "Б"
// in the next two columns give "А, Б", and two blank cells still give the comma.
void JoinZamTexts(Workbook &book)
{
    const int col = book.ActiveCol();
    for (int r = book.ActiveRow(); r <= book.LastRow(); ++r)
        book.SetTextRC(r, col, book.TextRC(r, col + 1) + QStringLiteral(", ") + book.TextRC(r, col + 2));
}

} // namespace reports
