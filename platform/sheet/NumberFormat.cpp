/*
 * Renders numbers and cell values as text by spreadsheet format strings, and reads typed numbers
 * and dates back. A format is split into sections at ";", one section is picked by the value's
 * sign or type and cut into tokens, and the tokens go to the date, fraction or plain number
 * renderer. The tokeniser also reports whether the section is a date, groups thousands or scales,
 * so it has to run before a renderer can be chosen. Dates and serial numbers meet in one epoch
 * constant, which both the rendering and the parsing side use.
 */
#include "platform/sheet/NumberFormat.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform::sheet {

namespace {

// With this day as zero, 31.12.1899 is serial 1 and 01.03.1900 is serial 61, which agrees with
// Excel's numbering from that March on.
const QDate kEpoch(1899, 12, 30);

const char16_t *const kMonthsFull[] = {u"январь", u"февраль", u"март",     u"апрель",
                                       u"май",    u"июнь",    u"июль",     u"август",
                                       u"сентябрь", u"октябрь", u"ноябрь", u"декабрь"};
const char16_t *const kMonthsShort[] = {u"янв", u"фев", u"мар", u"апр", u"май", u"июн",
                                        u"июл", u"авг", u"сен", u"окт", u"ноя", u"дек"};
// Indexed by QDate::dayOfWeek() - 1, and Qt counts Monday as 1, so both day tables must start with
// Monday.
const char16_t *const kDaysFull[] = {u"понедельник", u"вторник", u"среда",      u"четверг",
                                     u"пятница",     u"суббота", u"воскресенье"};
const char16_t *const kDaysShort[] = {u"Пн", u"Вт", u"Ср", u"Чт", u"Пт", u"Сб", u"Вс"};

// Splits at ";" outside quotes and brackets.
std::vector<QString> sections(const QString &f) {
  // Quotes, brackets and backslashes stay in the pieces because tokenize interprets them later.
  // There is at least one piece even for an empty format, so callers may take the first without a
  // check; "0;;" gives "0" and two empty sections.
  std::vector<QString> out;
  QString cur;
  bool q = false;
  int br = 0;
  for (int i = 0; i < f.size(); ++i) {
    QChar c = f[i];
    // An escaped character is copied together with its backslash and not looked at, so \; does not
    // split and \" does not open a quote.
    if (c == '\\' && !q && i + 1 < f.size()) { cur += c; cur += f[++i]; continue; }
    if (c == '"') q = !q;
    else if (!q && c == '[') ++br;
    else if (!q && c == ']') br = std::max(0, br - 1);
    if (c == ';' && !q && br == 0) { out.push_back(cur); cur.clear(); continue; }
    cur += c;
  }
  out.push_back(cur);
  return out;
}

// One element of a section. The string is filled for Lit, Digit, DatePart and Exp and stays empty
// for the other kinds.
struct Tok {
  enum Kind { Lit, Digit, Point, Percent, Exp, Text, DatePart, Slash } kind;
  QString s;  // literal text, digit char, date code, exponent sign
};

// Tokenises one section; colour tags go to *colour.
std::vector<Tok> tokenize(const QString &f, QString *colour, bool &isDate, bool &grouping,
                          int &scale) {
  std::vector<Tok> t;
  // Callers pass uninitialised variables, so the three results are set before anything is read.
  isDate = false;
  grouping = false;
  scale = 0;
  auto isDigitTok = [](QChar c) { return c == '0' || c == '#' || c == '?'; };
  for (int i = 0; i < f.size(); ++i) {
    QChar c = f[i];
    QChar lc = c.toLower();
    if (c == '"') {
      int j = f.indexOf('"', i + 1);
      // An unclosed quote takes the rest of the section as literal text; the unclosed bracket
      // below is treated the same way.
      if (j < 0) j = f.size();
      t.push_back({Tok::Lit, f.mid(i + 1, j - i - 1)});
      i = j;
    } else if (c == '\\' && i + 1 < f.size()) {
      t.push_back({Tok::Lit, QString(f[++i])});
    } else if (c == '_' && i + 1 < f.size()) {
      // "_x" asks for a gap as wide as x; in plain text that becomes one space and x itself is
      // dropped.
      ++i;
      t.push_back({Tok::Lit, QStringLiteral(" ")});
    } else if (c == '*' && i + 1 < f.size()) {
      // "*x" asks to fill the cell's width with x, which text without a width cannot do, so both
      // characters are skipped.
      ++i;
    } else if (c == '[') {
      int j = f.indexOf(']', i);
      if (j < 0) j = f.size();
      QString tag = f.mid(i + 1, j - i - 1);
      // Bracketed text yields no token. Only a tag that starts with a letter is reported, so a
      // condition such as [>=100] leaves the colour alone.
      if (colour && !tag.isEmpty() && tag[0].isLetter()) *colour = tag;
      i = j;
    } else if (isDigitTok(c)) {
      t.push_back({Tok::Digit, QString(c)});
    } else if (c == '.') {
      t.push_back({Tok::Point, {}});
    } else if (c == ',') {
      // Between placeholders: thousands; after the last one: scaling by 1000.
      bool before = i > 0 && isDigitTok(f[i - 1]);
      // "#,##0" has placeholders on both sides of the comma and turns grouping on; in "0," the
      // comma follows the last placeholder and adds one division by 1000.
      bool after = i + 1 < f.size() && isDigitTok(f[i + 1]);
      if (before && after) grouping = true;
      else if (before) ++scale;
      else t.push_back({Tok::Lit, QStringLiteral(",")});
    } else if (c == ' ' && i > 0 && i + 1 < f.size() && isDigitTok(f[i - 1]) &&
               isDigitTok(f[i + 1]) && f[i + 1] != '?') {
      // A space before "?" is left as a literal, because in "# ?/?" it separates the whole number
      // from the fraction.
      grouping = true;  // "# ##0"
    } else if (c == '%') {
      t.push_back({Tok::Percent, {}});
    } else if ((lc == 'e') && i + 1 < f.size() && (f[i + 1] == '+' || f[i + 1] == '-')) {
      // "E" counts as an exponent only with a sign after it. The sign is kept because "E+" prints
      // a plus for positive exponents and "E-" does not.
      t.push_back({Tok::Exp, QString(f[i + 1])});
      ++i;
    } else if (c == '@') {
      t.push_back({Tok::Text, {}});
    } else if (c == '/') {
      t.push_back({Tok::Slash, {}});
    } else if (lc == 'd' || lc == 'm' || lc == 'y' || lc == 'h' || lc == 's') {
      int j = i;
      while (j < f.size() && f[j].toLower() == lc) ++j;
      // A run of one letter becomes a single lower-case token whose length selects the form: "d"
      // is 5, "dd" is 05, "ddd" the short day name.
      t.push_back({Tok::DatePart, f.mid(i, j - i).toLower()});
      isDate = true;
      // The loop's own step moves past the last letter of the run.
      i = j - 1;
    } else if (f.mid(i, 5).compare(QLatin1String("AM/PM"), Qt::CaseInsensitive) == 0) {
      // Does not mark the section as a date by itself; the hour part beside it does that.
      t.push_back({Tok::DatePart, QStringLiteral("ampm")});
      i += 4;
    } else {
      t.push_back({Tok::Lit, QString(c)});
    }
  }
  return t;
}

// Decimal digits of |v| rounded half-up at `decimals`, after cutting to 15
// significant digits the way the control shows doubles.
void decimalDigits(double v, int decimals, QString &intPart, QString &fracPart) {
  v = std::fabs(v);
  // Power of ten of the leading digit. Together with the next line it leaves 15 significant
  // digits: 1234.5 has magnitude 3 and is printed with 11 decimals.
  int mag = v > 0 ? static_cast<int>(std::floor(std::log10(v))) : 0;
  int sig = std::clamp(14 - mag, 0, 30);
  QString s = QString::number(v, 'f', sig);
  int dot = s.indexOf('.');
  QString ip = dot < 0 ? s : s.left(dot);
  QString fp = dot < 0 ? QString() : s.mid(dot + 1);
  if (fp.size() > decimals) {
    // Rounding works on the decimal text, not on the double. 1.005 is stored slightly below its
    // value, but prints as 1.00500000000000, so two decimals give 1.01.
    bool up = fp[decimals] >= '5';
    fp = fp.left(decimals);
    if (up) {
      QString all = ip + fp;
      int k = all.size() - 1;
      while (k >= 0) {
        if (all[k] == '9') { all[k] = '0'; --k; }
        else { all[k] = QChar(all[k].unicode() + 1); break; }
      }
      // The carry ran off the left end. 9.99 at one decimal becomes "99", then "00", then "100",
      // which splits into "10" and "0".
      if (k < 0) all.prepend('1');
      ip = all.left(all.size() - decimals);
      fp = all.right(decimals);
    }
  }
  while (fp.size() < decimals) fp += '0';
  while (ip.size() > 1 && ip[0] == '0') ip.remove(0, 1);
  // A zero integer part is returned as empty text, so that "#" shows nothing for it while a "0"
  // placeholder supplies its own zero.
  if (ip == "0") ip.clear();
  intPart = ip;
  fracPart = fp;
}

QString renderDate(double serial, const std::vector<Tok> &toks) {
  // Floor, not truncation, keeps the time of day positive: serial -0.25 is 18:00 on the day before
  // the epoch.
  double whole = std::floor(serial);
  double secsD = std::round((serial - whole) * 86400.0);
  // A time that rounds up to 24:00:00 belongs to the next day. 0.999999 of a day is 86399.9
  // seconds and has to show as 00:00:00 of the following date.
  if (secsD >= 86400) { whole += 1; secsD = 0; }
  QDate d = kEpoch.addDays(static_cast<qint64>(whole));
  int secs = static_cast<int>(secsD);
  int hh = secs / 3600, mi = secs / 60 % 60, ss = secs % 60;
  bool ampm = false;
  // The AM/PM mark usually comes after the hours it changes, so it is looked for before rendering
  // begins.
  for (const auto &t : toks) if (t.kind == Tok::DatePart && t.s == "ampm") ampm = true;
  QString out;
  for (size_t k = 0; k < toks.size(); ++k) {
    const Tok &t = toks[k];
    switch (t.kind) {
    case Tok::DatePart: {
      const QString &c = t.s;
      if (c[0] == 'y') {
        out += c.size() <= 2 ? QString::number(d.year() % 100).rightJustified(2, '0')
                             : QString::number(d.year());
      } else if (c[0] == 'd') {
        if (c.size() == 1) out += QString::number(d.day());
        else if (c.size() == 2) out += QString::number(d.day()).rightJustified(2, '0');
        else if (c.size() == 3) out += QString::fromUtf16(kDaysShort[d.dayOfWeek() - 1]);
        else out += QString::fromUtf16(kDaysFull[d.dayOfWeek() - 1]);
      } else if (c[0] == 'h') {
        // On a 12-hour clock both 0 and 12 show as 12, and 13 shows as 1.
        int h = ampm ? (hh % 12 == 0 ? 12 : hh % 12) : hh;
        out += c.size() == 1 ? QString::number(h) : QString::number(h).rightJustified(2, '0');
      } else if (c[0] == 's') {
        out += c.size() == 1 ? QString::number(ss) : QString::number(ss).rightJustified(2, '0');
      } else if (c == "ampm") {
        out += hh < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
      } else {  // m: minutes after an hour or before seconds, else month
        // Only "m" and "mm" are ambiguous, and the nearest date part on each side decides: in
        // "hh:mm" the left one is an hour and in "mm:ss" the right one is seconds, so both mean
        // minutes, while in "dd.mm.yyyy" it is the month.
        bool minute = false;
        if (c.size() <= 2) {
          for (int j = int(k) - 1; j >= 0; --j)
            if (toks[j].kind == Tok::DatePart) { minute = toks[j].s[0] == 'h'; break; }
          for (size_t j = k + 1; j < toks.size() && !minute; ++j)
            if (toks[j].kind == Tok::DatePart) { minute = toks[j].s[0] == 's'; break; }
        }
        int val = minute ? mi : d.month();
        if (c.size() == 1) out += QString::number(val);
        else if (c.size() == 2) out += QString::number(val).rightJustified(2, '0');
        else if (c.size() == 3) out += QString::fromUtf16(kMonthsShort[d.month() - 1]);
        else if (c.size() == 4) out += QString::fromUtf16(kMonthsFull[d.month() - 1]);
        else out += QString::fromUtf16(kMonthsFull[d.month() - 1]).left(1).toUpper();
      }
      break;
    }
    // Date parts are joined by dots in the Russian style, so "dd/mm/yyyy" prints like
    // "dd.mm.yyyy".
    case Tok::Slash: out += '.'; break;
    case Tok::Point: out += '.'; break;
    case Tok::Digit: out += t.s; break;
    case Tok::Lit: out += t.s; break;
    case Tok::Percent: out += '%'; break;
    default: break;
    }
  }
  return out;
}

// Shows v as the closest fraction whose denominator fits the format, found by trying denominators
// in rising order. Blanks pad the result so that slashes line up in a column.
QString renderFraction(double v, const std::vector<Tok> &toks, int slashAt) {
  // Placeholders: [whole digits] literal space [numerator] / [denominator]
  int denStart = slashAt + 1, denDigits = 0;
  for (size_t k = denStart; k < toks.size() && toks[k].kind == Tok::Digit; ++k) ++denDigits;
  int numDigits = 0, k = slashAt - 1;
  while (k >= 0 && toks[k].kind == Tok::Digit) { ++numDigits; --k; }
  bool hasWhole = false;
  // k now stands on the token just before the numerator. A placeholder further left asks for a
  // separate whole part: 1.5 is "1 1/2" under "# ?/?" and "3/2" under "?/?".
  for (int j = 0; j < k; ++j) if (toks[j].kind == Tok::Digit) hasWhole = true;
  double a = std::fabs(v);
  double whole = hasWhole ? std::floor(a) : 0;
  double frac = a - whole;
  // Denominators are tried one by one: past five digits that takes seconds a
  // cell (and overflows at ten), so a longer one is sought among five digits
  // and only padded to the format's width.
  int maxDen = 1;
  for (int j = 0; j < std::clamp(denDigits, 1, 5); ++j) maxDen *= 10;
  maxDen -= 1;
  int bestN = 0, bestD = 1;
  // The search starts from 0/1, whose error is the whole fractional part.
  double bestErr = frac;
  for (int dd = 1; dd <= maxDen; ++dd) {
    int nn = static_cast<int>(std::lround(frac * dd));
    double err = std::fabs(frac - double(nn) / dd);
    // A later denominator has to be better by more than rounding noise, so 0.5 stays 1/2 and does
    // not turn into 2/4.
    if (err < bestErr - 1e-12) { bestErr = err; bestN = nn; bestD = dd; }
  }
  // The best fraction can come out as n/n: 0.99 under "# ?/?" gives 1/1, which carries into the
  // whole part and leaves no fraction.
  if (bestN == bestD) { whole += 1; bestN = 0; }
  QString out = v < 0 ? QStringLiteral("-") : QString();
  if (hasWhole && whole != 0) out += QString::number(whole, 'f', 0);  // may exceed any integer type
  if (bestN == 0) {
    if (!hasWhole || whole == 0) out += '0';
    // Blanks replace the separator, the numerator, the slash and the denominator, hence the 2 on
    // top of the digit counts.
    out += QString(numDigits + denDigits + 2, ' ');
    return out;
  }
  if (hasWhole) out += ' ';
  out += QString::number(bestN).rightJustified(numDigits, ' ') + '/' +
         QString::number(bestD).leftJustified(denDigits, ' ');
  return out;
}

// Fills the placeholders of one section with the digits of v. The integer part is built from right
// to left, then come the decimals and the exponent, and the minus is put on last. Without withSign
// the chosen section itself shows that the number is negative.
QString renderNumber(double v, const std::vector<Tok> &toks, bool grouping, int scale,
                     bool withSign) {
  int slash = -1;
  for (size_t k = 0; k < toks.size(); ++k)
    if (toks[k].kind == Tok::Slash) slash = int(k);
  if (slash > 0 && toks[slash - 1].kind == Tok::Digit) return renderFraction(withSign ? v : std::fabs(v), toks, slash);

  int percents = 0, expAt = -1, pointAt = -1;
  for (size_t k = 0; k < toks.size(); ++k) {
    if (toks[k].kind == Tok::Percent) ++percents;
    if (toks[k].kind == Tok::Exp && expAt < 0) expAt = int(k);
    // Only the first point counts, and only when it stands before the exponent.
    if (toks[k].kind == Tok::Point && pointAt < 0 && expAt < 0) pointAt = int(k);
  }
  double a = std::fabs(v);
  // Each "%" multiplies by 100 and each scaling comma divides by 1000 before rounding, so 0.25
  // under "0%" shows 25%.
  for (int p = 0; p < percents; ++p) a *= 100;
  for (int p = 0; p < scale; ++p) a /= 1000;
  const int mantEnd = expAt < 0 ? int(toks.size()) : expAt;
  int exponent = 0;
  if (expAt >= 0 && a != 0) {
    // Leaves one digit before the point: 12345 under "0.00E+00" has exponent 4 and mantissa
    // 1.2345, shown as 1,23E+04. Zero is kept out because it has no logarithm.
    exponent = static_cast<int>(std::floor(std::log10(a)));
    a /= std::pow(10.0, exponent);
  }
  int decimals = 0;
  if (pointAt >= 0)
    for (int k = pointAt + 1; k < mantEnd; ++k) if (toks[k].kind == Tok::Digit) ++decimals;
  QString ip, fp;
  decimalDigits(a, decimals, ip, fp);
  // A mantissa of 9.999 rounds to 10.00 at two decimals, so it is divided by ten and the exponent
  // goes up by one to give 1.00.
  if (expAt >= 0 && ip.size() > 1) {  // rounding reached 10
    ++exponent;
    decimalDigits(a / 10, decimals, ip, fp);
  }
  // No minus when all shown digits are zero: -0.001 under "0.00" is "0,00".
  bool negative = withSign && v < 0 && (!ip.isEmpty() || fp.count('0') != fp.size());

  // Integer part, filled from the right.
  int intEnd = pointAt >= 0 ? pointAt : mantEnd;
  int firstDigit = -1;
  for (int k = 0; k < intEnd; ++k) if (toks[k].kind == Tok::Digit) { firstDigit = k; break; }
  QString intOut;
  int pos = ip.size();
  int emitted = 0;
  auto putDigit = [&](QChar ch) {
    // Counts digits from the right, so a space goes in before the fourth, the seventh and so on.
    if (grouping && emitted > 0 && emitted % 3 == 0) intOut.prepend(' ');
    intOut.prepend(ch);
    ++emitted;
  };
  for (int k = intEnd - 1; k >= 0; --k) {
    const Tok &t = toks[k];
    if (t.kind == Tok::Digit) {
      // Digits are taken from the right end of ip. Once they run out, "0" prints a zero, "?" a
      // blank and "#" nothing, so 5 under "000" is "005".
      if (pos > 0) putDigit(ip[--pos]);
      else if (t.s == "0") putDigit('0');
      else if (t.s == "?") intOut.prepend(' ');
      // The leftmost placeholder takes all digits still left, which is how 12345 fits into "0".
      if (k == firstDigit) while (pos > 0) putDigit(ip[--pos]);
    } else if (t.kind == Tok::Lit) {
      if (firstDigit < 0 || k > firstDigit) intOut.prepend(t.s);
    } else if (t.kind == Tok::Percent) {
      if (k > firstDigit) intOut.prepend('%');
    }
  }
  QString prefix;
  // Literals and percent signs left of the first placeholder were passed over in the loop above
  // and are collected here in reading order.
  for (int k = 0; k < std::max(firstDigit, 0); ++k) {
    if (firstDigit < 0) break;
    if (toks[k].kind == Tok::Lit) prefix += toks[k].s;
    else if (toks[k].kind == Tok::Percent) prefix += '%';
  }
  if (firstDigit < 0) {  // no integer placeholders: all before the point is literal
    intOut.clear();
    for (int k = 0; k < intEnd; ++k)
      if (toks[k].kind == Tok::Lit) prefix += toks[k].s;
    if (pointAt < 0 && expAt < 0) {
      // no placeholders at all: digits nowhere (e.g. a pure text section)
    }
  }
  QString out = prefix + intOut;
  if (pointAt >= 0) {
    // Trailing zeros on "#" and "?" placeholders are not shown.
    std::vector<int> digitToks;
    for (int k = pointAt + 1; k < mantEnd; ++k) if (toks[k].kind == Tok::Digit) digitToks.push_back(k);
    // keep is the number of decimals left after trimming; a "0" placeholder stops the trimming.
    // 1.5 under "0.##" has decimals "50" and keeps one of them.
    int keep = decimals;
    while (keep > 0 && fp[keep - 1] == '0' && toks[digitToks[keep - 1]].s != "0") --keep;
    // The separator is written even when no decimal remains: 1 under "0.##" shows "1,".
    out += ',';
    int j = 0;
    for (int k = pointAt + 1; k < mantEnd; ++k) {
      const Tok &t = toks[k];
      if (t.kind == Tok::Digit) {
        if (j < keep) out += fp[j];
        else if (t.s == "?") out += ' ';
        ++j;
      } else if (t.kind == Tok::Lit) out += t.s;
      else if (t.kind == Tok::Percent) out += '%';
    }
  }
  if (expAt >= 0) {
    int expDigits = 0;
    QString after;
    // Only the placeholders directly after the exponent mark set the exponent's minimum width;
    // what follows them is a suffix.
    bool inDigits = true;
    for (size_t k = expAt + 1; k < toks.size(); ++k) {
      if (toks[k].kind == Tok::Digit && inDigits) ++expDigits;
      else {
        inDigits = false;
        if (toks[k].kind == Tok::Lit) after += toks[k].s;
        else if (toks[k].kind == Tok::Percent) after += '%';
      }
    }
    out += 'E';
    if (exponent < 0) out += '-';
    else if (toks[expAt].s == "+") out += '+';
    out += QString::number(std::abs(exponent)).rightJustified(std::max(expDigits, 1), '0');
    out += after;
  }
  // The minus goes in front of the literal prefix too.
  return negative ? '-' + out : out;
}

// An empty format counts as general, as does its Russian name.
bool isGeneral(const QString &s) {
  QString t = s.trimmed();
  return t.isEmpty() || t.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0 ||
         t.compare(QStringLiteral("Основной"), Qt::CaseInsensitive) == 0;
}

}  // namespace

