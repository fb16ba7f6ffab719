/*
 * Maps error codes to their texts and back through one table, and prints doubles in the general
 * form with a decimal comma.
 */
#include "platform/sheet/Value.h"

#include <cmath>

namespace platform::sheet {

namespace {
struct ErrName { ErrorCode code; const char *text; };
constexpr ErrName kErrors[] = {
    {ErrorCode::Null, "#NULL!"}, {ErrorCode::Div0, "#DIV/0!"}, {ErrorCode::Value, "#VALUE!"},
    {ErrorCode::Ref, "#REF!"},   {ErrorCode::Name, "#NAME?"},  {ErrorCode::Num, "#NUM!"},
    {ErrorCode::NA, "#N/A"},     {ErrorCode::Circular, "#CIRC!"},
};
}  // namespace

QString errorText(ErrorCode e) {
  for (const auto &x : kErrors)
    if (x.code == e) return QString::fromLatin1(x.text);
  return {};
}

ErrorCode errorFromText(const QString &t) {
  // Case is ignored, so "#n/a" is found too, but surrounding spaces are not trimmed.
  for (const auto &x : kErrors)
    if (t.compare(QLatin1String(x.text), Qt::CaseInsensitive) == 0) return x.code;
  return ErrorCode::None;
}

QString generalNumberText(double d) {
  if (d == 0) return QStringLiteral("0");
  if (!std::isfinite(d)) return QStringLiteral("#NUM!");
  // Fifteen significant digits hide binary noise: 0.1 + 0.2 prints 0,3.
  QString s = QString::number(d, 'g', 15);
  s.replace('e', 'E');
  s.replace('.', ',');
  return s;
}

}  // namespace platform::sheet
