#!/usr/bin/env bash
# Installs the build into a staging root as a package would (DESTDIR, prefix /usr) and checks
# what a desktop finds there: the program runs, the desktop entry and the man page pass their
# validators, and the icon is there at every size.
# Usage: install.sh GRUPMARK_BINARY BUILD_DIR
set -uo pipefail
build="$(cd "$2" && pwd)"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
# shellcheck source=../support/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"

if ! DESTDIR="$root" cmake --install "$build" --prefix /usr >"$root.log" 2>&1; then
  fail "cmake --install failed"
  cat "$root.log"
fi
rm -f "$root.log"

usr="$root/usr"
[ "$("$usr/bin/grupmark" --version 2>&1)" = "grupmark $version" ] ||
  fail "the installed grupmark --version printed '$("$usr/bin/grupmark" --version 2>&1)'"
"$usr/bin/grupmark" stats --help 2>&1 | grep -q "^Usage: grupmark stats" ||
  fail "the installed grupmark stats does not find its program"

entry="$usr/share/applications/grupmark.desktop"
if [ ! -f "$entry" ]; then
  fail "no desktop entry"
elif command -v desktop-file-validate >/dev/null; then
  report="$(desktop-file-validate "$entry" 2>&1)" || fail "desktop-file-validate failed"
  [ -z "$report" ] || fail "desktop-file-validate: $report"
else
  echo "NOTE: desktop-file-validate is not installed; the desktop entry is not validated"
fi
grep -qx 'Exec=grupmark %f' "$entry" || fail "the desktop entry does not start grupmark with a file"
grep -qx 'Icon=grupmark' "$entry" || fail "the desktop entry names another icon"

page="$usr/share/man/man1/grupmark.1.gz"
if [ ! -f "$page" ]; then
  fail "no man page"
else
  warnings="$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)"
  [ -z "$warnings" ] || fail "man --warnings: $warnings"
  text="$(MANWIDTH=80 man -l "$page" 2>/dev/null)"
  for heading in SYNOPSIS OPTIONS KEYS FILES "EXIT STATUS"; do
    grep -q "^$heading" <<<"$text" || fail "the man page has no $heading"
  done
  for option in --scale --dpi --help --version grupmark.msr grupmark.scale session.inf; do
    grep -q -- "$option" <<<"$text" || fail "the man page does not mention $option"
  done
  grep -q "Grupmark $version" <<<"$text" || fail "the man page does not name version $version"
fi

# Each icon is a PNG of its size: the width and height in the header, big-endian.
for size in 16 22 24 32 48 64 128 256; do
  icon="$usr/share/icons/hicolor/${size}x$size/apps/grupmark.png"
  if [ ! -f "$icon" ]; then
    fail "no ${size}x$size icon"
    continue
  fi
  header="$(od -An -tx1 -N24 "$icon" | tr -d ' \n')"
  [ "${header:0:16}" = 89504e470d0a1a0a ] || fail "the ${size}x$size icon is no PNG"
  [ $((16#${header:32:8})) -eq "$size" ] && [ $((16#${header:40:8})) -eq "$size" ] ||
    fail "the ${size}x$size icon is $((16#${header:32:8}))x$((16#${header:40:8}))"
done

[ -f "$usr/share/doc/grupmark/README.md" ] || fail "no README in share/doc/grupmark"

# The installed program finds its picture decoders: a picture opens before the title, and
# without a display the run goes on to its graphics error as it would without one.
picture_dir="$(mktemp -d)"
printf 'P3\n2 2\n255\n255 255 255 0 0 0 0 0 0 255 255 255\n' >"$picture_dir/target.ppm"
if command -v convert >/dev/null 2>&1 && convert "$picture_dir/target.ppm" "$picture_dir/target.png"; then
  (cd "$picture_dir" && printf x | env -u DISPLAY -u WAYLAND_DISPLAY "$usr/bin/grupmark" target.png \
    >out 2>err)
  code=$?
  [ "$code" -eq 0 ] || fail "the installed grupmark with a picture ended with $code: $(cat "$picture_dir/err")"
  [ -s "$picture_dir/err" ] && fail "the installed grupmark with a picture said: $(cat "$picture_dir/err")"
else
  echo "NOTE: ImageMagick's convert is missing; the installed picture decoders are not tried"
fi
rm -rf "$picture_dir"

[ "$status" -eq 0 ] && echo "install: program, desktop entry, man page and icons in place"
exit "$status"
