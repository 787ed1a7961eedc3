#!/usr/bin/env bash
# The window on a virtual X display: the device test types at its window and the screen is
# checked pixel by pixel, then the whole program opens its window, takes a key and ends.
# With "without-shared-memory", the X server has no MIT-SHM and the window takes SDL's surface.
# Usage: window_smoke.sh GRUPMARK_BINARY BUILD_DIR [without-shared-memory]
set -uo pipefail

binary="$1"
build="$2"
tests="$build/grupmark_tests"
out="$(cd "$build" && pwd)/window_smoke"
server_args=()
if [ "${3:-}" = without-shared-memory ]; then
  out="$out-without-shared-memory"
  server_args=(-extension MIT-SHM)
fi

rm -rf "$out"
mkdir -p "$out"

# shellcheck source=../support/xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"
require_tools Xvfb xdotool import convert
start_xvfb_or_skip "$out" "${server_args[@]}"

# Waits up to 20 seconds for a file.
await() {
  for _ in $(seq 200); do
    [ -e "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

# The colour of a screenshot pixel as RRGGBB.
pixel() {
  convert "$1" -crop "1x1+$2+$3" -depth 8 txt:- | sed -n 's/.*#\([0-9A-Fa-f]\{6\}\).*/\1/p' | head -1
}

expect_pixel() {
  local got
  got="$(pixel "$1" "$2" "$3")"
  if [ "${got^^}" != "$4" ]; then fail "$1 at $2,$3 is $got, not $4"; fi
}

# Window-relative coordinates of the screenshot, for the pixel checks.
window_origin() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  origin_x="$X"
  origin_y="$Y"
}

# --- The device test ---
GRUPMARK_WINDOW_SMOKE="$out" timeout 60 "$tests" --gtest_filter='WindowDevice.*' \
  >"$out/device.log" 2>&1 &
program_pid=$!
if await_window "the device test"; then
  window_origin "$window"
  await "$out/text-shown" || fail "no text screen shown"
  sleep 0.3
  import -window root "$out/text.png"
  # At scale 2 the 640 x 400 text area starts 80 pixels down: blue above it is wrong.
  expect_pixel "$out/text.png" $((origin_x + 4)) $((origin_y + 40)) 000000
  expect_pixel "$out/text.png" $((origin_x + 4)) $((origin_y + 920)) 000000
  expect_pixel "$out/text.png" $((origin_x + 4)) $((origin_y + 80)) 0000AA
  expect_pixel "$out/text.png" $((origin_x + 1279)) $((origin_y + 879)) 0000AA
  touch "$out/text-seen"

  await "$out/graphics-shown" || fail "no graphics screen shown"
  sleep 0.3
  import -window root "$out/graphics.png"
  expect_pixel "$out/graphics.png" $((origin_x + 320)) $((origin_y + 240)) AA0000
  expect_pixel "$out/graphics.png" $((origin_x + 960)) $((origin_y + 240)) 00AA00
  expect_pixel "$out/graphics.png" $((origin_x + 320)) $((origin_y + 720)) FFFF55
  expect_pixel "$out/graphics.png" $((origin_x + 1279)) $((origin_y + 959)) FFFFFF

  timeout 10 xdotool mousemove --window "$window" 600 400
  timeout 10 xdotool mousedown 1
  sleep 0.2
  timeout 10 xdotool key --delay 60 Up a ctrl+b alt+x Return Print
  touch "$out/keys-sent"
  sleep 0.5
  timeout 10 xdotool mouseup 1
fi
wait "$program_pid"
device_status=$?
program_pid=""
if [ "$device_status" -ne 0 ]; then
  fail "the device test ended with $device_status"
  cat "$out/device.log"
fi
grep -q "1 test.*PASSED\|PASSED.*1 test" "$out/device.log" || fail "the device test did not pass"

# --- The whole program ---
# In a directory of its own: the run next to this one would find the directory taken.
(cd "$out" && exec timeout 60 "$binary" </dev/null >"$out/program.log" 2>&1) &
program_pid=$!
if await_window "the program"; then
  sleep 0.7
  import -window root "$out/program.png"
  if grep -q kBlank "$build/generated/glyphs.cpp" 2>/dev/null; then
    echo "NOTE: the glyph table is the placeholder; the banner is invisible, not checked"
  elif [ "$(convert "$out/program.png" -format '%[fx:maxima]' info:)" = "0" ]; then
    fail "the program's window is all black"
  fi
  timeout 10 xdotool key space
  sleep 1
  kill -TERM "$program_pid" 2>/dev/null
fi
wait "$program_pid"
code=$?
program_pid=""
if [ "$code" -eq 124 ] || [ "$code" -eq 137 ]; then fail "the program did not end"; fi
grep -q "Touch any key" "$out/program.log" || fail "the program wrote no banner"

if [ "$status" -eq 0 ]; then echo "window smoke test passed"; fi
exit "$status"
