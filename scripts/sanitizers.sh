#!/usr/bin/env bash
# Builds and tests Brenlow under the sanitizers, each in a build folder of its own:
#   build/asan  AddressSanitizer + UndefinedBehaviorSanitizer: the whole test suite
#   build/tsan  ThreadSanitizer: the tests of the engine and the player (the parts with threads of their own)
# and ends with one verdict line per build ("asan+ubsan: PASS (412 tests)" or "... FAIL ..."); the full
# output of each is in build/sanitizers-NAME.log. Exits non-zero when a build fails to compile or a test
# fails. Slow (two extra builds): run it before resolving anything that touches threads.
#   scripts/sanitizers.sh [asan] [tsan]     only the builds named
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
        targets=()
        for part in ${labels//|/ }; do
          cmake --build "$dir" --target help | grep -q "brenlow_tests_$part\b" && targets+=(--target "brenlow_tests_$part")
        done
        cmake --build "$dir" -j2 "${targets[@]}"
      fi
  } >"$log" 2>&1
  if [ $? -ne 0 ]; then
    verdicts+=("$name: BUILD FAILED (see $log)")
    status=1
    continue
  fi
  selection=()
  [ -n "$labels" ] && selection=(-L "^($labels)\$")
  # A sanitizer's report fails the test that made it: every report ends the program with an error.
  ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0} \
  UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
    ctest --test-dir "$dir" -j2 --timeout 1800 --output-on-failure "${selection[@]}" >>"$log" 2>&1
  result=$?
  summary=$(grep -E '^[0-9]+% tests passed' "$log" | tail -1)
  if [ $result -eq 0 ]; then
    verdicts+=("$name: PASS (${summary:-no summary})")
  else
    failed=$(sed -n '/The following tests FAILED:/,$p' "$log" | grep -E '^\s+[0-9]+ - ' | sed 's/^ *[0-9]* - //' | tr '\n' ';')
    verdicts+=("$name: FAIL (${summary:-no summary}) ${failed}")
    status=1
  fi
done
printf '%s\n' "${verdicts[@]}"
exit $status
