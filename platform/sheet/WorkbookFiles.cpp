/*
 * Moves a workbook between memory and files: its own stored form, tab-separated text in code page
 * 1251, and Excel packages. write picks the form from the type number, while read looks at the
 * first bytes and uses the requested type only when they settle nothing. An Excel file is written
 * in two passes, first by libxlsxwriter into an aside file, then by patchXlsx, which reopens the
 * closed package to add defined names and retype cached results. The text and Excel readers build
 * a separate workbook and move its data into the caller's at the end, so a refused file leaves the
 * caller's book untouched.
 */
#include "platform/sheet/WorkbookFiles.h"

#include <iconv.h>

#include <cerrno>
#include <cmath>
#include <map>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <xlsxwriter.h>
#include <zip.h>

#include <QHash>

#include "platform/excel/WorkbookReader.h"
#include "platform/excel/WorkbookSource.h"
#include "platform/sheet/Evaluator.h"

#include "platform/sheet/NumberFormat.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/WorkbookData.h"
#include "platform/sheet/WorkbookStore.h"
#include "platform/text/WholeFile.h"

namespace platform::sheet {

namespace {

// Code page 1251 through iconv; characters it lacks become "?".
QByteArray toCp1251(const QString &s) {
  // Goes through UTF-8 because iconv works on bytes. If the converter cannot be opened, the text
  // falls back to Latin-1.
  QByteArray in = s.toUtf8();
  QByteArray out;
  iconv_t cd = iconv_open("CP1251", "UTF-8");
  if (cd == iconv_t(-1)) return s.toLatin1();
  // The target has one byte per character and UTF-8 at least one, so this size leaves room to
  // spare, the "?" marks included. The buffer is cut to the bytes really produced after the loop.
  out.resize(in.size() * 2 + 16);
  char *ip = in.data();
  size_t il = in.size();
  char *op = out.data();
  size_t ol = out.size();
  while (il > 0) {
    // iconv moves ip and op past whatever it converted before stopping, so after a bad character
    // is stepped over, the next call carries on from there.
    if (iconv(cd, &ip, &il, &op, &ol) == size_t(-1)) {
      if (errno == EILSEQ || errno == EINVAL) {
        // skip one UTF-8 character
        int n = 1;
        unsigned char c = static_cast<unsigned char>(*ip);
        // The lead byte tells how long the character is. "中" starts with 0xE4, so three bytes are
        // skipped and one "?" is written. Skipping a single byte would give several marks for one
        // character.
        if (c >= 0xF0) n = 4; else if (c >= 0xE0) n = 3; else if (c >= 0xC0) n = 2;
        // A sequence cut off at the end of the input may claim more bytes than are left; without
        // this limit il, being unsigned, would wrap round.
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

// The reverse of toCp1251: a byte without a character becomes "?" and the conversion resumes at
// the next byte.
QString fromCp1251(const QByteArray &b) {
  iconv_t cd = iconv_open("UTF-8", "CP1251");
  if (cd == iconv_t(-1)) return QString::fromLatin1(b);
  QByteArray in = b;
  // A character of this code page takes at most three bytes in UTF-8, as "€" does, so three times
  // the input is enough.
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

// Swaps the lowest and the third byte and keeps the middle one: 0x0000FF becomes 0xFF0000. Bits
// above the low 24 are dropped. The swap undoes itself, so rgbToBgr can call it as well.
quint32 bgrToRgb(quint32 bgr) { return ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF); }

// Maps the workbook's border numbers to the library's. A number outside 0 to 7 still draws a thin
// line, so the border does not vanish.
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

// Makes a name that Excel accepts: forbidden characters become "_", the length is held to 31, and
// names differing only in case count as equal. With "A/B" first and "a_b" second, the first gives
// "A_B" and the second collides with it, so it becomes "Лист2". The result is added to used, so
// sheets must be passed in order with one shared list.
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
  // Numbers not listed here, 0 among them, show as General.
  default: return QStringLiteral("General");
  }
}

// An error as the files know it; they have no circular-reference error, so
// that one goes as a wrong value.
QByteArray fileErrorText(ErrorCode e) {
  return errorText(e == ErrorCode::Circular ? ErrorCode::Value : e).toUtf8();
}

// Double quotes are escaped too, since the result also goes inside a name="…" attribute.
// Apostrophes stay literal, so a quoted sheet name in a reference remains readable.
QByteArray xmlEscaped(const QString &t) {
  return t.toHtmlEscaped().replace(QStringLiteral("&#39;"), QStringLiteral("'")).toUtf8();
}

// Types the cached results of the listed cells in one sheet part:
// "<c r="B7" s="1"><f>…</f><v>1</v></c>" becomes "<c r="B7" s="1" t="b">…".
// 'E' marks a plain error value written through a stand-in formula: it
// becomes "<c … t="e"><v>#N/A</v></c>", the formula dropped.
QByteArray typedResults(const QByteArray &xml, const QHash<QByteArray, char> &cells) {
  // One forward pass: at marks the first input byte not yet copied. Cells that are not listed are
  // copied unchanged, and for a listed cell only the opening tag is rebuilt. If a tag turns out
  // incomplete, the loop stops and the rest is copied as it is.
  QByteArray out;
  out.reserve(xml.size() + cells.size() * 8);
  qsizetype at = 0;
  for (;;) {
    const qsizetype c = xml.indexOf("<c r=\"", at);
    if (c < 0) break;
    const qsizetype refStart = c + 6;
    const qsizetype refEnd = xml.indexOf('"', refStart);
    const qsizetype tagEnd = xml.indexOf('>', refStart);
    if (refEnd < 0 || tagEnd < 0) break;
    const auto it = cells.constFind(xml.mid(refStart, refEnd - refStart));
    if (it == cells.constEnd()) {
      out.append(xml.constData() + at, tagEnd + 1 - at);
      at = tagEnd + 1;
      continue;
    }
    QByteArray tag = xml.mid(c, tagEnd - c);
    const bool selfClosing = tag.endsWith('/');
    if (selfClosing) tag.chop(1);
    const qsizetype t = tag.indexOf(" t=\"");
    // An attribute may appear once in a tag, so a type already there must go first. In <c r="B7"
    // s="1" t="str" the match is at 15 and its closing quote at 22, so eight characters are
    // removed, the leading space included.
    if (t >= 0) tag.remove(t, tag.indexOf('"', t + 4) - t + 1);
    tag += QByteArray(" t=\"") + (it.value() == 'E' ? 'e' : it.value()) + '"';
    out.append(xml.constData() + at, c - at);
    out += tag;
    out += selfClosing ? "/>" : ">";
    at = tagEnd + 1;
    if (it.value() == 'E' && !selfClosing && xml.mid(at, 3) == "<f>") {
      const qsizetype formulaEnd = xml.indexOf("</f>", at);
      if (formulaEnd >= 0) at = formulaEnd + 4;
    }
  }
  out.append(xml.constData() + at, xml.size() - at);
  return out;
}

// Rewrites parts of a package just written: names into the workbook part,
// typed results into the sheet parts.
bool patchXlsx(const QString &path, const QByteArray &names, const std::map<int, QHash<QByteArray, char>> &fixes,
               QString *error) {
  int code = 0;
  // Without a create flag this opens an existing package only, so the library must have closed its
  // file before this runs.
  zip_t *z = zip_open(QFile::encodeName(path).constData(), 0, &code);
  auto fail = [&](const QString &why) {
    // Discarding closes the archive without writing the changes queued so far.
    if (z) zip_discard(z);
    if (error) *error = QStringLiteral("Не удалось записать файл %1: %2").arg(path, why);
    return false;
  };
  if (!z) return fail(QStringLiteral("архив не открывается"));
  auto readPart = [&](const char *name, QByteArray &out) {
    zip_stat_t st;
    zip_file_t *f = nullptr;
    if (zip_stat(z, name, 0, &st) != 0 || !(f = zip_fopen(z, name, 0))) return false;
    out.resize(qsizetype(st.size));
    // A short read counts as a failure, so a partly filled buffer is never written back as a whole
    // part.
    const bool ok = zip_fread(f, out.data(), st.size) == zip_int64_t(st.size);
    zip_fclose(f);
    return ok;
  };
  std::vector<QByteArray> keep;  // buffers live until zip_close
  auto replacePart = [&](const char *name, const QByteArray &bytes) {
    keep.push_back(bytes);
    // The last argument 0 means libzip neither copies nor frees the buffer. It reads the bytes
    // during zip_close, which is why keep has to own them until then.
    zip_source_t *src = zip_source_buffer(z, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
    const zip_int64_t index = zip_name_locate(z, name, 0);
    if (!src || index < 0 || zip_file_replace(z, zip_uint64_t(index), src, 0) != 0) {
      // The archive takes over the source only when the replacement succeeds; after a failure it
      // still belongs to this code and must be freed here.
      if (src) zip_source_free(src);
      return false;
    }
    return true;
  };
  // Room for one buffer per patched sheet plus the workbook part, so the vector does not
  // reallocate while libzip holds pointers into its buffers.
  keep.reserve(fixes.size() + 1);
  if (!names.isEmpty()) {
    QByteArray wbXml;
    if (!readPart("xl/workbook.xml", wbXml)) return fail(QStringLiteral("нет описания книги"));
    // A second <definedNames> element would break the part, so names join an existing one right
    // after its 14-character opening tag. Otherwise a new element goes directly after </sheets>,
    // where the format's element order wants it.
    const qsizetype open = wbXml.indexOf("<definedNames>");
    if (open >= 0) wbXml.insert(open + 14, names);
    else {
      const qsizetype sheetsEnd = wbXml.indexOf("</sheets>");
      if (sheetsEnd < 0) return fail(QStringLiteral("нет списка листов"));
      wbXml.insert(sheetsEnd + 9, "<definedNames>" + names + "</definedNames>");
    }
    if (!replacePart("xl/workbook.xml", wbXml)) return fail(QStringLiteral("описание книги не записано"));
  }
  for (const auto &[sheet, cells] : fixes) {
    // The map's key is the sheet's number counting from 1, which matches the order in which
    // writeXlsx adds sheets and the library numbers their parts.
    const QByteArray name = "xl/worksheets/sheet" + QByteArray::number(sheet) + ".xml";
    QByteArray xml;
    if (!readPart(name.constData(), xml)) return fail(QStringLiteral("нет листа %1").arg(sheet));
    if (!replacePart(name.constData(), typedResults(xml, cells))) return fail(QStringLiteral("лист %1 не записан").arg(sheet));
  }
  // The queued replacements are written here, not earlier. After a failed close the archive is
  // still open, so fail has to discard it; the message is taken before that.
  if (zip_close(z) != 0) return fail(QString::fromUtf8(zip_strerror(z)));
  return true;
}

}  // namespace

// ---------------------------------------------------------------- dispatch

bool WorkbookFiles::write(const Workbook &wb, const QString &path, int type, QString *error) {
  // The own and text forms are built whole in memory and share the file write at the end. The two
  // Excel types return early, because the library writes to a file by name, and both produce the
  // same .xlsx package.
  QByteArray bytes;
  switch (type) {
  case kFileOwn:
  case kFileOwnOld: bytes = WorkbookStore::write(wb); break;
  // true writes the text as formatted for display, false the text of the value itself.
  case kFileTabText: bytes = tabText(wb, true); break;
  case kFileTabValues: bytes = tabText(wb, false); break;
  case kFileExcel97:
  case kFileExcel5: return writeXlsx(wb, path, error);
  default:
    if (error) *error = QStringLiteral("Неизвестный тип файла: %1").arg(type);
    return false;
  }
  // Reports name patients: owner-only, and under the name only whole.
  return platform::text::WriteWholeFile(path, bytes, error);
}

namespace {
// Deleter for memory from the cell pool. The pool wants the block's size back on release, so the
// deleter carries it.
struct PoolRelease {
  size_t size;
  void operator()(char *p) const { cellpool::release(p, size); }
};
}  // namespace

// Reads by content and reports in type what was really read, which may differ from what was asked:
// a package opened with type 0 or kFileTabText comes back as kFileExcel97.
bool WorkbookFiles::read(Workbook &wb, const QString &path, int &type, QString *error) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    if (error) *error = QStringLiteral("Не удалось открыть файл %1: %2").arg(path, f.errorString());
    return false;
  }
  // Peeking leaves the position at the start, so the read of an own file below still gets these
  // bytes.
  QByteArray head = f.peek(8);
  // the content decides; the type asked for only breaks ties
  if (WorkbookStore::looksLikeOwn(head)) {
    // Read into the cell pool's memory: a large file read into fresh heap
    // pages would fault them in one by one.
    const qint64 size = f.isSequential() ? 0 : f.size();
    // Declared before all, so it is destroyed after it. Further down, all only points into this
    // buffer, and the reverse order would free the memory under it.
    std::unique_ptr<char, PoolRelease> buf;
    QByteArray all;
    qint64 got = -1;
    if (size <= 0) {
      // Devices that cannot tell their size, and files reporting zero, are read until they end.
      all = f.readAll();
      got = all.size();
    } else {
      try {
        buf = std::unique_ptr<char, PoolRelease>(static_cast<char *>(cellpool::allocate(size_t(size))),
                                                 PoolRelease{size_t(size)});
      } catch (const std::bad_alloc &) {
        if (error) *error = QStringLiteral("Не удалось прочитать книгу %1: не хватает памяти").arg(path);
        return false;
      }
      got = f.read(buf.get(), size);
    }
    if (got < 0) {
      if (error) *error = QStringLiteral("Не удалось прочитать книгу %1: %2").arg(path, f.errorString());
      return false;
    }
    // Wraps the buffer without copying. The length is what was really read, which can be less than
    // the size asked for.
    if (buf) all = QByteArray::fromRawData(buf.get(), qsizetype(got));
    if (!WorkbookStore::read(wb, all, error)) {
      if (error) *error = QStringLiteral("Не удалось прочитать книгу %1: %2").arg(path, *error);
      return false;
    }
    type = kFileOwn;
    return true;
  }
  f.close();
  // Either signature goes to readBook, and the type reported is kFileExcel97 whichever of the two
  // it was.
  if (head.startsWith("PK") || head.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1"))) {
    if (!readBook(wb, path, error)) return false;
    type = kFileExcel97;
    return true;
  }
  // Text has no signature, so a file asked for as an own book is refused here; otherwise its bytes
  // would be loaded as cells of text.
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
  // Takes the current sheet only. Rows run to the last used one, and a row without cells still
  // gives an empty line, so row numbers survive reading the file back.
  QByteArray out;
  const int s = wb.Sheet();
  const int last = wb.sheetData(s).lastRow();
  for (int r = 1; r <= last; ++r) {
    QString line;
    const int lc = wb.sheetData(s).lastColForRow(r);
    for (int c = 1; c <= lc; ++c) {
      if (c > 1) line += '\t';
      QString t = formatted ? wb.FormattedTextSRC(s, r, c) : wb.TextSRC(s, r, c);
      // Tabs and line breaks inside a cell would split it into further fields or rows, so they
      // become spaces. The pair \r\n goes before the single characters, so "a\r\nb" gives "a b"
      // with one space, not two.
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
  // Fills a separate workbook. The text "A\tB\r\n" leaves one line with two fields, which go to
  // row 1, columns 1 and 2.
  Workbook tmp;
  QString text = fromCp1251(bytes);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QStringList lines = text.split('\n');
  // A final line break leaves an empty piece after the split, which is not a row. Just one is
  // dropped, so blank lines before it keep their places.
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  // Lines and fields beyond the sheet limits are left out without an error.
  for (int r = 0; r < lines.size() && r < kMaxRows; ++r) {
    QStringList fields = lines[r].split('\t');
    for (int c = 0; c < fields.size() && c < kMaxCols; ++c)
      if (!fields[c].isEmpty()) tmp.SetEntrySRC(1, r + 1, c + 1, fields[c]);
  }
  // Moving the data replaces the whole content, defined names and default font included, while the
  // Workbook object and the connections to its signals remain. The recalculation must follow the
  // move, and Modified comes last so that listeners see finished values.
  wb.d = std::move(tmp.d);
  wb.afterBulkLoad();
  emit wb.Modified();
  return true;
}

// ---------------------------------------------------------------- .xlsx written

bool WorkbookFiles::writeXlsx(const Workbook &wb, const QString &path, QString *error) {
  // The library writes by name: into the aside file, renamed at the end.
  platform::text::WholeFile whole(path);
  if (!whole.open()) {
    if (error) *error = whole.error();
    return false;
  }
  // Our handle is closed, since the library opens the same aside file by its name.
  whole.closeFile();
  QByteArray p = QFile::encodeName(whole.asidePath());
  lxw_workbook_options opt{};
  // The library's low-memory mode needs rows written in order. Merges below are written before the
  // cells and reach rows that are visited again, so the whole sheet must stay in memory.
  opt.constant_memory = LXW_FALSE;
  lxw_workbook *book = workbook_new_opt(p.constData(), &opt);
  if (!book) {
    if (error) *error = QStringLiteral("Не удалось создать файл %1").arg(path);
    return false;
  }
  // Every written cell carries its font: the library's own default
  // (Calibri 11) is not the book's, so a cell in the book's default font,
  // with a format of its own or none, names the default font itself.
  std::map<const CellFormat *, lxw_format *> formats;
  const CellFormat plain;
  const QByteArray defaultFont = wb.DefaultFontName().toUtf8();
  // Creates one library format per distinct CellFormat object, found by its address. Cells sharing
  // a format share the entry, and a null pointer is a valid key that stands for the plain format.
  // The addresses hold because the workbook is not changed while it is written.
  auto formatFor = [&](const std::shared_ptr<const CellFormat> &cf) -> lxw_format * {
    auto it = formats.find(cf.get());
    if (it != formats.end()) return it->second;
    const CellFormat &f = cf ? *cf : plain;
    lxw_format *x = workbook_add_format(book);
    const QByteArray fontName = f.fontName.isEmpty() ? defaultFont : f.fontName.toUtf8();
    if (!fontName.isEmpty()) format_set_font_name(x, fontName.constData());
    // Sizes are kept in twentieths of a point, so 210 gives 10.5. Zero or less means the book's
    // default size.
    format_set_font_size(x, f.fontSize20 > 0 ? f.fontSize20 / 20.0 : double(wb.DefaultFontSize()));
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
    // Cells are locked by default in the library, so just the exception is set.
    if (!f.locked) format_set_unlocked(x);
    if (f.hidden) format_set_hidden(x);
    if (f.numberFormat != "General") format_set_num_format(x, f.numberFormat.toUtf8().constData());
    formats[cf.get()] = x;
    return x;
  };

  std::vector<QString> used;
  // Per sheet: formula cells whose cached result is a truth value or an
  // error, which libxlsxwriter can only write as a number or text.
  std::map<int, QHash<QByteArray, char>> fixes;
  QStringList sheetNames;
  for (int s = 1; s <= wb.NumSheets(); ++s) {
    const Worksheet &ws = wb.sheetData(s);
    sheetNames << safeSheetName(ws.name, s, used);
    QByteArray name = sheetNames.last().toUtf8();
    lxw_worksheet *sh = workbook_add_worksheet(book, name.constData());
    if (!sh) continue;
    for (int c = 1; c <= kMaxCols; ++c) {
      const ColInfo &ci = ws.cols[c - 1];
      // Columns with default settings are skipped and write nothing to the file.
      if (ci == ColInfo()) continue;
      lxw_row_col_options o{};
      o.hidden = ci.hidden;
      // Widths are in 1/256 of a character, so 2560 gives 10. A negative width means none was set,
      // and the library's default is passed because the call needs some value.
      double w = ci.width >= 0 ? ci.width / 256.0 : LXW_DEF_COL_WIDTH;
      worksheet_set_column_opt(sh, lxw_col_t(c - 1), lxw_col_t(c - 1), w, nullptr, &o);
    }
    // Merges must come before the cells: the call writes an empty first cell and blanks over the
    // area, and the cell loop then puts the real value back in the corner. In the other order the
    // value would be lost.
    for (const Rect &m : ws.merges)
      worksheet_merge_range(sh, m.r1 - 1, lxw_col_t(m.c1 - 1), m.r2 - 1, lxw_col_t(m.c2 - 1), "",
                            formatFor(ws.cell(m.r1, m.c1) ? ws.cell(m.r1, m.c1)->format : nullptr));
    for (int r = 1; r <= int(ws.rows.size()); ++r) {
      const RowInfo &ri = ws.rows[r - 1];
      if (ri.height >= 0 || ri.hidden) {
        lxw_row_col_options o{};
        o.hidden = ri.hidden;
        // Twips to points: 300 gives 15. A row that is hidden but has no height of its own gets
        // the library's default.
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
          if (cell.value.isText()) {
            worksheet_write_formula_str(sh, row, col, ft.constData(), fmt, cell.value.text.toUtf8().constData());
          } else if (cell.value.isError()) {
            // Written as text, then typed as an error in the sheet part.
            worksheet_write_formula_str(sh, row, col, ft.constData(), fmt, fileErrorText(cell.value.error).constData());
            // The lower-case code keeps the formula when the part is patched; the upper-case one
            // used below for plain errors removes it.
            fixes[s].insert(cellName(r, c).toUtf8(), 'e');
          } else if (cell.value.isBool()) {
            worksheet_write_formula_num(sh, row, col, ft.constData(), fmt, cell.value.number != 0 ? 1 : 0);
            fixes[s].insert(cellName(r, c).toUtf8(), 'b');
          } else {
            // A formula with an empty result is stored with a cached 0.
            worksheet_write_formula_num(sh, row, col, ft.constData(), fmt, cell.value.isNumber() ? cell.value.number : 0);
          }
          continue;
        }
        switch (cell.value.type) {
        case ValueType::Number: worksheet_write_number(sh, row, col, cell.value.number, fmt); break;
        case ValueType::Text: worksheet_write_string(sh, row, col, cell.value.text.toUtf8().constData(), fmt); break;
        case ValueType::Bool: worksheet_write_boolean(sh, row, col, cell.value.number != 0, fmt); break;
        case ValueType::Error: {
          // No call writes an error cell: a stand-in formula carries it and
          // the sheet part is mended into a plain error.
          const QByteArray e = fileErrorText(cell.value.error);
          worksheet_write_formula_str(sh, row, col, ('=' + e).constData(), fmt, e.constData());
          fixes[s].insert(cellName(r, c).toUtf8(), 'E');
          break;
        }
        // A cell with a format but no value is still written, otherwise its borders and fill would
        // be missing.
        default: worksheet_write_blank(sh, row, col, fmt); break;
        }
      }
    }
    const PageSetup &pg = ws.page;
    worksheet_set_margins(sh, pg.leftMargin, pg.rightMargin, pg.topMargin, pg.bottomMargin);
    if (pg.landscape) worksheet_set_landscape(sh);
    // Excel accepts print scales from 10 to 400 percent, and the library ignores values outside
    // that range.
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
  // The package is written only now, and the library frees the book with its sheets and formats
  // even when this fails, so none of those pointers may be used afterwards.
  lxw_error e = workbook_close(book);
  if (e != LXW_NO_ERROR) {
    if (error) *error = QStringLiteral("Не удалось записать файл %1: %2").arg(path, QString::fromUtf8(lxw_strerror(e)));
    return false;
  }
  // Defined names go into the workbook part directly, so that names in any
  // language and any reference our formulas take are written as they are.
  QByteArray names;
  for (const auto &[key, n] : wb.d->names) {
    QString f = n.formula;
    names += "<definedName name=\"" + xmlEscaped(n.name) + "\">" + xmlEscaped(f) + "</definedName>";
  }
  if (!names.isEmpty() || !fixes.empty()) {
    if (!patchXlsx(whole.asidePath(), names, fixes, error)) {
      // The patch step knows the aside file's name only; the user should see the name that was
      // asked for.
      if (error) error->replace(whole.asidePath(), path);
      return false;
    }
  }
  // The target gets its new content only here, so the failures above return before it is replaced.
  if (!whole.commit()) {
    if (error) *error = whole.error();
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- .xlsx, .ods and .xls read

namespace {

namespace px = platform::excel;

quint32 rgbToBgr(quint32 rgb) { return bgrToRgb(rgb); }

// The counterpart of formatFor in writeXlsx: points become twentieths, colours change byte order,
// and 5 and 6 stand for the same fill and justify alignments there.
CellFormat cellFormatOf(const px::CellStyle &st) {
  CellFormat f;
  f.fontName = st.fontName;
  if (st.fontSize > 0) f.fontSize20 = int(std::lround(st.fontSize * 20));
  f.bold = st.bold;
  f.italic = st.italic;
  f.underline = st.underline;
  f.strikeout = st.strikeout;
  if (st.hasFontColor) f.fontColor = rgbToBgr(st.fontColor);
  switch (st.alignH) {
  case px::CellStyle::Left: f.alignH = kAlignLeft; break;
  case px::CellStyle::Center: f.alignH = kAlignCenter; break;
  case px::CellStyle::Right: f.alignH = kAlignRight; break;
  case px::CellStyle::Fill: f.alignH = 5; break;
  case px::CellStyle::Justify: f.alignH = 6; break;
  default: break;
  }
  f.alignV = st.alignV == px::CellStyle::Top ? kAlignTop : st.alignV == px::CellStyle::Middle ? kAlignVCenter : kAlignBottom;
  f.wrap = st.wrap;
  f.rotation = st.rotation;
  auto side = [](const px::CellStyle::Side &s, BorderLine &out) {
    out.style = s.style;
    // A side without a line gets colour 0, so a leftover colour in the file does not make an
    // otherwise plain style differ from the default format.
    out.color = s.style ? rgbToBgr(s.color) : 0;
  };
  side(st.left, f.left);
  side(st.right, f.right);
  side(st.top, f.top);
  side(st.bottom, f.bottom);
  if (st.solidFill) {
    f.pattern = 1;
    f.patternFg = rgbToBgr(st.fillColor);
  }
  f.locked = st.locked;
  f.hidden = st.hidden;
  // A format text in the style wins over the built-in number; a negative number is treated as 0
  // and gives General.
  f.numberFormat = st.numberFormat.isEmpty() ? builtinNumberFormat(size_t(std::max(0, st.builtinFormat))) : st.numberFormat;
  return f;
}

// Function-name prefixes newer writers put before newer functions.
QString withoutFunctionPrefixes(QString text) {
  // Turns "_xlfn._xlws.SORT(A1:A3)" into "SORT(A1:A3)". The quick test spares the three
  // replacements for formulas without a prefix.
  if (text.contains(QLatin1String("_xl"))) {
    text.replace(QLatin1String("_xlfn._xlws."), QString());
    text.replace(QLatin1String("_xlfn."), QString());
    text.replace(QLatin1String("_xlws."), QString());
  }
  return text;
}

// Walks the whole formula tree, so an unknown function nested inside a known one is found as well.
bool callsOnlyKnownFunctions(const FormulaNode &n) {
  if (n.kind == FormulaNode::Call && !Evaluator::knowsFunction(n.text)) return false;
  for (const auto &a : n.args)
    if (!callsOnlyKnownFunctions(a)) return false;
  return true;
}

// Dates become plain numbers here; that they are dates survives only in the cell's format, which
// is why formatOf in readBook is told about them.
Value valueOf(const px::CellValue &v) {
  switch (v.kind) {
  case px::CellValue::Kind::Number:
  case px::CellValue::Kind::Date: return Value::num(v.number);
  case px::CellValue::Kind::Text: return Value::str(v.text);
  case px::CellValue::Kind::Boolean: return Value::boolean(v.number != 0);
  case px::CellValue::Kind::Error: {
    // An error text with no matching code is kept as ordinary text, so it does not disappear.
    const ErrorCode e = errorFromText(v.text);
    return e == ErrorCode::None ? Value::str(v.text) : Value::err(e);
  }
  case px::CellValue::Kind::Empty: break;
  }
  return {};
}

}  // namespace

// Copies sheets, cells, merges, rows, columns and then names from the reader into tmp. Names come
// last because their references need the sheets to exist under their final names.
bool WorkbookFiles::readBook(Workbook &wb, const QString &path, QString *error) {
  px::WorkbookReader reader;
  if (!reader.Open(path)) {
    if (error) *error = reader.ErrorText();
    return false;
  }
  const auto source = reader.Source();
  const auto &sheets = source->sheets();
  const auto &styles = source->styles();
  if (sheets.size() > size_t(kMaxSheets)) {
    if (error) *error = QStringLiteral("Не удалось прочитать книгу %1: листов больше %2").arg(path).arg(kMaxSheets);
    return false;
  }
  Workbook tmp;
  // A new workbook already has one sheet, so a file with three needs two more, inserted from
  // position 2.
  if (sheets.size() > 1) tmp.InsertSheets(2, int(sheets.size()) - 1);
  std::vector<std::shared_ptr<const CellFormat>> formats(styles.size());
  // Converts a style on first use and shares the result among its cells. A style equal to the
  // default format yields null, as do style 0 and numbers out of range, unless the cell holds a
  // date.
  auto formatOf = [&](int style, bool date, double serial) -> std::shared_ptr<const CellFormat> {
    if (style > 0 && size_t(style) < styles.size()) {
      if (!formats[size_t(style)]) {
        const CellFormat f = cellFormatOf(styles[size_t(style)]);
        if (!(f == CellFormat())) formats[size_t(style)] = std::make_shared<const CellFormat>(f);
      }
      if (formats[size_t(style)] || !date) return formats[size_t(style)];
    }
    if (!date) return nullptr;
    // A date or time the file typed without a format of its own.
    static const auto day = std::make_shared<const CellFormat>([] { CellFormat f; f.numberFormat = QStringLiteral("dd.mm.yyyy"); return f; }());
    static const auto time = std::make_shared<const CellFormat>([] { CellFormat f; f.numberFormat = QStringLiteral("hh:mm:ss"); return f; }());
    // The serial's whole part counts days, so a value in [0, 1) is a bare time: 0.5 shows as
    // 12:00:00, while 45000.25 gets the date format.
    return serial >= 0 && serial < 1 ? time : day;
  };

  for (size_t s = 0; s < sheets.size(); ++s) {
    const px::BookSheet &in = sheets[s];
    Worksheet &ws = tmp.sheetData(int(s) + 1);
    if (!in.name.isEmpty()) ws.name = in.name;
    // Formulas are parsed once each; shared ones are moved to each cell.
    std::vector<std::optional<Formula>, CellAllocator<std::optional<Formula>>> parsed(in.formulas.size());
    // Marks formulas already parsed. An empty entry in parsed cannot tell that, because it is also
    // what a formula that could not be kept leaves behind.
    std::vector<char> tried(in.formulas.size(), 0);
    for (const px::BookCell &c : in.cells) {
      if (c.row > kMaxRows || c.column > kMaxCols) continue;
      Cell cell;
      cell.value = valueOf(c.value);
      if (c.formula >= 0 && size_t(c.formula) < in.formulas.size()) {
        const px::BookFormula &bf = in.formulas[size_t(c.formula)];
        if (!tried[size_t(c.formula)]) {
          tried[size_t(c.formula)] = 1;
          // Prefixes are removed only for parsing. If the formula is then kept as foreign, it
          // carries the file's own text, prefixes included.
          auto f = Formula::parse(withoutFunctionPrefixes(bf.text));
          // One we cannot compute keeps the file's text and result.
          if (!f || !callsOnlyKnownFunctions(f->root())) f = Formula::foreign(bf.text);
          parsed[size_t(c.formula)] = std::move(f);
        }
        // Distance from the cell the formula text was written for. With the text at row 2 and this
        // cell at row 5 in the same column, dr is 3 and a relative A2 becomes A5.
        const int dr = c.row - bf.row, dc = c.column - bf.column;
        const auto &f = parsed[size_t(c.formula)];
        // An opaque formula cannot be shifted, so it is kept only in the cell it was written for.
        // Other cells sharing it keep their stored result as a plain value.
        if (f && (!(dr || dc) || !f->isOpaque())) {
          cell.formula = makePooled<const Formula>(dr || dc ? f->shifted(dr, dc) : *f);
          cell.state = 1;
          // A foreign formula cannot be computed here, so without a stored result the cell shows a
          // name error, not an empty value.
          if (f->isForeign() && cell.value.isEmpty()) cell.value = Value::err(ErrorCode::Name);
        } else if (cell.value.isEmpty()) {
          // A formula we cannot keep (too long, or the moved copy of one
          // whose references we cannot follow), with no result stored: its text.
          cell.value = Value::str('=' + bf.text);
        }
      }
      cell.format = formatOf(c.style, c.value.kind == px::CellValue::Kind::Date, c.value.number);
      if (!cell.isBlank()) ws.cellForWrite(c.row, c.column) = std::move(cell);
    }
    for (const px::SheetArea &m : in.merges)
      if (m.lastRow <= kMaxRows && m.lastColumn <= kMaxCols)
        ws.merges.push_back({m.firstRow, m.firstColumn, m.lastRow, m.lastColumn});
    for (const px::BookRow &r : in.rows) {
      if (r.row < 1 || r.row > kMaxRows) continue;
      RowInfo &ri = ws.rowForWrite(r.row);
      ri.hidden = r.hidden;
      // Points to twips, so 15 becomes 300. A negative height means the file gave none and the row
      // keeps its default.
      if (r.height >= 0) ri.height = int(std::lround(r.height * 20));
    }
    for (const px::BookColumns &c : in.columns)
      for (int col = std::max(1, c.first); col <= std::min(c.last, kMaxCols); ++col) {
        ws.cols[col - 1].hidden = c.hidden;
        // Characters to 1/256 units, so 10 becomes 2560; a negative width leaves the default. The
        // loop is cut at kMaxCols, as a file may give one setting to columns far beyond it.
        if (c.width >= 0) ws.cols[col - 1].width = int(std::lround(c.width * 256));
      }
  }
  // Names: a reference by its area, anything else as written when our
  // formulas take it; print areas go to the page settings.
  const QStringList sheetNames = source->sheetNames();
  for (const px::DefinedName &n : source->names()) {
    QString formula;
    if (n.area && n.area->sheet >= 1 && n.area->sheet <= int(sheets.size())) {
      const px::SheetArea &a = *n.area;
      // Both corners are absolute, giving "$A$1:$B$4", or just "$A$1" for a single cell.
      const QString range = cellName(a.firstRow, a.firstColumn, true, true) +
                            (a.rowCount() > 1 || a.columnCount() > 1
                                 ? ':' + cellName(a.lastRow, a.lastColumn, true, true)
                                 : QString());
      if (n.builtIn && n.name.contains(QLatin1String("Print_Area"), Qt::CaseInsensitive)) {
        tmp.sheetData(a.sheet).page.printArea = range;
        continue;
      }
      // The sheet name is always quoted and its own apostrophes doubled, so names with spaces or
      // apostrophes still parse.
      formula = QStringLiteral("'%1'!").arg(QString(sheetNames[a.sheet - 1]).replace('\'', QStringLiteral("''"))) + range;
    } else if (!n.builtIn) {
      formula = n.refersTo.startsWith('=') ? n.refersTo.mid(1) : n.refersTo;
    }
    if (n.builtIn || formula.isEmpty() || n.name.isEmpty()) continue;
    // The first definition of a name wins, since the workbook has one list for all sheets. One
    // that SetDefinedName refuses is dropped and does not fail the read.
    if (tmp.DefinedName(n.name).isEmpty()) tmp.SetDefinedName(n.name, formula);
  }
  // The book opens on its first sheet, whichever one was current while tmp was being filled.
  tmp.d->current = 1;
  wb.d = std::move(tmp.d);
  wb.afterBulkLoad();
  emit wb.Modified();
  return true;
}

}  // namespace platform::sheet
