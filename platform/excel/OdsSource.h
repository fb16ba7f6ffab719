// OpenDocument spreadsheets (.ods): content.xml read whole. Each cell keeps
// the text the file stores as shown, beside its typed value.
#pragma once

#include "platform/excel/WorkbookSource.h"

#include <QHash>
#include <QVector>
#include <memory>

namespace platform::excel {

class OdsSource : public WorkbookSource {
public:
  static std::unique_ptr<OdsSource> load(const QString &path, QString *error);
  // From the bytes of content.xml (tests feed it directly).
  static std::unique_ptr<OdsSource> fromContent(const QByteArray &contentXml, QString *error);

  QStringList sheetNames() const override { return sheets_; }
  QList<DefinedName> names() const override { return names_; }
  SourceCell cell(int sheet, int row, int column) const override;
  int maxRows() const override { return 1048576; }
  int maxColumns() const override { return 16384; }

private:
  static quint64 key(int row, int column) { return (quint64(row) << 20) | quint64(column); }
  bool parse(const QByteArray &xml, QString *error);

  QStringList sheets_;
  QVector<QHash<quint64, SourceCell>> cells_;
  QList<DefinedName> names_;
};

} // namespace platform::excel
