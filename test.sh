#!/usr/bin/env bash
# Installs what is missing, builds Brenlow and runs the whole test suite. Exits non-zero on any failure.
# BUILD_DIR and BRENLOW_SANITIZE may be set to test another configuration (e.g. BRENLOW_SANITIZE=ON).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-Release} -DBRENLOW_SANITIZE="${BRENLOW_SANITIZE:-OFF}" >/dev/null
cmake --build "$build" -j2
cd "$build"
ctest --output-on-failure -j2 --timeout 900 "$@"
