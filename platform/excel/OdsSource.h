// OpenDocument spreadsheets (.ods): content.xml (and the styles of
// styles.xml) read by our own streaming reader. Each cell keeps the text
// the file stores as shown beside its typed value; covered cells keep their
// columns, spans become merges, data styles become number formats and
// formulas are turned into the A1 style.
#pragma once

#include "platform/excel/WorkbookSource.h"

#include <memory>

namespace platform::excel {

class ZipPackage;

class OdsSource : public WorkbookSource {
public:
  static std::unique_ptr<OdsSource> load(const QString &path, QString *error);
  // From the bytes of content.xml (tests feed it directly).
  static std::unique_ptr<OdsSource> fromContent(const QByteArray &contentXml, QString *error);

  int maxRows() const override { return 1048576; }
  int maxColumns() const override { return 16384; }

private:
  OdsSource() = default;
  // From the package, or (without one) from the bytes of content.xml.
  bool read(const ZipPackage *zip, const QByteArray &contentXml, QString *error);
};

// An OpenDocument formula ("of:=SUM([.A1:.B2];[$'Лист 2'.C3])") in the A1
// style ("SUM(A1:B2,'Лист 2'!C3)").
QString odsFormulaToA1(const QString &formula);

} // namespace platform::excel
