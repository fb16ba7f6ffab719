/*
 * Turns formula text into a tree of nodes and back into text, and rewrites the references in that
 * tree when cells are copied, moved, inserted or deleted, or when a sheet is renamed. A recursive
 * descent parser builds the tree, and the Formula constructor walks it once to record the areas it
 * reads and whether it is volatile. The rewriting methods copy the const tree, edit the copy
 * through mapRefs and wrap it in a new Formula, so the original stays as it was. Foreign formulas
 * also carry their source text, which survives as long as a rewrite changes nothing.
 */
#include "platform/sheet/Formula.h"

#include <cmath>
#include <mutex>

#include <QSet>

namespace platform::sheet {

// Fifteen significant digits hide binary rounding noise: 0.1+0.2 gives 0.3. Large values take an
// upper-case exponent, so 1e20 gives 1E+20.
QString formulaNumberText(double d) {
  QString s = QString::number(d, 'g', 15);
  s.replace('e', 'E');
  return s;
}

namespace {

// Thrown by Parser::fail to unwind the recursion; Formula::parse catches it and hands the message
// to its caller.
struct ParseFailure { QString message; };

bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == '_' || c == '.' || c == '$'; }

// Longer or deeper formulas come only from damaged or crafted input; the
// recursive parser, printer and evaluator stay well inside the stack.
constexpr int kMaxFormulaLength = 8192;
constexpr int kMaxFormulaDepth = 128;

// The same few function names recur in every formula of a sheet: each is
// kept once and shared rather than held by every call.
QString functionName(const QString &upper) {
  // The set is shared by all parsers in the process, so both the lookup and the insert happen
  // under the lock.
  static std::mutex mutex;
  static QSet<QString> names;
  std::lock_guard lock(mutex);
  if (auto it = names.constFind(upper); it != names.constEnd()) return *it;
  // Crafted input may name many functions that do not exist: few are kept.
  if (names.size() < 512 && upper.size() <= 32) names.insert(upper);
  // A name that was not stored is still returned and works the same; it just isn't shared with
  // later calls.
  return upper;
}

// One method per precedence level, loosest first: comparison, &, + and -, * and /, ^, then signs
// and percent. Each level reads its operands from the next tighter one and loops, so operators of
// equal rank group to the left.
class Parser {
public:
  explicit Parser(const QString &t) : s(t) {}

  FormulaNode parseAll() {
    // Checked before any parsing, so an overlong text costs no work.
    if (s.size() > kMaxFormulaLength)
      fail(QStringLiteral("Формула длиннее %1 знаков").arg(kMaxFormulaLength));
    skip();
    if (i < s.size() && s[i] == '=') { ++i; skip(); }
    if (i >= s.size()) fail(QStringLiteral("Пустая формула"));
    FormulaNode n = comparison();
    skip();
    // comparison() stops at the first thing it can't use, so leftovers such as the second number
    // in "1 2" are caught here.
    if (i < s.size()) fail(QStringLiteral("Лишние символы в формуле: ") + s.mid(i));
    return n;
  }

private:
  // Held by reference: the text passed to the constructor must outlive the parser.
  const QString &s;
  int i = 0;
  int depth = 0;

  // Counts one level of nesting (parenthesis, call, sign) while alive.
  struct Nest {
    Parser &p;
    // When the limit is passed, fail() throws from the constructor and the destructor does not
    // run, leaving depth one too high. That does no harm, since the exception abandons the whole
    // parse.
    explicit Nest(Parser &parser) : p(parser) {
      if (++p.depth > kMaxFormulaDepth)
        p.fail(QStringLiteral("Формула вложена глубже %1 уровней").arg(kMaxFormulaDepth));
    }
    ~Nest() { --p.depth; }
  };

  [[noreturn]] void fail(const QString &m) { throw ParseFailure{m}; }
  void skip() { while (i < s.size() && s[i].isSpace()) ++i; }
  // Moves past white space even when the answer is false, so code that cares about adjacency has
  // to test s[i] directly.
  bool peek(QChar c) { skip(); return i < s.size() && s[i] == c; }
  bool take(QChar c) { if (peek(c)) { ++i; return true; } return false; }

  // args[0] is the left operand and args[1] the right; print relies on this order.
  static FormulaNode binary(QChar op, FormulaNode l, FormulaNode r) {
    FormulaNode n; n.kind = FormulaNode::Binary; n.op = op;
    n.args.push_back(std::move(l)); n.args.push_back(std::move(r));
    return n;
  }

