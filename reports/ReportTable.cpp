// The workbook contract: a new table, the layout cell, the settings and the
// sheet sets.
#include "reports/ReportTable.h"

#include "core/qelCommon.h"
#include "platform/sheet/Workbook.h"

#include <algorithm>

using platform::sheet::Workbook;

namespace reports {

QString CurrentTableCode;
qint16 TitleRowCount = 1;
qint16 HeadRowCount = 1;
// Kept equal to FirstHeadRow + HeadRowCount - 1, so one head row gives 100 and the body starts at
// 101.
qint16 LastHeadRow = FirstHeadRow;
int CurrentRow = 1;
int CurrentCol = 1;
int RecalcOrder = 1;
int RowTotalsPlacement = 1;
int ColumnTotalsPlacement = 2;
bool CollectLevels = false;
int ControlConditionMode = 0;
bool ControlCheckRunning = false;

// With SideColumnCount at 2 these offsets come to 15, 23 and 24.
int LevelColumn() { return SideColumnCount + 13; }
int RowFormulaColumn() { return SideColumnCount + 21; }
int RowConditionColumn() { return SideColumnCount + 22; }

// Both service sheets are counted from the end, so their numbers change whenever a sheet is added
// or removed; ask again after such a change.
int RowServiceSheet(const Workbook &book) { return book.NumSheets() - 1; }
int ColServiceSheet(const Workbook &book) { return book.NumSheets(); }
// A book of five sheets has three instances; with fewer than two sheets the clamp gives 0, and
// Instances then returns an empty list.
int InstanceCount(const Workbook &book) { return std::max(0, book.NumSheets() - 2); }

QList<int> AllSheets(const Workbook &book)
{
    QList<int> out;
    for (int s = 1; s <= book.NumSheets(); ++s)
        out << s;
    return out;
}
// With five sheets this gives 1, 2, 3, 4, while ColumnSheets gives 1, 2, 3, 5: the instances plus
// the one service sheet of that direction.
QList<int> RowSheets(const Workbook &book)
{
    QList<int> out = AllSheets(book);
    out.removeAll(ColServiceSheet(book));
    return out;
}
QList<int> ColumnSheets(const Workbook &book)
{
    QList<int> out = AllSheets(book);
    out.removeAll(RowServiceSheet(book));
    return out;
}
QList<int> Instances(const Workbook &book)
{
    QList<int> out;
    for (int s = 1; s <= InstanceCount(book); ++s)
        out << s;
    return out;
}

void SelectSheets(Workbook &book, const QList<int> &sheets)
{
    // The current sheet is moved first so that it belongs to the new selection. An empty list
    // leaves it where it is, and the loop then deselects every sheet.
    if (!sheets.contains(book.Sheet()) && !sheets.isEmpty())
        book.SetSheet(sheets.first());
    for (int s = 1; s <= book.NumSheets(); ++s)
        book.SetSheetSelected(s, sheets.contains(s));
}

void SelectCurrentOnly(Workbook &book)
{
    for (int s = 1; s <= book.NumSheets(); ++s)
        book.SetSheetSelected(s, s == book.Sheet());
}

// Pads the title count to six characters so the head count begins at index 6, where ReadLayout
// looks for it: (1, 1) gives "1", five spaces, "1", four spaces. Padding never shortens, and the
// title count is read from five characters.
QString LayoutText(int titleRows, int headRows)
{
    return QString::number(titleRows).leftJustified(6, QLatin1Char(' '))
        + QString::number(headRows).leftJustified(5, QLatin1Char(' '));
}

bool ReadLayout(Workbook &book, QString *error)
{
    const QString a1 = book.TextSRC(1, 1, 1);
    bool okTitle = false, okHead = false;
    const int title = a1.mid(0, 5).trimmed().toInt(&okTitle);
    const int head = a1.mid(6, 5).trimmed().toInt(&okHead);
    // Both halves are parsed before any global is assigned, so a bad cell leaves all three layout
    // values as they were. When both halves fail, the message quotes the title half.
    if (!okTitle || !okHead) {
        if (error)
            *error = QStringLiteral("'%1' is not a valid integer value")
                         .arg(okTitle ? a1.mid(6, 5).trimmed() : a1.mid(0, 5).trimmed());
        return false;
    }
    TitleRowCount = qint16(title);
    HeadRowCount = qint16(head);
    // Three head rows give 100 + 3 - 1 = 102.
    LastHeadRow = qint16(FirstHeadRow + HeadRowCount - 1);
    return true;
}

void InitNewTable(Workbook &book)
{
    book.Reset();
    book.SetNumSheets(3);
    book.SetSheetName(2, QString());
    book.SetSheetName(3, QStringLiteral(" "));
    book.SetShowZeroValues(false);
    book.SetDefaultFont(QStringLiteral("Times New Roman"), 10);
    book.SetDefaultFontCharSet(204);
    book.SetShowRowHeading(true);
    book.SetShowColHeading(true);
    book.SetFixedRows(0);
    book.SetFixedCols(0);

    book.SetSheet(1);
    // All three sheets are selected while the shared layout is written; SelectCurrentOnly narrows
    // this before each service sheet gets its own content.
    SelectSheets(book, {1, 2, 3});
    book.SetColWidth(2, 2, 7168);
    book.SetSelection(91, 2, 100, 3);
    book.SetFont(QStringLiteral("Times New Roman"), 10, false, false, false, false, 0, false, false);
    book.SetAlignment(platform::sheet::kAlignLeft, true, platform::sheet::kAlignBottom, 0);
    book.SetRowText(100, QStringLiteral("---"));
    // The layout cell and the three globals are set together, so a later ReadLayout returns the
    // same values. LastHeadRow must be right before the head rows are hidden on sheet 2.
    book.SetTextRC(1, 1, LayoutText(1, 1));
    TitleRowCount = 1;
    HeadRowCount = 1;
    LastHeadRow = FirstHeadRow;
    book.SetRowHidden(1, 98, true);
    book.SetColHidden(1, true);

    // Works on the current sheet and leaves row 91 selected. The font goes to column B alone, the
    // fill runs on to column fillTo.
    const auto serviceTitle = [&](int fillTo) {
        book.SetRowHidden(91, false);
        book.SetSelection(91, 2, 91, 2);
        book.SetFont(QStringLiteral("Times New Roman"), 12, true, true, false, false, 0xFF0000, false, false);
        book.SetRowHeight(91, 91, 512);
        book.SetSelection(91, 2, 91, fillTo);
        book.SetPattern(1, 0xFFFF, 0xFFFF);
    };
    // Row service sheet: settings, the hidden-row heading.
    book.SetSheet(2);
    SelectCurrentOnly(book);
    // Entry i goes to row 2 + i, so the 1, 1, 2 land in rows 8, 9 and 10. They must agree with the
    // globals set at the end and with the defaults in ReadSettings.
    const double settings[] = {0, 0, 0, 0, 0, 0, 1, 1, 2, 0};
    for (int i = 0; i < 10; ++i)
        book.SetNumberRC(2 + i, 1, settings[i]);
    book.SetRowHidden(FirstHeadRow, LastHeadRow, true);
    book.SetColWidth(3, 22, 3072);
    serviceTitle(3);
    book.SetSelection(99, 2, 99, 22);
    book.SetPattern(1, 0xC0C0C0, 0xC0C0C0);
    book.SetFont(QStringLiteral("Times New Roman"), 10, true, false, false, false, 0, false, false);
    // Double height makes room for the two-line caption.
    book.SetRowHeight(99, 99, book.DefaultRowHeight() * 2);
    book.SetBorder(2, 2, 2, 2, 2, 0, -1, -1, -1, -1, -1);
    book.SetTextRC(99, 3, QStringLiteral("Скрытые\r\nстроки"));
    // Column service sheet: the hidden-column heading.
    book.SetSheet(3);
    SelectCurrentOnly(book);
    serviceTitle(22);
    book.SetSelection(101, 2, 121, 2);
    book.SetPattern(1, 0xC0C0C0, 0xC0C0C0);
    book.SetFont(QStringLiteral("Times New Roman"), 10, true, false, false, false, 0, false, false);
    book.SetBorder(2, 2, 2, 2, 2, 0, -1, -1, -1, -1, -1);
    book.SetTextRC(101, 2, QStringLiteral("Скрытые колонки"));

    book.SetSheet(1);
    SelectCurrentOnly(book);
    RecalcOrder = 1;
    RowTotalsPlacement = 1;
    ColumnTotalsPlacement = 2;
    // C101 is the first body cell under a single head row; it is selected only if neither its row
    // nor its column is hidden.
    if (!book.RowHidden(101) && !book.ColHidden(3))
        book.SetSelection(101, 3, 101, 3);
}

// Changes the cell only: RecalcOrder and the placements keep their old values until they are
// assigned or ReadSettings runs.
void WriteSetting(Workbook &book, int row, double value)
{
    book.SetNumberSRC(RowServiceSheet(book), row, 1, value);
}

TableSettings ReadSettings(Workbook &book)
{
    TableSettings s;
    const int sheet = RowServiceSheet(book);
    // A book with fewer than two sheets has no row service sheet; the defaults are returned and
    // the globals stay untouched.
    if (sheet < 1)
        return s;
    const auto at = [&](int row) { return book.NumberSRC(sheet, row, 1); };
    s.editBar = at(11) > 0;
    // A missing order is also stored in the workbook, whereas the placements below fall back to 1
    // and 2 in memory only.
    if (at(8) > 0) {
        RecalcOrder = int(at(8));
    } else {
        WriteSetting(book, 8, 1);
        RecalcOrder = 1;
    }
    RowTotalsPlacement = at(9) > 0 ? int(at(9)) : 1;
    ColumnTotalsPlacement = at(10) > 0 ? int(at(10)) : 2;
    // These switches count any nonzero value as on, while editBar needs one above 0: -1 turns on
    // showZeros but not editBar.
    s.showZeros = at(2) != 0;
    s.hideEmptyRows = at(4) != 0;
    s.hideEmptyCols = at(5) != 0;
    s.hideMarkedRows = at(6) != 0;
    s.hideMarkedCols = at(7) != 0;
    return s;
}

} // namespace reports
