/*
 * Turns a filter text into a tree of conditions and tests rows against it in three-valued logic.
 * Parser is a recursive descent over tokens that next() cuts from the text one at a time; parse
 * keeps the resulting tree, bind gives it column numbers, and matches walks it with evaluate. An
 * expression that names a field has to be bound before matches, since an unbound column is -1 and
 * goes to the row's callback as it stands. Copies of an expression share one tree until one of
 * them is bound.
 */
#include "platform/db/dataset/FilterExpression.h"

#include "platform/db/Errors.h"
#include "platform/db/Value.h"
#include "platform/db/dataset/ValueOrder.h"

#include <QVector>

namespace platform::db {

// Which members count depends on the kind: Or, And, Compare and Like have two kids, Not and IsNull
// one, Field and Literal none. evaluate indexes kids without testing their number, so the parser
// has to build them exactly so.
struct FilterExpression::Node {
    enum Kind { Or, And, Not, Compare, IsNull, Like, Field, Literal };
    Kind kind = Literal;
    QString op;      // Compare: "=", "<>", "<", ">", "<=", ">="
    bool negated = false;  // IS NOT NULL, NOT LIKE
    QVector<std::shared_ptr<Node>> kids;
    QVariant literal;      // Literal; NULL when invalid
    QString field;
    // Set by bindNode for a Field; -1 before that.
    int column = -1;
};

namespace {

using NodePtr = std::shared_ptr<FilterExpression::Node>;
using Node = FilterExpression::Node;

// Unknown is the outcome of comparing with NULL; it is carried up the tree and refused only at the
// root, in matches.
enum class Tri { False, True, Unknown };

// Unknown stays Unknown: with A NULL, neither "A = 1" nor "NOT A = 1" lets the row pass.
Tri notTri(Tri t) { return t == Tri::Unknown ? t : (t == Tri::True ? Tri::False : Tri::True); }

// Being noreturn, it can end a case of parseOperand without a return. The two-argument arg() fills
// both places in one pass, so a "%2" inside the filter text is not taken for a placeholder.
[[noreturn]] void syntaxError(const QString &text, const QString &detail)
{
    throw Error(ErrorKind::Database,
                QStringLiteral("Ошибка в выражении фильтра \"%1\": %2").arg(text, detail));
}

// text serves names, operators and messages; value is set for Text and Number alone.
struct Token {
    enum Type { End, Name, Text, Number, Op, LParen, RParen } type = End;
    QString text;
    QVariant value;
};

// Each precedence level is a method that calls the next tighter one: OR, AND, NOT, comparison,
// operand. tok_ is the token not yet consumed, and a method returns with tok_ on the first token
// it did not use.
class Parser {
public:
    // Loads the first token, so a bad first character throws already here.
    explicit Parser(const QString &text) : src_(text) { next(); }

    NodePtr parseAll()
    {
        NodePtr n = parseOr();
        // A complete condition followed by more text is an error: "A = 1 B = 2" stops at B.
        if (tok_.type != Token::End)
            syntaxError(src_, QStringLiteral("лишний текст \"%1\"").arg(tok_.text));
        return n;
    }

private:
    // Keywords have no token type of their own; they are names compared without case, so "and"
    // works like "AND".
    bool isKeyword(const char *kw) const
    {
        return tok_.type == Token::Name && tok_.text.compare(QLatin1String(kw), Qt::CaseInsensitive) == 0;
    }

    // The loop builds a left-leaning tree: "A OR B OR C" becomes (A OR B) OR C, which evaluate
    // tests from the left.
    NodePtr parseOr()
    {
        NodePtr left = parseAnd();
        while (isKeyword("OR")) {
            next();
            auto n = std::make_shared<Node>();
            n->kind = Node::Or;
            n->kids = {left, parseAnd()};
            left = n;
        }
        return left;
    }

    NodePtr parseAnd()
    {
        NodePtr left = parseNot();
        while (isKeyword("AND")) {
            next();
            auto n = std::make_shared<Node>();
            n->kind = Node::And;
            n->kids = {left, parseNot()};
            left = n;
        }
        return left;
    }

