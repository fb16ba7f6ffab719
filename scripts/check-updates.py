#!/usr/bin/env python3
"""Refuses a change or delete of a stored row made past the data layer's
compared write and compared delete.

Two workstations save the same rows at once: a row a person edits is
written by platform::db::updateEditedRow / writeEditedRow (every written
column compared with the row as read), a value the program works out by
platform::db::writeDerived with its reason said at the call. So in the
production C++ (tests/, testing/, bench/ and fuzz/ aside) it refuses:
  update-text     an SQL text of the UPDATE shape (UPDATE <name> SET,
                  UPDATE OR INSERT, MERGE INTO; any case, also split over
                  adjacent literals, QStringLiteral pieces, a name put in
                  with .arg or +) outside platform/db/RowWrite.cpp
  delete-text     an SQL text of the DELETE shape (DELETE FROM <name>, any
                  case, split or joined as above) outside
                  platform/db/RowWrite.cpp: a row a person edits is deleted
                  by deleteRowAsRead / deleteEditedRow (compared with the row
                  as the window showed it), any other by deleteDerived with
                  its reason; the datasets' apply builds its delete with
                  comparedDeleteText
  key-only-mode   a dataset's update mode by key alone
  derived-reason  a writeDerived or deleteDerived whose reason (the sixth,
                  the fifth argument) is not a non-empty string literal at
                  the call, or either taken other than called
  write-permit    a WritePermit (what lets the engine run an UPDATE or a
                  DELETE, platform/db/WritePermit.h) named outside the data
                  layer platform/db/
  routine-compare in platform/db/RowWrite.cpp, an updateEditedRow whose
                  WHERE is not built from every written column's comparison
                  (one loop over the row's columns, matching each as read,
                  skipping none, handed to the text it sends), or a
                  comparedUpdateText that does not refuse a written column
                  left out of its comparisons
  psql-write      in the schema's PSQL (schema/main, schema/report), an
                  UPDATE, DELETE, UPDATE OR INSERT or MERGE of a procedure,
                  a view trigger, or a table trigger on its own table, that
                  finds its row by a value handed in and neither compares
                  what was read nor says /* derived: <reason> */ directly
                  before it, or a text of that shape run by EXECUTE
                  STATEMENT (the section "The schema's PSQL" below)
There is no list of exemptions: a derived write is visible where it is made.
Today's psql-write refusals are listed in scripts/psql-baseline.txt, which
only shrinks (held by its history, scripts/listhistory.py); a line that no
longer matches a refusal is refused until taken out.

    check-updates.py SOURCE_DIR [--only FILE | --schema] [--shrink]
                    exit 0: none; 1: each one listed as FILE:LINE: RULE: what
                    (--only: the C++ FILE alone, a path under SOURCE_DIR;
                    --schema: the schema's PSQL alone; --shrink: the PSQL
                    baseline written down to what is still refused)
"""
import hashlib
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import listhistory  # noqa: E402

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".cxx")
NOT_PRODUCTION = {"tests", "testing", "bench", "fuzz"}
ROUTINE = "platform/db/RowWrite.cpp"
ROUTINE_HEADER = "platform/db/RowWrite.h"

UPDATE_SHAPE = re.compile(
    r"\bUPDATE\s+(?:OR\s+INSERT\b|(?!OR\b)[^\s,;()]+(?:\s+(?:AS\s+)?(?!SET\b)[A-Za-z_]\w*)?\s+SET\b)"
    r"|\bMERGE\s+INTO\b", re.I)
DELETE_SHAPE = re.compile(r"\bDELETE\s+FROM\b", re.I)
KEY_ONLY = re.compile(r"\b\w*KeyOnly\b")
PERMIT = re.compile(r"\bWritePermit\b")
DATA_LAYER = "platform/db/"
# What may stand between two pieces of one text: wrappers and parentheses.
JOINING = re.compile(r"(?:\s|[()+%]|\bQStringLiteral\b|\bQLatin1String(?:View)?\b|\bQByteArrayLiteral\b"
                     r"|\bQString(?:::fromLatin1|::fromUtf8)?\b|\bQByteArray\b|\bQStringView\b|\bu\b)*")
# A name put between two pieces: "UPDATE " + table + " SET …".
JOINED_BY_NAME = re.compile(r"[\s)]*(?:\+|%|<<)[^;{}]*?(?:\+|%|<<)\s*(?:QStringLiteral|QLatin1String\w*)?\s*\(?\s*")


NEXT = re.compile(r"//|/\*|[\"']")
ESCAPES = {"n": " ", "t": " ", "r": " "}


