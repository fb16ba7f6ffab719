#!/usr/bin/env python3
"""Refuses a change of a stored row made past the data layer's compared write.

Two workstations save the same rows at once: a row a person edits is
written by platform::db::updateEditedRow / writeEditedRow (every written
column compared with the row as read), a value the program works out by
platform::db::writeDerived with its reason said at the call. So in the
production C++ (tests/, testing/, bench/ and fuzz/ aside) it refuses:
  update-text     an SQL text of the UPDATE shape (UPDATE <name> SET,
                  UPDATE OR INSERT, MERGE INTO; any case, also split over
                  adjacent literals, QStringLiteral pieces, a name put in
                  with .arg or +) outside platform/db/RowWrite.cpp
  key-only-mode   a dataset's update mode by key alone
  derived-reason  a writeDerived or deleteDerived whose reason (the sixth,
                  the fifth argument) is not a non-empty string literal at
                  the call, or either taken other than called
  routine-compare in platform/db/RowWrite.cpp, an updateEditedRow whose
                  WHERE is not built from every written column's comparison
                  (one loop over the row's columns, matching each as read,
                  skipping none, handed to the text it sends), or a
                  comparedUpdateText that does not refuse a written column
                  left out of its comparisons
There is no list of exemptions: a derived write is visible where it is made.

    check-updates.py SOURCE_DIR [--only FILE]
                    exit 0: none; 1: each one listed as FILE:LINE: RULE: what
                    (--only: FILE alone, a path under SOURCE_DIR)
"""
import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".cxx")
NOT_PRODUCTION = {"tests", "testing", "bench", "fuzz"}
ROUTINE = "platform/db/RowWrite.cpp"
ROUTINE_HEADER = "platform/db/RowWrite.h"

UPDATE_SHAPE = re.compile(
    r"\bUPDATE\s+(?:OR\s+INSERT\b|(?!OR\b)[^\s,;()]+(?:\s+(?:AS\s+)?(?!SET\b)[A-Za-z_]\w*)?\s+SET\b)"
    r"|\bMERGE\s+INTO\b", re.I)
KEY_ONLY = re.compile(r"\b\w*KeyOnly\b")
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


def main(argv):
    only = None
    if len(argv) == 4 and argv[2] == "--only":
        only = os.path.normpath(argv[3]).replace(os.sep, "/")
    elif len(argv) != 2:
        print("usage: check-updates.py SOURCE_DIR [--only FILE]", file=sys.stderr)
        return 2
    root = os.path.abspath(argv[1])
    found = []
    for dirpath, dirnames, filenames in os.walk(root):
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
            for m in KEY_ONLY.finditer(code):
                found.append((rel, line_of(text, m.start()), "key-only-mode",
                              "a dataset updated by key alone (" + m.group(0) + ")"))
            if rel not in (ROUTINE, ROUTINE_HEADER):
                derived_calls(rel, text, code, found)
            else:
                if rel == ROUTINE:
                    routine_shape(rel, text, code, found)
    if not only and not os.path.exists(os.path.join(root, ROUTINE)):
        found.append((ROUTINE, 0, "routine-compare", "the compared write is missing"))
    for rel, line, rule, what in found:
        print("%s:%d: %s: %s" % (rel, line, rule, what))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
