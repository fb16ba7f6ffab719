#include "platform/excel/XlsxSource.h"

#include "platform/excel/ZipPackage.h"

#include <QDate>
#include <QFile>
#include <QXmlStreamReader>
#include <ixion/cell.hpp>
#include <ixion/formula_result.hpp>
#include <ixion/model_context.hpp>
#include <orcus/orcus_xlsx.hpp>
#include <orcus/spreadsheet/document.hpp>
#include <orcus/spreadsheet/factory.hpp>
#include <orcus/spreadsheet/sheet.hpp>
#include <orcus/spreadsheet/styles.hpp>
#include <map>

namespace platform::excel {

namespace ss = orcus::spreadsheet;

namespace {

constexpr ss::row_t kMaxRows = 1048576;
constexpr ss::col_t kMaxColumns = 16384;

// Passes every cell through to the document but drops the sheet's defined
// names (they are read from the workbook part instead).
class SheetWithoutNames : public ss::iface::import_sheet {
public:
  explicit SheetWithoutNames(ss::iface::import_sheet *inner) : in_(inner) {}
  ss::iface::import_sheet_view *get_sheet_view() override { return in_->get_sheet_view(); }
  ss::iface::import_sheet_properties *get_sheet_properties() override { return in_->get_sheet_properties(); }
  ss::iface::import_data_table *get_data_table() override { return in_->get_data_table(); }
  ss::iface::import_auto_filter *get_auto_filter() override { return in_->get_auto_filter(); }
  ss::iface::import_table *get_table() override { return in_->get_table(); }
  ss::iface::import_conditional_format *get_conditional_format() override { return in_->get_conditional_format(); }
  ss::iface::import_named_expression *get_named_expression() override { return nullptr; }
  ss::iface::import_array_formula *get_array_formula() override { return in_->get_array_formula(); }
  ss::iface::import_formula *get_formula() override { return in_->get_formula(); }
  void set_auto(ss::row_t r, ss::col_t c, std::string_view s) override { in_->set_auto(r, c, s); }
  void set_string(ss::row_t r, ss::col_t c, ss::string_id_t s) override { in_->set_string(r, c, s); }
  void set_value(ss::row_t r, ss::col_t c, double v) override { in_->set_value(r, c, v); }
  void set_bool(ss::row_t r, ss::col_t c, bool v) override { in_->set_bool(r, c, v); }
  void set_date_time(ss::row_t r, ss::col_t c, int y, int mo, int d, int h, int mi, double s) override {
    in_->set_date_time(r, c, y, mo, d, h, mi, s);
  }
  void set_format(ss::row_t r, ss::col_t c, size_t xf) override { in_->set_format(r, c, xf); }
  void set_format(ss::row_t r1, ss::col_t c1, ss::row_t r2, ss::col_t c2, size_t xf) override {
    in_->set_format(r1, c1, r2, c2, xf);
  }
  void fill_down_cells(ss::row_t r, ss::col_t c, ss::row_t n) override { in_->fill_down_cells(r, c, n); }
  ss::range_size_t get_sheet_size() const override { return in_->get_sheet_size(); }

private:
  ss::iface::import_sheet *in_;
};

class FactoryWithoutNames : public ss::import_factory {
public:
  using ss::import_factory::import_factory;
  ss::iface::import_named_expression *get_named_expression() override { return nullptr; }
  ss::iface::import_sheet *append_sheet(ss::sheet_t index, std::string_view name) override {
    return wrap(ss::import_factory::append_sheet(index, name));
  }
  ss::iface::import_sheet *get_sheet(std::string_view name) override {
    return wrap(ss::import_factory::get_sheet(name));
  }
  ss::iface::import_sheet *get_sheet(ss::sheet_t index) override { return wrap(ss::import_factory::get_sheet(index)); }

private:
  ss::iface::import_sheet *wrap(ss::iface::import_sheet *inner) {
    if (!inner) return nullptr;
    auto &w = wrappers_[inner];
    if (!w) w = std::make_unique<SheetWithoutNames>(inner);
    return w.get();
  }
  std::map<ss::iface::import_sheet *, std::unique_ptr<SheetWithoutNames>> wrappers_;
};

QString fromView(std::string_view v) { return QString::fromUtf8(v.data(), qsizetype(v.size())); }

// The workbook part's path from the package relationships.
QString workbookPartName(const ZipPackage &zip) {
  if (const auto rels = zip.read(QStringLiteral("_rels/.rels"))) {
    QXmlStreamReader xml(*rels);
    while (!xml.atEnd()) {
      if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("Relationship")) continue;
      const auto attrs = xml.attributes();
      if (!attrs.value(QStringLiteral("Type")).endsWith(QLatin1String("/officeDocument"))) continue;
      QString target = attrs.value(QStringLiteral("Target")).toString();
      if (target.startsWith(QLatin1Char('/'))) target = target.mid(1);
      if (!target.isEmpty()) return target;
    }
  }
  return QStringLiteral("xl/workbook.xml");
}

} // namespace

XlsxSource::XlsxSource() = default;
XlsxSource::~XlsxSource() = default;