def tokens(text):
    """The file's code with comments and literals blanked (lines kept), and
    its string literals as (start, end, value)."""
    pieces = []
    literals = []
    i, n, done = 0, len(text), 0

    def blank(a, b):
        pieces.append(text[done:a])
        pieces.append(re.sub(r"[^\n]", " ", text[a:b]))
        return b

    while True:
        m = NEXT.search(text, i)
        if not m:
            break
        i = m.start()
        tok = m.group(0)
        if tok == "//":
            j = text.find("\n", i)
            j = n if j < 0 else j
            done = blank(i, j)
            i = j
        elif tok == "/*":
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            done = blank(i, j)
            i = j
        elif tok == "'":
            # A digit separator (1'000) is no character literal.
            if i > 0 and text[i - 1].isalnum() and not re.search(r"\b(?:u8|u|U|L)$", text[max(0, i - 2):i]):
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != "'" and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            done = blank(i, min(j + 1, n))
            i = j + 1
        else:
            raw = re.search(r"(?<![\w])(?:u8|u|U|L)?R$", text[max(0, i - 4):i])
            d = re.match(r'"([^()\\\s]{0,16})\(', text[i:i + 20]) if raw else None
            if d:
                close = ")" + d.group(1) + '"'
                j = text.find(close, i + len(d.group(0)))
                j = n if j < 0 else j
                end = min(n, j + len(close))
                literals.append((i, end, text[i + len(d.group(0)):j]))
                done = blank(i, end)
                i = end
                continue
            m2 = re.compile(r'"((?:[^"\\\n]|\\.)*)"?').match(text, i)
            value = re.sub(r"\\(.)", lambda e: ESCAPES.get(e.group(1), e.group(1)), m2.group(1))
            literals.append((i, m2.end(), value))
            done = blank(i, m2.end())
            i = m2.end()
    pieces.append(text[done:])
    return "".join(pieces), literals


def texts(text, literals):
    """The literals joined into the texts they make: (start, value)."""
    out = []
    k = 0
    while k < len(literals):
        start, end, value = literals[k]
        k += 1
        while k < len(literals):
            gap = text[end:literals[k][0]]
            if JOINING.fullmatch(gap):
                value += literals[k][2]
            elif JOINED_BY_NAME.fullmatch(gap) and not has_top_level_comma(gap):
                value += " %X " + literals[k][2]
            else:
                break
            end = literals[k][1]
            k += 1
        out.append((start, value))
    return out


def has_top_level_comma(gap):
    depth = 0
    for c in gap:
        if c in "([":
            depth += 1
        elif c in ")]":
            depth -= 1
        elif c == "," and depth <= 0:
            return True
    return False


def line_of(text, pos):
    return text.count("\n", 0, pos) + 1


def matching(text, i):
    """Index of the bracket closing the one at i (in blanked code)."""
    pairs = {"(": ")", "{": "}", "[": "]"}
    depth = 0
    for j in range(i, len(text)):
        if text[j] in pairs:
            depth += 1
        elif text[j] in pairs.values():
            depth -= 1
            if depth == 0:
                return j
    return len(text)


def top_level_split(s):
    parts, depth, cur = [], 0, []
    for c in s:
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        if c == "," and depth == 0:
            parts.append("".join(cur))
            cur = []
        else:
            cur.append(c)
    parts.append("".join(cur))
    return parts


# Each derived routine, and which of its arguments is the reason.
DERIVED = {"writeDerived": 5, "deleteDerived": 4}


def derived_calls(rel, text, code, found):
    for m in re.finditer(r"\b(writeDerived|deleteDerived)\b", code):
        routine = m.group(1)
        after = re.match(r"\s*\(", code[m.end():])
        line = line_of(text, m.start())
        if not after:
            found.append((rel, line, "derived-reason", routine + " taken other than called with its reason"))
            continue
        open_at = m.end() + after.end() - 1
        close_at = matching(code, open_at)
        # Arguments split in the blanked code, read in the source text.
        spans, depth, start = [], 0, open_at + 1
        for j in range(open_at + 1, close_at):
            c = code[j]
            if c in "([{":
                depth += 1
            elif c in ")]}":
                depth -= 1
            elif c == "," and depth == 0:
                spans.append((start, j))
                start = j + 1
        spans.append((start, close_at))
        at = DERIVED[routine]
        reason = text[spans[at][0]:spans[at][1]].strip() if len(spans) > at else ""
        literal = re.fullmatch(r'(?:(?:u8)?"(?:[^"\\\n]|\\.)*"\s*)+', reason)
        if not literal or not re.search(r'"(?:[^"\\\n]|\\.)+"', reason) or not re.sub(r'[\s"]|u8', "", reason):
            found.append((rel, line, "derived-reason", routine + " without its reason said as a literal"))


def body_of(code, name):
    """The body of the function `name` defined in `code`: (start, end) or None."""
    for m in re.finditer(r"\b" + name + r"\s*\(", code):
        close = matching(code, m.end() - 1)
        rest = re.match(r"\s*(?:const\s*)?\{", code[close + 1:])
        if rest:
            open_at = close + rest.end()
            return open_at, matching(code, open_at)
    return None


