/*
 * Splits the chosen sheets of a workbook into pages and draws those pages through SheetPainter.
 * The constructor runs paginate() once for each valid sheet and stores the result in pages_; later
 * calls look pages up there by a number counted from 1. geometry() turns the page settings into
 * margins, scale and heading sizes for both pagination and drawing, so the two agree. print()
 * hands each sheet of paper to drawPage(), which fits it into a rectangle and leaves the content
 * to paintPage(). Cells are read again when drawn, so a workbook changed since construction needs
 * a new SheetPrinter.
 */
#include "platform/sheet/view/SheetPrinter.h"

#include <algorithm>

#include <QFontMetricsF>
#include <QPainter>
#include <QPagedPaintDevice>
#include <QRegularExpression>

#include "platform/sheet/Workbook.h"
#include "platform/sheet/view/SheetLayout.h"
#include "platform/sheet/view/SheetPainter.h"

namespace platform::sheet {

namespace {
constexpr double kDpi = 96.0;
constexpr double kRowHeadWidth = 40.0;
}

// Paper wider than tall is turned upright first, because geometry() expects portrait and turns it
// for landscape sheets. The clock is read once here, so &D and &T show the same moment on all
// pages. Sheet numbers outside 1..NumSheets are dropped.
SheetPrinter::SheetPrinter(const Workbook &book, std::vector<int> sheets, const QSizeF &paperInches)
    : book_(book), paper_(paperInches), now_(QDateTime::currentDateTime()) {
  if (paper_.width() > paper_.height()) paper_.transpose();
  for (int s : sheets)
    if (s >= 1 && s <= book.NumSheets()) paginate(s);
}

// Keeps what follows the last '!', so a sheet name holding that mark does not matter. A single
// cell gives a one-cell range, and corners may come in either order: D20:A1 becomes rows 1 to 20
// and columns 1 to 4. On failure out is left as it was.
bool SheetPrinter::parsePrintArea(const QString &text, Rect &out) {
  QString t = text.trimmed();
  if (int bang = t.lastIndexOf('!'); bang >= 0) t = t.mid(bang + 1);
  if (t.isEmpty()) return false;
  const QStringList parts = t.split(':');
  if (parts.size() > 2) return false;
  int r1, c1, r2, c2;
  if (!parseCellName(parts[0], r1, c1)) return false;
  r2 = r1; c2 = c1;
  if (parts.size() == 2 && !parseCellName(parts[1], r2, c2)) return false;
  out = {std::min(r1, r2), std::min(c1, c2), std::max(r1, r2), std::max(c1, c2)};
  return true;
}

// Scale is held to 10..400 %, negative margins count as 0, and the printable area keeps at least
// half an inch (48 pixels) each way even when the margins overlap, so pagination has room to
// divide.
SheetPrinter::SheetGeometry SheetPrinter::geometry(int sheet) const {
  const PageSetup &ps = book_.sheetData(sheet).page;
  SheetGeometry g;
  g.paper = ps.landscape ? paper_.transposed() : paper_;
  const double w = g.paper.width() * kDpi, h = g.paper.height() * kDpi;
  const double l = std::max(0.0, ps.leftMargin) * kDpi, r = std::max(0.0, ps.rightMargin) * kDpi;
  const double t = std::max(0.0, ps.topMargin) * kDpi, b = std::max(0.0, ps.bottomMargin) * kDpi;
  g.printable = QRectF(QPointF(l, t), QPointF(std::max(l + kDpi / 2, w - r), std::max(t + kDpi / 2, h - b)));
  g.scale = std::clamp(ps.scale, 10, 400) / 100.0;
  g.headW = ps.rowHeadings ? kRowHeadWidth : 0;
  g.headH = ps.colHeadings ? SheetLayout::rowTwipsToPixels(book_.DefaultRowHeight()) : 0;
  return g;
}

void SheetPrinter::paginate(int sheet) {
  const Worksheet &ws = book_.sheetData(sheet);
  const SheetLayout lay(book_, sheet);
  Rect area;
  if (!parsePrintArea(ws.page.printArea, area)) {
    area = {1, 1, std::max(1, ws.lastRow()), std::max(1, ws.lastCol())};
    for (const Rect &m : ws.merges)
      if (m.r1 <= area.r2 && m.c1 <= area.c2) { area.r2 = std::max(area.r2, m.r2); area.c2 = std::max(area.c2, m.c2); }
    for (const Picture &p : ws.pictures) {
      area.r2 = std::max(area.r2, int(std::max(p.y1, p.y2)));
      area.c2 = std::max(area.c2, int(std::max(p.x1, p.x2)));
    }
  }
  area.r2 = std::min(area.r2, lay.maxRow());
  area.c2 = std::min(area.c2, lay.maxCol());
  if (!area.valid()) area = {1, 1, 1, 1};

  const SheetGeometry g = geometry(sheet);
  // Room is counted in unscaled cell pixels: 700 printable pixels at 50 % hold 1400, less 40 when
  // row headings are printed.
  const double availW = std::max(10.0, g.printable.width() / g.scale - g.headW);
  const double availH = std::max(10.0, g.printable.height() / g.scale - g.headH);

  // Cuts a run of rows or columns into pages. The k > start test lets a band take its first row
  // whatever its size, so a row taller than the page still gets one and the loop moves on. A
  // hidden row causes no break, not even a manual one. With 100 pixels of room and rows of 40, 40,
  // 40 the bands are 1..2 and 3..3.
  auto bands = [](int from, int to, double avail, auto size, auto manualBreak) {
    std::vector<std::pair<int, int>> out;
    int start = from;
    while (start <= to) {
      double used = 0;
      int end = start;
      for (int k = start; k <= to; ++k) {
        const double s = size(k);
        if (k > start && s > 0 && (manualBreak(k) || used + s > avail)) break;
        used += s;
        end = k;
      }
      if (used > 0 || out.empty()) out.push_back({start, end});
      else out.back().second = end;  // hidden rows only: they join the band before
      start = end + 1;
    }
    return out;
  };
  const auto rows = bands(area.r1, area.r2, availH, [&](int r) { return lay.rowHeight(r); },
                          [&](int r) { const RowInfo *ri = ws.row(r); return ri && ri->pageBreak; });
  const auto cols = bands(area.c1, area.c2, availW, [&](int c) { return lay.colWidth(c); },
                          [&](int c) { return ws.cols[c - 1].pageBreak; });
  // Numbers restart with each sheet, so &P and &N count within the sheet, not over the whole job.
  const int count = int(rows.size() * cols.size());
  int n = 0;
  for (const auto &cb : cols)   // down, then over
    for (const auto &rb : rows)
      pages_.push_back({sheet, {rb.first, cb.first, rb.second, cb.second}, ++n, count});
}

int SheetPrinter::pageSheet(int page) const {
  return page >= 1 && page <= pageCount() ? pages_[page - 1].sheet : 0;
}

Rect SheetPrinter::pageCells(int page) const {
  return page >= 1 && page <= pageCount() ? pages_[page - 1].cells : Rect{};
}

QSizeF SheetPrinter::pagePaper(int page) const {
  return page >= 1 && page <= pageCount() ? geometry(pages_[page - 1].sheet).paper : paper_;
}

// A code switches the section or appends to the current one: '&LReport&RPage &P' on page 3 gives
// 'Report', an empty centre and 'Page 3'. Codes ignore case. A lone '&' at the end stays as text,
// and so does an unknown code together with its letter.
std::vector<QString> SheetPrinter::expandHeader(const QString &text, int page, int pages,
                                                const QString &sheetName, const QDateTime &now) {
  std::vector<QString> out(3);
  int section = 1;  // centre unless told
  for (int i = 0; i < text.size(); ++i) {
    const QChar ch = text[i];
    if (ch != '&' || i + 1 >= text.size()) { out[section] += ch; continue; }
    const QChar code = text[++i].toUpper();
    switch (code.unicode()) {
    case 'L': section = 0; break;
    case 'C': section = 1; break;
    case 'R': section = 2; break;
    case 'P': out[section] += QString::number(page); break;
    case 'N': out[section] += QString::number(pages); break;
    case 'D': out[section] += now.date().toString(QStringLiteral("dd.MM.yyyy")); break;
    case 'T': out[section] += now.time().toString(QStringLiteral("HH:mm")); break;
    case 'A': out[section] += sheetName; break;
    case 'F': break;  // the workbook has no file name of its own
    case '&': out[section] += '&'; break;
    default: out[section] += '&'; out[section] += text[i]; break;
    }
  }
  return out;
}

void SheetPrinter::paintPage(QPainter &p, const Page &page) const {
  const Worksheet &ws = book_.sheetData(page.sheet);
  const PageSetup &ps = ws.page;
  const SheetGeometry g = geometry(page.sheet);
  const SheetLayout lay(book_, page.sheet);
  const double paperW = g.paper.width() * kDpi, paperH = g.paper.height() * kDpi;

  // header and footer
  CellFormat plain;
  QFont font = SheetLayout::cellFont(book_, plain);
  p.setFont(font);
  p.setPen(Qt::black);
  const double fh = QFontMetricsF(font).height();
  // For the header y is the top of the text line, for the footer its bottom, both measured from
  // the edge of the paper and not from the printable area.
  auto band = [&](const QString &text, double y, Qt::Alignment v) {
    if (text.isEmpty()) return;
    const auto parts = expandHeader(text, page.number, page.sheetPages, ws.name, now_);
    const QRectF r(QPointF(g.printable.left(), v == Qt::AlignTop ? y : y - fh),
                   QSizeF(g.printable.width(), fh));
    p.drawText(r, int(Qt::AlignLeft | Qt::AlignVCenter), parts[0]);
    p.drawText(r, int(Qt::AlignHCenter | Qt::AlignVCenter), parts[1]);
    p.drawText(r, int(Qt::AlignRight | Qt::AlignVCenter), parts[2]);
  };
  band(ps.header, std::max(0.0, ps.headerMargin) * kDpi, Qt::AlignTop);
  band(ps.footer, paperH - std::max(0.0, ps.footerMargin) * kDpi, Qt::AlignBottom);
  Q_UNUSED(paperW);

  // cells
  const Rect &c = page.cells;
  const double cellsW = lay.colLeft(c.c2 + 1) - lay.colLeft(c.c1);
  const double cellsH = lay.rowTop(c.r2 + 1) - lay.rowTop(c.r1);
  QPointF origin = g.printable.topLeft();
  // Headings belong to the block being centred, and sizes are scaled before they are compared with
  // the paper. The max keeps a block wider than the printable area at its left edge.
  if (ps.centerHoriz) origin.rx() += std::max(0.0, (g.printable.width() - (g.headW + cellsW) * g.scale) / 2);
  if (ps.centerVert) origin.ry() += std::max(0.0, (g.printable.height() - (g.headH + cellsH) * g.scale) / 2);
  p.save();
  p.translate(origin);
  p.scale(g.scale, g.scale);
  if (g.headW > 0 || g.headH > 0) {
    QPen pen(Qt::black, 0.5);
    p.setPen(pen);
    p.setFont(font);
    if (g.headH > 0)
      for (int col = c.c1; col <= c.c2; ++col) {
        const double w = lay.colWidth(col);
        if (w <= 0) continue;
        QRectF r(g.headW + lay.colLeft(col) - lay.colLeft(c.c1), 0, w, g.headH);
        p.drawRect(r);
        p.drawText(r, int(Qt::AlignCenter), columnLetters(col));
      }
    if (g.headW > 0)
      for (int row = c.r1; row <= c.r2; ++row) {
        const double h = lay.rowHeight(row);
        if (h <= 0) continue;
        QRectF r(0, g.headH + lay.rowTop(row) - lay.rowTop(c.r1), g.headW, h);
        p.drawRect(r);
        const RowInfo *ri = ws.row(row);
        p.drawText(r, int(Qt::AlignCenter), ri && !ri->heading.isEmpty() ? ri->heading : QString::number(row));
      }
  }
  SheetPaintOptions o;
  o.gridLines = ps.gridLines;
  o.cosmeticGrid = false;
  o.showZeroValues = ws.showZeroValues;
  o.showFormulas = book_.ShowFormulas();
  o.noColor = ps.noColor;
  o.pictureSelection = false;
  SheetPainter(book_, lay).paint(p, c, QPointF(g.headW, g.headH), o);
  p.restore();
}

// The smaller ratio keeps the whole page inside target: paper of 800 by 1100 into 400 by 1000
// gives k = 0.5 and 225 pixels free above and below.
bool SheetPrinter::drawPage(QPainter &p, const QRectF &target, int page) const {
  if (page < 1 || page > pageCount() || target.isEmpty()) return false;
  const Page &pg = pages_[page - 1];
  const QSizeF paperPx = geometry(pg.sheet).paper * kDpi;
  const double k = std::min(target.width() / paperPx.width(), target.height() / paperPx.height());
  p.save();
  p.translate(target.center() - QPointF(paperPx.width() * k / 2, paperPx.height() * k / 2));
  p.scale(k, k);
  p.fillRect(QRectF(QPointF(0, 0), paperPx), Qt::white);
  p.setClipRect(QRectF(QPointF(0, 0), paperPx), Qt::IntersectClip);
  paintPage(p, pg);
  p.restore();
  return true;
}

// Page numbers are brought into range and not refused: of 10 pages, from 12 prints page 10, and 5
// to 3 prints page 5. Copies come out as whole runs, 1 2 3 1 2 3.
bool SheetPrinter::print(QPagedPaintDevice &printer, int from, int to, int copies) const {
  if (pageCount() == 0) return false;
  from = from <= 0 ? 1 : std::min(from, pageCount());
  to = to <= 0 ? pageCount() : std::clamp(to, from, pageCount());
  // The whole sheet of paper: no margins of the printer's own.
  auto layoutFor = [&](int page) {
    QPageLayout l = printer.pageLayout();
    l.setMode(QPageLayout::FullPageMode);
    l.setOrientation(book_.sheetData(pages_[page - 1].sheet).page.landscape ? QPageLayout::Landscape
                                                                            : QPageLayout::Portrait);
    l.setMargins(QMarginsF());
    return l;
  };
  printer.setPageLayout(layoutFor(from));
  QPainter p;
  if (!p.begin(&printer)) return false;
  bool first = true;
  for (int copy = 0; copy < std::max(1, copies); ++copy)
    for (int n = from; n <= to; ++n) {
      if (!first) {
        // The layout must be set before newPage(), since it takes effect with the next page; this
        // lets portrait and landscape sheets share a job.
        printer.setPageLayout(layoutFor(n));
        if (!printer.newPage()) { p.end(); return false; }
      }
      first = false;
      const QRectF full = printer.pageLayout().fullRectPixels(printer.logicalDpiX());
      drawPage(p, QRectF(QPointF(0, 0), full.size()), n);
    }
  return p.end();
}

}  // namespace platform::sheet
