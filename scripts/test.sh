#!/usr/bin/env bash
# The test command: installs what is missing, builds, starts a local Firebird
# server for the network-path tests, runs every test headless through ctest,
# and stops the server again.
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
export VELLOR_TEST_FB_SERVER="${VELLOR_TEST_FB_SERVER:-localhost}"
export QT_QPA_PLATFORM=offscreen
pidfile="$build/firebird-test.pid"
"$root/scripts/fbserver.sh" start "$pidfile"
trap '"$root/scripts/fbserver.sh" stop "$pidfile"' EXIT

cd "$build"
ctest --output-on-failure --parallel "$(nproc)" "$@"
