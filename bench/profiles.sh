#!/usr/bin/env bash
# The profiles of today's codecs and screens: each converts the 20 s 1280x720 benchmark source through
# brenlow-cli convert, and the ffmpeg tool does the same conversion (same encoder and speed settings, size,
# bit rates, sound) side by side, taking turns which goes first. Prints per profile the speed in frames per
# second, the speed against real time, our processor time, the output sizes, and the ratios ours / ffmpeg of
# the wall time and of the processor time (which other load on the machine disturbs less).
#
# Goals: every wall-time ratio <= 1.05; the SVT-AV1 profiles faster than real time at 720p (the source's
# size with "Keep Original"; the profiles' own 1080p is measured too).
#
#   RUNS       runs per side and profile (default 1; the median counts)
#   PROFILES   profile names, separated by "|" (default: all of the table below)
#   BUILD_DIR  build folder (default: build)
#   KEEP=1     keep the work folder (source and outputs)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
runs=${RUNS:-1}
[ -x /usr/bin/time ] || { echo "profiles: /usr/bin/time is missing (scripts/install-deps.sh)" >&2; exit 1; }
command -v ffmpeg >/dev/null || { echo "profiles: the ffmpeg tool is missing" >&2; exit 1; }
if [ -f "$build/CMakeCache.txt" ]; then cmake -S . -B "$build" >/dev/null; else cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null; fi
cmake --build "$build" --target brenlow-cli brenlow_data -j2 >/dev/null
cli=$(cd "$build/bin" && pwd)/brenlow-cli

