#!/usr/bin/env bash
# A phone photo of a shot A4 target taken at 25 degrees (24 megapixels, JPEG, EXIF orientation
# 6, 72 dpi), measured in the real window: once with the target's plane from P, its four
# corners clicked with the mouse and the sheet's size typed, once with --sheet a4. Every place
# is clicked zoomed in, after W shows the whole picture. Every hole's journal point must lie
# within 0.3 mm of its true place on the sheet and the report's extreme spread within 0.5 % of
# the true one.
# Usage: e2e_photo.sh GRUPMARK_BINARY BUILD_DIR
set -uo pipefail

binary="$(realpath "$1")"
build="$(cd "$2" && pwd)"
out="$build/e2e_photo"
rm -rf "$out"
mkdir -p "$out"

# shellcheck source=../support/xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"
# shellcheck source=../support/target_photo.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/target_photo.sh"
require_tools Xvfb xdotool
# Six zoom steps in, eight times the fit's detail, where each place is clicked.
steps=6
make_tilted_photo "$build" "$out" "$steps"
start_xvfb_or_skip "$out"

window=""
k=1
start() {
  program_dir="$1"
  shift
  (cd "$program_dir" && exec timeout 200 "$binary" "$@" >"$program_dir/stdout" 2>"$program_dir/stderr") &
  program_pid=$!
  await_window "$program_dir" '^Grupmark' || return 1
  k=$((WIDTH / 640))
}
finish() {
  wait "$program_pid"
  code=$?
  program_pid=""
}
point() {
  timeout 10 xdotool mousemove --window "$window" --sync $(($1 * k + k / 2)) $(($2 * k + k / 2))
  sleep 0.15
}
# The whole picture, the pointer on a place, the steps in about it, the place pointed at.
close_in() {
  key w
  point "$1" "$2"
  local plus=()
  for _ in $(seq "$steps"); do plus+=(plus); done
  key "${plus[@]}"
  sleep 0.2
  point "$3" "$4"
}
click_close() {
  close_in "$@"
  timeout 10 xdotool click 1
  sleep 0.2
}

# The journal's points against the truth, and the report's extreme spread against the truth's.
check_against_truth() {
  local dir="$1"
  awk -F'\t' -v dir="$dir" '
    FNR == NR { split($0, f, " "); if (f[1] == "truth") { tx[f[2]] = f[3]; ty[f[2]] = f[4]; n = f[2] }
                next }
    FNR == 1 { for (c = 1; c <= NF; ++c) col[$c] = c; next }
    {
      i = $col["Hit"]; x = $col["Point.X"]; y = $col["Point.Y"]
      d = sqrt((x - tx[i]) ^ 2 + (y - ty[i]) ^ 2)
      if (d > worst) worst = d
      if (d > 0.3) { printf "FAIL: %s: hole %d lies %.3f mm from its place\n", dir, i, d; bad = 1 }
      ++rows
    }
    END {
      if (rows != n) { printf "FAIL: %s: %d rows in the journal, not %d\n", dir, rows, n; bad = 1 }
      printf "%s: worst hole %.3f mm from its place\n", dir, worst
      exit bad
    }' "$out/places" "$dir/grupmark.tsv" || status=1
  local spread truth
  spread="$(sed -n 's/^Extreme Spread: *\([0-9.]*\);.*/\1/p' "$dir/session.inf" | tr -d '\r')"
  truth="$(awk '$1 == "truth" { x[++n] = $3; y[n] = $4 }
    END { for (i = 1; i <= n; ++i) for (j = 1; j < i; ++j) {
            d = sqrt((x[i] - x[j]) ^ 2 + (y[i] - y[j]) ^ 2); if (d > m) m = d }
          printf "%.4f\n", m }' "$out/places")"
  if [ -z "$spread" ]; then
    fail "$dir: the report has no extreme spread"
  else
    awk -v s="$spread" -v t="$truth" -v dir="$dir" 'BEGIN {
      e = (s - t) / t * 100; printf "%s: extreme spread %s mm, truth %.2f mm (%+.2f %%)\n", dir, s, t, e
      exit (e > 0.5 || e < -0.5) }' || fail "$dir: the extreme spread is off by more than 0.5 %"
  fi
}

# One run: the target set up, the plane by P (or already found), the aim point on the sheet's
# centre, every hole clicked, the analysis, the end.
run_photo() {
  local name="$1" plane_by="$2" expected_title="$3"
  shift 3
  dir="$out/$name"
  mkdir -p "$dir"
  cp "$out/photo.jpg" "$dir/"
  printf '0\r\n 1.6000000000E+02\r\n 1.2000000000E+02\r\n' >"$dir/grupmark.msr"
  start "$dir" "$@" photo.jpg || return
  key space
  type_line 100
  type_line "25 degrees"
  key space
  sleep 0.3
  local what i x y zx zy
  if [ "$plane_by" = corners ]; then
    key p
    while read -r what i x y zx zy; do
      [ "$what" = corner ] && click_close "$x" "$y" "$zx" "$zy"
    done <"$out/places"
    type_line 210
    type_line 297
    sleep 0.5
  fi
  local title
  title="$(timeout 10 xdotool getwindowname "$window")"
  [ "$title" = "$expected_title" ] || fail "$dir: the window title is '$title'"
  while read -r what x y zx zy; do
    [ "$what" = aim ] && close_in "$x" "$y" "$zx" "$zy" && key t
  done <"$out/places"
  while read -r what i x y zx zy; do
    [ "$what" = hole ] && click_close "$x" "$y" "$zx" "$zy"
  done <"$out/places"
  key Escape
  sleep 0.5
  key space
  finish
  [ "$code" -eq 0 ] || fail "$dir: the program ended with $code, not 0: $(head -3 "$dir/stderr")"
  check_against_truth "$dir"
}

run_photo corners corners "Grupmark - photo.jpg - rectangle 210 x 297 mm marked"
[ -s "$out/corners/photo.jpg.grupmark" ] || fail "the rectangle is not remembered"
run_photo sheet found "Grupmark - photo.jpg - sheet A4 found" --sheet a4

[ "$status" -eq 0 ] && echo "PASS: the tilted photo measured as its holes lie, with P and --sheet"
exit "$status"
