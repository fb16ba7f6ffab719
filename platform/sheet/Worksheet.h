#pragma once
// One sheet of a workbook: cells held row by row, row and column
// properties, merges, pictures, page settings and view state.

#include <memory>
#include <vector>

#include <QByteArray>
#include <QString>

#include "platform/sheet/Address.h"
#include "platform/excel/CellPool.h"
#include "platform/sheet/CellFormat.h"
#include "platform/sheet/Formula.h"
#include "platform/sheet/Value.h"

namespace platform::sheet {

struct Validation {
  Formula rule;   // relative to the cell it is set on
  QString text;   // message shown when a value is refused
};

struct Cell {
  Value value;
  std::shared_ptr<const Formula> formula;
  std::shared_ptr<const CellFormat> format;
  std::shared_ptr<const Validation> validation;
  unsigned char state = 0;  // evaluation: 0 done, 1 dirty, 2 running

  bool isBlank() const { return value.isEmpty() && !formula && !format && !validation; }
  bool hasContent() const { return !value.isEmpty() || formula; }
};

using CellRow = std::vector<Cell, CellAllocator<Cell>>;

struct RowInfo {
  CellRow cells;             // index col - 1; may be shorter than the used width
  int height = -1;           // twips; -1 the default
  bool hidden = false;
  bool pageBreak = false;    // manual break above this row
  QString heading;           // row heading text
  bool isDefault() const { return cells.empty() && height < 0 && !hidden && !pageBreak && heading.isEmpty(); }
};

struct ColInfo {
  int width = -1;            // 1/256 of a character; -1 the default
  bool hidden = false;
  bool pageBreak = false;
  bool operator==(const ColInfo &) const = default;
};

struct Picture {
  int id = 0;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // corners: column and row positions, fractions allowed
  QString kind;        // "png" or "svg"
  QByteArray data;
  bool selected = false;
};

class Worksheet {
public:
  Worksheet();

  QString name;
  bool selected = false;
  std::vector<RowInfo, CellAllocator<RowInfo>> rows;  // index row - 1
  std::vector<ColInfo> cols;           // kMaxCols entries
  std::vector<Rect> merges;
  std::vector<Picture> pictures;
  PageSetup page;
  // view state kept with the sheet
  int activeRow = 1, activeCol = 1;
  Rect selection{1, 1, 1, 1};
  int topRow = 1, leftCol = 1, fixedRows = 0, fixedCols = 0;
  bool showZeroValues = true, showGridLines = true;

  const Cell *cell(int row, int col) const;
  Cell &cellForWrite(int row, int col);
  RowInfo &rowForWrite(int row);
  const RowInfo *row(int row) const;
  int lastRow() const;
  int lastCol() const;
  int lastColForRow(int row) const;
  // drops trailing blank cells and rows so that lastRow/lastCol stay exact
  void trimRow(int row);
  void trimRows();

  // formula cells, cached; the cache is rebuilt after layout changes
  using CellList = std::vector<std::pair<int, int>, CellAllocator<std::pair<int, int>>>;
  const CellList &formulaCells();
  void noteFormula(int row, int col);
  void invalidateFormulaCache() { formulaCacheValid_ = false; }

private:
  CellList formulaCache_;
  bool formulaCacheValid_ = false;
};

}  // namespace platform::sheet