std::unique_ptr<XlsxSource> XlsxSource::load(const QString &path, QString *error) {
  std::unique_ptr<XlsxSource> src(new XlsxSource);
  try {
    src->doc_ = std::make_unique<ss::document>(ss::range_size_t{kMaxRows, kMaxColumns});
    FactoryWithoutNames factory(*src->doc_);
    orcus::orcus_xlsx app(&factory);
    app.read_file(QFile::encodeName(path).toStdString());
  } catch (const std::exception &e) {
    // liborcus appends its element stack on further lines.
    if (error) *error = QStringLiteral("ошибка разбора (%1)").arg(QString::fromUtf8(e.what()).section(QLatin1Char('\n'), 0, 0).trimmed());
    return nullptr;
  }
  const ss::document &doc = *src->doc_;
  for (size_t s = 0; s < doc.get_sheet_count(); ++s) src->sheets_ << fromView(doc.get_sheet_name(ss::sheet_t(s)));
  if (src->sheets_.isEmpty()) {
    if (error) *error = QStringLiteral("в книге нет листов");
    return nullptr;
  }
  const ss::styles &styles = doc.get_styles();
  for (size_t i = 0; i < styles.get_number_format_count(); ++i)
    if (const ss::number_format_t *nf = styles.get_number_format(i))
      src->formatCodes_.insert(nf->identifier, fromView(nf->format_string));
  const auto origin = doc.get_origin_date();
  const QDate day0(origin.year, origin.month, origin.day);
  if (day0.isValid()) src->originShift_ = double(QDate(1899, 12, 30).daysTo(day0));
  if (!src->readNames(path, error)) return nullptr;
  return src;
}

bool XlsxSource::readNames(const QString &path, QString *error) {
  ZipPackage zip;
  if (!zip.open(path, error)) return false;
  const auto part = zip.read(workbookPartName(zip));
  if (!part) {
    if (error) *error = QStringLiteral("в архиве нет описания книги");
    return false;
  }
  QXmlStreamReader xml(*part);
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("definedName")) continue;
    const auto attrs = xml.attributes();
    DefinedName n;
    n.name = attrs.value(QStringLiteral("name")).toString();
    const auto local = attrs.value(QStringLiteral("localSheetId"));
    n.scopeSheet = local.isEmpty() ? 0 : local.toInt() + 1;
    n.hidden = attrs.value(QStringLiteral("hidden")) == QLatin1String("1") ||
               attrs.value(QStringLiteral("hidden")) == QLatin1String("true");
    n.builtIn = n.name.startsWith(QLatin1String("_xlnm."), Qt::CaseInsensitive);
    n.refersTo = xml.readElementText(QXmlStreamReader::IncludeChildElements);
    n.area = parseA1Area(n.refersTo, sheets_, kMaxRows, kMaxColumns);
    names_ << n;
  }
  if (xml.hasError()) {
    if (error) *error = QStringLiteral("описание книги не читается: %1").arg(xml.errorString());
    return false;
  }
  return true;
}

SourceCell XlsxSource::cell(int sheet, int row, int column) const {
  if (sheet < 1 || sheet > sheets_.size() || row < 1 || row > kMaxRows || column < 1 || column > kMaxColumns)
    return {};
  const ixion::model_context &cxt = doc_->get_model_context();
  const ixion::abs_address_t pos(sheet - 1, row - 1, column - 1);
  const ss::sheet *sh = doc_->get_sheet(ss::sheet_t(sheet - 1));

  auto number = [&](double v) {
    SourceCell c;
    int id = 0;
    QString code;
    if (sh) {
      if (const ss::cell_format_t *cf = doc_->get_styles().get_cell_format(sh->get_cell_format(row - 1, column - 1))) {
        id = int(cf->number_format);
        code = formatCodes_.value(cf->number_format);
      }
    }
    if (isDateFormat(id, code)) {
      c.value = CellValue::fromDateSerial(v + originShift_);
      c.text = formatNumber(c.value.number, id, code);
    } else {
      c.value = CellValue::fromNumber(v);
      c.text = formatNumber(v, id, code);
    }
    return c;
  };
  auto text = [](const QString &t) { return SourceCell{CellValue::fromText(t), t}; };

  switch (cxt.get_celltype(pos)) {
  case ixion::celltype_t::numeric: return number(cxt.get_numeric_value(pos));
  case ixion::celltype_t::string: return text(fromView(cxt.get_string_value(pos)));
  case ixion::celltype_t::boolean: {
    const CellValue v = CellValue::fromBool(cxt.get_boolean_value(pos));
    return {v, displayText(v)};
  }
  case ixion::celltype_t::formula: {
    const ixion::formula_cell *fc = cxt.get_formula_cell(pos);
    if (!fc) return {};
    try {
      const ixion::formula_result r = fc->get_result_cache(ixion::formula_result_wait_policy_t::throw_exception);
      switch (r.get_type()) {
      case ixion::formula_result::result_type::value: return number(r.get_value());
      case ixion::formula_result::result_type::string: return text(QString::fromStdString(r.get_string()));
      case ixion::formula_result::result_type::error: {
        const CellValue v = CellValue::fromError(fromView(ixion::get_formula_error_name(r.get_error())));
        return {v, v.text};
      }
      case ixion::formula_result::result_type::matrix: break;
      }
    } catch (const std::exception &) {
      // A formula saved without its result reads as empty.
    }
    return {};
  }
  default: return {};
  }
}

} // namespace platform::excel
