#include "platform/excel/ZipPackage.h"

#include <QFile>
#include <zip.h>

namespace platform::excel {

namespace {
// A part larger than this is no spreadsheet we can hold.
constexpr zip_uint64_t kMaxPartSize = 1024ull * 1024 * 1024;
}

ZipPackage::~ZipPackage() {
  if (archive_) zip_discard(archive_);
}

bool ZipPackage::open(const QString &path, QString *error) {
  int code = 0;
  archive_ = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
  if (!archive_) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, code);
    if (error) *error = QStringLiteral("архив не читается (%1)").arg(QString::fromUtf8(zip_error_strerror(&ze)));
    zip_error_fini(&ze);
    return false;
  }
  return true;
}

bool ZipPackage::contains(const QString &name) const {
  return archive_ && zip_name_locate(archive_, name.toUtf8().constData(), ZIP_FL_NOCASE) >= 0;
}

std::optional<QByteArray> ZipPackage::read(const QString &name) const {
  if (!archive_) return std::nullopt;
  const zip_int64_t index = zip_name_locate(archive_, name.toUtf8().constData(), ZIP_FL_NOCASE);
  if (index < 0) return std::nullopt;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(archive_, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
      st.size > kMaxPartSize)
    return std::nullopt;
  zip_file_t *f = zip_fopen_index(archive_, zip_uint64_t(index), 0);
  if (!f) return std::nullopt;
  QByteArray data(qsizetype(st.size), Qt::Uninitialized);
  const zip_int64_t got = zip_fread(f, data.data(), st.size);
  zip_fclose(f);
  if (got < 0 || zip_uint64_t(got) != st.size) return std::nullopt;
  return data;
}

} // namespace platform::excel
