#!/usr/bin/env python3
"""Checks that the feature libraries build their windows on the window kit
(platform/ui/kit) and reach the current patient through core/CurrentPatient.

In the production code of a feature library (its tests aside) it refuses
the rules below; in core/routines, whose routines the windows of every
library call, only routine-box:
  event-filter     a hand-written eventFilter override: the kit's hooks
                   (double click, Enter, Delete, leaving a field) do that
  key-press        a hand-written keyPressEvent override, for the same reason
  dialog-base      a window class whose bases lead, through classes of the
                   tree, to QDialog, QMainWindow or, for a window named T…,
                   QWidget without passing through the kit (kit::Window)
  icd-mask         an ICD-10 input mask or keyboard-layout switch outside
                   kit::IcdField
  date-format      a date display format or mask set by hand outside the
                   kit's date box
  card-text        links::PatientCardText (the card's widgets read by their
                   names) outside patients/
  patient-key      outside patients/, the patient's key (IDP) read from
                   cdsPatient by any spelling: the data module's member or
                   dataSet("cdsPatient"), a local or member alias of it, a
                   function that returns it, a helper handed it with "IDP":
                   currentPatient().Key() is the way
  routine-box      a box raised from a routines file (…Routines….h/.cpp):
                   the message service or its short forms, the boxed writes
                   and right check (guardedWrite, CheckRight), the kit's
                   boxes, QMessageBox, or a header that brings them (the
                   kit's, GuardedWrite.h). Routines decide, windows speak:
                   a routine returns its text (platform::db::ApplyResult, a
                   platform::ui::Message to show) and takes a question's
                   answer from its window

Today's offenders are listed in the baseline (scripts/kit-baseline.txt),
"RULE|FILE|COUNT" a line. A file may hold at most its baseline's count of a
rule. The baseline only shrinks: beside it, kit-baseline.txt.held keeps the
digest of every line it held (scripts/heldlist.py); a line not held (added,
or its count raised) is refused, and a line lowered or taken out by hand is
refused until --shrink writes the baseline and the digests again, from the
lines that were held, at the counts found.

  check-kit.py SOURCE_DIR [--baseline FILE] [--shrink]

Prints every offence beyond the baseline and every stale or new baseline
line, and exits 1 when there is one, 0 when there is none.
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import heldlist  # noqa: E402

# The folders that are not feature libraries.
NOT_FEATURE = {"platform", "schema", "core", "app", "bench", "fuzz", "docs", "scripts", "cmake"}
# Shared routines outside the feature libraries: held to routine-box alone.
SHARED_ROUTINES = ["core/routines"]
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")
KIT_FOLDER = "platform/ui/kit/"

# Rules found by a pattern: (name, pattern, the library they do not apply to).
RULES = [
    ("event-filter", re.compile(r"\bbool\s+(?:\w+::)?eventFilter\s*\("), None),
    ("key-press", re.compile(r"\bvoid\s+(?:\w+::)?keyPressEvent\s*\("), None),
    ("icd-mask", re.compile(r'setInputMask\s*\(\s*(?:QStringLiteral\s*\()?\s*">n00\.00'
                            r"|\bSwitchKeyboardLayout\s*\(|\bLatinOfRussianKeys\s*\("), None),
    ("date-format", re.compile(r"\bsetDisplayFormat\s*\("
                               r'|setInputMask\s*\(\s*(?:QStringLiteral\s*\()?\s*"99\.99\.9999'), None),
    ("card-text", re.compile(r"\bPatientCardText\b"), "patients"),
]
RULE_NAMES = ["event-filter", "key-press", "dialog-base", "icd-mask", "date-format", "card-text", "patient-key",
              "routine-box"]

# A routines file, by its name.
ROUTINES_FILE = re.compile(r"Routines\w*\.(?:h|hpp|cpp|cc)$")
# What raises a box, in code (literals blanked) …
BOX_CALL = re.compile(
    r"\bmessages\s*\(\s*\)\s*(?:\.|->)\s*(?:show|inputText|chooseFile)\s*\("
    r"|(?:::|\b)(?:information|warning|askYesNo|askYesNoCancel|confirm|inputText|chooseFile)\s*\("
    r"|::\s*error\s*\("
    r"|\busing\s+namespace\s+platform\s*::\s*ui\s*;"
    r"|\b(?:guardedWrite|showDatabaseError|CheckRight|showApplyError|applyGuarded|applyKeepingTyped|showError)\s*\("
    r"|\bQMessageBox\b")
# … and the headers that bring the boxes.
BOX_HEADER = re.compile(r'#\s*include\s*[<"](?:platform/ui/kit/[^">]*|platform/db/GuardedWrite\.h|QMessageBox)[">]')

def strip_comments(text):
    # Comments name the old ways too; only code counts.
    text = re.sub(r"//[^\n]*", "", text)
    return re.sub(r"/\*.*?\*/", "", text, flags=re.S)


def blank_literals(text):
    """The text with the insides of string and character literals blanked
    (same length), so braces in them do not count."""
    return re.sub(r'"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'',
                  lambda m: m.group(0)[0] + " " * (len(m.group(0)) - 2) + m.group(0)[-1], text)


def top_level_pieces(text):
    """The file cut after each top-level block (a function with its body, a
    class); namespace and extern blocks are looked into."""
    blank = blank_literals(text)
    pieces, depth, start, opened = [], 0, 0, []
    for m in re.finditer(r"[{}]", blank):
        if m.group(0) == "{":
            head = blank[max(0, m.start() - 200):m.start()]
            transparent = re.search(r'(?:\bnamespace\b[\w:\s]*|\bextern\s+"\s*")\s*$', head) is not None
            opened.append(transparent)
            if not transparent:
                depth += 1
        else:
            transparent = opened.pop() if opened else False
            if not transparent:
                depth -= 1
                if depth == 0:
                    pieces.append(text[start:m.end()])
                    start = m.end()
    pieces.append(text[start:])
    return pieces


# The patient list itself: the data module's member, or found by its name
# (dataSet("cdsPatient"), component(dm, "cdsPatient") …).
PATIENT_SET = (r'(?:\bcdsPatient\b'
               r'|\w+\s*\(\s*(?:[\w.>-]+\s*,\s*)?(?:QStringLiteral\s*\(\s*)?"cdsPatient"\s*\)?\s*\)'
               r'|"cdsPatient")')
KEY = r'(?:QStringLiteral\s*\(\s*|QLatin1String\s*\(\s*|u)?"IDP"'


def patient_sources(aliases, functions):
    parts = [PATIENT_SET] + [r"(?<![\w.>])%s\b" % re.escape(a) for a in sorted(aliases)]
    parts += [r"\b%s\s*\(\s*\)" % re.escape(f) for f in sorted(functions)]
    return "(?:%s)" % "|".join(parts)


def aliases_in(piece, source):
    """(local, file-wide, function) names that stand for the patient list in
    a piece of code: declared from it, assigned it, initialised with it, or a
    function returning it."""
    local, wide, functions = set(), set(), set()
    for st in re.split(r"[;{}]", piece):
        m = re.match(r"^(.*?)(\w+)\s*=(?!=)(.*)$", st, re.S)
        if m and re.search(source, m.group(3)) and not re.search(r"[=!<>]$", m.group(1).rstrip()):
            head = m.group(1).strip()
            if head and not head.endswith((".", "->")) and re.search(r"[\w*&>]\s*$", head):
                local.add(m.group(2))
            else:
                wide.add(m.group(2))
    # A constructor's initialiser or a declaration written with brackets.
    for m in re.finditer(r"[:,]\s*(\w+)\s*[({]\s*\*?\s*%s\s*[)}]" % wrap(source), piece):
        wide.add(m.group(1))
    for m in re.finditer(r"[\w>]\s*[*&]\s*(\w+)\s*[({]\s*\*?\s*%s\s*[)}]" % wrap(source), piece):
        local.add(m.group(1))
    for m in re.finditer(r"\b(\w+)\s*\([^;{}()]*\)\s*(?:const\s*)?(?:override\s*)?\{\s*return\b[^;]*%s" % source,
                         piece):
        functions.add(m.group(1))
    return local, wide, functions


def wrap(source):
    """A dataset expression ending in the source: `m_dm.cdsPatient`, `dm->cdsPatient`."""
    return r"(?:[\w.]+(?:->|\.))*%s" % source


def patient_key_reads(text):
    # Every spelling starts from the list's name and ends in the key's: a
    # file without both reads no key (and is not cut up, which is slow).
    if "cdsPatient" not in text or "IDP" not in text:
        return 0
    pieces = top_level_pieces(text)
    wide, functions = set(), set()
    # File-wide names first (members, helpers), to a fixed point.
    while True:
        before = (len(wide), len(functions))
        for piece in pieces:
            local, w, f = aliases_in(piece, patient_sources(wide, functions))
            wide |= w
            functions |= f
        if (len(wide), len(functions)) == before:
            break
    count = 0
    for piece in pieces:
        local = set()
        while True:
            found, w, _ = aliases_in(piece, patient_sources(wide | local, functions))
            if found <= local:
                break
            local |= found
        source = wrap(patient_sources(wide | local, functions))
        # (The key written into a new row of the list is no read.)
        count += len(re.findall(
            r"%s\s*\)?\s*(?:->|\.)\s*(?:FieldByName|FieldValue|FindField|FieldValues)\s*\(\s*%s"
            r"(?!\s*\)?\s*\)\s*(?:->|\.)\s*(?:Set\w*\s*\(|Value\s*=(?!=)|Clear\s*\())" % (source, KEY),
            piece))
        count += len(re.findall(r"\(\s*\*?\s*%s\s*\)?\s*,\s*%s" % (source, KEY), piece))
    return count


CLASS = re.compile(r"\b(?:class|struct)\s+(?:\[\[[^\]]*\]\]\s*)?([A-Za-z_][\w:]*)\s*(?:final\s*)?:(?!:)\s*([^{;]*)\{")
WINDOW_ROOTS = ("QDialog", "QMainWindow", "QWidget")


def bases_of(text):
    """(class name, [base names]) of each class defined with bases."""
    out = []
    for m in CLASS.finditer(text):
        bases, depth, cur = [], 0, ""
        for ch in m.group(2):
            depth += ch == "<"
            depth -= ch == ">"
            if ch == "," and depth == 0:
                bases.append(cur)
                cur = ""
            else:
                cur += ch
        bases.append(cur)
        names = []
        for b in bases:
            b = re.sub(r"<.*", "", b, flags=re.S)
            b = re.sub(r"\b(?:public|protected|private|virtual)\b", "", b).strip()
            if b:
                names.append(b.split("::")[-1].strip())
        out.append((m.group(1).split("::")[-1], names))
    return out


def class_tree(root):
    """Every class of the tree with bases: name -> set of base names; and
    the names the kit defines."""
    tree, kit = {}, set()
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if not d.startswith(".") and not d.startswith("build"))
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, root).replace(os.sep, "/")
            with open(path, encoding="utf-8", errors="replace") as f:
                text = strip_comments(f.read())
            for cls, bases in bases_of(text):
                tree.setdefault(cls, set()).update(bases)
                if rel.startswith(KIT_FOLDER) and "/tests/" not in rel:
                    kit.add(cls)
    return tree, kit


def window_roots(tree, kit, cls, seen=None):
    """The Qt window classes reached from cls's bases without the kit."""
    seen = seen if seen is not None else set()
    roots = set()
    for base in tree.get(cls, ()):
        if base in kit or base in seen:
            continue
        seen.add(base)
        if base in WINDOW_ROOTS:
            roots.add(base)
        elif base != cls:
            roots |= window_roots(tree, kit, base, seen)
    return roots


