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
};

constexpr int kMaxRows = 65536;
constexpr int kMaxColumns = 256;

quint16 u16(const QByteArray &b, qsizetype at) { return qFromLittleEndian<quint16>(b.constData() + at); }

// Characters stored one byte each (the low bytes of UTF-16) or two.
QString unicodeChars(const QByteArray &b, qsizetype at, int count, bool wide) {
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
  if (code < sizeof(names) / sizeof(names[0])) return QString::fromLatin1(names[code]);
  return QStringLiteral("_Builtin%1").arg(code);
}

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
    const quint8 base = ptg >= 0x20 ? quint8(((ptg - 0x20) % 0x20) + 0x20) : ptg;
    ++i;
    switch (base) {
    case 0x3A:  // ptgRef3d: ixti, row, col
      if (i + 6 > rgce.size()) return std::nullopt;
      if (!first) {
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

} // namespace

std::optional<BiffGlobals> readBiffGlobals(const QByteArray &s, QString *error) {
  auto fail = [error](const QString &why) -> std::optional<BiffGlobals> {
    if (error) *error = why;
    return std::nullopt;
  };
  if (s.size() < 8 || u16(s, 0) != kBof || u16(s, 4) != 0x0600 || u16(s, 6) != 0x0005)
    return fail(QStringLiteral("поток книги не в формате Excel 97–2003 (BIFF8)"));

  // Records of the globals substream, each with its CONTINUE records joined.
  struct Record {
    quint16 type;
    QByteArray data;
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
      records.last().data += data;
      continue;
    }
    records.append({type, data});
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
      const int cch = quint8(d[6]);
      const bool wide = quint8(d[7]) & 1;
      g.sheets << unicodeChars(d, 8, cch, wide);
      g.sheetTypes << quint8(d[5]);
      break;
    }
    case kSupBook:
      internalSupBook << (d.size() >= 4 && u16(d, 2) == 0x0401);
      break;
    case kExternSheet: {
      if (d.size() < 2) break;
      const int n = u16(d, 0);
      for (int i = 0; i < n && 2 + (i + 1) * 6 <= d.size(); ++i)
        xtis.append({u16(d, 2 + i * 6), qint16(u16(d, 4 + i * 6)), qint16(u16(d, 6 + i * 6))});
      break;
    }
    case kName: {
      if (d.size() < 15 || g.encrypted) break;
      const quint16 flags = u16(d, 0);
      const int cch = quint8(d[3]);
      const int cce = u16(d, 4);
      const int itab = u16(d, 8);
      const bool wide = quint8(d[14]) & 1;
      RawName n;
      n.name.hidden = flags & 0x0001;
      n.name.builtIn = flags & 0x0020;
      n.name.scopeSheet = itab;
      if (n.name.builtIn) {
        n.name.name = builtInName(d.size() > 15 ? quint8(d[15]) : 0);
      } else {
        n.name.name = unicodeChars(d, 15, cch, wide);
      }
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
      if (internal && x.firstTab >= 0 && x.firstTab == x.lastTab && x.firstTab < g.sheets.size()) {
        SheetArea a;
        a.sheet = x.firstTab + 1;
        a.firstRow = std::min(ref->firstRow, ref->lastRow) + 1;
        a.lastRow = std::max(ref->firstRow, ref->lastRow) + 1;
        a.firstColumn = std::min(ref->firstCol, ref->lastCol) + 1;
        a.lastColumn = std::max(ref->firstCol, ref->lastCol) + 1;
        if (a.lastRow <= kMaxRows && a.lastColumn <= kMaxColumns) n.name.area = a;
        n.name.refersTo = QStringLiteral("'%1'!R%2C%3:R%4C%5")
                              .arg(g.sheets[x.firstTab])
                              .arg(a.firstRow)
                              .arg(a.firstColumn)
                              .arg(a.lastRow)
                              .arg(a.lastColumn);
      }
    }
    g.names << n.name;
  }
  return g;
}

} // namespace platform::excel
