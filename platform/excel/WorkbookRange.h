// A range of a workbook opened by WorkbookReader, read cell by cell. It keeps
// the workbook's data alive on its own, so it may outlive the reader's Quit.
#pragma once

#include "platform/excel/CellValue.h"
#include "platform/excel/SheetArea.h"

#include <memory>

namespace platform::excel {

class WorkbookSource;

class WorkbookRange {
public:
  WorkbookRange() = default;
  WorkbookRange(std::shared_ptr<const WorkbookSource> source, const SheetArea &area);

  bool isNull() const { return !source_; }
  const SheetArea &Area() const { return area_; }
  // Height (the first row included) and width.
  int RowsCount() const { return source_ ? area_.rowCount() : 0; }
  int ColumnsCount() const { return source_ ? area_.columnCount() : 0; }

  // Cells from 1 counted from the range's top-left cell; a cell beyond the
  // range is read from the sheet as well.
  QString Text(int row, int column) const;
  CellValue Value(int row, int column) const;

private:
  std::shared_ptr<const WorkbookSource> source_;
  SheetArea area_;
};

} // namespace platform::excel
