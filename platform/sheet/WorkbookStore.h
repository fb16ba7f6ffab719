#pragma once
// The workbook's own storage format, used for the database blobs and for
// ".vts" files: "VLSHEET" + version + a Qt data stream of every property +
// a CRC-32 of all that precedes it. Version 1.

#include <QByteArray>
#include <QString>

namespace platform::sheet {

class Workbook;

class WorkbookStore {
public:
  static constexpr quint32 kVersion = 1;
  static QByteArray write(const Workbook &wb);
  // All or nothing: wb is replaced only when the whole block was read.
  static bool read(Workbook &wb, const QByteArray &blob, QString *error);
  static bool looksLikeOwn(const QByteArray &head);
};

}  // namespace platform::sheet
