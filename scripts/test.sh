#!/usr/bin/env bash
# Sets up, builds and runs every check, one line a stage: the layer check, a sanitizer build
# of the unit and program tests, the fuzz targets for a bounded time, the benchmark as a smoke
# run, and the normal build with every label. Everything they print goes to build/test.log.
# Ends with 0 only when every check passed.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"
mkdir -p "$root/build"
log="$root/build/test.log"
: >"$log"
started=$SECONDS
status=0
failed_stages=()

# Runs a command with its output in the log, under a heading.
logged() {
  printf '\n===== %s\n' "$*" >>"$log"
  "$@" >>"$log" 2>&1
}

# A stage's line: its name, its seconds and what came of it; then any lines more.
report() {
  printf '%-11s %4ss  %s\n' "$1" "$2" "$3"
  [ -n "${4:-}" ] && printf '%s\n' "$4" | sed 's/^/                   /'
  return 0
}

failed() {
  status=1
  failed_stages+=("$1")
}

# What a CTest run did, from its output and its build's LastTest.log: the tests passed,
# skipped (with the reason each gave) and failed, and the notes of tests that left part out.
ctest_counts() {
  local out="$1" total failed skipped
  total="$(grep -oE '[0-9]+ tests failed out of [0-9]+' "$out" | tail -1)"
  [ -z "$total" ] && { echo "no tests ran"; return; }
  failed="${total%% *}"
  total="${total##* }"
  skipped="$(grep -cE 'Test +#[0-9]+: .*\*\*\*Skipped' "$out")"
  local line="$((total - failed - skipped)) tests passed"
  [ "$skipped" -gt 0 ] && line+=", $skipped skipped"
  [ "$failed" -gt 0 ] && line+=", $failed FAILED"
  echo "$line"
}
ctest_details() {
  local dir="$1" out="$2" skipped
  skipped="$(grep -E 'Test +#[0-9]+: .*\*\*\*Skipped' "$out" | sed -E 's/.*#[0-9]+: ([^ ]+) .*/\1/')"
  awk -v skipped="$skipped" '
    BEGIN { n = split(skipped, list, "\n"); for (i = 1; i <= n; ++i) was[list[i]] = 1 }
    / Test: / { name = $NF }
    /: Skipped$/ && (name in was) { getline; skip[name] = $0 }
    /^SKIP: / && (name in was) { skip[name] = substr($0, 7) }
    /^NOTE: / { note[name] = substr($0, 7) }
    END {
      for (n in was) print "skipped " n ": " (n in skip ? skip[n] : "no reason given")
      for (n in note) print "note " n ": " note[n]
    }' "$dir/Testing/Temporary/LastTest.log" 2>/dev/null | sort
  grep -E '^\s*[0-9]+ - .*\((Failed|Timeout|Exception|Not Run)\)' "$out" |
    sed -E 's/^[[:space:]]*[0-9]+ - /FAILED /'
}

# --- Setting up and the layers ---
step=$SECONDS
if ! logged bash "$root/scripts/setup.sh" --tests; then
  report setup $((SECONDS - step)) "FAILED: the packages could not be installed"
  echo "Full log: $log"
  exit 1
fi
report setup $((SECONDS - step)) "the packages are there"

step=$SECONDS
if logged bash "$root/scripts/check_layers.sh" "$root"; then
  report layers $((SECONDS - step)) "every include and file call is in its place"
else
  report layers $((SECONDS - step)) "FAILED" \
    "$(sed -n '/check_layers.sh/,/^=====/p' "$log" | grep -v '^=====' | head -20)"
  failed layers
fi

# A stage that configures and builds a directory, then runs CTest there: built_and_tested NAME
# DIR "CTEST ARGS" CMAKE ARGS...
built_and_tested() {
  local name="$1" dir="$2" ctest_args="$3" out="$2/ctest.out" step=$SECONDS result
  shift 3
  if logged cmake -S "$root" -B "$dir" "$@" && logged cmake --build "$dir" -j"$jobs"; then
    # shellcheck disable=SC2086  # the CTest arguments are words
    (cd "$dir" && ctest -j"$jobs" --output-on-failure $ctest_args) >"$out" 2>&1
    result=$?
    cat "$out" >>"$log"
    report "$name" $((SECONDS - step)) "$(ctest_counts "$out")" "$(ctest_details "$dir" "$out")"
    [ $result = 0 ] || failed "$name"
  else
    report "$name" $((SECONDS - step)) "FAILED: the build (see the log)"
    failed "$name"
  fi
}

