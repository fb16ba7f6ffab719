// One cell of a workbook as the imports read it: the value (a variant of a
// number, text, date, truth value or error) and the text the cell shows.
#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace platform::excel {

struct CellValue {
  enum class Kind { Empty, Number, Text, Date, Boolean, Error };

  Kind kind = Kind::Empty;
  // Number; Date as a serial (days since 30.12.1899, the fraction the time);
  // Boolean as 0 or 1.
  double number = 0;
  // Text, or the error's code ("#N/A").
  QString text;

  static CellValue empty() { return {}; }
  static CellValue fromNumber(double v) { return {Kind::Number, v, {}}; }
  static CellValue fromText(const QString &t) { return {Kind::Text, 0, t}; }
  static CellValue fromDateSerial(double serial) { return {Kind::Date, serial, {}}; }
  static CellValue fromBool(bool b) { return {Kind::Boolean, b ? 1.0 : 0.0, {}}; }
  static CellValue fromError(const QString &code) { return {Kind::Error, 0, code}; }

  bool isEmpty() const { return kind == Kind::Empty; }
  QDateTime dateTime() const;  // invalid unless Date
  // QString, double, QDateTime, bool; an invalid QVariant for Empty and Error.
  QVariant toVariant() const;
  bool operator==(const CellValue &o) const = default;
};

// The text a Russian-language spreadsheet shows for a value in the General
// format: up to 15 significant digits, "," as the decimal separator, dates as
// "DD.MM.YYYY", truth values as "ИСТИНА"/"ЛОЖЬ".
QString displayText(const CellValue &value);

// The text a number shows under a format: `builtinId` is the spreadsheet's
// built-in format number (14 is a short date), used when `code` is empty.
// Date and time codes show a date or time, plain codes such as "0.00",
// "#,##0" or "0%" are applied, anything else shows as General.
QString formatNumber(double number, int builtinId, const QString &code);

// True for format codes that show a date or a time.
bool isDateFormat(int builtinId, const QString &code);

} // namespace platform::excel
