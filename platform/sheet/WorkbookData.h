#pragma once
// Everything a workbook holds; kept apart so that a read can build a whole
// new one and swap it in only when the read succeeded.

#include <map>
#include <memory>
#include <vector>

#include <unordered_map>

#include <QString>

#include "platform/sheet/Worksheet.h"

namespace platform::sheet {

struct DefinedNameEntry {
  QString name;     // as given
  QString formula;  // reference or formula text, without "="
};

// Which formula cells read which cells; rebuilt after formulas change.
struct DependencyIndex {
  bool valid = false;
  size_t formulaCount = 0;
  std::unordered_map<quint64, std::vector<quint64>> single;    // cell -> formula cells
  std::unordered_map<quint64, std::vector<std::pair<Rect, quint64>>> bands;  // (sheet, row / 64)
  std::vector<std::pair<std::pair<int, Rect>, quint64>> wide;  // tall ranges
  std::vector<quint64> volatiles;
  static quint64 key(int s, int r, int c) { return (quint64(s) << 40) | (quint64(r) << 16) | quint64(c); }
  static quint64 band(int s, int r) { return (quint64(s) << 32) | quint64(r / 64); }
};

struct WorkbookData {
  std::vector<std::unique_ptr<Worksheet>> sheets;
  int current = 1;
  int maxRow = kMaxRows, maxCol = kMaxCols;
  QString defaultFontName = QStringLiteral("Arial");
  int defaultFontSize = 10;
  int defaultCharSet = 204;
  bool autoRecalc = true;
  std::map<QString, DefinedNameEntry> names;  // key: upper-case name
  bool showTabs = true, showRowHeading = true, showColHeading = true;
  bool showFormulas = false, showEditBar = false, enableProtection = false;
  int viewScale = 100;
  int nextPictureId = 1;
  DependencyIndex deps;

  static std::unique_ptr<WorkbookData> fresh();
};

}  // namespace platform::sheet
