#!/usr/bin/env bash
# Whole runs of the program as a user meets them: a real window on a virtual X display, typed
# answers, keys and mouse clicks, and the files and exit codes left behind. One run without a
# display. Each run starts in a fresh directory.
# Usage: e2e_window.sh GRUPMARK_BINARY BUILD_DIR
set -uo pipefail

binary="$(realpath "$1")"
build="$2"
out="$(cd "$build" && pwd)/e2e_window"

rm -rf "$out"
mkdir -p "$out"

# shellcheck source=../support/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"

# A fresh directory for one run.
fresh() {
  rm -rf "${out:?}/$1"
  mkdir -p "$out/$1"
  echo "$out/$1"
}

# Compares a file with the expected bytes in another.
expect_file() {
  if ! cmp -s "$1" "$2"; then
    fail "$1 differs from $2"
    diff <(od -c "$2") <(od -c "$1") | head -20
  fi
}

# The standard output of a run ends with the farewell line.
expect_farewell() {
  if ! cmp -s <(tail -c 34 "$1") <(printf 'Thank you for using the Grupmark!\n'); then
    fail "$1 does not end with the farewell line"
    tail -3 "$1"
  fi
}

thanks="Thank you for using the Grupmark!"

# The worked example: 0.5 mm a pixel step, 100 metres, aim point (320, 240), hits at
# (330, 230), (336, 236) and (326, 244).
example_lines=(
  ""
  "Club match relay 2"
  "Range: 100.00 metres."
  "3 impacts measured in this group"
  ""
  "                           MM     MOA"
  "Ave. Windage Error:       5.00;   0.17"
  "Ave. Elevation Error:    -2.00;  -0.07"
  "Center from Aim Point:    5.39;   0.19"
  "Group Mean Radius:        3.49;   0.12"
  "Extreme Radius:           4.47;   0.15"
  "Extreme Spread:           7.28;   0.25"
  "Horizontal Spread:        5.00;   0.17"
  "Vertical Spread:          7.00;   0.24"
  "Average String Length:    6.31;   0.22"
  "Total String Length:     18.92;   N/A"
)
printf '%s\r\n' "${example_lines[@]}" >"$out/example.inf"
printf '0\r\n 1.6000000000E+02\r\n 1.2000000000E+02\r\n' >"$out/calibration.msr"

# --- Run 5: no display: the title on the terminal, then the graphics error, exit 0 ---
dir="$(fresh no-display)"
(cd "$dir" && printf x | timeout 30 env -u DISPLAY -u WAYLAND_DISPLAY "$binary" \
  >"$dir/stdout" 2>"$dir/stderr")
code=$?
if [ "$code" -ne 0 ]; then fail "without a display the program ended with $code, not 0"; fi
error_line="$(grep -n -m1 -F "InitGraph error:Graphics hardware not detected" "$dir/stdout" | cut -d: -f1)"
thanks_line="$(grep -n -m1 -F "$thanks" "$dir/stdout" | cut -d: -f1)"
if [ -z "$error_line" ] || [ -z "$thanks_line" ] || [ "$thanks_line" -le "$error_line" ]; then
  fail "without a display: no graphics error followed by the farewell"
  cat "$dir/stdout"
fi

# --- The virtual display ---
# shellcheck source=../support/xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"
# A missing tool skips the rest; the run without a display is made by then.
require_tools Xvfb xdotool xdpyinfo import convert identify compare
start_xvfb_or_skip "$out"

# A window manager's close (WM_DELETE_WINDOW), which xdotool cannot send: its windowclose
# destroys the window under the client and windowkill cuts the client off the display.
closer="$out/close_window"
cat >"$out/close_window.cpp" <<'EOF'
// Asks a window to close as a window manager does.
#include <X11/Xlib.h>

#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 1;
  const Window window = std::strtoul(argv[1], nullptr, 0);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  const Status sent = XSendEvent(display, window, False, NoEventMask, &event);
  XCloseDisplay(display);
  return sent != 0 ? 0 : 1;
}
EOF
if ! timeout 60 "${CXX:-c++}" -std=c++20 -Wall -Wextra -Wpedantic -Werror \
  "$out/close_window.cpp" -o "$closer" -lX11 >"$out/close_window.log" 2>&1; then
  closer=""
