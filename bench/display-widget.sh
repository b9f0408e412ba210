#!/usr/bin/env bash
# The preview's picture area (the main window's Panel1 and the clip dialog's display), offscreen: per picture the
# widget's work on the player's thread (4:2:0 to 32-bit RGB, scaled into the player's rectangle, handed over) plus
# the window thread's repaint, against a plain sws_scale of the same pictures into the same rectangle, which any
# display has to do at the least. Sources: H.264 at 320x240, 1280x720 and 1920x1080 (made once with ffmpeg).
# The machine is shared, so the times are processor time of the working thread; the load average is printed.
# Prints per source and panel the times in ms and the ratio ours / reference (goal: at most 1.5, and the window
# thread's share well under the conversion's, so the window thread does no work beyond painting).
#
# Usage: bench/display-widget.sh [PICTURES] [ROUNDS]     (defaults 50, 5; BUILD_DIR selects the build folder)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
pictures=${1:-50}
rounds=${2:-5}
if [ -f "$build/CMakeCache.txt" ]; then cmake -S . -B "$build" >/dev/null; else cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null; fi
cmake --build "$build" --target display_widget_bench -j2 >/dev/null
command -v ffmpeg >/dev/null || { echo "display-widget: the ffmpeg tool is missing" >&2; exit 1; }

media="$build/bench-media"
mkdir -p "$media"
make_source() {  # name size
  local out="$media/$1"
  [ -s "$out" ] && return
  ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=$2:rate=25" -t 3 -c:v libx264 \
    -preset veryfast -pix_fmt yuv420p "$out.tmp.mp4"
  mv -f "$out.tmp.mp4" "$out"
}
make_source display_320x240.mp4 320x240
make_source display_1280x720.mp4 1280x720
make_source display_1920x1080.mp4 1920x1080

runtime=$(mktemp -d "${TMPDIR:-/tmp}/brenlow-display-widget-XXXXXX")
trap 'rm -rf "$runtime"' EXIT
chmod 700 "$runtime"
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$runtime"
echo "== preview picture area, $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for source in display_320x240.mp4 display_1280x720.mp4 display_1920x1080.mp4; do
  "$build/bin/display_widget_bench" "$media/$source" --pictures "$pictures" --rounds "$rounds"
done
echo "load average after:  $(cut -d' ' -f1-3 /proc/loadavg)"
echo "(ratio: ours on both threads / reference; goal <= 1.5)"