def dialog_bases(text, tree, kit):
    count = 0
    for cls, _ in bases_of(text):
        if cls in kit:
            continue
        roots = window_roots(tree, kit, cls)
        if "QDialog" in roots or "QMainWindow" in roots or ("QWidget" in roots and cls.startswith("T")):
            count += 1
    return count


def feature_folders(root):
    tops = []
    for name in sorted(os.listdir(root)):
        path = os.path.join(root, name)
        if (os.path.isdir(path) and not name.startswith(".") and not name.startswith("build")
                and name not in NOT_FEATURE and os.path.isfile(os.path.join(path, "CMakeLists.txt"))):
            tops.append(name)
    return tops


def routine_boxes(text):
    return len(BOX_CALL.findall(blank_literals(text))) + len(BOX_HEADER.findall(text))


def shared_routine_offences(root, found):
    """routine-box over the routines files of SHARED_ROUTINES (tests aside)."""
    for shared in SHARED_ROUTINES:
        for folder, dirs, files in os.walk(os.path.join(root, shared)):
            dirs[:] = sorted(d for d in dirs if d != "tests" and not d.startswith("."))
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES) or not ROUTINES_FILE.search(name):
                    continue
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    n = routine_boxes(strip_comments(f.read()))
                if n:
                    found[("routine-box", os.path.relpath(path, root).replace(os.sep, "/"))] = n


