#!/usr/bin/env python3
"""Checks that the feature libraries build their windows on the window kit
(platform/ui/kit) and reach the current patient through core/CurrentPatient.

In the production code of a feature library (its tests aside) it refuses
the rules below; routine-box holds every windowless file of the tree:
  event-filter     a hand-written eventFilter override: the kit's hooks
                   (double click, Enter, Delete, leaving a field) do that
  key-press        a hand-written keyPressEvent override, for the same reason
  dialog-base      a class whose bases lead, through the classes of the tree
                   (keyed by qualified name, through aliases, template
                   arguments and export macros) and Qt's own (read from its
                   headers), to QDialog, QMainWindow or any Qt class on them
                   (QWizard, QProgressDialog, QMessageBox, QFileDialog …) or,
                   for a window named T…, to QWidget directly, without
                   passing through a class the kit defines (a class of its
                   own named like one of the kit's is not the kit)
  icd-mask         an ICD-10 input mask or keyboard-layout switch outside
                   kit::IcdField
  date-format      a date display format or mask set by hand outside the
                   kit's date box
  card-text        links::PatientCardText (the card's widgets read by their
                   names) outside patients/
  patient-key      outside patients/ (and core, which is no feature
                   library), the patient list named at all: the data
                   module's member cdsPatient, or a string naming it
                   (dataSet("cdsPatient"), in pieces or not). Whatever the
                   spelling of its key's read, it starts from the list: the
                   key is currentPatient().Key(), the row's values
                   currentPatient().RowOf(dm), and core/ShownPatient.h has
                   the rest (a change of the row, the list for a walk)
  routine-box      in a windowless file: one of core/ or a feature library
                   windowless by its shape (it declares no class on Qt's
                   widget modules and defines no member of one, builds,
                   shows or registers no window, works on no widget handed
                   to it, and is none of core's box halves), or any file in
                   a routines/ folder or named …Routines…: a box called
                   (the message service, its short forms, the boxed writes,
                   CheckRight, ShowWriteError, ShowApplicationError, the
                   kit's questions, a Qt dialog); a window opened through
                   the registry (a command, a picker, or a link a feature
                   library declares in its api/; in a file windowless by
                   its shape, not one a function opens over a widget its
                   caller hands it, as a window's print helper does); or an
                   include of a header that shows boxes or widgets: the
                   message service and its Qt dialogs, the kit and the test
                   kit, GuardedWrite.h, core's box halves (RightBoxes.h,
                   ApplicationError.h), a header of Qt's widget modules (by
                   class, <QLineEdit>, or by file, <qlineedit.h>), or a
                   project header that includes one of them, however deep.
                   Routines decide, windows speak: a routine returns its
                   text (platform::db::ApplyResult, a platform::ui::Message
                   of MessageTypes.h) and takes a question's answer, or a
                   way to show a protocol, from its window

Today's offenders are listed in the baseline (scripts/kit-baseline.txt),
"RULE|FILE|COUNT" a line. A file may hold at most its baseline's count of a
rule. The baseline only shrinks, held by its git history
(scripts/listhistory.py): a commit after its anchor, or the working tree,
that adds a line or raises a count is refused whatever else it changes;
--shrink writes the lines there at the counts found.

  check-kit.py SOURCE_DIR [--baseline FILE] [--shrink]
  check-kit.py SOURCE_DIR --list-windowless

--list-windowless prints the files of core/ and the feature libraries that
are windowless by their shape (as routine-box tells them) yet call a box or
include a header showing boxes or widgets, "FILE|COUNT" a line, with counts
by library.

Prints every offence beyond the baseline and every stale or new baseline
line, and exits 1 when there is one, 0 when there is none.
"""

import glob
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import listhistory  # noqa: E402

# The folders that are not feature libraries.
NOT_FEATURE = {"platform", "schema", "core", "app", "bench", "fuzz", "docs", "scripts", "cmake"}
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
    r"|\b(?:guardedWrite|showDatabaseError|CheckRight|ShowWriteError|ShowApplicationError|showApplyError|applyGuarded"
    r"|applyKeepingTyped|showError|askOkCancel)\s*\("
    r"|\bQ[A-Z]\w*(?:Dialog|MessageBox|Wizard)\b")
