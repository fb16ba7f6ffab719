#!/usr/bin/env python3
"""Checks that every command the README shows in a code block can be run:
each program a command line starts (after VAR=value settings, and behind
xvfb-run, env, nice or time) is a file of the checkout or of the build
folder that is there and executable, a tool found on PATH or a command of
the shell itself.

  check-readme-commands.py README SOURCE_DIR BUILD_DIR

A path starting with "build/" is looked up in BUILD_DIR, any other path
with a slash in SOURCE_DIR. Prints every command that cannot run, with its
line, and exits 1 when there is one, 0 when there is none.
"""
import os
import re
import shlex
import shutil
import sys

WRAPPERS = {"xvfb-run", "env", "nice", "time"}
# The shell's own commands: always there.
BUILTINS = {"export", "cd", "wait", "unset", "set", "source", ".", "kill", "jobs"}
# They end every program of that name, whoever started it.
BY_NAME = {"pkill", "killall"}
JOB = re.compile(r"^%(\d+)$")
ASSIGNMENT = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*=")
SEPARATORS = {"|", "||", "&&", ";", "&"}


def code_lines(text):
    """(line number, text) of every line inside a fenced or indented code block."""
    lines = text.split("\n")
    fenced = False
    previous_blank = True
    in_indented = False
    for number, line in enumerate(lines, 1):
        stripped = line.strip()
        if stripped.startswith("```"):
            fenced = not fenced
            previous_blank = False
            continue
        if fenced:
            if stripped:
                yield number, line
            continue
        indented = line.startswith("    ") or line.startswith("\t")
        # An indented block starts after a blank line (else it continues a
        # list item) and ends at the first line that is not indented.
        if indented and (in_indented or previous_blank) and stripped:
            in_indented = True
            yield number, line
        elif stripped:
            in_indented = False
        previous_blank = not stripped


def simple_commands(line, background=None):
    """The words of each simple command of a shell line, comments dropped;
    `background` (a list) receives True for each command put in the
    background with "&", else False."""
    lexer = shlex.shlex(line, posix=True, punctuation_chars="|&;")
    lexer.whitespace_split = True
    lexer.commenters = "#"
    command = []
    for token in lexer:
        if token in SEPARATORS:
            if command:
                if background is not None:
                    background.append(token == "&")
                yield command
            command = []
        else:
            command.append(token)
    if command:
        if background is not None:
            background.append(False)
        yield command


def programs(words):
    """The programs a simple command starts: the first word after settings,
    and the one a wrapper starts in turn."""
    i = 0
    while i < len(words):
        while i < len(words) and ASSIGNMENT.match(words[i]):
            i += 1
        if i >= len(words):
            return
        yield words[i]
        if os.path.basename(words[i]) not in WRAPPERS:
            return
        i += 1
        while i < len(words) and words[i].startswith("-"):
            i += 1


def problem(program, source, build):
    if program in BY_NAME:
        return "%s ends other users' programs too: stop what the README started (kill %%N)" % program
    if program in BUILTINS:
        return None
    if "/" in program:
        if program.startswith("build/"):
            path = os.path.join(build, program[len("build/"):])
        else:
            path = os.path.join(source, program)
        if not os.path.isfile(path):
            return "%s is not there (%s)" % (program, path)
        if not os.access(path, os.X_OK):
            return "%s is not executable" % program
        return None
    if shutil.which(program) is None:
        return "%s is not installed (add its package to scripts/deps.sh)" % program
    return None


def main():
    if len(sys.argv) != 4:
        print(__doc__.strip().split("\n\n")[1], file=sys.stderr)
        return 2
    readme, source, build = sys.argv[1:]
    try:
        with open(readme, encoding="utf-8") as f:
            text = f.read()
    except OSError as e:
        print("%s cannot be read: %s" % (readme, e))
        return 1
    errors = []
    checked = 0
    jobs = 0
    for number, line in code_lines(text):
        background = []
        try:
            commands = list(simple_commands(line, background))
        except ValueError as e:
            errors.append("%s:%d: cannot be read as a command (%s): %s" % (readme, number, e, line.strip()))
            continue
        for words, in_background in zip(commands, background):
            for program in programs(words):
                checked += 1
                why = problem(program, source, build)
                if why:
                    errors.append("%s:%d: %s: %s" % (readme, number, why, line.strip()))
                if program == "kill":
                    for word in words[1:]:
                        job = JOB.match(word)
                        if job and not 1 <= int(job.group(1)) <= jobs:
                            errors.append("%s:%d: %s names no job the README started: %s"
                                          % (readme, number, word, line.strip()))
            if in_background:
                jobs += 1
    for e in errors:
        print(e)
    if not errors:
        print("%d commands of %s can run" % (checked, readme))
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
