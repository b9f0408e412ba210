#!/usr/bin/env bash
# Builds and tests Brenlow under the sanitizers, each in a build folder of its own:
#   build/asan  AddressSanitizer + UndefinedBehaviorSanitizer: the whole test suite
#   build/tsan  ThreadSanitizer: the tests of the engine and the player (the parts with threads of their own)
# and ends with one verdict line per build ("asan+ubsan: PASS (412 tests)" or "... FAIL ..."); the full
# output of each is in build/sanitizers-NAME.log. Exits non-zero when a build fails to compile or a test
# fails. Slow (two extra builds): run it before resolving anything that touches threads.
#   scripts/sanitizers.sh [asan] [tsan]     only the builds named
#   SANITIZE_FOLDERS="engine probe" scripts/sanitizers.sh asan
#                                           only the test folders named (their brenlow_tests_FOLDER programs and
#                                           what they need), with one verdict line per folder
set -uo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh || exit 1
builds=("$@")
[ ${#builds[@]} -eq 0 ] && builds=(asan tsan)

verdicts=()
status=0
for build in "${builds[@]}"; do
  case $build in
    asan) name="asan+ubsan" sanitize=ON labels="" ;;
    tsan) name="tsan" sanitize=thread labels="engine|player" ;;
    *) echo "sanitizers: unknown build $build (asan, tsan)" >&2; exit 2 ;;
  esac
  [ -n "${SANITIZE_FOLDERS:-}" ] && labels=$(echo $SANITIZE_FOLDERS | tr ' ' '|')
  dir=build/$build
  log=build/sanitizers-$build.log
  mkdir -p build
  echo "sanitizers: $name in $dir (log: $log)" >&2
  {
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRENLOW_SANITIZE="$sanitize" &&
      if [ -z "$labels" ]; then
        cmake --build "$dir" -j2
      else
        # Only the test programs of the parts named, and what they need.
        # (The list of targets is read whole first: grep -q on a pipe would cut it short and, under pipefail,
        # make the check fail.)
        known=$(cmake --build "$dir" --target help)
        targets=()
        for part in ${labels//|/ }; do
          grep -q "brenlow_tests_$part\b" <<<"$known" && targets+=(--target "brenlow_tests_$part")
        done
        cmake --build "$dir" -j2 "${targets[@]}"
      fi
  } >"$log" 2>&1
  if [ $? -ne 0 ]; then
    verdicts+=("$name: BUILD FAILED (see $log)")
    status=1
    continue
  fi
  # The whole suite in one run, or each folder named in a run of its own with its own verdict.
  runs=("")
  [ -n "${SANITIZE_FOLDERS:-}" ] && runs=(${labels//|/ })
  [ -z "${SANITIZE_FOLDERS:-}" ] && [ -n "$labels" ] && runs=("$labels")
  for run in "${runs[@]}"; do
    selection=()
    [ -n "$run" ] && selection=(-L "^($run)\$")
    title=$name
    [ -n "${SANITIZE_FOLDERS:-}" ] && title="$name $run"
    output=$(mktemp)
    # A sanitizer's report fails the test that made it: every report ends the program with an error.
    # Leaks the media libraries keep for themselves are listed in tests/lsan-suppressions.txt.
    ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0} \
    LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan-suppressions.txt:print_suppressions=0} \
    UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
      ctest --test-dir "$dir" -j2 --timeout 1800 --output-on-failure "${selection[@]}" >"$output" 2>&1
    result=$?
    cat "$output" >>"$log"
    summary=$(grep -E '^[0-9]+% tests passed' "$output" | tail -1)
    if [ -z "$summary" ]; then
      # ctest succeeds when nothing matched: a selection that ran no test is no pass.
      verdicts+=("$title: FAIL (no test ran)")
      status=1
    elif [ $result -eq 0 ]; then
      verdicts+=("$title: PASS ($summary)")
    else
      failed=$(sed -n '/The following tests FAILED:/,$p' "$output" | grep -E '^\s+[0-9]+ - ' | sed 's/^ *[0-9]* - //' | tr '\n' ';')
      verdicts+=("$title: FAIL ($summary) ${failed}")
      status=1
    fi
    rm -f "$output"
  done
done
printf '%s\n' "${verdicts[@]}"
exit $status
