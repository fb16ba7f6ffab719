"""A check's list of today's exceptions that may only shrink, held by the
list's own git history.

What binds: every commit after the list's anchor, and what the working tree
changes over HEAD, may take lines out of the list or lower a line's count
(RULE|FILE|COUNT), never add a line or raise a count. The anchor is the
oldest commit in which the list carries the MARKER line; history before it
is not read. Every commit descending from the anchor is compared with each
of its parents that descends from it too, a merge with every side, so a
merge whose first parent is the side branch cannot bring back a line the
other side took out. So a line added is refused whatever is edited with
it, and the check's --shrink, which writes the list from the lines it holds
at the counts found, cannot take one in either.

The history must be whole: in a shallow clone, outside git, or with no
commit carrying the marker, the check fails and says why (a clean
`git clone` has the whole history).
"""
import os
import subprocess

MARKER = "# Bound by its history: no commit may add a line or raise a count (scripts/listhistory.py)."


def _git(root, *args):
    return subprocess.run(["git", "-C", root] + list(args), capture_output=True, text=True,
                          encoding="utf-8", errors="replace")


def _key(line):
    """(key, count) of a list line: RULE|FILE|COUNT, or the line itself."""
    head, sep, tail = line.rpartition("|")
    if sep and tail.isdigit():
        return head, int(tail)
    return line, None


def _is_entry(line):
    line = line.strip()
    return bool(line) and not line.startswith("#")


def _added(removed, added):
    """The lines of `added` that neither replace an equal line nor lower a
    removed line's count."""
    out = []
    left = [r.strip() for r in removed if _is_entry(r)]
    for line in (a.strip() for a in added if _is_entry(a)):
        if line in left:
            left.remove(line)
            continue
        key, count = _key(line)
        lower = [r for r in left if _key(r)[0] == key and count is not None
                 and _key(r)[1] is not None and _key(r)[1] > count]
        if lower:
            left.remove(lower[0])
            continue
        out.append(line)
    return out


def _diff_changes(text):
    """[(commit, removed lines, added lines)] of a `git log -p -U0` output
    (or of one `git diff`, as commit None)."""
    out, commit, removed, added = [], None, [], []
    started = False
    for line in text.splitlines():
        if line.startswith("commit "):
            if started:
                out.append((commit, removed, added))
            commit, removed, added, started = line.split()[1], [], [], True
        elif line.startswith(("+++", "---")):
            continue
        elif line.startswith("+"):
            started = True
            added.append(line[1:])
        elif line.startswith("-"):
            started = True
            removed.append(line[1:])
    if started:
        out.append((commit, removed, added))
    return out


def _bound_changes(root, rel, anchor):
    """[(commit, removed lines, added lines)] of every commit descending from
    the anchor against each parent that is the anchor or descends from it
    (a merge against every side, whichever came first); (None, why, None)
    when the history cannot be read."""
    walk = _git(root, "rev-list", "--parents", "--ancestry-path", "%s..HEAD" % anchor)
    if walk.returncode != 0:
        return [(None, walk.stderr.strip(), None)]
    pairs = []
    for line in walk.stdout.splitlines():
        commit, *parents = line.split()
        pairs.append((commit, parents))
    bound = {anchor} | {c for c, _ in pairs}
    # The list's blob in each commit, read in one go; a commit without it
    # has none (every line of a later one is then added).
    names = sorted(bound | {p for _, ps in pairs for p in ps})
    check = subprocess.run(["git", "-C", root, "cat-file", "--batch-check=%(objectname)"],
                           input="".join("%s:%s\n" % (c, rel) for c in names),
                           capture_output=True, text=True, encoding="utf-8", errors="replace")
    if check.returncode != 0:
        return [(None, check.stderr.strip(), None)]
    blob = {c: (b if not b.endswith("missing") else None) for c, b in zip(names, check.stdout.splitlines())}
    out = []
    for commit, parents in pairs:
        for parent in parents:
            if parent not in bound or blob.get(parent) == blob.get(commit):
                continue
            diff = _git(root, "diff", "-U0", parent, commit, "--", rel)
            if diff.returncode != 0:
                return [(None, diff.stderr.strip(), None)]
            for _, removed, added in _diff_changes(diff.stdout):
                out.append((commit, removed, added))
    return out


def errors(list_path):
    """Why the list grew since its anchor, or why its history cannot be
    read; [] when it only shrank."""
    name = os.path.basename(list_path)
    root = os.path.dirname(os.path.abspath(list_path))
    top = _git(root, "rev-parse", "--show-toplevel")
    if top.returncode != 0:
        return ["%s: no git history in %s: the list only shrinks by its history, "
                "check a clone with its history" % (name, root)]
    root = top.stdout.strip()
    rel = os.path.relpath(os.path.realpath(list_path), os.path.realpath(root)).replace(os.sep, "/")
    if _git(root, "rev-parse", "--is-shallow-repository").stdout.strip() == "true":
        return ["%s: the clone is shallow: the list's history cannot be read (git fetch --unshallow)" % name]
    out = []
    anchor = _git(root, "log", "--format=%H", "--reverse", "-S", MARKER, "--", rel)
    anchors = anchor.stdout.split()
    if anchor.returncode == 0 and anchors:
        for commit, removed, added in _bound_changes(root, rel, anchors[0]):
            if commit is None:
                return ["%s: its history cannot be read: %s" % (name, removed)]
            for line in _added(removed, added):
                out.append('%s: commit %s adds "%s": the list only shrinks, fix the code instead'
                           % (name, commit[:12], line))
    else:
        # Only the commit that brings the marker may lack an anchor.
        with open(list_path, encoding="utf-8") as f:
            if MARKER not in f.read():
                return ["%s: no commit carries the marker line and neither does the list: its history is "
                        "missing (the marker is \"%s\")" % (name, MARKER)]
    if _git(root, "rev-parse", "--verify", "-q", "HEAD").returncode == 0:
        work = _git(root, "diff", "-U0", "HEAD", "--", rel)
        for _, removed, added in _diff_changes(work.stdout):
            for line in _added(removed, added):
                out.append('%s: "%s" was not in the list before: the list only shrinks, fix the code instead'
                           % (name, line))
    return out
