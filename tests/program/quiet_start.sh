#!/usr/bin/env bash
# No display, and SDL video drivers that show no window (dummy, offscreen, evdev, kmsdrm): the
# terminal is the screen, and nothing of SDL or the libraries behind it (Wayland's
# XDG_RUNTIME_DIR, ALSA, D-Bus) reaches standard error.
# Usage: quiet_start.sh GRUPMARK_BINARY BUILD_DIR
set -uo pipefail
binary="$(realpath "$1")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
status=0

for driver in "" dummy offscreen evdev kmsdrm; do
  rm -f grupmark.msr session.inf
  if [ -z "$driver" ]; then
    printf x | timeout 20 env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR "$binary" >out 2>err
  else
    printf x | timeout 20 env -u XDG_RUNTIME_DIR SDL_VIDEODRIVER="$driver" "$binary" >out 2>err
  fi
  code=$?
  name="${driver:-no display}"
  [ "$code" -eq 0 ] || { echo "FAIL ($name): exit code $code, not 0"; status=1; }
  grep -q '^InitGraph error:Graphics hardware not detected$' out ||
    { echo "FAIL ($name): not on the terminal: $(tail -2 out)"; status=1; }
  if [ -s err ]; then
    echo "FAIL ($name): standard error got:"
    head -5 err
    status=1
  fi
done

[ "$status" -eq 0 ] && echo "quiet start: the terminal only, nothing on standard error"
exit "$status"