work=$(mktemp -d "${TMPDIR:-/tmp}/brenlow-profiles-XXXXXX")
[ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$work"' EXIT
mkdir -p "$work/settings" "$work/ours" "$work/ffmpeg"

# The source: 20 s of 1280x720 at 29.97 frames a second, H.264 and AAC (as bench/engine-vs-ffmpeg.sh).
src=$work/source.mp4
ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1280x720:rate=30000/1001 \
  -f lavfi -i sine=frequency=440:sample_rate=48000 -t 20 \
  -c:v libx264 -preset veryfast -pix_fmt yuv420p -b:v 4000k -c:a aac -b:a 128k -ac 2 "$src"
frames=$(ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0 "$src")
seconds=20

# What the engine gives each encoder: x264 through the preset "libx264-default" (spelled out as in
# bench/engine-vs-ffmpeg.sh), the others with the engine's desktop speed settings; pictures in 8-bit 4:2:0.
X264="-c:v libx264 -x264-params cabac=1:ref=3:deblock=0,0:partitions=i4x4,i8x8,p8x8,b8x8:me=hex:subme=7:merange=16"
X264+=":chroma-me=1:trellis=1:8x8dct=1:fast-pskip=1:mixed-refs=1:bframes=3:b-pyramid=none:b-adapt=1:direct=spatial"
X264+=":weightb=1:weightp=2:keyint=250:min-keyint=25:scenecut=40:mbtree=1:ratetol=4.0:qcomp=0.6:qpmin=10:qpmax=51"
X264+=":qpstep=4:ipratio=1.41 -pix_fmt yuv420p"
X265="-c:v libx265 -preset fast -x265-params log-level=error -tag:v hvc1 -pix_fmt yuv420p"
VP9="-c:v libvpx-vp9 -deadline good -cpu-used 4 -row-mt 1 -pix_fmt yuv420p"
SVT="-c:v libsvtav1 -preset 10 -pix_fmt yuv420p"
AAC="-c:a aac -ar 48000 -ac 2"
OPUS="-c:a libopus -ar 48000 -ac 2"

# Profile | our extra arguments | ffmpeg's arguments for the same output (the source is 16:9, so only the
# portrait profile pads).
table=(
  "HD MP4 1080p||$X264 -s 1920x1080 -b:v 8000k $AAC -b:a 192k|mp4"
  "4K MP4||$X264 -s 3840x2160 -b:v 35000k $AAC -b:a 192k|mp4"
  "HEVC MP4 1080p||$X265 -s 1920x1080 -b:v 4000k $AAC -b:a 160k|mp4"
  "HEVC MP4 4K||$X265 -s 3840x2160 -b:v 16000k $AAC -b:a 192k|mp4"
  "HEVC MKV 1080p||$X265 -s 1920x1080 -b:v 4000k $AAC -b:a 160k|mkv"
  "HEVC MKV 4K||$X265 -s 3840x2160 -b:v 16000k $AAC -b:a 192k|mkv"
  "WebM VP9 720p||$VP9 -s 1280x720 -b:v 2000k $OPUS -b:a 128k|webm"
  "WebM VP9 1080p||$VP9 -s 1920x1080 -b:v 3000k $OPUS -b:a 128k|webm"
  "AV1 MP4|--size keep|$SVT -s 1280x720 -b:v 2500k $AAC -b:a 160k|mp4"
  "AV1 MKV|--size keep|$SVT -s 1280x720 -b:v 2500k $OPUS -b:a 128k|mkv"
  "AV1 WebM|--size keep|$SVT -s 1280x720 -b:v 2500k $OPUS -b:a 128k|webm"
  "AV1 WebM||$SVT -s 1920x1080 -b:v 2500k $OPUS -b:a 128k|webm"
  "iPhone (1080p)||$X264 -s 1920x1080 -b:v 6000k $AAC -b:a 160k|mp4"
  "iPad (1080p)||$X264 -s 1920x1080 -b:v 6000k $AAC -b:a 160k|mp4"
  "Android Phone (1080p)||$X264 -s 1920x1080 -b:v 5000k $AAC -b:a 160k|mp4"
  "Android Tablet (1080p)||$X264 -s 1920x1080 -b:v 5000k $AAC -b:a 160k|mp4"
  "Smart TV (1080p)||$X264 -s 1920x1080 -b:v 8000k $AAC -b:a 192k|mp4"
  "Smart TV (4K)||$X264 -s 3840x2160 -b:v 30000k $AAC -b:a 192k|mp4"
  "YouTube 1080p||$X264 -s 1920x1080 -b:v 8000k $AAC -b:a 384k|mp4"
  "YouTube 4K||$X264 -s 3840x2160 -b:v 45000k $AAC -b:a 384k|mp4"
  "Vimeo 1080p||$X264 -s 1920x1080 -b:v 15000k $AAC -b:a 320k|mp4"
  "Vertical Video (1080x1920)||$X264 -vf scale=1080:608,pad=1080:1920:0:656 -b:v 8000k $AAC -b:a 192k|mp4"
)

# One run: "wall_seconds cpu_seconds", the output left in $2.
measure() {  # log, command...
  local log=$1
  shift
  if ! /usr/bin/time -f "%e %U %S" -o "$log" "$@" >"$work/run.out" 2>"$work/run.err"; then
    echo "profiles: failed: $*" >&2
    tail -n 5 "$work/run.err" >&2
    exit 1
  fi
  tail -n 1 "$log" | awk '{ printf "%s %.2f\n", $1, $2 + $3 }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "== profiles: ours vs ffmpeg $(ffmpeg -version | head -n1 | cut -d' ' -f3), $(nproc) cores, $runs run(s) each," \
  "source 20 s 1280x720 29.97 fps ($frames frames)"
printf '\n%-28s %-10s %7s %8s %10s %7s %8s %8s %8s %7s %7s  %s\n' profile size "ours s" "ours fps" "x realtime" \
  "ffm s" "ours cpu" "ours MB" "ffm MB" wall cpu goal
n=0
for row in "${table[@]}"; do
  IFS='|' read -r name extra reference ext <<<"$row"
  if [ -n "${PROFILES:-}" ] && ! grep -qxF "$name" <<<"${PROFILES//|/$'\n'}"; then continue; fi
  n=$((n + 1))
  : >"$work/a" && : >"$work/b"
  for ((i = 0; i < runs; i++)); do
    for side in $( ((i % 2 == 0)) && echo "a b" || echo "b a"); do
      rm -f "$work"/ours/* "$work"/ffmpeg/*
      if [ "$side" = a ]; then
        # shellcheck disable=SC2086
        measure "$work/time.log" env BRENLOW_SETTINGS_DIR="$work/settings" "$cli" convert --profile "$name" $extra \
          --output-dir "$work/ours" "$src" >>"$work/a"
        ours=$(ls "$work"/ours/*)
        size_a=$(stat -c %s "$ours")
        picture=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=s=x:p=0 "$ours")
      else
        # shellcheck disable=SC2086
        measure "$work/time.log" ffmpeg -nostdin -v error -y -i "$src" $reference "$work/ffmpeg/out.$ext" >>"$work/b"
        size_b=$(stat -c %s "$work/ffmpeg/out.$ext")
      fi
    done
  done
  wa=$(cut -d' ' -f1 "$work/a" | median)
  wb=$(cut -d' ' -f1 "$work/b" | median)
  ca=$(cut -d' ' -f2 "$work/a" | median)
  cb=$(cut -d' ' -f2 "$work/b" | median)
  awk -v n="$name" -v p="$picture" -v wa="$wa" -v wb="$wb" -v ca="$ca" -v cb="$cb" -v f="$frames" -v s="$seconds" \
    -v sa="$size_a" -v sb="$size_b" 'BEGIN {
      r = wa / wb
      printf "%-28s %-10s %7.1f %8.1f %9.2fx %7.1f %8.1f %8.1f %8.1f %7.3f %7.3f  %s\n", n, p, wa, f / wa, s / wa, wb,
        ca, sa / 1e6, sb / 1e6, r, ca / cb, (r <= 1.05) ? "ok" : "MISSED"
    }'
done
[ "$n" -gt 0 ] || { echo "profiles: no profile of the table matches PROFILES" >&2; exit 1; }
echo "(x realtime: seconds of video per second of conversion; load average at the end: $(cut -d' ' -f1-3 /proc/loadavg))"
