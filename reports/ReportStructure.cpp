// Structure editing of a report table: every change reaches its sheet set
// (row sheets, column sheets, all sheets) one sheet at a time, and only the
// current sheet is left selected.
#include "reports/ReportTable.h"

#include "core/qelCommon.h"
#include "platform/sheet/Workbook.h"

#include <algorithm>

using platform::sheet::Workbook;
namespace sheet = platform::sheet;

namespace reports {

namespace {

// Runs `work` on each of `sheets` as the one selected sheet, then makes
// `current` current again.
template <class Work>
void onSheets(Workbook &book, const QList<int> &sheets, Work work)
{
    // The sheet number and selection are saved because the loop overwrites both. `work` must not
    // add or remove sheets, or the saved number would bring back a different one; InsertSheet and
    // DeleteSheets therefore do without this helper.
    const int current = book.Sheet();
    const int r1 = book.SelStartRow(), c1 = book.SelStartCol(), r2 = book.SelEndRow(), c2 = book.SelEndCol();
    for (int s : sheets) {
        // `work` can use the calls that take no sheet number, since they act on the current sheet.
        book.SetSheet(s);
        SelectCurrentOnly(book);
        work(s);
    }
    book.SetSheet(current);
    SelectCurrentOnly(book);
    book.SetSelection(r1, c1, r2, c2);
}

// At least 2, so that ranges starting in column 1 or 2 stay valid on a nearly empty sheet. The
// result belongs to the current sheet, so inside onSheets it is worked out anew for each one.
int lastColumn(const Workbook &book) { return std::max(2, book.LastCol()); }

// The number of text lines is kept in row 3, column 1 of the column service sheet. The shown text
// block runs from row 21 to row 21 + count.
int textCount(const Workbook &book) { return int(book.NumberSRC(ColServiceSheet(book), 3, 1)); }

// Stores the title and head row counts in cell (1, 1) of the sheets. Call it after changing the
// counters, since it writes their current values.
void writeLayoutEverywhere(Workbook &book)
{
    for (int s : AllSheets(book))
        book.SetTextSRC(s, 1, 1, LayoutText(TitleRowCount, HeadRowCount));
}

} // namespace

// Columns 1 and 2 edit rows, and the row's zone (text, title, head or body) decides how; any other
// column inserts a single column. `changed` stays false when the row is in none of the zones or a
// limit is reached.
StructureResult InsertAtSelection(Workbook &book)
{
    StructureResult result;
    const int row = book.SelStartRow(), col = book.SelStartCol(), endRow = book.SelEndRow();
    if (col <= 2) {
        if (row >= 21 && row <= 90) {
            const int count = textCount(book);
            if (count >= kMaxTextLines)
                return result;
            // Opens a gap at `row` by moving the rest of the block down. With count 2 and row 22,
            // rows 22 to 23 move to 23 to 24, then row 24 is shown and the count becomes 3. Below
            // the block there is nothing to move.
            onSheets(book, RowSheets(book), [&](int) {
                if (row <= 21 + count)
                    book.MoveRange(row, 2, 21 + count, lastColumn(book), 1, 0);
            });
            book.SetNumberSRC(ColServiceSheet(book), 3, 1, count + 1);
            onSheets(book, RowSheets(book), [&](int) { book.SetRowHidden(21 + count + 1, false); });
            result.changed = true;
        } else if (row >= FirstTitleRow && row < FirstHeadRow) {
            // The title grows upwards into hidden spare rows, so the head keeps its place. If the
            // very first title row is already shown, there is no spare row left.
            int firstShown = FirstTitleRow;
            while (firstShown < row && book.RowHidden(firstShown))
                ++firstShown;
            if (firstShown == FirstTitleRow) {
                result.box = platform::ui::informationBox(QStringLiteral("В заголовке не может быть больше 9 строк"));
                return result;
            }
            // Shows the spare row above the title and moves the lines above `row` up into it. That
            // frees row - 1 for the new line, which is why the selection goes there afterwards.
            onSheets(book, RowSheets(book), [&](int) {
                book.SetRowHidden(firstShown - 1, false);
                if (row > firstShown)
                    book.MoveRange(firstShown, 1, row - 1, lastColumn(book), -1, 0);
            });
            ++TitleRowCount;
            writeLayoutEverywhere(book);
            book.SetSelection(row - 1, col, row - 1, col);
            result.changed = true;
        } else if (row >= FirstHeadRow && row <= LastHeadRow) {
            // A head row goes into the column service sheet too: its column marks are read at
            // LastHeadRow + 1 and must move down together with the head.
            onSheets(book, AllSheets(book), [&](int) {
                book.InsertRange(row, 1, row, 1, sheet::kShiftRows);
                book.SetRowText(row, QStringLiteral("---"));
            });
            ++HeadRowCount;
            ++LastHeadRow;
            writeLayoutEverywhere(book);
            result.changed = true;
        } else if (row > LastHeadRow) {
            // Inserts as many body rows as are selected. Formats are cleared only for rows placed
            // directly below the head.
            onSheets(book, RowSheets(book), [&](int) {
                book.InsertRange(row, 1, endRow, 1, sheet::kShiftRows);
                if (row == LastHeadRow + 1)
                    book.ClearRange(row, 1, endRow, book.MaxCol(), sheet::kClearFormats);
            });
            result.changed = true;
        }
        return result;
    }
    // A body column: the instances and the column service sheet, below the title.
    const int width = book.ColWidth(col);
    const int current = book.Sheet();
    onSheets(book, ColumnSheets(book), [&](int) {
        // Starts at the head, so text and title rows do not shift. The max keeps the range valid
        // on a sheet that ends above the head.
        book.InsertRange(FirstHeadRow, col, std::max(book.LastRow(), FirstHeadRow), col, sheet::kShiftHorizontal);
        book.SetColWidth(col, col, width);
    });
    if (col == 3) {
        const int cs = ColServiceSheet(book);
        for (int r = LastHeadRow + 3; r <= LastHeadRow + 21; ++r) {
            sheet::CellFormat f = book.CellFormatSRC(cs, r, 3);
            const sheet::CellFormat from = book.CellFormatSRC(current, r, 4);
            f.pattern = from.pattern;
            f.patternFg = from.patternFg;
            f.patternBg = from.patternBg;
            book.SetCellFormatSRC(cs, r, 3, f);
        }
    }
    result.changed = true;
    return result;
}

StructureResult DeleteAtSelection(Workbook &book)
{
    StructureResult result;
    const int row = book.SelStartRow(), col = book.SelStartCol();
    int endRow = book.SelEndRow();
    if (col <= 2) {
        if (row >= 21 && row <= 90) {
            const int count = textCount(book);
            if (count >= kMaxTextLines)
                return result;
            // Clears the line and closes the gap from below. With count 3 and row 22, rows 23 to
            // 25 move to 22 to 24, row 24 is hidden and the count becomes 2.
            if (row < 21 + count) {
                onSheets(book, RowSheets(book), [&](int) {
                    const int last = lastColumn(book);
                    book.ClearRange(row, 2, row, last, sheet::kClearAll);
                    book.MoveRange(row + 1, 2, 22 + count, last, -1, 0);
                    book.SetRowHidden(21 + count, true);
                });
                book.SetNumberSRC(ColServiceSheet(book), 3, 1, count - 1);
            } else {
                onSheets(book, RowSheets(book), [&](int) {
                    book.ClearRange(row, 2, row, lastColumn(book), sheet::kClearAll);
                    book.SetRowHidden(row == 21 ? 21 : 21 + count, true);
                });
                if (row != 21)
                    book.SetSelection(row - 1, col, row - 1, col);
            }
            result.changed = true;
        } else if (row >= FirstTitleRow && row < FirstHeadRow) {
            if (TitleRowCount <= 1) {
                result.box = platform::ui::errorBox(QStringLiteral("В заголовке должна остаться хотя бы 1 строка"));
                return result;
            }
            // The title sits directly against the head, so its first shown row follows from the
            // count. The lines above the deleted one move down over it, and the emptied top row is
            // cleared and hidden.
            const int firstShown = FirstHeadRow - TitleRowCount;
            onSheets(book, AllSheets(book), [&](int) {
                const int last = lastColumn(book);
                if (row > firstShown)
                    book.MoveRange(firstShown, 1, row - 1, last, 1, 0);
                book.ClearRange(firstShown, 1, firstShown, last, sheet::kClearAll);
                book.SetRowHidden(firstShown, true);
            });
            --TitleRowCount;
            writeLayoutEverywhere(book);
            result.changed = true;
        } else if (row >= FirstHeadRow) {
            // Decided before LastHeadRow is decremented, because the choice of sheets below still
            // depends on where the row was.
            const bool head = row <= LastHeadRow;
            if (head) {
                if (HeadRowCount <= 1) {
                    result.box = platform::ui::errorBox(QStringLiteral("В шапке должна быть хотя бы одна строка"));
                    return result;
                }
                // Head rows go one at a time, whatever the selection; body rows go by the whole
                // selection.
                endRow = row;
                const bool lastHead = row == LastHeadRow;
                --HeadRowCount;
                --LastHeadRow;
                writeLayoutEverywhere(book);
                // Once the last head row is gone, the same row number belongs to the body, so the
                // status changes to side editing.
                if (lastHead)
                    result.status = QStringLiteral("Редактирование боковика");
            }
            onSheets(book, head ? AllSheets(book) : RowSheets(book), [&](int) {
                book.DeleteRange(row, 1, endRow, 1, sheet::kShiftRows);
            });
            result.changed = true;
        }
        return result;
    }
    // Removes only the first selected column, from the head down, leaving text and title rows in
    // place.
    onSheets(book, ColumnSheets(book), [&](int) {
        book.DeleteRange(FirstHeadRow, col, std::max(book.LastRow(), FirstHeadRow), col, sheet::kShiftHorizontal);
    });
    result.changed = true;
    return result;
}

// Adds an instance in front of the current one, with the same layout and side column. Returns
// false when the current sheet is a service sheet.
bool InsertSheet(Workbook &book)
{
    const int old = book.Sheet();
    if (old > InstanceCount(book))
        return false;
    // Measured before the insertion, while the source is still the current sheet.
    const int lastCol = lastColumn(book);
    const int lastRow = std::max(book.LastRow(), LastHeadRow + 1);
    const int sideWidth = book.ColWidth(2);
    book.InsertSheets(old, 1);
    // The new sheet takes the number `old`, which pushes the source to old + 1.
    const int source = old + 1;
    book.SetSheet(old);
    SelectCurrentOnly(book);
    book.CopyRange(1, 1, LastHeadRow, lastCol, nullptr, source, 1, 1, LastHeadRow, lastCol);
    // Of the body only the side column is copied here; the data columns stay empty unless the loop
    // further down picks them.
    book.CopyRange(LastHeadRow + 1, 2, lastRow, 2, nullptr, source, LastHeadRow + 1, 2, lastRow, 2);
    book.ClearRange(FirstTitleRow, 1, FirstHeadRow - 1, lastCol, sheet::kClearValues);
    book.SetColWidth(2, 2, sideWidth);
    // `cols` counts from 0, hence c - 1.
    for (int c = 3; c <= lastCol; ++c)
        book.SetColWidth(c, c, book.sheetData(source).cols[c - 1].width);
    // Hides everything above the title, leaving TitleRowCount rows shown before the head.
    book.SetRowHidden(1, FirstHeadRow - 1 - TitleRowCount, true);
    book.SetColHidden(1, true);
    for (int r = FirstHeadRow; r <= LastHeadRow; ++r)
        book.SetRowText(r, QStringLiteral("---"));
    // Looked up after the insertion, which moved the service sheets. Columns with a positive
    // number in its row 1 are copied whole, and last, so that they replace what the steps above
    // left there.
    const int cs = ColServiceSheet(book);
    for (int c = 3; c <= lastCol; ++c)
        if (book.NumberSRC(cs, 1, c) > 0)
            book.CopyRange(1, c, lastRow, c, nullptr, source, 1, c, lastRow, c);
    // Word wrap applies to the selection, so the side column is selected first; the cursor then
    // goes to the first data cell.
    book.SetSelection(1, 2, lastRow, 2);
    book.SetWordWrap(true);
    book.SetSelection(LastHeadRow + 1, 3, LastHeadRow + 1, 3);
    return true;
}

// The last two sheets are the service sheets, so instances are 1 to n - 2. Only the first unbroken
// run of selected instances is deleted: with n = 7 and sheets 2, 3 and 5 selected, 2 and 3 go and
// 5 stays.
StructureResult DeleteSheets(Workbook &book)
{
    StructureResult result;
    const int n = book.NumSheets();
    const int current = book.Sheet();
    if (n == 3 && current == 1) {
        result.box = platform::ui::informationBox(QStringLiteral("Лист только один: удалить нельзя"));
        return result;
    }
    if (current > n - 2) {
        result.box = platform::ui::errorBox(QStringLiteral("Служебный лист удалить нельзя"));
        return result;
    }
    int first = 0;
    for (int s = 1; s <= n - 2 && !first; ++s)
        if (book.SheetSelected(s))
            first = s;
    if (!first)
        first = current;
    int last = first;
    while (last + 1 <= n - 2 && book.SheetSelected(last + 1))
        ++last;
    // With every instance selected, the last one is kept, since a report needs at least one.
    if (first == 1 && last == n - 2)
        --last;
    if (last < first || n <= 3)
        return result;
    // Reset only now, because the loops above read the selection flags.
    SelectCurrentOnly(book);
    book.DeleteSheets(first, last - first + 1);
    // InstanceCount is read after the deletion, so the new current sheet is an existing instance.
    book.SetSheet(std::max(1, std::min(current - 1, InstanceCount(book))));
    SelectCurrentOnly(book);
    result.changed = true;
    return result;
}

// Sorts by the active column of the current sheet. The same keys go into a helper column on each
// row sheet, so that all of them are reordered alike.
void SortBody(Workbook &book, bool ascending)
{
    const int current = book.Sheet();
    const int col = book.ActiveCol();
    const int activeRow = book.ActiveRow();
    const int first = LastHeadRow + 1;
    // The used part of the body on the current sheet: every row sheet sorts
    // the same rows, so that the instances and the row service sheet stay
    // aligned even where a sheet's rows are empty.
    int end = first - 1;
    const int lastCol = lastColumn(book);
    // The body ends at the first fully empty row; rows below it are not sorted.
    for (int r = first; r <= book.LastRow(); ++r) {
        bool any = false;
        for (int c = 1; c <= lastCol && !any; ++c)
            any = !book.TextRC(r, c).isEmpty();
        if (!any)
            break;
        end = r;
    }
    if (end < first)
        return;
    // Copied up front, because sorting the current sheet would change the keys for the sheets
    // after it.
    QList<sheet::Value> keys;
    for (int r = first; r <= end; ++r)
        keys << book.ValueSRC(current, r, col);
    // One helper column for all sheets, two past the widest: last columns 8 and 10 give 12, so no
    // data is overwritten.
    int keyCol = 0;
    for (int s : RowSheets(book))
        keyCol = std::max(keyCol, std::max(2, book.sheetData(s).lastCol()) + 2);
    onSheets(book, RowSheets(book), [&](int) {
        for (int r = first; r <= end; ++r) {
            const sheet::Value &v = keys[r - first];
            if (v.isNumber())
                book.SetNumberRC(r, keyCol, v.number);
            else
                book.SetTextRC(r, keyCol, v.isText() ? v.text : QString());
        }
        // A negative key column sorts in descending order.
        book.Sort(first, 1, end, keyCol, ascending ? keyCol : -keyCol);
        book.ClearRange(first, keyCol, end, keyCol, sheet::kClearAll);
    });
    book.SetSelection(activeRow, col, activeRow, col);
}

// Tables whose code starts with "АН" have their text from row 11 and show it through row 90; the
// others show rows 21 to 21 + count. Showing a text with no lines first sets the count to 2, which
// gives rows 21 to 23.
void ShowAccompanyingText(Workbook &book, bool show)
{
    const bool fromEleven = CurrentTableCode.startsWith(QStringLiteral("АН"));
    const int start = fromEleven ? 11 : 21;
    int count = textCount(book);
    if (show && count == 0) {
        count = 2;
        book.SetNumberSRC(ColServiceSheet(book), 3, 1, count);
    }
    onSheets(book, RowSheets(book), [&](int) {
        if (!show)
            book.SetRowHidden(start, 90, true);
        else if (fromEleven)
            book.SetRowHidden(11, 90, false);
        else
            book.SetRowHidden(21, 21 + count, false);
    });
}

void HideMarkedRows(Workbook &book, bool hide)
{
    WriteSetting(book, 6, hide ? 1 : 0);
    const int rs = RowServiceSheet(book);
    QList<int> marked;
    // Row marks are in column 3 of the row service sheet, on the same row numbers as the body.
    for (int r = LastHeadRow + 1; r <= book.sheetData(rs).lastRow(); ++r)
        if (book.TextSRC(rs, r, 3).trimmed() == kHideMark)
            marked << r;
    onSheets(book, RowSheets(book), [&](int) {
        for (int r : marked)
            book.SetRowHidden(r, hide);
    });
}

void HideMarkedCols(Workbook &book, bool hide)
{
    WriteSetting(book, 7, hide ? 1 : 0);
    const int cs = ColServiceSheet(book);
    QList<int> marked;
    // Column marks are in the first row below the head on the column service sheet.
    for (int c = 3; c <= std::min(book.MaxCol(), book.sheetData(cs).lastCol()); ++c)
        if (book.TextSRC(cs, LastHeadRow + 1, c).trimmed() == kHideMark)
            marked << c;
    onSheets(book, ColumnSheets(book), [&](int) {
        for (int c : marked)
            book.SetColHidden(c, hide);
    });
}

// Each instance is judged by its own numbers, so a row may be hidden on one and shown on another.
// Columns with a non-zero number in row 1 of the column service sheet do not count; if no other
// column exists, each body row counts as empty.
void HideEmptyRows(Workbook &book, bool hide)
{
    WriteSetting(book, 4, hide ? 1 : 0);
    const int rs = RowServiceSheet(book), cs = ColServiceSheet(book);
    const bool markedHidden = book.NumberSRC(rs, 6, 1) != 0;
    onSheets(book, Instances(book), [&](int s) {
        const int lastCol = lastColumn(book);
        for (int r = LastHeadRow + 1; r <= book.LastRow(); ++r) {
            bool empty = true;
            for (int c = 3; c <= lastCol && empty; ++c)
                if (book.NumberSRC(cs, 1, c) == 0)
                    empty = book.NumberSRC(s, r, c) == 0;
            // Rows with data keep their present state, hidden or shown.
            if (!empty)
                continue;
            const bool marked = book.TextSRC(rs, r, 3).trimmed() == kHideMark;
            // Showing empty rows again must not reveal marked ones: with `hide` false, a marked
            // row stays hidden while cell (6, 1) of the row service sheet is non-zero.
            book.SetRowHidden(r, hide || (markedHidden && marked));
        }
    });
}

// Works like HideEmptyRows by column, with cell (7, 1) as the flag for marked columns. Columns
// with a non-zero number in row 1 of the column service sheet are never touched, and on an
// instance without body rows the others count as empty.
void HideEmptyCols(Workbook &book, bool hide)
{
    WriteSetting(book, 5, hide ? 1 : 0);
    const int rs = RowServiceSheet(book), cs = ColServiceSheet(book);
    const bool markedHidden = book.NumberSRC(rs, 7, 1) != 0;
    onSheets(book, Instances(book), [&](int s) {
        for (int c = 3; c <= lastColumn(book); ++c) {
            if (book.NumberSRC(cs, 1, c) != 0)
                continue;
            bool empty = true;
            for (int r = LastHeadRow + 1; r <= book.LastRow() && empty; ++r)
                empty = book.NumberSRC(s, r, c) == 0;
            if (!empty)
                continue;
            const bool marked = book.TextSRC(cs, LastHeadRow + 1, c).trimmed() == kHideMark;
            book.SetColHidden(c, c, hide || (markedHidden && marked));
        }
    });
}

} // namespace reports
