#!/usr/bin/env bash
# Adding files to the task list: the main window's add routine (offscreen, each file examined by the window's
# probe, a task made, the current profile applied, the list repainted, events handled between files) against
# `brenlow-cli info` probing the same files in one process. Both read the same 500 files (the test fixtures
# repeated). Prints both times, the ratio window / command line (goal: at most 1.20) and the longest time the
# window went without handling events.
#
# Usage: bench/add-files.sh [ROUNDS]     (default 3; BUILD_DIR selects the build folder, default build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
rounds=${1:-3}
if [ -f "$build/CMakeCache.txt" ]; then cmake -S . -B "$build" >/dev/null; else cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null; fi
cmake --build "$build" --target add_files_bench brenlow-cli brenlow_data -j2 >/dev/null
tests/fixtures/make-fixtures.sh "$build/fixtures" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
media=()
for f in "$build"/fixtures/*; do
  case "$f" in *.txt|*/empty.mp4) continue ;; esac
  [ -f "$f" ] && "$build/bin/brenlow-cli" info "$f" >/dev/null 2>&1 && media+=("$f")
done
[ ${#media[@]} -gt 0 ] || { echo "add-files.sh: no media fixtures" >&2; exit 1; }
: >"$work/list"
for ((i = 0; i < 500; i++)); do echo "${media[i % ${#media[@]}]}" >>"$work/list"; done
mapfile -t files <"$work/list"

mkdir -p "$work/settings" "$work/cache"
export QT_QPA_PLATFORM=offscreen BRENLOW_SETTINGS_DIR="$work/settings" XDG_CACHE_HOME="$work/cache"
now() { date +%s%N; }
run_window() { "$build/bin/add_files_bench" "$work/list"; }
run_cli() { "$build/bin/brenlow-cli" info "${files[@]}" >/dev/null; }

run_window >/dev/null 2>&1; run_cli  # warm-up: page cache, dynamic linker
window_ms=0; cli_ms=0; pause=0
for ((r = 0; r < rounds; r++)); do
  out=$(run_window 2>/dev/null)
  ms=$(sed -n 's/^add routine: \([0-9]*\) ms.*/\1/p' <<<"$out")
  p=$(sed -n 's/.*longest pause of the window: \([0-9]*\) ms/\1/p' <<<"$out")
  window_ms=$((window_ms + ms)); [ "$p" -gt "$pause" ] && pause=$p
  t0=$(now); run_cli; t1=$(now)
  cli_ms=$((cli_ms + (t1 - t0) / 1000000))
done
awk -v n="${#files[@]}" -v d="${#media[@]}" -v r="$rounds" -v w="$window_ms" -v c="$cli_ms" -v p="$pause" 'BEGIN {
  printf "files: %d (%d fixtures repeated), rounds: %d\n", n, d, r
  printf "window add routine: %8.3f s  (%.2f ms a file)\n", w / 1000 / r, w / (n * r)
  printf "brenlow-cli info:   %8.3f s  (%.2f ms a file)\n", c / 1000 / r, c / (n * r)
  printf "ratio (window / brenlow-cli info): %.3f  (goal <= 1.20)\n", w / c
  printf "longest pause of the window: %d ms\n", p
}'