# --- The unit and program tests under AddressSanitizer and UndefinedBehaviorSanitizer ---
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  built_and_tested sanitizers "$root/build-sanitize" "-L unit|program" \
  -DCMAKE_BUILD_TYPE=Debug -DGRUPMARK_WERROR=ON -DGRUPMARK_SANITIZE=ON

# --- The fuzz targets (clang, libFuzzer), each for a bounded time from its seed corpus; they
# run while the benchmark's build is made ---
step=$SECONDS
fuzz="$root/build-fuzz"
fuzz_out="$fuzz/ctest.out"
fuzz_pid=""
if logged env CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
     -DGRUPMARK_WERROR=ON -DGRUPMARK_FUZZ=ON -DGRUPMARK_TESTS=OFF &&
   logged cmake --build "$fuzz" -j"$jobs"; then
  rm -f "$fuzz/ctest.status" "$fuzz/ctest.ended"
  {
    (cd "$fuzz" && ctest -j"$jobs" --output-on-failure -L fuzz) >"$fuzz_out" 2>&1
    echo $? >"$fuzz/ctest.status"
    echo $SECONDS >"$fuzz/ctest.ended"
  } &
  fuzz_pid=$!
else
  report fuzz $((SECONDS - step)) "FAILED: the build (see the log)"
  failed fuzz
fi

# --- The benchmark, short: it skips its window parts with a note when no display can be
# started ---
bench_step=$SECONDS
bench_out="$root/build/bench.out"
bash "$root/scripts/bench.sh" --smoke >"$bench_out" 2>&1
bench_result=$?
bench_seconds=$((SECONDS - bench_step))

if [ -n "$fuzz_pid" ]; then
  wait "$fuzz_pid"
  result="$(cat "$fuzz/ctest.status" 2>/dev/null || echo 1)"
  fuzz_seconds=$(($(cat "$fuzz/ctest.ended" 2>/dev/null || echo $SECONDS) - step))
  cat "$fuzz_out" >>"$log"
  targets="$(grep -cE 'Test +#[0-9]+: fuzz_' "$fuzz_out")"
  runs="$(awk '/stat::number_of_executed_units:/ { n += $2 } END { print n + 0 }' \
    "$fuzz/Testing/Temporary/LastTest.log" 2>/dev/null)"
  if [ $result = 0 ]; then
    report fuzz "$fuzz_seconds" "$targets targets ran $runs inputs, none crashed"
  else
    report fuzz "$fuzz_seconds" "FAILED" "$(ctest_details "$fuzz" "$fuzz_out")"
    failed fuzz
  fi
fi

printf '\n===== the benchmark\n' >>"$log"
cat "$bench_out" >>"$log"
if [ $bench_result = 0 ]; then
  note="$(grep -h '^NOTE: ' "$bench_out" | head -1)"
  report benchmark "$bench_seconds" \
    "the smoke run measured every part once (goals are for full runs: scripts/bench.sh)" \
    "${note:+note: ${note#NOTE: }}"
else
  report benchmark "$bench_seconds" "FAILED: the smoke run did not finish (see the log)"
  failed benchmark
fi

# --- The normal build with every label ---
built_and_tested build "$root/build" "" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGRUPMARK_WERROR=ON \
  -DGRUPMARK_TESTS=ON

elapsed=$((SECONDS - started))
if [ $status = 0 ]; then
  printf 'All checks passed in %dm%02ds. Full log: %s\n' $((elapsed / 60)) $((elapsed % 60)) "$log"
else
  printf 'FAILED: %s, after %dm%02ds. Full log: %s\n' "${failed_stages[*]}" $((elapsed / 60)) \
    $((elapsed % 60)) "$log"
fi
exit $status
