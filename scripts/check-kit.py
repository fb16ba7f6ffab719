#!/usr/bin/env python3
"""Checks that the feature libraries build their windows on the window kit
(platform/ui/kit) and reach the current patient through core/CurrentPatient.

In the production code of a feature library (its tests aside) it refuses:
  event-filter     a hand-written eventFilter override: the kit's hooks
                   (double click, Enter, Delete, leaving a field) do that
  key-press        a hand-written keyPressEvent override, for the same reason
  dialog-base      a window class deriving QDialog, QMainWindow or, for a
                   window named T…, QWidget instead of kit::Window
  icd-mask         an ICD-10 input mask or keyboard-layout switch outside
                   kit::IcdField
  date-format      a date display format or mask set by hand outside the
                   kit's date box
  card-text        links::PatientCardText (the card's widgets read by their
                   names) outside patients/
  patient-key      the patient's key read from cdsPatient outside patients/:
                   currentPatient().Key() is the way

Today's offenders are listed in the baseline (scripts/kit-baseline.txt),
"RULE|FILE|COUNT" a line. A file may hold at most its baseline's count of a
rule; a count that fell below the baseline must be written down, so the
baseline only shrinks (--shrink writes the lower counts, never higher ones).

  check-kit.py SOURCE_DIR [--baseline FILE] [--shrink]

Prints every offence beyond the baseline and every stale baseline line, and
exits 1 when there is one, 0 when there is none.
"""
import os
import re
import sys

# The folders that are not feature libraries.
NOT_FEATURE = {"platform", "schema", "core", "app", "bench", "fuzz", "docs", "scripts", "cmake"}
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")

RULES = [
    ("event-filter", re.compile(r"\bbool\s+(?:\w+::)?eventFilter\s*\("), None),
    ("key-press", re.compile(r"\bvoid\s+(?:\w+::)?keyPressEvent\s*\("), None),
    ("dialog-base", re.compile(
        r"\bclass\s+\w+\s*(?:final\s*)?:\s*public\s+(?:QDialog|QMainWindow)\b"
        r"|\bclass\s+T\w*\s*(?:final\s*)?:\s*public\s+QWidget\b"), None),
    ("icd-mask", re.compile(r'setInputMask\s*\(\s*(?:QStringLiteral\s*\()?\s*">n00\.00'
                            r"|\bSwitchKeyboardLayout\s*\(|\bLatinOfRussianKeys\s*\("), None),
    ("date-format", re.compile(r"\bsetDisplayFormat\s*\("
                               r'|setInputMask\s*\(\s*(?:QStringLiteral\s*\()?\s*"99\.99\.9999'), None),
    ("card-text", re.compile(r"\bPatientCardText\b"), "patients"),
    ("patient-key", re.compile(r'\bcdsPatient\)?\s*(?:->|\.)\s*FieldByName\s*\(\s*(?:QStringLiteral\s*\(\s*)?"IDP"'),
     "patients"),
]
RULE_NAMES = [r[0] for r in RULES]


def feature_folders(root):
    tops = []
    for name in sorted(os.listdir(root)):
        path = os.path.join(root, name)
        if (os.path.isdir(path) and not name.startswith(".") and not name.startswith("build")
                and name not in NOT_FEATURE and os.path.isfile(os.path.join(path, "CMakeLists.txt"))):
            tops.append(name)
    return tops


def offences(root):
    """{(rule, file): count} over the feature libraries' production code."""
    found = {}
    for top in feature_folders(root):
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs[:] = sorted(d for d in dirs if d != "tests" and not d.startswith("."))
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(folder, name)
                rel = os.path.relpath(path, root).replace(os.sep, "/")
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                # Comments name the old ways too; only code counts.
                text = re.sub(r"//[^\n]*", "", text)
                text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
                for rule, pattern, owner in RULES:
                    if owner and top == owner:
                        continue
                    n = len(pattern.findall(text))
                    if n:
                        found[(rule, rel)] = n
    return found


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
            f.write("%s|%s|%d\n" % (rule, rel, base[(rule, rel)]))


def main(argv):
    args = [a for a in argv[1:] if not a.startswith("--")]
    if len(args) < 1:
        print(__doc__.strip().splitlines()[-4], file=sys.stderr)
        return 2
    root = os.path.abspath(args[0])
    baseline = os.path.join(root, "scripts", "kit-baseline.txt")
    if "--baseline" in argv:
        baseline = argv[argv.index("--baseline") + 1]
    found = offences(root)
    base = read_baseline(baseline)
    errors, stale = [], []
    for key in sorted(found):
        if found[key] > base.get(key, 0):
            rule, rel = key
            errors.append("%s: %s: %d, the baseline allows %d" % (rel, rule, found[key], base.get(key, 0)))
    for key in sorted(base):
        if found.get(key, 0) < base[key]:
            stale.append(key)
    if "--shrink" in argv:
        shrunk = {k: min(v, found.get(k, 0)) for k, v in base.items() if found.get(k, 0) > 0}
        write_baseline(baseline, shrunk)
        stale = []
    for e in errors:
        print(e)
    for rule, rel in stale:
        print("%s: %s: %d now, the baseline still says %d: run check-kit.py --shrink"
              % (rel, rule, found.get((rule, rel), 0), base[(rule, rel)]))
    if errors or stale:
        print("%d offence(s) beyond the baseline, %d stale baseline line(s): build windows on the kit "
              "(docs/ARCHITECTURE.md)" % (len(errors), len(stale)))
        return 1
    print("the kit holds: %d baseline offence(s) left" % sum(found.values()))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
