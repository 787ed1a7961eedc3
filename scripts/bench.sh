#!/usr/bin/env bash
# Builds Grupmark in Release and runs its benchmark. Arguments go to grupmark_bench:
#   --smoke     every part short (CI)      --headless  only the cost per command
#   --response  only V and N, split        --picture   only the window over a picture
#   --window    only the window without a picture
#   --compare DIR   this build beside the build in DIR, in turns
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh" --tests  # the window parts need the virtual display
build="$root/build-release"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DGRUPMARK_WERROR=ON \
  -DGRUPMARK_TESTS=OFF >/dev/null
cmake --build "$build" --target grupmark grupmark_bench -j"$(nproc)" >/dev/null
exec "$build/grupmark_bench" "$@"
