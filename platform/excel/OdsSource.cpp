/*
 * Reads an OpenDocument spreadsheet, from its package or from the bytes of content.xml, into
 * sheets, cell styles and defined names. One handler gathers the styles of styles.xml and then
 * those at the start of content.xml; the body that follows goes to a second handler, which looks
 * the styles up while it builds the sheets. That order is needed because a style name is turned
 * into an index at its first use and the result is kept. Repeat counts are written out as copies,
 * up to a limit for the whole workbook. Names are resolved last, once the list of sheets is
 * complete.
 */
#include "platform/excel/OdsSource.h"

#include "platform/excel/XmlPart.h"
#include "platform/excel/ZipPackage.h"
#include "platform/text/Dates.h"

#include <QHash>
#include <QRegularExpression>
#include <cmath>

namespace platform::excel {

namespace {

// The same numbers as maxRows() and maxColumns() report. Positions and repeat counts are clamped
// to them, and cells beyond them are not stored.
constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;
// Cells made by repeat counts beyond the ones written out; real files stay
// far below, crafted ones ask for billions.
constexpr qint64 kMaxRepeatedCells = 2'000'000;

QString utf8(std::string_view v) { return QString::fromUtf8(v.data(), qsizetype(v.size())); }

// A count that cannot be parsed, or is zero or negative, becomes 1. A large one stops at 1048576,
// so adding it to a row or column number stays well inside the range of the types used.
qint64 repeatCount(std::string_view v) {
  qint64 n = 0;
  return parseInt(v, n) && n > 0 ? std::min<qint64>(n, kMaxRows) : 1;
}

// "PT10H30M05S" (or "P1DT2H") as a fraction of a day.
std::optional<double> parseDuration(const QString &text) {
  static const QRegularExpression re(
      QStringLiteral("^(-)?P(?:(\\d+)D)?(?:T(?:(\\d+)H)?(?:(\\d+)M)?(?:(\\d+(?:\\.\\d+)?)S)?)?$"));
  const auto m = re.match(text.trimmed());
  if (!m.hasMatch()) return std::nullopt;
  // PT10H30M05S gives 10/24 + 30/1440 + 5/86400, about 0.4376. Hours may go past 23, so PT36H
  // gives 1.5.
  double days = m.captured(2).toDouble() + m.captured(3).toDouble() / 24 + m.captured(4).toDouble() / 1440 +
                m.captured(5).toDouble() / 86400;
  return m.captured(1).isEmpty() ? days : -days;
}

// The error a cell shows, as a code the spreadsheets share; the suite's own
// numbered errors ("Err:502") are a wrong value.
QString errorCode(const QString &shown) {
  static const char *const kCodes[] = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A"};
  const QString t = shown.trimmed();
  // The match ignores case and returns the spelling of the table, so "#div/0!" comes back as
  // "#DIV/0!".
  for (const char *code : kCodes)
    if (t.compare(QLatin1String(code), Qt::CaseInsensitive) == 0) return QLatin1String(code);
  // The Russian form of #N/A. Text that matches nothing, an empty string included, ends as
  // #VALUE!, so the caller gets a code in any case.
  if (t == QStringLiteral("#Н/Д")) return QStringLiteral("#N/A");
  return QStringLiteral("#VALUE!");
}

// The first 19 characters hold a full date and time, as in "2024-01-31T10:20:30". If they do not
// parse, the first 10 are tried as a date at midnight, so a date with an unreadable time still
// counts.
std::optional<double> parseDateValue(const QString &text) {
  QDateTime dt = QDateTime::fromString(text.left(19), Qt::ISODate);
  if (!dt.isValid()) {
    const QDate d = QDate::fromString(text.left(10), Qt::ISODate);
    if (!d.isValid()) return std::nullopt;
    dt = QDateTime(d, QTime(0, 0));
  }
  double serial = platform::text::toDateTimeSerial(dt);
  // Fractions of a second beyond what the date-time keeps.
  const qsizetype dot = text.indexOf(QLatin1Char('.'), 19);
  // Position 19 is right after the seconds, so a point there starts the fraction: "T10:20:30.5"
  // adds 0.5 / 86400 to the serial.
  if (dot == 19) serial += QStringView(text).mid(19).toDouble() / 86400;
  return serial;
}

// "#FF0000" gives 0xFF0000. Text of another form gives 0, which is also black, so colourTag()
// checks the form itself before it calls this.
quint32 hexColour(const QString &v) {
  if (!v.startsWith(QLatin1Char('#')) || v.size() != 7) return 0;
  return v.mid(1).toUInt(nullptr, 16);
}

// "0.06pt solid #000000" as a border.
CellStyle::Side borderSide(const QString &v) {
  CellStyle::Side s;
  if (v.isEmpty() || v == QLatin1String("none")) return s;
  const QStringList parts = v.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  // Style 1 stands until a part changes it, and a later part replaces what an earlier one set.
  // "2.5pt double #000000" gives 5 for the width and then 6 for the word, while "0.06pt solid
  // #000000" reaches no width step and stays 1.
  s.style = 1;
  for (const QString &p : parts) {
    if (p == QLatin1String("double")) s.style = 6;
    else if (p == QLatin1String("dotted")) s.style = 4;
    else if (p == QLatin1String("dashed")) s.style = 3;
    else if (p.startsWith(QLatin1Char('#'))) s.color = hexColour(p);
    else if (p.endsWith(QLatin1String("pt")) && p.chopped(2).toDouble() >= 1.5) s.style = 5;
    else if (p.endsWith(QLatin1String("pt")) && p.chopped(2).toDouble() >= 0.9) s.style = 2;
    else if (p == QLatin1String("none") || p == QLatin1String("hidden")) s.style = 0;
  }
  return s;
}

// Returns -1 for an unknown unit or a bad number, so callers can tell that from a length of 0.
// "2.54cm" gives 2.54 * 72 / 2.54 = 72 points.
double lengthInPoints(const QString &v) {
  static const struct {
    const char *unit;
    double points;
  } units[] = {{"pt", 1}, {"in", 72}, {"cm", 72 / 2.54}, {"mm", 72 / 25.4}, {"pc", 12}, {"px", 0.75}};
  for (const auto &u : units)
    if (v.endsWith(QLatin1String(u.unit))) {
      bool ok = false;
      const double n = v.chopped(qsizetype(strlen(u.unit))).toDouble(&ok);
      return ok ? n * u.points : -1;
    }
  return -1;
}

// Styles of styles.xml and content.xml: data styles as format codes, cell
// styles as CellStyle, column and row styles as sizes.
class StylesHandler : public XmlHandler {
public:
  void start(std::string_view name, const XmlAttributes &a) override {
    // A data style opens a mode that lasts until its end tag. The elements inside it build a
    // format code and must not reach the cell style branches below, although "text-properties"
    // occurs in both.
    if (name == "number-style" || name == "percentage-style" || name == "date-style" || name == "time-style" ||
        name == "currency-style" || name == "boolean-style" || name == "text-style") {
      inData_ = true;
      dataName_ = a.text("name");
      code_.clear();
      colour_.clear();
      maps_.clear();
      if (name == "boolean-style") code_ = QStringLiteral("General");
      if (name == "text-style") code_ = QStringLiteral("@");
      return;
    }
    if (inData_) {
      if (name == "number") {
        // repeatCount() does not return 0, so the factor brings a missing or "0" number of
        // decimals back to 0. With two decimals, one integer digit and grouping the code becomes
        // "#,##0.00".
        const int decimals = int(std::clamp<qint64>(repeatCount(a.value("decimal-places")) *
                                                        (a.has("decimal-places") && a.value("decimal-places") != "0"),
                                                    0, 15));
        const int minInt = int(std::clamp<qint64>(a.has("min-integer-digits") ? repeatCount(a.value("min-integer-digits")) : 1, 0, 15));
        QString ints = minInt > 0 ? QString(minInt, QLatin1Char('0')) : QStringLiteral("#");
        if (a.value("grouping") == "true") ints = minInt > 1 ? QStringLiteral("#,") + ints : QStringLiteral("#,##") + ints;
        code_ += ints;
        if (decimals > 0) code_ += QLatin1Char('.') + QString(decimals, QLatin1Char('0'));
      } else if (name == "day") {
        code_ += a.value("style") == "long" ? QStringLiteral("dd") : QStringLiteral("d");
      } else if (name == "month") {
        const bool textual = a.value("textual") == "true";
        code_ += textual ? QStringLiteral("mmm") : a.value("style") == "long" ? QStringLiteral("mm") : QStringLiteral("m");
      } else if (name == "year") {
        code_ += a.value("style") == "long" ? QStringLiteral("yyyy") : QStringLiteral("yy");
      } else if (name == "hours") {
        code_ += a.value("style") == "long" ? QStringLiteral("hh") : QStringLiteral("h");
      } else if (name == "minutes") {
        code_ += QStringLiteral("mm");
      } else if (name == "seconds") {
        code_ += QStringLiteral("ss");
      } else if (name == "text") {
        inText_ = true;
      } else if (name == "text-properties") {
        // The colour is kept apart from the code because it has to stand in front: end() joins
        // them as in "[RED]0.00", wherever in the style this element came.
        colour_ = colourTag(a.text("color"));
      } else if (name == "map" && maps_.size() < 3) {
        // A map names another style to use when its condition holds. Blanks are removed because
        // code() compares conditions as exact strings. Three maps are enough, as a format code has
        // at most four sections and one is the style's own.
        maps_.push_back({a.text("condition").remove(QLatin1Char(' ')), a.text("apply-style-name")});
      }
      return;
    }
    if (name == "style") {
      const std::string_view family = a.value("family");
      current_ = a.text("name");
      family_ = family == "table-cell" ? Cell : family == "table-column" ? Column : family == "table-row" ? Row : Other;
      if (family_ == Cell) {
        // The style starts as a copy of its parent, and the property elements then change that
        // copy. The parent must have been read before; an unknown one gives a default style.
        CellStyle st = cells.value(a.text("parent-style-name"));
        const QString data = a.text("data-style-name");
        // The number format is inherited in the same way: a style that names no data style takes
        // the one recorded for its parent.
        if (!data.isEmpty()) dataOf.insert(current_, data);
        else if (a.has("parent-style-name")) dataOf.insert(current_, dataOf.value(a.text("parent-style-name")));
        cells.insert(current_, st);
      }
      return;
    }
    if (family_ == Column && name == "table-column-properties") {
      // "1.05in" is 75.6 points, which gives 14.4 characters. An unreadable width stores nothing,
      // and the later lookup then falls back to -1.
      const double w = lengthInPoints(a.text("column-width"));
      // A character of the default font is about 5.25 points wide.
      if (w >= 0) columnWidths.insert(current_, w / 5.25);
    } else if (family_ == Row && name == "table-row-properties") {
      const double h = lengthInPoints(a.text("row-height"));
      // A height marked as optimal is not recorded, so a row with this style gets -1, which means
      // that no height is set.
      if (h >= 0 && a.value("use-optimal-row-height") != "true") rowHeights.insert(current_, h);
    } else if (family_ == Cell && cells.contains(current_)) {
      // Inserting into a QHash can move its entries, so nothing may be added to cells while this
      // reference is in use.
      CellStyle &st = cells[current_];
      if (name == "text-properties") {
        if (a.value("font-weight") == "bold") st.bold = true;
        if (a.value("font-style") == "italic") st.italic = true;
        if (a.has("text-underline-style") && a.value("text-underline-style") != "none") st.underline = true;
        if (a.has("text-line-through-style") && a.value("text-line-through-style") != "none") st.strikeout = true;
        if (a.has("font-name")) st.fontName = a.text("font-name");
        // A relative size such as "80%" has no unit from the table and gives -1, which is stored
        // as 0.
        if (a.has("font-size")) st.fontSize = std::max(0.0, lengthInPoints(a.text("font-size")));
        if (a.has("color")) {
          st.hasFontColor = true;
          st.fontColor = hexColour(a.text("color"));
        }
      } else if (name == "table-cell-properties") {
        if (a.value("wrap-option") == "wrap") st.wrap = true;
        const QString bg = a.text("background-color");
        if (bg.startsWith(QLatin1Char('#'))) {
          st.solidFill = true;
          st.fillColor = hexColour(bg);
        }
        // The common border goes first, so that a single side given in the same element can
        // replace it.
        if (a.has("border")) st.left = st.right = st.top = st.bottom = borderSide(a.text("border"));
        if (a.has("border-left")) st.left = borderSide(a.text("border-left"));
        if (a.has("border-right")) st.right = borderSide(a.text("border-right"));
        if (a.has("border-top")) st.top = borderSide(a.text("border-top"));
        if (a.has("border-bottom")) st.bottom = borderSide(a.text("border-bottom"));
        const std::string_view v = a.value("vertical-align");
        if (v == "top") st.alignV = CellStyle::Top;
        else if (v == "middle") st.alignV = CellStyle::Middle;
        qint64 rot = 0;
        // Angles from 181 to 359 become negative, so 270 gives -90. Those from 91 to 180 give 0,
        // and 45 stays 45.
        if (parseInt(a.value("rotation-angle"), rot)) st.rotation = rot > 90 && rot <= 180 ? 0 : int(rot > 180 ? rot - 360 : rot);
        if (a.value("cell-protect") == "none") st.locked = false;
      } else if (name == "paragraph-properties") {
        const std::string_view h = a.value("text-align");
        if (h == "start" || h == "left") st.alignH = CellStyle::Left;
        else if (h == "center") st.alignH = CellStyle::Center;
        else if (h == "end" || h == "right") st.alignH = CellStyle::Right;
        else if (h == "justify") st.alignH = CellStyle::Justify;
      }
    }
  }
  void end(std::string_view name) override {
    if (inData_) {
      if (name == "text") {
        inText_ = false;
      } else if (name == "number-style" || name == "percentage-style" || name == "date-style" ||
                 name == "time-style" || name == "currency-style" || name == "boolean-style" ||
                 name == "text-style") {
        inData_ = false;
        // The sign may already have come from the style's literal text through characters().
        // Without any, the code "0" would show 0.25 as 0 and not as 25%.
        if (name == "percentage-style" && !code_.contains(QLatin1Char('%'))) code_ += QLatin1Char('%');
        dataCodes.insert(dataName_, colour_ + code_);
        textStyles.insert(dataName_, name == "text-style");
        if (!maps_.empty()) dataMaps.insert(dataName_, maps_);
      }
      return;
    }
    if (name == "style") family_ = Other;
  }
  void characters(std::string_view t) override {
    if (!inData_ || !inText_) return;
    const QString s = utf8(t);
    // Percent signs and common separators go in bare, so that they keep their meaning in a format
    // code. Other text becomes a literal in double quotes; a quote inside it is dropped, since it
    // would end the literal early.
    if (s == QLatin1String("%")) code_ += s;
    else if (s == QLatin1String(".") || s == QLatin1String(":") || s == QLatin1String("/") ||
             s == QLatin1String("-") || s == QLatin1String(" ") || s == QLatin1String(","))
      code_ += s;
    else if (!s.isEmpty()) code_ += QLatin1Char('"') + QString(s).remove(QLatin1Char('"')) + QLatin1Char('"');
  }

