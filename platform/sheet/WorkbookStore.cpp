/*
 * Packs a whole workbook into one checksummed byte block and rebuilds it from such a block.
 * Writing walks the sheets into a side buffer while collecting distinct cell formats, then puts
 * the signature, version, workbook settings, names and format table ahead of that buffer and a
 * CRC-32 after it. Reading checks signature and checksum first, picks a stream by version, and
 * runs one shared template that validates counts and positions as it goes. Damage is thrown as an
 * exception inside and becomes a false result with a message at the outer call. Writer and reader
 * must name the fields in the same order, since the block carries no field tags.
 */
#include "platform/sheet/WorkbookStore.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <type_traits>

#include <QDataStream>
#include <QHash>
#include <QIODevice>
#include <QtEndian>

#include "platform/sheet/Workbook.h"
#include "platform/sheet/WorkbookData.h"

namespace platform::sheet {

namespace {

// Seven letters and a zero byte, compared as eight raw bytes and not as a C string.
const char kMagic[8] = {'V', 'L', 'S', 'H', 'E', 'E', 'T', '\0'};

// Table-driven CRC-32 in the reflected form: the register starts with all bits set and is inverted
// at the end. The table is filled on the first call and then reused.
quint32 crc32(const char *data, qsizetype len) {
  static quint32 table[256];
  static bool init = false;
  if (!init) {
    for (quint32 i = 0; i < 256; ++i) {
      quint32 c = i;
      // Eight shift steps give the effect of one input byte, so the main loop needs one table
      // lookup per byte.
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
    init = true;
  }
  quint32 c = 0xFFFFFFFFu;
  // The cast to quint8 matters where char is signed: a byte above 127 would otherwise be
  // sign-extended before the XOR.
  for (qsizetype i = 0; i < len; ++i) c = table[(c ^ quint8(data[i])) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// Carries the user-visible reason up from any depth of the reader; WorkbookStore::read catches it,
// so it does not leave this file.
struct Bad { QString why; };

// Settings for reading version 1 blocks. They decide byte order, the width of doubles and how Qt
// types are laid out, so they must be applied before the first field is read, and changing one
// makes existing version 1 blocks unreadable.
void setup(QDataStream &s) {
  s.setVersion(QDataStream::Qt_6_0);
  s.setByteOrder(QDataStream::LittleEndian);
  s.setFloatingPointPrecision(QDataStream::DoublePrecision);
}

// Version 2 writes every field compactly: integers as variable-length
// numbers, text as UTF-8, and a double as its shortest decimal digits when
// those give it back exactly. The field order is that of version 1.
class CompactWriter {
public:
  explicit CompactWriter(QByteArray &out) : out_(out) {}
  // Seven bits per byte, lowest first, with the high bit meaning that more follow. 300 becomes AC
  // 02: the low seven bits 0x2C with the flag set, then 2. A 64-bit value needs at most ten bytes,
  // hence the buffer size.
  void varint(quint64 v) {
    char buf[10];
    int n = 0;
    while (v >= 0x80) {
      buf[n++] = char(v | 0x80);
      v >>= 7;
    }
    buf[n++] = char(v);
    out_.append(buf, n);
  }
  CompactWriter &operator<<(bool b) { out_.append(char(b ? 1 : 0)); return *this; }
  CompactWriter &operator<<(quint8 v) { out_.append(char(v)); return *this; }
  CompactWriter &operator<<(quint16 v) { varint(v); return *this; }
  CompactWriter &operator<<(quint32 v) { varint(v); return *this; }
  // Folds the sign into the lowest bit so that small negatives stay short: 0, -1, 1, -2 become 0,
  // 1, 2, 3. Without it -1 would take five bytes.
  CompactWriter &operator<<(qint32 v) { varint((quint32(v) << 1) ^ quint32(v >> 31)); return *this; }
  // How a double is stored: 1 an integer, 2 digits and a power of ten,
  // 3 eight raw bytes.
  static quint8 numberKind(double d, qint64 &mantissa, int &exponent) {
    // Below 2^53 whole doubles convert to qint64 and back without loss. Negative zero is kept out
    // because an integer would drop its sign.
    if (d == std::trunc(d) && std::fabs(d) < 9007199254740992.0 && !(d == 0 && std::signbit(d))) {
      mantissa = qint64(d);
      return 1;
    }
    // Infinities, NaN and negative zero have no mantissa and exponent form here, so they go as raw
    // bytes.
    if (!std::isfinite(d) || d == 0) return 3;
    char text[32];
    // Without a precision argument to_chars gives the shortest digits that read back as the same
    // double. The loop below turns them into an integer and a power of ten: 12.5 gives mantissa
    // 125 and exponent -1.
    const auto r = std::to_chars(text, text + sizeof(text), d);
    if (r.ec != std::errc()) return 3;
    mantissa = 0;
    exponent = 0;
    int digits = 0;
    const char *p = text;
    const bool negative = *p == '-';
    if (negative) ++p;
    bool afterPoint = false;
    for (; p < r.ptr && *p != 'e'; ++p) {
      if (*p == '.') {
        afterPoint = true;
        continue;
      }
      // Past 15 significant digits the raw bytes are stored anyway; stop
      // before the mantissa could overflow (large numbers print in full).
      if (digits == 15) return 3;
      mantissa = mantissa * 10 + (*p - '0');
      // Leading zeros are not counted, because the mantissa is still 0 there: 0.001 has one
      // significant digit and exponent -3.
      if (mantissa > 0) ++digits;
      if (afterPoint) --exponent;
    }
    if (p < r.ptr && *p == 'e') exponent += std::atoi(p + 1);
    if (negative) mantissa = -mantissa;
    // A mantissa of up to 15 digits and powers of ten up to 10^22 are exact doubles, which lets
    // the reader restore the value with a single rounding. Anything outside these limits is stored
    // raw. The reader enforces the same limits, so both sides must change together.
    return digits <= 15 && exponent >= -22 && exponent <= 22 ? 2 : 3;
  }
  // Writes only the payload, without its kind. A lone double gets a kind byte in front, while a
  // cell keeps the kind in its head byte and calls this directly.
  void number(quint8 kind, double d, qint64 mantissa, int exponent) {
    switch (kind) {
    case 1: varint((quint64(mantissa) << 1) ^ quint64(mantissa >> 63)); break;
    case 2:
      varint((quint64(mantissa) << 1) ^ quint64(mantissa >> 63));
      out_.append(char(qint8(exponent)));
      break;
    default: {
      quint64 bits;
      // Copies the bit pattern, so NaN payloads and the sign of zero are kept; the bytes then go
      // out little-endian whatever the host order.
      std::memcpy(&bits, &d, 8);
      char raw[8];
      qToLittleEndian(bits, raw);
      out_.append(raw, 8);
    }
    }
  }
  CompactWriter &operator<<(double d) {
    qint64 mantissa = 0;
    int exponent = 0;
    const quint8 kind = numberKind(d, mantissa, exponent);
    // A lone double marks raw bytes with 0 instead of 3; the reader maps 0 back. In a cell's head
    // byte 0 means that there is no value, so there raw stays 3.
    out_.append(char(kind == 3 ? 0 : kind));
    number(kind, d, mantissa, exponent);
    return *this;
  }
  // The length is stored plus one, which frees 0 for a null string: null is 0, an empty text is 1,
  // and "abc" is 4 followed by three bytes. The length counts UTF-8 bytes, not characters.
  CompactWriter &operator<<(const QString &t) {
    if (t.isNull()) {
      varint(0);
      return *this;
    }
    const QByteArray u = t.toUtf8();
    varint(quint64(u.size()) + 1);
    out_.append(u);
    return *this;
  }
  // Unlike text, the length is stored as it is, so a null and an empty array are written alike.
  CompactWriter &operator<<(const QByteArray &b) {
    varint(quint64(b.size()));
    out_.append(b);
    return *this;
  }
  void writeRawData(const char *data, qsizetype size) { out_.append(data, size); }

private:
  QByteArray &out_;
};

// Reads what CompactWriter wrote, straight from memory it does not own, so the block must outlive
// it. Errors are sticky: after the first failure further reads fail too or yield zero or empty
// values, and callers may read several fields before testing the status once.
class CompactReader {
public:
  CompactReader(const char *begin, const char *end) : p_(begin), end_(end) {}
  QDataStream::Status status() const { return ok_ ? QDataStream::Ok : QDataStream::ReadCorruptData; }
  bool atEnd() const { return p_ == end_; }
  qint64 bytesLeft() const { return end_ - p_; }
  quint64 varint() {
    quint64 v = 0;
    // Ten groups of seven bits cover 64 bits; a tenth byte that still asks for more is treated as
    // damage.
    for (int shift = 0; shift < 64; shift += 7) {
      if (p_ >= end_) return fail();
      const quint8 b = quint8(*p_++);
      v |= quint64(b & 0x7F) << shift;
      if (!(b & 0x80)) return v;
    }
    return fail();
  }
  CompactReader &operator>>(bool &b) { b = byte() != 0; return *this; }
  CompactReader &operator>>(quint8 &v) { v = byte(); return *this; }
  // A number too wide for the field is a failure, so it cannot be silently cut to a valid-looking
  // one.
  CompactReader &operator>>(quint16 &v) { const quint64 x = varint(); v = quint16(x); if (x > 0xFFFF) fail(); return *this; }
  CompactReader &operator>>(quint32 &v) { const quint64 x = varint(); v = quint32(x); if (x > 0xFFFFFFFFu) fail(); return *this; }
  CompactReader &operator>>(qint32 &v) {
    const quint64 x = varint();
    if (x > 0xFFFFFFFFu) fail();
    // Undoes the sign folding without signed overflow: 3 gives 1 XOR all ones, which is -2.
    v = qint32(quint32(x >> 1) ^ (0u - quint32(x & 1)));
    return *this;
  }
  CompactReader &operator>>(double &d) {
    const quint8 kind = byte();
    // Kind 0 of a lone double means raw bytes, which number() knows as 3.
    d = number(kind == 0 ? 3 : kind);
    return *this;
  }
  // Takes the kind as an argument because a cell has it in the head byte already. An unknown kind
  // fails the reader and returns 0.
  double number(quint8 kind) {
    switch (kind) {
    case 1: {
      const quint64 z = varint();
      return double(qint64(z >> 1) ^ -qint64(z & 1));
    }
    case 2: {
      const quint64 z = varint();
      const qint64 mantissa = qint64(z >> 1) ^ -qint64(z & 1);
      const int exponent = qint8(byte());
      // The limits of the writer again: at most 15 digits and a power within 22. They also keep
      // the index into kPowers in range.
      if (exponent < -22 || exponent > 22 || mantissa > 999999999999999ll || mantissa < -999999999999999ll)
        return double(fail());
      // Both factors are exact doubles, so one operation rounds correctly.
      static const double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
      // Negative powers divide instead of multiplying by a fraction, since 0.1 is not exact in
      // binary: 125 with exponent -1 is 125 / 10 = 12.5.
      return exponent >= 0 ? double(mantissa) * kPowers[exponent] : double(mantissa) / kPowers[-exponent];
    }
    case 3: {
      if (end_ - p_ < 8) return double(fail());
      const quint64 bits = qFromLittleEndian<quint64>(p_);
      p_ += 8;
      double d;
      std::memcpy(&d, &bits, 8);
      return d;
    }
    default: return double(fail());
    }
  }
  CompactReader &operator>>(QString &t) {
    const quint64 n = varint();
    if (n == 0 || !ok_) {
      t = QString();
      return *this;
    }
    // The declared length is compared with the bytes left before anything is allocated or read, so
    // a false length cannot run past the end.
    if (n - 1 > quint64(end_ - p_)) {
      fail();
      return *this;
    }
    t = QString::fromUtf8(p_, qsizetype(n - 1));
    p_ += n - 1;
    return *this;
  }
  CompactReader &operator>>(QByteArray &b) {
    const quint64 n = varint();
    if (n > quint64(end_ - p_)) {
      fail();
      return *this;
    }
    b = QByteArray(p_, qsizetype(n));
    p_ += n;
    return *this;
  }

  quint8 byte() {
    if (p_ >= end_) return quint8(fail());
    return quint8(*p_++);
  }
private:
  quint64 fail() {
    ok_ = false;
    // Jumping to the end makes later reads of at least one byte fail as well. It also makes
    // atEnd() true, so the status has to be tested before it.
    p_ = end_;
    return 0;
  }
  const char *p_, *end_;
  bool ok_ = true;
};

// The order of fields here is the file format, and getFormat must mirror it. The integers are cast
// to qint32 so that the stored type does not depend on how the structure declares them. The bytes
// also serve as the key for finding equal formats while writing.
template <class S> void putFormat(S &s, const CellFormat &f) {
  s << f.fontName << qint32(f.fontSize20) << f.bold << f.italic << f.underline << f.strikeout
    << f.outline << f.shadow << f.fontColor << qint32(f.charSet) << qint32(f.alignH)
    << qint32(f.alignV) << f.wrap << qint32(f.rotation);
  for (const BorderLine *b : {&f.left, &f.right, &f.top, &f.bottom}) s << qint32(b->style) << b->color;
  s << qint32(f.pattern) << f.patternFg << f.patternBg << f.locked << f.hidden << f.numberFormat;
}

// Mirror of putFormat, used for both versions. It does not test the stream itself; the caller
// checks the status after each format.
template <class S> CellFormat getFormat(S &s) {
  CellFormat f;
  qint32 size, cs, ah, av, rot, pat;
  s >> f.fontName >> size >> f.bold >> f.italic >> f.underline >> f.strikeout >> f.outline >>
      f.shadow >> f.fontColor >> cs >> ah >> av >> f.wrap >> rot;
  // The border order left, right, top, bottom has to match putFormat, or the borders would swap
  // sides without an error.
  for (BorderLine *b : {&f.left, &f.right, &f.top, &f.bottom}) {
    qint32 st;
    s >> st >> b->color;
    b->style = st;
  }
  s >> pat >> f.patternFg >> f.patternBg >> f.locked >> f.hidden >> f.numberFormat;
  f.fontSize20 = size; f.charSet = cs; f.alignH = ah; f.alignV = av; f.rotation = rot; f.pattern = pat;
  return f;
}

// Page settings of one sheet, in the order getPage reads them.
template <class S> void putPage(S &s, const PageSetup &p) {
  s << p.leftMargin << p.rightMargin << p.topMargin << p.bottomMargin << p.headerMargin
    << p.footerMargin << p.header << p.footer << qint32(p.scale) << p.landscape << p.noColor
    << p.centerHoriz << p.centerVert << p.gridLines << p.rowHeadings << p.colHeadings << p.printArea;
}

template <class S> PageSetup getPage(S &s) {
  PageSetup p;
  qint32 scale;
  s >> p.leftMargin >> p.rightMargin >> p.topMargin >> p.bottomMargin >> p.headerMargin >>
      p.footerMargin >> p.header >> p.footer >> scale >> p.landscape >> p.noColor >>
      p.centerHoriz >> p.centerVert >> p.gridLines >> p.rowHeadings >> p.colHeadings >> p.printArea;
  p.scale = scale;
  return p;
}

template <class S> void putRect(S &s, const Rect &r) { s << qint32(r.r1) << qint32(r.c1) << qint32(r.r2) << qint32(r.c2); }
// Corners come back as stored; whether they form a valid rectangle is for the caller to check.
template <class S> Rect getRect(S &s) {
  qint32 a, b, c, e;
  s >> a >> b >> c >> e;
  return {a, b, c, e};
}

// What follows a cell in the block. The flags must stay within the low four bits, because the
// compact head byte uses the upper four for the value's kind and the follow-on mark.
enum CellFlags : quint8 { kHasValue = 1, kHasFormula = 2, kHasFormat = 4, kHasRule = 8 };

// Tests the stream before the condition: after a failed read the fields hold zeros or leftovers,
// and the message should then say that the block is cut off, not that a value is wrong. With a
// true condition it is a pure status test.
template <class S> void check(S &s, bool cond, const char *what) {
  if (s.status() != QDataStream::Ok) throw Bad{QStringLiteral("Блок данных книги оборван")};
  if (!cond) throw Bad{QStringLiteral("Блок данных книги повреждён: ") + QString::fromUtf8(what)};
}

// Rows and cells are held densely up to the last one used, so a few bytes
// declaring a far cell cost much memory. A real block never needs more than
// this for its size; a crafted one is refused before it is allocated.
class MemoryBudget {
public:
  // One budget serves all sheets of a block: 32 MB plus an allowance the caller derives from the
  // block's size.
  explicit MemoryBudget(qint64 allowance) : left_(32ll * 1024 * 1024 + allowance) {}
  RowInfo &row(Worksheet &ws, int r) {
    // Only growth is charged. With 10 rows present, asking for row 1000 costs 990 RowInfo, and the
    // charge is made before the rows are created.
    if (r > int(ws.rows.size())) take(qint64(r - ws.rows.size()) * qint64(sizeof(RowInfo)));
    return ws.rowForWrite(r);
  }
  Cell &cell(RowInfo &ri, int c) {
    auto &cells = ri.cells;
    if (c > int(cells.size())) {
      // Blank cells in the gap are charged too, since they take up memory as well: column 200 in
      // an empty row costs 200 cells.
      take(qint64(c - cells.size()) * qint64(sizeof(Cell)));
      if (c == int(cells.size()) + 1) cells.emplace_back();
      else cells.resize(c);
    }
    return cells[c - 1];
  }

private:
  void take(qint64 bytes) {
    left_ -= bytes;
    if (left_ < 0)
      throw Bad{QStringLiteral("Блок данных книги повреждён: строк и ячеек объявлено больше, чем он может содержать")};
  }
  qint64 left_;
};

// Parses a formula from the block and throws Bad if that fails. Long formulas are cut to 40
// characters in the message.
Formula parseStored(const QString &t) {
  QString why;
  auto f = Formula::parse(t, &why);
  if (!f)
    throw Bad{QStringLiteral("Блок данных книги повреждён: формула «%1» (%2)")
                  .arg(t.size() > 40 ? t.left(40) + QStringLiteral("…") : t, why)};
  return *f;
}

}  // namespace

// The caller may pass just the first bytes of a file. A match says only that the signature is
// there; version and checksum are tested in read().
bool WorkbookStore::looksLikeOwn(const QByteArray &head) {
  return head.size() >= 8 && memcmp(head.constData(), kMagic, 8) == 0;
}

// The sheets are written to a buffer of their own, because the format table must stand before them
// yet is complete only after their last cell.
QByteArray WorkbookStore::write(const Workbook &wb) {
  const WorkbookData &d = *wb.d;
  // formats: one table, in order of first use
  QHash<QByteArray, qint32> formatIndex;
  QByteArray formatBytes;
  qint32 formatCount = 0;
  // Returns the format's place in the table, adding it on first use. Formats are compared by their
  // serialized bytes, so equal ones held in different objects share one entry, and the index
  // matches the order of formatBytes.
  auto indexOf = [&](const CellFormat &f) {
    QByteArray key;
    {
      CompactWriter ks(key);
      putFormat(ks, f);
    }
    auto it = formatIndex.find(key);
    if (it != formatIndex.end()) return it.value();
    formatIndex.insert(key, formatCount);
    formatBytes += key;
    return formatCount++;
  };

  QByteArray body;
  body.reserve(1 << 16);
  CompactWriter s(body);
  s << qint32(d.sheets.size());
  for (const auto &ws : d.sheets) {
    s << ws->name << ws->selected << qint32(ws->activeRow) << qint32(ws->activeCol);
    putRect(s, ws->selection);
    s << qint32(ws->topRow) << qint32(ws->leftCol) << qint32(ws->fixedRows) << qint32(ws->fixedCols)
      << ws->showZeroValues << ws->showGridLines;
    putPage(s, ws->page);
    qint32 ncols = 0;
    // Counted beforehand because the count precedes the entries. The test must stay the same as in
    // the loop below, or the reader would lose its place.
    for (const auto &c : ws->cols) ncols += c == ColInfo() ? 0 : 1;
    s << ncols;
    for (int c = 1; c <= int(ws->cols.size()); ++c) {
      const ColInfo &ci = ws->cols[c - 1];
      if (ci == ColInfo()) continue;
      s << qint32(c) << qint32(ci.width) << ci.hidden << ci.pageBreak;
    }
    s << qint32(ws->merges.size());
    for (const Rect &m : ws->merges) putRect(s, m);
    qint32 nrows = 0;
    for (const auto &r : ws->rows) nrows += r.isDefault() ? 0 : 1;
    s << nrows;
    for (int r = 1; r <= int(ws->rows.size()); ++r) {
      const RowInfo &ri = ws->rows[r - 1];
      // Skipped rows leave gaps, so each stored row carries its number; the reader relies on these
      // numbers ascending.
      if (ri.isDefault()) continue;
      qint32 ncells = 0;
      for (const auto &c : ri.cells) ncells += c.isBlank() ? 0 : 1;
      s << qint32(r) << qint32(ri.height) << ri.hidden << ri.pageBreak << ri.heading << ncells;
      int lastColumn = 0;
      for (int c = 1; c <= int(ri.cells.size()); ++c) {
        const Cell &cell = ri.cells[c - 1];
        if (cell.isBlank()) continue;
        quint8 flags = 0;
        // A foreign formula is never recomputed: its result goes with it
        // (and marks it foreign when read back).
        const bool foreign = cell.formula && cell.formula->isForeign();
        // The reader recognizes a foreign formula by a formula and a value in the same cell. One
        // without a result therefore gets the Name error as its value, or it would be read back as
        // a formula of our own.
        static const Value kNoResult = Value::err(ErrorCode::Name);
        const Value &value = foreign && cell.value.isEmpty() ? kNoResult : cell.value;
        if (cell.formula) flags |= kHasFormula;
        // The result of our own formula is left out; only its text is stored.
        if ((!cell.formula || foreign) && !value.isEmpty()) flags |= kHasValue;
        if (cell.format) flags |= kHasFormat;
        if (cell.validation) flags |= kHasRule;
        // One head byte: the flags, the value's kind (bits 4–6) and whether
        // the cell follows the previous one (bit 7); then its column when
        // it does not, then the value.
        quint8 kind = 0;
        qint64 mantissa = 0;
        int exponent = 0;
        if (flags & kHasValue) {
          switch (value.type) {
          // Mantissa and exponent are kept for the write further down, so the number is taken
          // apart once.
          case ValueType::Number: kind = CompactWriter::numberKind(value.number, mantissa, exponent); break;
          case ValueType::Bool: kind = value.number != 0 ? 5 : 4; break;
          case ValueType::Text: kind = 6; break;
          case ValueType::Error: kind = 7; break;
          default: break;
          }
        }
        const bool next = c == lastColumn + 1;
        // The number 5 in column 1, without a format, takes two bytes: 0x91 (value flag 1, kind 1
        // shifted to 0x10, follow-on mark 0x80) and 0x0A, which is 5 with its sign folded in.
        s << quint8(flags | (kind << 4) | (next ? 0x80 : 0));
        if (!next) s << quint16(c);
        lastColumn = c;
        if (kind >= 1 && kind <= 3) s.number(kind, value.number, mantissa, exponent);
        else if (kind == 6) s << value.text;
        else if (kind == 7) s << quint8(value.error);
        if (flags & kHasFormula) s << cell.formula->text();
        if (flags & kHasFormat) s << indexOf(*cell.format);
        if (flags & kHasRule) s << cell.validation->rule.text() << cell.validation->text;
      }
    }
    s << qint32(ws->pictures.size());
    for (const auto &p : ws->pictures)
      s << qint32(p.id) << p.x1 << p.y1 << p.x2 << p.y2 << p.kind << p.data;
  }

  QByteArray out;
  out.reserve(body.size() + formatBytes.size() + 1024);
  out.append(kMagic, 8);
  {
    char version[4];
    // The version has a fixed width and place, bytes 8 to 11, so it can be read before the
    // encoding of the rest is known.
    qToLittleEndian(kVersion, version);
    out.append(version, 4);
  }
  CompactWriter o(out);
  o << qint32(d.current) << qint32(d.maxRow) << qint32(d.maxCol) << d.defaultFontName
    << qint32(d.defaultFontSize) << qint32(d.defaultCharSet) << d.autoRecalc << d.showTabs
    << d.showRowHeading << d.showColHeading << d.showFormulas << d.showEditBar
    << d.enableProtection << qint32(d.viewScale) << qint32(d.nextPictureId);
  o << qint32(d.names.size());
  // The map key is not stored; the reader forms it again by upper-casing the name.
  for (const auto &[k, n] : d.names) o << n.name << n.formula;
  o << formatCount;
  o.writeRawData(formatBytes.constData(), formatBytes.size());
  o.writeRawData(body.constData(), body.size());
  char crc[4];
  // Covers everything before it, signature and version included, so it has to be computed last.
  qToLittleEndian(crc32(out.constData(), out.size()), crc);
  out.append(crc, 4);
  return out;
}

namespace {

// Builds a separate WorkbookData for either version and throws Bad on the first inconsistency, so
// a half-read book is discarded with the pointer. The versions differ only in how a cell is laid
// out; other fields share their order and leave the encoding to the stream.
template <class S> std::unique_ptr<WorkbookData> readBody(S &s, qint64 allowance) {
  auto d = std::make_unique<WorkbookData>();
  MemoryBudget budget(allowance);
  qint32 cur, maxRow, maxCol, fsize, cs, scale, nextPic;
  s >> cur >> maxRow >> maxCol >> d->defaultFontName >> fsize >> cs >> d->autoRecalc >>
      d->showTabs >> d->showRowHeading >> d->showColHeading >> d->showFormulas >>
      d->showEditBar >> d->enableProtection >> scale >> nextPic;
  check(s, maxRow >= 1 && maxRow <= kMaxRows && maxCol >= 1 && maxCol <= kMaxCols, "пределы листа");
  d->maxRow = maxRow; d->maxCol = maxCol; d->defaultFontSize = fsize; d->defaultCharSet = cs;
  d->viewScale = scale; d->nextPictureId = nextPic;
  qint32 nnames;
  s >> nnames;
  check(s, nnames >= 0 && nnames < 1000000, "имена");
  for (qint32 k = 0; k < nnames; ++k) {
    DefinedNameEntry e;
    s >> e.name >> e.formula;
    check(s, !e.name.isEmpty(), "имя");
    // The parsed result is dropped; the call only makes sure that the stored text is a valid
    // formula.
    parseStored(e.formula);
    // Names that differ only in case share one key, and the later entry replaces the earlier.
    d->names[e.name.toUpper()] = e;
  }
  qint32 nformats;
  s >> nformats;
  check(s, nformats >= 0 && nformats < 10000000, "форматы");
  std::vector<std::shared_ptr<const CellFormat>> formats;
  // The count is only a claim, so the list grows entry by entry and the status is tested each
  // time; a false count stops at the end of the data. Cells later share these format objects
  // instead of copying them.
  for (qint32 k = 0; k < nformats; ++k) {
    formats.push_back(std::make_shared<const CellFormat>(getFormat(s)));
    check(s, true, "формат");
  }
  qint32 nsheets;
  s >> nsheets;
  check(s, nsheets >= 1 && nsheets <= kMaxSheets, "число листов");
  check(s, cur >= 1 && cur <= nsheets, "текущий лист");
  d->current = cur;
  for (qint32 k = 0; k < nsheets; ++k) {
    auto ws = std::make_unique<Worksheet>();
    qint32 ar, ac, top, left, fr, fc;
    s >> ws->name >> ws->selected >> ar >> ac;
    ws->selection = getRect(s);
    s >> top >> left >> fr >> fc >> ws->showZeroValues >> ws->showGridLines;
    ws->activeRow = ar; ws->activeCol = ac; ws->topRow = top; ws->leftCol = left;
    ws->fixedRows = fr; ws->fixedCols = fc;
    check(s, ws->selection.valid() && ar >= 1 && ac >= 1 && ar <= kMaxRows && ac <= kMaxCols, "выделение");
    ws->page = getPage(s);
    qint32 ncols;
    s >> ncols;
    check(s, ncols >= 0 && ncols <= kMaxCols, "столбцы");
    for (qint32 j = 0; j < ncols; ++j) {
      qint32 c, w;
      ColInfo ci;
      s >> c >> w >> ci.hidden >> ci.pageBreak;
      check(s, c >= 1 && c <= kMaxCols, "номер столбца");
      ci.width = w;
      ws->cols[c - 1] = ci;
    }
    qint32 nmerges;
    s >> nmerges;
    check(s, nmerges >= 0 && nmerges < 10000000, "объединения");
    for (qint32 j = 0; j < nmerges; ++j) {
      Rect m = getRect(s);
      check(s, m.valid() && m.r2 <= kMaxRows && m.c2 <= kMaxCols, "объединение");
      ws->merges.push_back(m);
    }
    qint32 nrows;
    s >> nrows;
    check(s, nrows >= 0 && nrows <= kMaxRows, "строки");
    int lastRow = 0;
    // Row numbers and columns only ascend, so a row read whole is at least
    // as long as its count: the lists are sized once, not grown cell by cell.
    ws->rows.reserve(size_t(nrows));
    for (qint32 j = 0; j < nrows; ++j) {
      qint32 r, h, ncells;
      s >> r;
      // Strictly ascending numbers rule out a repeated row.
      check(s, r > lastRow && r <= kMaxRows, "номер строки");
      lastRow = r;
      // The reference holds through the cell loop, because this sheet's row list grows only here,
      // at the next row.
      RowInfo &ri = budget.row(*ws, r);
      s >> h >> ri.hidden >> ri.pageBreak >> ri.heading >> ncells;
      check(s, ncells >= 0 && ncells <= kMaxCols, "ячейки строки");
      ri.height = h;
      ri.cells.reserve(size_t(ncells));
      int lastCol = 0;
      for (qint32 q = 0; q < ncells; ++q) {
        quint16 c;
        quint8 flags;
        quint8 kind = 0;
        // The compact form has one head byte and usually no column; version 1 has the column, then
        // the flags, then a type byte before the value.
        if constexpr (std::is_same_v<S, CompactReader>) {
          quint8 head;
          s >> head;
          flags = head & 0x0F;
          kind = (head >> 4) & 0x07;
          // The first cell of a row counts as following column 0, so a row that starts in column 1
          // needs no column number either.
          if (head & 0x80) c = quint16(lastCol + 1);
          else s >> c;
          // The kind and the value flag state the same thing twice and must agree.
          check(s, (kind != 0) == bool(flags & kHasValue), "ячейка");
        } else {
          s >> c >> flags;
          // In version 1 a cell has either a value or a formula, so the foreign branch below is
          // reached by compact blocks only.
          check(s, !((flags & kHasValue) && (flags & kHasFormula)), "ячейка");
        }
        // Blank cells are not written, so a cell without flags means damage. The upper limit on
        // flags matters for version 1, where the whole byte is read.
        check(s, c > lastCol && c <= kMaxCols && flags && flags < 16, "ячейка");
        lastCol = c;
        Cell &cell = budget.cell(ri, c);
        if constexpr (std::is_same_v<S, CompactReader>) {
          if (kind >= 1 && kind <= 3) {
            cell.value.type = ValueType::Number;
            cell.value.number = s.number(kind);
          } else if (kind == 4 || kind == 5) {
            cell.value = Value::boolean(kind == 5);
          } else if (kind == 6) {
            cell.value.type = ValueType::Text;
            s >> cell.value.text;
          } else if (kind == 7) {
            quint8 e;
            s >> e;
            check(s, e >= 1 && e <= quint8(ErrorCode::Circular), "ошибка");
            cell.value = Value::err(ErrorCode(e));
          }
        } else if (flags & kHasValue) {
          quint8 type;
          s >> type;
          // The range is tested before the cast, so that a stray byte does not become a value type
          // that does not exist.
          check(s, type >= 1 && type <= 4, "тип значения");
          cell.value.type = ValueType(type);
          if (type == quint8(ValueType::Number) || type == quint8(ValueType::Bool)) s >> cell.value.number;
          else if (type == quint8(ValueType::Text)) s >> cell.value.text;
          else {
            quint8 e;
            s >> e;
            check(s, e >= 1 && e <= quint8(ErrorCode::Circular), "ошибка");
            cell.value.error = ErrorCode(e);
          }
        }
        if (flags & kHasFormula) {
          QString f;
          s >> f;
          // Tested before parsing, so that a text cut off by the end of the block is reported as
          // such and not as a bad formula.
          check(s, true, "формула");
          if (flags & kHasValue) {
            // A file's formula we do not compute, with its result.
            auto foreign = Formula::foreign(f);
            check(s, foreign.has_value(), "формула");
            cell.formula = makePooled<const Formula>(std::move(*foreign));
            cell.state = 0;
          } else {
            cell.formula = makePooled<const Formula>(parseStored(f));
            cell.state = 1;
          }
        }
        if (flags & kHasFormat) {
          qint32 fi;
          s >> fi;
          // Guards the index into the format table; a failed read is caught here as well.
          check(s, fi >= 0 && fi < nformats, "номер формата");
          cell.format = formats[fi];
        }
        if (flags & kHasRule) {
          QString rule, text;
          s >> rule >> text;
          check(s, true, "условие");
          cell.validation = std::make_shared<const Validation>(Validation{parseStored(rule), text});
        }
      }
    }
    qint32 npics;
    s >> npics;
    // Also catches a failed read in the last cell of the sheet, whose value may not have been
    // tested yet.
    check(s, npics >= 0 && npics < 1000000, "рисунки");
    for (qint32 j = 0; j < npics; ++j) {
      Picture p;
      qint32 id;
      s >> id >> p.x1 >> p.y1 >> p.x2 >> p.y2 >> p.kind >> p.data;
      check(s, id >= 1, "рисунок");
      p.id = id;
      ws->pictures.push_back(std::move(p));
    }
    d->sheets.push_back(std::move(ws));
  }
  // The body must end exactly at the checksum; bytes left over mean that the fields were read out
  // of step.
  check(s, s.atEnd(), "лишние данные в конце");
  return d;
}

}  // namespace

// Checks the block from the outside in: size and signature, checksum, version, then the contents.
// The error pointer may be null.
bool WorkbookStore::read(Workbook &wb, const QByteArray &blob, QString *error) {
  try {
    // 16 bytes is the frame alone: 8 of signature, 4 of version and 4 of checksum. The offsets
    // below depend on this minimum.
    if (blob.size() < 16 || !looksLikeOwn(blob))
      throw Bad{QStringLiteral("Блок данных не является книгой этой программы")};
    const quint32 stored = qFromLittleEndian<quint32>(blob.constData() + blob.size() - 4);
    if (stored != crc32(blob.constData(), blob.size() - 4))
      throw Bad{QStringLiteral("Блок данных книги повреждён: контрольная сумма не сходится")};
    const quint32 version = qFromLittleEndian<quint32>(blob.constData() + 8);
    std::unique_ptr<WorkbookData> d;
    if (version == 1) {
      // The array wraps the block's memory without copying it; blob stays alive for the whole
      // call, so this holds.
      QDataStream s(QByteArray::fromRawData(blob.constData() + 12, blob.size() - 16));
      setup(s);
      // The allowance is 24 bytes of rows and cells per stored byte: a 1 MB block may use 56 MB
      // with the fixed 32 MB, and a compact one, at 36 per byte, 68 MB.
      d = readBody(s, 24 * qint64(blob.size()));
    } else if (version == kVersion) {
      CompactReader s(blob.constData() + 12, blob.constData() + blob.size() - 4);
      // Compact fields describe more cells per byte than version 1.
      d = readBody(s, 36 * qint64(blob.size()));
    } else {
      throw Bad{QStringLiteral("Книга записана в неизвестной версии формата: %1").arg(version)};
    }
    // The workbook gets the new data only after the whole block has been read, so a damaged block
    // leaves its old contents in place. The signal goes out last, once the load has been
    // completed.
    wb.d = std::move(d);
    wb.afterBulkLoad();
    emit wb.Modified();
    return true;
  } catch (const Bad &b) {
    if (error) *error = b.why;
    return false;
  } catch (const std::bad_alloc &) {
    if (error) *error = QStringLiteral("Блок данных книги повреждён: не хватает памяти");
    return false;
  }
}

}  // namespace platform::sheet
