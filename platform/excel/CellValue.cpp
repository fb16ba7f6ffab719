/*
 * Turns a cell's value into a QVariant or into display text, and judges from a number format
 * whether a serial shows as a date, a time or both. displayText goes by the value's kind alone,
 * while formatNumber takes a bare number with its format and asks dateShape first, then tries a
 * plain digit pattern. Custom codes pass through codeLetters before they are examined, so quoted
 * words and colours are not mistaken for date letters or digits. Whatever matches no pattern ends
 * in generalNumber, which displayText uses too.
 */
#include "platform/excel/CellValue.h"

#include "platform/text/Dates.h"

#include <QRegularExpression>
#include <cmath>

namespace platform::excel {

QDateTime CellValue::dateTime() const {
  if (kind != Kind::Date) return {};
  return platform::text::dateTimeFromSerial(number);
}

QVariant CellValue::toVariant() const {
  switch (kind) {
  case Kind::Number: return number;
  case Kind::Text: return text;
  case Kind::Date: return dateTime();
  case Kind::Boolean: return number != 0;
  case Kind::Empty:
  case Kind::Error: break;
  }
  return {};
}

namespace {

// The zero test also catches negative zero, which would otherwise print as "-0". Fifteen
// significant digits hide binary rounding, so 0.1 + 0.2 gives "0,3"; a large value such as 1e20
// gives "1E+20".
QString generalNumber(double v) {
  if (!std::isfinite(v)) return QStringLiteral("#ЧИСЛО!");
  if (v == 0) return QStringLiteral("0");
  QString s = QString::number(v, 'g', 15);
  s.replace(QLatin1Char('e'), QLatin1Char('E'));
  s.replace(QLatin1Char('.'), QLatin1Char(','));
  return s;
}

// The first section of a code with quoted text, escapes and colour or
// condition brackets removed; elapsed-time brackets keep their letter.
QString codeLetters(const QString &code) {
  QString out;
  bool quoted = false;
  for (qsizetype i = 0; i < code.size(); ++i) {
    const QChar c = code.at(i);
    if (quoted) {
      if (c == QLatin1Char('"')) quoted = false;
      continue;
    }
    if (c == QLatin1Char('"')) { quoted = true; continue; }
    // Each of these marks takes the following character with it, so both are skipped; otherwise
    // the d in "0\d" would count as a day.
    if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) { ++i; continue; }
    if (c == QLatin1Char(';')) break;
    if (c == QLatin1Char('[')) {
      const qsizetype close = code.indexOf(QLatin1Char(']'), i);
      // An unclosed bracket ends the scan, and the letters gathered so far are the result.
      if (close < 0) break;
      const QString inner = code.mid(i + 1, close - i - 1).toLower();
      // Only a run of one repeated letter counts as elapsed time: "[hh]:mm" yields "hh:mm", while
      // "[Magenta]0" starts with m too but yields just "0".
      if (!inner.isEmpty() && (inner[0] == QLatin1Char('h') || inner[0] == QLatin1Char('m') || inner[0] == QLatin1Char('s')) &&
          inner.count(inner[0]) == inner.size())
        out += inner;
      i = close;
      continue;
    }
    out += c.toLower();
  }
  return out;
}

enum class DateShape { None, Date, DateTime, Time };

DateShape dateShape(int builtinId, const QString &code) {
  if (code.isEmpty()) {
    if (builtinId >= 14 && builtinId <= 17) return DateShape::Date;
    if (builtinId == 22) return DateShape::DateTime;
    if ((builtinId >= 18 && builtinId <= 21) || (builtinId >= 45 && builtinId <= 47)) return DateShape::Time;
    return DateShape::None;
  }
  const QString l = codeLetters(code);
  if (l == QLatin1String("general")) return DateShape::None;
  // The letter m is ambiguous: it means months unless an h or s is present, when it is taken for
  // minutes. So "mmm" is a date and "mm:ss" a time, while "dd.mm.yyyy h:mm" is both because d and
  // y decide the date part by themselves.
  const bool date = l.contains(QLatin1Char('d')) || l.contains(QLatin1Char('y')) ||
                    (l.contains(QLatin1Char('m')) && !l.contains(QLatin1Char('h')) && !l.contains(QLatin1Char('s')));
  const bool time = l.contains(QLatin1Char('h')) || l.contains(QLatin1Char('s'));
  if (date && time) return DateShape::DateTime;
  if (date) return DateShape::Date;
  if (time) return DateShape::Time;
  return DateShape::None;
}

// Expects bare digits, since a sign would be counted as a digit. A no-break space goes wherever a
// multiple of three digits remains: "1234567" gets one before the 2 and one before the 5.
QString groupThousands(const QString &digits) {
  QString out;
  const qsizetype n = digits.size();
  for (qsizetype i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) out += QChar(0x00A0);
    out += digits.at(i);
  }
  return out;
}

} // namespace

