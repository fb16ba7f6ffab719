#!/usr/bin/env python3
"""Refuses a lambda that captures a structured binding.

gcc takes `auto [a, b] = ...; [&] { use(a); }`, but the fuzz build's clang 14
does not ("reference to local binding declared in enclosing function"), so
such a lambda breaks scripts/fuzz.sh unnoticed by the test command. A lambda
in a binding's scope that names the binding must copy it in by name
(`[a = a]`).

    check-bindings.py SOURCE_DIR   exit 0: none; 1: each one listed as
                                   FILE:LINE: binding NAME
"""
import os
import re
import sys

BINDING = re.compile(r'\bauto\s*(?:&&|&)?\s*\[([A-Za-z_][\w\s,]*)\]\s*(?:=|:)')
# A capture list: '[' not after a name, ')' or ']' (that would be an index),
# then what a lambda has after its captures.
LAMBDA = re.compile(r'(?<![\w)\]\s])\s*\[([^\[\]]*)\]\s*(?=\(|\{|mutable\b|->)')
COMMENT = re.compile(r'//[^\n]*|/\*.*?\*/', re.S)
STRING = re.compile(r'"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'')


def blank(m):
    return re.sub(r'[^\n]', ' ', m.group(0))


def brackets(text, i):
    """Each bracket and semicolon from i on, with the depth after it."""
    depth = 0
    for j in range(i, len(text)):
        c = text[j]
        if c in '({[':
            depth += 1
        elif c in ')}]':
            depth -= 1
        elif c != ';':
            continue
        yield j, c, depth


def scope_end(text, start):
    """Where the block holding `start` closes (or a braceless for's statement ends)."""
    for j, c, depth in brackets(text, start):
        if depth < 0:
            # A range-for's binding: its scope is the loop's body.
            return body_end(text, j + 1) if c == ')' else j
    return len(text)


def body_end(text, i):
    while i < len(text) and text[i].isspace():
        i += 1
    if text.startswith('{', i):
        return matching(text, i)
    for j, c, depth in brackets(text, i):
        # A statement ends at its semicolon, or with its block (an if, a
        # loop) unless an else goes on.
        if depth == 0 and (c == ';' or (c == '}' and not re.match(r'\s*else\b', text[j + 1:j + 40]))):
            return j
    return len(text)


def matching(text, i):
    for j, c, depth in brackets(text, i):
        if depth == 0 and c in ')}]':
            return j
    return len(text)


def lambdas(text, start, end):
    """Each lambda in [start, end): its start, its body's span, the names it
    has of its own (copied in by name, or parameters)."""
    out = []
    for lam in LAMBDA.finditer(text, start, end):
        body_open = text.find('{', lam.end())
        if body_open < 0 or body_open > end:
            continue
        own, bare = set(), set()
        for c in lam.group(1).split(','):
            if '=' in c and c.strip() != '=':
                own.add(c.split('=')[0].strip().lstrip('&').strip())
            elif re.fullmatch(r'\s*&?\s*\w+\s*', c):
                bare.add(c.strip().lstrip('&').strip())
        params = text[lam.end():body_open]
        own.update(re.findall(r'(\w+)\s*(?=[,)=]|$)', params))
        out.append((lam.start(), lam.end(), body_open, matching(text, body_open), own, bare))
    return out


def check_file(path, rel):
    with open(path, encoding='utf-8', errors='replace') as f:
        text = f.read()
    text = STRING.sub(blank, COMMENT.sub(blank, text))
    found = []
    for b in BINDING.finditer(text):
        names = [n.strip() for n in b.group(1).split(',') if n.strip()]
        end = scope_end(text, b.end())
        found_here = lambdas(text, b.end(), end)
        for start, after, body_open, body_close, own, bare in found_here:
            # An init-capture's initializer may name it: that is no capture.
            body = text[after:body_close + 1]
            for name in names:
                if name in own:
                    continue
                # Inside a lambda of its own that has the name: that copy is meant.
                if any(o_open < start < o_close and name in o_own
                       for _, _, o_open, o_close, o_own, _ in found_here):
                    continue
                if name in bare or re.search(r'(?<![\w.>:])' + re.escape(name) + r'\b', body):
                    line = text.count('\n', 0, start) + 1
                    found.append(f'{rel}:{line}: binding {name}')
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else '.'
    found = []
    for d, dirs, files in os.walk(root):
        dirs[:] = sorted(x for x in dirs if not x.startswith(('build', '.')))
        for name in sorted(files):
            if name.endswith(('.cpp', '.h')):
                path = os.path.join(d, name)
                found += check_file(path, os.path.relpath(path, root))
    for line in found:
        print(line)
    if found:
        print('A lambda names a structured binding, which the fuzz build\'s clang 14 cannot capture: '
              'copy it in by name ([a = a]).', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
