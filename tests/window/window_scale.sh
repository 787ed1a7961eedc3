#!/usr/bin/env bash
# The window's scale on a virtual display of 1280 x 1024 (the largest scale that fits is 2):
# asked for with --scale, kept in grupmark.scale by a calibration and used by a later start,
# and the line on standard error when the window cannot keep the calibration's scale.
# Usage: window_scale.sh GRUPMARK_BINARY BUILD_DIR
set -uo pipefail

binary="$(realpath "$1")"
build="$2"
out="$(cd "$build" && pwd)/window_scale"

rm -rf "$out"
mkdir -p "$out"

# shellcheck source=../support/xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"
require_tools Xvfb xdotool xdpyinfo
start_xvfb_or_skip "$out"

dir="$out/run"
mkdir -p "$dir"
cd "$dir" || exit 1
printf '0\r\n 1.6000000000E+02\r\n 1.2000000000E+02\r\n' >"$out/calibration.msr"
no_longer_holds="as calibrated, so the calibration no longer holds; delete grupmark.msr to calibrate again."

# start ARGS...: starts the program and waits for its window; its size in WIDTH and HEIGHT.
start() {
  timeout 60 "$binary" "$@" >stdout 2>stderr &
  program_pid=$!
  await_window "grupmark $*"
}
stop() {
  kill -TERM "$program_pid" 2>/dev/null
  wait "$program_pid"
  program_pid=""
}
expect_size() {
  [ "${WIDTH}x$HEIGHT" = "$1" ] || fail "$2: the window is ${WIDTH}x$HEIGHT, not $1"
}
expect_errors() {
  [ "$(cat stderr)" = "$1" ] || fail "$2: standard error is '$(cat stderr)', not '$1'"
}
key() { timeout 20 xdotool key --delay 40 "$@"; }
line() {
  timeout 20 xdotool type --delay 40 "$1"
  key Return
}

# --- Calibrated at scale 1: grupmark.scale says so ---
if start --scale 1; then
  expect_size 640x480 "--scale 1"
  key space
  line 0
  line 160
  line 120
  line 0  # the range: ends the run
  key space
  wait "$program_pid"
  code=$?
  program_pid=""
  [ "$code" -eq 0 ] || fail "the calibration run ended with $code"
  cmp -s grupmark.msr "$out/calibration.msr" || fail "grupmark.msr is not the calibration typed"
  [ "$(od -An -c grupmark.scale | tr -d ' ')" = '1\r\n' ] ||
    fail "grupmark.scale holds '$(od -An -c grupmark.scale)'"
  expect_errors "" "the calibration run"
fi

# --- A later start keeps scale 1, although 2 fits ---
if start; then
  expect_size 640x480 "after a calibration at scale 1"
  stop
  expect_errors "" "after a calibration at scale 1"
fi

# --- The calibration's scale does not fit: the largest that does, and one line ---
printf '3\r\n' >grupmark.scale
if start; then
  expect_size 1280x960 "calibrated at scale 3"
  stop
  expect_errors "grupmark: the window is at scale 2, not 3 $no_longer_holds" "calibrated at scale 3"
fi

# --- --scale against the calibration's ---
printf '1\r\n' >grupmark.scale
if start --scale 2; then
  expect_size 1280x960 "--scale 2"
  stop
  expect_errors "grupmark: the window is at scale 2, not 1 $no_longer_holds" "--scale 2"
fi

# --- A scale that does not fit is refused before the title ---
timeout 20 "$binary" --scale 3 </dev/null >stdout 2>stderr
code=$?
[ "$code" -eq 2 ] || fail "--scale 3 ended with $code, not 2"
[ -s stdout ] && fail "--scale 3 wrote '$(head -1 stdout)' to standard output"
expect_errors "grupmark: --scale 3 does not fit the display (at most 2)" "--scale 3"

# --- A pipe in the file's place is not read and does not hold the start ---
rm grupmark.scale
mkfifo grupmark.scale
if start; then
  expect_size 1280x960 "a pipe for grupmark.scale"
  stop
  expect_errors "" "a pipe for grupmark.scale"
fi

[ "$status" -eq 0 ] && echo "window scale: every run as expected"
exit "$status"