# … what opens a window through the registry: a command or a picker, on
# registry() or on a name holding it, and a link into a feature library's
# window (declared in its api/; core's own, the login the program hands the
# data module, is the program's, as its ShowBox is) …
REGISTRY_HOLDER = re.compile(r"\bRegistry\s*[&*]\s*(\w+)|\b(\w+)\s*=\s*&?\s*registry\s*\(\s*\)")
REGISTRY_WINDOW = r"(?:\.|->)\s*(?:Run|Pick|CommandFor)\s*\("
LINK_CALL = re.compile(r"\bLink\s*\(\s*(?:::\s*)?links\s*::\s*(\w+)")
LINK_DECLARATION = re.compile(r"\bWindowLink\s*<.*?>\s*(\w+)\s*\{", re.S)


def feature_links(root):
    """The names of the links the feature libraries declare in their api/."""
    names = set()
    for top in feature_folders(root):
        for path in glob.glob(os.path.join(root, top, "api", "*.h")):
            with open(path, encoding="utf-8", errors="replace") as f:
                names.update(LINK_DECLARATION.findall(blank_literals(strip_comments(f.read()))))
    return names


def registry_windows(blank, links, handed=False):
    """How often a text (literals blanked) opens a window through the
    registry (`links`: the feature libraries' links); with `handed`, not
    counting those a function opens over a widget its caller hands it (a
    window's print helper: the window it opens is the caller's)."""
    holders = {"registry\\s*\\(\\s*\\)"}
    for m in REGISTRY_HOLDER.finditer(blank):
        holders.add(re.escape(m.group(1) or m.group(2)))
    calls = re.compile(r"(?:%s)\s*%s" % ("|".join(r"\b" + h for h in sorted(holders)), REGISTRY_WINDOW))
    found = [m.start() for m in calls.finditer(blank)]
    found += [m.start() for m in LINK_CALL.finditer(blank) if m.group(1) in links]
    if handed and found:
        over = []
        for pos, head in definition_heads(blank):
            params = head.find("(")
            if params >= 0 and re.search(r"\bQWidget\s*\*\s*\w+", head[params:]):
                brace = pos + len(head)
                over.append((brace, brace + len(block_at(blank, brace))))
        found = [f for f in found if not any(start <= f < end for start, end in over)]
    return len(found)


def block_at(blank, brace):
    """The block that opens at `brace`, braces matched."""
    depth = 0
    for m in re.finditer(r"[{}]", blank[brace:]):
        depth += 1 if m.group(0) == "{" else -1
        if depth == 0:
            return blank[brace:brace + m.end()]
    return blank[brace:]


# … and the headers that show boxes or widgets: the message service and the
# Qt dialogs behind it, the kit and the test kit, the boxed writes, core's
# box halves; any header of Qt's widget modules; and any project header that
# includes one of them, however deep.
BOX_HEADERS = re.compile(r"^(?:platform/ui/(?:Messages|QtMessageService)\.h|platform/ui/(?:kit|testkit)/.*"
                         r"|platform/db/GuardedWrite\.h|core/(?:RightBoxes|ApplicationError)\.h"
                         r"|Qt(?:Widgets|PrintSupport)(?:/.*)?)$")
INCLUDE_LINE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]', re.M)
# A windowless file, by its place: in a routines/ folder or named …Routines….
WINDOWLESS_FOLDER = "routines"


