// What each file format's reader gives the workbook reader.
#pragma once

#include "platform/excel/CellValue.h"
#include "platform/excel/DefinedName.h"

#include <QList>
#include <QStringList>

namespace platform::excel {

struct SourceCell {
  CellValue value;
  QString text;  // what the cell shows
};

class WorkbookSource {
public:
  virtual ~WorkbookSource() = default;
  virtual QStringList sheetNames() const = 0;
  virtual QList<DefinedName> names() const = 0;
  // Sheets, rows and columns from 1; outside the data an empty cell.
  virtual SourceCell cell(int sheet, int row, int column) const = 0;
  virtual int maxRows() const = 0;
  virtual int maxColumns() const = 0;
};

} // namespace platform::excel
