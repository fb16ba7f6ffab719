// Excel 97–2003 workbooks (.xls): our own reading of the compound file and
// its BIFF8 records — sheets, defined names, shared strings, number formats
// and fonts, then each sheet's cells (numbers, text, truth values, errors,
// formula results), merges, row heights and column widths.
#pragma once

#include "platform/excel/WorkbookSource.h"

#include <memory>

namespace platform::excel {

class XlsSource : public WorkbookSource {
public:
  static std::unique_ptr<XlsSource> load(const QString &path, QString *error);

  int maxRows() const override { return 65536; }
  int maxColumns() const override { return 256; }

private:
  XlsSource() = default;
};

} // namespace platform::excel