    // Sits between AND and the comparisons, so "NOT A = 1 AND B = 2" reads as (NOT (A = 1)) AND (B
    // = 2). The recursion accepts a repeated NOT.
    NodePtr parseNot()
    {
        if (isKeyword("NOT")) {
            next();
            auto n = std::make_shared<Node>();
            n->kind = Node::Not;
            n->kids = {parseNot()};
            return n;
        }
        return parseComparison();
    }

    // Without an operator the operand itself is returned; that is how a bare field and a condition
    // in parentheses pass through. Comparisons do not chain: in "A = B = C" the second "=" is left
    // over and parseAll rejects it.
    NodePtr parseComparison()
    {
        NodePtr left = parseOperand();
        if (isKeyword("IS")) {
            next();
            auto n = std::make_shared<Node>();
            n->kind = Node::IsNull;
            if (isKeyword("NOT")) {
                n->negated = true;
                next();
            }
            if (!isKeyword("NULL"))
                syntaxError(src_, QStringLiteral("ожидалось NULL после IS"));
            next();
            n->kids = {left};
            return n;
        }
        bool negatedLike = false;
        // A NOT that stands before a condition was taken by parseNot, so one met after an operand
        // can only begin NOT LIKE.
        if (isKeyword("NOT")) {
            next();
            if (!isKeyword("LIKE"))
                syntaxError(src_, QStringLiteral("ожидалось LIKE после NOT"));
            negatedLike = true;
        }
        if (isKeyword("LIKE")) {
            next();
            auto n = std::make_shared<Node>();
            n->kind = Node::Like;
            n->negated = negatedLike;
            n->kids = {left, parseOperand()};
            return n;
        }
        if (tok_.type == Token::Op) {
            const QString op = tok_.text;
            next();
            NodePtr right = parseOperand();
            auto n = std::make_shared<Node>();
            // "X = NULL" tests for NULL, as the filters of the program write it.
            const bool rightNull = right->kind == Node::Literal && !right->literal.isValid();
            const bool leftNull = left->kind == Node::Literal && !left->literal.isValid();
            // Works from either side, so "NULL = A" is also a test for NULL. The other operators
            // stay a Compare, which gives Unknown against NULL.
            if ((op == QLatin1String("=") || op == QLatin1String("<>")) && (rightNull || leftNull)) {
                n->kind = Node::IsNull;
                n->negated = op == QLatin1String("<>");
                // The kid is the side that is not the NULL literal; for "NULL = NULL" it is the
                // left NULL, and the test is true.
                n->kids = {rightNull ? left : right};
                return n;
            }
            n->kind = Node::Compare;
            n->op = op;
            n->kids = {left, right};
            return n;
        }
        return left;
    }

    NodePtr parseOperand()
    {
        auto n = std::make_shared<Node>();
        switch (tok_.type) {
        case Token::LParen: {
            // Parentheses start again at the weakest level, so a whole OR condition may stand
            // inside them.
            next();
            NodePtr inner = parseOr();
            if (tok_.type != Token::RParen)
                syntaxError(src_, QStringLiteral("не хватает закрывающей скобки"));
            next();
            return inner;
        }
        case Token::Text:
        case Token::Number:
            n->kind = Node::Literal;
            n->literal = tok_.value;
            next();
            return n;
        case Token::Name:
            if (isKeyword("NULL")) {
                // literal is left invalid on purpose: an invalid variant is how the tree writes
                // NULL.
                n->kind = Node::Literal;
                next();
                return n;
            }
            if (isKeyword("AND") || isKeyword("OR") || isKeyword("NOT") || isKeyword("LIKE") || isKeyword("IS"))
                syntaxError(src_, QStringLiteral("неожиданное слово %1").arg(tok_.text));
            n->kind = Node::Field;
            n->field = tok_.text;
            next();
            return n;
        case Token::End:
            syntaxError(src_, QStringLiteral("выражение не закончено"));
        default:
            syntaxError(src_, QStringLiteral("неожиданный знак \"%1\"").arg(tok_.text));
        }
    }

