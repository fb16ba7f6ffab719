/*
 * Loads an .xlsx package by following its relationships: the package's .rels part names the
 * workbook part, whose own .rels part names the shared strings, styles and worksheets. Each kind
 * of XML part has a handler that takes start, end and text events and keeps its state between them
 * in members. Strings and styles are read before the sheets, because cells refer to both by index
 * and the style decides whether a number is a date. Defined names are resolved last, against the
 * finished list of sheets. A part that fails to read makes the whole load fail.
 */
#include "platform/excel/XlsxSource.h"

#include "platform/excel/XmlPart.h"
#include "platform/excel/ZipPackage.h"
#include "platform/text/Dates.h"

#include <QDateTime>
#include <QHash>
#include <cmath>

namespace platform::excel {

namespace {

// The sheet limits of .xlsx. Cell references beyond them are refused, and they bound names that
// cover whole columns or rows.
constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;
// More cells than any workbook brought to the program holds; a package
// that inflates to more is refused before it exhausts memory.
constexpr qint64 kMaxCells = 10'000'000;

QString utf8(std::string_view v) { return QString::fromUtf8(v.data(), qsizetype(v.size())); }

// Empty text counts as false, so callers whose default is true test for the attribute first.
bool isTrue(std::string_view v) { return v == "1" || v == "true" || v == "on"; }

// "B12" → row 12, column 2.
bool parseCellRef(std::string_view ref, int &row, int &column) {
  size_t i = 0;
  if (i < ref.size() && ref[i] == '$') ++i;
  int col = 0;
  const size_t letters = i;
  while (i < ref.size() && ((ref[i] >= 'A' && ref[i] <= 'Z') || (ref[i] >= 'a' && ref[i] <= 'z'))) {
    // Letters are digits from 1 to 26 in base 26, so AB is 1 * 26 + 2 = 28. The mask 0xDF turns
    // lower case into upper.
    col = col * 26 + ((ref[i] & 0xDF) - 'A' + 1);
    // Checking inside the loop also keeps a long run of letters from overflowing col.
    if (col > kMaxColumns) return false;
    ++i;
  }
  if (i == letters) return false;
  if (i < ref.size() && ref[i] == '$') ++i;
  qint64 r = 0;
  if (i >= ref.size() || !parseInt(ref.substr(i), r) || r < 1 || r > kMaxRows) return false;
  // The outputs are written only here, so a failed parse leaves the caller's values untouched.
  row = int(r);
  column = col;
  return true;
}

bool parseRangeRef(std::string_view ref, SheetArea &area) {
  const size_t colon = ref.find(':');
  int r1, c1, r2, c2;
  // Without a colon find gives npos and substr takes the whole text, so B2 alone becomes an area
  // of one cell.
  if (!parseCellRef(ref.substr(0, colon), r1, c1)) return false;
  if (colon == std::string_view::npos) {
    r2 = r1;
    c2 = c1;
  } else if (!parseCellRef(ref.substr(colon + 1), r2, c2)) {
    return false;
  }
  // The corners may come in any order: C5:A1 gives rows 1 to 5 and columns 1 to 3. The sheet field
  // is left as it was.
  area.firstRow = std::min(r1, r2);
  area.lastRow = std::max(r1, r2);
  area.firstColumn = std::min(c1, c2);
  area.lastColumn = std::max(c1, c2);
  return true;
}

// A part name joined to the folder of the part that refers to it.
QString resolvePart(const QString &base, const QString &target) {
  // With the base xl/workbook.xml, the target worksheets/sheet1.xml gives
  // xl/worksheets/sheet1.xml, and ../custom/a.xml gives custom/a.xml. A target with a leading
  // slash starts from the package root and ignores the base.
  QString t = target;
  t.replace(QLatin1Char('\\'), QLatin1Char('/'));
  QStringList parts;
  if (!t.startsWith(QLatin1Char('/'))) {
    parts = base.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!parts.isEmpty()) parts.removeLast();  // the referring part's own name
  }
  for (const QString &p : t.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    if (p == QLatin1String(".")) continue;
    if (p == QLatin1String("..")) {
      // A ".." at the root has nothing to remove and is dropped, so the result stays a name inside
      // the package.
      if (!parts.isEmpty()) parts.removeLast();
      continue;
    }
    parts << p;
  }
  return parts.join(QLatin1Char('/'));
}

// xl/workbook.xml gives xl/_rels/workbook.xml.rels. Without a slash lastIndexOf gives -1, so the
// folder is empty and the whole name follows _rels/.
QString relsPartOf(const QString &part) {
  const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
  return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

struct Relationship {
  QString type;    // the last segment of the type URI ("worksheet", "sharedStrings", …)
  QString target;  // resolved part name
  bool external = false;
};

// Collects the relationships of one .rels part by id. The source is the part that owns them,
// against which relative targets are resolved; it is empty for the package's own relationships.
class RelsHandler : public XmlHandler {
public:
  explicit RelsHandler(const QString &source) : source_(source) {}
  void start(std::string_view name, const XmlAttributes &a) override {
    if (name != "Relationship") return;
    Relationship r;
    const QString type = a.text("Type");
    // The last segment is the same in the transitional and strict variants of the format, whose
    // type URIs differ before it.
    r.type = type.section(QLatin1Char('/'), -1);
    r.external = a.value("TargetMode") == "External";
    // An external target is no part of the package, so it stays as written.
    r.target = r.external ? a.text("Target") : resolvePart(source_, a.text("Target"));
    byId.insert(a.text("Id"), r);
    if (r.type == QLatin1String("officeDocument") && officeDocument.isEmpty()) officeDocument = r.target;
  }
  void end(std::string_view) override {}
  QHash<QString, Relationship> byId;
  QString officeDocument;

private:
  QString source_;
};

// The relId leads through the workbook's relationships to the part that holds the cells.
struct SheetEntry {
  QString name;
  QString relId;
};

// Gathers the sheets in document order, the date system and the defined names. A name's attributes
// come with its start event, but its reference is element text, so the entry is completed at the
// end event.
class WorkbookHandler : public XmlHandler {
public:
  void start(std::string_view name, const XmlAttributes &a) override {
    if (name == "sheet") {
      sheets.push_back({a.text("name"), a.text("id")});
    } else if (name == "workbookPr") {
      date1904 = isTrue(a.value("date1904"));
    } else if (name == "definedName") {
      DefinedName n;
      n.name = a.text("name");
      qint64 local = 0;
      // localSheetId counts from 0 and scopeSheet from 1, which leaves 0 for a name without a
      // sheet of its own. The first sheet's local names thus get 1.
      n.scopeSheet = parseInt(a.value("localSheetId"), local) && local >= 0 && local < 65536 ? int(local) + 1 : 0;
      n.hidden = isTrue(a.value("hidden"));
      // The reserved prefix marks names such as print areas and print titles, which WorkbookReader
      // leaves out of the user's names.
      n.builtIn = n.name.startsWith(QLatin1String("_xlnm."), Qt::CaseInsensitive);
      names << n;
      inName_ = true;
      text_.clear();
    }
  }
  void end(std::string_view name) override {
    if (name == "definedName" && inName_) {
      names.last().refersTo = QString::fromStdString(text_);
      inName_ = false;
    }
  }
  void characters(std::string_view t) override {
    // Appending allows for text that arrives in several pieces.
    if (inName_) text_.append(t);
  }
  std::vector<SheetEntry> sheets;
  QList<DefinedName> names;
  bool date1904 = false;

private:
  bool inName_ = false;
  std::string text_;
};

// Shared strings: the text runs of each <si>, phonetic runs left out.
class StringsHandler : public XmlHandler {
public:
  void start(std::string_view name, const XmlAttributes &) override {
    if (name == "si") {
      text_.clear();
      inItem_ = true;
    } else if (name == "rPh") {
      inPhonetic_ = true;
    } else if (name == "t" && inItem_ && !inPhonetic_) {
      // Rich text has a t element in each run; since text_ is cleared only at si, the runs join
      // into one string.
      inText_ = true;
    }
  }
  void end(std::string_view name) override {
    if (name == "si") {
      // An empty item is added too, because cells refer to strings by position and a gap would
      // shift the ones after it.
      strings.push_back(QString::fromUtf8(text_.data(), qsizetype(text_.size())));
      inItem_ = false;
    } else if (name == "rPh") {
      inPhonetic_ = false;
    } else if (name == "t") {
      inText_ = false;
    }
  }
  void characters(std::string_view t) override {
    if (inText_) text_.append(t);
  }
  std::vector<QString> strings;

private:
  std::string text_;
  bool inItem_ = false, inPhonetic_ = false, inText_ = false;
};

// Keeps the low 24 bits and so drops the alpha: FF112233 gives 0x112233. Empty text or a character
// that is no hex digit gives 0, which is black.
quint32 argb(std::string_view v) {
  qint64 x = 0;
  bool ok = !v.empty();
  for (char ch : v) {
    int d;
    if (ch >= '0' && ch <= '9') d = ch - '0';
    else if (ch >= 'a' && ch <= 'f') d = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'F') d = ch - 'A' + 10;
    else { ok = false; break; }
    x = (x << 4) | d;
  }
  return ok ? quint32(x & 0xFFFFFF) : 0;
}

// Maps the style words to the numbers listed at CellStyle::Side. The dash variants share 3, and a
// word not listed, "thin" among them, gives 1.
int borderStyle(std::string_view s) {
  if (s.empty() || s == "none") return 0;
  if (s == "medium") return 2;
  if (s == "dashed" || s == "mediumDashed" || s == "dashDot" || s == "mediumDashDot" || s == "slantDashDot" ||
      s == "dashDotDot" || s == "mediumDashDotDot")
    return 3;
  if (s == "dotted") return 4;
  if (s == "thick") return 5;
  if (s == "double") return 6;
  if (s == "hair") return 7;
  return 1;
}

// Reads the tables of fonts, fills, borders and cell formats separately; load joins them later, as
// an xf names its font, fill and border by position. section_ remembers which table is open, and
// child elements apply to the entry added last.
class StylesHandler : public XmlHandler {
public:
  struct Font {
    QString name;
    double size = 0;
    bool bold = false, italic = false, underline = false, strike = false, hasColor = false;
    quint32 color = 0;
  };
  struct Fill {
    bool solid = false;
    quint32 color = 0xFFFFFF;
  };
  struct Border {
    CellStyle::Side left, right, top, bottom;
  };

