#pragma once
// Files of a workbook by the control's type numbers: 12 and 5 our own
// format (".vts"), 11 and 4 Excel (.xlsx written; .xlsx, .ods and old .xls
// read through platform/excel, the same reader the imports use), 3 tab text
// and 6 tab text without formats (code page 1251, CR LF).

#include <QString>

namespace platform::sheet {

class Workbook;

class WorkbookFiles {
public:
  static bool write(const Workbook &wb, const QString &path, int type, QString *error);
  static bool read(Workbook &wb, const QString &path, int &type, QString *error);

  static QByteArray tabText(const Workbook &wb, bool formatted);
  static bool readTabText(Workbook &wb, const QByteArray &bytes, QString *error);
  static bool writeXlsx(const Workbook &wb, const QString &path, QString *error);
  // .xlsx, .ods and .xls through the workbook reader of platform/excel.
  static bool readBook(Workbook &wb, const QString &path, QString *error);
};

}  // namespace platform::sheet
