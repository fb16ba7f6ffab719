/*
 * Draws a range of cells in layers, using SheetLayout for positions and the workbook for values
 * and formats. paint() sets up translation and clipping, then goes through fills, grid lines,
 * merged areas, text, borders and pictures, each layer covering the ones before. The text layer
 * gets its strings from displayText(), which contentSize() and the free measuring function also
 * use, so measured and drawn text follow the same formatting. Methods work in layout pixels; zoom
 * or printer scaling is left to the painter passed in.
 */
#include "platform/sheet/view/SheetPainter.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QImage>
#include <QTextLayout>

#include "platform/sheet/NumberFormat.h"
#include "platform/sheet/Workbook.h"

namespace platform::sheet {

namespace {
constexpr double kPad = 2.0;     // text inset from the cell's sides
constexpr int kSpillReach = 16;  // columns a text may run over its neighbours

// Style numbers not listed are solid. Style 6, the double line, is drawn separately in
// paintBorders().
Qt::PenStyle penStyle(int style) {
  switch (style) {
  case 3: return Qt::DashLine;
  case 4: case 7: return Qt::DotLine;
  default: return Qt::SolidLine;
  }
}
double penWidth(int style) {
  switch (style) {
  case 2: return 2;
  case 5: return 3;
  default: return 1;
  }
}
// Patterns of 0 or less do not get here, as paintFill() returns first; numbers above 10 share the
// default hatch.
Qt::BrushStyle brushStyle(int pattern) {
  // 1 solid; the others roughly as the control's hatch numbers
  switch (pattern) {
  case 1: return Qt::SolidPattern;
  case 2: return Qt::Dense4Pattern;
  case 3: return Qt::Dense2Pattern;
  case 4: return Qt::Dense6Pattern;
  case 5: return Qt::HorPattern;
  case 6: return Qt::VerPattern;
  case 7: return Qt::BDiagPattern;
  case 8: return Qt::FDiagPattern;
  case 9: return Qt::CrossPattern;
  case 10: return Qt::DiagCrossPattern;
  default: return Qt::Dense5Pattern;
  }
}
}  // namespace

// The lowest byte is red, the reverse of QRgb: 0x800000 becomes red 0, green 0, blue 128.
QColor SheetPainter::fromBgr(quint32 bgr) {
  return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

SheetPainter::SheetPainter(const Workbook &book, const SheetLayout &layout)
    : book_(book), lay_(layout), sheet_(layout.sheet()) {}

bool SheetPainter::hasContent(int row, int col) const {
  const Cell *c = book_.sheetData(sheet_).cell(row, col);
  return c && c->hasContent();
}

QString SheetPainter::displayText(int row, int col, bool showFormulas, bool showZero,
                                  QColor *tagColour) const {
  const Cell *cell = book_.sheetData(sheet_).cell(row, col);
  if (!cell || !cell->hasContent()) return {};
  // Checked before the zero rule, so a formula whose result is 0 still shows its text when
  // formulas are displayed.
  if (showFormulas && cell->formula) return '=' + cell->formula->text();
  if (!showZero && cell->value.isNumber() && cell->value.number == 0) return {};
  QString tag;
  const QString nf = cell->format ? cell->format->numberFormat : QStringLiteral("General");
  QString text = formatValue(cell->value, nf, &tag);
  // The format's colour tag is looked up as a Qt colour name. An unknown name gives an invalid
  // colour, which paintText() ignores in favour of the font colour.
  if (tagColour && !tag.isEmpty()) *tagColour = QColor(tag.toLower());
  return text;
}

void SheetPainter::paintFill(QPainter &p, const QRectF &r, const CellFormat &f, bool noColor) const {
  if (f.pattern <= 0) return;
  if (noColor) return;
  // Hatch brushes leave gaps, so the background goes down first. A solid fill covers everything
  // and needs none.
  if (f.pattern != 1) p.fillRect(r, fromBgr(f.patternBg));
  p.fillRect(r, QBrush(fromBgr(f.patternFg), brushStyle(f.pattern)));
}

// Empty text gives a default QSizeF, which is invalid with sides of -1, so callers should test it
// before using the numbers. Zeros are measured even where a view hides them.
QSizeF SheetPainter::contentSize(int row, int col, double wrapWidth) const {
  const QString text = displayText(row, col, book_.ShowFormulas(), true);
  if (text.isEmpty()) return {};
  const CellFormat f = book_.CellFormatSRC(sheet_, row, col);
  QFontMetricsF fm(SheetLayout::cellFont(book_, f));
  if (f.wrap && wrapWidth > 2 * kPad) {
    // The height of 1e6 is only a limit that is never reached in practice; the bounding rectangle
    // returns what the wrapped lines need.
    QRectF b = fm.boundingRect(QRectF(0, 0, wrapWidth - 2 * kPad, 1e6), Qt::TextWordWrap, text);
    return {b.width() + 2 * kPad, b.height() + 2};
  }
  double w = 0;
  const QStringList lines = text.split('\n');
  // Without wrapping only explicit line breaks count, and the widest line decides: three lines in
  // a font 15 pixels high need 45 + 2 = 47 pixels.
  for (const QString &l : lines) w = std::max(w, fm.horizontalAdvance(l));
  return {w + 2 * kPad + 1, fm.height() * lines.size() + 2};
}

void SheetPainter::paintText(QPainter &p, int row, int col, const QRectF &cell,
                             const SheetPaintOptions &o, int minCol, int maxCol) const {
  QColor tag;
  QString text = displayText(row, col, o.showFormulas, o.showZeroValues, &tag);
  if (text.isEmpty()) return;
  const Cell *c = book_.sheetData(sheet_).cell(row, col);
  const CellFormat f = book_.CellFormatSRC(sheet_, row, col);
  // A number shown as its formula is treated as text, so it may run over its neighbours and is not
  // replaced by # signs.
  const bool isNumber = c->value.isNumber() && !(o.showFormulas && c->formula);
  int h = f.alignH;
  // General or unknown alignment is settled by the value: numbers right, booleans and errors
  // centred, the rest left.
  if (h == kAlignGeneral || h < 1 || h > 4) {
    if (o.showFormulas && c->formula) h = kAlignLeft;
    else if (c->value.isNumber()) h = kAlignRight;
    else if (c->value.isBool() || c->value.isError()) h = kAlignCenter;
    else h = kAlignLeft;
  }
  QFont font = SheetLayout::cellFont(book_, f);
  p.setFont(font);
  QColor colour = tag.isValid() ? tag : fromBgr(f.fontColor);
  if (o.noColor) colour = Qt::black;
  p.setPen(colour);
  // The metrics are taken for the painter's device, so the overflow test fits what is really drawn
  // on a printer as well as on screen.
  QFontMetricsF fm(font, p.device());

  Qt::Alignment va = f.alignV == kAlignTop ? Qt::AlignTop
                     : f.alignV == kAlignVCenter ? Qt::AlignVCenter : Qt::AlignBottom;
  Qt::Alignment ha = h == kAlignRight ? Qt::AlignRight : h == kAlignCenter ? Qt::AlignHCenter : Qt::AlignLeft;
  QRectF area = cell;
  const bool merged = lay_.isMerged(row, col);
  if (f.wrap) {
    QRectF inner = area.adjusted(kPad, 0, -kPad, 0);
    p.save();
    // Wrapped text stays in its own cell; lines that do not fit are cut off.
    p.setClipRect(area, Qt::IntersectClip);
    p.drawText(inner, int(ha | va) | Qt::TextWordWrap, text);
    p.restore();
    return;
  }
  const double need = fm.horizontalAdvance(text) + 2 * kPad;
  // The cell is filled with as many # signs as fit, so that a cut number is not read as a smaller
  // one: 64 pixels wide with an 8 pixel sign gives (64 - 4) / 8, rounded down to 7, and at least
  // one is drawn. In a merged area the number is clipped instead.
  if (need > area.width() && isNumber && !merged) {
    // a number never runs over its neighbours
    int n = std::max(1, int((area.width() - 2 * kPad) / std::max(1.0, fm.horizontalAdvance('#'))));
    text = QString(n, '#');
  } else if (need > area.width() && !merged && f.rotation == 0) {
    double l = area.left(), r = area.right();
    // Widens the drawing area column by column until the missing width is covered, or until a
    // filled cell, a merged area or the column limit stops it. Missing 100 pixels beside empty
    // columns of 64 takes two of them. Hidden empty columns add 0 and are passed over.
    auto grow = [&](int dir, double want) {
      for (int k = col + dir; k >= minCol && k <= maxCol && want > 0; k += dir) {
        if (hasContent(row, k) || lay_.isMerged(row, k)) break;
        const double w = lay_.colWidth(k);
        want -= w;
        if (dir > 0) r += w; else l -= w;
      }
    };
    const double extra = need - area.width();
    if (ha == Qt::AlignLeft) grow(1, extra);
    else if (ha == Qt::AlignRight) grow(-1, extra);
    else { grow(1, extra / 2); grow(-1, extra / 2); }
    area = QRectF(QPointF(l, area.top()), QPointF(r, area.bottom()));
  }
  p.save();
  // Intersecting keeps the clip set by paint(), so widened text cannot leave the painted range.
  p.setClipRect(area, Qt::IntersectClip);
  QRectF inner = area.adjusted(kPad, 0, -kPad, -1);
  if (f.rotation != 0) {
    p.translate(inner.center());
    // QPainter turns clockwise for positive angles; the minus makes positive rotations run
    // anticlockwise.
    p.rotate(-f.rotation);
    // At 90 degrees the box needs its sides swapped to cover the cell after turning: an inner area
    // of 60 by 20 becomes 20 wide and 60 high before the rotation. Rotated text is centred
    // whatever the cell's alignment.
    QRectF rr(-inner.height() / 2, -inner.width() / 2, inner.height(), inner.width());
    if (std::abs(f.rotation) != 90) rr = QRectF(-inner.width() / 2, -inner.height() / 2, inner.width(), inner.height());
    p.drawText(rr, int(Qt::AlignCenter), text);
  } else {
    p.drawText(inner, int(ha | va), text);
  }
  p.restore();
}

void SheetPainter::paintBorders(QPainter &p, const QRectF &r, const CellFormat &f, bool left, bool top,
                                bool right, bool bottom, bool noColor) const {
  auto line = [&](const BorderLine &b, QPointF a, QPointF z, QPointF inward) {
    if (b.style <= 0) return;
    QPen pen(noColor ? QColor(Qt::black) : fromBgr(b.color), penWidth(b.style), penStyle(b.style));
    pen.setCapStyle(Qt::SquareCap);
    if (b.style == 7) pen.setColor(pen.color().lighter(150));
    p.setPen(pen);
    if (b.style == 6) {  // double
      // Two thin lines, the second 2 pixels further into the cell.
      p.setPen(QPen(pen.color(), 1));
      p.drawLine(a, z);
      p.drawLine(a + inward * 2, z + inward * 2);
      return;
    }
    // Moves thick lines inwards so their outer edge stays on the cell's edge: width 1 shifts by 0,
    // width 2 by 0.5 and width 3 by 1.
    const double shift = pen.widthF() / 2 - 0.5;
    p.drawLine(a + inward * shift, z + inward * shift);
  };
  // The corners lie half a pixel up and left, where paint() also puts the grid lines, so a border
  // covers the grid line instead of running beside it.
  const QPointF tl = r.topLeft() + QPointF(-0.5, -0.5), tr = r.topRight() + QPointF(-0.5, -0.5);
  const QPointF bl = r.bottomLeft() + QPointF(-0.5, -0.5), br = r.bottomRight() + QPointF(-0.5, -0.5);
  if (left) line(f.left, tl, bl, {1, 0});
  if (top) line(f.top, tl, tr, {0, 1});
  if (right) line(f.right, tr, br, {-1, 0});
  if (bottom) line(f.bottom, bl, br, {0, -1});
}

void SheetPainter::paint(QPainter &p, const Rect &cells, const QPointF &origin,
                         const SheetPaintOptions &o) const {
  if (!cells.valid()) return;
  const Worksheet &ws = book_.sheetData(sheet_);
  p.save();
  // From here on the layers use plain sheet coordinates; the range's top-left corner lands on
  // origin.
  p.translate(origin - QPointF(lay_.colLeft(cells.c1), lay_.rowTop(cells.r1)));
  const QRectF clip = lay_.rangeRect(cells);
  p.setClipRect(clip, Qt::IntersectClip);

  auto visibleRow = [&](int r) { return lay_.rowHeight(r) > 0; };
  auto visibleCol = [&](int c) { return lay_.colWidth(c) > 0; };
  std::vector<Rect> merges;
  // An area that only touches the range is included, even when its top-left cell, which carries
  // its text and format, lies outside.
  for (const Rect &m : lay_.merges())
    if (m.r1 <= cells.r2 && m.r2 >= cells.r1 && m.c1 <= cells.c2 && m.c2 >= cells.c1) merges.push_back(m);
  auto inMerge = [&](int r, int c) {
    for (const Rect &m : merges)
      if (m.contains(r, c)) return true;
    return false;
  };

  // fills of single cells
  for (int r = cells.r1; r <= cells.r2; ++r) {
    if (!visibleRow(r)) continue;
    const RowInfo *ri = ws.row(r);
    if (!ri) continue;
    // A row stores cells only up to some column, so the loop stops at the end of that vector as
    // well as at the range.
    for (int c = cells.c1; c <= std::min(cells.c2, int(ri->cells.size())); ++c) {
      const Cell &cell = ri->cells[c - 1];
      // Merged cells are left for the later pass, which paints the whole area with the format of
      // its top-left cell.
      if (!cell.format || cell.format->pattern <= 0 || !visibleCol(c) || inMerge(r, c)) continue;
      paintFill(p, lay_.cellRect(r, c), *cell.format, o.noColor);
    }
  }
  // grid lines
  if (o.gridLines) {
    // A cosmetic pen of width 0 stays one device pixel at any zoom; otherwise the line is half a
    // layout pixel and scales with the page.
    QPen grid(QColor(0xC0, 0xC0, 0xC0), o.cosmeticGrid ? 0 : 0.5);
    grid.setCosmetic(o.cosmeticGrid);
    p.setPen(grid);
    const double x0 = clip.left(), x1 = clip.right(), y0 = clip.top(), y1 = clip.bottom();
    for (int c = cells.c1; c <= cells.c2; ++c)
      if (visibleCol(c)) {
        // Each visible column draws its right edge only, so neighbouring columns do not draw the
        // same line twice.
        const double x = lay_.colLeft(c + 1) - 0.5;
        p.drawLine(QPointF(x, y0), QPointF(x, y1));
      }
    for (int r = cells.r1; r <= cells.r2; ++r)
      if (visibleRow(r)) {
        const double y = lay_.rowTop(r + 1) - 0.5;
        p.drawLine(QPointF(x0, y), QPointF(x1, y));
      }
  }
  // merged areas: one background over the inner grid lines
  for (const Rect &m : merges) {
    const QRectF mr = lay_.rangeRect(m);
    if (mr.isEmpty()) continue;
    const CellFormat f = book_.CellFormatSRC(sheet_, m.r1, m.c1);
    // White wipes the grid lines that cross the area, and the one pixel taken off keeps the lines
    // along its right and bottom edges.
    p.fillRect(o.gridLines ? mr.adjusted(0, 0, -1, -1) : mr, Qt::white);
    paintFill(p, mr, f, o.noColor);
  }
  // text, reaching a little outside the range for texts that run into it
  const int tc1 = std::max(1, cells.c1 - kSpillReach), tc2 = std::min(lay_.maxCol(), cells.c2 + kSpillReach);
  for (int r = cells.r1; r <= cells.r2; ++r) {
    if (!visibleRow(r)) continue;
    const RowInfo *ri = ws.row(r);
    if (!ri) continue;
    for (int c = tc1; c <= std::min(tc2, int(ri->cells.size())); ++c) {
      if (!ri->cells[c - 1].hasContent() || !visibleCol(c) || inMerge(r, c)) continue;
      paintText(p, r, c, lay_.cellRect(r, c), o, tc1, tc2);
    }
  }
  for (const Rect &m : merges) {
    const QRectF mr = lay_.rangeRect(m);
    // The limits are the area's own columns, and merged text is clipped to the area rather than
    // widened.
    if (!mr.isEmpty() && hasContent(m.r1, m.c1)) paintText(p, m.r1, m.c1, mr, o, m.c1, m.c2);
  }
  // borders
  for (int r = cells.r1; r <= cells.r2; ++r) {
    if (!visibleRow(r)) continue;
    const RowInfo *ri = ws.row(r);
    if (!ri) continue;
    for (int c = cells.c1; c <= std::min(cells.c2, int(ri->cells.size())); ++c) {
      const Cell &cell = ri->cells[c - 1];
      if (!cell.format || !visibleCol(c)) continue;
      const CellFormat &f = *cell.format;
      if (!f.left.style && !f.right.style && !f.top.style && !f.bottom.style) continue;
      const Rect m = lay_.mergedArea(r, c);
      const QRectF cr(QPointF(lay_.colLeft(c), lay_.rowTop(r)), QPointF(lay_.colLeft(c + 1), lay_.rowTop(r + 1)));
      // Inside a merged area each cell draws only the sides on the outer edge, from its own
      // format. A single cell is its own area, so all four tests hold.
      paintBorders(p, cr, f, c == m.c1, r == m.r1, c == m.c2, r == m.r2, o.noColor);
    }
  }
  // pictures
  if (o.pictures) {
    for (const Picture &pic : ws.pictures) {
      QRectF pr(lay_.anchorPoint(pic.x1, pic.y1), lay_.anchorPoint(pic.x2, pic.y2));
      // Corners may be stored in either order; normalizing avoids a rectangle with negative sides.
      pr = pr.normalized();
      if (!pr.intersects(clip)) continue;
      // The picture is decoded again on each paint. Data that cannot be decoded draws nothing,
      // though a selected picture still gets its frame.
      QImage img = QImage::fromData(pic.data);
      if (!img.isNull()) {
        if (o.noColor) img = img.convertToFormat(QImage::Format_Grayscale8);
        p.drawImage(pr, img);
      }
      if (pic.selected && o.pictureSelection) {
        QPen sel(Qt::black, 0, Qt::DashLine);
        sel.setCosmetic(true);
        p.setPen(sel);
        p.setBrush(Qt::NoBrush);
        p.drawRect(pr);
      }
    }
  }
  p.restore();
}

// Builds a full layout for one answer, so a loop over many cells is better served by a shared
// SheetLayout. For a merged cell the width is that of the whole area.
int rangeWidthPixels(const Workbook &book, int sheet, int row, int col) {
  const SheetLayout l(book, sheet);
  return int(std::lround(l.cellRect(row, col).width()));
}

int textWidthPixels(const Workbook &book, int sheet, int row, int col) {
  const SheetLayout l(book, sheet);
  const QString text = SheetPainter(book, l).displayText(row, col, book.ShowFormulas(), true);
  if (text.isEmpty()) return 0;
  const QFont f = SheetLayout::cellFont(book, book.CellFormatSRC(sheet, row, col));
  // Rounded up so that the text fits in the returned width. Unlike contentSize(), it adds no
  // padding and does not split lines.
  return int(std::ceil(QFontMetricsF(f).horizontalAdvance(text)));
}

}  // namespace platform::sheet
