#!/usr/bin/env bash
# Benchmark of the frame effects, in two parts:
#  1. the pipeline alone: builds effects_bench (Release) and times each effect alone and all twelve together at
#     mid levels on 1280x720 and 640x480 frames. Extra arguments go to the program (--frames N, other sizes as
#     WxH). Goals: each effect but blur and old film <= 3 ms per 720p frame, all twelve <= 25 ms.
#  2. a conversion: the engine benchmark's job A source (20 s of 1280x720 at 29.97 frames a second, H.264 and
#     AAC) converted to 640x360 H.264 through "brenlow-cli convert", without effects and with brightness alone,
#     side by side and alternating; prints the medians and the ratio. Goal: with brightness <= 1.3 x without.
#
#   PARTS     which parts to run: "pipeline", "convert" or both (default "pipeline convert")
#   RUNS      conversions per side (default 3; the median counts)
#   BUILD_DIR build folder (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
parts=${PARTS:-pipeline convert}
runs=${RUNS:-3}
if [ -f "$build/CMakeCache.txt" ]; then cmake -S . -B "$build" >/dev/null; else cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null; fi
cmake --build "$build" --target effects_bench brenlow-cli brenlow_data -j2 >/dev/null

if [[ " $parts " == *" pipeline "* ]]; then
  echo "== frame effects, $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
  "$build/bin/effects_bench" "$@"
fi

[[ " $parts " == *" convert "* ]] || exit 0
[ -x /usr/bin/time ] || { echo "effects: /usr/bin/time is missing (scripts/install-deps.sh)" >&2; exit 1; }
command -v ffmpeg >/dev/null || { echo "effects: the ffmpeg tool is missing" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/brenlow-effects-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/settings" "$work/out"
export BRENLOW_SETTINGS_DIR=$work/settings  # the user's own settings stay untouched

src=$work/source.mp4
ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1280x720:rate=30000/1001 \
  -f lavfi -i sine=frequency=440:sample_rate=48000 -t 20 \
  -c:v libx264 -preset veryfast -pix_fmt yuv420p -b:v 4000k -c:a aac -b:a 128k -ac 2 "$src"
# Job A of the engine benchmark, as profile settings.
job=(--profile "MP4 (H.264)" --size 640x360 --video-bitrate 1000 --audio-bitrate 128 --sample-rate 44100
  --output-dir "$work/out")

# One conversion: appends "wall_seconds cpu_seconds" to the file named first.
measure() {
  local into=$1
  shift
  rm -f "$work"/out/*
  if ! /usr/bin/time -f "%e %U %S" -o "$work/time.log" "$build/bin/brenlow-cli" convert "$@" >/dev/null \
    2>"$work/run.err"; then
    echo "effects: failed: brenlow-cli convert $*" >&2
    cat "$work/run.err" >&2
    exit 1
  fi
  tail -n 1 "$work/time.log" | awk '{ printf "%s %.2f\n", $1, $2 + $3 }' >>"$into"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: >"$work/plain"
: >"$work/bright"
for ((i = 0; i < runs; i++)); do
  if ((i % 2 == 0)); then order="plain bright"; else order="bright plain"; fi
  for side in $order; do
    if [ "$side" = plain ]; then
      measure "$work/plain" "${job[@]}" "$src"
    else
      measure "$work/bright" "${job[@]}" --effects brightness=40 "$src"
    fi
  done
done

plain_wall=$(cut -d' ' -f1 "$work/plain" | median)
plain_cpu=$(cut -d' ' -f2 "$work/plain" | median)
bright_wall=$(cut -d' ' -f1 "$work/bright" | median)
bright_cpu=$(cut -d' ' -f2 "$work/bright" | median)
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (b > 0) ? a / b : 0 }'; }
wall_ratio=$(ratio "$bright_wall" "$plain_wall")
echo
echo "== conversion with effects, $runs runs each: job A source (20 s 1280x720 29.97 fps) to 640x360 H.264"
printf '%-22s %8s %8s\n' "" "wall s" "cpu s"
printf '%-22s %8.2f %8.2f\n' "without effects" "$plain_wall" "$plain_cpu"
printf '%-22s %8.2f %8.2f\n' "brightness=40" "$bright_wall" "$bright_cpu"
printf 'ratio: wall %s, cpu %s  (goal <= 1.3: %s)\n' "$wall_ratio" "$(ratio "$bright_cpu" "$plain_cpu")" \
  "$(awk -v r="$wall_ratio" 'BEGIN { print (r <= 1.3) ? "ok" : "MISSED" }')"
echo "(load average at the end: $(cut -d' ' -f1-3 /proc/loadavg))"
