/*
 * Reads the workbook-wide part of an Excel 97–2003 stream: sheets, shared strings, formats, fonts
 * and defined names. The stream is first cut into records, with CONTINUE records joined to the one
 * they extend, and reading stops at the first EOF record. A second pass decodes each record into
 * BiffGlobals. Defined names keep their raw formula until that pass is over, because turning it
 * into a sheet and area takes the sheet, SUPBOOK and EXTERNSHEET lists together. A bad start or a
 * cut record fails the whole read, while a record too short for its fixed part is skipped.
 */
#include "platform/excel/BiffGlobals.h"

#include <QtEndian>

namespace platform::excel {

namespace {

enum : quint16 {
  kBof = 0x0809,
  kEof = 0x000A,
  kContinue = 0x003C,
  kFilePass = 0x002F,
  kBoundSheet = 0x0085,
  kSupBook = 0x01AE,
  kExternSheet = 0x0017,
  kName = 0x0018,
  kSst = 0x00FC,
  kXf = 0x00E0,
  kFormat = 0x041E,
  kFont = 0x0031,
  kDateMode = 0x0022,
};

// The sheet limits of this format, compared with rows and columns counted from 1.
constexpr int kMaxRows = 65536;
constexpr int kMaxColumns = 256;

// Does not check the length, so the caller must make sure that two bytes exist at the offset.
quint16 u16(const QByteArray &b, qsizetype at) { return qFromLittleEndian<quint16>(b.constData() + at); }

// Characters stored one byte each (the low bytes of UTF-16) or two.
QString unicodeChars(const QByteArray &b, qsizetype at, int count, bool wide) {
  // Text that would run past the data gives an empty string, not its readable part.
  if (wide) {
    if (at + qsizetype(count) * 2 > b.size()) return {};
    QString s(count, Qt::Uninitialized);
    for (int i = 0; i < count; ++i) s[i] = QChar(u16(b, at + i * 2));
    return s;
  }
  if (at + count > b.size()) return {};
  return QString::fromLatin1(b.constData() + at, count);
}

QString builtInName(quint8 code) {
  static const char *const names[] = {"Consolidate_Area", "Auto_Open",       "Auto_Close",    "Extract",
                                      "Database",         "Criteria",        "Print_Area",    "Print_Titles",
                                      "Recorder",         "Data_Form",       "Auto_Activate", "Auto_Deactivate",
                                      "Sheet_Title",      "_FilterDatabase"};
  // The code is the index into the list: 6 gives Print_Area, while 14 is past the end and gives
  // _Builtin14.
  if (code < sizeof(names) / sizeof(names[0])) return QString::fromLatin1(names[code]);
  return QStringLiteral("_Builtin%1").arg(code);
}

// One EXTERNSHEET entry: an index into the SUPBOOK records and a range of sheets counted from 0.
// The tabs are signed, so special values such as 0xFFFE turn negative and fail the later check.
struct Xti {
  int supBook;
  int firstTab;
  int lastTab;
};

struct RefArea {
  int xti;
  int firstRow, lastRow, firstCol, lastCol;  // from 0
};

// The first 3D reference of a formula made of references only (areas,
// their union, parentheses); nothing for constants, functions, #REF!.
std::optional<RefArea> firstReference(const QByteArray &rgce) {
  std::optional<RefArea> first;
  qsizetype i = 0;
  while (i < rgce.size()) {
    const quint8 ptg = quint8(rgce[i]);
    // Operand tokens come in three classes 0x20 apart; this folds them into the first, so 0x5A and
    // 0x7A are both handled as 0x3A.
    const quint8 base = ptg >= 0x20 ? quint8(((ptg - 0x20) % 0x20) + 0x20) : ptg;
    ++i;
    switch (base) {
    case 0x3A:  // ptgRef3d: ixti, row, col
      if (i + 6 > rgce.size()) return std::nullopt;
      // Later references are still stepped over, because an unsupported token behind them must
      // reject the whole formula.
      if (!first) {
        // The two top bits of the column word mark relative references and are masked off.
        const int row = u16(rgce, i + 2), col = u16(rgce, i + 4) & 0x3FFF;
        first = RefArea{u16(rgce, i), row, row, col, col};
      }
      i += 6;
      break;
    case 0x3B:  // ptgArea3d: ixti, first row, last row, first col, last col
      if (i + 10 > rgce.size()) return std::nullopt;
      if (!first)
        first = RefArea{u16(rgce, i), u16(rgce, i + 2), u16(rgce, i + 4), u16(rgce, i + 6) & 0x3FFF,
                        u16(rgce, i + 8) & 0x3FFF};
      i += 10;
      break;
    // Only the length word is skipped; the tokens it covers are then read by this same loop.
    case 0x29: i += 2; break;  // ptgMemFunc: the union follows
    case 0x26:                 // ptgMemArea
    case 0x27:                 // ptgMemErr
    case 0x28: i += 6; break;  // ptgMemNoMem
    case 0x2E:
    case 0x2F: i += 2; break;  // ptgMemAreaN, ptgMemNoMemN
    case 0x10:                 // ptgUnion
    case 0x15: break;          // ptgParen
    default: return std::nullopt;  // ptgRefErr3d, ptgAreaErr3d, constants, operators, functions
    }
  }
  return first;
}

// Reads a string of the shared string table at `at`, whose characters may
// run on into the next CONTINUE record (starting at one of `breaks`) with a
// flag byte of their own.
QString sstString(const QByteArray &d, const QList<qsizetype> &breaks, qsizetype &at, bool &ok) {
  ok = false;
  if (at + 3 > d.size()) return {};
  const int cch = u16(d, at);
  quint8 grbit = quint8(d[at + 2]);
  at += 3;
  int runs = 0;
  qint64 ext = 0;
  // The counts of formatting runs and of extra data stand before the characters, but what they
  // describe stands after them, so both are kept for the end.
  if (grbit & 0x08) {
    if (at + 2 > d.size()) return {};
    runs = u16(d, at);
    at += 2;
  }
  if (grbit & 0x04) {
    if (at + 4 > d.size()) return {};
    ext = qFromLittleEndian<quint32>(d.constData() + at);
    at += 4;
  }
  QString out;
  out.reserve(cch);
  int left = cch;
  while (left > 0) {
    // A string may change width at a break: after some two-byte characters, a flag of 0 means that
    // the rest take one byte each.
    if (breaks.contains(at)) {
      if (at >= d.size()) return {};
      grbit = quint8(d[at]);  // the continued characters' own width
      ++at;
    }
    qsizetype next = d.size();
    // The breaks are in rising order, so the first one beyond the position is the end of the
    // current piece.
    for (qsizetype b : breaks)
      if (b > at) {
        next = b;
        break;
      }
    const bool wide = grbit & 0x01;
    const qsizetype room = (next - at) / (wide ? 2 : 1);
    if (room <= 0) return {};
    const int take = int(std::min<qsizetype>(room, left));
    out += unicodeChars(d, at, take, wide);
    at += qsizetype(take) * (wide ? 2 : 1);
    left -= take;
  }
  // Steps over the runs, four bytes each, and the extra data, so that the position is at the next
  // string. If that lies past the data, the string counts as failed.
  at += qsizetype(runs) * 4 + ext;
  ok = at <= d.size();
  return out;
}

} // namespace

std::optional<BiffGlobals> readBiffGlobals(const QByteArray &s, QString *error) {
  auto fail = [error](const QString &why) -> std::optional<BiffGlobals> {
    if (error) *error = why;
    return std::nullopt;
  };
  // The size is tested first, since the reads behind it need eight bytes. The words at 4 and 6 are
  // the version and the substream type, here the workbook globals.
  if (s.size() < 8 || u16(s, 0) != kBof || u16(s, 4) != 0x0600 || u16(s, 6) != 0x0005)
    return fail(QStringLiteral("поток книги не в формате Excel 97–2003 (BIFF8)"));

  // Records of the globals substream, each with its CONTINUE records joined.
  struct Record {
    quint16 type;
    QByteArray data;
    QList<qsizetype> breaks;  // where each joined CONTINUE began
  };
  QList<Record> records;
  qsizetype at = 0;
  while (at + 4 <= s.size()) {
    const quint16 type = u16(s, at);
    const quint16 len = u16(s, at + 2);
    if (at + 4 + len > s.size()) return fail(QStringLiteral("запись обрезана"));
    const QByteArray data = s.mid(at + 4, len);
    at += 4 + len;
    if (type == kContinue && !records.isEmpty()) {
      // The offset must be taken before the data is added: it is where the joined piece will
      // begin.
      records.last().breaks << records.last().data.size();
      records.last().data += data;
      continue;
    }
    records.append({type, data, {}});
    if (type == kEof) break;
  }

  BiffGlobals g;
  QList<bool> internalSupBook;  // per SUPBOOK: a reference to this workbook
  QList<Xti> xtis;
  struct RawName {
    DefinedName name;
    QByteArray rgce;
  };
  QList<RawName> raw;

  for (const Record &r : records) {
    const QByteArray &d = r.data;
    switch (r.type) {
    case kFilePass: g.encrypted = true; break;
    case kBoundSheet: {
      if (d.size() < 8) break;
      // Offset, name and type are added together, so one index serves the three lists.
      g.sheetOffsets << qFromLittleEndian<quint32>(d.constData());
      const int cch = quint8(d[6]);
      const bool wide = quint8(d[7]) & 1;
      g.sheets << unicodeChars(d, 8, cch, wide);
      g.sheetTypes << quint8(d[5]);
      break;
    }
    case kSst: {
      if (d.size() < 8) break;
      const quint32 unique = qFromLittleEndian<quint32>(d.constData() + 4);
      qsizetype p = 8;
      // The count comes from the file, so the end of the data also stops the loop, however large
      // the count is.
      for (quint32 i = 0; i < unique && p < d.size(); ++i) {
        bool ok = false;
        const QString str = sstString(d, r.breaks, p, ok);
        // Without the end of this string the start of the next is unknown, so reading stops; the
        // strings before it keep their indexes.
        if (!ok) break;
        g.strings << str;
      }
      break;
    }
    case kXf:
      if (d.size() >= 4) {
        g.xfFonts << u16(d, 0);
        g.xfFormats << u16(d, 2);
      }
      break;
    case kFormat:
      if (d.size() >= 5) {
        const int cch = u16(d, 2);
        g.formats.insert(u16(d, 0), unicodeChars(d, 5, cch, quint8(d[4]) & 1));
      }
      break;
    case kFont:
      if (d.size() >= 16) {
        BiffFont f;
        // The height is stored in twentieths of a point: 200 means 10 points.
        f.size = u16(d, 0) / 20.0;
        f.italic = u16(d, 2) & 0x02;
        f.strikeout = u16(d, 2) & 0x08;
        f.bold = u16(d, 6) >= 700;
        f.underline = quint8(d[10]) != 0;
        f.name = unicodeChars(d, 16, quint8(d[14]), quint8(d[15]) & 1);
        g.fonts << f;
        // The empty entry fills the gap, so the fifth FONT record gets index 5, as the cell
        // formats refer to it.
        if (g.fonts.size() == 4) g.fonts << BiffFont();  // index 4 is never used
      }
      break;
    case kDateMode:
      g.date1904 = d.size() >= 2 && u16(d, 0) == 1;
      break;
    case kSupBook:
      // Other workbooks are entered too, as false, because EXTERNSHEET refers to these records by
      // position.
      internalSupBook << (d.size() >= 4 && u16(d, 2) == 0x0401);
      break;
    case kExternSheet: {
      if (d.size() < 2) break;
      const int n = u16(d, 0);
      // Entries of six bytes follow the count; the loop ends early if the record holds fewer than
      // it declares.
      for (int i = 0; i < n && 2 + (i + 1) * 6 <= d.size(); ++i)
        xtis.append({u16(d, 2 + i * 6), qint16(u16(d, 4 + i * 6)), qint16(u16(d, 6 + i * 6))});
      break;
    }
    case kName: {
      // In an encrypted book the record bodies are not plain, so names read after FILEPASS are
      // left out.
      if (d.size() < 15 || g.encrypted) break;
      const quint16 flags = u16(d, 0);
      const int cch = quint8(d[3]);
      const int cce = u16(d, 4);
      const int itab = u16(d, 8);
      const bool wide = quint8(d[14]) & 1;
      RawName n;
      n.name.hidden = flags & 0x0001;
      n.name.builtIn = flags & 0x0020;
      // 0 stands for a name of the whole workbook; otherwise it is a sheet number counted from 1.
      n.name.scopeSheet = itab;
      if (n.name.builtIn) {
        // A built-in name is stored as a one-character code in place of its text.
        n.name.name = builtInName(d.size() > 15 ? quint8(d[15]) : 0);
      } else {
        n.name.name = unicodeChars(d, 15, cch, wide);
      }
      // The formula follows the name: five two-byte characters put it at 15 + 10 = 25.
      const qsizetype formulaAt = 15 + qsizetype(cch) * (wide ? 2 : 1);
      n.rgce = d.mid(formulaAt, cce);
      raw << n;
      break;
    }
    default: break;
    }
  }

  for (RawName &n : raw) {
    const auto ref = firstReference(n.rgce);
    if (ref && ref->xti < xtis.size()) {
      const Xti &x = xtis[ref->xti];
      const bool internal = x.supBook < internalSupBook.size() && internalSupBook[x.supBook];
      // Accepts a reference to a single existing sheet of this workbook; ranges over several
      // sheets and other books give no area.
      if (internal && x.firstTab >= 0 && x.firstTab == x.lastTab && x.firstTab < g.sheets.size()) {
        SheetArea a;
        a.sheet = x.firstTab + 1;
        // Turns positions from 0 into positions from 1 and puts the corners in order, so first is
        // not greater than last.
        a.firstRow = std::min(ref->firstRow, ref->lastRow) + 1;
        a.lastRow = std::max(ref->firstRow, ref->lastRow) + 1;
        a.firstColumn = std::min(ref->firstCol, ref->lastCol) + 1;
        a.lastColumn = std::max(ref->firstCol, ref->lastCol) + 1;
        // The masked column can reach 16383, so an area outside the sheet is not stored, though
        // its text is still set below.
        if (a.lastRow <= kMaxRows && a.lastColumn <= kMaxColumns) n.name.area = a;
        // Rows 0 to 9 and columns 0 to 2 of a sheet S give 'S'!R1C1:R10C3.
        n.name.refersTo = QStringLiteral("'%1'!R%2C%3:R%4C%5")
                              .arg(g.sheets[x.firstTab])
                              .arg(a.firstRow)
                              .arg(a.firstColumn)
                              .arg(a.lastRow)
                              .arg(a.lastColumn);
      }
    }
    // A name without a usable reference is kept as well, just without an area.
    g.names << n.name;
  }
  return g;
}

} // namespace platform::excel
