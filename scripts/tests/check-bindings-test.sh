#!/usr/bin/env bash
# The binding check passes on the tree as it is, refuses the captures the
# fuzz build's clang cannot take, and lets the forms it can take through.
#   check-bindings-test.sh SOURCE_DIR
set -uo pipefail
check="$(dirname "$0")/../check-bindings.py"
src="$(cd "${1:?source folder}" && pwd)"

out="$("$check" "$src" 2>&1)" || { echo "FAIL: the tree as it is is refused:"; echo "$out"; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cat >"$work/refused.cpp" <<'CPP'
void a() { for (const auto &[from, to] : pairs) connect(from, [from, to] { go(to); }); }
void b() { auto [x, y] = f(); run([&] { use(y); }); }
void c() { for (auto [edit, kind] : list)
    if (kind) { edit->on([=] { return kind; }); } }
CPP
cat >"$work/taken.cpp" <<'CPP'
void a() { for (const auto &[from, to] : pairs) connect(from, [from = from, to = to] { go(to); }); }
void b() { auto [x, y] = f(); run([k = x + 1] { use(k); }); }
void c() { for (const auto &[box, exit] : list)
    on(box, [this, box = box] { later([box] { box->setFocus(); }); }); }
void d() { for (const auto &[date, field] : dates) if (old(date)) { return field; }
    const auto fault = [](const QString &text, F field) { return field; }; }
CPP
out="$("$check" "$work" 2>/dev/null)"
expected="refused.cpp:1: binding from
refused.cpp:1: binding to
refused.cpp:2: binding y
refused.cpp:4: binding kind"
[ "$out" = "$expected" ] || { echo "FAIL: refused and taken forms:"; echo "$out"; exit 1; }
echo "the tree holds; captured bindings are refused, copies, init-captures, nested copies and parameters taken"
