#pragma once
// A cell's value as the evaluator and the cells see it.

#include <QString>

namespace platform::sheet {

enum class ErrorCode : unsigned char { None = 0, Null, Div0, Value, Ref, Name, Num, NA, Circular };

QString errorText(ErrorCode e);
ErrorCode errorFromText(const QString &t);  // None when not an error text

enum class ValueType : unsigned char { Empty = 0, Number, Text, Bool, Error };

struct Value {
  ValueType type = ValueType::Empty;
  ErrorCode error = ErrorCode::None;
  double number = 0;
  QString text;

  static Value empty() { return {}; }
  static Value num(double d) { Value v; v.type = ValueType::Number; v.number = d; return v; }
  static Value str(const QString &s) { Value v; v.type = ValueType::Text; v.text = s; return v; }
  static Value boolean(bool b) { Value v; v.type = ValueType::Bool; v.number = b ? 1 : 0; return v; }
  static Value err(ErrorCode e) { Value v; v.type = ValueType::Error; v.error = e; return v; }

  bool isEmpty() const { return type == ValueType::Empty; }
  bool isNumber() const { return type == ValueType::Number; }
  bool isText() const { return type == ValueType::Text; }
  bool isBool() const { return type == ValueType::Bool; }
  bool isError() const { return type == ValueType::Error; }
  bool operator==(const Value &o) const {
    return type == o.type && error == o.error && number == o.number && text == o.text;
  }
};

// Numbers as the control shows them without a format: up to 15 significant
// digits, "," as the decimal separator.
QString generalNumberText(double d);

}  // namespace platform::sheet