  // The format code of a data style with the sections its maps add: the
  // style written is the last section, the mapped ones come before it
  // ("value()>=0" the first of two; ">0", "<0" the first two of three; a
  // text style's maps the three number sections before it).
  QString code(const QString &dataStyle) const {
    const QString own = dataCodes.value(dataStyle);
    const auto maps = dataMaps.constFind(dataStyle);
    if (maps == dataMaps.constEnd()) return own;
    QString positive, negative, zero;
    bool orZero = false;
    for (const Map &m : *maps) {
      // Mapped styles are looked up here and not while the styles are read, so a map may name a
      // style that comes later in the XML.
      const QString mapped = dataCodes.value(m.style);
      if (m.condition == QLatin1String("value()>=0") || m.condition == QLatin1String("value()>0")) {
        positive = mapped;
        orZero = m.condition.contains(QLatin1Char('='));
      } else if (m.condition == QLatin1String("value()<0")) {
        negative = mapped;
      } else if (m.condition == QLatin1String("value()=0")) {
        zero = mapped;
      }
    }
    // The section for positive numbers has to come first, so without it no list of sections is
    // built.
    if (positive.isEmpty()) return own;
    // A missing negative or zero section repeats the positive one, because a section applies to
    // text when it is the fourth.
    if (textStyles.value(dataStyle))
      return QStringList{positive, negative.isEmpty() ? positive : negative, zero.isEmpty() ? positive : zero, own}.join(
          QLatin1Char(';'));
    if (!negative.isEmpty()) return QStringList{positive, negative, zero.isEmpty() ? own : zero}.join(QLatin1Char(';'));
    // Take "[RED]-0" as the own code and "0" as the mapped one. "value()>=0" gives "0;[RED]-0",
    // where the first of two sections also covers zero. "value()>0" gives "0;[RED]-0;[RED]-0", so
    // that zero is shown by the own code.
    return orZero ? positive + QLatin1Char(';') + own : positive + QLatin1Char(';') + own + QLatin1Char(';') + own;
  }

