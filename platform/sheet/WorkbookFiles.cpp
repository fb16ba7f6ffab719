#include "platform/sheet/WorkbookFiles.h"

#include <iconv.h>

#include <cerrno>
#include <cmath>
#include <map>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include <freexl.h>
#include <xlsxwriter.h>

#include <ixion/cell.hpp>
#include <ixion/formula.hpp>
#include <ixion/formula_name_resolver.hpp>
#include <ixion/model_context.hpp>
#include <orcus/orcus_ods.hpp>
#include <orcus/orcus_xlsx.hpp>
#include <orcus/spreadsheet/document.hpp>
#include <orcus/spreadsheet/factory.hpp>
#include <orcus/spreadsheet/sheet.hpp>
#include <orcus/spreadsheet/styles.hpp>

#include "platform/sheet/NumberFormat.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/WorkbookData.h"
#include "platform/sheet/WorkbookStore.h"

namespace platform::sheet {

namespace {

// Code page 1251 through iconv; characters it lacks become "?".
QByteArray toCp1251(const QString &s) {
  QByteArray in = s.toUtf8();
  QByteArray out;
  iconv_t cd = iconv_open("CP1251", "UTF-8");
  if (cd == iconv_t(-1)) return s.toLatin1();
  out.resize(in.size() * 2 + 16);
  char *ip = in.data();
  size_t il = in.size();
  char *op = out.data();
  size_t ol = out.size();
  while (il > 0) {
    if (iconv(cd, &ip, &il, &op, &ol) == size_t(-1)) {
      if (errno == EILSEQ || errno == EINVAL) {
        // skip one UTF-8 character
        int n = 1;
        unsigned char c = static_cast<unsigned char>(*ip);
        if (c >= 0xF0) n = 4; else if (c >= 0xE0) n = 3; else if (c >= 0xC0) n = 2;
        n = std::min<int>(n, int(il));
        ip += n; il -= n;
        if (ol > 0) { *op++ = '?'; --ol; }
      } else break;
    }
  }
  iconv_close(cd);
  out.resize(op - out.data());
  return out;
}

QString fromCp1251(const QByteArray &b) {
  iconv_t cd = iconv_open("UTF-8", "CP1251");
  if (cd == iconv_t(-1)) return QString::fromLatin1(b);
  QByteArray in = b;
  QByteArray out(in.size() * 3 + 16, '\0');
  char *ip = in.data();
  size_t il = in.size();
  char *op = out.data();
  size_t ol = out.size();
  while (il > 0 && iconv(cd, &ip, &il, &op, &ol) == size_t(-1)) {
    if (errno != EILSEQ && errno != EINVAL) break;
    ++ip; --il;  // 0x98 has no character in 1251
    if (ol > 0) { *op++ = '?'; --ol; }
  }
  iconv_close(cd);
  out.resize(op - out.data());
  return QString::fromUtf8(out);
}

quint32 bgrToRgb(quint32 bgr) { return ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF); }

uint8_t lxwBorder(int style) {
  switch (style) {
  case 0: return LXW_BORDER_NONE;
  case 1: return LXW_BORDER_THIN;
  case 2: return LXW_BORDER_MEDIUM;
  case 3: return LXW_BORDER_DASHED;
  case 4: return LXW_BORDER_DOTTED;
  case 5: return LXW_BORDER_THICK;
  case 6: return LXW_BORDER_DOUBLE;
  case 7: return LXW_BORDER_HAIR;
  default: return LXW_BORDER_THIN;
  }
}

QString safeSheetName(QString name, int index, std::vector<QString> &used) {
  static const QString bad = QStringLiteral("[]:*?/\\");
  for (QChar &c : name) if (bad.contains(c)) c = '_';
  name = name.trimmed().left(31);
  auto taken = [&](const QString &n) {
    for (const auto &u : used) if (u.compare(n, Qt::CaseInsensitive) == 0) return true;
    return false;
  };
  if (name.isEmpty() || taken(name)) name = QStringLiteral("Лист%1").arg(index);
  while (taken(name)) name += '_';
  used.push_back(name);
  return name;
}

// Excel's built-in number formats that files name by number only.
QString builtinNumberFormat(size_t id) {
  switch (id) {
  case 1: return QStringLiteral("0");
  case 2: return QStringLiteral("0.00");
  case 3: return QStringLiteral("#,##0");
  case 4: return QStringLiteral("#,##0.00");
  case 9: return QStringLiteral("0%");
  case 10: return QStringLiteral("0.00%");
  case 11: return QStringLiteral("0.00E+00");
  case 12: return QStringLiteral("# ?/?");
  case 13: return QStringLiteral("# ?\?/??");
  case 14: return QStringLiteral("dd.mm.yyyy");
  case 20: return QStringLiteral("hh:mm");
  case 21: return QStringLiteral("hh:mm:ss");
  case 22: return QStringLiteral("dd.mm.yyyy hh:mm");
  case 49: return QStringLiteral("@");
  default: return QStringLiteral("General");
  }
}

}  // namespace

