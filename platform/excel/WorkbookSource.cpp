/*
 * Looks up single cells in the sheets that a format's loader has filled, and gives a cell's value
 * with the text it shows. Cells lie in one vector per sheet, by row and then column, and lookup is
 * a binary search, so the cells must be in order before a sheet is read. Shown texts, where
 * present, match the cells by index.
 */
#include "platform/excel/WorkbookSource.h"

#include <algorithm>

namespace platform::excel {

QStringList WorkbookSource::sheetNames() const {
  QStringList out;
  for (const BookSheet &s : sheets_) out << s.name;
  return out;
}

qint64 WorkbookSource::contentCount() const {
  // A formula counts even when its stored result is empty; a cell kept only for its format does
  // not.
  qint64 n = 0;
  for (const BookSheet &s : sheets_)
    for (const BookCell &c : s.cells) n += !c.value.isEmpty() || c.formula >= 0;
  return n;
}

QString WorkbookSource::shownText(const BookCell &c) const {
  switch (c.value.kind) {
  case CellValue::Kind::Number:
  case CellValue::Kind::Date: {
    const CellStyle *st = c.style > 0 && c.style < int(styles_.size()) ? &styles_[size_t(c.style)] : nullptr;
    if (!st) return displayText(c.value);
    return formatNumber(c.value.number, st->builtinFormat, st->numberFormat);
  }
  default: return displayText(c.value);
  }
}

SourceCell WorkbookSource::cell(int sheet, int row, int column) const {
  if (sheet < 1 || sheet > int(sheets_.size())) return {};
  const BookSheet &s = sheets_[size_t(sheet - 1)];
  const auto it = std::lower_bound(s.cells.begin(), s.cells.end(), std::make_pair(row, column),
                                   [](const BookCell &c, const std::pair<int, int> &key) {
                                     return c.row != key.first ? c.row < key.first : c.column < key.second;
                                   });
  // The search stops at the first cell not before the key: asking for row 2, column 3 may land on
  // row 2, column 5.
  if (it == s.cells.end() || it->row != row || it->column != column) return {};
  const size_t index = size_t(it - s.cells.begin());
  if (index < s.shown.size() && !s.shown[index].isEmpty()) return {it->value, s.shown[index]};
  return {it->value, shownText(*it)};
}

void WorkbookSource::sortCells(BookSheet &sheet) {
  auto before = [](const BookCell &a, const BookCell &b) {
    return a.row != b.row ? a.row < b.row : a.column < b.column;
  };
  if (std::is_sorted(sheet.cells.begin(), sheet.cells.end(), before)) return;
  std::vector<size_t> order(sheet.cells.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Sorting indexes lets cells and shown texts move together; being stable, it keeps the first
  // cell added for a position.
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return before(sheet.cells[a], sheet.cells[b]); });
  std::vector<BookCell, CellAllocator<BookCell>> cells;
  std::vector<QString> shown;
  cells.reserve(order.size());
  for (size_t i : order) {
    if (!cells.empty() && cells.back().row == sheet.cells[i].row && cells.back().column == sheet.cells[i].column)
      continue;
    cells.push_back(std::move(sheet.cells[i]));
    if (!sheet.shown.empty()) shown.push_back(std::move(sheet.shown[i]));
  }
  sheet.cells = std::move(cells);
  sheet.shown = std::move(shown);
}

} // namespace platform::excel
