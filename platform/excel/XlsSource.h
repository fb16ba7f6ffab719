// Excel 97–2003 workbooks (.xls): cell values through FreeXL, sheets and
// defined names from our own reading of the BIFF8 globals (FreeXL gives no
// names).
#pragma once

#include "platform/excel/WorkbookSource.h"

#include <QVector>
#include <memory>

namespace platform::excel {

class XlsSource : public WorkbookSource {
public:
  static std::unique_ptr<XlsSource> load(const QString &path, QString *error);
  ~XlsSource() override;

  QStringList sheetNames() const override { return sheets_; }
  QList<DefinedName> names() const override { return names_; }
  SourceCell cell(int sheet, int row, int column) const override;
  int maxRows() const override { return 65536; }
  int maxColumns() const override { return 256; }

private:
  XlsSource() = default;

  const void *handle_ = nullptr;
  QStringList sheets_;
  QList<DefinedName> names_;
  QVector<int> freexlIndex_;  // per sheet: FreeXL's worksheet index, -1 when it has none
  mutable int active_ = -1;   // FreeXL's selected worksheet
};

} // namespace platform::excel