  QHash<QString, QString> dataCodes;  // data style → format code of its own
  QHash<QString, QString> dataOf;     // cell style → data style
  QHash<QString, CellStyle> cells;
  // Widths are in characters and heights in points.
  QHash<QString, double> columnWidths, rowHeights;

private:
  struct Map {
    QString condition;  // without blanks: "value()>=0"
    QString style;
  };
  QHash<QString, std::vector<Map>> dataMaps;
  QHash<QString, bool> textStyles;

  // "[RED]" for a colour a format code can name; others are not kept.
  static QString colourTag(const QString &colour) {
    // The match is exact: "#FF0000" gives "[RED]", while "#FE0000" gives no tag and leaves the
    // code without a colour.
    static const std::pair<quint32, const char *> kNamed[] = {
        {0x000000, "[BLACK]"}, {0xFFFFFF, "[WHITE]"},  {0xFF0000, "[RED]"},     {0x00FF00, "[GREEN]"},
        {0x0000FF, "[BLUE]"},  {0xFFFF00, "[YELLOW]"}, {0xFF00FF, "[MAGENTA]"}, {0x00FFFF, "[CYAN]"}};
    if (!colour.startsWith(QLatin1Char('#')) || colour.size() != 7) return {};
    const quint32 rgb = hexColour(colour);
    for (const auto &[value, tag] : kNamed)
      if (value == rgb) return QLatin1String(tag);
    return {};
  }

