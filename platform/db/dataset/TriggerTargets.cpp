/*
 * Finds the NEW columns a trigger may set by scanning its source text, without a full parser. The
 * source is first cut into tokens; each NEW.name in them is then judged by its neighbours: an "="
 * after it at the start of a statement, or a place in an INTO or RETURNING_VALUES list before it.
 * The index helpers accept positions outside the token list and answer false, so callers look back
 * and ahead without checking bounds.
 */
#include "platform/db/dataset/TriggerTargets.h"

#include <QVector>

namespace platform::db {

namespace {

// The kind keeps a quoted "INTO" or "NEW" from passing for the keyword, since isWord accepts bare
// words only.
struct Token {
    enum Kind { Word, Quoted, Other } kind;
    QString text;  // a bare word upper-cased, a quoted name as it stands
};

bool wordStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool wordPart(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); }

// Words, quoted names and single marks; comments and string literals become
// one mark each, so nothing inside them is read as code.
QVector<Token> tokens(const QString &s)
{
    QVector<Token> out;
    const int n = int(s.size());
    int i = 0;
    while (i < n) {
        const QChar c = s.at(i);
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('-') && i + 1 < n && s.at(i + 1) == QLatin1Char('-')) {
            // Comments leave no token, so the tokens on either side become neighbours and a
            // comment inside NEW.X = 1 does not hide the assignment.
            while (i < n && s.at(i) != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && s.at(i + 1) == QLatin1Char('*')) {
            const int end = int(s.indexOf(QLatin1String("*/"), i + 2));
            // An unclosed comment runs to the end of the source.
            i = end < 0 ? n : end + 2;
        } else if (c == QLatin1Char('\'')) {
            ++i;
            while (i < n) {
                if (s.at(i) == QLatin1Char('\'')) {
                    // A doubled quote is an escaped one and does not end the literal: 'it''s' is
                    // one token.
                    if (i + 1 < n && s.at(i + 1) == QLatin1Char('\'')) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            out.append({Token::Other, QStringLiteral("'")});
        } else if (c == QLatin1Char('"')) {
            QString name;
            ++i;
            while (i < n) {
                if (s.at(i) == QLatin1Char('"')) {
                    if (i + 1 < n && s.at(i + 1) == QLatin1Char('"')) {
                        name += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                name += s.at(i++);
            }
            out.append({Token::Quoted, name});
        } else if (wordStart(c)) {
            const int from = i;
            while (i < n && wordPart(s.at(i)))
                ++i;
            // Upper-casing lets new.kod and NEW.KOD give the same column, KOD; a quoted name keeps
            // its case.
            out.append({Token::Word, s.mid(from, i - from).toUpper()});
        } else {
            // "<=", ">=", "!=", "^=", "~=" are no assignment: keep them whole.
            if (i + 1 < n && s.at(i + 1) == QLatin1Char('=') && QStringLiteral("<>!^~").contains(c)) {
                out.append({Token::Other, s.mid(i, 2)});
                i += 2;
            } else {
                out.append({Token::Other, QString(c)});
                ++i;
            }
        }
    }
    return out;
}

bool isWord(const QVector<Token> &t, int i, const char *word)
{
    return i >= 0 && i < t.size() && t[i].kind == Token::Word && t[i].text == QLatin1String(word);
}

bool isMark(const QVector<Token> &t, int i, const char *mark)
{
    return i >= 0 && i < t.size() && t[i].kind == Token::Other && t[i].text == QLatin1String(mark);
}

bool isName(const QVector<Token> &t, int i)
{
    return i >= 0 && i < t.size() && t[i].kind != Token::Other;
}

// Where the list item ending at `last` starts: [':'] name ['.' name].
int itemStart(const QVector<Token> &t, int last)
{
    if (!isName(t, last))
        return -1;
    // Steps back over the optional parts: for the tokens ":", "NEW", ".", "X" with `last` on X, it
    // moves to NEW and then to the colon.
    int at = last;
    if (isMark(t, at - 1, ".") && isName(t, at - 2))
        at -= 2;
    if (isMark(t, at - 1, ":"))
        --at;
    return at;
}

// The item starting at `at` is among the targets of an INTO or a
// RETURNING_VALUES list.
bool inTargetList(const QVector<Token> &t, int at)
{
    // Walks left one item at a time. In INTO :A, :NEW.B it starts at the colon before NEW, meets
    // the comma, steps to the colon before A and then finds INTO. Anything but a comma between
    // items ends the search, so the values in INSERT INTO T VALUES (:NEW.A) are not taken for
    // targets.
    for (;;) {
        const int before = at - 1;
        if (isWord(t, before, "INTO") || isWord(t, before, "RETURNING_VALUES"))
            return true;
        if (isMark(t, before, "(") && (isWord(t, before - 1, "INTO") || isWord(t, before - 1, "RETURNING_VALUES")))
            return true;
        if (!isMark(t, before, ","))
            return false;
        at = itemStart(t, before - 1);
        if (at < 0)
            return false;
    }
}

// A statement may start after one of these.
bool statementBoundary(const QVector<Token> &t, int before)
{
    if (before < 0)
        return true;
    if (isMark(t, before, ";"))
        return true;
    for (const char *word : {"BEGIN", "THEN", "ELSE", "DO", "END"})
        if (isWord(t, before, word))
            return true;
    return false;
}

} // namespace

TriggerTargets columnsSetBy(const QString &source)
{
    TriggerTargets out;
    if (source.trimmed().isEmpty()) {
        out.any = true;
        return out;
    }
    const QVector<Token> t = tokens(source);
    for (int i = 0; i + 2 < t.size(); ++i) {
        if (!isWord(t, i, "NEW") || !isMark(t, i + 1, ".") || !isName(t, i + 2))
            continue;
        const int start = isMark(t, i - 1, ":") ? i - 1 : i;
        // "=" is also the comparison sign, so the position decides: in IF (NEW.X = 1) the token
        // before NEW is a bracket, and the column is only read.
        const bool assigned = isMark(t, i + 3, "=") && statementBoundary(t, start - 1);
        if (assigned || inTargetList(t, start))
            out.columns.insert(t[i + 2].text);
    }
    return out;
}

} // namespace platform::db
