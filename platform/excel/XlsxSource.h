// Office Open XML workbooks (.xlsx), read by our own streaming reader: the
// package relationships (relative or absolute part names), the workbook
// part (sheets, defined names in any language, the 1904 date system),
// shared strings, the cell formats and each sheet's cells, merges, rows
// and columns. Values keep full precision and their types; formulas keep
// their text as written.
#pragma once

#include "platform/excel/WorkbookSource.h"

#include <memory>

namespace platform::excel {

class XlsxSource : public WorkbookSource {
public:
  static std::unique_ptr<XlsxSource> load(const QString &path, QString *error);

  int maxRows() const override { return 1048576; }
  int maxColumns() const override { return 16384; }

private:
  XlsxSource() = default;
};

} // namespace platform::excel
