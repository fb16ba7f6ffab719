/*
 * Reads cells through a shared workbook source by turning range-relative positions into sheet
 * positions; a range without a source gives empty results.
 */
#include "platform/excel/WorkbookRange.h"

#include "platform/excel/WorkbookSource.h"

namespace platform::excel {

WorkbookRange::WorkbookRange(std::shared_ptr<const WorkbookSource> source, const SheetArea &area)
    : source_(std::move(source)), area_(area) {}

QString WorkbookRange::Text(int row, int column) const {
  if (!source_) return {};
  // Both counts start at 1, hence the minus one.
  return source_->cell(area_.sheet, area_.firstRow + row - 1, area_.firstColumn + column - 1).text;
}

CellValue WorkbookRange::Value(int row, int column) const {
  if (!source_) return {};
  return source_->cell(area_.sheet, area_.firstRow + row - 1, area_.firstColumn + column - 1).value;
}

} // namespace platform::excel
