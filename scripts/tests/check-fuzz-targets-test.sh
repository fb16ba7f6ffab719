#!/usr/bin/env bash
# scripts/fuzz.sh knows exactly the fuzz targets fuzz/CMakeLists.txt makes,
# so none of them is "unknown" to it.
#   check-fuzz-targets-test.sh FUZZ_SH TARGET...
set -uo pipefail
script="${1:?fuzz.sh}"
shift
line="$(grep -m1 '^all=(' "$script")" || { echo "FAIL: no all=(...) list in $script"; exit 1; }
listed=" $(echo "$line" | sed -e 's/^all=(//' -e 's/).*$//') "
made=" $* "
status=0
for t in "$@"; do
  [[ "$listed" == *" $t "* ]] || { echo "FAIL: fuzz.sh does not know the target $t"; status=1; }
done
for t in $listed; do
  [[ "$made" == *" $t "* ]] || { echo "FAIL: fuzz.sh lists $t, which fuzz/CMakeLists.txt does not make"; status=1; }
done
[ $status -eq 0 ] && echo "fuzz.sh knows all $# targets"
exit $status