  FormulaNode comparison() {
    FormulaNode l = concat();
    for (;;) {
      skip();
      if (i >= s.size()) return l;
      QChar op;
      // Two-character operators are tried first, otherwise "<=" would be read as "<" followed by a
      // stray "=". They are stored as the single letters L, G and N, which print turns back into
      // symbols.
      if (s.mid(i, 2) == "<=") { op = 'L'; i += 2; }
      else if (s.mid(i, 2) == ">=") { op = 'G'; i += 2; }
      else if (s.mid(i, 2) == "<>") { op = 'N'; i += 2; }
      else if (s[i] == '=' || s[i] == '<' || s[i] == '>') { op = s[i]; ++i; }
      else return l;
      l = binary(op, std::move(l), concat());
    }
  }
  FormulaNode concat() {
    FormulaNode l = additive();
    while (take('&')) l = binary('&', std::move(l), additive());
    return l;
  }
  FormulaNode additive() {
    FormulaNode l = term();
    for (;;) {
      if (take('+')) l = binary('+', std::move(l), term());
      else if (take('-')) l = binary('-', std::move(l), term());
      else return l;
    }
  }
  FormulaNode term() {
    FormulaNode l = power();
    for (;;) {
      if (take('*')) l = binary('*', std::move(l), power());
      else if (take('/')) l = binary('/', std::move(l), power());
      else return l;
    }
  }
  // Operands come from unary(), so a sign binds tighter than the power: -2^2 is (-2)^2. The loop
  // groups to the left, making 2^3^2 equal to (2^3)^2.
  FormulaNode power() {
    FormulaNode l = unary();
    while (take('^')) l = binary('^', std::move(l), unary());
    return l;
  }
  FormulaNode unary() {
    skip();
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
      Nest nest(*this);
      FormulaNode n; n.kind = FormulaNode::Unary; n.op = s[i]; ++i;
      // Recursing into unary() accepts repeated signs such as --5, and each sign counts as one
      // nesting level. A percent sign is taken by the innermost call, so -5% is -(5%).
      n.args.push_back(unary());
      return n;
    }
    FormulaNode n = primary();
    while (take('%')) {
      FormulaNode p; p.kind = FormulaNode::Percent; p.args.push_back(std::move(n));
      n = std::move(p);
    }
    return n;
  }

  FormulaNode primary() {
    skip();
    if (i >= s.size()) fail(QStringLiteral("Формула оборвана"));
    QChar c = s[i];
    if (c == '(') {
      Nest nest(*this);
      ++i;
      // Parentheses stay in the tree as their own node because print adds none by itself.
      FormulaNode n; n.kind = FormulaNode::Paren; n.args.push_back(comparison());
      if (!take(')')) fail(QStringLiteral("Нет закрывающей скобки"));
      return n;
    }
    if (c == '"') return stringLit();
    if (c == '#') return errorLit();
    if (c.isDigit() || (c == '.' && i + 1 < s.size() && s[i + 1].isDigit())) return numberLit();
    if (c == '\'') {
      QString sheet = quotedSheet();
      if (!take('!')) fail(QStringLiteral("После имени листа нужен \"!\""));
      return reference(sheet);
    }
    if (isWordChar(c)) {
      int start = i;
      while (i < s.size() && isWordChar(s[i])) ++i;
      QString word = s.mid(start, i - start);
      // Tested before the cell name, so that in Q1!A1 the word Q1 is taken as a sheet. The "!"
      // must follow the word directly.
      if (i < s.size() && s[i] == '!') {
        ++i;
        return reference(word);
      }
      // A parenthesis also wins over the cell name, so LOG10(5) is a call and not a reference to
      // cell LOG10. Spaces before the parenthesis are allowed.
      if (peek('(')) return call(word);
      int r, col;
      bool ar, ac;
      if (parseCellName(word, r, col, &ar, &ac)) {
        if (r > kMaxRows || col > kMaxCols) fail(QStringLiteral("Ссылка вне листа: ") + word);
        // Goes back to the start of the word so that reference() reads it again with its $ marks
        // and picks up a following ":".
        i = start;
        return reference(QString());
      }
      QString up = word.toUpper();
      if (up == "TRUE" || up == "FALSE") {
        FormulaNode n; n.kind = FormulaNode::Bool; n.number = up == "TRUE" ? 1 : 0;
        return n;
      }
      // The word scan lets digits, dots and $ through, so a defined name is checked here: it
      // starts with a letter or underscore and has no $.
      if (!(word[0].isLetter() || word[0] == '_') || word.contains('$'))
        fail(QStringLiteral("Неверное имя: ") + word);
      FormulaNode n; n.kind = FormulaNode::Name; n.text = word;
      return n;
    }
    fail(QStringLiteral("Неожиданный символ: ") + QString(c));
  }

