/*
 * Loads a BIFF8 workbook from the Workbook stream of a compound file. The globals are read first,
 * since the sheets depend on them for shared strings, number formats, fonts and the offsets where
 * their records start. From them load builds the styles and a table from XF index to style; then a
 * SheetReader walks the records of a worksheet and adds its cells, which are sorted afterwards.
 * Rows and columns count from 0 in the records and from 1 in the result.
 */
#include "platform/excel/XlsSource.h"

#include "platform/excel/BiffGlobals.h"
#include "platform/excel/CompoundFile.h"

#include <QFile>
#include <QtEndian>
#include <cmath>
#include <cstring>

namespace platform::excel {

namespace {

enum : quint16 {
  kBof = 0x0809,
  kEof = 0x000A,
  kContinue = 0x003C,
  kRow = 0x0208,
  kColInfo = 0x007D,
  kNumber = 0x0203,
  kRk = 0x027E,
  kMulRk = 0x00BD,
  kLabelSst = 0x00FD,
  kLabel = 0x0204,
  kBoolErr = 0x0205,
  kFormula = 0x0006,
  kString = 0x0207,
  kBlank = 0x0201,
  kMulBlank = 0x00BE,
  kMergedCells = 0x00E5,
};

// Neither this nor the readers below check bounds; callers test the length first.
quint16 u16(const QByteArray &b, qsizetype at) { return qFromLittleEndian<quint16>(b.constData() + at); }
quint32 u32(const QByteArray &b, qsizetype at) { return qFromLittleEndian<quint32>(b.constData() + at); }

double ieee(const QByteArray &b, qsizetype at) {
  const quint64 bits = qFromLittleEndian<quint64>(b.constData() + at);
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

// Unpacks a number squeezed into 32 bits. Bit 1 marks a 30-bit signed integer; otherwise the upper
// 30 bits are the top of a double whose other bits are zero. Bit 0 asks for division by 100. For
// example, 0xC0E7 has both bits set: shifted right by 2 it is 12345, so the result is 123.45.
double rkNumber(quint32 rk) {
  double d;
  if (rk & 0x02) {
    // The cast to a signed type comes before the shift, so negative integers keep their sign.
    d = double(qint32(rk) >> 2);
  } else {
    const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
    std::memcpy(&d, &bits, 8);
  }
  return rk & 0x01 ? d / 100 : d;
}

// The code for #N/A, 0x2A, takes the default branch together with unknown codes.
QString errorName(quint8 code) {
  switch (code) {
  case 0x00: return QStringLiteral("#NULL!");
  case 0x07: return QStringLiteral("#DIV/0!");
  case 0x0F: return QStringLiteral("#VALUE!");
  case 0x17: return QStringLiteral("#REF!");
  case 0x1D: return QStringLiteral("#NAME?");
  case 0x24: return QStringLiteral("#NUM!");
  default: return QStringLiteral("#N/A");
  }
}

// An XLUnicodeString (16-bit count) at `at`, its characters possibly
// continued in a CONTINUE record after `firstEnd` with a flag byte.
QString unicodeString(const QByteArray &d, qsizetype at, qsizetype firstEnd) {
  if (at + 3 > d.size()) return {};
  int left = u16(d, at);
  bool wide = quint8(d[at + 2]) & 1;
  at += 3;
  QString out;
  while (left > 0 && at < d.size()) {
    // The continued data opens with its own flag byte, so a string may change between one and two
    // bytes per character here. Without this step the flag would be read as a character.
    if (at == firstEnd) {
      wide = quint8(d[at]) & 1;
      ++at;
      firstEnd = -1;
      continue;
    }
    const qsizetype limit = firstEnd > at ? firstEnd : d.size();
    // With 5 two-byte characters left and 6 bytes before the seam, 3 are taken now and 2 after the
    // flag byte.
    const int take = int(std::min<qsizetype>(left, (limit - at) / (wide ? 2 : 1)));
    // A lone byte where a character needs two gives nothing to take; stopping here avoids an
    // endless loop.
    if (take <= 0) break;
    for (int i = 0; i < take; ++i) out += wide ? QChar(u16(d, at + qsizetype(i) * 2)) : QChar(quint8(d[at + i]));
    at += qsizetype(take) * (wide ? 2 : 1);
    left -= take;
  }
  return out;
}

// Fills one BookSheet. The globals, the sheet and the style table are held by reference and have
// to outlive the reader.
class SheetReader {
public:
  SheetReader(const BiffGlobals &g, BookSheet &sheet, std::vector<int> &styleOf, double dateShift)
      : g_(g), sheet_(sheet), styleOf_(styleOf), shift_(dateShift) {}

  // The sheet's substream from its BOF to its EOF.
  void read(const QByteArray &s, quint32 offset) {
    qsizetype at = offset;
    // The offset has to point at a BOF record; otherwise the sheet stays empty.
    if (at + 4 > s.size() || u16(s, at) != kBof) return;
    at += 4 + u16(s, at + 2);
    int pendingRow = -1, pendingColumn = 0, pendingXf = 0;  // a formula whose text result follows
    while (at + 4 <= s.size()) {
      const quint16 type = u16(s, at);
      const quint16 len = u16(s, at + 2);
      // A record longer than the rest of the stream ends the reading; cells added so far stay.
      if (at + 4 + len > s.size()) return;
      QByteArray d = s.mid(at + 4, len);
      at += 4 + len;
      // A following CONTINUE belongs to this record.
      qsizetype firstEnd = d.size();
      // firstEnd keeps the length from before the joining, so unicodeString can find the flag byte
      // at the seam.
      while (at + 4 <= s.size() && u16(s, at) == kContinue) {
        const quint16 l = u16(s, at + 2);
        if (at + 4 + l > s.size()) return;
        d += s.mid(at + 4, l);
        at += 4 + l;
      }
      if (type == kEof || type == kBof) return;
      if (type == kString) {
        // The position and XF were left by the formula record; the STRING record holds only the
        // text.
        if (pendingRow >= 0) add(pendingRow, pendingColumn, pendingXf, CellValue::fromText(unicodeString(d, 0, firstEnd)));
        pendingRow = -1;
        continue;
      }
      pendingRow = -1;
      switch (type) {
      case kNumber:
        if (d.size() >= 14) add(u16(d, 0), u16(d, 2), u16(d, 4), number(ieee(d, 6), u16(d, 4)));
        break;
      case kRk:
        if (d.size() >= 10) add(u16(d, 0), u16(d, 2), u16(d, 4), number(rkNumber(u32(d, 6)), u16(d, 4)));
        break;
      case kMulRk:
        if (d.size() >= 6) {
          const int row = u16(d, 0), first = u16(d, 2);
          // An entry takes 6 bytes, an XF and a packed number, and the extra 2 are the last-column
          // field closing the record. A record of 18 bytes thus gives two cells: 4 + 2 * 6 + 2 =
          // 18.
          for (int i = 0; 4 + (i + 1) * 6 + 2 <= d.size(); ++i)
            add(row, first + i, u16(d, 4 + i * 6), number(rkNumber(u32(d, 6 + i * 6)), u16(d, 4 + i * 6)));
        }
        break;
      case kLabelSst:
        if (d.size() >= 10) {
          const quint32 i = u32(d, 6);
          // An index beyond the shared strings becomes a #REF! error instead of reading out of
          // bounds.
          add(u16(d, 0), u16(d, 2), u16(d, 4),
              i < quint32(g_.strings.size()) ? CellValue::fromText(g_.strings[int(i)]) : CellValue::fromError(QStringLiteral("#REF!")));
        }
        break;
      case kLabel:
        if (d.size() >= 9) add(u16(d, 0), u16(d, 2), u16(d, 4), CellValue::fromText(unicodeString(d, 6, firstEnd)));
        break;
      case kBoolErr:
        if (d.size() >= 8)
          add(u16(d, 0), u16(d, 2), u16(d, 4),
              quint8(d[7]) ? CellValue::fromError(errorName(quint8(d[6]))) : CellValue::fromBool(quint8(d[6]) != 0));
        break;
      case kFormula:
        if (d.size() >= 20) {
          const int row = u16(d, 0), column = u16(d, 2), xf = u16(d, 4);
          // 0xFFFF in the top two bytes of the 8-byte result marks one that is not a number. Byte
          // 6 then tells its kind, and byte 8 holds the truth value or error code.
          if (u16(d, 12) == 0xFFFF) {
            switch (quint8(d[6])) {
            case 0: pendingRow = row, pendingColumn = column, pendingXf = xf; break;  // text in the STRING record
            case 1: add(row, column, xf, CellValue::fromBool(quint8(d[8]) != 0)); break;
            case 2: add(row, column, xf, CellValue::fromError(errorName(quint8(d[8])))); break;
            default: add(row, column, xf, CellValue::fromText(QString())); break;
            }
          } else {
            add(row, column, xf, number(ieee(d, 6), xf));
          }
        }
        break;
      case kBlank:
        if (d.size() >= 6) add(u16(d, 0), u16(d, 2), u16(d, 4), {});
        break;
      case kMulBlank:
        if (d.size() >= 6) {
          const int row = u16(d, 0), first = u16(d, 2);
          for (int i = 0; 4 + (i + 1) * 2 + 2 <= d.size(); ++i) add(row, first + i, u16(d, 4 + i * 2), {});
        }
        break;
      case kMergedCells:
        if (d.size() >= 2) {
          const int n = u16(d, 0);
          for (int i = 0; i < n && 2 + (i + 1) * 8 <= d.size(); ++i) {
            const qsizetype p = 2 + qsizetype(i) * 8;
            // The record gives both rows and then both columns, while SheetArea takes the first
            // corner before the last, hence the offsets 0, 4, 2, 6.
            SheetArea m{0, u16(d, p) + 1, u16(d, p + 4) + 1, u16(d, p + 2) + 1, u16(d, p + 6) + 1};
            if (m.lastRow >= m.firstRow && m.lastColumn >= m.firstColumn && m.lastColumn <= 256) sheet_.merges.push_back(m);
          }
        }
        break;
      case kRow:
        if (d.size() >= 16) {
          const quint16 height = u16(d, 6);
          const quint32 flags = u32(d, 12);
          const bool hidden = flags & 0x20;
          const bool custom = (flags & 0x40) && !(height & 0x8000);
          // Heights are in twentieths of a point, so 300 becomes 15. Rows neither hidden nor of
          // custom height are left out.
          if (hidden || custom) sheet_.rows.push_back({u16(d, 0) + 1, custom ? (height & 0x7FFF) / 20.0 : -1, hidden});
        }
        break;
      case kColInfo:
        if (d.size() >= 10) {
          const int first = u16(d, 0) + 1, last = std::min(u16(d, 2) + 1, 256);
          // Widths are in 1/256 of a character, so 2560 becomes 10.
          if (first <= last) sheet_.columns.push_back({first, last, u16(d, 4) / 256.0, bool(u16(d, 8) & 1)});
        }
        break;
      default: break;
      }
    }
  }

private:
  CellValue number(double v, int xf) const {
    // The file stores dates as plain numbers; only the XF's number format tells them apart.
    const int fmt = g_.xfFormats.value(xf);
    if (isDateFormat(fmt, g_.formats.value(fmt))) return CellValue::fromDateSerial(v + shift_);
    return CellValue::fromNumber(v);
  }
  void add(int row, int column, int xf, const CellValue &v) {
    if (column > 255) return;
    BookCell c;
    c.row = row + 1;
    c.column = column + 1;
    c.style = xf >= 0 && size_t(xf) < styleOf_.size() ? styleOf_[size_t(xf)] : 0;
    c.value = v;
    // Nothing is lost by skipping this cell, as lookup gives an empty cell for a missing one.
    // Blanks with a style are kept.
    if (v.isEmpty() && c.style == 0) return;
    sheet_.cells.push_back(std::move(c));
  }

  const BiffGlobals &g_;
  BookSheet &sheet_;
  std::vector<int> &styleOf_;
  double shift_;
};

} // namespace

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
    // Other stream names tell an older book or an encrypted package from a file without a
    // workbook.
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
  if (globals->sheets.isEmpty()) {
    if (error) *error = QStringLiteral("в книге нет листов");
    return nullptr;
  }

