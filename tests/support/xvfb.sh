# Sourced by the window test scripts. start_xvfb DIR [ARG...] starts a virtual X display of
# 1280 x 1024 (the ARGs given to the server as well),
# sets xvfb_pid and exports DISPLAY; it fails when the server does not come up. The server picks
# a free display number itself, so runs on one machine never share a display. At exit the
# program started as program_pid, if any, and the server are stopped. It brings in checks.sh.
xvfb_pid=""
program_pid=""

# The display, D-Bus and sound libraries that SDL loads keep memory to the end of the process:
# in a sanitizer build, leak reports of window runs would be theirs.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# shellcheck source=checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

stop_program_and_xvfb() {
  if [ -n "$program_pid" ]; then kill "$program_pid" 2>/dev/null; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; fi
}
trap stop_program_and_xvfb EXIT

start_xvfb() {
  local dir="$1"
  shift
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp "$@" 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$dir/display" ] && break
    sleep 0.1
  done
  [ -s "$dir/display" ] || return 1
  DISPLAY=":$(head -1 "$dir/display")"
  export DISPLAY
  timeout 5 xdpyinfo >/dev/null 2>&1
}

# As start_xvfb; when the server does not come up, skips the script.
start_xvfb_or_skip() {
  start_xvfb "$@" || skip "Xvfb did not start"
}

# await_window WHAT [TITLE]: waits for the program's window (its title matching TITLE, by
# default exactly "Grupmark"; of several, the last made that is shown) and focuses it; sets
# window and the window's X, Y, WIDTH and HEIGHT. With no window, says so as a failure of WHAT
# and returns 1.
await_window() {
  WIDTH=0
  HEIGHT=0
  window="$(timeout 30 xdotool search --sync --onlyvisible --name "${2:-^Grupmark\$}" 2>/dev/null | tail -1)"
  if [ -z "$window" ]; then
    fail "$1: no window"
    return 1
  fi
  timeout 10 xdotool windowfocus --sync "$window"
  eval "$(timeout 10 xdotool getwindowgeometry --shell "$window")"
  sleep 0.3
}

# Keys pressed in the focused window, 40 ms apart; a line typed and ended with Return.
key() { timeout 20 xdotool key --delay 40 "$@"; }
type_line() {
  timeout 20 xdotool type --delay 40 "$1"
  key Return
}
