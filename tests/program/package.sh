#!/usr/bin/env bash
# Builds the Debian package with CPack, checks its control fields and contents, unpacks it into
# a throwaway root and runs the program from there.
# Usage: package.sh GRUPMARK_BINARY BUILD_DIR
set -uo pipefail
build="$(cd "$2" && pwd)"
# shellcheck source=../support/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
require_tools cpack dpkg-deb dpkg-shlibdeps file
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"

if ! (cd "$build" && cpack -G DEB -B "$work/out") >"$work/cpack.log" 2>&1; then
  fail "cpack failed"
  tail -20 "$work/cpack.log"
  exit 1
fi
deb="$(ls "$work"/out/grupmark_"$version"_*.deb 2>/dev/null | head -1)"
if [ -z "$deb" ]; then
  fail "no grupmark_${version}_ARCH.deb: $(ls "$work/out")"
  exit 1
fi

info="$(dpkg-deb --info "$deb")"
field() { sed -n "s/^ $1: //p" <<<"$info"; }
[ "$(field Package)" = grupmark ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ -n "$(field Section)" ] || fail "no Section"
grep -q '<.*@.*>' <<<"$(field Maintainer)" || fail "Maintainer: $(field Maintainer)"
for library in libsdl2-2.0-0 libpng16-16 libc6 libstdc++6; do
  grep -q "$library" <<<"$(field Depends)" || fail "Depends does not name $library: $(field Depends)"
done
[ "$(field Description)" = "evaluate a group of shots on a target" ] ||
  fail "Description: $(field Description)"
grep -q '^  *Grupmark measures a group of shots' <<<"$info" || fail "no long description"

contents="$(dpkg-deb --contents "$deb")"
for path in ./usr/bin/grupmark ./usr/share/man/man1/grupmark.1.gz \
  ./usr/share/applications/grupmark.desktop ./usr/share/icons/hicolor/48x48/apps/grupmark.png \
  ./usr/share/icons/hicolor/256x256/apps/grupmark.png; do
  grep -q " $path\$" <<<"$contents" || fail "the package has no $path"
done
grep -v ' root/root ' <<<"$contents" | grep -q . && fail "files not owned by root in the package"

dpkg-deb -x "$deb" "$work/root"
[ "$("$work/root/usr/bin/grupmark" --version 2>&1)" = "grupmark $version" ] ||
  fail "the unpacked grupmark --version printed '$("$work/root/usr/bin/grupmark" --version 2>&1)'"

[ "$status" -eq 0 ] && echo "package: $(basename "$deb") built, checked and run"
exit "$status"
