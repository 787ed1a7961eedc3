#!/usr/bin/env bash
# Sets up, builds and runs every test: a sanitizer build first, then the fuzz targets for a
# bounded time, then the normal build, whose CTest summary closes the run.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
jobs="$(nproc)"
status=0

cmake -S "$root" -B "$root/build-sanitize" -DCMAKE_BUILD_TYPE=Debug \
  -DGRUPMARK_WERROR=ON -DGRUPMARK_SANITIZE=ON >/dev/null
cmake --build "$root/build-sanitize" -j"$jobs"
(cd "$root/build-sanitize" && ASAN_OPTIONS=detect_leaks=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest -j"$jobs" --output-on-failure \
  -LE window) || status=1

# The fuzz targets (clang, libFuzzer), each run for a bounded time from its seed corpus.
fuzz="$root/build-fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DGRUPMARK_WERROR=ON -DGRUPMARK_FUZZ=ON -DGRUPMARK_TESTS=OFF >/dev/null
targets=()
for source in "$root"/fuzz/*.cpp; do targets+=("fuzz_$(basename "$source" .cpp)"); done
cmake --build "$fuzz" -j"$jobs" --target "${targets[@]}"
for target in "${targets[@]}"; do
  work="$(mktemp -d)"
  echo "Fuzzing ${target#fuzz_} for 20 s"
  timeout 120 "$fuzz/$target" -max_total_time=20 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$fuzz/$target-" "$work" "$root/fuzz/corpus/${target#fuzz_}" \
    >"$fuzz/$target.log" 2>&1 || { status=1; tail -n 40 "$fuzz/$target.log"; }
  rm -rf "$work"
done
# The benchmark, short: it skips its window parts with a note when no display can be started.
bash "$root/scripts/bench.sh" --smoke || status=1
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGRUPMARK_WERROR=ON >/dev/null
cmake --build "$root/build" -j"$jobs"
(cd "$root/build" && ctest -j"$jobs" --output-on-failure) || status=1
exit $status
