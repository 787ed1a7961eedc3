#!/usr/bin/env bash
# Sets up, builds and starts Grupmark in the current directory. Arguments go to grupmark.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
# A first configuration leaves the tests out, which need more than the program; a build
# directory configured by scripts/test.sh keeps them.
tests=()
[ -f "$root/build/CMakeCache.txt" ] || tests=(-DGRUPMARK_TESTS=OFF)
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${tests[@]}" >/dev/null
cmake --build "$root/build" --target grupmark -j"$(nproc)" >/dev/null
exec "$root/build/grupmark" "$@"
