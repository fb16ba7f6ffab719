#!/usr/bin/env python3
"""Checks that includes and links go one way only:
platform/ and schema/ -> core/ -> feature libraries -> app/.

A file or target belongs to the top folder it lives in (tests/ and testing/
of a folder belong to that folder). A file may include, and a target may
link, its own folder and the layers below it. An include names a project
file from the project root (TOP/…) or, bare, one beside it: no ".", ".." or
"/" at its start, which would hide the library it reaches. A feature library reaches
another only through that library's api/ folder (its header-only links,
target <library>_api): it may include another library's api/ headers and
link its api target, never its windows or routines; its tests likewise (the
tests that assemble the program live in app/tests/). An api/ folder holds
headers over core: it includes and links core, the base folders and other
api/ folders only, and the api folders never depend on each other in a
cycle. On top of that, core links no Qt6::Widgets and the updater program
links no window of the main program. No feature libraries may need each
other, in a pair or around a longer ring (by include or link of the other's
api/): the edges that still lie on such a cycle are listed in
scripts/feature-cycles.txt, which only shrinks, held by its git history
(scripts/listhistory.py): a commit after its anchor, or the working tree,
that adds a line is refused; --shrink writes out the edges that left a
cycle.

  check-layers.py SOURCE_DIR BUILD_DIR [--shrink]

The link edges come from BUILD_DIR/layer-links.txt, which configure writes.
Prints every wrong edge and exits 1 when there is one, 0 when there is none.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import listhistory  # noqa: E402

BASE, CORE, FEATURE, TOP = 0, 1, 2, 3
LAYER_NAMES = {BASE: "base folder", CORE: "core", FEATURE: "feature library", TOP: "program"}
FIXED = {"platform": BASE, "schema": BASE, "core": CORE, "app": TOP, "bench": TOP, "fuzz": TOP}
SKIPPED_DIRS = {"docs", "scripts", "cmake"}
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]')

# The top folder of an include written other than from the project root.
CLIMBS = "<climbs>"

# Named rules beyond the layer order, each: (target, forbidden dependency in
# its closure, why).
WINDOWLESS_CORE = ("core", "Qt6::Widgets", "core is windowless")


def layer_of(top):
    return FIXED.get(top, FEATURE)


def source_folders(root):
    """Top folders that hold code: the fixed layers and every folder with a CMakeLists.txt."""
    tops = set()
    for name in os.listdir(root):
        path = os.path.join(root, name)
        if not os.path.isdir(path) or name.startswith(".") or name.startswith("build") or name in SKIPPED_DIRS:
            continue
        if name in FIXED or os.path.isfile(os.path.join(path, "CMakeLists.txt")):
            tops.add(name)
    return tops


def wrong(from_top, to_top, from_api=False, to_api=False):
    """Why an edge from one folder to another goes the wrong way, or None.
    from_api/to_api: the edge starts in / ends in the top folder's api/."""
    a, b = layer_of(from_top), layer_of(to_top)
    if from_api and b == FEATURE and not to_api:
        return "api folder %s/api/ must not depend on %s/ beyond its api/: an api links core only" % (
            from_top, to_top)
    if from_top == to_top:
        return None
    if b > a:
        return "%s %s/ must not depend on %s %s/" % (LAYER_NAMES[a], from_top, LAYER_NAMES[b], to_top)
    if a == b == FEATURE and not to_api:
        return ("feature library %s/ must not depend on feature library %s/ beyond its api/ "
                "(only %s/api/ is open to other libraries)" % (from_top, to_top, to_top))
    return None


def is_api_path(rel):
    """Whether a path relative to the root lies in a top folder's api/."""
    parts = rel.replace("\\", "/").split("/")
    return len(parts) > 2 and parts[1] == "api"


