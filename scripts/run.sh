#!/usr/bin/env bash
# Sets up, builds and starts Grupmark in the current directory. Arguments go to grupmark.
# While it builds, one line shows how far it is; then only the program speaks.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh" || exit 1
# A first configuration leaves the tests out, which need more than the program; a build
# directory configured by scripts/test.sh keeps them.
tests=()
[ -f "$root/build/CMakeCache.txt" ] || tests=(-DGRUPMARK_TESTS=OFF)
mkdir -p "$root/build"
build_log="$root/build/run-build.log"

# The build's "[ 42%]" lines as one line on the terminal that counts up.
show_progress() {
  local line shown=0
  while IFS= read -r line; do
    printf '%s\n' "$line" >>"$build_log"
    if [[ $line =~ ^\[\ *([0-9]+)%\] ]] && [ -t 2 ]; then
      printf '\rBuilding Grupmark: %3d%%' "${BASH_REMATCH[1]}" >&2
      shown=1
    fi
  done
  [ $shown = 1 ] && printf '\r\033[K' >&2
  return 0
}

: >"$build_log"
[ -t 2 ] && printf 'Building Grupmark...' >&2
# pipefail: the pipeline fails when the build does.
if ! { cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${tests[@]}" &&
       cmake --build "$root/build" --target grupmark -j"$(nproc)"; } 2>&1 | show_progress; then
  [ -t 2 ] && printf '\r\033[K' >&2
  echo "The build failed:" >&2
  grep -E 'error|Error' "$build_log" | head -20 >&2
  echo "Full build log: $build_log" >&2
  exit 1
fi
[ -t 2 ] && printf '\r\033[K' >&2
exec "$root/build/grupmark" "$@"
