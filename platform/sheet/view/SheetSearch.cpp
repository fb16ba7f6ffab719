/*
 * Searches and rewrites the cells of one sheet within its last used row and column. matches()
 * decides for a single cell, findNext() walks the cells in a ring from the given position, and
 * replaceAll() runs replaceIn() over them row by row. Empty search text finds nothing.
 */
#include "platform/sheet/view/SheetSearch.h"

#include <QRegularExpression>

#include "platform/sheet/Workbook.h"

namespace platform::sheet {

namespace {
QString contentOf(const Workbook &b, int s, int r, int c, bool inFormulas) {
  return inFormulas ? b.EntrySRC(s, r, c) : b.FormattedTextSRC(s, r, c);
}
}  // namespace

bool SheetSearch::matches(const Workbook &book, int sheet, int row, int col, const SearchOptions &o) {
  if (o.text.isEmpty()) return false;
  if (o.skipLocked && book.EnableProtection() && book.CellFormatSRC(sheet, row, col).locked) return false;
  const QString content = contentOf(book, sheet, row, col, o.inFormulas);
  if (content.isEmpty()) return false;
  const Qt::CaseSensitivity cs = o.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
  return o.wholeCell ? content.compare(o.text, cs) == 0 : content.contains(o.text, cs);
}

bool SheetSearch::findNext(const Workbook &book, int sheet, const SearchOptions &o, int &row, int &col) {
  const Worksheet &ws = book.sheetData(sheet);
  const int rows = ws.lastRow(), cols = ws.lastCol();
  if (rows < 1 || cols < 1 || o.text.isEmpty()) return false;
  // 64 bits, since rows times columns can pass the range of int.
  const qint64 total = qint64(rows) * cols;
  // position in reading order of the chosen direction
  auto index = [&](int r, int c) { return o.byColumns ? qint64(c - 1) * rows + (r - 1) : qint64(r - 1) * cols + (c - 1); };
  qint64 start = (row >= 1 && row <= rows && col >= 1 && col <= cols) ? index(row, col) : -1;
  for (qint64 k = 1; k <= total; ++k) {
    // A start of -1 (position outside the used cells) makes k = 1 give index 0, the first cell.
    // Otherwise the search begins one past the start, and the last step, k = total, tests the
    // starting cell itself.
    const qint64 i = (start + k + total) % total;
    const int r = o.byColumns ? int(i % rows) + 1 : int(i / cols) + 1;
    const int c = o.byColumns ? int(i / rows) + 1 : int(i % cols) + 1;
    if (matches(book, sheet, r, c, o)) {
      row = r;
      col = c;
      return true;
    }
  }
  return false;
}

bool SheetSearch::replaceIn(Workbook &book, int sheet, int row, int col, const SearchOptions &o, const QString &with) {
  SearchOptions entries = o;
  entries.inFormulas = true;  // what is rewritten is the entry
  if (!matches(book, sheet, row, col, entries)) return false;
  const QString entry = book.EntrySRC(sheet, row, col);
  QString next = o.wholeCell ? with : QString(entry).replace(o.text, with, o.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive);
  // An unchanged entry is not written and does not count as a replacement.
  if (next == entry) return false;
  return book.SetEntrySRC(sheet, row, col, next);
}

int SheetSearch::replaceAll(Workbook &book, int sheet, const SearchOptions &o, const QString &with) {
  const Worksheet &ws = book.sheetData(sheet);
  const int rows = ws.lastRow(), cols = ws.lastCol();
  int n = 0;
  // Each cell is visited once, so replacing 'a' with 'aa' does not feed on its own result.
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= cols; ++c)
      if (replaceIn(book, sheet, r, c, o, with)) ++n;
  return n;
}

}  // namespace platform::sheet
