#!/usr/bin/env bash
# The window under hazards from outside: started with standard output closed, the X server lost
# in the middle of a target, and one that comes up only after the start. Each run starts in a
# fresh directory with its own Xvfb.
# Usage: window_hazards.sh GRUPMARK_BINARY BUILD_DIR
set -uo pipefail

binary="$(realpath "$1")"
build="$2"
out="$(cd "$build" && pwd)/window_hazards"

rm -rf "$out"
mkdir -p "$out"

# shellcheck source=../support/xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"
require_tools Xvfb xdotool xdpyinfo

calibration=$'0\r\n 1.6000000000E+02\r\n 1.2000000000E+02\r\n'

# A fresh directory with a calibration; its display started.
fresh() {
  rm -rf "${out:?}/$1"
  mkdir -p "$out/$1"
  printf '%s' "$calibration" >"$out/$1/grupmark.msr"
  start_xvfb_or_skip "$out/$1"
}

key() { timeout 20 xdotool key --delay 30 "$@"; }
type_line() {
  timeout 20 xdotool type --delay 30 "$1"
  key Return
}

# Waits for the program's end; its exit code in $code.
finish() {
  code=124
  for _ in $(seq 300); do
    if ! kill -0 "$program_pid" 2>/dev/null; then break; fi
    sleep 0.1
  done
  if kill -0 "$program_pid" 2>/dev/null; then
    fail "$1: the program did not end"
    kill -KILL "$program_pid" 2>/dev/null
  fi
  wait "$program_pid"
  code=$?
  program_pid=""
}

stop_xvfb() {
  kill "$xvfb_pid" 2>/dev/null
  wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=""
}

# --- Standard output closed: the window works and the run ends as ever ---
fresh closed-stdout
dir="$out/closed-stdout"
(cd "$dir" && exec "$binary" >&- 2>"$dir/stderr") &
program_pid=$!
if await_window "closed stdout"; then
  key space
  type_line 100
  type_line "Closed output"
  key space
  sleep 0.3
  key m d m
  sleep 0.3
  key Escape
  sleep 0.5
  key space
  finish "closed stdout"
  [ "$code" -eq 0 ] || fail "with standard output closed the run ended with $code, not 0"
  grep -q "2 impacts measured in this group" "$dir/session.inf" ||
    fail "with standard output closed the report is missing"
  if grep -q "Thank you" "$dir/session.inf" "$dir/grupmark.msr" "$dir/grupmark.tsv" 2>/dev/null; then
    fail "console text went into a file"
  fi
  [ "$(printf '%s' "$calibration" | cmp - "$dir/grupmark.msr" && echo same)" = same ] ||
    fail "the calibration changed"
fi
stop_xvfb

# --- The X server lost in the middle of the second target ---
fresh lost-display
dir="$out/lost-display"
(cd "$dir" && exec "$binary" >"$dir/stdout" 2>"$dir/stderr") &
program_pid=$!
if await_window "lost display"; then
  key space
  type_line 100
  type_line "Before the loss"
  key space
  sleep 0.3
  key m d m
  key n
  sleep 0.5
  key space
  type_line 100
  key Return  # no comments; the command summary shows only before the first target
  sleep 0.3
  key m x m
  sleep 0.5
  stop_xvfb
  finish "lost display"
  [ "$code" -eq 255 ] || fail "losing the display ended the run with $code, not 255"
  [ "$(tail -c 34 "$dir/stdout")" = "Thank you for using the Grupmark!" ] ||
    fail "losing the display: no goodbye line at the end: $(tail -2 "$dir/stdout")"
  [ "$(grep -c "impacts measured" "$dir/session.inf")" -eq 1 ] ||
    fail "losing the display: session.inf does not hold the one finished report"
  tail -c 9 "$dir/session.inf" | grep -q "N/A" || fail "losing the display: the report is cut"
  [ "$(grep -c '"finished"' "$dir/grupmark.tsv")" -eq 2 ] &&
    [ "$(grep -c '"unfinished"' "$dir/grupmark.tsv")" -eq 2 ] ||
    fail "losing the display: the journal does not hold both groups: $(cat "$dir/grupmark.tsv")"
  [ ! -e "$dir/grupmark.unfinished" ] || fail "losing the display left the recovery file"
fi

# --- A display that comes up a moment after the start: the window comes once it is there ---
fresh late-display
dir="$out/late-display"
late="$DISPLAY"
stop_xvfb
# The display number is held meanwhile by a lock of this living shell, as a server holds it, so
# that a window run beside this one does not start its server there.
lock="/tmp/.X${late#:}-lock"
printf '%10d\n' "$$" >"$lock"
(cd "$dir" && exec "$binary" >"$dir/stdout" 2>"$dir/stderr") &
program_pid=$!
sleep 1.5
rm -f "$lock"
Xvfb "$late" -screen 0 1280x1024x24 -nolisten tcp >"$dir/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  timeout 5 xdpyinfo >/dev/null 2>&1 && break
  sleep 0.1
done
if await_window "late display"; then
  grep -q '^grupmark: no window yet (.*); trying again\.$' "$dir/stderr" ||
    fail "late display: the wait was not said: $(cat "$dir/stderr")"
  grep -q 'the terminal is the screen' "$dir/stderr" &&
    fail "late display: the terminal was taken: $(cat "$dir/stderr")"
  key space
  type_line 0
  key space
  finish "late display"
  [ "$code" -eq 0 ] || fail "late display: the run ended with $code, not 0"
fi

if [ "$status" -eq 0 ]; then echo "window hazard runs passed"; fi
exit "$status"