def qt_widget_headers():
    """The names of the headers Qt's widget modules install, as classes
    (QDialog, QLineEdit …) and as files (qdialog.h, qlineedit.h …); a file
    of theirs that only forwards to another module's of the same name
    (qaction.h, qshortcut.h to QtGui's) is not one."""
    names, elsewhere = set(), set()
    for qt in glob.glob("/usr/include/*/qt6") + glob.glob("/usr/include/qt6"):
        for folder in glob.glob(os.path.join(qt, "Qt*")):
            widgets = os.path.basename(folder) in ("QtWidgets", "QtPrintSupport")
            for n in os.listdir(folder):
                if widgets and re.match(r"^Q[A-Z]\w*$", n):
                    names.add(n)
                elif re.match(r"^q\w*\.h$", n):
                    (names if widgets else elsewhere).add(n)
    return names - elsewhere


class IncludeTree:
    """Which project headers show boxes or widgets, through their includes."""

    def __init__(self, root):
        self.root = root
        self.qt = qt_widget_headers()
        self.links = feature_links(root)
        self.includes, self.memo = {}, {}

    def included(self, rel):
        """(spelled, project path or None) of each include of a project file."""
        if rel not in self.includes:
            out = []
            try:
                with open(os.path.join(self.root, rel), encoding="utf-8", errors="replace") as f:
                    text = strip_comments(f.read())
            except OSError:
                text = ""
            for m in INCLUDE_LINE.finditer(text):
                spelled = m.group(2).replace("\\", "/")
                beside = os.path.normpath(os.path.join(os.path.dirname(rel), spelled)).replace(os.sep, "/")
                if m.group(1) == '"' and os.path.isfile(os.path.join(self.root, beside)):
                    out.append((spelled, beside))
                elif os.path.isfile(os.path.join(self.root, spelled)):
                    out.append((spelled, os.path.normpath(spelled).replace(os.sep, "/")))
                else:
                    out.append((spelled, None))
            self.includes[rel] = out
        return self.includes[rel]

    def shows(self, spelled, path, seen=()):
        """Whether an include brings boxes or widgets."""
        if BOX_HEADERS.match(spelled) or (path and BOX_HEADERS.match(path)) or spelled in self.qt:
            return True
        if path is None or path in seen:
            return False
        if path not in self.memo:
            self.memo[path] = False
            self.memo[path] = any(self.shows(s, p, seen + (path,)) for s, p in self.included(path))
        return self.memo[path]

    def box_includes(self, rel):
        return sum(1 for spelled, path in self.included(rel) if self.shows(spelled, path))


def is_windowless(rel):
    parts = rel.split("/")
    if "tests" in parts[:-1] or "testing" in parts[:-1]:
        return False
    return WINDOWLESS_FOLDER in parts[:-1] or ROUTINES_FILE.search(parts[-1]) is not None


def strip_comments(text):
    # Comments name the old ways too; only code counts.
    text = re.sub(r"//[^\n]*", "", text)
    return re.sub(r"/\*.*?\*/", "", text, flags=re.S)


def blank_literals(text):
    """The text with the insides of string and character literals blanked
    (same length), so braces in them do not count."""
    return re.sub(r'"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'',
                  lambda m: m.group(0)[0] + " " * (len(m.group(0)) - 2) + m.group(0)[-1], text)


