#pragma once
// The workbook's own storage format, used for the database blobs and for
// ".vts" files: "VLSHEET\0" + version (4 bytes, little endian) + every
// property + a CRC-32 of all that precedes it. Version 2 (written) stores
// the properties compactly (variable-length integers, UTF-8 text, doubles
// as their shortest exact decimal digits); version 1 (still read) stored
// them as a Qt data stream, in the same order.

#include <QByteArray>
#include <QString>

namespace platform::sheet {

class Workbook;

class WorkbookStore {
public:
  static constexpr quint32 kVersion = 2;
  static QByteArray write(const Workbook &wb);
  // All or nothing: wb is replaced only when the whole block was read.
  static bool read(Workbook &wb, const QByteArray &blob, QString *error);
  static bool looksLikeOwn(const QByteArray &head);
};

}  // namespace platform::sheet