    // Cuts the token at pos_ and moves past it. At the end of the text tok_ stays End, so a
    // further call changes nothing.
    void next()
    {
        const QString &s = src_;
        while (pos_ < s.size() && s.at(pos_).isSpace())
            ++pos_;
        tok_ = Token{};
        if (pos_ >= s.size())
            return;
        const QChar c = s.at(pos_);
        if (c == QLatin1Char('(')) { tok_.type = Token::LParen; tok_.text = c; ++pos_; return; }
        if (c == QLatin1Char(')')) { tok_.type = Token::RParen; tok_.text = c; ++pos_; return; }
        if (c == QLatin1Char('\'')) {
            QString text;
            ++pos_;
            for (;;) {
                if (pos_ >= s.size())
                    syntaxError(src_, QStringLiteral("не закрыта кавычка"));
                if (s.at(pos_) == QLatin1Char('\'')) {
                    // A doubled quote is one quote of the text: 'a''b' gives a'b. A single one
                    // closes it.
                    if (pos_ + 1 < s.size() && s.at(pos_ + 1) == QLatin1Char('\'')) {
                        text += QLatin1Char('\'');
                        pos_ += 2;
                        continue;
                    }
                    ++pos_;
                    break;
                }
                text += s.at(pos_++);
            }
            tok_.type = Token::Text;
            tok_.text = text;
            tok_.value = text;
            return;
        }
        // A name in brackets or double quotes is taken up to the closing sign as it is, so it may
        // hold spaces: [A B] is the name A B.
        if (c == QLatin1Char('[') || c == QLatin1Char('"')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : QLatin1Char('"');
            const qsizetype end = s.indexOf(close, pos_ + 1);
            if (end < 0)
                syntaxError(src_, QStringLiteral("не закрыто имя поля"));
            tok_.type = Token::Name;
            tok_.text = s.mid(pos_ + 1, end - pos_ - 1);
            pos_ = end + 1;
            return;
        }
        // The minus belongs to a number only when a digit follows at once; there is no arithmetic.
        // "A = -1" is fine, "A = - 1" is an unexpected sign.
        const bool minusNumber = c == QLatin1Char('-') && pos_ + 1 < s.size() && s.at(pos_ + 1).isDigit();
        if (c.isDigit() || minusNumber) {
            qsizetype p = pos_ + 1;
            bool dot = false;
            // Takes one point at most; in "1.2.3" the number ends at 1.2 and the second point is
            // then rejected as an unexpected sign.
            while (p < s.size() && (s.at(p).isDigit() || (!dot && s.at(p) == QLatin1Char('.')))) {
                dot = dot || s.at(p) == QLatin1Char('.');
                ++p;
            }
            const QString num = s.mid(pos_, p - pos_);
            pos_ = p;
            tok_.type = Token::Number;
            tok_.text = num;
            bool ok = false;
            if (!dot) {
                // Whole numbers are 64-bit; one that does not fit clears ok and ends in the syntax
                // error below.
                tok_.value = num.toLongLong(&ok);
            } else {
                // The scale is the count of digits after the point, which keeps the number exact:
                // "12.50" has 5 characters with the point at 2, so 5 - 2 - 1 = 2.
                const int scale = int(num.size() - num.indexOf(QLatin1Char('.')) - 1);
                tok_.value = QVariant::fromValue(Numeric::fromString(num, scale, &ok));
            }
            if (!ok)
                syntaxError(src_, QStringLiteral("неверное число %1").arg(num));
            return;
        }
        if (c.isLetter() || c == QLatin1Char('_')) {
            qsizetype p = pos_ + 1;
            while (p < s.size() && (s.at(p).isLetterOrNumber() || s.at(p) == QLatin1Char('_') || s.at(p) == QLatin1Char('$')))
                ++p;
            tok_.type = Token::Name;
            tok_.text = s.mid(pos_, p - pos_);
            pos_ = p;
            return;
        }
        // The two-character operators have to stand before their one-character beginnings, or "<="
        // would be read as "<" and then "=".
        static const char *const ops[] = {"<>", "<=", ">=", "!=", "=", "<", ">"};
        for (const char *op : ops) {
            const QLatin1String o(op);
            if (QStringView(s).mid(pos_).startsWith(o)) {
                tok_.type = Token::Op;
                // "!=" is turned into "<>" here, so the parser and evaluate know one spelling.
                tok_.text = o == QLatin1String("!=") ? QStringLiteral("<>") : QString(o);
                pos_ += o.size();
                return;
            }
        }
        syntaxError(src_, QStringLiteral("неожиданный знак \"%1\"").arg(c));
    }

