#pragma once
// Pages of a workbook on paper: splits each printed sheet into pages by its
// page settings (margins, scale, orientation, print area, manual breaks,
// centring), draws a page into any rectangle (the preview) and prints to a
// printer (any paged device). Page positions are in layout pixels, 96 to the inch.

#include <vector>

#include <QDateTime>
#include <QRectF>
#include <QSizeF>

#include "platform/sheet/Address.h"
#include "platform/sheet/CellFormat.h"

class QPainter;
class QPagedPaintDevice;

namespace platform::sheet {

class Workbook;

class SheetPrinter {
public:
  // sheets: the sheets to print in order; paper: portrait paper size in inches.
  SheetPrinter(const Workbook &book, std::vector<int> sheets, const QSizeF &paperInches);

  static QSizeF a4Inches() { return {210 / 25.4, 297 / 25.4}; }

  int pageCount() const { return int(pages_.size()); }
  // The sheet of page n (from 1) and the page's number within its sheet.
  int pageSheet(int page) const;
  // The cells of page n.
  Rect pageCells(int page) const;
  // Paper of page n in inches, turned for landscape.
  QSizeF pagePaper(int page) const;

  // Draws page n scaled into target (aspect kept, centred), on white paper.
  // False when there is no such page.
  bool drawPage(QPainter &p, const QRectF &target, int page) const;
  // Prints pages from..to (0: all) with `copies`; false when the printer
  // cannot be started.
  bool print(QPagedPaintDevice &printer, int from = 0, int to = 0, int copies = 1) const;

  // Header and footer codes: &L &C &R sections, &P page, &N pages, &D date,
  // &T time, &A sheet name, && an ampersand. Returns left, centre, right.
  static std::vector<QString> expandHeader(const QString &text, int page, int pages,
                                           const QString &sheetName, const QDateTime &now);
  // The print area text ("$A$1:$D$20", optionally after "Sheet!") as a range.
  static bool parsePrintArea(const QString &text, Rect &out);

  // Fixes the clock for the &D and &T codes (tests).
  void setNow(const QDateTime &now) { now_ = now; }

private:
  struct Page {
    int sheet;
    Rect cells;
    int number, sheetPages;
  };
  struct SheetGeometry {
    QSizeF paper;       // inches, oriented
    QRectF printable;   // layout pixels on the paper
    double scale;       // content scale
    double headW, headH;  // printed headings
  };
  const Workbook &book_;
  QSizeF paper_;
  std::vector<Page> pages_;
  QDateTime now_;

  SheetGeometry geometry(int sheet) const;
  void paginate(int sheet);
  void paintPage(QPainter &p, const Page &page) const;  // in paper layout pixels
};

}  // namespace platform::sheet
