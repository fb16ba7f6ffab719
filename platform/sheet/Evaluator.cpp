/*
 * Computes formulas over a workbook by walking the parsed tree. evaluateCell computes one stored
 * cell and evaluateAt a formula that is not stored; both go through eval, which returns either a
 * value or a reference still unread, and toScalar turns a reference into one value. Reading a cell
 * that waits for computation computes it first, so precedents are worked out on demand by
 * recursion. A cell's state guides this: 0 is up to date, 1 is to be computed, 2 is being
 * computed. Recursion past kMaxDepth is broken off by an exception, and evaluateCell then resumes
 * from the deep end.
 */
#include "platform/sheet/Evaluator.h"

#include <cmath>
#include <functional>

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>

#include "platform/sheet/NumberFormat.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/WorkbookData.h"

namespace platform::sheet {

namespace {
// Number of computeCell calls that may be nested before TooDeep is thrown.
constexpr int kMaxDepth = 400;
// Names the cell that was not started because the recursion was too deep; evaluateCell computes
// that one first.
struct TooDeep { int sheet, row, col; };

// Overflow and undefined results become the Num error, so no infinity or NaN is stored in a cell
// by way of this function.
Value numOrErr(double d) {
  if (!std::isfinite(d)) return Value::err(ErrorCode::Num);
  return Value::num(d);
}

// A text read as a number the way the office suites coerce it: a number
// ("12,5"), a percentage ("25%", "12,5 %"), a date ("05.03.2024") or an ISO
// date ("2024-03-05").
bool textNumber(const QString &text, double &out) {
  // Plain numbers and dates go first; the percent sign is tried after them, so "25%" is read as 25
  // and then becomes 0.25.
  if (parseNumberText(text, out) || parseDateText(text, out)) return true;
  const QString t = text.trimmed();
  if (t.endsWith('%') && parseNumberText(t.chopped(1), out)) {
    out /= 100;
    return true;
  }
  static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
  if (const auto m = iso.match(t); m.hasMatch()) {
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // The pattern lets "2024-02-30" through; the calendar check refuses it.
    if (!d.isValid()) return false;
    out = serialFromDate(d);
    return true;
  }
  return false;
}

// Number of a scalar; *err set for values that are not numbers.
bool toNumber(const Value &v, double &out, Value &err) {
  switch (v.type) {
  case ValueType::Empty: out = 0; return true;
  case ValueType::Number:
  case ValueType::Bool: out = v.number; return true;
  case ValueType::Error: err = v; return false;
  case ValueType::Text:
    if (textNumber(v.text, out)) return true;
    err = Value::err(ErrorCode::Value);
    return false;
  }
  return false;
}

QString toText(const Value &v) {
  switch (v.type) {
  case ValueType::Number: return generalNumberText(v.number);
  case ValueType::Text: return v.text;
  case ValueType::Bool: return v.number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
  case ValueType::Error: return errorText(v.error);
  default: return {};
  }
}

// Of the texts, just TRUE and FALSE in any case convert; the text "1" gives the Value error,
// although the number 1 is true.
bool toBool(const Value &v, bool &out, Value &err) {
  switch (v.type) {
  case ValueType::Empty: out = false; return true;
  case ValueType::Number:
  case ValueType::Bool: out = v.number != 0; return true;
  case ValueType::Error: err = v; return false;
  case ValueType::Text:
    if (v.text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0) { out = true; return true; }
    if (v.text.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0) { out = false; return true; }
    err = Value::err(ErrorCode::Value);
    return false;
  }
  return false;
}

// Class order for compareValues. Empty values are replaced there before ranking, and the
// comparison operators return errors before they compare.
int rank(const Value &v) {
  switch (v.type) {
  case ValueType::Text: return 1;
  case ValueType::Bool: return 2;
  default: return 0;
  }
}

// Ordering as the comparison operators see it: numbers < texts < logicals.
int compareValues(const Value &a, const Value &b) {
  Value x = a, y = b;
  // An empty value takes the type of the other side, so an empty cell equals "", 0 and FALSE
  // alike. If both are empty, the first becomes 0 and then so does the second.
  if (x.isEmpty()) x = y.isText() ? Value::str({}) : y.isBool() ? Value::boolean(false) : Value::num(0);
  if (y.isEmpty()) y = x.isText() ? Value::str({}) : x.isBool() ? Value::boolean(false) : Value::num(0);
  int ra = rank(x), rb = rank(y);
  if (ra != rb) return ra < rb ? -1 : 1;
  if (ra == 1) {
    int c = x.text.compare(y.text, Qt::CaseInsensitive);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  return x.number < y.number ? -1 : x.number > y.number ? 1 : 0;
}

// Cuts binary noise by going through 15 significant digits: 1.005 * 100 is 100.49999999999999 as a
// double and becomes 100.5.
double round15(double d) { return QString::number(d, 'g', 15).toDouble(); }

// Rounds the magnitude and puts the sign back, so up means away from zero and down towards it;
// -2.5 to 0 digits gives -3 in mode 0. Negative digits round left of the point: 1234 with -2 is
// scaled to 12.34, becomes 12 and returns as 1200.
double roundTo(double x, double digits, int mode) {  // mode 0 half away, 1 up, -1 down
  double p = std::pow(10.0, std::trunc(digits));
  double a = round15(std::fabs(x) * p);
  double r = mode == 0 ? std::floor(a + 0.5) : mode > 0 ? std::ceil(a) : std::floor(a);
  r /= p;
  return x < 0 ? -r : r;
}

// COUNTIF/SUMIF criteria
struct Criterion {
  QString op;  // "=", "<>", "<", ">", "<=", ">="
  Value operand;
  QRegularExpression pattern;
  bool wildcard = false;

  // Splits the criterion into operator and operand: ">=10" becomes ">=" and the number 10, a bare
  // "10" means "=". An empty criterion turns into the empty text, which matches blank cells.
  explicit Criterion(const Value &c) {
    op = QStringLiteral("=");
    if (!c.isText()) { operand = c.isEmpty() ? Value::str({}) : c; return; }
    QString t = c.text;
    // The two-character operators come first; otherwise "<=5" would be taken as "<" with the
    // operand "=5".
    for (const char *o : {"<=", ">=", "<>", "<", ">", "="}) {
      if (t.startsWith(QLatin1String(o))) { op = QLatin1String(o); t = t.mid(int(strlen(o))); break; }
    }
    double d;
    if (textNumber(t, d)) { operand = Value::num(d); return; }
    operand = Value::str(t);
    if ((op == "=" || op == "<>") && (t.contains('*') || t.contains('?'))) {
      QString rx;
      for (int i = 0; i < t.size(); ++i) {
        // A tilde makes the next character literal, so "~*" looks for an asterisk.
        if (t[i] == '~' && i + 1 < t.size()) rx += QRegularExpression::escape(QString(t[++i]));
        else if (t[i] == '*') rx += QStringLiteral(".*");
        else if (t[i] == '?') rx += '.';
        else rx += QRegularExpression::escape(QString(t[i]));
      }
      // Anchored, so the whole text has to match: "C*" accepts "C105" but not "AC1".
      pattern = QRegularExpression(QRegularExpression::anchoredPattern(rx),
                                   QRegularExpression::CaseInsensitiveOption);
      wildcard = true;
    }
  }
  bool matches(const Value &v) const {
    if (wildcard) {
      // Wildcards match texts alone: the number 105 fails "1*" and therefore satisfies "<>1*".
      bool m = v.isText() && pattern.match(v.text).hasMatch();
      return op == "=" ? m : !m;
    }
    if (operand.isText() && operand.text.isEmpty() && op == "=") return v.isEmpty() || (v.isText() && v.text.isEmpty());
    // Against a number, a cell that holds something else satisfies "<>" and no other operator;
    // text is not converted here.
    if (operand.isNumber() && !(v.isNumber())) {
      if (op == "<>") return true;
      return false;
    }
    if (operand.isText() && !v.isText()) return op == "<>";
    int c = compareValues(v, operand);
    if (op == "=") return c == 0;
    if (op == "<>") return c != 0;
    if (op == "<") return c < 0;
    if (op == ">") return c > 0;
    if (op == "<=") return c <= 0;
    return c >= 0;
  }
};

}  // namespace

// What eval returns: a value in `v`, or, when `range` is set, a rectangle on a sheet whose cells
// have not been read. Keeping references unread lets functions such as SUMIF and ROW work on the
// area itself.
struct Evaluator::Result {
  Value v;
  bool range = false;
  int sheet = 0;
  Rect rect;
};

// A reference without a sheet name means the formula's own sheet. Callers take a result below 1 as
// a missing sheet.
int Evaluator::refSheet(const FormulaNode &n, const Ctx &ctx) const {
  if (n.sheet.isEmpty()) return ctx.sheet;
  return wb_.sheetIndex(n.sheet);
}

// Calls f(value, row, col) row by row for the cells that are stored and not empty, computing
// waiting formulas on the way. The range is clipped to the stored rows and to each row's own
// length, so a reference to a whole column costs no more than the rows in use.
template <class F> void Evaluator::forEachInRange(int sheet, int r1, int c1, int r2, int c2, F &&f) {
  const Worksheet &ws = wb_.sheetData(sheet);
  int rEnd = std::min(r2, int(ws.rows.size()));
  for (int r = r1; r <= rEnd; ++r) {
    int cEnd = std::min(c2, int(wb_.sheetData(sheet).rows[r - 1].cells.size()));
    for (int c = c1; c <= cEnd; ++c) {
      const Cell &cell = wb_.sheetData(sheet).rows[r - 1].cells[c - 1];
      if (cell.formula && cell.state != 0) {
        Value v = cellValue(sheet, r, c);
        f(v, r, c);
      } else if (!cell.value.isEmpty()) {
        f(cell.value, r, c);
      }
    }
  }
}

// Current value of a cell, computed first if it is waiting; a position outside the stored cells is
// empty.
Value Evaluator::cellValue(int sheet, int row, int col) {
  Worksheet &ws = wb_.sheetData(sheet);
  if (row < 1 || row > int(ws.rows.size())) return {};
  auto &cells = ws.rows[row - 1].cells;
  if (col < 1 || col > int(cells.size())) return {};
  Cell &c = cells[col - 1];
  if (c.formula) {
    // Meeting a cell that is still being computed means it depends on itself. With A1 as =B1 and
    // B1 as =A1, computing A1 leads to B1, which finds A1 in state 2 and gets the Circular error.
    if (c.state == 2) return Value::err(ErrorCode::Circular);
    if (c.state == 1) computeCell(sheet, row, col);
  }
  return ws.rows[row - 1].cells[col - 1].value;
}

void Evaluator::computeCell(int sheet, int row, int col) {
  // Thrown before the state is touched, so the cell still counts as waiting and can be computed
  // later.
  if (depth_ >= kMaxDepth) throw TooDeep{sheet, row, col};
  Worksheet &ws = wb_.sheetData(sheet);
  Cell *c = &ws.rows[row - 1].cells[col - 1];
  // The copied pointer keeps the formula alive while its tree is being walked.
  std::shared_ptr<const Formula> f = c->formula;
  if (f->isForeign()) {
    // Not ours to compute: the file's result stands.
    if (c->value.isEmpty()) c->value = Value::err(ErrorCode::Name);
    c->state = 0;
    return;
  }
  c->state = 2;
  ++depth_;
  Value v;
  try {
    Ctx ctx{sheet, row, col};
    v = toScalar(eval(f->root(), ctx), ctx);
  } catch (...) {
    // While TooDeep unwinds, each cell on the way goes back to waiting. Left in state 2, it would
    // look like a cycle at the next attempt.
    --depth_;
    wb_.sheetData(sheet).rows[row - 1].cells[col - 1].state = 1;
    throw;
  }
  --depth_;
  // A formula that refers to an empty cell yields 0, so =A1 with A1 empty stores 0.
  if (v.isEmpty()) v = Value::num(0);
  // the row vector may not move during evaluation (nothing is written), but look it up again
  Cell &cc = wb_.sheetData(sheet).rows[row - 1].cells[col - 1];
  cc.value = v;
  cc.state = 0;
}

// Computes a cell whose chain of precedents may be longer than the recursion allows, keeping the
// unfinished cells in a list instead of on the call stack. If A1 needs A2 and so on to A1000, the
// first attempt stops at A401 and the second, from there, at A801; A801 then completes, after it
// A401 and at last A1, each finding its precedents ready.
void Evaluator::evaluateCell(int sheet, int row, int col) {
  std::vector<std::tuple<int, int, int>> pending{{sheet, row, col}};
  while (!pending.empty()) {
    auto [s, r, c] = pending.back();
    const Cell *cell = wb_.sheetData(s).cell(r, c);
    // A listed cell may have been computed meanwhile as a precedent of another, or may hold no
    // formula at all.
    if (!cell || !cell->formula || cell->state == 0) { pending.pop_back(); continue; }
    try {
      depth_ = 0;
      computeCell(s, r, c);
      pending.pop_back();
    } catch (const TooDeep &t) {
      // Evaluate the deepest cell first, then come back; a cell already
      // waiting here is part of a cycle.
      std::tuple<int, int, int> next{t.sheet, t.row, t.col};
      if (std::find(pending.begin(), pending.end(), next) != pending.end()) {
        // State 0 ends the cycle: the cells that wait for this one now read the error as a
        // finished value.
        Cell &cc = wb_.sheetData(t.sheet).cellForWrite(t.row, t.col);
        cc.value = Value::err(ErrorCode::Circular);
        cc.state = 0;
      } else {
        pending.push_back(next);
      }
    }
  }
  depth_ = 0;
}

// Value of a formula as if it stood at the given position; the result is returned and not stored
// there. Waiting cells in the areas it refers to are computed first, each through evaluateCell,
// which copes with long chains.
Value Evaluator::evaluateAt(const Formula &f, int sheet, int row, int col) {
  Ctx ctx{sheet, row, col};
  // make sure dirty precedents are computed without deep recursion
  for (const auto &a : f.areas()) {
    int s = a.sheet.isEmpty() ? sheet : wb_.sheetIndex(a.sheet);
    // A missing sheet is passed over here; eval reports it as the Ref error.
    if (s < 1) continue;
    Worksheet &ws = wb_.sheetData(s);
    int rEnd = std::min(a.rect.r2, int(ws.rows.size()));
    for (int r = a.rect.r1; r <= rEnd; ++r) {
      int cEnd = std::min(a.rect.c2, int(ws.rows[r - 1].cells.size()));
      for (int c = a.rect.c1; c <= cEnd; ++c)
        if (ws.rows[r - 1].cells[c - 1].formula && ws.rows[r - 1].cells[c - 1].state == 1)
          evaluateCell(s, r, c);
    }
  }
  depth_ = 0;
  try {
    Value v = toScalar(eval(f.root(), ctx), ctx);
    return v.isEmpty() ? Value::num(0) : v;
  } catch (const TooDeep &) {
    depth_ = 0;
    // There is no list to resume from here, so a recursion that is still too deep ends as an
    // error.
    return Value::err(ErrorCode::Circular);
  }
}

// Reduces a result to one value. In C5, =A1:A10 reads A5, the cell in the formula's own row; in
// C12 the same formula gives the Value error, and so does a block such as A1:B10 from any
// position.
Value Evaluator::toScalar(const Result &r, const Ctx &ctx) {
  if (!r.range) return r.v;
  const Rect &x = r.rect;
  if (x.r1 == x.r2 && x.c1 == x.c2) return cellValue(r.sheet, x.r1, x.c1);
  // implicit intersection with the formula's own row or column
  if (x.c1 == x.c2 && ctx.row >= x.r1 && ctx.row <= x.r2) return cellValue(r.sheet, ctx.row, x.c1);
  if (x.r1 == x.r2 && ctx.col >= x.c1 && ctx.col <= x.c2) return cellValue(r.sheet, x.r1, ctx.col);
  return Value::err(ErrorCode::Value);
}

Value Evaluator::scalar(const FormulaNode &n, Ctx &ctx) { return toScalar(eval(n, ctx), ctx); }

// Evaluates one node. Cell and Range nodes return their rectangle unread; operators ask for
// scalars, and function calls decide for each argument which of the two they need.
Evaluator::Result Evaluator::eval(const FormulaNode &n, Ctx &ctx) {
  Result res;
  switch (n.kind) {
  case FormulaNode::Number: res.v = Value::num(n.number); return res;
  case FormulaNode::String: res.v = Value::str(n.text); return res;
  case FormulaNode::Bool: res.v = Value::boolean(n.number != 0); return res;
  case FormulaNode::Error: res.v = Value::err(n.error); return res;
  case FormulaNode::Paren: return eval(n.args[0], ctx);
  case FormulaNode::Cell:
  case FormulaNode::Range: {
    int s = refSheet(n, ctx);
    if (s < 1) { res.v = Value::err(ErrorCode::Ref); return res; }
    res.range = true;
    res.sheet = s;
    // A single cell is handled as a range whose two corners are the same.
    const RefPart &b = n.kind == FormulaNode::Range ? n.b : n.a;
    res.rect = {n.a.row, n.a.col, b.row, b.col};
    return res;
  }
  case FormulaNode::Name: {
    QString def = wb_.DefinedName(n.text);
    // The depth limit ends names that are defined through each other. It travels in a copy of the
    // context, so names used side by side do not add up, and the sheet and position remain those
    // of the formula.
    if (def.isEmpty() || ctx.nameDepth > 16) { res.v = Value::err(ErrorCode::Name); return res; }
    auto f = Formula::parse(def);
    if (!f) { res.v = Value::err(ErrorCode::Name); return res; }
    Ctx inner = ctx;
    ++inner.nameDepth;
    return eval(f->root(), inner);
  }
  case FormulaNode::Unary: {
    Value a = scalar(n.args[0], ctx);
    double d; Value err;
    if (!toNumber(a, d, err)) { res.v = err; return res; }
    // A unary plus also passes through toNumber, so it turns a numeric text into a number.
    res.v = Value::num(n.op == '-' ? -d : d);
    return res;
  }
  case FormulaNode::Percent: {
    Value a = scalar(n.args[0], ctx);
    double d; Value err;
    if (!toNumber(a, d, err)) { res.v = err; return res; }
    res.v = Value::num(d / 100);
    return res;
  }
  case FormulaNode::Binary: {
    Value a = scalar(n.args[0], ctx);
    Value b = scalar(n.args[1], ctx);
    // The letters stand for the two-character operators: L is <=, G is >= and N is <>.
    char16_t op = n.op.unicode();
    if (op == '&') {
      if (a.isError()) { res.v = a; return res; }
      if (b.isError()) { res.v = b; return res; }
      res.v = Value::str(toText(a) + toText(b));
      return res;
    }
    if (op == '=' || op == '<' || op == '>' || op == 'L' || op == 'G' || op == 'N') {
      if (a.isError()) { res.v = a; return res; }
      if (b.isError()) { res.v = b; return res; }
      int c = compareValues(a, b);
      bool r = op == '=' ? c == 0 : op == '<' ? c < 0 : op == '>' ? c > 0
             : op == 'L' ? c <= 0 : op == 'G' ? c >= 0 : c != 0;
      res.v = Value::boolean(r);
      return res;
    }
    double x, y; Value err;
    // The left operand is converted first, so if both sides fail its error is the one returned.
    if (!toNumber(a, x, err) || !toNumber(b, y, err)) { res.v = err; return res; }
    switch (op) {
    case '+': res.v = numOrErr(x + y); break;
    case '-': res.v = numOrErr(x - y); break;
    case '*': res.v = numOrErr(x * y); break;
    // Tested before dividing, because numOrErr would report the infinity as Num instead of Div0.
    case '/': res.v = y == 0 ? Value::err(ErrorCode::Div0) : numOrErr(x / y); break;
    case '^': res.v = numOrErr(std::pow(x, y)); break;
    default: res.v = Value::err(ErrorCode::Value);
    }
    return res;
  }
  case FormulaNode::Call: res.v = call(n, ctx); return res;
  }
  return res;
}

// Calls f(value, fromReference) for every value of args[from..]; cells of a
// reference that are empty are skipped. Stops at the first error when f returns false.
template <class F>
bool Evaluator::forEachArgValue(const FormulaArgs &args, size_t from, Ctx &ctx,
                                Value &err, F &&f) {
  for (size_t k = from; k < args.size(); ++k) {
    Result r = eval(args[k], ctx);
    if (r.range) {
      // forEachInRange cannot be stopped halfway, so after a refusal the remaining cells are still
      // visited but ignored.
      bool ok = true;
      forEachInRange(r.sheet, r.rect.r1, r.rect.c1, r.rect.r2, r.rect.c2,
                     [&](const Value &v, int, int) {
                       if (!ok) return;
                       if (!f(v, true)) { ok = false; err = v.isError() ? v : err; }
                     });
      if (!ok) return false;
    } else {
      if (!f(r.v, false)) { if (r.v.isError()) err = r.v; return false; }
    }
  }
  return true;
}

namespace {
// Starts at 1 because 0 is what the table lookup in call returns for an unknown name.
enum Fn {
  SUM = 1, PRODUCT, ROUND, ROUNDUP, ROUNDDOWN, IF, AND, OR, NOT, ABS, INT, MOD, MIN, MAX,
  AVERAGE, COUNT, COUNTA, COUNTIF, SUMIF, ADDRESS, CONCATENATE, LEFT, RIGHT, MID, LEN, TRIM,
  UPPER, LOWER, TEXT, VALUE, DATE, YEAR, MONTH, DAY, TODAY, NOW, ISBLANK, ISNUMBER, ISTEXT,
  ISERROR, IFERROR, ROW, COLUMN, TRUEF, FALSEF
};

// One table serves knowsFunction and call, so both agree on which names exist. The keys are upper
// case and the lookup is case-sensitive. A new function needs an entry here and a branch in call.
const QHash<QString, int> &functionTable() {
  static const QHash<QString, int> kFns = {
      {"SUM", SUM}, {"PRODUCT", PRODUCT}, {"ROUND", ROUND}, {"ROUNDUP", ROUNDUP},
      {"ROUNDDOWN", ROUNDDOWN}, {"IF", IF}, {"AND", AND}, {"OR", OR}, {"NOT", NOT},
      {"ABS", ABS}, {"INT", INT}, {"MOD", MOD}, {"MIN", MIN}, {"MAX", MAX},
      {"AVERAGE", AVERAGE}, {"COUNT", COUNT}, {"COUNTA", COUNTA}, {"COUNTIF", COUNTIF},
      {"SUMIF", SUMIF}, {"ADDRESS", ADDRESS}, {"CONCATENATE", CONCATENATE}, {"LEFT", LEFT},
      {"RIGHT", RIGHT}, {"MID", MID}, {"LEN", LEN}, {"TRIM", TRIM}, {"UPPER", UPPER},
      {"LOWER", LOWER}, {"TEXT", TEXT}, {"VALUE", VALUE}, {"DATE", DATE}, {"YEAR", YEAR},
      {"MONTH", MONTH}, {"DAY", DAY}, {"TODAY", TODAY}, {"NOW", NOW}, {"ISBLANK", ISBLANK},
      {"ISNUMBER", ISNUMBER}, {"ISTEXT", ISTEXT}, {"ISERROR", ISERROR}, {"IFERROR", IFERROR},
      {"ROW", ROW}, {"COLUMN", COLUMN}, {"TRUE", TRUEF}, {"FALSE", FALSEF}};
  return kFns;
}
}  // namespace

bool Evaluator::knowsFunction(const QString &name) { return functionTable().contains(name); }

// Carries out a function call. Arguments arrive as unevaluated nodes and each branch evaluates
// those it needs, which is what lets IF and IFERROR leave one alone. The helpers `num` and `text`
// return false on failure and put the cause in `err`, which the branch then returns.
Value Evaluator::call(const FormulaNode &n, Ctx &ctx) {
  const QHash<QString, int> &kFns = functionTable();
  const int fn = kFns.value(n.text, 0);
  if (!fn) return Value::err(ErrorCode::Name);
  const auto &args = n.args;
  const size_t argc = args.size();
  auto need = [&](size_t lo, size_t hi) { return argc >= lo && argc <= hi; };
  Value err;
  auto num = [&](size_t k, double &out) { return toNumber(scalar(args[k], ctx), out, err); };
  auto text = [&](size_t k, QString &out) {
    Value v = scalar(args[k], ctx);
    if (v.isError()) { err = v; return false; }
    out = toText(v);
    return true;
  };
  const Value bad = Value::err(ErrorCode::Value);

  switch (fn) {
  case SUM:
  case PRODUCT:
  case MIN:
  case MAX:
  case AVERAGE:
  case COUNT: {
    // One pass gathers product or sum, extreme and count; the switch after it picks the result for
    // the function at hand.
    double acc = fn == PRODUCT ? 1 : 0;
    double best = 0;
    int count = 0;
    bool ok = forEachArgValue(args, 0, ctx, err, [&](const Value &v, bool fromRef) {
      double d;
      // COUNT passes over errors, the other functions here stop at the first.
      if (v.isError()) { if (fn == COUNT) return true; err = v; return false; }
      // Cells contribute just when they hold real numbers, while values written as arguments are
      // converted: the text "5" in a cell adds nothing to a SUM, but SUM("5") is 5.
      if (fromRef) {
        if (!v.isNumber()) return true;
        d = v.number;
      } else {
        Value e;
        if (!toNumber(v, d, e)) {
          if (fn == COUNT) return true;
          err = e;
          return false;
        }
      }
      if (fn == PRODUCT) acc *= d; else acc += d;
      // The first number sets `best`; starting from 0 instead would make MAX(-3,-7) come out as 0.
      if (count == 0 || (fn == MIN && d < best) || (fn == MAX && d > best)) best = d;
      ++count;
      return true;
    });
    if (!ok) return err.isError() ? err : bad;
    switch (fn) {
    case SUM: return numOrErr(acc);
    // Without any number the result is 0, not the starting value 1.
    case PRODUCT: return numOrErr(count ? acc : 0);
    case MIN:
    case MAX: return Value::num(count ? best : 0);
    case AVERAGE: return count ? numOrErr(acc / count) : Value::err(ErrorCode::Div0);
    default: return Value::num(count);
    }
  }
  case COUNTA: {
    int count = 0;
    Value e;
    // Errors are counted like other contents, so the callback never stops the walk.
    forEachArgValue(args, 0, ctx, e, [&](const Value &v, bool) { if (!v.isEmpty()) ++count; return true; });
    return Value::num(count);
  }
  case ROUND:
  case ROUNDUP:
  case ROUNDDOWN: {
    if (!need(1, 2)) return bad;
    double x, digits = 0;
    if (!num(0, x) || (argc > 1 && !num(1, digits))) return err;
    return numOrErr(roundTo(x, digits, fn == ROUND ? 0 : fn == ROUNDUP ? 1 : -1));
  }
  case IF: {
    if (!need(1, 3)) return bad;
    bool c;
    if (!toBool(scalar(args[0], ctx), c, err)) return err;
    // Just the chosen branch is evaluated: IF(A1=0,0,1/A1) gives no Div0 when A1 is 0. A branch
    // left out of the call yields TRUE or FALSE.
    if (c) return argc > 1 ? scalar(args[1], ctx) : Value::boolean(true);
    return argc > 2 ? scalar(args[2], ctx) : Value::boolean(false);
  }
  case AND:
  case OR: {
    if (argc < 1) return bad;
    // `acc` starts as the neutral value, TRUE for AND and FALSE for OR; `any` tells whether a
    // usable value was seen at all. The walk does not stop once the answer is settled, so
    // AND(FALSE,1/0) still returns the error.
    bool acc = fn == AND, any = false;
    bool ok = forEachArgValue(args, 0, ctx, err, [&](const Value &v, bool fromRef) {
      if (v.isError()) { err = v; return false; }
      if (fromRef && !(v.isNumber() || v.isBool())) return true;
      bool b;
      Value e;
      if (!toBool(v, b, e)) { err = e; return false; }
      any = true;
      acc = fn == AND ? (acc && b) : (acc || b);
      return true;
    });
    if (!ok) return err;
    if (!any) return bad;
    return Value::boolean(acc);
  }
  case NOT: {
    if (!need(1, 1)) return bad;
    bool b;
    if (!toBool(scalar(args[0], ctx), b, err)) return err;
    return Value::boolean(!b);
  }
  case ABS:
  case INT: {
    if (!need(1, 1)) return bad;
    double x;
    if (!num(0, x)) return err;
    // floor rounds towards minus infinity, so INT(-2.5) is -3.
    return Value::num(fn == ABS ? std::fabs(x) : std::floor(x));
  }
  case MOD: {
    if (!need(2, 2)) return bad;
    double a, b;
    if (!num(0, a) || !num(1, b)) return err;
    if (b == 0) return Value::err(ErrorCode::Div0);
    // The result takes the divisor's sign: MOD(-7,3) is -7 - 3 * -3 = 2, where fmod would give -1.
    return numOrErr(a - b * std::floor(a / b));
  }
  case COUNTIF:
  case SUMIF: {
    if (!(fn == COUNTIF ? need(2, 2) : need(2, 3))) return bad;
    // A reference that leads nowhere (a missing sheet) is its error.
    Result range = eval(args[0], ctx);
    if (!range.range) return range.v.isError() ? range.v : bad;
    Criterion crit(scalar(args[1], ctx));
    // Without a third argument the tested cells are themselves added up.
    Result sumRange = range;
    if (argc > 2) {
      sumRange = eval(args[2], ctx);
      if (!sumRange.range) return sumRange.v.isError() ? sumRange.v : bad;
    }
    double sum = 0;
    int count = 0;
    const Rect &x = range.rect;
    // Criteria such as "" or "<>5" also match blank cells, which forEachInRange leaves out. For
    // these the rectangle is walked position by position, down to the workbook's last row at most.
    const bool emptyMatches = crit.matches(Value());
    if (emptyMatches) {
      for (int r = x.r1; r <= std::min(x.r2, wb_.MaxRow()); ++r)
        for (int c = x.c1; c <= x.c2; ++c) {
          if (!crit.matches(cellValue(range.sheet, r, c))) continue;
          ++count;
          // Only the top left corner of the sum range matters; its size is ignored. In
          // SUMIF(A1:A10,">5",C1) a match in A4 adds C4.
          Value sv = cellValue(sumRange.sheet, sumRange.rect.r1 + r - x.r1, sumRange.rect.c1 + c - x.c1);
          if (sv.isNumber()) sum += sv.number;
        }
    } else {
      forEachInRange(range.sheet, x.r1, x.c1, x.r2, x.c2, [&](const Value &v, int r, int c) {
        if (!crit.matches(v)) return;
        ++count;
        Value sv = cellValue(sumRange.sheet, sumRange.rect.r1 + r - x.r1, sumRange.rect.c1 + c - x.c1);
        if (sv.isNumber()) sum += sv.number;
      });
    }
    return fn == COUNTIF ? Value::num(count) : numOrErr(sum);
  }
  case ADDRESS: {
    if (!need(2, 5)) return bad;
    double r, c, absNum = 1, a1 = 1;
    if (!num(0, r) || !num(1, c) || (argc > 2 && !num(2, absNum)) || (argc > 3 && !num(3, a1))) return err;
    int ri = int(r), ci = int(c), an = int(absNum);
    if (ri < 1 || ci < 1 || ri > kMaxRows || ci > kMaxCols || an < 1 || an > 4) return bad;
    QString out;
    // The third argument fixes both parts for 1, the row for 2, the column for 3 and neither for
    // 4. ADDRESS(5,3,2) gives "C$5", and with 0 as the fourth argument "R5C[3]".
    if (a1 != 0) {
      out = cellName(ri, ci, an == 1 || an == 2, an == 1 || an == 3);
    } else {
      out = (an == 1 || an == 2) ? QStringLiteral("R%1").arg(ri) : QStringLiteral("R[%1]").arg(ri);
      out += (an == 1 || an == 3) ? QStringLiteral("C%1").arg(ci) : QStringLiteral("C[%1]").arg(ci);
    }
    if (argc > 4) {
      QString s;
      if (!text(4, s)) return err;
      out = (s.isEmpty() ? QStringLiteral("!") : sheetPrefix(s)) + out;
    }
    return Value::str(out);
  }
  case CONCATENATE: {
    QString out;
    for (size_t k = 0; k < argc; ++k) {
      QString s;
      if (!text(k, s)) return err;
      out += s;
    }
    return Value::str(out);
  }
  case LEFT:
  case RIGHT: {
    if (!need(1, 2)) return bad;
    QString s;
    double cnt = 1;
    if (!text(0, s) || (argc > 1 && !num(1, cnt))) return err;
    if (cnt < 0) return bad;
    return Value::str(fn == LEFT ? s.left(int(cnt)) : s.right(int(cnt)));
  }
  case MID: {
    if (!need(3, 3)) return bad;
    QString s;
    double start, cnt;
    if (!text(0, s) || !num(1, start) || !num(2, cnt)) return err;
    if (start < 1 || cnt < 0) return bad;
    // Positions count from 1 in the formula and from 0 in QString: MID("C105",2,3) takes mid(1,
    // 3), "105".
    return Value::str(s.mid(int(start) - 1, int(cnt)));
  }
  case LEN: {
    if (!need(1, 1)) return bad;
    QString s;
    if (!text(0, s)) return err;
    return Value::num(s.size());
  }
  case TRIM:
  case UPPER:
  case LOWER: {
    if (!need(1, 1)) return bad;
    QString s;
    if (!text(0, s)) return err;
    if (fn == UPPER) return Value::str(s.toUpper());
    if (fn == LOWER) return Value::str(s.toLower());
    QString out;
    // Dropping the empty parts removes outer spaces and shrinks inner runs to one: "  a   b "
    // becomes "a b".
    for (const QString &w : s.split(' ', Qt::SkipEmptyParts)) out += (out.isEmpty() ? "" : " ") + w;
    return Value::str(out);
  }
  case TEXT: {
    if (!need(2, 2)) return bad;
    Value v = scalar(args[0], ctx);
    if (v.isError()) return v;
    QString f;
    if (!text(1, f)) return err;
    double d;
    // A text that reads as a number or date is formatted as that number.
    if (v.isText() && textNumber(v.text, d)) v = Value::num(d);
    return Value::str(formatValue(v, f));
  }
  case VALUE: {
    if (!need(1, 1)) return bad;
    Value v = scalar(args[0], ctx);
    // Logicals are refused further down, although toNumber would accept them.
    if (v.isError() || v.isNumber()) return v;
    double d;
    if (v.isEmpty()) return Value::num(0);
    if (v.isText() && textNumber(v.text, d)) return Value::num(d);
    return bad;
  }
  case DATE: {
    if (!need(3, 3)) return bad;
    double y, m, d;
    if (!num(0, y) || !num(1, m) || !num(2, d)) return err;
    // Years 0 to 99 are 1900 to 1999; from 100 on the year itself, so dates
    // before 1900 have serials below 0.
    if (y < 0 || y >= 10000 || std::fabs(m) > 120000 || std::fabs(d) > 1e7) return Value::err(ErrorCode::Num);
    int yi = int(y);
    if (yi < 100) yi += 1900;
    // Counting from 1 January lets months and days outside the usual range carry over:
    // DATE(2024,14,0) goes to 1 February 2025 and back one day, to 31 January 2025.
    const QDate res = QDate(yi, 1, 1).addMonths(int(m) - 1).addDays(qint64(d) - 1);
    if (!res.isValid() || res.year() < 1 || res.year() > 9999) return Value::err(ErrorCode::Num);
    return Value::num(serialFromDate(res));
  }
  case YEAR:
  case MONTH:
  case DAY: {
    if (!need(1, 1)) return bad;
    double s;
    if (!num(0, s)) return err;
    // Serials below 0 are the days before 30.12.1899.
    const QDate dt = std::fabs(s) < 3e6 ? dateFromSerial(s) : QDate();
    if (!dt.isValid() || dt.year() < 1 || dt.year() > 9999) return Value::err(ErrorCode::Num);
    return Value::num(fn == YEAR ? dt.year() : fn == MONTH ? dt.month() : dt.day());
  }
  case TODAY:
    return Value::num(serialFromDate(QDate::currentDate()));
  case NOW: {
    QDateTime now = QDateTime::currentDateTime();
    // The time is the fraction of a day, so noon adds 0.5.
    return Value::num(serialFromDate(now.date()) + now.time().msecsSinceStartOfDay() / 86400000.0);
  }
  case ISBLANK:
  case ISNUMBER:
  case ISTEXT:
  case ISERROR: {
    if (!need(1, 1)) return bad;
    // An error is examined here like any other value and not passed on.
    Value v = scalar(args[0], ctx);
    switch (fn) {
    case ISBLANK: return Value::boolean(v.isEmpty());
    case ISNUMBER: return Value::boolean(v.isNumber());
    case ISTEXT: return Value::boolean(v.isText());
    default: return Value::boolean(v.isError());
    }
  }
  case IFERROR: {
    if (!need(2, 2)) return bad;
    Value v = scalar(args[0], ctx);
    // The second argument is evaluated just when the first is an error.
    return v.isError() ? scalar(args[1], ctx) : v;
  }
  case ROW:
  case COLUMN: {
    if (argc == 0) return Value::num(fn == ROW ? ctx.row : ctx.col);
    if (argc != 1) return bad;
    // The reference's cells are not read, so =ROW(A1) inside A1 is no cycle.
    Result r = eval(args[0], ctx);
    if (!r.range) return r.v.isError() ? r.v : bad;
    return Value::num(fn == ROW ? r.rect.r1 : r.rect.c1);
  }
  case TRUEF: return Value::boolean(true);
  case FALSEF: return Value::boolean(false);
  }
  return Value::err(ErrorCode::Name);
}

}  // namespace platform::sheet