// ---------------------------------------------------------------- dispatch

bool WorkbookFiles::write(const Workbook &wb, const QString &path, int type, QString *error) {
  QByteArray bytes;
  switch (type) {
  case kFileOwn:
  case kFileOwnOld: bytes = WorkbookStore::write(wb); break;
  case kFileTabText: bytes = tabText(wb, true); break;
  case kFileTabValues: bytes = tabText(wb, false); break;
  case kFileExcel97:
  case kFileExcel5: return writeXlsx(wb, path, error);
  default:
    if (error) *error = QStringLiteral("Неизвестный тип файла: %1").arg(type);
    return false;
  }
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
    if (error) *error = QStringLiteral("Не удалось записать файл %1: %2").arg(path, f.errorString());
    return false;
  }
  return true;
}

bool WorkbookFiles::read(Workbook &wb, const QString &path, int &type, QString *error) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    if (error) *error = QStringLiteral("Не удалось открыть файл %1: %2").arg(path, f.errorString());
    return false;
  }
  QByteArray head = f.peek(8);
  // the content decides; the type asked for only breaks ties
  if (WorkbookStore::looksLikeOwn(head)) {
    QByteArray all = f.readAll();
    if (!WorkbookStore::read(wb, all, error)) return false;
    type = kFileOwn;
    return true;
  }
  f.close();
  if (head.startsWith("PK")) {
    if (!readXlsx(wb, path, error)) return false;
    type = kFileExcel97;
    return true;
  }
  if (head.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1"))) {
    if (!readXls(wb, path, error)) return false;
    type = kFileExcel97;
    return true;
  }
  if (type == kFileOwn || type == kFileOwnOld) {
    if (error) *error = QStringLiteral("Файл %1 не является книгой этой программы").arg(path);
    return false;
  }
  QFile t(path);
  if (!t.open(QIODevice::ReadOnly)) return false;
  if (!readTabText(wb, t.readAll(), error)) return false;
  type = kFileTabText;
  return true;
}

// ---------------------------------------------------------------- tab text

QByteArray WorkbookFiles::tabText(const Workbook &wb, bool formatted) {
  QByteArray out;
  const int s = wb.Sheet();
  const int last = wb.sheetData(s).lastRow();
  for (int r = 1; r <= last; ++r) {
    QString line;
    const int lc = wb.sheetData(s).lastColForRow(r);
    for (int c = 1; c <= lc; ++c) {
      if (c > 1) line += '\t';
      QString t = formatted ? wb.FormattedTextSRC(s, r, c) : wb.TextSRC(s, r, c);
      t.replace('\t', ' ');
      t.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
      t.replace('\n', ' ');
      t.replace('\r', ' ');
      line += t;
    }
    out += toCp1251(line);
    out += "\r\n";
  }
  return out;
}