  void start(std::string_view name, const XmlAttributes &a) override {
    if (name == "numFmt") {
      qint64 id = 0;
      if (parseInt(a.value("numFmtId"), id)) codes.insert(int(id), a.text("formatCode"));
    } else if (name == "fonts") {
      section_ = Fonts;
    } else if (name == "fills") {
      section_ = Fills;
    } else if (name == "borders") {
      section_ = Borders;
    } else if (name == "cellXfs") {
      section_ = Xfs;
    } else if (name == "cellStyleXfs" || name == "dxfs" || name == "cellStyles") {
      // These hold xf, font or fill elements of their own. Counting them would shift the positions
      // that cells and formats refer to, so Other makes them pass unread.
      section_ = Other;
    } else if (section_ == Fonts) {
      // For b, i and strike an absent val means on: a bare b element is bold, one with val 0 is
      // not.
      if (name == "font") fonts.emplace_back();
      else if (fonts.empty()) return;
      else if (name == "b") fonts.back().bold = a.value("val").empty() || isTrue(a.value("val"));
      else if (name == "i") fonts.back().italic = a.value("val").empty() || isTrue(a.value("val"));
      else if (name == "strike") fonts.back().strike = a.value("val").empty() || isTrue(a.value("val"));
      else if (name == "u") fonts.back().underline = a.value("val") != "none";
      else if (name == "sz") parseDouble(a.value("val"), fonts.back().size);
      else if (name == "name") fonts.back().name = a.text("val");
      else if (name == "color" && a.has("rgb")) {
        // Only a colour given directly as RGB is taken; with a theme or indexed colour hasColor
        // stays false.
        fonts.back().hasColor = true;
        fonts.back().color = argb(a.value("rgb"));
      }
    } else if (section_ == Fills) {
      if (name == "fill") fills.emplace_back();
      else if (fills.empty()) return;
      else if (name == "patternFill") fills.back().solid = a.value("patternType") == "solid";
      else if (name == "fgColor" && a.has("rgb")) fills.back().color = argb(a.value("rgb"));
    } else if (section_ == Borders) {
      if (name == "border") {
        borders.emplace_back();
        // side_ points into the last border, and adding one may move the vector's elements, so the
        // old pointer is dropped.
        side_ = nullptr;
      } else if (borders.empty()) {
        return;
      } else if (name == "left" || name == "start") {
        side_ = &borders.back().left;
      } else if (name == "right" || name == "end") {
        side_ = &borders.back().right;
      } else if (name == "top") {
        side_ = &borders.back().top;
      } else if (name == "bottom") {
        side_ = &borders.back().bottom;
      } else if (name == "diagonal") {
        // Diagonal lines are not kept. Without the reset, their colour would overwrite that of the
        // side read before.
        side_ = nullptr;
      } else if (name == "color" && side_) {
        side_->color = argb(a.value("rgb"));
        return;
      } else {
        return;
      }
      // Reached by a side element or a new border; the colour branch and unknown elements have
      // returned already.
      if (side_) side_->style = borderStyle(a.value("style"));
    } else if (section_ == Xfs) {
      if (name == "xf") {
        Xf x;
        qint64 v = 0;
        // A missing or unreadable attribute leaves index 0, the field's initial value.
        if (parseInt(a.value("numFmtId"), v)) x.numFmt = int(v);
        if (parseInt(a.value("fontId"), v)) x.font = int(v);
        if (parseInt(a.value("fillId"), v)) x.fill = int(v);
        if (parseInt(a.value("borderId"), v)) x.border = int(v);
        xfs.push_back(x);
      } else if (xfs.empty()) {
        return;
      } else if (name == "alignment") {
        Xf &x = xfs.back();
        const std::string_view h = a.value("horizontal"), vv = a.value("vertical");
        x.alignH = h == "left" ? CellStyle::Left
                   : h == "center" || h == "centerContinuous" ? CellStyle::Center
                   : h == "right" ? CellStyle::Right
                   : h == "fill" ? CellStyle::Fill
                   : h == "justify" || h == "distributed" ? CellStyle::Justify
                                                           : CellStyle::General;
        x.alignV = vv == "top" ? CellStyle::Top : vv == "center" ? CellStyle::Middle : CellStyle::Bottom;
        x.wrap = isTrue(a.value("wrapText"));
        qint64 rot = 0;
        // Angles over 90 turn the text downwards, stored as 90 plus the angle; here they become
        // negative, so 135 gives 90 - 135 = -45.
        if (parseInt(a.value("textRotation"), rot)) x.rotation = rot > 90 && rot <= 180 ? int(90 - rot) : int(rot);
      } else if (name == "protection") {
        // Cells are locked unless the file says otherwise, so an absent attribute must not be read
        // as false.
        if (a.has("locked")) xfs.back().locked = isTrue(a.value("locked"));
        if (a.has("hidden")) xfs.back().hidden = isTrue(a.value("hidden"));
      }
    }
  }
  void end(std::string_view name) override {
    // Closing a table ends its section, so elements between tables are not added to the one
    // before.
    if (name == "fonts" || name == "fills" || name == "borders" || name == "cellXfs" || name == "cellStyleXfs" ||
        name == "dxfs" || name == "cellStyles")
      section_ = None;
  }