double serialFromDate(const QDate &d) { return static_cast<double>(kEpoch.daysTo(d)); }
// Floor drops the time of day, also for serials below zero.
QDate dateFromSerial(double serial) { return kEpoch.addDays(static_cast<qint64>(std::floor(serial))); }

// Looks at the first section only. A pure time format such as "h:mm" counts as a date as well.
bool isDateFormat(const QString &format) {
  if (isGeneral(format)) return false;
  bool isDate, grouping;
  int scale;
  tokenize(sections(format).front(), nullptr, isDate, grouping, scale);
  return isDate;
}

QString formatNumber(double d, const QString &format, QString *colour) {
  if (colour) colour->clear();
  if (!std::isfinite(d)) return QStringLiteral("#NUM!");
  auto secs = sections(format);
  QString sec = secs[0];
  bool withSign = true;
  // The second section carries its own mark for negatives, so it gets the magnitude: -5 under
  // "0.00;(0.00)" is "(5,00)". An empty second section falls back to the first one, which keeps
  // the minus.
  if (d < 0 && secs.size() >= 2 && !secs[1].isEmpty()) { sec = secs[1]; withSign = false; }
  else if (d == 0 && secs.size() >= 3 && !secs[2].isEmpty()) sec = secs[2];
  bool isDate, grouping;
  int scale;
  QString tagless = sec;
  auto toks = tokenize(sec, colour, isDate, grouping, scale);
  // "[Red]General" and the like
  QString bare;
  for (const auto &t : toks) if (t.kind == Tok::Lit || t.kind == Tok::DatePart) bare += t.s;
  // With the colour tag gone, "General" comes out of the tokeniser as seven one-letter literals;
  // joined together they are recognised here.
  if (isGeneral(sec) || (toks.size() <= 7 && bare.compare(QLatin1String("general"), Qt::CaseInsensitive) == 0)) {
    QString g = generalNumberText(withSign ? d : std::fabs(d));
    return g;
  }
  if (isDate) {
    // Serials below 0 are days before 30.12.1899; outside the years 1 to
    // 9999 there is no date to show.
    if (d < -693593 || d >= 2958466) return QStringLiteral("#VALUE!");
    return renderDate(d, toks);
  }
  bool anyDigit = false;
  for (const auto &t : toks) if (t.kind == Tok::Digit) anyDigit = true;
  // Without digit placeholders the section is text: the literals are shown as they stand and "@"
  // stands for the number. A third section of "нет" in quotes thus prints that word for zero.
  if (!anyDigit) {
    QString out;
    bool text = false;
    for (const auto &t : toks) {
      if (t.kind == Tok::Lit) out += t.s;
      else if (t.kind == Tok::Text) { out += generalNumberText(d); text = true; }
    }
    if (!text && out.isEmpty()) return generalNumberText(d);
    return out;
  }
  return renderNumber(d, toks, grouping, scale, withSign);
}

