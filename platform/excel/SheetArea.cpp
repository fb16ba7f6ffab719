/*
 * Turns written references into areas with 1-based sheet, row and column numbers. Two public
 * parsers take the two notations, "Лист1!$A$1:$C$8" and "$Лист1.$A$1:.$C$8"; both look the sheet
 * up by name, parse the two ends and leave the order of the corners to makeArea(). The list of
 * sheets has to be complete beforehand, since an unknown name is a failure. Text that does not fit
 * gives nullopt, and of a list of areas the first alone is used.
 */
#include "platform/excel/SheetArea.h"

namespace platform::excel {

// Letters are digits of base 26 that run from 1 to 26: "AB" is 1 * 26 + 2 = 28 and "XFD" is 16384.
// 0 means that the text is no column. Three letters give 18278 at most, so the sum cannot
// overflow.
int columnFromLetters(const QString &letters) {
  if (letters.isEmpty() || letters.size() > 3) return 0;
  int col = 0;
  for (QChar ch : letters) {
    const char16_t c = ch.toUpper().unicode();
    if (c < u'A' || c > u'Z') return 0;
    col = col * 26 + (c - u'A' + 1);
  }
  return col;
}

namespace {

// Splits a reference list at `separator` outside quotes.
QStringList splitOutsideQuotes(const QString &text, QChar separator) {
  QStringList parts;
  QString cur;
  bool quoted = false;
  for (QChar c : text) {
    // A doubled quote flips the flag twice and leaves it as it was.
    if (c == QLatin1Char('\'')) quoted = !quoted;
    if (c == separator && !quoted) {
      parts << cur;
      cur.clear();
    } else {
      cur += c;
    }
  }
  parts << cur;
  return parts;
}

// Reads a sheet name at `pos` (quoted with '' for a quote, or bare up to
// `stop`) and moves past it.
std::optional<QString> readSheetName(const QString &s, qsizetype &pos, QChar stop) {
  QString name;
  // A quoted name ends at its closing quote, whatever `stop` is, and the caller has to check what
  // follows. "'Лист''2'!A1" gives Лист'2 and leaves pos on the "!". An unclosed quote gives
  // nullopt.
  if (pos < s.size() && s[pos] == QLatin1Char('\'')) {
    ++pos;
    for (;;) {
      if (pos >= s.size()) return std::nullopt;
      if (s[pos] == QLatin1Char('\'')) {
        if (pos + 1 < s.size() && s[pos + 1] == QLatin1Char('\'')) {
          name += QLatin1Char('\'');
          pos += 2;
          continue;
        }
        ++pos;
        break;
      }
      name += s[pos++];
    }
    return name;
  }
  while (pos < s.size() && s[pos] != stop) name += s[pos++];
  if (name.isEmpty()) return std::nullopt;
  return name;
}

struct CellPart {
  int row = 0;     // 0: a whole column
  int column = 0;  // 0: a whole row
};

// "$A$1", "A1", "$A", "$1".
std::optional<CellPart> parseCellPart(const QString &text) {
  QString s = text.trimmed();
  s.remove(QLatin1Char('$'));
  // A letter outside ASCII, such as a Cyrillic one that looks Latin, stays in the digits and fails
  // in toInt().
  qsizetype i = 0;
  while (i < s.size() && s[i].isLetter() && s[i].unicode() < 128) ++i;
  const QString letters = s.left(i);
  const QString digits = s.mid(i);
  CellPart part;
  if (!letters.isEmpty()) {
    part.column = columnFromLetters(letters);
    if (part.column == 0) return std::nullopt;
  }
  if (!digits.isEmpty()) {
    bool ok = false;
    part.row = digits.toInt(&ok);
    // toInt() accepts a plus sign, so "A+5" has to be refused here.
    if (!ok || part.row < 1 || digits.startsWith(QLatin1Char('+')) || digits.startsWith(QLatin1Char('-')))
      return std::nullopt;
  }
  if (part.row == 0 && part.column == 0) return std::nullopt;
  return part;
}

// The result is 1-based, which leaves 0 free for a name that is not found.
int sheetIndex(const QStringList &sheets, const QString &name) {
  for (int i = 0; i < sheets.size(); ++i)
    if (sheets[i].compare(name, Qt::CaseInsensitive) == 0) return i + 1;
  return 0;
}

std::optional<SheetArea> makeArea(int sheet, CellPart a, CellPart b, int maxRows, int maxColumns) {
  // Both ends must be of one kind: cells, whole columns or whole rows.
  if ((a.row == 0) != (b.row == 0) || (a.column == 0) != (b.column == 0)) return std::nullopt;
  SheetArea area;
  area.sheet = sheet;
  // The ends may come in either order: "C8:A1" gives rows 1 to 8 and columns 1 to 3. A row of 0
  // means whole columns, so the rows run from 1 to maxRows, and columns work alike.
  area.firstRow = a.row ? std::min(a.row, b.row) : 1;
  area.lastRow = a.row ? std::max(a.row, b.row) : maxRows;
  area.firstColumn = a.column ? std::min(a.column, b.column) : 1;
  area.lastColumn = a.column ? std::max(a.column, b.column) : maxColumns;
  return area;
}

} // namespace

std::optional<SheetArea> parseA1Area(const QString &formula, const QStringList &sheets, int maxRows,
                                     int maxColumns) {
  QString f = formula.trimmed();
  if (f.startsWith(QLatin1Char('='))) f = f.mid(1).trimmed();
  const QString first = splitOutsideQuotes(f, QLatin1Char(',')).value(0).trimmed();
  if (first.startsWith(QLatin1Char('['))) return std::nullopt;  // another workbook

  qsizetype pos = 0;
  const auto sheetName = readSheetName(first, pos, QLatin1Char('!'));
  if (!sheetName || pos >= first.size() || first[pos] != QLatin1Char('!')) return std::nullopt;
  if (sheetName->contains(QLatin1Char(':'))) return std::nullopt;  // Лист1:Лист3!A1
  // This also refuses formulas: for "SUM(Лист1!A1)" the name read is "SUM(Лист1", which matches no
  // sheet unless one is called that.
  const int sheet = sheetIndex(sheets, *sheetName);
  if (sheet == 0) return std::nullopt;

  QStringList ends = first.mid(pos + 1).split(QLatin1Char(':'));
  if (ends.size() > 2) return std::nullopt;
  if (ends.size() == 2) {
    // The second end may repeat the sheet: Лист1!$A$1:Лист1!$C$8.
    const qsizetype bang = ends[1].lastIndexOf(QLatin1Char('!'));
    if (bang >= 0) {
      qsizetype p2 = 0;
      const QString prefix = ends[1].left(bang + 1);
      const auto second = readSheetName(prefix, p2, QLatin1Char('!'));
      if (!second || sheetIndex(sheets, *second) != sheet) return std::nullopt;
      ends[1] = ends[1].mid(bang + 1);
    }
  }
  const auto a = parseCellPart(ends[0]);
  // A single cell is an area with two equal ends.
  const auto b = ends.size() == 2 ? parseCellPart(ends[1]) : a;
  if (!a || !b) return std::nullopt;
  return makeArea(sheet, *a, *b, maxRows, maxColumns);
}

std::optional<SheetArea> parseOdsArea(const QString &address, const QStringList &sheets) {
  // Blanks divide the areas of a list, but not inside a quoted sheet name.
  const QString first = splitOutsideQuotes(address.trimmed(), QLatin1Char(' ')).value(0);
  const QStringList ends = splitOutsideQuotes(first, QLatin1Char(':'));
  if (ends.isEmpty() || ends.size() > 2) return std::nullopt;

  int sheet = 0;
  CellPart parts[2];
  for (int i = 0; i < ends.size(); ++i) {
    QString e = ends[i];
    qsizetype pos = 0;
    if (e.startsWith(QLatin1Char('$'))) pos = 1;
    // The cell part holds no point, so the last one divides sheet and cell even if the name has
    // points. In "$'Лист 2'.$A$1" it is at 9, and the name is the 8 characters from 1.
    const qsizetype dot = e.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return std::nullopt;
    if (dot > pos) {
      QString name = e.mid(pos, dot - pos);
      if (name.startsWith(QLatin1Char('\''))) {
        qsizetype q = 0;
        const auto quoted = readSheetName(name, q, QLatin1Char('.'));
        if (!quoted || q != name.size()) return std::nullopt;
        name = *quoted;
      }
      const int s = sheetIndex(sheets, name);
      // A second end on another sheet is refused. An end such as ".B2" names no sheet and keeps
      // that of the first.
      if (s == 0 || (sheet != 0 && s != sheet)) return std::nullopt;
      sheet = s;
    } else if (i == 0) {
      return std::nullopt;  // the first end names its sheet
    }
    const auto cell = parseCellPart(e.mid(dot + 1));
    if (!cell || cell->row == 0 || cell->column == 0) return std::nullopt;
    parts[i] = *cell;
  }
  if (ends.size() == 1) parts[1] = parts[0];
  // Whole rows and columns were refused above, so makeArea() does not use the limits and 0 will
  // do.
  return makeArea(sheet, parts[0], parts[1], 0, 0);
}

} // namespace platform::excel
