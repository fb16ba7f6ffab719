#!/usr/bin/env bash
# Configures and builds into ${VELLOR_BUILD_DIR:-build}.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELLOR_BUILD_DIR:-$root/build}"
# Configure every time: layers and subsystems join when their folder appears,
# which an incremental build would not notice otherwise.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${VELLOR_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
cmake --build "$build" --parallel "$(nproc)"
