#!/usr/bin/env bash
# Fuzzes the readers of outside files: scripts/fuzz.sh [TARGET] [SECONDS]
# (default: every target, 600 seconds each). Targets: ini dbf zip sqlsplit
# workbook vts rtf packet xmlmerge findings templates fundanswer schedscript
# fluo, and loads (F003.DBF, every reference book, the KLADR files, the
# operation codes and raspis.txt loaded into a scratch database).
# Builds with clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer
# in ${VELLOR_FUZZ_BUILD_DIR:-build-fuzz} and runs each target from its seed corpus (fuzz/corpus/TARGET, read only; what the
# fuzzer finds goes to the build folder's corpus/TARGET). An input that
# crashes, hangs (over ${VELLOR_FUZZ_TIMEOUT:-10} s) or takes more than
# ${VELLOR_FUZZ_RSS_MB:-2048} MB is written to fuzz/crashes/TARGET/: once
# fixed, commit it there, and the normal tests replay it for ever.
# Not part of the test command; installs clang and its fuzzer runtime
# (clang, libclang-rt-14-dev) when run as root and they are missing.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# Cyrillic file names and window titles need a UTF-8 locale; a bare system
# (a minimal root, a container) sets none.
[ "$(locale charmap 2>/dev/null)" = UTF-8 ] || export LC_ALL=C.UTF-8
build="${VELLOR_FUZZ_BUILD_DIR:-$root/build-fuzz}"
all=(ini dbf zip sqlsplit workbook vts rtf packet xmlmerge findings templates fundanswer schedscript fluo loads)
targets=("${1:-all}")
[ "${targets[0]}" = all ] && targets=("${all[@]}")
seconds="${2:-600}"
for t in "${targets[@]}"; do
  [[ " ${all[*]} " == *" $t "* ]] || { echo "unknown target: $t (one of: ${all[*]})" >&2; exit 2; }
done

"$root/scripts/deps.sh"
fuzz_packages=(clang libclang-rt-14-dev)
missing=()
for p in "${fuzz_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages: ${missing[*]} (run as root to install them)" >&2
    exit 1
  fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
mkdir -p "$build"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DVELLOR_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$build/configure.log" 2>&1 \
  || { cat "$build/configure.log" >&2; exit 1; }
cmake --build "$build" --parallel "${VELLOR_FUZZ_JOBS:-$(nproc)}" --target "${targets[@]/#/fuzz_}"

export QT_QPA_PLATFORM=offscreen
# No leak scan after each input (-detect_leaks=0): Qt's lasting caches make
# almost every input look like a leak, and the scan cuts the rate tenfold.
# Memory without bound is still caught by the RSS limit. Nor one at the exit
# (detect_leaks=0): the database client never frees its charset converters.
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_stack_use_after_return=1:detect_leaks=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
failed=()
for t in "${targets[@]}"; do
  work="$build/corpus/$t"
  crashes="$root/fuzz/crashes/$t"
  mkdir -p "$work" "$crashes"
  echo "== $t: $seconds s"
  log="$build/fuzz-$t.log"
  if "$build/fuzz/fuzz_$t" "$work" "$root/fuzz/corpus/$t" \
      -max_total_time="$seconds" -timeout="${VELLOR_FUZZ_TIMEOUT:-10}" \
      -rss_limit_mb="${VELLOR_FUZZ_RSS_MB:-2048}" -artifact_prefix="$crashes/" \
      -print_final_stats=1 -detect_leaks=0 ${VELLOR_FUZZ_FLAGS:-} >"$log" 2>&1; then
    echo "$t: no crash; $(grep -m1 'stat::number_of_executed_units' "$log" | awk '{print $2}') executions"
  else
    echo "$t: FAILED (see $log; the input is in $crashes)"
    tail -n 40 "$log"
    failed+=("$t")
  fi
done
[ ${#failed[@]} -eq 0 ] || { echo "failed: ${failed[*]}" >&2; exit 1; }