  FormulaNode stringLit() {
    ++i;
    QString out;
    for (;;) {
      if (i >= s.size()) fail(QStringLiteral("Нет закрывающей кавычки"));
      if (s[i] == '"') {
        // A doubled quote stands for one quote inside the string, and print doubles it again on
        // the way out.
        if (i + 1 < s.size() && s[i + 1] == '"') { out += '"'; i += 2; continue; }
        ++i;
        break;
      }
      out += s[i++];
    }
    FormulaNode n; n.kind = FormulaNode::String; n.text = out;
    return n;
  }
  FormulaNode errorLit() {
    for (const char *t : {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A", "#CIRC!"}) {
      QString tt = QString::fromLatin1(t);
      if (s.mid(i, tt.size()).compare(tt, Qt::CaseInsensitive) == 0) {
        i += tt.size();
        FormulaNode n; n.kind = FormulaNode::Error; n.error = errorFromText(tt);
        return n;
      }
    }
    fail(QStringLiteral("Неизвестное значение ошибки"));
  }
  FormulaNode numberLit() {
    int start = i;
    while (i < s.size() && s[i].isDigit()) ++i;
    if (i < s.size() && s[i] == '.') { ++i; while (i < s.size() && s[i].isDigit()) ++i; }
    if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
      int save = i++;
      if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
      if (i < s.size() && s[i].isDigit()) { while (i < s.size() && s[i].isDigit()) ++i; }
      else i = save;
    }
    bool ok = false;
    double d = s.mid(start, i - start).toDouble(&ok);
    if (!ok) fail(QStringLiteral("Неверное число"));
    // The literal is kept as written, so the formula's text never changes
    // on the way through (1.0000000001 stays, 1E308 does not become inf).
    FormulaNode n; n.kind = FormulaNode::Number; n.number = d; n.text = s.mid(start, i - start);
    return n;
  }
  QString quotedSheet() {
    ++i;
    QString out;
    for (;;) {
      if (i >= s.size()) fail(QStringLiteral("Нет закрывающего апострофа"));
      if (s[i] == '\'') {
        if (i + 1 < s.size() && s[i + 1] == '\'') { out += '\''; i += 2; continue; }
        ++i;
        return out;
      }
      out += s[i++];
    }
  }
  // Reads one corner such as $B$7. Letters outside ASCII end the scan, and a name past the sheet
  // limits fails the whole formula.
  RefPart refPart() {
    skip();
    int start = i;
    while (i < s.size() && (s[i] == '$' || (s[i].isLetterOrNumber() && s[i].unicode() < 128))) ++i;
    RefPart p;
    if (!parseCellName(s.mid(start, i - start), p.row, p.col, &p.absRow, &p.absCol) ||
        p.row > kMaxRows || p.col > kMaxCols)
      fail(QStringLiteral("Неверная ссылка: ") + s.mid(start, i - start));
    return p;
  }
  FormulaNode reference(const QString &sheet) {
    FormulaNode n; n.kind = FormulaNode::Cell; n.sheet = sheet;
    n.a = refPart();
    if (i < s.size() && s[i] == ':') {
      ++i;
      n.kind = FormulaNode::Range;
      n.b = refPart();
      // Puts the top left corner in a and the bottom right in b, each $ flag travelling with its
      // coordinate: B$5:A1 becomes A1:B$5. adjusted and moved depend on this order.
      if (n.b.row < n.a.row) { std::swap(n.a.row, n.b.row); std::swap(n.a.absRow, n.b.absRow); }
      if (n.b.col < n.a.col) { std::swap(n.a.col, n.b.col); std::swap(n.a.absCol, n.b.absCol); }
    }
    return n;
  }
  // Entered with the opening parenthesis next in the text. Arguments may be separated by "," or
  // ";", but print writes commas, so SUM(A1;B2) comes back as SUM(A1,B2). An omitted argument, as
  // in IF(A1,,2), is an error because comparison() needs an operand.
  FormulaNode call(const QString &name) {
    Nest nest(*this);
    take('(');
    FormulaNode n; n.kind = FormulaNode::Call; n.text = functionName(name.toUpper());
    if (take(')')) return n;
    for (;;) {
      n.args.push_back(comparison());
      if (take(')')) return n;
      if (!take(',') && !take(';')) fail(QStringLiteral("Ожидалась \",\" или \")\""));
    }
  }
};

}  // namespace

