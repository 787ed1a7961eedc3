#!/usr/bin/env bash
# Sets up, builds and runs every check, one line a stage: the layer check, the four builds
# (made side by side), the unit and program tests under the sanitizers, the fuzz targets for a
# bounded time beside the benchmark's smoke run, and the normal build's tests of every label.
# Everything they print goes to build/test.log. Ends with 0 only when every check passed.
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

# --- The four builds: the sanitizers', the fuzz targets', the benchmark's (as scripts/bench.sh
# makes it) and the normal one, side by side under one job server of $jobs jobs ---
sanitize="$root/build-sanitize" fuzz="$root/build-fuzz" release="$root/build-release"
build="$root/build"
step=$SECONDS
configured=1
logged cmake -S "$root" -B "$sanitize" -DCMAKE_BUILD_TYPE=Debug -DGRUPMARK_WERROR=ON \
  -DGRUPMARK_SANITIZE=ON || configured=0
logged env CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DGRUPMARK_WERROR=ON -DGRUPMARK_FUZZ=ON -DGRUPMARK_TESTS=OFF || configured=0
logged cmake -S "$root" -B "$release" -DCMAKE_BUILD_TYPE=Release -DGRUPMARK_WERROR=ON \
  -DGRUPMARK_TESTS=OFF || configured=0
logged cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGRUPMARK_WERROR=ON \
  -DGRUPMARK_TESTS=ON || configured=0
jobs_file="$build/builds.mk"
{
  echo ".PHONY: all sanitize fuzz release build"
  echo "all: sanitize fuzz release build"
  # A recipe line with + shares the job server with the make that cmake --build starts.
  for pair in "sanitize:$sanitize:" "fuzz:$fuzz:" \
    "release:$release:--target grupmark grupmark_bench minimal_window" "build:$build:"; do
    IFS=: read -r target dir targets <<<"$pair"
    printf "%s:\n\t+@cmake --build '%s' %s >'%s/build.out' 2>&1; echo \$\$? >'%s/build.status'\n" \
      "$target" "$dir" "$targets" "$dir" "$dir"
  done
} >"$jobs_file"
rm -f "$sanitize/build.status" "$fuzz/build.status" "$release/build.status" "$build/build.status"
[ $configured = 1 ] && make -s -j"$jobs" -f "$jobs_file" >>"$log" 2>&1
unbuilt=()
for pair in "sanitizers:$sanitize" "fuzz:$fuzz" "benchmark:$release" "build:$build"; do
  dir="${pair#*:}"
  printf '\n===== %s\n' "cmake --build $dir" >>"$log"
  cat "$dir/build.out" >>"$log" 2>/dev/null
  [ "$(cat "$dir/build.status" 2>/dev/null)" = 0 ] || unbuilt+=("${pair%%:*}")
done
if [ ${#unbuilt[@]} = 0 ]; then
  report builds $((SECONDS - step)) "sanitizers, fuzz targets, benchmark and normal build made"
else
  report builds $((SECONDS - step)) "FAILED: ${unbuilt[*]}" \
    "$(grep -hE 'error|Error' "$log" | grep -v '^=====' | head -10)"
  for stage in "${unbuilt[@]}"; do failed "$stage"; done
fi
was_built() {
  local stage
  for stage in "${unbuilt[@]}"; do [ "$stage" = "$1" ] && return 1; done
  return 0
}

# A stage of CTest in a build directory: tested NAME DIR CTEST-ARGUMENTS...
tested() {
  local name="$1" dir="$2" out="$2/ctest.out" step=$SECONDS result
  shift 2
  (cd "$dir" && ctest -j"$jobs" --output-on-failure "$@") >"$out" 2>&1
  result=$?
  cat "$out" >>"$log"
  report "$name" $((SECONDS - step)) "$(ctest_counts "$out")" "$(ctest_details "$dir" "$out")"
  [ $result = 0 ] || failed "$name"
}

# --- The unit and program tests under AddressSanitizer and UndefinedBehaviorSanitizer ---
was_built sanitizers &&
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    tested sanitizers "$sanitize" -L 'unit|program'

# --- The fuzz targets (clang, libFuzzer), each for a bounded time from its seed corpus, and
# beside them the benchmark, short: it skips its window parts with a note when no display
# can be started ---
step=$SECONDS
fuzz_pid=""
if was_built fuzz; then
  rm -f "$fuzz/ctest.status" "$fuzz/ctest.ended"
  {
    (cd "$fuzz" && ctest -j"$jobs" --output-on-failure -L fuzz) >"$fuzz/ctest.out" 2>&1
    echo $? >"$fuzz/ctest.status"
    echo $SECONDS >"$fuzz/ctest.ended"
  } &
  fuzz_pid=$!
fi
bench_out="$release/bench.out"
if was_built benchmark; then
  bash "$root/scripts/bench.sh" --smoke >"$bench_out" 2>&1
  bench_result=$?
  bench_seconds=$((SECONDS - step))
fi

if [ -n "$fuzz_pid" ]; then
  wait "$fuzz_pid"
  result="$(cat "$fuzz/ctest.status" 2>/dev/null || echo 1)"
  fuzz_seconds=$(($(cat "$fuzz/ctest.ended" 2>/dev/null || echo $SECONDS) - step))
  cat "$fuzz/ctest.out" >>"$log"
  targets="$(grep -cE 'Test +#[0-9]+: fuzz_' "$fuzz/ctest.out")"
  runs="$(awk '/stat::number_of_executed_units:/ { n += $2 } END { print n + 0 }' \
    "$fuzz/Testing/Temporary/LastTest.log" 2>/dev/null)"
  if [ "$result" = 0 ]; then
    report fuzz "$fuzz_seconds" "$targets targets ran $runs inputs, none crashed"
  else
    report fuzz "$fuzz_seconds" "FAILED" "$(ctest_details "$fuzz" "$fuzz/ctest.out")"
    failed fuzz
  fi
fi

if was_built benchmark; then
  printf '\n===== scripts/bench.sh --smoke\n' >>"$log"
  cat "$bench_out" >>"$log"
  if [ "$bench_result" = 0 ]; then
    note="$(grep -h '^NOTE: ' "$bench_out" | head -1)"
    report benchmark "$bench_seconds" \
      "the smoke run measured every part once (goals are for full runs: scripts/bench.sh)" \
      "${note:+note: ${note#NOTE: }}"
  else
    report benchmark "$bench_seconds" "FAILED: the smoke run did not finish (see the log)"
    failed benchmark
  fi
fi

# --- The normal build with every label ---
was_built build && tested build "$build"

elapsed=$((SECONDS - started))
if [ $status = 0 ]; then
  printf 'All checks passed in %dm%02ds. Full log: %s\n' $((elapsed / 60)) $((elapsed % 60)) "$log"
else
  printf 'FAILED: %s, after %dm%02ds. Full log: %s\n' "${failed_stages[*]}" $((elapsed / 60)) \
    $((elapsed % 60)) "$log"
fi
exit $status
