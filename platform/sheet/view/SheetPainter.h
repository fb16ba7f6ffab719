#pragma once
// Draws the cells of a sheet — fills, grid lines, text, borders, merged
// areas and pictures — onto any QPainter in layout pixels. The view and the
// printer share it, so what is printed is what is shown.

#include <QColor>
#include <QPainter>
#include <QString>

#include "platform/sheet/Address.h"
#include "platform/sheet/view/SheetLayout.h"

namespace platform::sheet {

class Workbook;

struct SheetPaintOptions {
  bool gridLines = true;
  bool cosmeticGrid = true;   // one device pixel on screen; a real line on paper
  bool showZeroValues = true;
  bool showFormulas = false;
  bool noColor = false;
  bool pictures = true;
  bool pictureSelection = true;
};

class SheetPainter {
public:
  SheetPainter(const Workbook &book, const SheetLayout &layout);

  // Paints the cells of `cells` with the top-left corner of (r1, c1) at
  // `origin` (painter coordinates, which are layout pixels), clipped to the range.
  void paint(QPainter &p, const Rect &cells, const QPointF &origin, const SheetPaintOptions &o) const;

  // The text a cell shows and its colour (invalid colour: the font's own).
  QString displayText(int row, int col, bool showFormulas, bool showZero, QColor *tagColour = nullptr) const;
  // Size the cell's content needs in layout pixels; `wrapWidth` > 0 wraps at that width.
  QSizeF contentSize(int row, int col, double wrapWidth) const;

  static QColor fromBgr(quint32 bgr);

private:
  const Workbook &book_;
  const SheetLayout &lay_;
  int sheet_;

  bool hasContent(int row, int col) const;
  void paintFill(QPainter &p, const QRectF &r, const CellFormat &f, bool noColor) const;
  void paintText(QPainter &p, int row, int col, const QRectF &cell, const SheetPaintOptions &o,
                 int minCol, int maxCol) const;
  void paintBorders(QPainter &p, const QRectF &r, const CellFormat &f, bool left, bool top,
                    bool right, bool bottom, bool noColor) const;
};

// Width in pixels at 100 % of the one-cell range (its merged area), from font
// metrics; and of the text the cell shows. Measured without a view (a page
// written from a sheet needs them too).
int rangeWidthPixels(const Workbook &book, int sheet, int row, int col);
int textWidthPixels(const Workbook &book, int sheet, int row, int col);

}  // namespace platform::sheet
