#!/usr/bin/env bash
# Playing speed: the preview player against the ffplay tool, each playing the same sources in real time for the
# same time. Ours runs with SDL's dummy sound driver and a display that turns every picture into 32-bit RGB of the
# picture's own size, as the window's preview widget does; ffplay shows its pictures in a window of that size on a
# virtual X server (SDL's software renderer, so neither side uses a graphics card) with the same dummy sound.
# The machine is shared, so what counts is CPU time (user + system), not wall time; the load average is printed
# before and after. Prints per source both CPU times, the ratio ours / ffplay (goal: at most 1.0) and the
# pictures each side gave up (goal for ours: none at 720p, at most 1 % at 1080p60).
#
# Usage: bench/player.sh [BUILD_DIR] [SECONDS]     (defaults: build, 20)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
seconds=${2:-20}
bench="$build/bin/player_bench"
[ -x "$bench" ] || { echo "player.sh: $bench is missing (build the player_bench target first)" >&2; exit 1; }
for tool in ffmpeg ffplay xvfb-run /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "player.sh: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

# The sources: a moving test picture with a tone, H.264 and AAC, made once and kept.
media="$build/bench-media"
mkdir -p "$media"
make_source() {  # name size rate
  local out="$media/$1"
  [ -s "$out" ] && return
  ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=$2:rate=$3" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000" -t "$((seconds + 2))" -c:v libx264 -preset veryfast \
    -pix_fmt yuv420p -c:a aac -b:a 128k "$out.tmp.mp4"
  mv -f "$out.tmp.mp4" "$out"
}
make_source h264_1280x720_30.mp4 1280x720 30
make_source h264_1920x1080_60.mp4 1920x1080 60

export SDL_AUDIODRIVER=dummy
cpu_seconds() { awk '{ printf "%.2f", $1 + $2 }' "$1"; }

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf "%-24s %10s %10s %8s %14s %12s\n" source "ours CPU" "ffplay CPU" ratio "ours lost" "ffplay drops"
for source in h264_1280x720_30.mp4 h264_1920x1080_60.mp4; do
  file="$media/$source"
  ours_time=$(mktemp) theirs_time=$(mktemp) theirs_log=$(mktemp)
  ours_out=$(/usr/bin/time -f "%U %S" -o "$ours_time" "$bench" "$file" "$seconds")
  # Only ffplay's own process is timed, not the X server. Its status line ends with its count of dropped
  # pictures ("fd=").
  SDL_RENDER_DRIVER=software xvfb-run -a -s "-screen 0 1920x1200x24" \
    /usr/bin/time -f "%U %S" -o "$theirs_time" \
    ffplay -hide_banner -loglevel error -stats -autoexit -t "$seconds" "$file" >/dev/null 2>"$theirs_log" || true
  fd=$(tr '\r' '\n' <"$theirs_log" | grep -o 'fd= *[0-9]*' | tail -1 | tr -dc '0-9')
  ours_cpu=$(cpu_seconds "$ours_time")
  theirs_cpu=$(cpu_seconds "$theirs_time")
  lost=$(echo "$ours_out" | awk '{ print $4 + $6 " (" $8 ")" }')
  ratio=$(awk -v o="$ours_cpu" -v t="$theirs_cpu" 'BEGIN { printf "%.2f", (t > 0 ? o / t : 0) }')
  printf "%-24s %9ss %9ss %8s %14s %12s\n" "$source" "$ours_cpu" "$theirs_cpu" "$ratio" "$lost" "${fd:-?}"
  rm -f "$ours_time" "$theirs_time" "$theirs_log"
done
echo "load average after:  $(cut -d' ' -f1-3 /proc/loadavg)"
echo "(ours lost: pictures dropped + skipped, and their share; goal: ratio <= 1.0, 0 lost at 720p, <= 1 % at 1080p60)"
