#!/usr/bin/env bash
# The holes of a phone photo found in the real window: a shot A4 target taken at 25 degrees
# (24 megapixels, JPEG, EXIF orientation 6, 72 dpi) opened with --sheet a4 and --calibre
# 7.62mm; H proposes the holes of the view (the whole sheet), Enter marks them. Every hole
# must be in the journal once, within 0.3 mm of its true place, with the calibre in its column;
# the report's extreme spread within 0.5 % of the true one; and grupmark holes on the same
# photo gives the same shots within 0.02 mm (one finder, one plane). With SCREENSHOT set, the window
# showing the group measured is saved there.
# Usage: e2e_holes.sh GRUPMARK_BINARY BUILD_DIR
set -uo pipefail

binary="$(realpath "$1")"
build="$(cd "$2" && pwd)"
out="$build/e2e_holes"
rm -rf "$out"
mkdir -p "$out"

# shellcheck source=../support/xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"
# shellcheck source=../support/target_photo.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/target_photo.sh"
require_tools Xvfb xdotool
make_tilted_photo "$build" "$out" 0
start_xvfb_or_skip "$out"

dir="$out/run"
mkdir -p "$dir"
cp "$out/photo.jpg" "$dir/"
(cd "$dir" && exec timeout 200 "$binary" --sheet a4 --calibre 7.62mm photo.jpg \
  >"$dir/stdout" 2>"$dir/stderr") &
program_pid=$!
if await_window "$dir" '^Grupmark'; then
  key space
  type_line 100
  type_line "found by H"
  key space
  sleep 0.5
  key h
  sleep 2
  key Return
  sleep 0.5
  if [ -n "${SCREENSHOT:-}" ]; then
    key v
    sleep 1.5
    import -window "$window" "$SCREENSHOT" || fail "the screenshot could not be taken"
    key space
    sleep 0.3
  fi
  key Escape
  sleep 0.8
  key space
  wait "$program_pid"
  code=$?
  program_pid=""
  [ "$code" -eq 0 ] || fail "the program ended with $code, not 0: $(head -3 "$dir/stderr")"
fi

# Each journal point against its nearest true hole: each hole found once, none invented.
awk -F'\t' '
  FNR == NR { split($0, f, " "); if (f[1] == "truth") { tx[++n] = f[3]; ty[n] = f[4] }
              next }
  FNR == 1 { for (c = 1; c <= NF; ++c) col[$c] = c; next }
  {
    x = $col["Point.X"]; y = $col["Point.Y"]; best = -1
    for (i = 1; i <= n; ++i) {
      d = sqrt((x - tx[i]) ^ 2 + (y - ty[i]) ^ 2)
      if (best < 0 || d < best) { best = d; at = i }
    }
    if (best > 0.3) { printf "FAIL: a hit lies %.3f mm from the nearest hole\n", best; bad = 1 }
    if (++taken[at] > 1) { printf "FAIL: hole %d marked twice\n", at; bad = 1 }
    if ($col["Calibre"] != "7.62") { printf "FAIL: Calibre is \"%s\"\n", $col["Calibre"]; bad = 1 }
    if (best > worst) worst = best
    ++rows
  }
  END {
    if (rows != n) { printf "FAIL: %d rows in the journal, not %d\n", rows, n; bad = 1 }
    printf "worst hit %.3f mm from its hole, %d of %d\n", worst, rows, n
    exit bad
  }' "$out/places" "$dir/grupmark.tsv" || status=1

# The window's points against grupmark holes' on the same photo.
"$binary" holes --sheet a4 --calibre 7.62mm --csv "$out/photo.jpg" >"$out/holes.csv" ||
  fail "grupmark holes ended with $?"
awk -F'\t' '
  FNR == NR { if (FNR > 1) { split($0, f, ","); hx[++n] = f[3]; hy[n] = f[4] } next }
  FNR == 1 { for (c = 1; c <= NF; ++c) col[$c] = c; next }
  {
    best = -1
    for (i = 1; i <= n; ++i) {
      d = sqrt(($col["Point.X"] - hx[i]) ^ 2 + ($col["Point.Y"] - hy[i]) ^ 2)
      if (best < 0 || d < best) best = d
    }
    if (best > worst) worst = best
    ++rows
  }
  END {
    printf "the window and grupmark holes: %d and %d shots, at most %.4f mm apart\n", rows, n, worst
    exit (rows != n || worst > 0.02)
  }' "$out/holes.csv" "$dir/grupmark.tsv" || fail "the window and grupmark holes disagree"

spread="$(sed -n 's/^Extreme Spread: *\([0-9.]*\);.*/\1/p' "$dir/session.inf" | tr -d '\r')"
truth="$(awk '$1 == "truth" { x[++n] = $3; y[n] = $4 }
  END { for (i = 1; i <= n; ++i) for (j = 1; j < i; ++j) {
          d = sqrt((x[i] - x[j]) ^ 2 + (y[i] - y[j]) ^ 2); if (d > m) m = d }
        printf "%.4f\n", m }' "$out/places")"
if [ -z "$spread" ]; then
  fail "the report has no extreme spread"
else
  awk -v s="$spread" -v t="$truth" 'BEGIN {
    e = (s - t) / t * 100; printf "extreme spread %s mm, truth %.2f mm (%+.2f %%)\n", s, t, e
    exit (e > 0.5 || e < -0.5) }' || fail "the extreme spread is off by more than 0.5 %"
fi

[ "$status" -eq 0 ] && echo "PASS: the tilted photo's holes found by H and measured as they lie"
exit "$status"