def offences(root):
    """{(rule, file): count} over the feature libraries' production code and
    the shared routines."""
    found = {}
    shared_routine_offences(root, found)
    tree, kit = class_tree(root)
    for top in feature_folders(root):
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs[:] = sorted(d for d in dirs if d != "tests" and not d.startswith("."))
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(folder, name)
                rel = os.path.relpath(path, root).replace(os.sep, "/")
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = strip_comments(f.read())
                counts = {}
                for rule, pattern, owner in RULES:
                    if owner and top == owner:
                        continue
                    counts[rule] = len(pattern.findall(text))
                counts["dialog-base"] = dialog_bases(text, tree, kit)
                if top != "patients":
                    counts["patient-key"] = patient_key_reads(text)
                if ROUTINES_FILE.search(name):
                    counts["routine-box"] = routine_boxes(text)
                for rule, n in counts.items():
                    if n:
                        found[(rule, rel)] = n
    return found


def baseline_line(rule, rel, count):
    return "%s|%s|%d" % (rule, rel, count)


def read_baseline(path):
    base = {}
    if not os.path.isfile(path):
        return base
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            rule, rel, count = line.split("|")
            base[(rule, rel)] = int(count)
    return base


def write_baseline(path, base):
    with open(path, "w", encoding="utf-8") as f:
        f.write("# Kit check baseline: RULE|FILE|COUNT, today's offenders (scripts/check-kit.py).\n"
                "# It may only shrink: fix a file, then run check-kit.py --shrink.\n")
        for (rule, rel) in sorted(base, key=lambda k: (RULE_NAMES.index(k[0]), k[1])):
            f.write(baseline_line(rule, rel, base[(rule, rel)]) + "\n")
    heldlist.write_held(path, [baseline_line(r, f, n) for (r, f), n in base.items()])


