#!/usr/bin/env bash
# Probing speed: brenlow-cli info against ffprobe over the real-world media set and the test fixtures.
# Both tools do the same work for each file, started once per file as the task list does when files are
# added: open, read the stream information, print the description. Prints both wall times and the ratio
# ours / ffprobe (goal: at most 1.10).
#
# Usage: bench/probe.sh [BUILD_DIR] [ROUNDS]     (defaults: build, 5)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
rounds=${2:-5}
cli="$build/bin/brenlow-cli"
[ -x "$cli" ] || { echo "probe.sh: $cli is missing (build the brenlow-cli target first)" >&2; exit 1; }
command -v ffprobe >/dev/null || { echo "probe.sh: ffprobe is missing (scripts/install-deps.sh)" >&2; exit 1; }
"$root/tests/fixtures/make-fixtures.sh" "$build/fixtures" >/dev/null

files=()
media="$root/../shared/media"
if [ -d "$media" ]; then
  for f in "$media"/*; do [ -f "$f" ] && [ "${f##*.}" != md ] && files+=("$f"); done
else
  echo "probe.sh: the real-world media folder is absent; measuring the fixtures only" >&2
fi
for f in "$build/fixtures"/*; do [ -f "$f" ] && files+=("$f"); done
[ ${#files[@]} -gt 0 ] || { echo "probe.sh: no files to probe" >&2; exit 1; }

now() { date +%s%N; }
run_ours() { for f in "${files[@]}"; do "$cli" info "$f" >/dev/null 2>&1 || true; done; }
run_ffprobe() { for f in "${files[@]}"; do ffprobe -hide_banner "$f" >/dev/null 2>&1 || true; done; }

# One warm-up round each (page cache, dynamic linker), then alternating rounds so that both tools meet the
# same machine load.
run_ours; run_ffprobe
ours=0; theirs=0
for ((r = 0; r < rounds; r++)); do
  t0=$(now); run_ours; t1=$(now); run_ffprobe; t2=$(now)
  ours=$((ours + t1 - t0)); theirs=$((theirs + t2 - t1))
done

awk -v n="${#files[@]}" -v r="$rounds" -v o="$ours" -v t="$theirs" 'BEGIN {
  printf "files: %d, rounds: %d\n", n, r
  printf "brenlow-cli info:   %8.3f s  (%.1f ms a file)\n", o / 1e9, o / 1e6 / (n * r)
  printf "ffprobe -hide_banner: %6.3f s  (%.1f ms a file)\n", t / 1e9, t / 1e6 / (n * r)
  printf "ratio (ours / ffprobe): %.3f  (goal <= 1.10)\n", o / t
}'
