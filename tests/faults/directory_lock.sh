#!/usr/bin/env bash
# The directory's lock where the file system has none (flock failing with ENOLCK, through the
# fault library): grupmark.lock names the holder, a second instance is refused before it
# touches a file, a lock file whose holder is gone is taken over, one of another host is not,
# and the file goes at the end.
# Usage: directory_lock.sh GRUPMARK_BINARY FAULT_LIBRARY
set -uo pipefail
binary="$(realpath "$1")"
library="$(realpath "$2")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
unset DISPLAY WAYLAND_DISPLAY
failures=0
fail() {
  echo "FAIL: $1"
  failures=$((failures + 1))
}
calibration=$'0\r\n 3.2000000000E+02\r\n 2.4000000000E+02\r\n'
# The title key, a range of zero and the key that ends the run.
ending=$'\b0\r '

# A sanitizer build takes the library ahead of its run time.
without_locks() {
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" LD_PRELOAD="$library" \
    GRUPMARK_FAULT_NO_LOCKS=1 "$@"
}

# --- The first instance holds the lock file; a second one is refused ---
dir="$work/held"
mkdir "$dir"
printf '%s' "$calibration" >"$dir/grupmark.msr"
mkfifo "$dir/keys"
(cd "$dir" && without_locks exec "$binary" <keys >first.out 2>first.err) &
first=$!
exec 3>"$dir/keys"
timeout 10 bash -c "until grep -q 'Touch any key' '$dir/first.out'; do sleep 0.05; done" ||
  fail "the first instance never showed its title"
read -r magic <"$dir/grupmark.lock" || true
[ "$magic" = "grupmark lock" ] || fail "no lock file: $(ls "$dir")"
sed -n 2p "$dir/grupmark.lock" | grep -q " $first " || fail "the lock file does not name $first"
before="$(ls -a "$dir")"
code=0
(cd "$dir" && printf '%s' "$ending" | without_locks "$binary" >second.out 2>second.err) || code=$?
[ "$code" -eq 5 ] || fail "the second instance ended with $code, not 5"
[ "$(cat "$dir/second.err")" = "Grupmark is already running in this directory." ] ||
  fail "the second instance said: $(cat "$dir/second.err")"
rm -f "$dir/second.out" "$dir/second.err"
[ "$(ls -a "$dir")" = "$before" ] || fail "the second instance touched files: $(ls -a "$dir")"
kill -TERM "$first"
wait "$first"
exec 3>&-
[ ! -e "$dir/grupmark.lock" ] || fail "the first instance left its lock file"

# --- A lock file whose process is gone is taken over; one of another host is not ---
for case in gone elsewhere; do
  dir="$work/$case"
  mkdir "$dir"
  printf '%s' "$calibration" >"$dir/grupmark.msr"
  sh -c 'exit 0' &
  gone=$!
  wait "$gone"
  host="$(hostname)"
  [ "$case" = elsewhere ] && host="another-host"
  printf 'grupmark lock\n%s %s 12345\n' "$host" "$gone" >"$dir/grupmark.lock"
  code=0
  (cd "$dir" && printf '%s' "$ending" | without_locks "$binary" >out 2>err) || code=$?
  if [ "$case" = gone ]; then
    [ "$code" -eq 0 ] || fail "a lock of a process that is gone: exit $code: $(cat "$dir/err")"
    [ ! -e "$dir/grupmark.lock" ] || fail "the lock file taken over is left at the end"
  else
    [ "$code" -eq 5 ] || fail "a lock of another host: exit $code"
    grep -q "already running in this directory on another-host" "$dir/err" ||
      fail "a lock of another host: $(cat "$dir/err")"
    [ -e "$dir/grupmark.lock" ] || fail "the other host's lock file was removed"
  fi
done

[ "$failures" -eq 0 ] && echo "directory lock: held, refused, taken over and removed as it should"
exit $((failures > 0))