  struct Xf {
    int numFmt = 0, font = 0, fill = 0, border = 0;
    CellStyle::HAlign alignH = CellStyle::General;
    CellStyle::VAlign alignV = CellStyle::Bottom;
    bool wrap = false, locked = true, hidden = false;
    int rotation = 0;
  };
  QHash<int, QString> codes;
  std::vector<Font> fonts;
  std::vector<Fill> fills;
  std::vector<Border> borders;
  std::vector<Xf> xfs;

private:
  enum Section { None, Fonts, Fills, Borders, Xfs, Other } section_ = None;
  CellStyle::Side *side_ = nullptr;
};

// One worksheet part into a BookSheet.
class SheetHandler : public XmlHandler {
public:
  // cellCount is the caller's and runs on over the sheets, so the limit holds for the whole
  // workbook. The strings and date flags are held by reference and must outlive the handler.
  SheetHandler(BookSheet &sheet, const std::vector<QString> &strings, const std::vector<bool> &dateStyles,
               int styleCount, double dateShift, qint64 &cellCount)
      : sheet_(sheet), strings_(strings), dateStyles_(dateStyles), styleCount_(styleCount), dateShift_(dateShift),
        cellCount_(cellCount) {}

  void start(std::string_view name, const XmlAttributes &a) override {
    if (name == "c") {
      cell_ = BookCell();
      int r = 0, c = 0;
      if (a.has("r") && parseCellRef(a.value("r"), r, c)) {
        cell_.row = r;
        cell_.column = c;
      } else {
        // A cell without a usable reference follows the one before it in the row: after B3 it is
        // C3. column_ is updated below in both cases, so the count goes on from an explicit
        // reference.
        cell_.row = row_;
        cell_.column = column_ + 1;
      }
      column_ = cell_.column;
      qint64 s = 0;
      // Index 0 and indexes outside the style table leave the default format.
      if (parseInt(a.value("s"), s) && s > 0 && s < styleCount_) cell_.style = int(s);
      const std::string_view t = a.value("t");
      // The type is reduced to one letter for finishCell. A formula's text result, "str", becomes
      // f, and an absent or unknown type is read as a number.
      type_ = t.empty() ? 'n' : t == "s" ? 's' : t == "str" ? 'f' : t == "inlineStr" ? 'i' : t == "b" ? 'b'
              : t == "e" ? 'e' : t == "d" ? 'd' : 'n';
      inCell_ = true;
      hasValue_ = false;
      value_.clear();
    } else if (!inCell_) {
      if (name == "row") {
        qint64 r = 0;
        // A row without a usable number comes after the previous one, held at the sheet's last
        // row. column_ restarts at 0, so a first cell without a reference lands in column 1.
        row_ = parseInt(a.value("r"), r) && r >= 1 && r <= kMaxRows ? int(r) : std::min(row_ + 1, kMaxRows);
        column_ = 0;
        double ht = -1;
        const bool custom = isTrue(a.value("customHeight"));
        const bool hidden = isTrue(a.value("hidden"));
        // A height counts only when marked as custom; a hidden row is recorded even without one,
        // with -1 for the default height.
        if ((custom && parseDouble(a.value("ht"), ht) && ht >= 0 && ht < 4096) || hidden)
          sheet_.rows.push_back({row_, custom ? ht : -1, hidden});
      } else if (name == "col") {
        qint64 first = 0, last = 0;
        double width = -1;
        if (parseInt(a.value("min"), first) && parseInt(a.value("max"), last) && first >= 1 && first <= last) {
          BookColumns c;
          c.first = int(first);
          // The last column is cut to the sheet's edge while still 64 bits wide, before it is
          // narrowed to int.
          c.last = int(std::min<qint64>(last, kMaxColumns));
          c.hidden = isTrue(a.value("hidden"));
          // An explicit customWidth of 0 leaves the default width; an absent one does not keep the
          // given width out.
          if (parseDouble(a.value("width"), width) && width >= 0 && width < 1024 &&
              (isTrue(a.value("customWidth")) || !a.has("customWidth")))
            c.width = width;
          if (c.first <= kMaxColumns) sheet_.columns.push_back(c);
        }
      } else if (name == "mergeCell") {
        SheetArea m;
        // A merge that covers a single cell joins nothing and is dropped.
        if (parseRangeRef(a.value("ref"), m) && (m.lastRow > m.firstRow || m.lastColumn > m.firstColumn))
          sheet_.merges.push_back(m);
      }
    } else if (name == "v") {
      collecting_ = true;
      hasValue_ = true;
    } else if (name == "f") {
      collecting_ = true;
      formula_.clear();
      inFormula_ = true;
      const std::string_view t = a.value("t");
      fDataTable_ = t == "dataTable";
      fShared_ = -1;
      qint64 si = -1;
      if (t == "shared" && parseInt(a.value("si"), si) && si >= 0 && si < (1 << 24)) fShared_ = int(si);
      // In a shared group only the cell with a ref attribute supplies the text to store; the
      // others just name the group by si. Any formula that is not shared is its own master.
      fMaster_ = t != "shared" || a.has("ref");
    } else if (name == "is") {
      inInline_ = true;
      // Set already here, so an inline string without any text still counts as a value.
      hasValue_ = true;
    } else if (name == "rPh") {
      inPhonetic_ = true;
    } else if (name == "t" && inInline_ && !inPhonetic_) {
      collecting_ = true;
    }
  }