// Only numbers and text use the format; logicals and errors have fixed texts. For text, a fourth
// section is the text section, and a single section applies only if it contains "@".
QString formatValue(const Value &v, const QString &format, QString *colour) {
  if (colour) colour->clear();
  switch (v.type) {
  case ValueType::Empty: return {};
  case ValueType::Number: return formatNumber(v.number, format, colour);
  case ValueType::Bool: return v.number != 0 ? QStringLiteral("ИСТИНА") : QStringLiteral("ЛОЖЬ");
  case ValueType::Error: return errorText(v.error);
  case ValueType::Text: {
    auto secs = sections(format);
    if (secs.size() < 4) {
      if (secs.size() == 1) {
        bool isDate, grouping; int scale;
        auto toks = tokenize(secs[0], colour, isDate, grouping, scale);
        bool hasText = false;
        for (const auto &t : toks) hasText |= t.kind == Tok::Text;
        // A number format such as "0.00" leaves text as it is, though a colour tag in it is still
        // reported.
        if (!hasText) return v.text;
        QString out;
        for (const auto &t : toks) {
          if (t.kind == Tok::Text) out += v.text;
          else if (t.kind == Tok::Lit) out += t.s;
        }
        return out;
      }
      return v.text;
    }
    bool isDate, grouping; int scale;
    // The fourth section replaces the text completely, so without an "@" only its literals appear.
    auto toks = tokenize(secs[3], colour, isDate, grouping, scale);
    QString out;
    for (const auto &t : toks) {
      if (t.kind == Tok::Text) out += v.text;
      else if (t.kind == Tok::Lit) out += t.s;
    }
    return out;
  }
  }
  return {};
}

