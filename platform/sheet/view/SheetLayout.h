#pragma once
// Geometry of one sheet in layout pixels (96 per inch at 100 %): row tops and
// column lefts with hidden ones at zero size, hit tests, merged areas and
// picture anchors. The view and the printer scale these with the painter.

#include <vector>

#include <QFont>
#include <QRectF>

#include "platform/sheet/Address.h"
#include "platform/sheet/CellFormat.h"

namespace platform::sheet {

class Workbook;

class SheetLayout {
public:
  SheetLayout(const Workbook &book, int sheet);

  int sheet() const { return sheet_; }
  int maxRow() const { return maxRow_; }
  int maxCol() const { return maxCol_; }

  // Edges from the top-left corner of A1; row maxRow+1 / col maxCol+1 give the far edge.
  double rowTop(int row) const;
  double colLeft(int col) const;
  double rowHeight(int row) const { return rowTop(row + 1) - rowTop(row); }
  double colWidth(int col) const { return colLeft(col + 1) - colLeft(col); }
  // The row (column) holding the offset; hidden ones are never answered.
  int rowAt(double y) const;
  int colAt(double x) const;
  // The next visible row (column) at or after / before the given one; 0 when none.
  int visibleRowFrom(int row, int step) const;
  int visibleColFrom(int col, int step) const;

  // The merged area holding the cell, or the cell itself.
  Rect mergedArea(int row, int col) const;
  bool isMerged(int row, int col) const;
  const std::vector<Rect> &merges() const { return merges_; }
  QRectF cellRect(int row, int col) const;  // the merged area when the cell is in one
  QRectF rangeRect(const Rect &r) const;

  // Picture corners are column and row positions: x = 3.5 is the middle of column C.
  QPointF anchorPoint(double x, double y) const;
  // The inverse, for a point in layout pixels.
  void anchorOf(const QPointF &p, double &x, double &y) const;

  // Pixel conversions shared with printing and the workbook's sizes.
  static double rowTwipsToPixels(int twips) { return twips / 15.0; }
  static int rowPixelsToTwips(double px) { return int(px * 15.0 + 0.5); }
  double colUnitsToPixels(int units) const;
  int colPixelsToUnits(double px) const;
  // Width of the default font's digit, from its metrics (no screen needed).
  double digitWidth() const { return digit_; }

  // A cell's font in layout pixels.
  static QFont cellFont(const Workbook &book, const CellFormat &f);

private:
  int sheet_, maxRow_, maxCol_;
  std::vector<double> rowTop_, colLeft_;  // index row-1 / col-1, one past the end
  std::vector<Rect> merges_;
  double digit_ = 7;
};

}  // namespace platform::sheet