# The patient list by its name: the data module's member, or a string
# naming it (dataSet("cdsPatient"), "cds" "Patient" written in pieces).
PATIENT_LIST = re.compile(r"\bcdsPatient\b")
LITERAL = re.compile(r'"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'')


def strings_of(text):
    """The string literals of a text, adjacent pieces joined ("a" u"b")."""
    joined, current, last = [], None, 0
    for m in LITERAL.finditer(text):
        literal = m.group(0)
        if literal[0] == "'":
            current = None
        elif current is not None and re.fullmatch(r"\s*(?:u8|[uUL])?", text[last:m.start()]):
            joined[-1] += literal[1:-1]
            current = joined[-1]
        else:
            joined.append(literal[1:-1])
            current = joined[-1]
        last = m.end()
    return joined


def patient_list_names(text):
    """How often a text without comments names the patient list, in code or
    in a string."""
    count = len(PATIENT_LIST.findall(blank_literals(text)))
    return count + sum(len(PATIENT_LIST.findall(s)) for s in strings_of(text))


# A class defined with bases; export macros, attributes and alignas may stand
# between the keyword and the name.
CLASS = re.compile(r"\b(?:class|struct)\s+(?:(?:\[\[[^\]]*\]\]|alignas\s*\([^)]*\)"
                   r"|__attribute__\s*\(\([^)]*\)\)|__declspec\s*\([^)]*\)|[A-Z_][A-Z0-9_]*)\s+)*"
                   r"([A-Za-z_][\w:]*)\s*(?:final\s*)?:(?!:)\s*([^{;]*)\{")
# An alias of a type: `using A = B;`, `typedef B A;`, `using a::b::C;`.
ALIAS = re.compile(r"\busing\s+(\w+)\s*=\s*(?:typename\s+)?([\w:]+(?:\s*<[^;]*>)?)\s*;"
                   r"|\btypedef\s+(?:typename\s+)?([\w:]+(?:\s*<[^;]*>)?)\s+(\w+)\s*;"
                   r"|\busing\s+(?!namespace\b)((?:\w+::)+)(\w+)\s*;")
USING_NAMESPACE = re.compile(r"\busing\s+namespace\s+([\w:]+)\s*;")
# Every Qt window class is a root: QDialog and QMainWindow, and whatever Qt
# derives from them (QWizard, QProgressDialog, QMessageBox, QFileDialog …),
# read from Qt's own headers; without them, the Qt names of that shape.
WINDOW_ROOTS = ("QDialog", "QMainWindow")
QT_WINDOW_NAME = re.compile(r"^Q[A-Z]\w*(?:Dialog|Wizard|MessageBox|ErrorMessage|MainWindow)$")
NOT_TYPES = {"const", "volatile", "unsigned", "signed", "int", "long", "short", "char", "bool", "double", "float",
             "void", "typename", "class", "struct", "auto", "std", "size_t"}


def namespace_spans(text):
    """[(start, end, qualified namespace)] of the namespace blocks of a text
    (literals blanked)."""
    spans, stack = [], []
    for m in re.finditer(r"[{}]", text):
        if m.group(0) == "{":
            head = text[max(0, m.start() - 200):m.start()]
            ns = re.search(r"\bnamespace\s+([\w:]*)\s*(?:\[\[[^\]]*\]\]\s*)?$", head)
            if ns is not None:
                outer = next((q for _, q in reversed(stack) if q is not None), "")
                name = ns.group(1)
                stack.append((m.start(), "::".join(x for x in (outer, name) if x)))
            else:
                stack.append((m.start(), None))
        elif stack:
            start, q = stack.pop()
            if q is not None:
                spans.append((start, m.end(), q))
    return spans


def namespace_at(spans, pos):
    best = ""
    for start, end, q in spans:
        if start <= pos < end and len(q) >= len(best):
            best = q
    return best


def split_bases(text):
    bases, depth, cur = [], 0, ""
    for ch in text:
        depth += ch == "<"
        depth -= ch == ">"
        if ch == "," and depth == 0:
            bases.append(cur)
            cur = ""
        else:
            cur += ch
    bases.append(cur)
    out = []
    for b in bases:
        b = re.sub(r"\b(?:public|protected|private|virtual)\b", "", b).strip()
        if not b:
            continue
        name = re.sub(r"<.*", "", b, flags=re.S).strip().lstrip(":").strip()
        args = re.findall(r"[A-Za-z_][\w:]*", b[len(re.sub(r"<.*", "", b, flags=re.S)):])
        out.append((name, [a.lstrip(":") for a in args if a not in NOT_TYPES]))
    return out


def scan_classes(text):
    """(classes, aliases, using namespaces) of a text without comments:
    classes [(qualified name, namespace, [(base, [template arguments])])],
    aliases [(qualified alias, namespace, target)]."""
    blank = blank_literals(text)
    class_matches, alias_matches = list(CLASS.finditer(blank)), list(ALIAS.finditer(blank))
    classes, aliases = [], []
    if not class_matches and not alias_matches:
        return classes, aliases, []
    spans = namespace_spans(blank)
    for m in class_matches:
        ns = namespace_at(spans, m.start())
        name = m.group(1).lstrip(":")
        qualified = "::".join(x for x in (ns, name) if x)
        classes.append((qualified, ns, split_bases(m.group(2))))
    for m in alias_matches:
        ns = namespace_at(spans, m.start())
        if m.group(1):
            alias, target = m.group(1), m.group(2)
        elif m.group(4):
            alias, target = m.group(4), m.group(3)
        else:
            alias, target = m.group(6), m.group(5) + m.group(6)
            # `using Base::Base;` inherits constructors: no alias.
            if m.group(5).rstrip(":").split("::")[-1] == alias:
                continue
        aliases.append(("::".join(x for x in (ns, alias) if x), ns, target.strip()))
    usings = USING_NAMESPACE.findall(blank)
    return classes, aliases, usings


def qt_window_tree():
    """Qt's own classes with bases (name -> bases), from the QtWidgets and
    QtPrintSupport headers where they are installed."""
    tree = {}
    for folder in sorted(set(glob.glob("/usr/include/*/qt6/QtWidgets") + glob.glob("/usr/include/qt6/QtWidgets")
                             + glob.glob("/usr/include/*/qt6/QtPrintSupport")
                             + glob.glob("/usr/include/qt6/QtPrintSupport"))):
        for path in sorted(glob.glob(os.path.join(folder, "q*.h"))):
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            if "class" not in text:
                continue
            for qualified, _, bases in scan_classes(strip_comments(text))[0]:
                if qualified.startswith("Q"):
                    tree.setdefault(qualified, set()).update(b for b, _ in bases)
    return tree


class ClassTree:
    """Every class of the project with bases, keyed by qualified name; the
    names the kit defines; the classes each file defines."""

    def __init__(self, root):
        self.bases, self.kit, self.by_file = {}, set(), {}
        self.qt = qt_window_tree()
        found, self.aliases = [], {}
        for folder, dirs, files in os.walk(root):
            dirs[:] = sorted(d for d in dirs if not d.startswith(".") and not d.startswith("build"))
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(folder, name)
                rel = os.path.relpath(path, root).replace(os.sep, "/")
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                if "class" not in text and "struct" not in text and "using" not in text and "typedef" not in text:
                    continue
                classes, aliases, usings = scan_classes(strip_comments(text))
                found.append((rel, classes, usings))
                for alias, ns, target in aliases:
                    self.aliases.setdefault(alias, []).append((ns, target, usings))
        self.known = {q for _, classes, _ in found for q, _, _ in classes}
        self.kit = {q for rel, classes, _ in found for q, _, _ in classes
                    if rel.startswith(KIT_FOLDER) and "/tests/" not in rel}
        for rel, classes, usings in found:
            for qualified, ns, bases in classes:
                resolved = self.bases.setdefault(qualified, set())
                for base, args in bases:
                    b = self.resolve(base, ns, usings)
                    resolved.add(b)
                    # A template base: its arguments may be the window it
                    # derives from (template <class B> class X : public B).
                    if b not in self.kit and not rel.startswith(KIT_FOLDER):
                        resolved.update(self.resolve(a, ns, usings) for a in args)
                self.by_file.setdefault(rel, []).append(qualified)

    def resolve(self, name, ns, usings, depth=0):
        """The qualified class a name written in namespace `ns` stands for,
        through aliases; the name itself when it is no class of the project."""
        name = name.strip().lstrip(":")
        scopes = []
        parts = ns.split("::") if ns else []
        for i in range(len(parts), -1, -1):
            scopes.append("::".join(parts[:i]))
        candidates = ["::".join(x for x in (scope, name) if x) for scope in scopes]
        candidates += ["%s::%s" % (u.lstrip(":"), name) for u in usings]
        for q in candidates:
            if q in self.aliases and depth < 10:
                alias_ns, target, alias_usings = self.aliases[q][0]
                target = re.sub(r"<.*", "", target, flags=re.S).strip()
                return self.resolve(target, alias_ns, alias_usings, depth + 1)
            if q in self.known:
                return q
        if "::" in name:
            tails = sorted(k for k in self.known if k.endswith("::" + name))
            if len(tails) == 1:
                return tails[0]
            # A qualifier that names no namespace of the tree: the class
            # of that name, when one alone has it (never the kit's by guess).
            last = name.split("::")[-1]
            same = sorted(k for k in self.known if k == last or k.endswith("::" + last))
            if len(same) == 1 and same[0] not in self.kit:
                return same[0]
        return name

    def window_roots(self, cls, seen=None):
        """The Qt window classes reached from cls's bases without the kit:
        QDialog, QMainWindow and Qt's classes on them, and QWidget when a
        class of the project derives it directly."""
        seen = seen if seen is not None else set()
        roots = set()
        in_project = cls in self.bases
        for base in self.bases[cls] if in_project else self.qt.get(cls, set()):
            if base in self.kit or base in seen:
                continue
            seen.add(base)
            if base in WINDOW_ROOTS or QT_WINDOW_NAME.match(base):
                roots.add(base)
            elif base == "QWidget":
                if in_project:
                    roots.add(base)
            elif base != cls:
                roots |= self.window_roots(base, seen)
        return roots

    def dialog_bases(self, rel):
        count = 0
        for cls in self.by_file.get(rel, ()):
            if cls in self.kit:
                continue
            roots = self.window_roots(cls)
            if roots - {"QWidget"} or ("QWidget" in roots and cls.split("::")[-1].startswith("T")):
                count += 1
        return count


# The shape of a windowless file: no window declared, none of a window's
# members defined, no window built, shown or registered.
MEMBER_HEAD = re.compile(r"((?:[A-Za-z_]\w*(?:\s*<[^<>;{}()]*>)?\s*::\s*)+)~?\s*(?:operator\b[^(]*|\w+)\s*\(")
CONSTRUCTION = re.compile(r"\bnew\s+((?:\w+\s*::\s*)*\w+)"
                          r"|\bmake_(?:unique|shared)\s*<\s*((?:\w+\s*::\s*)*\w+)"
                          r"|(?<![\w:.>])((?:\w+\s*::\s*)*[A-Za-z_]\w*)\s*(?:<[^<>;{}()]*>\s*)?\s[A-Za-z_]\w*\s*[({;]")
REGISTRATION = re.compile(r"(?:\.|->)\s*(?:RegisterCommand|RegisterPicker|SetLink)\s*\(")


def definition_heads(blank):
    """(position, text) of what stands before each top-level block's brace
    since the last statement or block (namespaces looked into)."""
    heads, depth, last, opened = [], 0, 0, []
    for m in re.finditer(r"[{};]", blank):
        ch = m.group(0)
        if ch == ";":
            if depth == 0:
                last = m.end()
            continue
        if ch == "{":
            head = blank[max(0, m.start() - 200):m.start()]
            transparent = re.search(r'(?:\bnamespace\b[\w:\s]*|\bextern\s+"\s*")\s*$', head) is not None
            opened.append(transparent)
            if transparent:
                last = m.end()
            else:
                if depth == 0:
                    heads.append((last, blank[last:m.start()]))
                depth += 1
        else:
            transparent = opened.pop() if opened else False
            if not transparent:
                depth -= 1
            if depth == 0:
                last = m.end()
    return heads


class WindowShape:
    """Tells a file that has windows (declares, defines, builds, shows or
    registers one) from a windowless one, by what its code does."""

    def __init__(self, root, tree, includes):
        self.root, self.tree, self.includes = root, tree, includes
        self.memo, self.named = {}, {}
        # Only a name some widget class or alias ends in can stand for one
        # (resolving every name of the tree is slow).
        self.candidates = ({q.split("::")[-1] for q in tree.bases if self.widget_module(q)} | set(tree.qt)
                           | {a.split("::")[-1] for a in tree.aliases} | {"QWidget"})

    def widget(self, cls, seen=()):
        """Whether a class (qualified, or Qt's) reaches QWidget, the kit's
        classes included."""
        if cls == "QWidget":
            return True
        if cls in self.memo:
            return self.memo[cls]
        if cls in seen:
            return False
        bases = self.tree.bases.get(cls)
        if bases is None:
            bases = self.tree.qt.get(cls, set())
        result = any(self.widget(b, seen + (cls,)) for b in bases if b != cls)
        self.memo[cls] = result
        return result

    def widget_name(self, name, ns, usings):
        name = re.sub(r"\s+", "", name).rstrip(":")
        if not name or name.split("::")[-1] not in self.candidates:
            return False
        key = (name, ns, tuple(usings))
        if key not in self.named:
            self.named[key] = self.widget(self.tree.resolve(name, ns, usings))
        return self.named[key]

    def widget_module(self, cls, seen=()):
        """Whether a class reaches any class of Qt's widget modules (a view's
        delegate, a layout, a style as much as a widget)."""
        if cls in self.tree.qt or cls == "QWidget":
            return True
        if cls in seen:
            return False
        return any(self.widget_module(b, seen + (cls,)) for b in self.tree.bases.get(cls, ()) if b != cls)

    def has_windows(self, rel, text):
        """Why a file is not windowless, or None: a class of it reaching
        QWidget, a member of one defined, one built, commands registered,
        or it is one of the box headers windows show boxes with (or the
        source beside it)."""
        if BOX_HEADERS.match(rel) or BOX_HEADERS.match(re.sub(r"\.\w+$", ".h", rel)):
            return "shows boxes for windows"
        for cls in self.tree.by_file.get(rel, ()):
            if self.widget_module(cls):
                return "declares " + cls
        blank = blank_literals(text)
        spans = namespace_spans(blank)
        usings = USING_NAMESPACE.findall(blank)
        for pos, head in definition_heads(blank):
            for m in MEMBER_HEAD.finditer(head):
                owner = re.sub(r"\s+", "", re.sub(r"<[^<>]*>", "", m.group(1))).rstrip(":")
                if (owner and owner.split("::")[-1] in self.candidates
                        and self.widget_module(self.tree.resolve(owner, namespace_at(spans, pos + m.start()), usings))):
                    return "defines a member of " + owner.strip(": ")
            # A function that works on widgets handed to it; a bare QWidget
            # (the parent of a routine's boxes) is no widget worked on.
            params = head.find("(")
            if params >= 0:
                ns = namespace_at(spans, pos)
                for m in re.finditer(r"\b[A-Za-z_]\w*(?:\s*::\s*\w+)*", head[params:]):
                    name = re.sub(r"\s+", "", m.group(0))
                    if name != "QWidget" and self.widget_name(name, ns, usings):
                        return "works on a " + name
        for m in CONSTRUCTION.finditer(blank):
            name = m.group(1) or m.group(2) or m.group(3)
            if self.widget_name(name, namespace_at(spans, m.start()), usings):
                return "builds " + name
        if REGISTRATION.search(blank):
            return "registers commands"
        return None


def windowless_files(root, tree=None, includes=None):
    """{file: offences} over core/ and the feature libraries' production
    files that have no windows by their shape: boxes called and includes
    that show boxes or widgets."""
    tree = tree or ClassTree(root)
    includes = includes or IncludeTree(root)
    shape = WindowShape(root, tree, includes)
    found = {}
    for top in ["core"] + feature_folders(root):
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs[:] = sorted(d for d in dirs if d not in ("tests", "testing") and not d.startswith("."))
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                rel = os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")
                with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
                    text = strip_comments(f.read())
                if shape.has_windows(rel, text):
                    continue
                blank = blank_literals(text)
                n = len(BOX_CALL.findall(blank)) + registry_windows(blank, includes.links, True) + includes.box_includes(rel)
                if n:
                    found[rel] = n
    return found


def feature_folders(root):
    tops = []
    for name in sorted(os.listdir(root)):
        path = os.path.join(root, name)
        if (os.path.isdir(path) and not name.startswith(".") and not name.startswith("build")
                and name not in NOT_FEATURE and os.path.isfile(os.path.join(path, "CMakeLists.txt"))):
            tops.append(name)
    return tops


def windowless_offences(root, found, tree):
    """routine-box over every windowless file of the tree (tests aside): one
    of core/ or a feature library windowless by its shape, or any file in a
    routines/ folder or named …Routines…: a box raised, or a header included
    that shows boxes or widgets."""
    includes = IncludeTree(root)
    if not includes.qt:
        found[("routine-box", "Qt's QtWidgets headers not found: the widget headers cannot be told")] = 1
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if not d.startswith(".") and not d.startswith("build")
                         and d not in ("tests", "testing", "docs", "scripts", "cmake"))
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            rel = os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")
            if not is_windowless(rel):
                continue
            with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
                text = strip_comments(f.read())
            blank = blank_literals(text)
            n = len(BOX_CALL.findall(blank)) + registry_windows(blank, includes.links) + includes.box_includes(rel)
            if n:
                found[("routine-box", rel)] = n
    for rel, n in windowless_files(root, tree, includes).items():
        found[("routine-box", rel)] = max(n, found.get(("routine-box", rel), 0))