def include_edges(root, tops):
    """(file relative to root, line number, included path, its top folder) of
    every include of a project file."""
    edges = []
    for top in sorted(tops):
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs[:] = sorted(d for d in dirs if not d.startswith(".") and not d.startswith("build"))
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(folder, name)
                rel = os.path.relpath(path, root)
                try:
                    with open(path, encoding="utf-8", errors="replace") as f:
                        lines = f.readlines()
                except OSError as e:
                    edges.append((rel, 0, None, str(e)))
                    continue
                for number, line in enumerate(lines, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    included = m.group(1).replace("\\", "/")
                    parts = included.split("/")
                    # A path that climbs or starts elsewhere than the root
                    # would hide the library it reaches.
                    if included.startswith("/") or "." in parts or ".." in parts or "" in parts:
                        edges.append((rel, number, included, CLIMBS))
                        continue
                    if len(parts) < 2:
                        continue
                    target_top = parts[0]
                    if target_top in tops:
                        edges.append((rel, number, included, target_top))
    return edges


def include_errors(edges):
    errors = []
    for rel, number, included, target_top in edges:
        if included is None:
            errors.append("%s: cannot be read: %s" % (rel, target_top))
            continue
        if target_top == CLIMBS:
            errors.append('%s:%d: includes "%s": an include starts at the project root (no ".", "..", "/")'
                          % (rel, number, included))
            continue
        top = rel.split(os.sep, 1)[0]
        why = wrong(top, target_top, is_api_path(rel), is_api_path(included))
        if why:
            errors.append('%s:%d: includes "%s": %s' % (rel, number, included, why))
    return errors


def api_cycle_errors(graph):
    """The cycles of a graph of api folders (name -> set of names)."""
    errors, state, stack = [], {}, []

    def visit(node):
        state[node] = 1
        stack.append(node)
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == 1:
                cycle = stack[stack.index(nxt):] + [nxt]
                errors.append("api cycle: %s" % " -> ".join(cycle))
            elif nxt not in state:
                visit(nxt)
        stack.pop()
        state[node] = 2

    for node in sorted(graph):
        if node not in state:
            visit(node)
    return errors


def read_links(path, root):
    """target -> (top folder, is a test, [direct dependencies], is an api target)."""
    targets = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            name, folder, kind, deps = line.split("|", 3)
            rel = os.path.relpath(folder, root)
            top = rel.split(os.sep, 1)[0]
            clean = []
            for dep in deps.split(";"):
                dep = re.sub(r"\$<LINK_ONLY:([^>]*)>", r"\1", dep.strip())
                if dep and "$<" not in dep:
                    clean.append(dep)
            targets[name] = (top, kind == "test", clean, is_api_path(rel + os.sep + "x"))
    return targets


def closure(targets, name):
    seen, todo = [], list(targets.get(name, ("", False, []))[2])
    while todo:
        dep = todo.pop()
        if dep in seen:
            continue
        seen.append(dep)
        if dep in targets:
            todo.extend(targets[dep][2])
    return seen


def link_errors(targets, tops):
    errors = []
    for name in sorted(targets):
        top, _, deps, api = targets[name]
        if top not in tops:
            continue
        for dep in deps:
            if dep not in targets:
                continue
            why = wrong(top, targets[dep][0], api, targets[dep][3])
            if why:
                errors.append("target %s links %s: %s" % (name, dep, why))
    rules = [WINDOWLESS_CORE]
    # The updater program carries no window of the main program: of the
    # feature libraries it links only its own.
    if "Zundel" in targets:
        for dep in closure(targets, "Zundel"):
            if dep in targets and layer_of(targets[dep][0]) == FEATURE and targets[dep][0] != "updater":
                errors.append("target Zundel links %s: the updater links no window of the main program" % dep)
    for target, forbidden, why in rules:
        if target in targets and forbidden in closure(targets, target):
            errors.append("target %s links %s: %s" % (target, forbidden, why))
    return errors


def feature_graph(edges, targets):
    """Feature library -> the feature libraries it reaches (through their api/)."""
    graph = {}
    for rel, _, included, target_top in edges:
        top = rel.split(os.sep, 1)[0]
        if (included and target_top != CLIMBS and top != target_top and layer_of(top) == FEATURE
                and layer_of(target_top) == FEATURE):
            graph.setdefault(top, set()).add(target_top)
    for name, (top, _, deps, _) in targets.items():
        if layer_of(top) != FEATURE:
            continue
        for dep in deps:
            if dep in targets and targets[dep][0] != top and layer_of(targets[dep][0]) == FEATURE:
                graph.setdefault(top, set()).add(targets[dep][0])
    return graph


def strongly_connected(graph):
    """The strongly connected parts of a graph: node -> the part's number."""
    index, low, stack, on, part = {}, {}, [], set(), {}
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on.add(v)
        for w in sorted(graph.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            while True:
                w = stack.pop()
                on.discard(w)
                part[w] = v
                if w == v:
                    break

    nodes = set(graph) | {b for a in graph for b in graph[a]}
    for v in sorted(nodes):
        if v not in index:
            visit(v)
    return part


def cycle_edges(graph):
    """The edges between feature libraries that lie on a cycle."""
    part = strongly_connected(graph)
    return {(a, b) for a in graph for b in graph[a] if a != b and part[a] == part[b]}


def shortest_path(graph, start, goal):
    paths, seen = [[start]], {start}
    while paths:
        path = paths.pop(0)
        if path[-1] == goal:
            return path
        for nxt in sorted(graph.get(path[-1], ())):
            if nxt not in seen:
                seen.add(nxt)
                paths.append(path + [nxt])
    return [start, goal]


def edge_line(edge):
    return "%s>%s" % edge


def read_cycle_list(path):
    lines = []
    if os.path.isfile(path):
        with open(path, encoding="utf-8") as f:
            lines = [line.strip() for line in f if line.strip() and not line.startswith("#")]
    return lines


def write_cycle_list(path, lines):
    with open(path, "w", encoding="utf-8") as f:
        f.write("# The edges between feature libraries that still lie on a cycle (scripts/check-layers.py):\n"
                "# FROM>TO a line, FROM reaching TO's api/. It only shrinks: no edge may join,\n"
                "# and check-layers.py SOURCE_DIR BUILD_DIR --shrink takes out the edges that left.\n"
                + listhistory.MARKER + "\n")
        for line in sorted(lines):
            f.write(line + "\n")


def cycle_errors(graph, list_path, shrink=False):
    """Edges on a cycle beyond the list (a pair of libraries needing each
    other, or a longer ring), listed edges no longer on one, and lines the
    list did not hold (the list only shrinks)."""
    edges = cycle_edges(graph)
    lines = read_cycle_list(list_path)
    if shrink:
        now = {edge_line(e) for e in edges}
        lines = [line for line in lines if line in now]
        write_cycle_list(list_path, lines)
    listed = set(lines)
    errors, told = [], set()
    for a, b in sorted(edges):
        if edge_line((a, b)) in listed:
            continue
        if (b, a) in edges:
            pair = tuple(sorted((a, b)))
            if pair not in told:
                told.add(pair)
                errors.append("libraries %s/ and %s/ need each other: one of them must not reach the other "
                              "(move the shared rule to core/routines or the value to the current patient)" % pair)
        else:
            ring = [a] + shortest_path(graph, b, a)
            errors.append("a cycle of feature libraries: %s: one of them must not reach the next "
                          "(move the shared rule to core/routines or the value to the current patient)"
                          % " -> ".join(n + "/" for n in ring))
    now = {edge_line(e) for e in edges}
    errors += ["%s/ -> %s/ no longer lies on a cycle: run check-layers.py SOURCE_DIR BUILD_DIR --shrink"
               % tuple(line.split(">", 1)) for line in lines if line not in now]
    errors += listhistory.errors(list_path)
    return errors


def main(argv):
    shrink = "--shrink" in argv
    argv = [a for a in argv if a != "--shrink"]
    if len(argv) != 3:
        print("usage: check-layers.py SOURCE_DIR BUILD_DIR [--shrink]", file=sys.stderr)
        return 2
    root, build = os.path.abspath(argv[1]), os.path.abspath(argv[2])
    links = os.path.join(build, "layer-links.txt")
    if not os.path.isfile(links):
        print("No %s: configure the build first" % links, file=sys.stderr)
        return 2
    tops = source_folders(root)
    edges = include_edges(root, tops)
    targets = read_links(links, root)
    errors = include_errors(edges) + link_errors(targets, tops)
    # The api folders' own edges, by include and by link.
    graph = {}
    for rel, _, included, target_top in edges:
        top = rel.split(os.sep, 1)[0]
        if included and target_top != CLIMBS and is_api_path(rel) and is_api_path(included) and target_top != top:
            graph.setdefault(top + "/api", set()).add(target_top + "/api")
    for name, (top, _, deps, api) in targets.items():
        for dep in deps:
            if api and dep in targets and targets[dep][3] and targets[dep][0] != top:
                graph.setdefault(top + "/api", set()).add(targets[dep][0] + "/api")
    errors += api_cycle_errors(graph)
    errors += cycle_errors(feature_graph(edges, targets), os.path.join(root, "scripts", "feature-cycles.txt"), shrink)
    for e in errors:
        print(e)
    if errors:
        print("%d wrong edge(s): the layers are platform/ -> core/ -> feature libraries -> app/" % len(errors))
        return 1
    print("layers hold: platform/ -> core/ -> feature libraries -> app/")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
