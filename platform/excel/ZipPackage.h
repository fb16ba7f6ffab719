// Read access to the parts of a zip package (.xlsx, .ods).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

struct zip;

namespace platform::excel {

class ZipPackage {
public:
  ZipPackage() = default;
  ~ZipPackage();
  ZipPackage(const ZipPackage &) = delete;
  ZipPackage &operator=(const ZipPackage &) = delete;

  // Opens the package and checks its directory; a crafted or damaged one is
  // refused with the reason in *error.
  bool open(const QString &path, QString *error);
  bool contains(const QString &name) const;
  QStringList names() const;
  // The part's bytes; nothing when it is missing or cannot be read.
  std::optional<QByteArray> read(const QString &name) const;
  // The part inflated chunk by chunk into `chunk` (which may stop the read
  // by answering false). False with a Russian reason when the part is
  // missing or damaged, or its length differs from the one declared.
  bool readChunks(const QString &name, const std::function<bool(const char *, qsizetype)> &chunk,
                  QString *error) const;

private:
  // Sizes, part count and compression ratios of the whole package, checked
  // before any part is read.
  bool checkContainer(const QString &path, QString *error);

  zip *archive_ = nullptr;
};

} // namespace platform::excel
