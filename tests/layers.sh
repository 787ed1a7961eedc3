#!/usr/bin/env bash
# The layer check passes on the tree and fails on each kind of wrong include planted in a copy.
# Usage: layers.sh GRUPMARK_BINARY BUILD_DIR
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
check="$root/scripts/check_layers.sh"
copy="$(mktemp -d)"
trap 'rm -rf "$copy"' EXIT

bash "$check" "$root" >/dev/null || { echo "FAIL: the tree itself does not pass"; exit 1; }

status=0
# Each case: a file and the line planted at its top.
cases=(
  "shell/banner.cpp|#include <SDL.h>"
  "analysis/calibration.cpp|#include <SDL2/SDL_events.h>"
  "analysis/calibration.cpp|#include \"platform/host/headless/headless.h\""
  "journal/hit_journal.cpp|#include \"platform/host/headless/headless.h\""
  "platform/machine/graph.cpp|#include \"shell/shell.h\""
  "platform/machine/console.cpp|#include \"platform/host/host_private.h\""
  "platform/host/host.cpp|#include \"analysis/hit_recording.h\""
  "command_line/main.cpp|#include <SDL.h>"
  "shell/program.cpp|#include \"command_line/command_line.h\""
  "platform/host/host.cpp|#include \"command_line/command_line.h\""
)
for c in "${cases[@]}"; do
  file="${c%%|*}"
  line="${c#*|}"
  rm -rf "${copy:?}"/*
  (cd "$root" && tar --exclude='./build*' --exclude=./.git -cf - .) | (cd "$copy" && tar -xf -)
  { echo "$line"; cat "$copy/$file"; } >"$copy/$file.new" && mv "$copy/$file.new" "$copy/$file"
  if bash "$check" "$copy" >/dev/null; then
    echo "FAIL: '$line' in $file passed the check"
    status=1
  fi
done
[ $status = 0 ] && echo "PASS: the check passes the tree and fails ${#cases[@]} planted includes"
exit $status
