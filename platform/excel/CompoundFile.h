// The compound file container of old .xls workbooks: a small FAT file system
// whose "Workbook" stream holds the BIFF8 records.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>
#include <optional>

namespace platform::excel {

class CompoundFile {
public:
  static bool hasSignature(const QByteArray &head);

  // Reads the directory of a whole file held in memory.
  bool open(const QByteArray &file, QString *error);
  // The bytes of a stream of the root storage, found by name ignoring case.
  std::optional<QByteArray> stream(const QString &name) const;

private:
  struct Entry {
    QString name;
    int type = 0;  // 1 storage, 2 stream, 5 root
    quint32 start = 0;
    quint64 size = 0;
  };
  std::optional<QByteArray> chain(quint32 start, quint64 size, const QVector<quint32> &fat, bool mini) const;
  std::optional<QByteArray> sectorData(quint32 sector) const;

  QByteArray file_;
  int sectorSize_ = 512;
  int miniSectorSize_ = 64;
  quint32 miniCutoff_ = 4096;
  QVector<quint32> fat_;
  QVector<quint32> miniFat_;
  QVector<Entry> entries_;
  QByteArray miniStream_;
};

} // namespace platform::excel
