#!/usr/bin/env bash
# The layer check passes on the tree and fails on each kind of wrong include or call, planted
# alone in a small tree of its own.
# Usage: layers.sh GRUPMARK_BINARY BUILD_DIR
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
check="$root/scripts/check_layers.sh"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

bash "$check" --quiet "$root" || { echo "FAIL: the tree itself does not pass"; exit 1; }

status=0
# Each case: a file and the line planted in it.
cases=(
  "shell/banner.cpp|#include <SDL.h>"
  "analysis/calibration.cpp|#include <SDL2/SDL_events.h>"
  "analysis/calibration.cpp|#include \"platform/host/headless/headless.h\""
  "analysis/hit_recording.cpp|#include \"journal/unfinished_group.h\""
  "analysis/target_setup.cpp|#include \"picture_marking/picture_commands.h\""
  "screen/redraw.cpp|#include \"platform/machine/host.h\""
  "analysis/session_report.cpp|  std::FILE* file = std::fopen(\"session.inf\", \"w\");"
  "shell/program.cpp|  unlink(\"grupmark.msr\");"
  "journal/hit_journal.cpp|#include \"analysis/hit_recording.h\""
  "journal/hit_journal.cpp|#include \"platform/host/headless/headless.h\""
  "picture_marking/known_length.cpp|#include \"shell/prompts.h\""
  "picture_marking/known_length.cpp|#include \"journal/hit_journal.h\""
  "platform/machine/graph.cpp|#include \"shell/shell.h\""
  "platform/machine/console.cpp|#include \"platform/host/host_private.h\""
  "platform/host/host.cpp|#include \"analysis/hit_recording.h\""
  "platform/host/window/window_device.cpp|#include \"picture_marking/shown_picture.h\""
  "picture/picture_view.cpp|#include \"platform/machine/video.h\""
  "common/number_text.cpp|#include \"picture/picture_file.h\""
  "stats/stats_report.cpp|#include \"journal/journal_rows.h\""
  "command_line/main.cpp|#include <SDL.h>"
  "shell/program.cpp|#include \"command_line/command_line.h\""
  "platform/host/host.cpp|#include \"command_line/command_line.h\""
  "plane/target_plane.cpp|#include <opencv2/core.hpp>"
  "holes/find_holes.cpp|#include <opencv2/imgproc.hpp>"
  "picture_marking/known_length.cpp|#include <opencv2/imgproc.hpp>"
  "plane/target_plane.cpp|#include \"holes/hole_finder.h\""
)
# And what passes: a file beside its includer, a shared helper, a call in a comment.
passing=(
  "journal/hit_journal.cpp|#include \"common/number_text.h\""
  "shell/program.cpp|#include \"picture_marking/shown_picture.h\""
  "analysis/session_report.cpp|  // a kill before close(fd) leaves the old file"
  "platform/host/window/window_device.cpp|#include \"platform/host/compositor/window_picture.h\""
  "holes/hole_detection.cpp|#include <opencv2/imgproc.hpp>"
  "picture_marking/known_length.cpp|#include \"holes/hole_finder.h\""
)
plant() {
  rm -rf "${scratch:?}"/*
  mkdir -p "$scratch/$(dirname "$1")"
  printf '%s\n' "$2" >"$scratch/$1"
}
for c in "${cases[@]}"; do
  plant "${c%%|*}" "${c#*|}"
  if bash "$check" --quiet "$scratch" >/dev/null; then
    echo "FAIL: '${c#*|}' in ${c%%|*} passed the check"
    status=1
  fi
done
for c in "${passing[@]}"; do
  plant "${c%%|*}" "${c#*|}"
  if ! out="$(bash "$check" --quiet "$scratch")"; then
    echo "FAIL: '${c#*|}' in ${c%%|*} was refused: $out"
    status=1
  fi
done
[ $status = 0 ] &&
  echo "PASS: the check passes the tree, refuses ${#cases[@]} planted lines and keeps ${#passing[@]}"
exit $status