  void end(std::string_view name) override {
    if (name == "c") {
      finishCell();
      inCell_ = false;
    } else if (name == "v" || (name == "t" && inInline_)) {
      // Collecting stops with the element, so white space between elements does not get into the
      // value.
      collecting_ = false;
    } else if (name == "is") {
      inInline_ = false;
    } else if (name == "rPh") {
      inPhonetic_ = false;
    } else if (name == "f") {
      collecting_ = false;
      inFormula_ = false;
      // The text is complete only now, while the cell is not stored until its own end event, so
      // the formula index can still be set on it.
      finishFormula();
    }
  }

  void characters(std::string_view t) override {
    if (!collecting_) return;
    if (inFormula_) formula_.append(t);
    else value_.append(t);
  }

private:
  // Stores a formula's text once and gives the cell its index. Say B1 is the master of group 0
  // with A1*2: the text is stored for row 1, column 2. B2, which names group 0, gets the same
  // index, and its distance of one row tells how to move the references. Data tables are skipped,
  // so their cells keep only the stored value.
  void finishFormula() {
    if (fDataTable_) return;
    if (fMaster_ && !formula_.empty()) {
      cell_.formula = int(sheet_.formulas.size());
      sheet_.formulas.push_back({QString::fromUtf8(formula_.data(), qsizetype(formula_.size())), cell_.row, cell_.column});
      if (fShared_ >= 0) shared_.insert(fShared_, cell_.formula);
    } else if (fShared_ >= 0) {
      // If no master of the group has been read, the result is -1 and the cell keeps just its
      // stored value.
      cell_.formula = shared_.value(fShared_, -1);
    }
  }