// Returns the sheet name ready to stand before a cell, or nothing for an empty name. Names that
// start with a digit, hold other characters or look like a cell are quoted: 2024 gives '2024'! and
// It's gives 'It''s'!. Without quotes the parser would read 2024 as a number.
QString sheetPrefix(const QString &sheet) {
  if (sheet.isEmpty()) return {};
  bool plain = sheet[0].isLetter() || sheet[0] == '_';
  for (QChar c : sheet)
    if (!(c.isLetterOrNumber() || c == '_' || c == '.')) plain = false;
  int r, c;
  if (parseCellName(sheet, r, c)) plain = false;
  if (plain) return sheet + '!';
  QString q = sheet;
  q.replace('\'', QStringLiteral("''"));
  return '\'' + q + QStringLiteral("'!");
}

namespace {

// Appends the text of a node without a leading "=" and without the spaces of the source. Grouping
// comes from Paren nodes alone: a product built in code over a bare sum of 1 and 2 would print as
// 1+2*3, so such a tree has to include its own Paren node.
void print(const FormulaNode &n, QString &out) {
  switch (n.kind) {
  case FormulaNode::Number: out += n.text.isEmpty() ? formulaNumberText(n.number) : n.text; break;
  case FormulaNode::String: {
    QString t = n.text;
    t.replace('"', QStringLiteral("\"\""));
    out += '"' + t + '"';
    break;
  }
  case FormulaNode::Bool: out += n.number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE"); break;
  case FormulaNode::Error: out += errorText(n.error); break;
  case FormulaNode::Cell:
    out += sheetPrefix(n.sheet) + cellName(n.a.row, n.a.col, n.a.absRow, n.a.absCol);
    break;
  case FormulaNode::Range:
    out += sheetPrefix(n.sheet) + cellName(n.a.row, n.a.col, n.a.absRow, n.a.absCol) + ':' +
           cellName(n.b.row, n.b.col, n.b.absRow, n.b.absCol);
    break;
  case FormulaNode::Name: out += n.text; break;
  case FormulaNode::Unary: out += n.op; print(n.args[0], out); break;
  case FormulaNode::Percent: print(n.args[0], out); out += '%'; break;
  case FormulaNode::Paren: out += '('; print(n.args[0], out); out += ')'; break;
  case FormulaNode::Binary: {
    print(n.args[0], out);
    switch (n.op.unicode()) {
    case 'L': out += QStringLiteral("<="); break;
    case 'G': out += QStringLiteral(">="); break;
    case 'N': out += QStringLiteral("<>"); break;
    default: out += n.op;
    }
    print(n.args[1], out);
    break;
  }
  case FormulaNode::Call:
    out += n.text + '(';
    for (size_t k = 0; k < n.args.size(); ++k) {
      if (k) out += ',';
      print(n.args[k], out);
    }
    out += ')';
    break;
  }
}

FormulaNode refError() {
  FormulaNode e; e.kind = FormulaNode::Error; e.error = ErrorCode::Ref;
  return e;
}

// Walks every reference node; f returns false to turn it into #REF!.
template <class F> void mapRefs(FormulaNode &n, F &&f) {
  if (n.kind == FormulaNode::Cell || n.kind == FormulaNode::Range) {
    // The whole node is replaced, sheet name included, so Sheet2!A1 turns into a plain error
    // value.
    if (!f(n)) n = refError();
    return;
  }
  for (auto &a : n.args) mapRefs(a, f);
}

// A reference without a sheet name belongs to the sheet that holds the formula. Names compare
// without regard to case.
bool sameSheet(const FormulaNode &n, const QString &host, const QString &target) {
  const QString &eff = n.sheet.isEmpty() ? host : n.sheet;
  return eff.compare(target, Qt::CaseInsensitive) == 0;
}

// Gathers the areas a formula reads, with the sheet name as written, empty meaning the formula's
// own sheet. A defined name adds no area, as its target isn't known from the tree, so the formula
// is marked volatile instead. Comparing with upper-case TODAY and NOW works because the parser
// upper-cases function names.
void collect(const FormulaNode &n, Formula::Areas &areas, bool &vol) {
  switch (n.kind) {
  case FormulaNode::Cell: areas.push_back({n.sheet, {n.a.row, n.a.col, n.a.row, n.a.col}}); return;
  case FormulaNode::Range: areas.push_back({n.sheet, {n.a.row, n.a.col, n.b.row, n.b.col}}); return;
  case FormulaNode::Name: vol = true; return;
  case FormulaNode::Call:
    if (n.text == "TODAY" || n.text == "NOW") vol = true;
    break;
  default: break;
  }
  for (const auto &a : n.args) collect(a, areas, vol);
}

bool anyRefError(const FormulaNode &n) {
  if (n.kind == FormulaNode::Error && n.error == ErrorCode::Ref) return true;
  for (const auto &a : n.args)
    if (anyRefError(a)) return true;
  return false;
}

}  // namespace

