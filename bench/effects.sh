#!/usr/bin/env bash
# Benchmark of the frame-effects pipeline: builds effects_bench (Release) and times each effect alone and all
# twelve together at mid levels on 1280x720 and 640x480 frames. Extra arguments go to the program
# (--frames N, other sizes as WxH). BUILD_DIR selects the build folder (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
if [ -f "$build/CMakeCache.txt" ]; then cmake -S . -B "$build" >/dev/null; else cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null; fi
cmake --build "$build" --target effects_bench brenlow_data -j2 >/dev/null
echo "== frame effects, $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
"$build/bin/effects_bench" "$@"
