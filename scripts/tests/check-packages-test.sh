#!/usr/bin/env bash
# The package check passes on the full list and names the missing package
# when one the build needs is dropped from it.
#   check-packages-test.sh BUILD_DIR
set -uo pipefail
check="$(dirname "$0")/../check-packages.sh"
build="${1:?build folder}"

out="$("$check" "$build" 2>&1)" || { echo "FAIL: the full list is refused:"; echo "$out"; exit 1; }

# orcus only recommends ixion, so dropping ixion's development package from
# the list leaves its headers and library uncovered.
out="$("$check" --without libixion-dev "$build" 2>&1)"
rc=$?
if [ $rc -ne 1 ]; then echo "FAIL: without libixion-dev the check answered $rc:"; echo "$out"; exit 1; fi
if ! grep -q "comes from package libixion-dev: add it to scripts/deps.sh" <<<"$out"; then
  echo "FAIL: the message does not name libixion-dev:"; echo "$out"; exit 1
fi
if ! grep -q "libixion-0.17" <<<"$out"; then
  echo "FAIL: the message does not name an ixion file:"; echo "$out"; exit 1
fi
echo "the check passes on the list and names libixion-dev without it"
