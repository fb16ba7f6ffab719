// Office Open XML workbooks (.xlsx): cells through liborcus's document
// model, defined names from the workbook part itself (the formula engine
// under liborcus refuses names that are not plain ASCII, such as "Импорт").
#pragma once

#include "platform/excel/WorkbookSource.h"

#include <QHash>
#include <memory>

namespace orcus::spreadsheet {
class document;
}

namespace platform::excel {

class XlsxSource : public WorkbookSource {
public:
  static std::unique_ptr<XlsxSource> load(const QString &path, QString *error);
  ~XlsxSource() override;

  QStringList sheetNames() const override { return sheets_; }
  QList<DefinedName> names() const override { return names_; }
  SourceCell cell(int sheet, int row, int column) const override;
  int maxRows() const override { return 1048576; }
  int maxColumns() const override { return 16384; }

private:
  XlsxSource();
  bool readNames(const QString &path, QString *error);

  std::unique_ptr<orcus::spreadsheet::document> doc_;
  QStringList sheets_;
  QList<DefinedName> names_;
  QHash<qulonglong, QString> formatCodes_;  // custom number formats by their id
  double originShift_ = 0;                  // days from the file's day 0 to 30.12.1899
};

} // namespace platform::excel
