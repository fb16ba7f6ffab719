#include "platform/excel/XlsSource.h"

#include "platform/excel/BiffGlobals.h"
#include "platform/excel/CompoundFile.h"
#include "platform/text/Dates.h"

#include <QFile>
#include <freexl.h>

namespace platform::excel {

namespace {

// FreeXL's dates: "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS" or "HH:MM:SS".
CellValue dateValue(int type, const QString &text) {
  if (type == FREEXL_CELL_TIME) {
    const QTime t = QTime::fromString(text, QStringLiteral("HH:mm:ss"));
    if (t.isValid()) return CellValue::fromDateSerial(t.msecsSinceStartOfDay() / 86400000.0);
  } else if (type == FREEXL_CELL_DATE) {
    const QDate d = QDate::fromString(text, Qt::ISODate);
    if (d.isValid()) return CellValue::fromDateSerial(platform::text::toDateSerial(d));
  } else {
    const QDateTime dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (dt.isValid()) return CellValue::fromDateSerial(platform::text::toDateTimeSerial(dt));
  }
  return CellValue::fromText(text);
}

} // namespace

XlsSource::~XlsSource() {
  if (handle_) freexl_close(handle_);
}

std::unique_ptr<XlsSource> XlsSource::load(const QString &path, QString *error) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    if (error) *error = f.errorString();
    return nullptr;
  }
  CompoundFile cf;
  if (!cf.open(f.readAll(), error)) return nullptr;
  const auto stream = cf.stream(QStringLiteral("Workbook"));
  if (!stream) {
    if (error)
      *error = cf.stream(QStringLiteral("Book"))
                   ? QStringLiteral("книга в формате Excel 5.0/95; сохраните её в формате Excel 97–2003 или новее")
               : cf.stream(QStringLiteral("EncryptedPackage")) ? QStringLiteral("книга защищена паролем")
                                                               : QStringLiteral("в файле нет книги Excel");
    return nullptr;
  }
  const auto globals = readBiffGlobals(*stream, error);
  if (!globals) return nullptr;
  if (globals->encrypted) {
    if (error) *error = QStringLiteral("книга защищена паролем");
    return nullptr;
  }

  std::unique_ptr<XlsSource> src(new XlsSource);
  const int rc = freexl_open(QFile::encodeName(path).constData(), &src->handle_);
  if (rc != FREEXL_OK) {
    src->handle_ = nullptr;
    if (error) *error = QStringLiteral("ячейки книги не читаются (FreeXL, код %1)").arg(rc);
    return nullptr;
  }
  src->sheets_ = globals->sheets;
  src->names_ = globals->names;

  // FreeXL lists worksheets only; match them to the sheets by name.
  unsigned int count = 0;
  freexl_get_info(src->handle_, FREEXL_BIFF_SHEET_COUNT, &count);
  QStringList freexlNames;
  for (unsigned int i = 0; i < count; ++i) {
    const char *name = nullptr;
    freexl_get_worksheet_name(src->handle_, static_cast<unsigned short>(i), &name);
    freexlNames << (name ? QString::fromUtf8(name) : QString());
  }
  for (int s = 0; s < src->sheets_.size(); ++s) {
    int index = -1;
    if (globals->sheetTypes.value(s) == 0) {
      index = int(freexlNames.indexOf(src->sheets_[s]));
      if (index < 0 && s < freexlNames.size()) index = s;
    }
    src->freexlIndex_ << index;
  }
  return src;
}

SourceCell XlsSource::cell(int sheet, int row, int column) const {
  if (sheet < 1 || sheet > freexlIndex_.size() || row < 1 || column < 1 || column > maxColumns()) return {};
  const int index = freexlIndex_[sheet - 1];
  if (index < 0) return {};
  if (active_ != index) {
    if (freexl_select_active_worksheet(handle_, static_cast<unsigned short>(index)) != FREEXL_OK) return {};
    active_ = index;
  }
  FreeXL_CellValue v;
  if (freexl_get_cell_value(handle_, unsigned(row - 1), static_cast<unsigned short>(column - 1), &v) != FREEXL_OK)
    return {};
  CellValue value;
  switch (v.type) {
  case FREEXL_CELL_INT: value = CellValue::fromNumber(v.value.int_value); break;
  case FREEXL_CELL_DOUBLE: value = CellValue::fromNumber(v.value.double_value); break;
  case FREEXL_CELL_TEXT:
  case FREEXL_CELL_SST_TEXT: value = CellValue::fromText(QString::fromUtf8(v.value.text_value)); break;
  case FREEXL_CELL_DATE:
  case FREEXL_CELL_DATETIME:
  case FREEXL_CELL_TIME: value = dateValue(v.type, QString::fromUtf8(v.value.text_value)); break;
  default: return {};
  }
  if (value.kind == CellValue::Kind::Date && v.type == FREEXL_CELL_TIME)
    return {value, value.dateTime().toString(QStringLiteral("H:mm:ss"))};
  return {value, displayText(value)};
}

} // namespace platform::excel
