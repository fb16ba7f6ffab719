// What each file format's reader gives: the sheets with their cells (value,
// formula, format), merges, row and column sizes, the cell formats and the
// defined names. The imports read it cell by cell; the spreadsheet model
// takes it whole (platform/sheet WorkbookFiles).
#pragma once

#include "platform/excel/CellPool.h"
#include "platform/excel/CellValue.h"
#include "platform/excel/DefinedName.h"

#include <QList>
#include <QStringList>
#include <vector>

namespace platform::excel {

struct SourceCell {
  CellValue value;
  QString text;  // what the cell shows
};

// A cell format as far as the spreadsheet model keeps it. Colours are RGB.
struct CellStyle {
  int builtinFormat = 0;  // the spreadsheet's built-in number format, when `numberFormat` is empty
  QString numberFormat;   // format code ("0.00%", "dd.mm.yyyy"); empty: built-in or General
  QString fontName;
  double fontSize = 0;  // points; 0 the default
  bool bold = false, italic = false, underline = false, strikeout = false;
  bool hasFontColor = false;
  quint32 fontColor = 0;
  enum HAlign { General, Left, Center, Right, Fill, Justify } alignH = General;
  enum VAlign { Bottom, Top, Middle } alignV = Bottom;
  bool wrap = false;
  int rotation = 0;
  struct Side {
    int style = 0;  // 0 none, 1 thin, 2 medium, 3 dashed, 4 dotted, 5 thick, 6 double, 7 hair
    quint32 color = 0;
    bool operator==(const Side &) const = default;
  } left, right, top, bottom;
  bool solidFill = false;
  quint32 fillColor = 0xFFFFFF;
  bool locked = true, hidden = false;
  bool operator==(const CellStyle &) const = default;
};

struct BookCell {
  int row = 0, column = 0;  // from 1
  int style = 0;            // into WorkbookSource::styles()
  int formula = -1;         // into BookSheet::formulas
  CellValue value;          // as stored (a formula's last result)
};

// A formula as the file has it, in A1 style without "=". A shared formula
// is written once at (row, column); cells using it take it moved by their
// distance from there.
struct BookFormula {
  QString text;
  int row = 0, column = 0;
};

struct BookRow {
  int row = 0;
  double height = -1;  // points; below 0 the default
  bool hidden = false;
};

struct BookColumns {
  int first = 0, last = 0;
  double width = -1;  // characters; below 0 the default
  bool hidden = false;
};

struct BookSheet {
  QString name;
  // by row, then column; a large sheet's million cells in the cell pool
  std::vector<BookCell, CellAllocator<BookCell>> cells;
  std::vector<QString> shown;   // beside cells when the file stores the shown text (.ods), else empty
  std::vector<BookFormula, CellAllocator<BookFormula>> formulas;
  std::vector<SheetArea> merges;
  std::vector<BookRow> rows;
  std::vector<BookColumns> columns;
};

class WorkbookSource {
public:
  virtual ~WorkbookSource() = default;
  QStringList sheetNames() const;
  QList<DefinedName> names() const { return names_; }
  // Sheets, rows and columns from 1; outside the data an empty cell.
  SourceCell cell(int sheet, int row, int column) const;
  virtual int maxRows() const = 0;
  virtual int maxColumns() const = 0;

  const std::vector<BookSheet> &sheets() const { return sheets_; }
  const std::vector<CellStyle> &styles() const { return styles_; }
  // Cells that hold a value or a formula, over all sheets.
  qint64 contentCount() const;

protected:
  // The text of a value under its cell's format.
  QString shownText(const BookCell &c) const;
  // Sorts cells that were added out of order and drops later duplicates.
  static void sortCells(BookSheet &sheet);

  std::vector<BookSheet> sheets_;
  std::vector<CellStyle> styles_;  // never empty: 0 is the default format
  QList<DefinedName> names_;
};

} // namespace platform::excel
