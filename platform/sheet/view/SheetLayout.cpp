/*
 * Converts a sheet's row heights and column widths into running pixel offsets once, in the
 * constructor, and answers all geometry questions from those arrays. Sizes are differences of
 * neighbouring offsets, and hit tests are binary searches over them. The result is a snapshot:
 * after a size, a hidden flag or a merge changes in the workbook, a new layout has to be built.
 */
#include "platform/sheet/view/SheetLayout.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>

#include "platform/sheet/Workbook.h"
#include "platform/ui/MetricFonts.h"

namespace platform::sheet {

namespace {
constexpr double kPixelsPerPoint = 96.0 / 72.0;
}

QFont SheetLayout::cellFont(const Workbook &book, const CellFormat &f) {
  QFont font = platform::ui::metricFont(f.fontName.isEmpty() ? book.DefaultFontName() : f.fontName);
  const double points = f.fontSize20 > 0 ? f.fontSize20 / 20.0 : book.DefaultFontSize();
  // Sizes are stored in twentieths of a point: 220 is 11 points, times 96/72 is 14.67, rounded to
  // 15 pixels. The lower bound of 1 is there because Qt rejects a pixel size of zero.
  font.setPixelSize(std::max(1, int(std::lround(points * kPixelsPerPoint))));
  font.setBold(f.bold);
  font.setItalic(f.italic);
  font.setUnderline(f.underline);
  font.setStrikeOut(f.strikeout);
  return font;
}

SheetLayout::SheetLayout(const Workbook &book, int sheet)
    : sheet_(sheet), maxRow_(book.MaxRow()), maxCol_(book.MaxCol()) {
  const Worksheet &ws = book.sheetData(sheet);
  CellFormat plain;
  digit_ = QFontMetricsF(cellFont(book, plain)).horizontalAdvance(QLatin1Char('0'));
  // The digit width is a divisor in colPixelsToUnits(), so it must be positive even when the font
  // gives no metrics.
  if (digit_ <= 0) digit_ = 7;

  const double defaultRow = rowTwipsToPixels(book.DefaultRowHeight());
  rowTop_.resize(maxRow_ + 1);
  double y = 0;
  for (int r = 1; r <= maxRow_; ++r) {
    rowTop_[r - 1] = y;
    const RowInfo *ri = ws.row(r);
    // A hidden row adds nothing, so it shares its top with the next row and its height comes out
    // as 0. A negative stored height means the default.
    if (ri && ri->hidden) continue;
    y += ri && ri->height >= 0 ? rowTwipsToPixels(ri->height) : defaultRow;
  }
  // The extra entry holds the far edge, which lets the last row's height be computed like the
  // others.
  rowTop_[maxRow_] = y;

  const double defaultCol = colUnitsToPixels(book.DefaultColWidth());
  colLeft_.resize(maxCol_ + 1);
  double x = 0;
  for (int c = 1; c <= maxCol_; ++c) {
    colLeft_[c - 1] = x;
    const ColInfo &ci = ws.cols[c - 1];
    if (ci.hidden) continue;
    x += ci.width >= 0 ? colUnitsToPixels(ci.width) : defaultCol;
  }
  colLeft_[maxCol_] = x;
  merges_ = ws.merges;
}

double SheetLayout::colUnitsToPixels(int units) const {
  if (units <= 0) return 0;
  // Units are 1/256 of a digit width, plus 5 pixels of margin: with a 7 pixel digit, 2560 units
  // give 70 + 5 = 75. colPixelsToUnits() takes the 5 off again and returns 2560.
  return std::floor(units / 256.0 * digit_ + 0.5) + 5;
}

int SheetLayout::colPixelsToUnits(double px) const {
  if (px <= 5) return 0;
  return int(std::lround((px - 5) / digit_ * 256));
}

double SheetLayout::rowTop(int row) const {
  // Out-of-range rows are clamped to the sheet's edges, so their height is 0 rather than an access
  // outside the array.
  return rowTop_[std::clamp(row, 1, maxRow_ + 1) - 1];
}

double SheetLayout::colLeft(int col) const {
  return colLeft_[std::clamp(col, 1, maxCol_ + 1) - 1];
}

int SheetLayout::rowAt(double y) const {
  if (y < 0) return 1;
  // Finds the first top beyond y; its index is the 1-based row. With tops 0, 20, 20 and row 2
  // hidden, y = 20 gives row 3, passing over the hidden one. The far edge is left out of the
  // search, so a point below the sheet gives the last row.
  auto it = std::upper_bound(rowTop_.begin(), rowTop_.end() - 1, y);
  int r = int(it - rowTop_.begin());
  return std::clamp(r, 1, maxRow_);
}

int SheetLayout::colAt(double x) const {
  if (x < 0) return 1;
  auto it = std::upper_bound(colLeft_.begin(), colLeft_.end() - 1, x);
  int c = int(it - colLeft_.begin());
  return std::clamp(c, 1, maxCol_);
}

int SheetLayout::visibleRowFrom(int row, int step) const {
  // The starting row itself counts. step is the direction, 1 or -1, and must not be 0, or a hidden
  // start would never be left.
  for (int r = row; r >= 1 && r <= maxRow_; r += step)
    if (rowHeight(r) > 0) return r;
  return 0;
}

int SheetLayout::visibleColFrom(int col, int step) const {
  for (int c = col; c >= 1 && c <= maxCol_; c += step)
    if (colWidth(c) > 0) return c;
  return 0;
}

Rect SheetLayout::mergedArea(int row, int col) const {
  for (const Rect &m : merges_)
    if (m.contains(row, col)) return m;
  return {row, col, row, col};
}

bool SheetLayout::isMerged(int row, int col) const {
  for (const Rect &m : merges_)
    if (m.contains(row, col)) return true;
  return false;
}

QRectF SheetLayout::rangeRect(const Rect &r) const {
  return QRectF(QPointF(colLeft(r.c1), rowTop(r.r1)), QPointF(colLeft(r.c2 + 1), rowTop(r.r2 + 1)));
}

QRectF SheetLayout::cellRect(int row, int col) const { return rangeRect(mergedArea(row, col)); }

QPointF SheetLayout::anchorPoint(double x, double y) const {
  auto edge = [](double pos, int max, auto left, auto size) {
    pos = std::clamp(pos, 1.0, double(max) + 1);
    // The whole part selects the column or row and the fraction a share of its size: 3.5 is
    // colLeft(3) plus half of column 3. At max + 1 only the edge is used, as nothing lies beyond
    // it.
    int i = int(std::floor(pos));
    return left(i) + (i <= max ? (pos - i) * size(i) : 0);
  };
  return {edge(x, maxCol_, [&](int c) { return colLeft(c); }, [&](int c) { return colWidth(c); }),
          edge(y, maxRow_, [&](int r) { return rowTop(r); }, [&](int r) { return rowHeight(r); })};
}

void SheetLayout::anchorOf(const QPointF &p, double &x, double &y) const {
  int c = colAt(p.x()), r = rowAt(p.y());
  double w = colWidth(c), h = rowHeight(r);
  // The clamp keeps points outside the sheet on its border: right of the last column the fraction
  // is 1, giving max + 1. A zero width would divide by zero, so it counts as fraction 0.
  x = c + (w > 0 ? std::clamp((p.x() - colLeft(c)) / w, 0.0, 1.0) : 0);
  y = r + (h > 0 ? std::clamp((p.y() - rowTop(r)) / h, 0.0, 1.0) : 0);
}

}  // namespace platform::sheet