def main(argv):
    args = [a for a in argv[1:] if not a.startswith("--")]
    if "--baseline" in argv:
        args.remove(argv[argv.index("--baseline") + 1])
    if len(args) < 1:
        print(__doc__.strip().splitlines()[-4], file=sys.stderr)
        return 2
    root = os.path.abspath(args[0])
    baseline = os.path.join(root, "scripts", "kit-baseline.txt")
    if "--baseline" in argv:
        baseline = argv[argv.index("--baseline") + 1]
    found = offences(root)
    base = read_baseline(baseline)
    lines = [baseline_line(r, f, n) for (r, f), n in sorted(base.items())]
    if "--shrink" in argv:
        if heldlist.read_held(baseline) is None:
            print("%s is missing: nothing to shrink against" % heldlist.held_path(baseline))
            return 1
        # Only the lines held go on, at the counts found when lower.
        held = set(heldlist.held_lines(baseline, lines))
        base = {k: min(v, found.get(k, 0)) for k, v in base.items()
                if baseline_line(k[0], k[1], v) in held and found.get(k, 0) > 0}
        write_baseline(baseline, base)
        lines = [baseline_line(r, f, n) for (r, f), n in sorted(base.items())]
    errors, stale = [], []
    for key in sorted(found):
        if found[key] > base.get(key, 0):
            rule, rel = key
            errors.append("%s: %s: %d, the baseline allows %d" % (rel, rule, found[key], base.get(key, 0)))
    for key in sorted(base):
        if found.get(key, 0) < base[key]:
            stale.append(key)
    errors += heldlist.errors(baseline, lines, "check-kit.py --shrink")
    for e in errors:
        print(e)
    for rule, rel in stale:
        print("%s: %s: %d now, the baseline still says %d: run check-kit.py --shrink"
              % (rel, rule, found.get((rule, rel), 0), base[(rule, rel)]))
    if errors or stale:
        print("%d offence(s) beyond the baseline or lines not held, %d stale baseline line(s): build windows on "
              "the kit (docs/ARCHITECTURE.md)" % (len(errors), len(stale)))
        return 1
    print("the kit holds: %d baseline offence(s) left" % sum(found.values()))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
