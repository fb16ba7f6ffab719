// Read access to the parts of a zip package (.xlsx, .ods).
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

struct zip;

namespace platform::excel {

class ZipPackage {
public:
  ZipPackage() = default;
  ~ZipPackage();
  ZipPackage(const ZipPackage &) = delete;
  ZipPackage &operator=(const ZipPackage &) = delete;

  bool open(const QString &path, QString *error);
  bool contains(const QString &name) const;
  // The part's bytes; nothing when it is missing or cannot be read.
  std::optional<QByteArray> read(const QString &name) const;

private:
  zip *archive_ = nullptr;
};

} // namespace platform::excel