bool WorkbookFiles::readTabText(Workbook &wb, const QByteArray &bytes, QString *error) {
  Q_UNUSED(error);
  Workbook tmp;
  QString text = fromCp1251(bytes);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QStringList lines = text.split('\n');
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  for (int r = 0; r < lines.size() && r < kMaxRows; ++r) {
    QStringList fields = lines[r].split('\t');
    for (int c = 0; c < fields.size() && c < kMaxCols; ++c)
      if (!fields[c].isEmpty()) tmp.SetEntrySRC(1, r + 1, c + 1, fields[c]);
  }
  wb.d = std::move(tmp.d);
  wb.afterBulkLoad();
  emit wb.Modified();
  return true;
}

// ---------------------------------------------------------------- .xlsx written

bool WorkbookFiles::writeXlsx(const Workbook &wb, const QString &path, QString *error) {
  QByteArray p = QFile::encodeName(path);
  lxw_workbook_options opt{};
  opt.constant_memory = LXW_FALSE;
  lxw_workbook *book = workbook_new_opt(p.constData(), &opt);
  if (!book) {
    if (error) *error = QStringLiteral("Не удалось создать файл %1").arg(path);
    return false;
  }
  std::map<const CellFormat *, lxw_format *> formats;
  auto formatFor = [&](const std::shared_ptr<const CellFormat> &cf) -> lxw_format * {
    if (!cf) return nullptr;
    auto it = formats.find(cf.get());
    if (it != formats.end()) return it->second;
    const CellFormat &f = *cf;
    lxw_format *x = workbook_add_format(book);
    if (!f.fontName.isEmpty()) format_set_font_name(x, f.fontName.toUtf8().constData());
    if (f.fontSize20 > 0) format_set_font_size(x, f.fontSize20 / 20.0);
    if (f.bold) format_set_bold(x);
    if (f.italic) format_set_italic(x);
    if (f.underline) format_set_underline(x, LXW_UNDERLINE_SINGLE);
    if (f.strikeout) format_set_font_strikeout(x);
    if (f.fontColor) format_set_font_color(x, bgrToRgb(f.fontColor));
    switch (f.alignH) {
    case kAlignLeft: format_set_align(x, LXW_ALIGN_LEFT); break;
    case kAlignCenter: format_set_align(x, LXW_ALIGN_CENTER); break;
    case kAlignRight: format_set_align(x, LXW_ALIGN_RIGHT); break;
    case 5: format_set_align(x, LXW_ALIGN_FILL); break;
    case 6: format_set_align(x, LXW_ALIGN_JUSTIFY); break;
    default: break;
    }
    switch (f.alignV) {
    case kAlignTop: format_set_align(x, LXW_ALIGN_VERTICAL_TOP); break;
    case kAlignVCenter: format_set_align(x, LXW_ALIGN_VERTICAL_CENTER); break;
    default: break;
    }
    if (f.wrap) format_set_text_wrap(x);
    if (f.rotation) format_set_rotation(x, int16_t(std::clamp(f.rotation, -90, 90)));
    if (f.left.style) { format_set_left(x, lxwBorder(f.left.style)); format_set_left_color(x, bgrToRgb(f.left.color)); }
    if (f.right.style) { format_set_right(x, lxwBorder(f.right.style)); format_set_right_color(x, bgrToRgb(f.right.color)); }
    if (f.top.style) { format_set_top(x, lxwBorder(f.top.style)); format_set_top_color(x, bgrToRgb(f.top.color)); }
    if (f.bottom.style) { format_set_bottom(x, lxwBorder(f.bottom.style)); format_set_bottom_color(x, bgrToRgb(f.bottom.color)); }
    if (f.pattern) {
      format_set_pattern(x, uint8_t(std::clamp(f.pattern, 0, 18)));
      format_set_fg_color(x, bgrToRgb(f.patternFg));
      format_set_bg_color(x, bgrToRgb(f.patternBg));
    }
    if (!f.locked) format_set_unlocked(x);
    if (f.hidden) format_set_hidden(x);
    if (f.numberFormat != "General") format_set_num_format(x, f.numberFormat.toUtf8().constData());
    formats[cf.get()] = x;
    return x;
  };

  std::vector<QString> used;
  for (int s = 1; s <= wb.NumSheets(); ++s) {
    const Worksheet &ws = wb.sheetData(s);
    QByteArray name = safeSheetName(ws.name, s, used).toUtf8();
    lxw_worksheet *sh = workbook_add_worksheet(book, name.constData());
    if (!sh) continue;
    for (int c = 1; c <= kMaxCols; ++c) {
      const ColInfo &ci = ws.cols[c - 1];
      if (ci == ColInfo()) continue;
      lxw_row_col_options o{};
      o.hidden = ci.hidden;
      double w = ci.width >= 0 ? ci.width / 256.0 : LXW_DEF_COL_WIDTH;
      worksheet_set_column_opt(sh, lxw_col_t(c - 1), lxw_col_t(c - 1), w, nullptr, &o);
    }
    for (const Rect &m : ws.merges)
      worksheet_merge_range(sh, m.r1 - 1, lxw_col_t(m.c1 - 1), m.r2 - 1, lxw_col_t(m.c2 - 1), "",
                            formatFor(ws.cell(m.r1, m.c1) ? ws.cell(m.r1, m.c1)->format : nullptr));
    for (int r = 1; r <= int(ws.rows.size()); ++r) {
      const RowInfo &ri = ws.rows[r - 1];
      if (ri.height >= 0 || ri.hidden) {
        lxw_row_col_options o{};
        o.hidden = ri.hidden;
        worksheet_set_row_opt(sh, r - 1, ri.height >= 0 ? ri.height / 20.0 : LXW_DEF_ROW_HEIGHT, nullptr, &o);
      }
      for (int c = 1; c <= int(ri.cells.size()); ++c) {
        const Cell &cell = ri.cells[c - 1];
        if (cell.isBlank()) continue;
        lxw_format *fmt = formatFor(cell.format);
        lxw_row_t row = r - 1;
        lxw_col_t col = lxw_col_t(c - 1);
        if (cell.formula) {
          QByteArray ft = ('=' + cell.formula->text()).toUtf8();
          if (cell.value.isText())
            worksheet_write_formula_str(sh, row, col, ft.constData(), fmt, cell.value.text.toUtf8().constData());
          else
            worksheet_write_formula_num(sh, row, col, ft.constData(), fmt, cell.value.isNumber() ? cell.value.number : 0);
          continue;
        }
        switch (cell.value.type) {
        case ValueType::Number: worksheet_write_number(sh, row, col, cell.value.number, fmt); break;
        case ValueType::Text: worksheet_write_string(sh, row, col, cell.value.text.toUtf8().constData(), fmt); break;
        case ValueType::Bool: worksheet_write_boolean(sh, row, col, cell.value.number != 0, fmt); break;
        case ValueType::Error:
          // "#CIRC!" is ours alone; Excel would refuse it as a formula
          if (cell.value.error == ErrorCode::Circular)
            worksheet_write_string(sh, row, col, errorText(cell.value.error).toUtf8().constData(), fmt);
          else
            worksheet_write_formula(sh, row, col, ('=' + errorText(cell.value.error)).toUtf8().constData(), fmt);
          break;
        default: worksheet_write_blank(sh, row, col, fmt); break;
        }
      }
    }
    const PageSetup &pg = ws.page;
    worksheet_set_margins(sh, pg.leftMargin, pg.rightMargin, pg.topMargin, pg.bottomMargin);
    if (pg.landscape) worksheet_set_landscape(sh);
    worksheet_set_print_scale(sh, uint16_t(std::clamp(pg.scale, 10, 400)));
    if (pg.centerHoriz) worksheet_center_horizontally(sh);
    if (pg.centerVert) worksheet_center_vertically(sh);
    if (pg.gridLines) worksheet_gridlines(sh, LXW_SHOW_PRINT_GRIDLINES);
    if (pg.rowHeadings || pg.colHeadings) worksheet_print_row_col_headers(sh);
    lxw_header_footer_options ho{};
    ho.margin = pg.headerMargin;
    worksheet_set_header_opt(sh, pg.header.toUtf8().constData(), &ho);
    lxw_header_footer_options fo{};
    fo.margin = pg.footerMargin;
    worksheet_set_footer_opt(sh, pg.footer.toUtf8().constData(), &fo);
    if (s == wb.Sheet()) worksheet_activate(sh);
  }
  lxw_error e = workbook_close(book);
  if (e != LXW_NO_ERROR) {
    if (error) *error = QStringLiteral("Не удалось записать файл %1: %2").arg(path, QString::fromUtf8(lxw_strerror(e)));
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- .xls values

bool WorkbookFiles::readXls(Workbook &wb, const QString &path, QString *error) {
  const void *h = nullptr;
  QByteArray p = QFile::encodeName(path);
  if (freexl_open(p.constData(), &h) != FREEXL_OK) {
    if (error) *error = QStringLiteral("Не удалось прочитать книгу Excel %1").arg(path);
    return false;
  }
  Workbook tmp;
  unsigned int sheets = 0;
  freexl_get_info(h, FREEXL_BIFF_SHEET_COUNT, &sheets);
  bool ok = sheets > 0;
  for (unsigned int s = 0; ok && s < sheets; ++s) {
    if (s > 0) tmp.InsertSheets(int(s) + 1, 1);
    const char *name = nullptr;
    if (freexl_get_worksheet_name(h, static_cast<unsigned short>(s), &name) == FREEXL_OK && name)
      tmp.sheetData(int(s) + 1).name = QString::fromUtf8(name);
    if (freexl_select_active_worksheet(h, static_cast<unsigned short>(s)) != FREEXL_OK) { ok = false; break; }
    unsigned int rows = 0;
    unsigned short cols = 0;
    freexl_worksheet_dimensions(h, &rows, &cols);
    Worksheet &ws = tmp.sheetData(int(s) + 1);
    for (unsigned int r = 0; r < rows && r < unsigned(kMaxRows); ++r)
      for (unsigned short c = 0; c < cols && c < kMaxCols; ++c) {
        FreeXL_CellValue v;
        if (freexl_get_cell_value(h, r, c, &v) != FREEXL_OK) continue;
        Cell *cell = nullptr;
        auto at = [&]() -> Cell & { if (!cell) cell = &ws.cellForWrite(int(r) + 1, c + 1); return *cell; };
        switch (v.type) {
        case FREEXL_CELL_INT: at().value = Value::num(v.value.int_value); break;
        case FREEXL_CELL_DOUBLE: at().value = Value::num(v.value.double_value); break;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT: at().value = Value::str(QString::fromUtf8(v.value.text_value)); break;
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME: {
          // "YYYY-MM-DD[ hh:mm:ss]"
          QString t = QString::fromUtf8(v.value.text_value);
          QDate d = QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
          double serial = serialFromDate(d);
          QTime tm = QTime::fromString(t.mid(11), QStringLiteral("hh:mm:ss"));
          if (tm.isValid()) serial += tm.msecsSinceStartOfDay() / 86400000.0;
          at().value = Value::num(serial);
          CellFormat f;
          f.numberFormat = QStringLiteral("dd.mm.yyyy");
          at().format = std::make_shared<const CellFormat>(f);
          break;
        }
        case FREEXL_CELL_TIME: at().value = Value::str(QString::fromUtf8(v.value.text_value)); break;
        default: break;
        }
      }
  }
  freexl_close(h);
  if (!ok) {
    if (error) *error = QStringLiteral("Не удалось прочитать книгу Excel %1").arg(path);
    return false;
  }
  tmp.d->current = 1;
  wb.d = std::move(tmp.d);
  wb.afterBulkLoad();
  emit wb.Modified();
  return true;
}

// ---------------------------------------------------------------- .xlsx and .ods read

bool WorkbookFiles::readXlsx(Workbook &wb, const QString &path, QString *error) {
  namespace ss = orcus::spreadsheet;
  Workbook tmp;
  try {
    ss::document doc{ss::range_size_t{kMaxRows, kMaxCols}};
    ss::import_factory factory(doc);
    QFile probe(path);
    bool ods = false;
    if (probe.open(QIODevice::ReadOnly)) ods = probe.read(4096).contains("opendocument.spreadsheet");
    if (ods) {
      orcus::orcus_ods app(&factory);
      app.read_file(QFile::encodeName(path).toStdString());
    } else {
      orcus::orcus_xlsx app(&factory);
      app.read_file(QFile::encodeName(path).toStdString());
    }
    const ixion::model_context &cxt = doc.get_model_context();
    auto resolver = ixion::formula_name_resolver::get(ixion::formula_name_resolver_t::excel_a1, &cxt);
    const ss::styles &styles = doc.get_styles();
    const size_t nsheets = doc.get_sheet_count();
    if (nsheets == 0) throw std::runtime_error("no sheets");
    tmp.InsertSheets(2, int(nsheets) - 1);
    for (size_t s = 0; s < nsheets; ++s) {
      Worksheet &ws = tmp.sheetData(int(s) + 1);
      ws.name = QString::fromUtf8(doc.get_sheet_name(ss::sheet_t(s)).data(),
                                  int(doc.get_sheet_name(ss::sheet_t(s)).size()));
      const ss::sheet *sh = doc.get_sheet(ss::sheet_t(s));
      if (!sh) continue;
      ixion::abs_range_t range = sh->get_data_range();
      if (!range.valid()) continue;
      const int rEnd = std::min(range.last.row, kMaxRows - 1), cEnd = std::min(range.last.column, kMaxCols - 1);
      std::map<size_t, std::shared_ptr<const CellFormat>> xfCache;
      for (int r = 0; r <= rEnd; ++r) {
        for (int c = 0; c <= cEnd; ++c) {
          ixion::abs_address_t pos(ss::sheet_t(s), r, c);
          Cell cell;
          switch (cxt.get_celltype(pos)) {
          case ixion::celltype_t::numeric: cell.value = Value::num(cxt.get_numeric_value(pos)); break;
          case ixion::celltype_t::string: {
            std::string_view sv = cxt.get_string_value(pos);
            cell.value = Value::str(QString::fromUtf8(sv.data(), int(sv.size())));
            break;
          }
          case ixion::celltype_t::boolean: cell.value = Value::boolean(cxt.get_numeric_value(pos) != 0); break;
          case ixion::celltype_t::formula: {
            const ixion::formula_cell *fc = cxt.get_formula_cell(pos);
            if (!fc) break;
            std::string ft = ixion::print_formula_tokens(cxt, pos, *resolver, fc->get_tokens()->get());
            QString text = QString::fromUtf8(ft.data(), int(ft.size()));
            if (auto f = Formula::parse(text)) {
              cell.formula = std::make_shared<const Formula>(std::move(*f));
              cell.state = 1;
            } else {
              cell.value = Value::str('=' + text);  // a formula we cannot compute stays readable
            }
            break;
          }
          default: break;
          }
          size_t xf = sh->get_cell_format(r, c);
          if (xf != 0) {
            auto it = xfCache.find(xf);
            if (it == xfCache.end()) {
              CellFormat f;
              if (const ss::cell_format_t *cf = styles.get_cell_format(xf)) {
                if (const ss::font_t *font = styles.get_font(cf->font)) {
                  f.fontName = QString::fromUtf8(font->name.data(), int(font->name.size()));
                  if (font->size > 0) f.fontSize20 = int(std::lround(font->size * 20));
                  f.bold = font->bold;
                  f.italic = font->italic;
                  f.underline = font->underline_style != ss::underline_t::none;
                  f.strikeout = font->strikethrough_style != ss::strikethrough_style_t::none;
                  f.fontColor = quint32(font->color.red) | (quint32(font->color.green) << 8) | (quint32(font->color.blue) << 16);
                }
                if (const ss::fill_t *fill = styles.get_fill(cf->fill); fill && fill->pattern_type == ss::fill_pattern_t::solid) {
                  f.pattern = 1;
                  f.patternFg = quint32(fill->fg_color.red) | (quint32(fill->fg_color.green) << 8) | (quint32(fill->fg_color.blue) << 16);
                }
                if (const ss::border_t *b = styles.get_border(cf->border)) {
                  auto side = [](const ss::border_attrs_t &a, BorderLine &out) {
                    switch (a.style) {
                    case ss::border_style_t::unknown:
                    case ss::border_style_t::none: out.style = 0; return;
                    case ss::border_style_t::medium: out.style = 2; break;
                    case ss::border_style_t::dashed: out.style = 3; break;
                    case ss::border_style_t::dotted: out.style = 4; break;
                    case ss::border_style_t::thick: out.style = 5; break;
                    case ss::border_style_t::double_border: out.style = 6; break;
                    case ss::border_style_t::hair: out.style = 7; break;
                    default: out.style = 1; break;
                    }
                    out.color = quint32(a.border_color.red) | (quint32(a.border_color.green) << 8) | (quint32(a.border_color.blue) << 16);
                  };
                  side(b->left, f.left); side(b->right, f.right); side(b->top, f.top); side(b->bottom, f.bottom);
                }
                switch (cf->hor_align) {
                case ss::hor_alignment_t::left: f.alignH = kAlignLeft; break;
                case ss::hor_alignment_t::center: f.alignH = kAlignCenter; break;
                case ss::hor_alignment_t::right: f.alignH = kAlignRight; break;
                default: break;
                }
                switch (cf->ver_align) {
                case ss::ver_alignment_t::top: f.alignV = kAlignTop; break;
                case ss::ver_alignment_t::middle: f.alignV = kAlignVCenter; break;
                default: break;
                }
                if (const ss::protection_t *pr = styles.get_protection(cf->protection)) {
                  f.locked = pr->locked;
                  f.hidden = pr->formula_hidden;
                }
                // the cell format names the file's format number; custom ones are listed by it
                f.numberFormat = builtinNumberFormat(cf->number_format);
                for (size_t k = 0; k < styles.get_number_format_count(); ++k) {
                  const ss::number_format_t *nf = styles.get_number_format(k);
                  if (nf && nf->identifier == cf->number_format && !nf->format_string.empty())
                    f.numberFormat = QString::fromUtf8(nf->format_string.data(), int(nf->format_string.size()));
                }
              }
              it = xfCache.emplace(xf, f == CellFormat() ? nullptr : std::make_shared<const CellFormat>(f)).first;
            }
            cell.format = it->second;
          }
          if (!cell.isBlank()) ws.cellForWrite(r + 1, c + 1) = std::move(cell);
        }
      }
      // sizes and hidden flags
      for (int r = 0; r <= rEnd; ++r) {
        ss::row_t end = r;
        ss::row_height_t h = sh->get_row_height(r, nullptr, &end);
        bool hidden = sh->is_row_hidden(r, nullptr, nullptr);
        if (hidden || (h != ss::get_default_row_height() && h > 0)) {
          RowInfo &ri = ws.rowForWrite(r + 1);
          ri.hidden = hidden;
          if (h != ss::get_default_row_height()) ri.height = int(h);
        }
      }
      for (int c = 0; c <= cEnd; ++c) {
        ss::col_width_t w = sh->get_col_width(c, nullptr, nullptr);
        ColInfo &ci = ws.cols[c];
        ci.hidden = sh->is_col_hidden(c, nullptr, nullptr);
        if (w != ss::get_default_column_width()) {
          // twips to 1/256 of a character: a character is 7 pixels plus 5 of padding
          double chars = std::max(0.0, (w / 15.0 - 5.0) / 7.0);
          ci.width = int(std::lround(chars * 256));
        }
      }
      for (int r = 0; r <= rEnd; ++r)
        for (int c = 0; c <= cEnd; ++c) {
          ss::range_t m = sh->get_merge_cell_range(r, c);
          if (m.first.row == r && m.first.column == c && (m.last.row > r || m.last.column > c))
            ws.merges.push_back({r + 1, c + 1, int(m.last.row) + 1, int(m.last.column) + 1});
        }
    }
  } catch (const std::exception &e) {
    if (error) *error = QStringLiteral("Не удалось прочитать книгу %1: %2").arg(path, QString::fromUtf8(e.what()));
    return false;
  }
  tmp.d->current = 1;
  wb.d = std::move(tmp.d);
  wb.afterBulkLoad();
  emit wb.Modified();
  return true;
}

}  // namespace platform::sheet