// The areas are collected from the stored tree, so root_ has to be set first.
Formula::Formula(FormulaNode root) : root_(makePooled<const FormulaNode>(std::move(root))) {
  auto areas = makePooled<Areas>();
  collect(*root_, *areas, volatile_);
  areas_ = std::move(areas);
}

// On a syntax error returns nullopt and, if error is not null, the message for the user.
std::optional<Formula> Formula::parse(const QString &text, QString *error) {
  try {
    Parser p(text);
    return Formula(p.parseAll());
  } catch (const ParseFailure &f) {
    if (error) *error = f.message;
    return std::nullopt;
  }
}

// Accepts a formula whose exact text must be kept, less one leading "=". If it can't be parsed, it
// becomes opaque: the tree is just a Name error, text() still returns the source, and the
// rewriting methods return it unaltered. An empty or overlong body gives nullopt.
std::optional<Formula> Formula::foreign(const QString &text) {
  const QString body = text.startsWith('=') ? text.mid(1) : text;
  if (body.isEmpty() || body.size() > kMaxFormulaLength) return std::nullopt;
  std::optional<Formula> parsed = parse(body);
  Formula f = parsed ? std::move(*parsed) : Formula([] {
    FormulaNode n;
    n.kind = FormulaNode::Error;
    n.error = ErrorCode::Name;
    return n;
  }());
  f.foreign_ = true;
  // Moving the value out leaves the optional engaged, so parsed still tells whether parsing
  // succeeded.
  f.opaque_ = !parsed;
  f.verbatim_ = body;
  return f;
}

// Both trees are printed and compared, because the source text may differ from printed form in
// spacing and case alone. With an unchanged tree, "sum( A1 )" stays exactly so; once a reference
// changes, the text is printed anew. Opaque formulas must not get here, since their tree does not
// reflect their text; callers return early for them.
Formula Formula::foreignResult(FormulaNode changed) const {
  Formula f(std::move(changed));
  f.foreign_ = true;
  QString before, after;
  print(*root_, before);
  print(f.root(), after);
  if (before == after) {
    f.verbatim_ = verbatim_;
  } else {
    // Newer functions carry their prefixes in lower case, as files write them.
    after.replace(QLatin1String("_XLFN."), QLatin1String("_xlfn."));
    after.replace(QLatin1String("_XLWS."), QLatin1String("_xlws."));
    f.verbatim_ = after;
  }
  return f;
}

QString Formula::text() const {
  if (foreign_) return verbatim_;
  QString out;
  print(*root_, out);
  return out;
}

// Finds #REF! typed in the source as well as those left by earlier rewrites. An opaque formula
// gives false, its tree being a Name error.
bool Formula::hasRefErrors() const { return anyRefError(*root_); }

// Used for relative copying: parts with $ stay and the others move. With dr=1 and dc=2, A1+$B$2
// becomes C2+$B$2. A corner that leaves the sheet turns the whole reference into #REF!.
Formula Formula::shifted(int dr, int dc) const {
  if (opaque_) return *this;
  FormulaNode n = *root_;
  auto move = [&](RefPart &p) {
    if (!p.absRow) p.row += dr;
    if (!p.absCol) p.col += dc;
    return p.row >= 1 && p.row <= kMaxRows && p.col >= 1 && p.col <= kMaxCols;
  };
  mapRefs(n, [&](FormulaNode &r) {
    bool ok = move(r.a);
    if (r.kind == FormulaNode::Range) ok = move(r.b) && ok;
    return ok;
  });
  return foreign_ ? foreignResult(std::move(n)) : Formula(std::move(n));
}

