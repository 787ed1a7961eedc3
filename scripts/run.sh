#!/usr/bin/env bash
# Sets up, builds and starts Grupmark in the current directory.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" --target grupmark -j"$(nproc)" >/dev/null
exec "$root/build/grupmark"
