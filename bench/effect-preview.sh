#!/usr/bin/env bash
# The effects dialog's preview, offscreen: a 1280x720 source with all twelve effects at mid levels over the whole
# picture. Prints the preview update (the frame through the frame-effects pipeline into the result view) and the
# preview tick (two frames decoded, then the update) in ms, median and worst, the ratio of the update to its goal,
# and the longest time the window went without handling events while the preview ran on its 50 ms timer.
# Goal: a preview update <= 25 ms of processor time (of the window thread: other work on a shared machine does
# not count as ours), so the 50 ms tick always has room.
#
# Usage: bench/effect-preview.sh [UPDATES]     (default 40; BUILD_DIR selects the build folder, default build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
updates=${1:-40}
if [ -f "$build/CMakeCache.txt" ]; then cmake -S . -B "$build" >/dev/null; else cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null; fi
cmake --build "$build" --target effect_preview_bench brenlow_data -j2 >/dev/null
command -v ffmpeg >/dev/null || { echo "effect-preview: the ffmpeg tool is missing" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/brenlow-effect-preview-XXXXXX")
trap 'rm -rf "$work"' EXIT
src=$work/source.mp4
ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1280x720:rate=25 -t 4 \
  -c:v libx264 -preset veryfast -pix_fmt yuv420p "$src"

mkdir -p "$work/settings" "$work/cache" "$work/runtime"
chmod 700 "$work/runtime"
export QT_QPA_PLATFORM=offscreen BRENLOW_SETTINGS_DIR="$work/settings" XDG_CACHE_HOME="$work/cache" \
  XDG_RUNTIME_DIR="$work/runtime"
echo "== effects dialog preview, $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
out=$("$build/bin/effect_preview_bench" "$src" --updates "$updates")
echo "$out"
update=$(sed -n 's/^preview update .*processor time: median *\([0-9.]*\) ms.*/\1/p' <<<"$out")
awk -v u="$update" 'BEGIN { printf "ratio (preview update, processor time / goal 25 ms): %.2f  (%s)\n", u / 25, (u <= 25) ? "ok" : "MISSED" }'
echo "(load average at the end: $(cut -d' ' -f1-3 /proc/loadavg))"