  enum Family { Other, Cell, Column, Row } family_ = Other;
  QString current_;
  bool inData_ = false, inText_ = false;
  QString dataName_, code_, colour_;
  std::vector<Map> maps_;
};

// Builds the sheets from the events of the body. start() opens a sheet, row or cell, characters()
// gathers the shown text, and the end tags store the result: finishCell() writes a cell with its
// column repeats, then finishRow() copies the finished row to its row repeats. Sheets and cell
// styles go straight into the vectors passed in, which must outlive the handler.
class ContentHandler : public XmlHandler {
public:
  ContentHandler(StylesHandler &styles, std::vector<BookSheet> &sheets, std::vector<CellStyle> &cellStyles)
      : styles_(styles), sheets_(sheets), cellStyles_(cellStyles) {}

  void start(std::string_view name, const XmlAttributes &a) override {
    if (inCell_) {
      if (name == "p") {
        if (paragraphs_ > 0) text_ += '\n';
        ++paragraphs_;
        inParagraph_ = true;
      } else if (inParagraph_ && name == "s") {
        // OpenDocument writes a run of blanks as one element with a count. The cap limits what a
        // single element can add to 1024 characters.
        const qint64 n = std::min<qint64>(repeatCount(a.value("c")), 1024);
        text_.append(size_t(n), ' ');
      } else if (inParagraph_ && name == "tab") {
        text_ += '\t';
      } else if (inParagraph_ && name == "line-break") {
        text_ += '\n';
      } else if (name == "annotation") {
        inAnnotation_ = true;
        inParagraph_ = false;
      }
      if (inAnnotation_) inParagraph_ = false;
      return;
    }
    if (name == "table") {
      BookSheet s;
      s.name = a.text("name");
      sheets_.push_back(std::move(s));
      // The pointer leads into the vector, where a push_back may move the sheets. It holds because
      // sheets are added here alone and the pointer is set anew at once.
      sheet_ = &sheets_.back();
      row_ = 0;
      column_ = 0;
    } else if (name == "named-range" || name == "named-expression") {
      const bool range = name == "named-range";
      DefinedName n;
      n.name = a.text("name");
      // A name met inside a table belongs to that sheet, whose 1-based number is the count of
      // sheets so far. 0 marks a name of the whole workbook.
      n.scopeSheet = sheet_ ? int(sheets_.size()) : 0;
      n.refersTo = a.text(range ? "cell-range-address" : "expression");
      pending.push_back({n, range});
    } else if (!sheet_) {
      return;
    } else if (name == "table-column") {
      const qint64 repeat = repeatCount(a.value("number-columns-repeated"));
      const double width = styles_.columnWidths.value(a.text("style-name"), -1);
      const bool hidden = a.value("visibility") == "collapsed" || a.value("visibility") == "filter";
      if ((width >= 0 || hidden) && columnsDeclared_ < kMaxColumns)
        sheet_->columns.push_back({columnsDeclared_ + 1, int(std::min<qint64>(columnsDeclared_ + repeat, kMaxColumns)), width, hidden});
      // After 2 declared columns, a declaration repeated 3 times covers columns 3 to 5. The count
      // moves on even when nothing was stored, or later widths would land on the wrong columns.
      columnsDeclared_ = int(std::min<qint64>(columnsDeclared_ + repeat, kMaxColumns));
    } else if (name == "table-row") {
      rowRepeat_ = repeatCount(a.value("number-rows-repeated"));
      column_ = 0;
      rowStart_ = sheet_->cells.size();
      rowHeight_ = styles_.rowHeights.value(a.text("style-name"), -1);
      rowHidden_ = a.value("visibility") == "collapsed" || a.value("visibility") == "filter";
      rowStyle_.clear();
    } else if (name == "table-cell" || name == "covered-table-cell") {
      startCell(a, name == "covered-table-cell");
    }
  }