// Follows inserted or deleted rows or columns, whether or not a part has $, since the cells
// themselves move. Only references to the changed sheet are touched.
Formula Formula::adjusted(const LayoutChange &ch, const QString &hostSheet) const {
  if (opaque_) return *this;
  FormulaNode n = *root_;
  const bool rows = ch.kind == LayoutChange::InsertRows || ch.kind == LayoutChange::DeleteRows;
  const bool ins = ch.kind == LayoutChange::InsertRows || ch.kind == LayoutChange::InsertCols;
  const int limit = rows ? kMaxRows : kMaxCols;
  const int end = ch.at + ch.count - 1;
  mapRefs(n, [&](FormulaNode &r) {
    if (!sameSheet(r, hostSheet, ch.sheet)) return true;
    RefPart &a = r.a;
    // For a single cell, b is the same object as a, so lo and hi below name one variable.
    RefPart &b = r.kind == FormulaNode::Range ? r.b : r.a;
    // A column change may affect just a band of rows; a reference not wholly inside that band is
    // left alone.
    if (!rows && (a.row < ch.bandFrom || b.row > ch.bandTo)) return true;
    int &lo = rows ? a.row : a.col;
    int &hi = rows ? b.row : b.col;
    if (ins) {
      if (lo >= ch.at) lo += ch.count;
      // The address test keeps a single cell from being moved twice. Inserting 2 rows at 3 turns
      // A1:A5 into A1:A7 and A3 into A5.
      if (&hi != &lo && hi >= ch.at) hi += ch.count;
      return hi <= limit && lo <= limit;
    }
    if (lo >= ch.at && hi <= end) return false;  // all of it deleted
    // An end inside the deleted part snaps to its edge: the low end to the first line after it,
    // now at ch.at, the high end to the line before it. Deleting rows 3 to 5 turns A2:A7 into
    // A2:A4, A4:A7 into A3:A4 and A2:A4 into A2:A2.
    auto fix = [&](int v, bool isLo) {
      if (v < ch.at) return v;
      if (v > end) return v - ch.count;
      return isLo ? ch.at : ch.at - 1;
    };
    // Both ends are computed before either is stored, because for a single cell writing lo would
    // alter hi.
    int nlo = fix(lo, true), nhi = fix(hi, false);
    lo = nlo;
    hi = nhi;
    return true;
  });
  return foreign_ ? foreignResult(std::move(n)) : Formula(std::move(n));
}

// Follows cells that were cut and pasted elsewhere, $ or not. A range moves only if both corners
// lie in src: with B2:C3 moved down 5 rows, B2:C3 becomes B7:C8 but B2:D3 stays.
Formula Formula::moved(const Rect &src, const QString &srcSheet, int dr, int dc,
                       const QString &hostSheet) const {
  if (opaque_) return *this;
  FormulaNode n = *root_;
  mapRefs(n, [&](FormulaNode &r) {
    if (!sameSheet(r, hostSheet, srcSheet)) return true;
    RefPart &b = r.kind == FormulaNode::Range ? r.b : r.a;
    if (!src.contains(r.a.row, r.a.col) || !src.contains(b.row, b.col)) return true;
    r.a.row += dr; r.a.col += dc;
    if (&b != &r.a) { b.row += dr; b.col += dc; }
    // As a is the top left corner, checking it against 1 and b against the limits covers both.
    return r.a.row >= 1 && r.a.col >= 1 && b.row <= kMaxRows && b.col <= kMaxCols;
  });
  return foreign_ ? foreignResult(std::move(n)) : Formula(std::move(n));
}

Formula Formula::renamedSheet(const QString &from, const QString &to) const {
  if (opaque_) return *this;
  FormulaNode n = *root_;
  mapRefs(n, [&](FormulaNode &r) {
    // References without a sheet name need no change. print adds quotes if the new name calls for
    // them.
    if (!r.sheet.isEmpty() && r.sheet.compare(from, Qt::CaseInsensitive) == 0) r.sheet = to;
    return true;
  });
  return foreign_ ? foreignResult(std::move(n)) : Formula(std::move(n));
}

}  // namespace platform::sheet
