#!/usr/bin/env bash
# Sets up, builds and runs every test: the layer check, a sanitizer build of the unit and
# program tests, the fuzz targets for a bounded time, the benchmark as a smoke run, then the
# normal build with every label, whose CTest summary closes the run.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh" --tests
jobs="$(nproc)"
status=0

bash "$root/scripts/check_layers.sh" || status=1

cmake -S "$root" -B "$root/build-sanitize" -DCMAKE_BUILD_TYPE=Debug \
  -DGRUPMARK_WERROR=ON -DGRUPMARK_SANITIZE=ON >/dev/null
cmake --build "$root/build-sanitize" -j"$jobs"
(cd "$root/build-sanitize" && ASAN_OPTIONS=detect_leaks=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest -j"$jobs" --output-on-failure \
  -L 'unit|program') || status=1

# The fuzz targets (clang, libFuzzer), each run for a bounded time from its seed corpus.
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DGRUPMARK_WERROR=ON -DGRUPMARK_FUZZ=ON -DGRUPMARK_TESTS=OFF >/dev/null
cmake --build "$root/build-fuzz" -j"$jobs"
(cd "$root/build-fuzz" && ctest -j"$jobs" --output-on-failure -L fuzz) || status=1

# The benchmark, short: it skips its window parts with a note when no display can be started.
bash "$root/scripts/bench.sh" --smoke || status=1
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGRUPMARK_WERROR=ON \
  -DGRUPMARK_TESTS=ON >/dev/null
cmake --build "$root/build" -j"$jobs"
(cd "$root/build" && ctest -j"$jobs" --output-on-failure) || status=1
exit $status