  void end(std::string_view name) override {
    if (inCell_) {
      if (name == "p") inParagraph_ = false;
      else if (name == "annotation") inAnnotation_ = false;
      else if (name == "table-cell" || name == "covered-table-cell") finishCell();
      return;
    }
    if (name == "table") {
      // With no sheet open, names that follow belong to the workbook, and stray rows and cells are
      // ignored.
      sheet_ = nullptr;
      columnsDeclared_ = 0;
    } else if (name == "table-row" && sheet_) {
      finishRow();
    }
  }

  void characters(std::string_view t) override {
    if (inCell_ && inParagraph_ && !inAnnotation_) text_.append(t);
  }

  // A name waits here until the sheets are known. The flag tells read() that refersTo holds an
  // address to parse into an area; an expression stays text.
  struct Pending {
    DefinedName name;
    bool range;
  };
  std::vector<Pending> pending;

private:
  // Adds a style to the workbook's list on first use and returns its index. Index 0 is the default
  // style, given to an empty name and to a style equal to the default. The result is cached by
  // name, so a change to the styles after the first lookup would not be seen.
  int styleIndex(const QString &name) {
    if (name.isEmpty()) return 0;
    const auto it = styleIndex_.constFind(name);
    if (it != styleIndex_.constEnd()) return it.value();
    CellStyle st = styles_.cells.value(name);
    st.numberFormat = styles_.code(styles_.dataOf.value(name));
    int index = 0;
    if (!(st == CellStyle())) {
      index = int(cellStyles_.size());
      cellStyles_.push_back(st);
    }
    styleIndex_.insert(name, index);
    return index;
  }

