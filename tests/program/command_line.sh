#!/usr/bin/env bash
# Whole runs of the binary with options: what --help and --version print, that a refused
# command line ends with 2 before the title screen, and that accepted options leave a run
# without a display as it is. The parser's cases are in test_command_line.cpp.
# Usage: command_line.sh GRUPMARK_BINARY BUILD_DIR
set -uo pipefail
binary="$(realpath "$1")"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
unset DISPLAY WAYLAND_DISPLAY
cd "$work" || exit 1
# shellcheck source=../support/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"

# run EXPECTED_CODE ARGS...: the run's output in out and err; input ends after one key.
run() {
  local expected="$1"
  shift
  printf x | timeout 20 "$binary" "$@" >out 2>err
  local code=$?
  [ "$code" -eq "$expected" ] || fail "grupmark $*: exit code $code, not $expected"
}

run 0 --help
grep -q '^Usage: grupmark \[OPTIONS\] \[PICTURE\]$' out || fail "--help printed no usage"
[ -s err ] && fail "--help wrote to standard error: $(cat err)"

run 0 --version
[ "$(cat out)" = "grupmark $(sed -n 's/^project(grupmark VERSION \([0-9.]*\).*/\1/p' \
  "$root/CMakeLists.txt")" ] || fail "--version printed '$(cat out)'"

# Refused: one line naming the fault, the usage for options, nothing on standard output, no
# file made.
for args in "--bogus" "--scale 0" "--dpi" "--scale=2x" "missing.png" "out err"; do
  # shellcheck disable=SC2086
  run 2 $args
  [ -s out ] && fail "grupmark $args: wrote to standard output: $(head -1 out)"
  head -1 err | grep -q '^grupmark: ' || fail "grupmark $args: no line naming the fault"
  ls grupmark.msr session.inf >/dev/null 2>&1 && fail "grupmark $args: made files"
done
run 2 --bogus
[ "$(head -1 err)" = "grupmark: unknown option --bogus" ] || fail "--bogus: $(head -1 err)"
sed -n 2p err | grep -q '^Usage: ' || fail "--bogus: no usage after the line"
run 2 missing.png
[ "$(cat err)" = "grupmark: missing.png: No such file or directory" ] ||
  fail "missing.png: $(cat err)"

# Accepted options change nothing in a run without a display.
run 0
cp out plain
convert -size 64x48 xc:white picture.png
run 0 --scale 2 --dpi 300 picture.png
cmp -s out plain || fail "with options the run without a display printed otherwise"
[ -s err ] && fail "with options: standard error got $(head -1 err)"
head -1 out | grep -q '^Grupmark: Grupmark Software for DOS$' || fail "the title is not first"

# Every format opens through the picture module (in the sanitizer build, under the leak check).
convert -size 64x48 gradient:red-blue -interlace JPEG progressive.jpg
for picture in progressive.jpg picture.png; do
  for format in tif webp bmp; do convert "$picture" "${picture%.*}.$format"; done
done
for picture in progressive.jpg progressive.tif progressive.webp progressive.bmp; do
  run 0 --dpi 300 "$picture"
  cmp -s out plain || fail "$picture: the run without a display printed otherwise"
  [ -s err ] && fail "$picture: standard error got $(head -1 err)"
done

# A picture that cannot be used ends the run before the title.
: >empty.png
run 2 empty.png
[ "$(cat err)" = "grupmark: empty.png: empty file" ] || fail "empty.png: $(cat err)"
[ -s out ] && fail "empty.png: the title was shown"

[ "$status" -eq 0 ] && echo "command line: every run as expected"
exit "$status"