fi

window=""
k=1
# Starts the program in a directory and waits for its window, focused.
start() {
  program_dir="$1"
  (cd "$program_dir" && exec timeout 60 "$binary" >"$program_dir/stdout" 2>"$program_dir/stderr") &
  program_pid=$!
  await_window "$program_dir" || return 1
  window_x="$X"
  window_y="$Y"
  k=$((WIDTH / 640))
  return 0
}

# Waits for the program's end and leaves its exit code in $code.
finish() {
  wait "$program_pid"
  code=$?
  program_pid=""
  if [ "$code" -eq 124 ]; then fail "$program_dir: the program did not end"; fi
}

key() { timeout 20 xdotool key --delay 30 "$@"; }
type_line() {
  timeout 20 xdotool type --delay 30 "$1"
  key Return
}
# A key pressed COUNT times.
repeat() {
  local keys=()
  for _ in $(seq "$2"); do keys+=("$1"); done
  key "${keys[@]}"
}
# Moves the pointer over the centre of a screen pixel and waits for the crosshairs to get there.
point() {
  timeout 10 xdotool mousemove --window "$window" --sync $(($1 * k + k / 2)) $(($2 * k + k / 2))
  sleep 0.15
}
click() {
  point "$1" "$2"
  timeout 10 xdotool click 1
  sleep 0.15
}
# The target for the worked example, after the title key; the calibration is asked when there
# is no grupmark.msr.
example_target() {
  type_line 100
  type_line "Club match relay 2"
  key space  # dismisses the command summary
  sleep 0.5
}
example_hits_by_keys() {
  repeat d 10; repeat e 10; key M
  repeat d 6; repeat x 6; key m
  repeat s 10; repeat x 8; key Return
}

# --- Run 1: first start, calibration, the worked example from the keyboard ---
dir="$(fresh first-start)"
if start "$dir"; then
  if [ "$WIDTH" != 1280 ] || [ "$HEIGHT" != 960 ]; then
    fail "the window is ${WIDTH}x$HEIGHT, not 1280x960 on a 1280x1024 display"
  fi
  key space  # the title
  type_line 0
  type_line 160
  type_line 120
  example_target
  example_hits_by_keys
  sleep 0.3
  key Escape  # the analysis
  sleep 0.5
  key space
  finish
  if [ "$code" -ne 0 ]; then fail "run 1 ended with $code, not 0"; fi
  expect_file "$dir/session.inf" "$out/example.inf"
  expect_file "$dir/grupmark.msr" "$out/calibration.msr"
  expect_farewell "$dir/stdout"
fi

# --- Run 2: the aim point and the hits placed with the mouse ---
# The worked example moved by (-120, -140): aim (200, 100), hits (210, 90), (216, 96),
# (206, 104): the same offsets, so the same report. The aim point is set with T where the
# crosshairs followed the pointer, so a pointer that is not followed changes every figure.
dir="$(fresh mouse)"
cp "$out/calibration.msr" "$dir/grupmark.msr"
if start "$dir"; then
  key space
  example_target
  point 200 100
  key t
  sleep 0.2
  click 210 90
  click 216 96
  click 206 104
  key Escape
  sleep 0.5
  key space
  finish
  if [ "$code" -ne 0 ]; then fail "run 2 ended with $code, not 0"; fi
  expect_file "$dir/session.inf" "$out/example.inf"
  expect_file "$dir/grupmark.msr" "$out/calibration.msr"
fi