def offences(root):
    """{(rule, file): count} over the feature libraries' production code and
    the shared routines."""
    found = {}
    tree = ClassTree(root)
    windowless_offences(root, found, tree)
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
                counts["dialog-base"] = tree.dialog_bases(rel)
                if top != "patients":
                    counts["patient-key"] = patient_list_names(text)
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
                "# It may only shrink: fix a file, then run check-kit.py --shrink.\n"
                + listhistory.MARKER + "\n")
        for (rule, rel) in sorted(base, key=lambda k: (RULE_NAMES.index(k[0]), k[1])):
            f.write(baseline_line(rule, rel, base[(rule, rel)]) + "\n")


def main(argv):
    args = [a for a in argv[1:] if not a.startswith("--")]
    if "--baseline" in argv:
        args.remove(argv[argv.index("--baseline") + 1])
    if len(args) < 1:
        print("\n".join(l for l in __doc__.splitlines() if l.startswith("  check-kit.py")), file=sys.stderr)
        return 2
    root = os.path.abspath(args[0])
    baseline = os.path.join(root, "scripts", "kit-baseline.txt")
    if "--baseline" in argv:
        baseline = argv[argv.index("--baseline") + 1]
    if "--list-windowless" in argv:
        files = windowless_files(root)
        for rel in sorted(files):
            print("%s|%d" % (rel, files[rel]))
        tops = {}
        for rel, n in files.items():
            top = rel.split("/")[0]
            tops[top] = (tops.get(top, (0, 0))[0] + 1, tops.get(top, (0, 0))[1] + n)
        for top in sorted(tops):
            print("# %s: %d file(s), %d offence(s)" % (top, tops[top][0], tops[top][1]))
        print("# %d windowless file(s) call boxes or include their headers, %d offence(s)"
              % (len(files), sum(files.values())))
        return 0
    found = offences(root)
    base = read_baseline(baseline)
    lines = [baseline_line(r, f, n) for (r, f), n in sorted(base.items())]
    if "--shrink" in argv:
        # Only the lines there go on, at the counts found when lower.
        base = {k: min(v, found.get(k, 0)) for k, v in base.items() if found.get(k, 0) > 0}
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
    errors += listhistory.errors(baseline)
    for e in errors:
        print(e)
    for rule, rel in stale:
        print("%s: %s: %d now, the baseline still says %d: run check-kit.py --shrink"
              % (rel, rule, found.get((rule, rel), 0), base[(rule, rel)]))
    if errors or stale:
        print("%d offence(s) beyond the baseline or lines added, %d stale baseline line(s): build windows on "
              "the kit (docs/ARCHITECTURE.md)" % (len(errors), len(stale)))
        return 1
    print("the kit holds: %d baseline offence(s) left" % sum(found.values()))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
