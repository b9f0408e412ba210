#!/usr/bin/env bash
# The conversion engine against the ffmpeg tool: the same conversions of the same source, run side by side and
# alternating, with the wall time, the processor time and the peak memory (maximum resident set) of each run.
# Prints the medians, the ratios ours / ffmpeg per job, the processor use of both (processor time / wall time,
# in cores), the engine's own stage times of each job, and job A with preview bitmaps on against off.
#
# Jobs: A 640x360 H.264 + AAC; B 640x480 MPEG-4 + MP3; C job A with every x264 parameter of the older library
# generation; D job A through "brenlow-cli convert" with --effects brightness=40, against ffmpeg doing job A
# without effects.
# Goals (wall time): A <= 0.95, B <= 0.85, C <= 1.05, D <= 1.05; every memory ratio <= 1.0; preview bitmaps
# cost at most 5 %. On a machine that others use at the same time the wall times are noisy: the load is printed
# at the start and the end, and the processor times and the stage times are less disturbed by it.
#
#   RUNS      runs per side and job (default 3; the median counts)
#   JOBS      the jobs to run (default "A B C D P")
#   BUILD_DIR build folder (default: build)
#   KEEP=1    keep the work folder (source and outputs)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
runs=${RUNS:-3}
jobs=" ${JOBS:-A B C D P} "
[ -x /usr/bin/time ] || { echo "engine-vs-ffmpeg: /usr/bin/time is missing (scripts/install-deps.sh)" >&2; exit 1; }
command -v ffmpeg >/dev/null || { echo "engine-vs-ffmpeg: the ffmpeg tool is missing" >&2; exit 1; }
if [ -f "$build/CMakeCache.txt" ]; then cmake -S . -B "$build" >/dev/null; else cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null; fi
cmake --build "$build" --target brenlow-cli engine_bench brenlow_data -j2 >/dev/null
cli=$build/bin/brenlow-cli
bench=$build/bin/engine_bench

