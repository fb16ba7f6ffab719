/*
 * Tells a workbook's format from its bytes, has the matching loader read it whole into a shared
 * source, and answers questions about names and ranges from that source. Open first closes the
 * previous workbook and fills the members only after a load succeeds, so a failure leaves the
 * reader closed with an error text. Indexes given to NamesItem and RefersToRange count from 1 in
 * the sorted list of user names, not in file order. Ranges share ownership of the source, so they
 * survive Quit or another Open.
 */
#include "platform/excel/WorkbookReader.h"

#include "platform/excel/CompoundFile.h"
#include "platform/excel/OdsSource.h"
#include "platform/excel/XlsSource.h"
#include "platform/excel/XlsxSource.h"
#include "platform/excel/ZipPackage.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace platform::excel {

WorkbookReader::WorkbookReader() = default;
WorkbookReader::~WorkbookReader() = default;

WorkbookReader::Format WorkbookReader::DetectFormat(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return Format::Unknown;
  const QByteArray head = f.read(8);
  f.close();
  // The signature marks only the container; whether a workbook is inside is found out by
  // XlsSource::load.
  if (CompoundFile::hasSignature(head)) return Format::Xls;
  if (!head.startsWith("PK\x03\x04")) return Format::Unknown;
  ZipPackage zip;
  if (!zip.open(path, nullptr)) return Format::Unknown;
  if (const auto mime = zip.read(QStringLiteral("mimetype")))
    if (mime->trimmed() == "application/vnd.oasis.opendocument.spreadsheet") return Format::Ods;
  if (const auto types = zip.read(QStringLiteral("[Content_Types].xml")))
    if (types->contains("spreadsheetml") || types->contains("ms-excel")) return Format::Xlsx;
  // A package whose mimetype part names some other document type stays Unknown; only a package
  // lacking that part is judged by content.xml.
  if (zip.contains(QStringLiteral("content.xml")) && !zip.contains(QStringLiteral("mimetype"))) return Format::Ods;
  return Format::Unknown;
}

bool WorkbookReader::Open(const QString &path) {
  Quit();
  // Quit leaves error_ alone, so the text of an earlier failure is cleared here.
  error_.clear();
  const QFileInfo info(path);
  if (!info.exists() || !info.isFile()) {
    error_ = QStringLiteral("Файл не найден: %1").arg(path);
    return false;
  }
  if (!info.isReadable()) {
    error_ = QStringLiteral("Нет доступа к файлу: %1").arg(path);
    return false;
  }
  const Format format = DetectFormat(path);
  QString why;
  std::shared_ptr<const WorkbookSource> source;
  switch (format) {
  case Format::Xls: source = XlsSource::load(path, &why); break;
  case Format::Xlsx: source = XlsxSource::load(path, &why); break;
  case Format::Ods: source = OdsSource::load(path, &why); break;
  case Format::Unknown: {
    // A package refused for its directory says why.
    QFile f(path);
    ZipPackage zip;
    if (f.open(QIODevice::ReadOnly) && f.read(4) == "PK\x03\x04" && !zip.open(path, &why)) {
      error_ = QStringLiteral("Не удалось прочитать книгу %1: %2").arg(path, why);
      return false;
    }
    error_ = QStringLiteral("Файл не является книгой Excel (xls, xlsx) или OpenDocument (ods): %1").arg(path);
    return false;
  }
  }
  if (!source) {
    error_ = QStringLiteral("Не удалось прочитать книгу %1: %2").arg(path, why);
    return false;
  }
  source_ = source;
  fileName_ = path;
  format_ = format;
  allNames_ = source_->names();
  for (const DefinedName &n : allNames_)
    if (!n.builtIn) userNames_ << n;
  // The sort is stable, so names that are equal but for case, or repeated with different scopes,
  // keep their file order.
  std::stable_sort(userNames_.begin(), userNames_.end(), [](const DefinedName &a, const DefinedName &b) {
    return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
  });
  return true;
}

void WorkbookReader::Quit() {
  source_.reset();
  fileName_.clear();
  format_ = Format::Unknown;
  allNames_.clear();
  userNames_.clear();
}

int WorkbookReader::SheetCount() const { return source_ ? int(source_->sheetNames().size()) : 0; }

QString WorkbookReader::SheetName(int sheet) const {
  // value() gives an empty name for a sheet number outside the workbook.
  return source_ ? source_->sheetNames().value(sheet - 1) : QString();
}

int WorkbookReader::NamesCount() const { return int(userNames_.size()); }

DefinedName WorkbookReader::NamesItem(int index) const { return userNames_.value(index - 1); }

std::optional<WorkbookRange> WorkbookReader::RefersToRange(int index) {
  if (!source_ || index < 1 || index > userNames_.size()) {
    error_ = QStringLiteral("В книге нет имени с номером %1").arg(index);
    return std::nullopt;
  }
  const DefinedName &n = userNames_[index - 1];
  if (!n.area) {
    error_ = QStringLiteral("Имя \"%1\" не ссылается на диапазон ячеек книги").arg(n.name);
    return std::nullopt;
  }
  return WorkbookRange(source_, *n.area);
}

WorkbookRange WorkbookReader::Range(const SheetArea &area) const {
  if (!source_) return {};
  return WorkbookRange(source_, area);
}

} // namespace platform::excel
