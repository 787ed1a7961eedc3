#!/usr/bin/env bash
# SIGINT, SIGTERM and SIGHUP on the terminal device while the title screen waits for a key:
# each ends the run as Ctrl-Break does (exit code 255, ^C on the screen). No exit handler is
# installed before the title key, so no goodbye follows. SIGQUIT ends it as the signal says.
# Usage: bash fault_signals.sh BINARY BUILD_DIR
set -euo pipefail
binary="$(realpath "$1")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
unset DISPLAY WAYLAND_DISPLAY
failures=0

fail() {
  echo "FAIL ($1): $2"
  failures=$((failures + 1))
}

for signal in INT TERM HUP; do
  dir="$work/$signal"
  mkdir "$dir"
  mkfifo "$dir/keys"
  (cd "$dir" && exec "$binary" <keys >out 2>err) &
  pid=$!
  # Held open for the whole run, so the program never sees the end of its input.
  exec 3>"$dir/keys"
  if ! timeout 10 bash -c "until grep -q 'Touch any key to proceed' '$dir/out'; do sleep 0.05; done"
  then
    fail "$signal" "the title screen never showed"
  fi
  kill -s "$signal" "$pid" 2>/dev/null || true
  if ! timeout 10 tail --pid="$pid" -f /dev/null; then
    fail "$signal" "no end within 10 s of the signal"
    kill -s KILL "$pid" 2>/dev/null || true
  fi
  code=0
  wait "$pid" || code=$?
  exec 3>&-
  [ "$code" -eq 255 ] || fail "$signal" "exit code $code, expected 255"
  grep -q '^\^C$' "$dir/out" || fail "$signal" "no ^C line: $(cat "$dir/out")"
  ! grep -q 'Thank you for using the Grupmark!' "$dir/out" ||
    fail "$signal" "goodbye before the exit handler was installed"
  [ ! -e "$dir/session.inf" ] && [ ! -e "$dir/grupmark.msr" ] ||
    fail "$signal" "files written before the title key"
done

# SIGQUIT ends the run as the signal says, although the shell started the program in the
# background ignoring it.
dir="$work/QUIT"
mkdir "$dir"
mkfifo "$dir/keys"
(cd "$dir" && exec "$binary" <keys >out 2>err) &
pid=$!
exec 3>"$dir/keys"
timeout 10 bash -c "until grep -q 'Touch any key to proceed' '$dir/out'; do sleep 0.05; done" ||
  fail QUIT "the title screen never showed"
kill -s QUIT "$pid" 2>/dev/null || true
if ! timeout 10 tail --pid="$pid" -f /dev/null; then
  fail QUIT "no end within 10 s of the signal"
  kill -s KILL "$pid" 2>/dev/null || true
fi
code=0
{ wait "$pid"; } 2>/dev/null || code=$?
exec 3>&-
[ "$code" -eq $((128 + 3)) ] || fail QUIT "exit status $code, not that of SIGQUIT"

[ "$failures" -eq 0 ] && echo "fault_signals: INT, TERM and HUP end the run with 255, QUIT as it says"
exit $((failures > 0))