    // A reference: the text has to outlive the parser, as the argument of parse does.
    const QString &src_;
    qsizetype pos_ = 0;
    Token tok_;
};

// The whole text has to match, not a part of it. For "abcb" against "%b" the % first takes "a",
// the pattern ends at the first b with text left, so the % is stretched to "abc" and the last b
// matches.
bool likeMatch(QStringView text, QStringView pattern)
{
    // Iterative matcher with backtracking over the last %.
    qsizetype t = 0, p = 0, starP = -1, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == QLatin1Char('_') || pattern[p] == text[t])) {
            ++t;
            ++p;
        } else if (p < pattern.size() && pattern[p] == QLatin1Char('%')) {
            starP = p++;
            starT = t;
        } else if (starP >= 0) {
            // Let the last % take one character more and try the rest of the pattern again from
            // there.
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    // What remains of the pattern may only be % signs, which match nothing: "ab" fits "ab%".
    while (p < pattern.size() && pattern[p] == QLatin1Char('%'))
        ++p;
    return p == pattern.size();
}

QVariant valueOf(const Node &n, const std::function<QVariant(int)> &value)
{
    if (n.kind == Node::Field)
        return value(n.column);
    return n.literal;
}

// True decides an OR and False decides an AND even beside Unknown. With A NULL and B = 3, "A = 1
// AND B = 2" is False, so its NOT is True; with B = 2 it is Unknown and so is its NOT.
Tri evaluate(const Node &n, const std::function<QVariant(int)> &value, bool ci)
{
    switch (n.kind) {
    case Node::Or: {
        const Tri a = evaluate(*n.kids[0], value, ci);
        // The right side is not evaluated once the left one has decided.
        if (a == Tri::True)
            return a;
        const Tri b = evaluate(*n.kids[1], value, ci);
        if (b == Tri::True)
            return b;
        return a == Tri::Unknown || b == Tri::Unknown ? Tri::Unknown : Tri::False;
    }
    case Node::And: {
        const Tri a = evaluate(*n.kids[0], value, ci);
        if (a == Tri::False)
            return a;
        const Tri b = evaluate(*n.kids[1], value, ci);
        if (b == Tri::False)
            return b;
        return a == Tri::Unknown || b == Tri::Unknown ? Tri::Unknown : Tri::True;
    }
    case Node::Not:
        return notTri(evaluate(*n.kids[0], value, ci));
    case Node::IsNull: {
        const QVariant v = valueOf(*n.kids[0], value);
        const bool isNull = !v.isValid() || v.isNull();
        // The != works as an exclusive or with negated. The result is never Unknown, which is why
        // NULL tests get a node of their own.
        return isNull != n.negated ? Tri::True : Tri::False;
    }
    case Node::Like: {
        const QVariant a = valueOf(*n.kids[0], value), b = valueOf(*n.kids[1], value);
        if (!a.isValid() || !b.isValid() || a.isNull() || b.isNull())
            return Tri::Unknown;
        QString text = a.toString(), pattern = b.toString();
        // Both sides are lowered, since likeMatch compares characters exactly.
        if (ci) {
            text = text.toLower();
            pattern = pattern.toLower();
        }
        return likeMatch(text, pattern) != n.negated ? Tri::True : Tri::False;
    }
    case Node::Compare: {
        const QVariant a = valueOf(*n.kids[0], value), b = valueOf(*n.kids[1], value);
        if (!a.isValid() || !b.isValid() || a.isNull() || b.isNull())
            return Tri::Unknown;
        // Just the sign of the result is used; how values of different types are ordered is left
        // to ValueOrder.
        const int c = ValueOrder::compare(a, b, ci);
        bool r = false;
        if (n.op == QLatin1String("=")) r = c == 0;
        else if (n.op == QLatin1String("<>")) r = c != 0;
        else if (n.op == QLatin1String("<")) r = c < 0;
        else if (n.op == QLatin1String(">")) r = c > 0;
        else if (n.op == QLatin1String("<=")) r = c <= 0;
        else r = c >= 0;
        return r ? Tri::True : Tri::False;
    }
    case Node::Field:
    case Node::Literal: {
        // A bare operand stands for "is true": a non-zero number or TRUE.
        const QVariant v = valueOf(n, value);
        if (!v.isValid() || v.isNull())
            return Tri::Unknown;
        return v.toBool() ? Tri::True : Tri::False;
    }
    }
    return Tri::Unknown;
}

// Keeps the first spelling of a name and the order of the text; "a" after "A" is not added again.
void collectFields(const Node &n, QStringList &out)
{
    if (n.kind == Node::Field && !out.contains(n.field, Qt::CaseInsensitive))
        out << n.field;
    for (const auto &k : n.kids)
        collectFields(*k, out);
}

// Throws at the first unknown name, when nodes before it already have their new columns. bind has
// put its own copy in place by then, so trees held by other expressions are not touched.
void bindNode(Node &n, const std::function<int(const QString &)> &resolve)
{
    if (n.kind == Node::Field) {
        n.column = resolve(n.field);
        if (n.column < 0)
            throw Error(ErrorKind::Database, QStringLiteral("Поле '%1' не найдено").arg(n.field));
    }
    for (auto &k : n.kids)
        bindNode(*k, resolve);
}

} // namespace

