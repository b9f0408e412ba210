#!/usr/bin/env bash
# Builds the fuzz targets (clang: libFuzzer with AddressSanitizer and UndefinedBehaviorSanitizer) in
# build/fuzz/cmake and runs each for SECONDS (default 60), one after another.
#   scripts/fuzz.sh [SECONDS]           every target
#   FUZZ_TARGETS="ini probe" scripts/fuzz.sh 30   only these
# Everything stays under build/fuzz/: the growing corpus in corpus/NAME/, each run's output in logs/NAME.log,
# and every input that crashed, leaked, ran out of memory or hung in crashes/NAME/ (replay one with
# build/fuzz/cmake/fuzzers/fuzz_NAME FILE). Prints one line per target (executions, coverage, findings) and
# exits non-zero when any target found something.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
case $seconds in '' | *[!0-9]*) echo "usage: $0 [SECONDS]" >&2; exit 2 ;; esac

./scripts/install-deps.sh
root=$PWD
out=$root/build/fuzz
fixtures=$root/build/fixtures
./tests/fixtures/make-fixtures.sh "$fixtures" >/dev/null

CC=clang CXX=clang++ cmake -S . -B "$out/cmake" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRENLOW_FUZZ=ON \
  -DBUILD_TESTING=OFF -DBRENLOW_FUZZ_FIXTURES="$fixtures" >/dev/null
cmake --build "$out/cmake" -j2 --target brenlow_fuzzers

# Leaks are faults too; a library's refusal to allocate an absurd size is its own business, not a crash.
export ASAN_OPTIONS=${ASAN_OPTIONS:-allocator_may_return_null=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

targets=${FUZZ_TARGETS:-$(cd "$out/cmake/fuzzers" && ls -- *.run | sed 's/\.run$//')}
summary=()
failed=0
for name in $targets; do
  run=$out/cmake/fuzzers/$name.run
  [ -f "$run" ] || { echo "fuzz: no target $name" >&2; exit 2; }
  program='' max_len='' dict='' seeds=''
  # shellcheck disable=SC1090
  . "$run"
  corpus=$out/corpus/$name
  crashes=$out/crashes/$name
  work=$out/work/$name
  seedcopy=$out/seeds/$name
  mkdir -p "$corpus" "$crashes" "$work" "$out/logs"
  # Seeds no longer than the target reads; larger sample files would only be cut short.
  rm -rf "$seedcopy" && mkdir -p "$seedcopy"
  for folder in $seeds; do
    [ -d "$folder" ] || continue
    find "$folder" -maxdepth 1 -type f -size -"$((max_len + 1))"c -exec cp -t "$seedcopy" {} +
  done
  args=(-max_total_time="$seconds" -max_len="$max_len" -timeout=25 -rss_limit_mb=2560 -print_final_stats=1
        -close_fd_mask=1 -artifact_prefix="$crashes/")
  [ -n "$dict" ] && args+=(-dict="$dict")
  before=$(find "$crashes" -type f | wc -l)
  log=$out/logs/$name.log
  echo "fuzz: $name for ${seconds}s (log: ${log#"$root"/})" >&2
  # Run inside a scratch folder of its own: whatever an input makes a reader write lands there.
  status=0
  (cd "$work" && "$program" "${args[@]}" "$corpus" "$seedcopy" </dev/null >"$log" 2>&1) || status=$?
  found=$(($(find "$crashes" -type f | wc -l) - before))
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -1)
  corp=$(find "$corpus" -type f | wc -l)
  line="$name: ${execs:-?} executions, ${cov:-cov: ? ft: ?}, corpus $corp"
  if [ "$status" -ne 0 ] || [ "$found" -gt 0 ]; then
    line+=", FOUND $found (exit $status): $(grep -m1 -E 'ERROR: |runtime error|fuzz check failed|Test unit written' "$log" || true)"
    failed=1
  else
    line+=", nothing found"
  fi
  summary+=("$line")
done
printf '%s\n' "${summary[@]}"
exit $failed
