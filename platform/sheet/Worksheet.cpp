/*
 * Stores cells in ragged rows that grow when written to, so lookups past the end give null or 0
 * without allocating. Addresses start at 1 and the vectors at 0. The list of formula cells is
 * built on first request, then extended by noteFormula until it is invalidated.
 */
#include "platform/sheet/Worksheet.h"

namespace platform::sheet {

Worksheet::Worksheet() : cols(kMaxCols) {}

const Cell *Worksheet::cell(int r, int c) const {
  if (r < 1 || c < 1 || r > int(rows.size())) return nullptr;
  const auto &cells = rows[r - 1].cells;
  if (c > int(cells.size())) return nullptr;
  return &cells[c - 1];
}

RowInfo &Worksheet::rowForWrite(int r) {
  // r must be at least 1. Growing the list may move the rows, so references obtained earlier can
  // dangle.
  if (r > int(rows.size())) rows.resize(r);
  return rows[r - 1];
}

Cell &Worksheet::cellForWrite(int r, int c) {
  auto &cells = rowForWrite(r).cells;
  if (c > int(cells.size())) cells.resize(c);
  return cells[c - 1];
}

const RowInfo *Worksheet::row(int r) const {
  if (r < 1 || r > int(rows.size())) return nullptr;
  return &rows[r - 1];
}

int Worksheet::lastRow() const {
  // A cell with just a format doesn't count here, though trimRow keeps it.
  for (int r = int(rows.size()); r >= 1; --r)
    for (const auto &c : rows[r - 1].cells)
      if (c.hasContent()) return r;
  return 0;
}

int Worksheet::lastCol() const {
  int m = 0;
  for (int r = 1; r <= int(rows.size()); ++r) m = std::max(m, lastColForRow(r));
  return m;
}

int Worksheet::lastColForRow(int r) const {
  const RowInfo *ri = row(r);
  if (!ri) return 0;
  for (int c = int(ri->cells.size()); c >= 1; --c)
    if (ri->cells[c - 1].hasContent()) return c;
  return 0;
}

void Worksheet::trimRow(int r) {
  if (r < 1 || r > int(rows.size())) return;
  auto &cells = rows[r - 1].cells;
  while (!cells.empty() && cells.back().isBlank()) cells.pop_back();
}

void Worksheet::trimRows() {
  // Cells go first: a row still holding cells is never default.
  for (int r = 1; r <= int(rows.size()); ++r) trimRow(r);
  while (!rows.empty() && rows.back().isDefault()) rows.pop_back();
}

const Worksheet::CellList &Worksheet::formulaCells() {
  if (!formulaCacheValid_) {
    formulaCache_.clear();
    for (int r = 1; r <= int(rows.size()); ++r) {
      const auto &cells = rows[r - 1].cells;
      for (int c = 1; c <= int(cells.size()); ++c)
        if (cells[c - 1].formula) formulaCache_.emplace_back(r, c);
    }
    formulaCacheValid_ = true;
  }
  return formulaCache_;
}

void Worksheet::noteFormula(int r, int c) {
  // An invalid cache needs no entry, as the next formulaCells call rescans the rows.
  if (formulaCacheValid_) formulaCache_.emplace_back(r, c);
}

}  // namespace platform::sheet
