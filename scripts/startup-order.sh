#!/usr/bin/env bash
# Writes app/startup-order.txt, the functions of Vellor that run from its
# start to the first paint of its login window, for the linker to lay out
# together (lld --symbol-ordering-file): the start then touches a few
# hundred KiB of the program's text instead of most of it (the kernel maps
# a 64 KiB neighbourhood around every page of text it faults in).
#   startup-order.sh [BUILD_DIR]    (default build; needs valgrind)
# Runs bench_startup --prepare for a program folder on fresh databases and
# Vellor there under callgrind, ended by the start-up probe at the login
# window's first paint; every function of Vellor's own file that ran is
# listed, by name, sorted. Rerun when the start-up path changes: a stale
# list still links (missing names are ignored), only the grouping loosens.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
command -v valgrind >/dev/null || { echo "valgrind is needed (apt-get install valgrind)" >&2; exit 1; }
program="$build/app/Vellor"
for f in "$program" "$build/bench/startup/bench_startup" "$build/bench/startup/libbench_startup_probe.so"; do
  [ -e "$f" ] || { echo "missing $f: build first" >&2; exit 1; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$build/bench/startup/bench_startup" --prepare "$work/home" >/dev/null
VELLOR_HOME="$work/home" VELLOR_BENCH_WINDOW=LoginFM QT_QPA_PLATFORM=offscreen \
LD_PRELOAD="$build/bench/startup/libbench_startup_probe.so" \
  valgrind -q --tool=callgrind --demangle=no --dump-instr=no --callgrind-out-file="$work/callgrind.out" \
  "$program" 2>"$work/stderr" || true
grep -q "startup-probe peak_kib=" "$work/stderr" || { echo "Vellor did not reach its login window:" >&2; cat "$work/stderr" >&2; exit 1; }

python3 - "$work/callgrind.out" "$program" >"$root/app/startup-order.txt" <<'EOF'
# Callgrind's file names an object (ob=) and a function (fn=) once in full,
# then by number; a function's cost lines follow its fn= line, a call's
# cost line follows its calls= line. Code outside the program's .text
# section (the static initialisers' .text.startup once laid out apart) is
# counted under the object "???"; names of other objects are ignored by the
# linker.
import re, sys
names = {'ob': {}, 'fn': {}}
def resolve(kind, text):
    m = re.match(r'\((\d+)\)(?: (.*))?$', text)
    if not m:
        return text
    if m.group(2) is not None:
        names[kind][m.group(1)] = m.group(2)
    return names[kind].get(m.group(1))
ob = fn = None
ran = set()
after_call = False
for line in open(sys.argv[1], errors='replace'):
    line = line.rstrip('\n')
    if line.startswith('ob='):
        ob = resolve('ob', line[3:])
    elif line.startswith('cob='):
        resolve('ob', line[4:])
    elif line.startswith('fn='):
        fn = resolve('fn', line[3:])
    elif line.startswith('cfn='):
        resolve('fn', line[4:])
    elif line.startswith('calls='):
        after_call = True
    elif line[:1].isdigit() or line[:1] in '+-*':
        if after_call:
            after_call = False
        elif ob in (sys.argv[2], '???') and fn and ' ' not in fn and not fn.startswith('0x'):
            ran.add(fn)
print('\n'.join(sorted(ran)))
EOF
echo "$(wc -l <"$root/app/startup-order.txt") functions in $root/app/startup-order.txt"
