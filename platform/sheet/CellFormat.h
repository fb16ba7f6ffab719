#pragma once
// Formats of one cell. Colours are BGR (red in the low byte), font sizes in
// twentieths of a point; an empty font name or a zero size means the
// workbook's default font.

#include <QString>

namespace platform::sheet {

struct BorderLine {
  int style = 0;        // 0 none, 1 thin, 2 medium, ... as the control numbers them
  quint32 color = 0;    // BGR
  bool operator==(const BorderLine &) const = default;
};

struct CellFormat {
  // font
  QString fontName;
  int fontSize20 = 0;
  bool bold = false, italic = false, underline = false, strikeout = false;
  bool outline = false, shadow = false;
  quint32 fontColor = 0;
  int charSet = 0;      // 0: the workbook's default
  // alignment: horizontal 1 general, 2 left, 3 centre, 4 right (5 fill, 6 justify);
  // vertical 1 top, 2 centre, 3 bottom
  int alignH = 1, alignV = 3;
  bool wrap = false;
  int rotation = 0;
  BorderLine left, right, top, bottom;
  // fill: pattern 0 none, 1 solid, ...
  int pattern = 0;
  quint32 patternFg = 0xFFFFFF, patternBg = 0xFFFFFF;
  bool locked = true, hidden = false;
  QString numberFormat = QStringLiteral("General");

  bool operator==(const CellFormat &) const = default;
};

// Horizontal alignment codes
enum AlignH { kAlignGeneral = 1, kAlignLeft = 2, kAlignCenter = 3, kAlignRight = 4 };
// Vertical alignment codes
enum AlignV { kAlignTop = 1, kAlignVCenter = 2, kAlignBottom = 3 };

struct PageSetup {
  // margins in inches
  double leftMargin = 0.75, rightMargin = 0.75, topMargin = 1.0, bottomMargin = 1.0;
  double headerMargin = 0.5, footerMargin = 0.5;
  QString header = QStringLiteral("&A");
  QString footer = QStringLiteral("Page &P");
  int scale = 100;  // percent, 10..400
  bool landscape = false, noColor = false;
  bool centerHoriz = false, centerVert = false;
  bool gridLines = false, rowHeadings = false, colHeadings = false;
  QString printArea;  // "$A$1:$D$20" or empty
  bool operator==(const PageSetup &) const = default;
};

}  // namespace platform::sheet