bool isDateFormat(int builtinId, const QString &code) {
  return dateShape(builtinId, code) != DateShape::None;
}

QString displayText(const CellValue &value) {
  switch (value.kind) {
  case CellValue::Kind::Empty: return {};
  case CellValue::Kind::Number: return generalNumber(value.number);
  case CellValue::Kind::Text:
  case CellValue::Kind::Error: return value.text;
  case CellValue::Kind::Boolean: return value.number != 0 ? QStringLiteral("ИСТИНА") : QStringLiteral("ЛОЖЬ");
  case CellValue::Kind::Date: {
    const QDateTime dt = value.dateTime();
    // A whole serial has no time part, so 45000 shows "15.03.2023" and 45000.5 shows "15.03.2023
    // 12:00".
    if (value.number == std::floor(value.number)) return dt.toString(QStringLiteral("dd.MM.yyyy"));
    return dt.toString(QStringLiteral("dd.MM.yyyy H:mm"));
  }
  }
  return {};
}

QString formatNumber(double number, int builtinId, const QString &code) {
  const QDateTime dt = platform::text::dateTimeFromSerial(number);
  switch (dateShape(builtinId, code)) {
  case DateShape::Date: return dt.toString(QStringLiteral("dd.MM.yyyy"));
  case DateShape::DateTime: return dt.toString(QStringLiteral("dd.MM.yyyy H:mm"));
  case DateShape::Time:
    return dt.toString(codeLetters(code).contains(QLatin1Char('s')) || code.isEmpty() ? QStringLiteral("H:mm:ss")
                                                                                      : QStringLiteral("H:mm"));
  case DateShape::None: break;
  }

  // Built-in plain formats: 1 "0", 2 "0.00", 3 "#,##0", 4 "#,##0.00", 9 "0%", 10 "0.00%".
  QString plain = code;
  if (plain.isEmpty()) {
    static const char *const builtins[] = {nullptr, "0", "0.00", "#,##0", "#,##0.00", nullptr, nullptr, nullptr,
                                           nullptr, "0%", "0.00%"};
    // The range test guards the array index, and the null entries are ids without a plain pattern.
    // For those the code stays empty, fails the match below and shows as General.
    if (builtinId > 0 && builtinId <= 10 && builtins[builtinId]) plain = QLatin1String(builtins[builtinId]);
  }
  // Group 1 is the integer part, group 2 the zeros that set the number of decimals, group 3 the
  // percent sign. "#,##0.00" splits into "#,##0" and "00", giving grouping and two decimals.
  static const QRegularExpression fixed(QStringLiteral("^([#0,]*0|#)(?:\\.(0+))?(%?)$"));
  const auto m = fixed.match(codeLetters(plain).remove(QLatin1Char(' ')));
  // Infinity and NaN must leave here, because the digit handling below would treat their names as
  // an integer part.
  if (!m.hasMatch() || !std::isfinite(number)) return generalNumber(number);
  const bool percent = !m.captured(3).isEmpty();
  const int decimals = int(m.captured(2).size());
  const double v = percent ? number * 100 : number;
  // The sign is dropped here and put back at the end, so grouping sees digits only. With "0.00%",
  // 0.125 becomes 12.5 and then "12,50%".
  QString s = QString::number(std::fabs(v), 'f', decimals);
  QString intPart = s.section(QLatin1Char('.'), 0, 0);
  const QString frac = s.section(QLatin1Char('.'), 1);
  if (m.captured(1).contains(QLatin1Char(','))) intPart = groupThousands(intPart);
  QString out = intPart;
  if (!frac.isEmpty()) out += QLatin1Char(',') + frac;
  // The minus is decided from the rounded digits, not from the value alone: -0.001 under "0.00"
  // shows "0,00", not "-0,00".
  const bool negative = v < 0 && out.contains(QRegularExpression(QStringLiteral("[1-9]")));
  return (negative ? QStringLiteral("-") : QString()) + out + (percent ? QStringLiteral("%") : QString());
}

} // namespace platform::excel