def routine_shape(rel, text, code, found):
    def refuse(pos, what):
        found.append((rel, line_of(text, pos), "routine-compare", what))

    body = body_of(code, "updateEditedRow")
    if not body:
        refuse(0, "updateEditedRow is not defined here")
    else:
        b, e = body
        inner = code[b:e]
        src = text[b:e]
        loops = list(re.finditer(r"\bfor\s*\(\s*const\s+auto\s*&\s*(\w+)\s*:\s*row\.columns\(\)\s*\)", inner))
        lists = set()
        for loop in loops:
            var = loop.group(1)
            start = loop.end()
            stmt = inner[start:]
            if stmt.lstrip().startswith("{"):
                o = start + len(stmt) - len(stmt.lstrip())
                piece = src[o:matching(inner, o) + 1]
                piece_code = inner[o:matching(inner, o) + 1]
            else:
                semi = inner.find(";", start)
                piece = src[start:semi + 1]
                piece_code = inner[start:semi + 1]
            if re.search(r"\b(?:if|continue|break|return|goto|switch)\b|\?", piece_code):
                continue
            for a in re.finditer(r"(\w+)\s*(?:\.append\s*\(|<<)\s*\{[^;]*\bmatchRead\s*\(\s*" + var
                                 + r"\.read\s*,", piece):
                lists.add(a.group(1))
        if not lists:
            refuse(b, "updateEditedRow's WHERE does not match every written column as read "
                      "(one loop over row.columns() with matchRead(c.read, …), skipping none)")
        else:
            call = re.search(r"\bcomparedUpdateText\s*\(([^;]*)\)\s*;", src)
            if not call or top_level_split(call.group(1))[-1].strip() not in lists:
                refuse(b, "updateEditedRow does not send the text made from every written column's comparison")
            elif not re.search(r"\bexecute\s*\(\s*" + re.escape(
                    re.search(r"(\w+)\s*=\s*comparedUpdateText", src).group(1) if re.search(
                        r"(\w+)\s*=\s*comparedUpdateText", src) else "\x00") + r"\b", src):
                refuse(b, "updateEditedRow does not send the text made from every written column's comparison")

    body = body_of(code, "comparedUpdateText")
    if not body:
        refuse(0, "comparedUpdateText is not defined here")
    else:
        b, e = body
        inner = code[b:e]
        guarded = False
        for loop in re.finditer(r"\bfor\s*\([^;{}]*:\s*\w*[Ww]ritten\s*\)\s*", inner):
            at = loop.end()
            end = matching(inner, at) if inner.startswith("{", at) else inner.find(";", at)
            guarded = guarded or bool(re.search(r"\bthrow\b", inner[at:end + 1]))
        if not guarded:
            refuse(b, "comparedUpdateText does not refuse a written column left out of its comparisons")


def production(rel):
    parts = rel.split("/")
    if parts[0].startswith("build") or parts[0].startswith("."):
        return False
    return not any(p in NOT_PRODUCTION for p in parts[:-1])


# ---------------------------------------------------------------------------
# The schema's PSQL. A procedure, a view trigger or a table trigger writing
# its own table that updates or deletes a row found by a value handed in (a
# parameter, a variable worked from one, OLD/NEW of the row the trigger runs
# for) compares what was read: an UPDATE compares every column it sets with
# a value handed in as read (a parameter, OLD.x), a DELETE at least one
# column beyond the table's key (the whole row where there is none); or it
# is a derived write, its reason in a comment directly before it:
#     /* derived: <reason> */
# A WHERE that uses nothing handed in is a sweep by a condition; a table
# trigger writing another table by its own row's keys is a cascade. Today's
# refusals are listed in scripts/psql-baseline.txt, which only shrinks.

SCHEMA_DATABASES = (("main", "schema/main"), ("report", "schema/report"))
PSQL_BASELINE = "scripts/psql-baseline.txt"
PSQL_RULE = "psql-write"
ROUTINE_SECTIONS = {"procedure_declarations", "view_triggers", "table_triggers", "procedures"}
DERIVED_MARK = re.compile(r"/\*\s*derived\s*:(.*?)\*/\s*$", re.S | re.I)
IDENT = r'(?:"[^"]+"|[A-Za-z_][\w$]*)'