FilterExpression::FilterExpression() = default;
FilterExpression::~FilterExpression() = default;
// Copies the pointer, not the nodes, so copying is cheap however long the filter is.
FilterExpression::FilterExpression(const FilterExpression &) = default;
FilterExpression &FilterExpression::operator=(const FilterExpression &) = default;
// The source is left without a tree and then counts as empty, passing any row.
FilterExpression::FilterExpression(FilterExpression &&) noexcept = default;
FilterExpression &FilterExpression::operator=(FilterExpression &&) noexcept = default;

FilterExpression FilterExpression::parse(const QString &text)
{
    FilterExpression e;
    // A blank text means no filter, not a syntax error.
    if (text.trimmed().isEmpty())
        return e;
    Parser p(text);
    e.root_ = p.parseAll();
    return e;
}

bool FilterExpression::isEmpty() const { return !root_; }

// Needs no bind: the names come from the parsed text.
QStringList FilterExpression::fieldNames() const
{
    QStringList out;
    if (root_)
        collectFields(*root_, out);
    return out;
}

// May be called again when columns have moved; the names stay in the nodes and are resolved anew.
void FilterExpression::bind(const std::function<int(const QString &)> &resolve)
{
    if (!root_)
        return;
    // Binding writes column numbers: give this expression its own tree.
    std::function<NodePtr(const NodePtr &)> copy = [&](const NodePtr &n) {
        // Copying a node copies only the pointers to its kids, so each kid is replaced by its own
        // copy in turn. Otherwise bindNode would write column numbers into nodes another
        // expression still uses.
        auto c = std::make_shared<Node>(*n);
        for (auto &k : c->kids)
            k = copy(k);
        return c;
    };
    root_ = copy(root_);
    bindNode(*root_, resolve);
}

bool FilterExpression::matches(const std::function<QVariant(int)> &value, bool caseInsensitive) const
{
    if (!root_)
        return true;
    // Unknown does not pass: "A <> 1" leaves out a row whose A is NULL.
    return evaluate(*root_, value, caseInsensitive) == Tri::True;
}

} // namespace platform::db
