#!/usr/bin/env bash
# The run command: installs what is missing, builds, prepares the program
# folder (settings files and databases on the embedded engine, when missing)
# and starts Vellor on it. The folder is $VELLOR_HOME, default ./run-home.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELLOR_BUILD_DIR:-$root/build}"
home="${VELLOR_HOME:-$root/run-home}"

"$root/scripts/deps.sh"
"$root/scripts/build.sh"

mkdir -p "$home"
export VELLOR_HOME="$home"
exec "$build/app/Vellor" --home "$home" "$@"