# --- Run 3: Print Screen over the analysis of six hits ---
dir="$(fresh print-screen)"
cp "$out/calibration.msr" "$dir/grupmark.msr"
if start "$dir"; then
  key space
  type_line 100
  type_line "Club match relay 3"
  key space
  sleep 0.5
  for hit in "350 170" "400 200" "380 270" "310 250" "330 190" "365 235"; do
    # shellcheck disable=SC2086
    click $hit
  done
  key v
  sleep 0.5
  key Print
  sleep 0.5
  timeout 10 import -window root "$dir/seen.png"
  key space  # back to the target
  sleep 0.3
  key Escape
  sleep 0.5
  key space
  finish
  if [ "$code" -ne 0 ]; then fail "run 3 ended with $code, not 0"; fi
  shot="$dir/grupmark-0001.png"
  if [ ! -f "$shot" ]; then
    fail "Print Screen saved no grupmark-0001.png"
  else
    size="$(identify -format '%wx%h' "$shot")"
    if [ "$size" != 640x480 ]; then fail "the screenshot is $size, not 640x480"; fi
    # It is what the window showed, pixel for pixel.
    convert "$dir/seen.png" -crop "$((640 * k))x$((480 * k))+$window_x+$window_y" +repage \
      -sample 640x480 "$dir/seen-640.png"
    differing="$(compare -metric AE "$shot" "$dir/seen-640.png" null: 2>&1)"
    if [ "$differing" != 0 ]; then fail "the screenshot differs from the window in $differing pixels"; fi
    # The panel is there: the top-left corner is away from the group and the crosshairs.
    panel="$(convert "$shot" -crop 150x200+0+0 -format '%[fx:maxima]' info:)"
    if [ "$panel" = 0 ]; then fail "the screenshot shows no analysis panel"; fi
  fi
  if [ -e "$dir/grupmark-0002.png" ]; then fail "one Print Screen saved two files"; fi
  # Centre (floor(2135 / 6), floor(1315 / 6)) = (355, 219), 35 and 21 steps from the aim point:
  # 17.50 and -10.50 mm, 0.60 and -0.36 MOA at 100 m (29.09 mm a minute).
  for line in "6 impacts measured in this group" "Ave. Windage Error:      17.50;   0.60" \
    "Ave. Elevation Error:   -10.50;  -0.36"; do
    grep -q -F "$line" "$dir/session.inf" || fail "run 3: the report has no line \"$line\""
  done
fi

# --- Run 4: the window closed in the middle of the second target ---
dir="$(fresh closed)"
cp "$out/calibration.msr" "$dir/grupmark.msr"
if start "$dir"; then
  key space
  example_target
  example_hits_by_keys
  key n
  sleep 0.5
  key space  # leaves the analysis for the next range
  type_line 100
  key Return  # no comments
  key space
  sleep 0.5
  key m
  sleep 0.5
  # The finished report is on disk while the program runs.
  expect_file "$dir/session.inf" "$out/example.inf"
  if [ -n "$closer" ]; then
    timeout 10 "$closer" "$window" || fail "the close request could not be sent"
  else
    echo "NOTE: no C++ compiler or Xlib headers for the close request; SIGHUP instead"
    kill -HUP "$program_pid"
  fi
  finish
  if [ "$code" -ne 255 ]; then fail "closing the window ended with $code, not 255"; fi
  expect_file "$dir/session.inf" "$out/example.inf"
  expect_farewell "$dir/stdout"
fi

# --- Run 5: the mouse moved right after keys goes on from where the keys put the crosshairs ---
# Ten steps right, then 3 screen pixels more by the mouse within the keys' 100 ms: the hit is
# 13 steps right of the aim point, 6.5 mm, whether the pointer was placed before the motion
# came or not.
dir="$(fresh mouse-after-keys)"
cp "$out/calibration.msr" "$dir/grupmark.msr"
if start "$dir"; then
  key space
  example_target
  timeout 10 xdotool mousemove --window "$window" --sync $((320 * k + k / 2)) $((240 * k + k / 2))
  sleep 0.3
  repeat d 10
  timeout 10 xdotool mousemove_relative -- $((3 * k)) 0
  sleep 0.3
  key m
  key Escape
  sleep 0.3
  finish
  if [ "$code" -ne 0 ]; then fail "run 5 ended with $code, not 0"; fi
  point_x="$(awk -F'\t' 'NR == 2 { print $6 }' "$dir/grupmark.tsv")"
  [ "$point_x" = 6.5 ] || fail "run 5: the mouse after the keys put the hit at $point_x mm, not 6.5"
fi

if [ "$status" -eq 0 ]; then echo "end-to-end window runs passed"; fi
exit "$status"
