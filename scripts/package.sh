#!/usr/bin/env bash
# Builds Brenlow (Release) and makes the Debian package brenlow_<version>_<arch>.deb in BUILD_DIR/package.
# Install it with:  sudo apt-get install ./build/package/brenlow_*.deb      remove it with:  sudo apt-get remove brenlow
#
# Usage: scripts/package.sh [BUILD_DIR]     (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2
rm -f "$build"/package/brenlow_*.deb
(cd "$build" && cpack -G DEB -B "$build/package")
ls "$build"/package/brenlow_*.deb