  // Collects what the attributes say and leaves the storing to finishCell(), because the shown
  // text comes after the start tag.
  void startCell(const XmlAttributes &a, bool covered) {
    inCell_ = true;
    paragraphs_ = 0;
    text_.clear();
    colRepeat_ = repeatCount(a.value("number-columns-repeated"));
    cell_ = BookCell();
    cell_.row = row_ + 1;
    cell_.column = column_ + 1;
    covered_ = covered;
    type_ = a.text("value-type");
    valueAttr_ = a.text(type_ == QLatin1String("date") ? "date-value"
                        : type_ == QLatin1String("time") ? "time-value"
                        : type_ == QLatin1String("boolean") ? "boolean-value"
                        : type_ == QLatin1String("string") ? "string-value"
                                                           : "value");
    hasStringValue_ = a.has("string-value");
    hasFormula_ = a.has("formula");
    // A formula's error result: the office type says string or float, the
    // calc extension says error.
    errorResult_ = hasFormula_ && a.anyEquals("value-type", "error");
    formula_ = hasFormula_ ? odsFormulaToA1(a.text("formula")) : QString();
    // A covered cell lies under a merge and keeps the default style. If it has no value or formula
    // either, finishCell() does not store it.
    cell_.style = covered ? 0 : styleIndex(a.text("style-name"));
    qint64 spanC = 1, spanR = 1;
    // The comma operator runs both parseInt() calls whatever they return, so a cell that spans
    // just one way still counts. A cell at row 2, column 3 that spans 2 columns and 3 rows gives
    // rows 2 to 4 and columns 3 to 4.
    if (!covered && (parseInt(a.value("number-columns-spanned"), spanC), parseInt(a.value("number-rows-spanned"), spanR),
                     spanC > 1 || spanR > 1) &&
        cell_.row <= kMaxRows && cell_.column <= kMaxColumns)
      sheet_->merges.push_back({0, cell_.row, cell_.column, int(std::min<qint64>(cell_.row + std::max<qint64>(spanR, 1) - 1, kMaxRows)),
                                int(std::min<qint64>(cell_.column + std::max<qint64>(spanC, 1) - 1, kMaxColumns))});
  }

  void finishCell() {
    inCell_ = false;
    inParagraph_ = false;
    inAnnotation_ = false;
    const QString shown = QString::fromUtf8(text_.data(), qsizetype(text_.size()));
    CellValue v;
    bool ok = true;
    if (errorResult_) {
      v = CellValue::fromError(errorCode(shown));
    } else if (type_ == QLatin1String("float") || type_ == QLatin1String("percentage") || type_ == QLatin1String("currency")) {
      double d = 0;
      ok = parseDouble(valueAttr_.toStdString(), d);
      if (ok) v = CellValue::fromNumber(d);
    } else if (type_ == QLatin1String("date")) {
      const auto d = parseDateValue(valueAttr_);
      ok = d.has_value();
      if (ok) v = CellValue::fromDateSerial(*d);
    } else if (type_ == QLatin1String("time")) {
      const auto d = parseDuration(valueAttr_);
      ok = d.has_value();
      if (ok) v = CellValue::fromDateSerial(*d);
    } else if (type_ == QLatin1String("boolean")) {
      v = CellValue::fromBool(valueAttr_ == QLatin1String("true") || valueAttr_ == QLatin1String("1"));
    } else if (type_ == QLatin1String("string")) {
      // The attribute wins over the paragraphs even when it is empty, which is why its presence is
      // noted apart from its content.
      v = CellValue::fromText(hasStringValue_ ? valueAttr_ : shown);
    } else if (!shown.isEmpty()) {
      // No type: an error shown by a formula ("#N/A") or untyped text.
      v = shown.startsWith(QLatin1Char('#')) && hasFormula_ ? CellValue::fromError(shown) : CellValue::fromText(shown);
    }
    // An unreadable value attribute does not lose the cell: the shown text takes its place, and
    // without text the cell is empty.
    if (!ok) v = shown.isEmpty() ? CellValue() : CellValue::fromText(shown);
    cell_.value = v;
    // Needs the old column_, so it must come before the next line. At column_ 16380 a repeat of 10
    // gives 4 copies, in columns 16381 to 16384.
    const int copies = int(std::min<qint64>(colRepeat_, kMaxColumns - column_));
    // The position moves on before the returns below, or a dropped cell would shift the rest of
    // its row to the left.
    column_ = int(std::min<qint64>(column_ + colRepeat_, kMaxColumns));
    // Long repeats of blank cells without a style end here and do not count towards the repeat
    // limit.
    if (v.isEmpty() && !hasFormula_ && cell_.style == 0) return;
    if (copies <= 0 || cell_.row > kMaxRows) return;
    // The cell itself is no repeat, so just the extra copies are counted.
    if (copies > 1 && !withinRepeatLimit(copies - 1)) return;
    if (hasFormula_) {
      // Set before the copies are made, so that they share one formula entry, which holds the
      // position of the first cell.
      cell_.formula = int(sheet_->formulas.size());
      sheet_->formulas.push_back({formula_, cell_.row, cell_.column});
    }
    const QString &text = shown;
    for (int i = 0; i < copies; ++i) {
      BookCell c = cell_;
      c.column = cell_.column + i;
      // cells and shown run in parallel: the text at an index belongs to the cell at the same
      // index, so both must grow together.
      sheet_->cells.push_back(c);
      sheet_->shown.push_back(text);
    }
  }

