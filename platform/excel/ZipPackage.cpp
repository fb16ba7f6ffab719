/*
 * Opens a zip archive read-only through libzip, checks its directory against size limits, and then
 * looks up, lists and inflates parts. open has to succeed first; until then lookups find nothing
 * and reads fail. readChunks does the inflating and holds the real byte count to the declared one,
 * and read collects its chunks into one array.
 */
#include "platform/excel/ZipPackage.h"

#include <QFile>
#include <QFileInfo>
#include <zip.h>

namespace platform::excel {

namespace {
// A part larger than this is no spreadsheet we can hold.
constexpr zip_uint64_t kMaxPartSize = 1024ull * 1024 * 1024;
// Limits no workbook reaches: parts in the package, and how much a part may
// grow on inflating (deflate itself stops near 1:1032).
constexpr zip_int64_t kMaxParts = 10000;
constexpr zip_uint64_t kMaxRatio = 1100;
constexpr zip_uint64_t kSmallPart = 1024 * 1024;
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
  // A refused archive is closed and the pointer cleared, so the destructor does not discard it
  // again and the other methods treat the package as not open.
  if (!checkContainer(path, error)) {
    zip_discard(archive_);
    archive_ = nullptr;
    return false;
  }
  return true;
}

// Works from the directory alone, before anything is inflated; readChunks later compares the
// declared sizes with the actual data.
bool ZipPackage::checkContainer(const QString &path, QString *error) {
  auto fail = [error](const QString &why) {
    if (error) *error = why;
    return false;
  };
  const qint64 fileSize = QFileInfo(path).size();
  const zip_int64_t count = zip_get_num_entries(archive_, 0);
  if (count < 0 || count > kMaxParts) return fail(QStringLiteral("в архиве больше %1 частей").arg(kMaxParts));
  zip_uint64_t total = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive_, zip_uint64_t(i), 0, &st) != 0)
      return fail(QStringLiteral("оглавление архива повреждено"));
    const QString name = (st.valid & ZIP_STAT_NAME) ? QString::fromUtf8(st.name) : QString::number(i + 1);
    if (!(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_COMP_SIZE))
      return fail(QStringLiteral("у части %1 не указан размер").arg(name));
    if (st.comp_size > zip_uint64_t(fileSize))
      return fail(QStringLiteral("часть %1 объявлена больше самого архива").arg(name));
    if (st.size > kMaxPartSize) return fail(QStringLiteral("часть %1 объявлена размером %2 байт").arg(name).arg(st.size));
    // 20 MiB declared from 10 KiB gives 2048 and is refused, while a part of up to 1 MiB skips the
    // ratio test. Taking at least 1 as the divisor covers a compressed size of zero.
    if (st.size > kSmallPart && st.size / std::max<zip_uint64_t>(st.comp_size, 1) > kMaxRatio)
      return fail(QStringLiteral("часть %1 сжата неправдоподобно сильно").arg(name));
    total += st.size;
    // Tested after each addition, with each part already capped at 1 GiB, so the sum cannot
    // overflow. Four full parts pass; one byte more fails.
    if (total > 4 * kMaxPartSize) return fail(QStringLiteral("части архива в сумме слишком велики"));
  }
  return true;
}

bool ZipPackage::contains(const QString &name) const {
  return archive_ && zip_name_locate(archive_, name.toUtf8().constData(), ZIP_FL_NOCASE) >= 0;
}

QStringList ZipPackage::names() const {
  QStringList out;
  if (!archive_) return out;
  const zip_int64_t n = zip_get_num_entries(archive_, 0);
  for (zip_int64_t i = 0; i < n; ++i)
    if (const char *name = zip_get_name(archive_, zip_uint64_t(i), 0)) out << QString::fromUtf8(name);
  return out;
}

// An empty part gives an empty array, a failed read gives nullopt. The lambda never stops early,
// so true from readChunks means the whole part is here.
std::optional<QByteArray> ZipPackage::read(const QString &name) const {
  // Grown as the bytes arrive, so a false declared size costs nothing.
  QByteArray data;
  const bool ok = readChunks(
      name,
      [&](const char *chunk, qsizetype size) {
        data.append(chunk, size);
        return true;
      },
      nullptr);
  if (!ok) return std::nullopt;
  return data;
}

} // namespace platform::excel

namespace platform::excel {

// True means either that the whole part was delivered or that the callback stopped it, so a caller
// that can stop must remember that itself. The buffer is reused, so the chunk pointer holds only
// during the call, and chunks may have been delivered before a false result.
bool ZipPackage::readChunks(const QString &name, const std::function<bool(const char *, qsizetype)> &chunk,
                            QString *error) const {
  auto fail = [&](const QString &why) {
    if (error) *error = QStringLiteral("часть %1 не читается: %2").arg(name, why);
    return false;
  };
  if (!archive_) return fail(QStringLiteral("архив не открыт"));
  const QByteArray utf8 = name.toUtf8();
  // The exact spelling wins when two names differ only in case; the second lookup ignores case.
  zip_int64_t index = zip_name_locate(archive_, utf8.constData(), 0);
  if (index < 0) index = zip_name_locate(archive_, utf8.constData(), ZIP_FL_NOCASE);
  if (index < 0) return fail(QStringLiteral("её нет в архиве"));
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(archive_, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
    return fail(QStringLiteral("размер не указан"));
  zip_file_t *f = zip_fopen_index(archive_, zip_uint64_t(index), 0);
  if (!f) return fail(QString::fromUtf8(zip_strerror(archive_)));
  QByteArray buffer(1 << 16, Qt::Uninitialized);
  zip_uint64_t total = 0;
  bool ok = true;
  QString why;
  for (;;) {
    const zip_int64_t got = zip_fread(f, buffer.data(), zip_uint64_t(buffer.size()));
    if (got < 0) {
      ok = false;
      // The text belongs to f, so it is copied before zip_fclose.
      why = QString::fromUtf8(zip_file_strerror(f));
      break;
    }
    if (got == 0) break;
    total += zip_uint64_t(got);
    // Checked before the chunk is handed on: with 100000 declared, a second full read makes 131072
    // and is not delivered.
    if (total > st.size) {
      ok = false;
      why = QStringLiteral("данных больше объявленного размера %1").arg(st.size);
      break;
    }
    if (!chunk(buffer.constData(), qsizetype(got))) {
      zip_fclose(f);
      return true;  // the reader stopped; it gives its own reason
    }
  }
  zip_fclose(f);
  // The data ended early. An error found in the loop keeps its own reason.
  if (ok && total != st.size) {
    ok = false;
    why = QStringLiteral("прочитано %1 байт из объявленных %2").arg(total).arg(st.size);
  }
  return ok ? true : fail(why);
}

} // namespace platform::excel
