#include "platform/sheet/WorkbookStore.h"

#include <QDataStream>
#include <QHash>
#include <QIODevice>

#include "platform/sheet/Workbook.h"
#include "platform/sheet/WorkbookData.h"

namespace platform::sheet {

namespace {

const char kMagic[8] = {'V', 'L', 'S', 'H', 'E', 'E', 'T', '\0'};

quint32 crc32(const char *data, qsizetype len) {
  static quint32 table[256];
  static bool init = false;
  if (!init) {
    for (quint32 i = 0; i < 256; ++i) {
      quint32 c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
    init = true;
  }
  quint32 c = 0xFFFFFFFFu;
  for (qsizetype i = 0; i < len; ++i) c = table[(c ^ quint8(data[i])) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

struct Bad { QString why; };

void setup(QDataStream &s) {
  s.setVersion(QDataStream::Qt_6_0);
  s.setByteOrder(QDataStream::LittleEndian);
  s.setFloatingPointPrecision(QDataStream::DoublePrecision);
}

void putFormat(QDataStream &s, const CellFormat &f) {
  s << f.fontName << qint32(f.fontSize20) << f.bold << f.italic << f.underline << f.strikeout
    << f.outline << f.shadow << f.fontColor << qint32(f.charSet) << qint32(f.alignH)
    << qint32(f.alignV) << f.wrap << qint32(f.rotation);
  for (const BorderLine *b : {&f.left, &f.right, &f.top, &f.bottom}) s << qint32(b->style) << b->color;
  s << qint32(f.pattern) << f.patternFg << f.patternBg << f.locked << f.hidden << f.numberFormat;
}

CellFormat getFormat(QDataStream &s) {
  CellFormat f;
  qint32 size, cs, ah, av, rot, pat;
  s >> f.fontName >> size >> f.bold >> f.italic >> f.underline >> f.strikeout >> f.outline >>
      f.shadow >> f.fontColor >> cs >> ah >> av >> f.wrap >> rot;
  for (BorderLine *b : {&f.left, &f.right, &f.top, &f.bottom}) {
    qint32 st;
    s >> st >> b->color;
    b->style = st;
  }
  s >> pat >> f.patternFg >> f.patternBg >> f.locked >> f.hidden >> f.numberFormat;
  f.fontSize20 = size; f.charSet = cs; f.alignH = ah; f.alignV = av; f.rotation = rot; f.pattern = pat;
  return f;
}

void putPage(QDataStream &s, const PageSetup &p) {
  s << p.leftMargin << p.rightMargin << p.topMargin << p.bottomMargin << p.headerMargin
    << p.footerMargin << p.header << p.footer << qint32(p.scale) << p.landscape << p.noColor
    << p.centerHoriz << p.centerVert << p.gridLines << p.rowHeadings << p.colHeadings << p.printArea;
}

PageSetup getPage(QDataStream &s) {
  PageSetup p;
  qint32 scale;
  s >> p.leftMargin >> p.rightMargin >> p.topMargin >> p.bottomMargin >> p.headerMargin >>
      p.footerMargin >> p.header >> p.footer >> scale >> p.landscape >> p.noColor >>
      p.centerHoriz >> p.centerVert >> p.gridLines >> p.rowHeadings >> p.colHeadings >> p.printArea;
  p.scale = scale;
  return p;
}

void putRect(QDataStream &s, const Rect &r) { s << qint32(r.r1) << qint32(r.c1) << qint32(r.r2) << qint32(r.c2); }
Rect getRect(QDataStream &s) {
  qint32 a, b, c, e;
  s >> a >> b >> c >> e;
  return {a, b, c, e};
}

enum CellFlags : quint8 { kHasValue = 1, kHasFormula = 2, kHasFormat = 4, kHasRule = 8 };

void check(QDataStream &s, bool cond, const char *what) {
  if (s.status() != QDataStream::Ok) throw Bad{QStringLiteral("Блок данных книги оборван")};
  if (!cond) throw Bad{QStringLiteral("Блок данных книги повреждён: ") + QLatin1String(what)};
}

Formula parseStored(const QString &t) {
  auto f = Formula::parse(t);
  if (!f) throw Bad{QStringLiteral("Блок данных книги повреждён: формула ") + t};
  return *f;
}

}  // namespace

bool WorkbookStore::looksLikeOwn(const QByteArray &head) {
  return head.size() >= 8 && memcmp(head.constData(), kMagic, 8) == 0;
}

QByteArray WorkbookStore::write(const Workbook &wb) {
  const WorkbookData &d = *wb.d;
  // formats: one table, in order of first use
  QHash<QByteArray, qint32> formatIndex;
  QByteArray formatBytes;
  qint32 formatCount = 0;
  auto indexOf = [&](const CellFormat &f) {
    QByteArray key;
    {
      QDataStream ks(&key, QIODevice::WriteOnly);
      setup(ks);
      putFormat(ks, f);
    }
    auto it = formatIndex.find(key);
    if (it != formatIndex.end()) return it.value();
    formatIndex.insert(key, formatCount);
    formatBytes += key;
    return formatCount++;
  };

  QByteArray body;
  QDataStream s(&body, QIODevice::WriteOnly);
  setup(s);
  s << qint32(d.sheets.size());
  for (const auto &ws : d.sheets) {
    s << ws->name << ws->selected << qint32(ws->activeRow) << qint32(ws->activeCol);
    putRect(s, ws->selection);
    s << qint32(ws->topRow) << qint32(ws->leftCol) << qint32(ws->fixedRows) << qint32(ws->fixedCols)
      << ws->showZeroValues << ws->showGridLines;
    putPage(s, ws->page);
    qint32 ncols = 0;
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
      if (ri.isDefault()) continue;
      qint32 ncells = 0;
      for (const auto &c : ri.cells) ncells += c.isBlank() ? 0 : 1;
      s << qint32(r) << qint32(ri.height) << ri.hidden << ri.pageBreak << ri.heading << ncells;
      for (int c = 1; c <= int(ri.cells.size()); ++c) {
        const Cell &cell = ri.cells[c - 1];
        if (cell.isBlank()) continue;
        quint8 flags = 0;
        if (cell.formula) flags |= kHasFormula;
        else if (!cell.value.isEmpty()) flags |= kHasValue;
        if (cell.format) flags |= kHasFormat;
        if (cell.validation) flags |= kHasRule;
        s << quint16(c) << flags;
        if (flags & kHasValue) {
          s << quint8(cell.value.type);
          switch (cell.value.type) {
          case ValueType::Number:
          case ValueType::Bool: s << cell.value.number; break;
          case ValueType::Text: s << cell.value.text; break;
          case ValueType::Error: s << quint8(cell.value.error); break;
          default: break;
          }
        }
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
  QDataStream o(&out, QIODevice::WriteOnly);
  setup(o);
  o.writeRawData(kMagic, 8);
  o << kVersion;
  o << qint32(d.current) << qint32(d.maxRow) << qint32(d.maxCol) << d.defaultFontName
    << qint32(d.defaultFontSize) << qint32(d.defaultCharSet) << d.autoRecalc << d.showTabs
    << d.showRowHeading << d.showColHeading << d.showFormulas << d.showEditBar
    << d.enableProtection << qint32(d.viewScale) << qint32(d.nextPictureId);
  o << qint32(d.names.size());
  for (const auto &[k, n] : d.names) o << n.name << n.formula;
  o << formatCount;
  o.writeRawData(formatBytes.constData(), int(formatBytes.size()));
  o.writeRawData(body.constData(), int(body.size()));
  o << crc32(out.constData(), out.size());
  return out;
}

bool WorkbookStore::read(Workbook &wb, const QByteArray &blob, QString *error) {
  try {
    if (blob.size() < 16 || !looksLikeOwn(blob))
      throw Bad{QStringLiteral("Блок данных не является книгой этой программы")};
    QDataStream t(blob.right(4));
    setup(t);
    quint32 stored;
    t >> stored;
    if (stored != crc32(blob.constData(), blob.size() - 4))
      throw Bad{QStringLiteral("Блок данных книги повреждён: контрольная сумма не сходится")};
    QDataStream s(blob.left(blob.size() - 4));
    setup(s);
    s.skipRawData(8);
    quint32 version;
    s >> version;
    if (version != kVersion)
      throw Bad{QStringLiteral("Книга записана в неизвестной версии формата: %1").arg(version)};
    auto d = std::make_unique<WorkbookData>();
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
      parseStored(e.formula);
      d->names[e.name.toUpper()] = e;
    }
    qint32 nformats;
    s >> nformats;
    check(s, nformats >= 0 && nformats < 10000000, "форматы");
    std::vector<std::shared_ptr<const CellFormat>> formats;
    for (qint32 k = 0; k < nformats; ++k) {
      formats.push_back(std::make_shared<const CellFormat>(getFormat(s)));
      check(s, true, "формат");
    }
    qint32 nsheets;
    s >> nsheets;
    check(s, nsheets >= 1 && nsheets <= 10000, "число листов");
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
      for (qint32 j = 0; j < nrows; ++j) {
        qint32 r, h, ncells;
        s >> r;
        check(s, r > lastRow && r <= kMaxRows, "номер строки");
        lastRow = r;
        RowInfo &ri = ws->rowForWrite(r);
        s >> h >> ri.hidden >> ri.pageBreak >> ri.heading >> ncells;
        check(s, ncells >= 0 && ncells <= kMaxCols, "ячейки строки");
        ri.height = h;
        int lastCol = 0;
        for (qint32 q = 0; q < ncells; ++q) {
          quint16 c;
          quint8 flags;
          s >> c >> flags;
          check(s, c > lastCol && c <= kMaxCols && flags && flags < 16 && !((flags & kHasValue) && (flags & kHasFormula)), "ячейка");
          lastCol = c;
          Cell &cell = ws->cellForWrite(r, c);
          if (flags & kHasValue) {
            quint8 type;
            s >> type;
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
            check(s, true, "формула");
            cell.formula = std::make_shared<const Formula>(parseStored(f));
            cell.state = 1;
          }
          if (flags & kHasFormat) {
            qint32 fi;
            s >> fi;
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
    check(s, s.atEnd(), "лишние данные в конце");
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