  void finishRow() {
    const int first = row_ + 1;
    // With row_ at 4 and a repeat of 3, the row is number 5 and its copies are 6 and 7.
    const int last = int(std::min<qint64>(row_ + rowRepeat_, kMaxRows));
    if (rowHeight_ >= 0 || rowHidden_)
      sheet_->rows.push_back({first, rowHeight_, rowHidden_});
    // Copy the row's cells to its repeats.
    const size_t end = sheet_->cells.size();
    // The end was taken before the loop, as the copies go into the same vector and would otherwise
    // be copied again. Three cells repeated on 2 more rows count as 6 towards the limit.
    if (end > rowStart_ && last > first && withinRepeatLimit(qint64(last - first) * qint64(end - rowStart_))) {
      for (int r = first + 1; r <= last; ++r) {
        for (size_t i = rowStart_; i < end; ++i) {
          BookCell c = sheet_->cells[i];
          c.row = r;
          sheet_->cells.push_back(c);
          sheet_->shown.push_back(sheet_->shown[i]);
        }
      }
    }
    // Rows without cells do not count towards the repeat limit, so their heights and hidden flags
    // have a bound of their own: 65535 repeats.
    if ((rowHeight_ >= 0 || rowHidden_) && last > first)
      for (int r = first + 1; r <= last && r - first < 65536; ++r) sheet_->rows.push_back({r, rowHeight_, rowHidden_});
    // Rows that stored nothing are passed as well, so the next row gets its right number.
    row_ = last;
  }

  // Counts cells made by repeats; false (and the reason set) past the limit.
  bool withinRepeatLimit(qint64 copies) {
    // The sum runs over the whole workbook and is not reset for a sheet. Exactly 2,000,000 repeats
    // still pass; once past the limit, later calls fail too.
    repeated_ += copies;
    if (repeated_ <= kMaxRepeatedCells) return true;
    failure = QStringLiteral("повторов ячеек больше %1 (файл повреждён)").arg(kMaxRepeatedCells);
    return false;
  }

