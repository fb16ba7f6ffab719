#!/usr/bin/env bash
# The test command: installs what is missing, builds, starts a Firebird
# server of its own for the network-path tests (scripts/fbserver.sh),
# runs every test headless through ctest, and stops that server again.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# Cyrillic file names and window titles need a UTF-8 locale; a bare system
# (a minimal root, a container) sets none.
[ "$(locale charmap 2>/dev/null)" = UTF-8 ] || export LC_ALL=C.UTF-8
build="${VELLOR_BUILD_DIR:-$root/build}"

"$root/scripts/deps.sh"
"$root/scripts/build.sh"
"$root/scripts/check-packages.sh" "$build"

VELLOR_FB_PASSWORD="$("$root/scripts/fbpassword.sh")"
export VELLOR_FB_PASSWORD
export QT_QPA_PLATFORM=offscreen
# The network-path tests use the caller's server when VELLOR_TEST_FB_SERVER
# names one, else a server of their own.
if [ -z "${VELLOR_TEST_FB_SERVER:-}" ]; then
  pidfile="$build/firebird-test.pid"
  trap '"$root/scripts/fbserver.sh" stop "$pidfile"' EXIT
  VELLOR_TEST_FB_SERVER="$("$root/scripts/fbserver.sh" start "$pidfile")"
fi
export VELLOR_TEST_FB_SERVER

cd "$build"
ctest --output-on-failure --parallel "$(nproc)" "$@"