work=$(mktemp -d "${TMPDIR:-/tmp}/brenlow-bench-XXXXXX")
[ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$work"' EXIT
mkdir -p "$work/settings" "$work/D"
export BRENLOW_SETTINGS_DIR=$work/settings  # the user's own settings stay untouched
load_at_start=$(cut -d' ' -f1-3 /proc/loadavg)

# The source: 20 s of 1280x720 at 29.97 frames a second, H.264 and AAC.
src=$work/source.mp4
ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1280x720:rate=30000/1001 \
  -f lavfi -i sine=frequency=440:sample_rate=48000 -t 20 \
  -c:v libx264 -preset veryfast -pix_fmt yuv420p -b:v 4000k -c:a aac -b:a 128k -ac 2 "$src"

# The jobs: our options (the engine's vocabulary) and the same conversion for the ffmpeg tool of today.
# Job C: the preset "libx264-default" sets every x264 parameter the way the older library generation did; the
# ffmpeg side spells the same parameters out. The script checks that both encoders report the same settings.
A_OURS="-s 640x360 -vcodec libx264 -b 1000k -acodec aac -ab 128k -ar 44100"
A_FFMPEG="-s 640x360 -c:v libx264 -b:v 1000k -c:a aac -b:a 128k -ar 44100"
B_OURS="-s 640x480 -vcodec mpeg4 -vtag DIVX -b 1200k -acodec libmp3lame -ab 128k"
B_FFMPEG="-s 640x480 -c:v mpeg4 -vtag DIVX -b:v 1200k -c:a libmp3lame -b:a 128k"
C_OURS="$A_OURS -vpre libx264-default"
C_X264="cabac=1:ref=3:deblock=0,0:partitions=i4x4,i8x8,p8x8,b8x8:me=hex:subme=7:merange=16:chroma-me=1"
C_X264+=":trellis=1:8x8dct=1:fast-pskip=1:mixed-refs=1:bframes=3:b-pyramid=none:b-adapt=1:direct=spatial"
C_X264+=":weightb=1:weightp=2:keyint=250:min-keyint=25:scenecut=40:mbtree=1:ratetol=4.0:qcomp=0.6:qpmin=10"
C_X264+=":qpmax=51:qpstep=4:ipratio=1.41"
C_FFMPEG="$A_FFMPEG -x264-params $C_X264"
# Job D: job A as profile settings of the catalogue, with the brightness effect.
D_OURS=(--profile "MP4 (H.264)" --size 640x360 --video-bitrate 1000 --audio-bitrate 128 --sample-rate 44100
  --audio-encoder aac --effects brightness=40 --loglevel verbose --output-dir "$work/D")

# One run: prints "wall_seconds peak_kilobytes cpu_seconds" (cpu: user + system, which other load on the machine
# disturbs less than the wall time). Its standard error stays in $work/run.err. The outputs of job D are
# removed first (the converter never overwrites).
measure() {
  local log=$work/time.log
  rm -f "$work"/D/*
  if ! /usr/bin/time -f "%e %M %U %S" -o "$log" "$@" >"$work/run.out" 2>"$work/run.err"; then
    echo "engine-vs-ffmpeg: failed: $*" >&2
    cat "$work/run.err" >&2
    exit 1
  fi
  tail -n 1 "$log" | awk '{ printf "%s %s %.2f\n", $1, $2, $3 + $4 }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# x264's own record of its settings, from the stream.
x264_settings() { strings -n 8 "$1" | grep -m1 -o 'options: .*' | sed 's/threads=[0-9]* //; s/lookahead_threads=[0-9]* //'; }

declare -A wall mem cpu
# Runs two commands (a: ours, b: the reference) "runs" times each, taking turns which goes first, and keeps the
# medians in wall[name.a], mem[name.a], cpu[name.a] and the same for b; the stage times our last run logged go
# to $work/name.stages.
run_job() {  # name, command a..., --, command b...
  local name=$1 i side
  shift
  local a=() b=()
  while [ "$1" != "--" ]; do a+=("$1"); shift; done
  shift
  b=("$@")
  : >"$work/$name.a"
  : >"$work/$name.b"
  for ((i = 0; i < runs; i++)); do
    if ((i % 2 == 0)); then order="a b"; else order="b a"; fi
    for side in $order; do
      if [ "$side" = a ]; then
        measure "${a[@]}" >>"$work/$name.a"
        sed -n '/stage times/,/ all /p' "$work/run.err" >"$work/$name.stages"
      else
        measure "${b[@]}" >>"$work/$name.b"
      fi
    done
  done
  for side in a b; do
    wall[$name.$side]=$(cut -d' ' -f1 "$work/$name.$side" | median)
    mem[$name.$side]=$(cut -d' ' -f2 "$work/$name.$side" | median)
    cpu[$name.$side]=$(cut -d' ' -f3 "$work/$name.$side" | median)
  done
}

echo "== engine vs ffmpeg $(ffmpeg -version | head -n1 | cut -d' ' -f3), $(nproc) cores, $runs runs each, source 20 s 1280x720 29.97 fps"
echo "(load average at the start: $load_at_start)"
# shellcheck disable=SC2086
[[ $jobs == *" A "* ]] && run_job A "$cli" transcode -y -i "$src" $A_OURS -loglevel verbose "$work/A-ours.mp4" -- \
  ffmpeg -nostdin -v error -y -i "$src" $A_FFMPEG "$work/A-ffmpeg.mp4"
# shellcheck disable=SC2086
[[ $jobs == *" B "* ]] && run_job B "$cli" transcode -y -i "$src" $B_OURS -loglevel verbose "$work/B-ours.avi" -- \
  ffmpeg -nostdin -v error -y -i "$src" $B_FFMPEG "$work/B-ffmpeg.avi"
if [[ $jobs == *" C "* ]]; then
  # shellcheck disable=SC2086
  run_job C "$cli" transcode -y -i "$src" $C_OURS -loglevel verbose "$work/C-ours.mp4" -- \
    ffmpeg -nostdin -v error -y -i "$src" $C_FFMPEG "$work/C-ffmpeg.mp4"
  if [ "$(x264_settings "$work/C-ours.mp4")" != "$(x264_settings "$work/C-ffmpeg.mp4")" ]; then
    echo "warning: job C's two encoders do not report the same x264 settings:" >&2
    echo "  ours:   $(x264_settings "$work/C-ours.mp4")" >&2
    echo "  ffmpeg: $(x264_settings "$work/C-ffmpeg.mp4")" >&2
  fi
fi
# shellcheck disable=SC2086
[[ $jobs == *" D "* ]] && run_job D "$cli" convert "${D_OURS[@]}" "$src" -- \
  ffmpeg -nostdin -v error -y -i "$src" $A_FFMPEG "$work/D-ffmpeg.mp4"
# Preview bitmaps: job A through the engine with them off and on (both sides are ours).
a_lines=(s=640x360 vcodec=libx264 b=1000k acodec=aac ab=128k ar=44100)
[[ $jobs == *" P "* ]] && run_job P "$bench" --preview-bitmaps "$src" "$work/P-on.mp4" "${a_lines[@]}" -- \
  "$bench" "$src" "$work/P-off.mp4" "${a_lines[@]}"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (b > 0) ? a / b : 0 }'; }
verdict() { awk -v r="$1" -v g="$2" 'BEGIN { print (r <= g) ? "ok" : "MISSED" }'; }
megabytes() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
declare -A goal=([A]=0.95 [B]=0.85 [C]=1.05 [D]=1.05)
printf '\n%-4s %9s %9s %9s %9s %9s %9s %7s %7s %7s  %s\n' job "ours s" "ffmpeg s" "ours MB" "ffmpeg MB" "ours cores" \
  "ffm cores" wall memory cpu goals
for job in A B C D; do
  [[ $jobs == *" $job "* ]] || continue
  w=$(ratio "${wall[$job.a]}" "${wall[$job.b]}")
  m=$(ratio "${mem[$job.a]}" "${mem[$job.b]}")
  c=$(ratio "${cpu[$job.a]}" "${cpu[$job.b]}")
  printf '%-4s %9.2f %9.2f %9s %9s %9.2f %9.2f %7s %7s %7s  wall <= %s %s, memory <= 1.0 %s\n' "$job" \
    "${wall[$job.a]}" "${wall[$job.b]}" "$(megabytes "${mem[$job.a]}")" "$(megabytes "${mem[$job.b]}")" \
    "$(ratio "${cpu[$job.a]}" "${wall[$job.a]}")" "$(ratio "${cpu[$job.b]}" "${wall[$job.b]}")" "$w" "$m" "$c" \
    "${goal[$job]}" "$(verdict "$w" "${goal[$job]}")" "$(verdict "$m" 1.0)"
done
if [[ $jobs == *" P "* ]]; then
  p=$(ratio "${wall[P.a]}" "${wall[P.b]}")
  printf '\npreview bitmaps on / off (job A through the engine): %.2f s / %.2f s = %s, cpu %s  (goal <= 1.05: %s)\n' \
    "${wall[P.a]}" "${wall[P.b]}" "$p" "$(ratio "${cpu[P.a]}" "${cpu[P.b]}")" "$(verdict "$p" 1.05)"
fi
# Where our time went: the engine's counters of the last run of each job (processor time per stage; idle:
# waiting for work; held up: waiting for room in the next stage's queue; codec/scaler: the codecs' and the
# scaler's own threads).
for job in A B C D; do
  [[ $jobs == *" $job "* && -s $work/$job.stages ]] || continue
  echo
  echo "job $job, $(head -n1 "$work/$job.stages")"
  tail -n +2 "$work/$job.stages"
done
echo "(load average at the end: $(cut -d' ' -f1-3 /proc/loadavg))"
