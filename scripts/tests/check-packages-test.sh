#!/usr/bin/env bash
# The package check passes on the full list and names the missing package
# when one the build needs is dropped from it.
#   check-packages-test.sh BUILD_DIR
set -uo pipefail
check="$(dirname "$0")/../check-packages.sh"
build="${1:?build folder}"

out="$("$check" "$build" 2>&1)" || { echo "FAIL: the full list is refused:"; echo "$out"; exit 1; }

# No other package of the list depends on libxlsxwriter-dev, so dropping it
# leaves its headers and library uncovered.
out="$("$check" --without libxlsxwriter-dev "$build" 2>&1)"
rc=$?
if [ $rc -ne 1 ]; then echo "FAIL: without libxlsxwriter-dev the check answered $rc:"; echo "$out"; exit 1; fi
if ! grep -q "comes from package libxlsxwriter-dev: add it to scripts/deps.sh" <<<"$out"; then
  echo "FAIL: the message does not name libxlsxwriter-dev:"; echo "$out"; exit 1
fi
if ! grep -q "/usr/[^ ]*xlsxwriter" <<<"$out"; then
  echo "FAIL: the message does not name an xlsxwriter file:"; echo "$out"; exit 1
fi
echo "the check passes on the list and names libxlsxwriter-dev without it"