def psql_blank(text):
    """(code with comments blanked, code with comments and strings blanked,
    [(start, end) of each block comment]); lengths and lines kept."""
    keep, blank, comments = [], [], []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("--", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            keep.append(" " * (j - i))
            blank.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            piece = re.sub(r"[^\n]", " ", text[i:j])
            keep.append(piece)
            blank.append(piece)
            comments.append((i, j))
            i = j
        elif c == "'":
            j = i + 1
            while j < n:
                if text[j] == "'":
                    if text.startswith("''", j):
                        j += 2
                        continue
                    break
                j += 1
            j = min(j + 1, n)
            keep.append(text[i:j])
            blank.append("'" + re.sub(r"[^\n]", " ", text[i + 1:j - 1]) + "'" if j - i >= 2 else text[i:j])
            i = j
        elif c == '"':
            j = text.find('"', i + 1)
            j = n if j < 0 else j + 1
            keep.append(text[i:j])
            blank.append(text[i:j])
            i = j
        else:
            m = re.compile(r"[^-/'\"]+|.", re.S).match(text, i)
            keep.append(m.group(0))
            blank.append(m.group(0))
            i = m.end()
    return "".join(keep), "".join(blank), comments


def psql_name(name):
    return name[1:-1] if name.startswith('"') else name.upper()


def psql_split(s, sep=","):
    """s split at top-level commas (or at the top-level keyword AND)."""
    parts, depth, start = [], 0, 0
    i = 0
    while i < len(s):
        c = s[i]
        if c == "(":
            depth += 1
        elif c == ")":
            depth -= 1
        elif depth == 0:
            if sep == "," and c == ",":
                parts.append(s[start:i])
                start = i + 1
            elif sep != "," and re.match(r"(?i)\b" + sep + r"\b", s[i:i + len(sep) + 1]) and \
                    (i == 0 or not (s[i - 1].isalnum() or s[i - 1] in "_$.")):
                parts.append(s[start:i])
                start = i + len(sep)
        i += 1
    parts.append(s[start:])
    return parts


def psql_close(s, i):
    """Index of the parenthesis closing the one at i."""
    depth = 0
    for j in range(i, len(s)):
        if s[j] == "(":
            depth += 1
        elif s[j] == ")":
            depth -= 1
            if depth == 0:
                return j
    return len(s)


class PsqlSource:
    """One schema source: its sections' text, blanked."""

    def __init__(self, rel, text):
        self.rel = rel
        self.text = text
        self.kept, self.code, self.comments = psql_blank(text)
        self.sections = []
        marks = list(re.finditer(r"(?m)^--\s*@section\s+(\w+)", text))
        for k, m in enumerate(marks):
            end = marks[k + 1].start() if k + 1 < len(marks) else len(text)
            self.sections.append((m.group(1), m.end(), end))


def psql_catalogue(sources):
    """Views, and each table's columns and key columns (primary, unique)."""
    views, tables, keys = set(), {}, {}
    for src in sources:
        code = src.code
        for m in re.finditer(r"(?i)\b(?:CREATE\s+(?:OR\s+ALTER\s+)?|RECREATE\s+)VIEW\s+(" + IDENT + ")", code):
            views.add(psql_name(m.group(1)))
        for m in re.finditer(r"(?i)\b(?:CREATE|RECREATE)\s+(?:GLOBAL\s+TEMPORARY\s+)?TABLE\s+(" + IDENT
                             + r")\s*\(", code):
            body = code[m.end() - 1:psql_close(code, m.end() - 1) + 1][1:-1]
            cols = set()
            for part in psql_split(body):
                part = part.strip()
                w = re.match(IDENT, part)
                if not w or re.match(r"(?i)(?:CONSTRAINT|PRIMARY|UNIQUE|FOREIGN|CHECK)\b", part):
                    k = re.search(r"(?i)\b(?:PRIMARY\s+KEY|UNIQUE)\s*\(([^)]*)\)", part)
                    if k:
                        keys.setdefault(psql_name(m.group(1)), []).append(
                            {psql_name(c.strip()) for c in k.group(1).split(",")})
                    continue
                cols.add(psql_name(w.group(0)))
                if re.search(r"(?i)\b(?:PRIMARY\s+KEY|UNIQUE)\b", part):
                    keys.setdefault(psql_name(m.group(1)), []).append({psql_name(w.group(0))})
            tables[psql_name(m.group(1))] = cols
        for m in re.finditer(r"(?i)\bALTER\s+TABLE\s+(" + IDENT + r")\s+ADD\s+(?:CONSTRAINT\s+" + IDENT
                             + r"\s+)?(?:PRIMARY\s+KEY|UNIQUE)\s*\(([^)]*)\)", code):
            keys.setdefault(psql_name(m.group(1)), []).append({psql_name(c.strip()) for c in m.group(2).split(",")})
        for m in re.finditer(r"(?i)\bCREATE\s+UNIQUE\s+(?:ASC\w*\s+|DESC\w*\s+)?INDEX\s+" + IDENT + r"\s+ON\s+("
                             + IDENT + r")\s*\(([^)]*)\)", code):
            keys.setdefault(psql_name(m.group(1)), []).append({psql_name(c.strip()) for c in m.group(2).split(",")})
    return views, tables, keys


ROUTINE_HEAD = re.compile(r"(?i)\b(?:CREATE\s+OR\s+ALTER|CREATE|ALTER|RECREATE)\s+(PROCEDURE|TRIGGER)\s+("
                          + IDENT + r")")


def psql_routines(src):
    """Each routine of the source's routine sections: (kind, name, target,
    parameters, body start, body end)."""
    out = []
    for name, start, end in src.sections:
        if name not in ROUTINE_SECTIONS:
            continue
        code = src.code
        pos = start
        while pos < end:
            stop = code.find("^", pos, end)
            stop = end if stop < 0 else stop
            m = ROUTINE_HEAD.search(code, pos, stop)
            if m:
                kind, routine = m.group(1).upper(), psql_name(m.group(2))
                at = m.end()
                target, params = None, []
                if kind == "TRIGGER":
                    t = re.compile(r"(?i)\s+(?:FOR\s+(" + IDENT + r")|[\w\s]*?\bON\s+(" + IDENT + r"))").match(code, at)
                    if t:
                        target = psql_name(t.group(1) or t.group(2))
                    a = re.compile(r"(?i)\bAS\b").search(code, at, stop)
                else:
                    p = re.compile(r"\s*\(").match(code, at)
                    if p:
                        close = psql_close(code, p.end() - 1)
                        for part in psql_split(code[p.end():close]):
                            w = re.match(r"\s*(" + IDENT + ")", part)
                            if w:
                                params.append(psql_name(w.group(1)))
                        at = close + 1
                    r = re.compile(r"\s*RETURNS\s*\(", re.I).match(code, at)
                    if r:
                        at = psql_close(code, r.end() - 1) + 1
                    a = re.compile(r"(?i)\bAS\b").search(code, at, stop)
                if a:
                    out.append((kind, routine, target, params, a.end(), stop))
            pos = stop + 1
    return out


WRITE_START = re.compile(r"(?i)\b(?:(UPDATE\s+OR\s+INSERT\s+INTO)|(MERGE\s+INTO)|(DELETE\s+FROM)|"
                         r"(UPDATE)(?=\s+" + IDENT + r"(?:\s+(?:AS\s+)?(?!SET\b)" + IDENT + r")?\s+SET\b))\s*")


def psql_statement_end(code, i, end):
    depth = 0
    for j in range(i, end):
        if code[j] == "(":
            depth += 1
        elif code[j] == ")":
            depth -= 1
        elif code[j] == ";" and depth <= 0:
            return j
    return end


def psql_refs(expr, names):
    """The handed-in names an expression refers to (:V, a bare V, OLD.x, NEW.x)."""
    found = set()
    for m in re.finditer(r'(:?)(?<![\w$."])(' + IDENT + r')(?:\s*\.\s*(' + IDENT + '))?', expr):
        head = psql_name(m.group(2))
        if m.group(3) and head in ("OLD", "NEW") and (head + ".*") in names:
            found.add(head + "." + psql_name(m.group(3)))
        elif not m.group(3) and head in names:
            found.add(head)
    return found


def psql_tainted(body, params):
    """The parameters and every variable worked from one (assigned, selected
    into, returned into, a cursor), to a fixed point."""
    names = set(params)
    assigns = []
    for m in re.finditer(r"(?i)(?:^|;|\bBEGIN\b|\bTHEN\b|\bELSE\b|\bDO\b)\s*(" + IDENT + r")\s*=(?!=)([^;]*)", body):
        assigns.append(({psql_name(m.group(1))}, m.group(2)))
    for m in re.finditer(r"(?i)\b(?:INTO|RETURNING_VALUES)\s+((?::?\s*" + IDENT + r"\s*,\s*)*:?\s*" + IDENT + ")", body):
        if re.search(r"(?i)\b(?:INSERT|MERGE)\s+$", body[max(0, m.start() - 12):m.start()]) or \
                re.search(r"(?i)\bUPDATE\s+OR\s+INSERT\s+$", body[max(0, m.start() - 24):m.start()]):
            continue
        begin = max(body.rfind(";", 0, m.start()), 0)
        b = list(re.finditer(r"(?i)\bBEGIN\b|\bAS\b", body[begin:m.start()]))
        if b:
            begin += b[-1].end()
        targets = {psql_name(t.strip().lstrip(":").strip()) for t in m.group(1).split(",")}
        assigns.append((targets, body[begin:m.start()]))
    for m in re.finditer(r"(?i)\bAS\s+CURSOR\s+(" + IDENT + ")", body):
        begin = max(body.rfind(";", 0, m.start()), 0)
        assigns.append(({psql_name(m.group(1))}, body[begin:m.start()]))
    grown = True
    while grown:
        grown = False
        for targets, source in assigns:
            if not targets <= names and psql_refs(source, names):
                names |= targets
                grown = True
    return names


def psql_compared(where, columns, table, alias, as_read, not_written):
    """The columns of `table` the WHERE compares (a top-level AND of
    `col = v` or `col IS NOT DISTINCT FROM v`) with a value handed in as
    read; not_written[col] is the value the statement writes to col, which
    is no value as read."""
    if len(psql_split(where, "OR")) > 1:
        return set()
    conj = []
    for part in psql_split(where, "AND"):
        part = part.strip()
        while part.startswith("(") and psql_close(part, 0) == len(part) - 1:
            part = part[1:-1].strip()
        if len(psql_split(part, "AND")) > 1 and not re.search(r"(?i)\bBETWEEN\b", part):
            conj += [p.strip() for p in psql_split(part, "AND")]
        else:
            conj.append(part)
    out = set()
    quals = {q for q in (table, alias) if q}
    side = r'(:?\s*' + IDENT + r'(?:\s*\.\s*' + IDENT + r')?)'
    for c in conj:
        m = re.fullmatch(side + r"\s*(?:=|(?i:IS\s+NOT\s+DISTINCT\s+FROM))\s*" + side, c.strip(), re.S)
        if not m:
            continue
        for col_side, value in ((m.group(1), m.group(2)), (m.group(2), m.group(1))):
            parts = [psql_name(p.strip()) for p in col_side.split(".")]
            if col_side.startswith(":"):
                continue
            if len(parts) == 2 and parts[0] not in quals:
                continue
            col = parts[-1]
            if len(parts) == 1 and col in as_read and (columns is None or col not in columns):
                continue
            if columns is not None and col not in columns:
                continue
            v = value.replace(" ", "").lstrip(":")
            vname = ".".join(psql_name(p) for p in v.split("."))
            if vname not in as_read:
                continue
            if vname in not_written.get(col, set()):
                continue
            out.add(col)
    return out


def psql_writes(src, routine, views, tables, keys):
    """The refusals in one routine: [(offset, fingerprint, what)]."""
    kind, name, target, params, start, end = routine
    code = src.code
    body = code[start:end]
    on_view = kind == "TRIGGER" and target in views
    handed_params = set(params)
    worked = psql_tainted(body, handed_params)
    out = []
    pos = start
    while True:
        m = WRITE_START.search(code, pos, end)
        if not m:
            break
        stop = psql_statement_end(code, m.end(), end)
        pos = stop + 1
        stmt = code[m.start():stop]
        verb = " ".join((m.group(1) or m.group(2) or m.group(3) or m.group(4)).upper().split())
        t = re.match(r"\s*(" + IDENT + r")(?:\s+(?:AS\s+)?(?!(?i:SET|WHERE|USING|VALUES|RETURNING)\b)("
                     + IDENT + r"))?", code[m.end():stop])
        table = psql_name(t.group(1)) if t else "?"
        alias = psql_name(t.group(2)) if t and t.group(2) else None
        # Who hands the row in: a parameter or a variable worked from one;
        # OLD and NEW of a view, or of a table trigger's own table.
        handed = set(worked)
        as_read = set(handed_params)
        if kind == "TRIGGER" and (on_view or table == target):
            handed |= {"OLD.*", "NEW.*"}
            as_read |= {"OLD.*"}
        rest = stmt[m.end() - m.start():]
        sets, where, deletes = {}, "", False
        if verb == "UPDATE":
            w = re.search(r"(?i)\bWHERE\b", rest)
            s = re.search(r"(?i)\bSET\b", rest)
            tail = re.search(r"(?i)\b(?:RETURNING|ORDER\s+BY|ROWS|PLAN)\b", rest[w.end():]) if w else None
            where = rest[w.end():w.end() + tail.start()] if w and tail else (rest[w.end():] if w else "")
            for part in psql_split(rest[s.end():w.start() if w else len(rest)]):
                a = re.match(r"\s*(?:" + IDENT + r"\s*\.\s*)?(" + IDENT + r")\s*=(.*)", part, re.S)
                if a:
                    sets[psql_name(a.group(1))] = a.group(2)
        elif verb == "DELETE FROM":
            w = re.search(r"(?i)\bWHERE\b", rest)
            tail = re.search(r"(?i)\b(?:RETURNING|ORDER\s+BY|ROWS|PLAN)\b", rest[w.end():]) if w else None
            where = rest[w.end():w.end() + tail.start()] if w and tail else (rest[w.end():] if w else "")
            deletes = True
        elif verb == "MERGE INTO":
            o = re.search(r"(?i)\bON\b", rest)
            first_when = re.search(r"(?i)\bWHEN\b", rest[o.end():]) if o else None
            where = rest[o.end():o.end() + first_when.start()] if o and first_when else ""
            for u in re.finditer(r"(?i)\bTHEN\s+UPDATE\s+SET\b(.*?)(?=\bWHEN\b|$)", rest, re.S):
                for part in psql_split(u.group(1)):
                    a = re.match(r"\s*(?:" + IDENT + r"\s*\.\s*)?(" + IDENT + r")\s*=(.*)", part, re.S)
                    if a:
                        sets[psql_name(a.group(1))] = a.group(2)
            deletes = bool(re.search(r"(?i)\bTHEN\s+DELETE\b", rest))
        else:
            where = rest
        if not psql_refs(where, handed):
            continue
        mark = psql_mark(src, m.start())
        if mark and re.search(r"\w", mark.group(1)):
            continue
        columns = tables.get(table)
        why = []
        if verb == "UPDATE OR INSERT INTO":
            why.append("writes by the values it matches, comparing nothing")
        else:
            written = {c: {v.replace(" ", "").lstrip(":").upper() for v in re.findall(
                r":?\s*" + IDENT + r"(?:\s*\.\s*" + IDENT + ")?", e)} for c, e in sets.items()}
            as_read_names = {n for n in as_read if not n.endswith(".*")}
            as_read_names |= {"OLD." + c for c in (columns or set()) | set(sets) if "OLD.*" in as_read}
            if "OLD.*" in as_read:
                as_read_names |= {"OLD." + psql_name(x) for x in re.findall(
                    r"(?i)\bOLD\s*\.\s*(" + IDENT + ")", where)}
            compared = psql_compared(where, columns, table, alias, as_read_names, written)
            missing = sorted(c for c in sets if c not in compared)
            if missing:
                why.append("sets %s not compared with the value as read" % ", ".join(missing))
            if deletes:
                # The row pinned by a whole key it was handed, and a column
                # beyond that key compared as read; or the whole row compared.
                located = psql_compared(where, columns, table, alias, {n for n in handed if not n.endswith(".*")}
                                        | {"OLD." + c for c in columns or set() if "OLD.*" in handed}
                                        | {"NEW." + c for c in columns or set() if "NEW.*" in handed}
                                        | as_read_names, {})
                whole = columns is not None and columns <= compared
                if not whole and not any(k <= located and compared - k for k in keys.get(table, [])):
                    why.append("deletes comparing no column beyond the key")
        if not why:
            continue
        if mark:
            why.append("its derived mark says no reason")
        text = " ".join(src.kept[m.start():stop].split()).upper()
        fingerprint = "%s %s %s" % (verb.split()[0], table, hashlib.sha1(text.encode("utf-8")).hexdigest()[:10])
        out.append((m.start(), fingerprint, "; ".join(why)))
    # A write in a text run by EXECUTE STATEMENT cannot be read here: it is
    # refused unless its statement is marked derived.
    for lit in re.finditer(r"'[^']*'", code[start:end]):
        at = start + lit.start()
        value = src.kept[at + 1:start + lit.end() - 1]
        shape = UPDATE_SHAPE.search(value) or re.search(r"(?i)\bDELETE\s+FROM\b", value)
        if not shape:
            continue
        begin = start
        for b in re.finditer(r"(?i);|\bBEGIN\b|\bTHEN\b|\bELSE\b|\bDO\b", code[start:at]):
            begin = start + b.end()
        begin += len(code[begin:at]) - len(code[begin:at].lstrip())
        mark = psql_mark(src, begin)
        if mark and re.search(r"\w", mark.group(1)):
            continue
        text = " ".join(value.split()).upper()
        fingerprint = "TEXT %s" % hashlib.sha1(text.encode("utf-8")).hexdigest()[:10]
        out.append((at, fingerprint, "a text of the write shape (%s), run where its compare cannot be read"
                    % " ".join(shape.group(0).upper().split())))
    return out


def psql_mark(src, at):
    """The derived mark standing directly before the offset, if any."""
    for a, b in src.comments:
        if b <= at and not src.text[b:at].strip():
            return DERIVED_MARK.match(src.text[a:b] + " ")
    return None


def psql_refusals(root, rels=None):
    """[(rel, line, baseline key, what)] over every schema source."""
    found = []
    for db, folder in SCHEMA_DATABASES:
        base = os.path.join(root, folder)
        if not os.path.isdir(base):
            continue
        sources = []
        for name in sorted(os.listdir(base)):
            if name.endswith(".sql"):
                rel = folder + "/" + name
                with open(os.path.join(base, name), encoding="utf-8", errors="replace") as f:
                    sources.append(PsqlSource(rel, f.read()))
        views, tables, keys = psql_catalogue(sources)
        for src in sources:
            if rels is not None and src.rel not in rels:
                continue
            for routine in psql_routines(src):
                for at, fingerprint, what in psql_writes(src, routine, views, tables, keys):
                    key = "%s|%s:%s|%s" % (PSQL_RULE, db, routine[1], fingerprint)
                    found.append((src.rel, line_of(src.text, at), key,
                                  "%s %s: %s" % (routine[0].lower(), routine[1], what)))
    return found


def psql_read_baseline(path):
    base = {}
    if os.path.isfile(path):
        with open(path, encoding="utf-8") as f:
            for line in f:
                line = line.strip()
                if line and not line.startswith("#"):
                    key, _, count = line.rpartition("|")
                    base[key] = base.get(key, 0) + int(count)
    return base


def psql_write_baseline(path, base):
    with open(path, "w", encoding="utf-8") as f:
        f.write("# PSQL writes by a key handed in, comparing nothing: today's refusals\n"
                "# (scripts/check-updates.py), RULE|DATABASE:ROUTINE|STATEMENT|COUNT.\n"
                "# It may only shrink: compare or mark the statement, then run check-updates.py --shrink.\n"
                + listhistory.MARKER + "\n")
        for key in sorted(base):
            f.write("%s|%d\n" % (key, base[key]))


def psql_check(root, shrink=False):
    """Lines to print: refusals beyond the baseline, stale baseline lines,
    lines added to it."""
    path = os.path.join(root, PSQL_BASELINE)
    found = psql_refusals(root)
    counts = {}
    for _, _, key, _ in found:
        counts[key] = counts.get(key, 0) + 1
    base = psql_read_baseline(path)
    if shrink:
        base = {k: min(v, counts.get(k, 0)) for k, v in base.items() if counts.get(k, 0) > 0}
        psql_write_baseline(path, base)
    out = []
    seen = {}
    for rel, line, key, what in found:
        seen[key] = seen.get(key, 0) + 1
        if seen[key] > base.get(key, 0):
            out.append("%s:%d: %s: %s (%s)" % (rel, line, PSQL_RULE, what, key.split("|", 1)[1]))
    for key in sorted(base):
        if counts.get(key, 0) < base[key]:
            out.append("%s: %s|%d: %d now: stale, take it out (check-updates.py --shrink)"
                       % (PSQL_BASELINE, key, base[key], counts.get(key, 0)))
    if os.path.isfile(path):
        out += listhistory.errors(path)
    return out


def main(argv):
    args = argv[1:]
    only = None
    if "--only" in args and args.index("--only") + 1 < len(args):
        only = os.path.normpath(args.pop(args.index("--only") + 1)).replace(os.sep, "/")
        args.remove("--only")
    schema_only = "--schema" in args
    shrink = "--shrink" in args
    args = [a for a in args if a not in ("--schema", "--shrink")]
    if len(args) != 1 or args[0].startswith("--") or (only and (schema_only or shrink)):
        print("usage: check-updates.py SOURCE_DIR [--only FILE | --schema] [--shrink]", file=sys.stderr)
        return 2
    root = os.path.abspath(args[0])
    found = []
    for dirpath, dirnames, filenames in ([] if schema_only else os.walk(root)):
        rel_dir = os.path.relpath(dirpath, root)
        dirnames[:] = sorted(d for d in dirnames
                             if not (rel_dir == "." and (d.startswith("build") or d.startswith(".")))
                             and d not in NOT_PRODUCTION)
        for name in sorted(filenames):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            rel = os.path.normpath(os.path.join(rel_dir, name)).replace(os.sep, "/")
            if not production(rel) or (only and rel != only):
                continue
            with open(os.path.join(dirpath, name), encoding="utf-8", errors="replace") as f:
                text = f.read()
            code, literals = tokens(text)
            if rel != ROUTINE:
                for start, value in texts(text, literals):
                    m = UPDATE_SHAPE.search(value)
                    if m:
                        found.append((rel, line_of(text, start), "update-text",
                                      "an UPDATE outside the compared write: " + " ".join(m.group(0).split())))
                    m = DELETE_SHAPE.search(value)
                    if m:
                        found.append((rel, line_of(text, start), "delete-text",
                                      "a DELETE outside the compared delete and deleteDerived: "
                                      + " ".join(m.group(0).split())))
            for m in KEY_ONLY.finditer(code):
                found.append((rel, line_of(text, m.start()), "key-only-mode",
                              "a dataset updated by key alone (" + m.group(0) + ")"))
            if not rel.startswith(DATA_LAYER):
                for m in PERMIT.finditer(code):
                    found.append((rel, line_of(text, m.start()), "write-permit",
                                  "a write permit taken outside the data layer"))
            if rel not in (ROUTINE, ROUTINE_HEADER):
                derived_calls(rel, text, code, found)
            else:
                if rel == ROUTINE:
                    routine_shape(rel, text, code, found)
    if not only and not schema_only and not os.path.exists(os.path.join(root, ROUTINE)):
        found.append((ROUTINE, 0, "routine-compare", "the compared write is missing"))
    for rel, line, rule, what in found:
        print("%s:%d: %s: %s" % (rel, line, rule, what))
    psql = [] if only else psql_check(root, shrink)
    for line in psql:
        print(line)
    return 1 if found or psql else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