  std::unique_ptr<XlsSource> src(new XlsSource);
  src->names_ = globals->names;
  // One style per XF; those that change nothing we keep share the default.
  src->styles_.emplace_back();
  std::vector<int> styleOf;
  for (int i = 0; i < globals->xfFormats.size(); ++i) {
    CellStyle st;
    st.builtinFormat = globals->xfFormats[i];
    st.numberFormat = globals->formats.value(st.builtinFormat);
    const int font = globals->xfFonts.value(i);
    if (font > 0 && font < globals->fonts.size()) {  // font 0 is the workbook's default
      const BiffFont &bf = globals->fonts[font];
      st.fontName = bf.name;
      st.fontSize = bf.size;
      st.bold = bf.bold;
      st.italic = bf.italic;
      st.underline = bf.underline;
      st.strikeout = bf.strikeout;
    }
    // styleOf gets an entry in either case, because cells look it up by XF index.
    if (st == CellStyle()) {
      styleOf.push_back(0);
    } else {
      styleOf.push_back(int(src->styles_.size()));
      src->styles_.push_back(st);
    }
  }
  // Day numbers of the 1904 date system lie 1462 below those of the 1900 system, so day 0 becomes
  // 1462.
  const double shift = globals->date1904 ? 1462 : 0;
  for (int s = 0; s < globals->sheets.size(); ++s) {
    BookSheet sheet;
    sheet.name = globals->sheets[s];
    // Only type 0 is a worksheet. Others, such as charts, are still added as empty sheets, so the
    // sheet numbers keep matching the file's list.
    if (globals->sheetTypes.value(s) == 0 && s < globals->sheetOffsets.size()) {
      SheetReader reader(*globals, sheet, styleOf, shift);
      reader.read(*stream, globals->sheetOffsets[s]);
      sortCells(sheet);
    }
    src->sheets_.push_back(std::move(sheet));
  }
  return src;
}

} // namespace platform::excel