  StylesHandler &styles_;
  std::vector<BookSheet> &sheets_;
  std::vector<CellStyle> &cellStyles_;
  QHash<QString, int> styleIndex_;
  BookSheet *sheet_ = nullptr;
  // These count the rows and columns already passed, so the next cell is at row_ + 1 and column_ +
  // 1.
  int row_ = 0, column_ = 0, columnsDeclared_ = 0;
  qint64 rowRepeat_ = 1, colRepeat_ = 1, repeated_ = 0;
  size_t rowStart_ = 0;
  double rowHeight_ = -1;
  bool rowHidden_ = false;
  QString rowStyle_;
  BookCell cell_;
  bool inCell_ = false, inParagraph_ = false, inAnnotation_ = false, covered_ = false, hasStringValue_ = false;
  bool hasFormula_ = false, errorResult_ = false;
  int paragraphs_ = 0;
  // Kept as UTF-8 bytes and decoded once in finishCell(), so a character split between two calls
  // of characters() comes out whole.
  std::string text_;
  QString type_, valueAttr_, formula_;
};

// "[$'Лист 2'.$A$1:.B2]" without its brackets → "'Лист 2'!$A$1:B2".
QString odsReference(const QString &ref) {
  QStringList ends;
  QString cur;
  bool quoted = false;
  for (QChar c : ref) {
    // A doubled quote within a quoted name flips the flag twice, so the name is still quoted after
    // it.
    if (c == QLatin1Char('\'')) quoted = !quoted;
    if (c == QLatin1Char(':') && !quoted) {
      ends << cur;
      cur.clear();
    } else {
      cur += c;
    }
  }
  ends << cur;
  QString sheet, out;
  for (int i = 0; i < ends.size(); ++i) {
    QString e = ends[i];
    qsizetype dot = -1;
    bool q = false;
    // The last point outside quotes divides sheet and cell. For ".A1" it is at 0, so the sheet is
    // empty and "A1" goes out without a prefix.
    for (qsizetype k = 0; k < e.size(); ++k) {
      if (e[k] == QLatin1Char('\'')) q = !q;
      else if (e[k] == QLatin1Char('.') && !q) dot = k;
    }
    QString s = dot >= 0 ? e.left(dot) : QString();
    const QString cell = dot >= 0 ? e.mid(dot + 1) : e;
    if (s.startsWith(QLatin1Char('$'))) s = s.mid(1);
    if (i == 0 && !s.isEmpty()) {
      sheet = s;
      out += s + QLatin1Char('!');
    } else if (i > 0) {
      out += QLatin1Char(':');
    }
    out += cell;
  }
  return out;
}

} // namespace

QString odsFormulaToA1(const QString &formula) {
  QString f = formula;
  const qsizetype colon = f.indexOf(QLatin1Char(':'));
  const qsizetype eq = f.indexOf(QLatin1Char('='));
  // A colon ends a prefix if it comes before the equals sign. In "of:=SUM([.A1:.B2])" they are at
  // 2 and 3, so the colon of the range is left alone.
  if (colon >= 0 && (eq < 0 || colon < eq)) f = f.mid(colon + 1);  // "of:", "oooc:"
  if (f.startsWith(QLatin1Char('='))) f = f.mid(1);
  QString out;
  out.reserve(f.size());
  for (qsizetype i = 0; i < f.size(); ++i) {
    const QChar c = f[i];
    if (c == QLatin1Char('"')) {
      const qsizetype start = i;
      // A string is copied as it stands, so brackets and semicolons in it are not converted. Two
      // quotes in a row are a quote within the string. An unclosed string runs to the end of the
      // formula, where mid() cuts the excess length.
      for (++i; i < f.size(); ++i)
        if (f[i] == QLatin1Char('"')) {
          if (i + 1 < f.size() && f[i + 1] == QLatin1Char('"')) ++i;
          else break;
        }
      out += f.mid(start, i - start + 1);
    } else if (c == QLatin1Char('[')) {
      qsizetype j = i + 1;
      bool quoted = false;
      // A bracket inside a quoted sheet name does not end the reference.
      for (; j < f.size(); ++j) {
        if (f[j] == QLatin1Char('\'')) quoted = !quoted;
        else if (f[j] == QLatin1Char(']') && !quoted) break;
      }
      const QString inner = f.mid(i + 1, j - i - 1);
      // One lost end makes the whole reference #REF!, as the area no longer points anywhere.
      out += inner.contains(QLatin1String("#REF!")) ? QStringLiteral("#REF!") : odsReference(inner);
      i = j;
    } else if (c == QLatin1Char(';')) {
      out += QLatin1Char(',');
    } else {
      out += c;
    }
  }
  return out;
}

namespace {

// content.xml's automatic styles (which come first) go to the styles, the
// body to the cells.
class ContentAndStyles : public XmlHandler {
public:
  ContentAndStyles(StylesHandler &styles, ContentHandler &content) : s_(styles), c_(content) {}
  void start(std::string_view n, const XmlAttributes &a) override {
    // Set before the event is passed on and not cleared again, so nothing after the start of the
    // body can reach the styles.
    if (n == "body") body_ = true;
    if (body_) c_.start(n, a);
    else s_.start(n, a);
    // The reader is handed this object, so a reason set by the content handler has to be copied
    // here. characters() needs no copy, as the content handler sets none there.
    failure = c_.failure;
  }
  void end(std::string_view n) override {
    if (body_) c_.end(n);
    else s_.end(n);
    failure = c_.failure;
  }
  void characters(std::string_view t) override {
    if (body_) c_.characters(t);
    else s_.characters(t);
  }

private:
  StylesHandler &s_;
  ContentHandler &c_;
  bool body_ = false;
};

} // namespace

bool OdsSource::read(const ZipPackage *zip, const QByteArray &contentXml, QString *error) {
  // Entry 0 is the default style. It must be in place before ContentHandler adds others, because
  // styleIndex() uses 0 for it.
  styles_.emplace_back();
  StylesHandler styles;
  // This part is optional and goes first, so that styles of content.xml can name parents from it.
  if (zip && zip->contains(QStringLiteral("styles.xml")) &&
      !readXmlPart(*zip, QStringLiteral("styles.xml"), styles, error))
    return false;
  ContentHandler content(styles, sheets_, styles_);
  ContentAndStyles both(styles, content);
  const bool ok = zip ? readXmlPart(*zip, QStringLiteral("content.xml"), both, error)
                      : readXmlBytes(contentXml, QStringLiteral("content.xml"), both, error);
  if (!ok) {
    // The handler's own reason, such as too many repeats, replaces the reader's message.
    if (error && !content.failure.isEmpty()) *error = content.failure;
    return false;
  }
  if (sheets_.empty()) {
    if (error) *error = QStringLiteral("в книге нет листов");
    return false;
  }
  for (BookSheet &s : sheets_) sortCells(s);
  const QStringList sheets = sheetNames();
  // An address may name a sheet that comes after the name itself, so parsing waits for the full
  // list. refersTo keeps the text either way.
  for (auto &p : content.pending) {
    if (p.range) p.name.area = parseOdsArea(p.name.refersTo, sheets);
    names_ << p.name;
  }
  return true;
}

std::unique_ptr<OdsSource> OdsSource::load(const QString &path, QString *error) {
  ZipPackage zip;
  if (!zip.open(path, error)) return nullptr;
  if (!zip.contains(QStringLiteral("content.xml"))) {
    if (error) *error = QStringLiteral("в архиве нет части content.xml");
    return nullptr;
  }
  // The constructor is private, so std::make_unique could not call it.
  std::unique_ptr<OdsSource> src(new OdsSource);
  if (!src->read(&zip, {}, error)) return nullptr;
  return src;
}

std::unique_ptr<OdsSource> OdsSource::fromContent(const QByteArray &contentXml, QString *error) {
  std::unique_ptr<OdsSource> src(new OdsSource);
  // Without a package styles.xml is not read, so a parent style defined there is unknown and gives
  // defaults.
  if (!src->read(nullptr, contentXml, error)) return nullptr;
  return src;
}

} // namespace platform::excel