// Leaves out untouched on failure, so a caller's default survives.
bool parseNumberText(const QString &text, double &out) {
  QString t = text.trimmed();
  if (t.isEmpty()) return false;
  for (QChar c : t)
    if (!(c.isDigit() || c == '.' || c == ',' || c == '-' || c == '+' || c == 'e' || c == 'E'))
      return false;
  // One separator at most, of either kind: "1,234.5" is refused, not guessed at.
  if (t.count(',') + t.count('.') > 1) return false;
  t.replace(',', '.');
  bool ok = false;
  double d = t.toDouble(&ok);
  if (!ok || !std::isfinite(d)) return false;
  out = d;
  return true;
}

bool parseDateText(const QString &text, double &out) {
  const QStringList parts = text.trimmed().split('.');
  if (parts.size() != 3) return false;
  bool ok1, ok2, ok3;
  int d = parts[0].toInt(&ok1), m = parts[1].toInt(&ok2), y = parts[2].toInt(&ok3);
  if (!ok1 || !ok2 || !ok3 || parts[0].size() > 2 || parts[1].size() > 2) return false;
  // Two-digit years below 30 fall in the 2000s and the others in the 1900s: 29 is 2029, 30 is
  // 1930.
  if (parts[2].size() == 2) y += y < 30 ? 2000 : 1900;
  else if (parts[2].size() != 4) return false;
  QDate date(y, m, d);
  // Refuses days the calendar lacks, such as 31.02.
  if (!date.isValid()) return false;
  out = serialFromDate(date);
  return true;
}

}  // namespace platform::sheet