  void finishCell() {
    std::string_view v(value_);
    switch (type_) {
    case 's': {
      qint64 i = -1;
      // An index outside the shared strings turns into #REF!, so the damage stays visible in the
      // cell.
      if (hasValue_ && parseInt(v, i) && i >= 0 && i < qint64(strings_.size()))
        cell_.value = CellValue::fromText(strings_[size_t(i)]);
      else if (hasValue_)
        cell_.value = CellValue::fromError(QStringLiteral("#REF!"));
      break;
    }
    case 'f':
    case 'i':
      // An empty formula result leaves the cell empty, while an empty inline string gives an empty
      // text.
      if (hasValue_ && (!value_.empty() || type_ == 'i')) cell_.value = CellValue::fromText(utf8(v));
      break;
    case 'b':
      if (hasValue_ && !value_.empty()) cell_.value = CellValue::fromBool(v == "1" || v == "true" || v == "TRUE");
      break;
    case 'e':
      if (hasValue_ && !value_.empty()) cell_.value = CellValue::fromError(utf8(v).trimmed());
      break;
    case 'd': {
      if (!hasValue_ || value_.empty()) break;
      const QString t = utf8(v).trimmed();
      QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
      // If the full form does not parse, the first ten characters, the length of a yyyy-MM-dd
      // date, are tried as a date at midnight.
      if (!dt.isValid()) dt = QDateTime(QDate::fromString(t.left(10), Qt::ISODate), QTime(0, 0));
      if (dt.isValid()) {
        // Changing the time spec keeps the clock reading, so a time marked as UTC is taken as
        // written and not converted.
        dt.setTimeSpec(Qt::LocalTime);
        // No dateShift_ here: an ISO date does not depend on the workbook's date system, unlike
        // the serial numbers below.
        cell_.value = CellValue::fromDateSerial(platform::text::toDateTimeSerial(dt));
      } else {
        cell_.value = CellValue::fromText(t);
      }
      break;
    }
    default: {
      if (!hasValue_ || value_.empty()) break;
      double d = 0;
      if (!parseDouble(v, d) || !std::isfinite(d)) {
        cell_.value = CellValue::fromText(utf8(v));  // kept as the file has it
      } else if (cell_.style > 0 && size_t(cell_.style) < dateStyles_.size() && dateStyles_[size_t(cell_.style)]) {
        // The file stores a date as a number; the flag worked out for the cell's style makes it
        // one, moved to the 1900 system.
        cell_.value = CellValue::fromDateSerial(d + dateShift_);
      } else {
        cell_.value = CellValue::fromNumber(d);
      }
    }
    }
    // A cell with nothing but a style is kept for its formatting; one without even that is neither
    // stored nor counted.
    if (cell_.value.isEmpty() && cell_.formula < 0 && cell_.style == 0) return;
    if (++cellCount_ > kMaxCells) {
      failure = QStringLiteral("в книге больше %1 ячеек").arg(kMaxCells);
      return;
    }
    // Moving from cell_ is fine here, as the next c element starts by assigning a fresh BookCell.
    sheet_.cells.push_back(std::move(cell_));
  }

