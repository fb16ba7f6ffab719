#!/usr/bin/env bash
# Configures and builds into ${VELLOR_BUILD_DIR:-build}.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELLOR_BUILD_DIR:-$root/build}"
# Paths under the checkout are hashed relative to it, so checkouts and build
# folders elsewhere share the compiler cache.
# (With debug information the folder is hashed too unless told otherwise.)
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
# Configure every time: layers and subsystems join when their folder appears,
# which an incremental build would not notice otherwise.
# Its output is kept quiet unless it fails, then shown whole.
mkdir -p "$build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${VELLOR_BUILD_TYPE:-RelWithDebInfo}" >"$build/configure.log" 2>&1 \
  || { cat "$build/configure.log" >&2; exit 1; }
cmake --build "$build" --parallel "$(nproc)"
