// A name that a workbook defines, as the reader lists it.
#pragma once

#include "platform/excel/SheetArea.h"

#include <QString>
#include <optional>

namespace platform::excel {

struct DefinedName {
  QString name;
  int scopeSheet = 0;    // 0: the whole workbook, else the sheet (from 1) it belongs to
  bool hidden = false;
  bool builtIn = false;  // print area, print titles, filter database and the like
  QString refersTo;      // the stored formula, for messages
  std::optional<SheetArea> area;  // its first area, when it refers to cells of this workbook
};

} // namespace platform::excel