  BookSheet &sheet_;
  const std::vector<QString> &strings_;
  const std::vector<bool> &dateStyles_;
  int styleCount_;
  double dateShift_;
  qint64 &cellCount_;
  QHash<int, int> shared_;  // shared formula index → BookSheet::formulas
  BookCell cell_;
  int row_ = 0, column_ = 0;
  char type_ = 'n';
  bool inCell_ = false, hasValue_ = false, collecting_ = false, inFormula_ = false, inInline_ = false;
  bool inPhonetic_ = false, fMaster_ = false, fDataTable_ = false;
  int fShared_ = -1;
  std::string value_, formula_;
};

} // namespace

std::unique_ptr<XlsxSource> XlsxSource::load(const QString &path, QString *error) {
  ZipPackage zip;
  if (!zip.open(path, error)) return nullptr;

  RelsHandler packageRels(QString{});
  if (!readXmlPart(zip, QStringLiteral("_rels/.rels"), packageRels, error)) return nullptr;
  // Without an officeDocument relationship the customary location is tried.
  const QString workbookPart =
      packageRels.officeDocument.isEmpty() ? QStringLiteral("xl/workbook.xml") : packageRels.officeDocument;
  WorkbookHandler workbook;
  if (!readXmlPart(zip, workbookPart, workbook, error)) return nullptr;
  RelsHandler rels(workbookPart);
  if (!readXmlPart(zip, relsPartOf(workbookPart), rels, error)) return nullptr;

  std::unique_ptr<XlsxSource> src(new XlsxSource);
  QString stringsPart, stylesPart;
  for (const Relationship &r : std::as_const(rels.byId)) {
    if (r.external) continue;
    if (r.type == QLatin1String("sharedStrings")) stringsPart = r.target;
    else if (r.type == QLatin1String("styles")) stylesPart = r.target;
  }
  StringsHandler strings;
  // A workbook without shared strings may lack this part, so only a part that is named but cannot
  // be read is an error.
  if (!stringsPart.isEmpty() && !readXmlPart(zip, stringsPart, strings, error)) return nullptr;

  // Cell formats: index 0 stays the default.
  StylesHandler styles;
  if (!stylesPart.isEmpty() && !readXmlPart(zip, stylesPart, styles, error)) return nullptr;
  std::vector<bool> dateStyles;
  // One style is made for each xf in the same order, even when equal to another, since a cell's s
  // attribute is a position in this list. dateStyles runs beside it.
  for (const StylesHandler::Xf &x : styles.xfs) {
    CellStyle st;
    st.builtinFormat = x.numFmt;
    st.numberFormat = styles.codes.value(x.numFmt);
    // The cast turns a negative index into a huge one, so a single comparison rejects both kinds
    // of bad index.
    if (size_t(x.font) < styles.fonts.size()) {
      const auto &f = styles.fonts[size_t(x.font)];
      st.fontName = f.name;
      st.fontSize = f.size;
      st.bold = f.bold;
      st.italic = f.italic;
      st.underline = f.underline;
      st.strikeout = f.strike;
      st.hasFontColor = f.hasColor;
      st.fontColor = f.color;
    }
    // Only solid fills are kept; for other patterns the style stays without a fill.
    if (size_t(x.fill) < styles.fills.size() && styles.fills[size_t(x.fill)].solid) {
      st.solidFill = true;
      st.fillColor = styles.fills[size_t(x.fill)].color;
    }
    if (size_t(x.border) < styles.borders.size()) {
      const auto &b = styles.borders[size_t(x.border)];
      st.left = b.left;
      st.right = b.right;
      st.top = b.top;
      st.bottom = b.bottom;
    }
    st.alignH = x.alignH;
    st.alignV = x.alignV;
    st.wrap = x.wrap;
    st.rotation = x.rotation;
    st.locked = x.locked;
    st.hidden = x.hidden;
    dateStyles.push_back(isDateFormat(st.builtinFormat, st.numberFormat));
    src->styles_.push_back(std::move(st));
  }
  // With no cell formats read, index 0 still has to exist, as it is the default format of cells
  // without a style.
  if (src->styles_.empty()) {
    src->styles_.emplace_back();
    dateStyles.push_back(false);
  }
  // Serials of the 1904 date system are 1462 days smaller than those of the 1900 system.
  const double dateShift = workbook.date1904 ? 1462 : 0;

  if (workbook.sheets.empty()) {
    if (error) *error = QStringLiteral("в книге нет листов");
    return nullptr;
  }
  qint64 cellCount = 0;
  for (const SheetEntry &e : workbook.sheets) {
    BookSheet sheet;
    sheet.name = e.name;
    const Relationship r = rels.byId.value(e.relId);
    // Chart sheets and sheets the package lacks stay empty.
    if (r.type == QLatin1String("worksheet") && !r.external && zip.contains(r.target)) {
      SheetHandler handler(sheet, strings.strings, dateStyles, int(src->styles_.size()), dateShift, cellCount);
      if (!readXmlPart(zip, r.target, handler, error)) return nullptr;
      // Cells may stand in any order in the part, while WorkbookSource::cell searches them as a
      // sorted list.
      sortCells(sheet);
    }
    src->sheets_.push_back(std::move(sheet));
  }
  // Cells that carry only a format do not count, so a workbook of formatted blanks comes here too.
  // It still loads, unless a worksheet part contains the marks of values or formulas.
  if (src->contentCount() == 0) {
    // Nothing read although a sheet part holds cells: a fault of ours or of
    // the package, never an empty success.
    for (const QString &part : zip.names()) {
      if (!part.contains(QLatin1String("worksheets/"), Qt::CaseInsensitive)) continue;
      const auto bytes = zip.read(part);
      // The last mark, ":v>", finds value elements written with a namespace prefix, which "<v>"
      // would miss.
      if (bytes && (bytes->contains("<v>") || bytes->contains("<f>") || bytes->contains("<is>") ||
                    bytes->contains(":v>"))) {
        if (error) *error = QStringLiteral("ячейки листа %1 не удалось прочитать").arg(part);
        return nullptr;
      }
    }
  }
  const QStringList names = src->sheetNames();
  for (DefinedName n : workbook.names) {
    // A name that is no plain reference to cells stays in the list without an area, and
    // WorkbookReader::RefersToRange reports it.
    n.area = parseA1Area(n.refersTo, names, kMaxRows, kMaxColumns);
    src->names_ << n;
  }
  return src;
}

} // namespace platform::excel
