#!/usr/bin/env bash
# Pictures of a target in the real window: a scan with its resolution stored, the scan turned by
# its EXIF orientation and given --dpi, and a phone photo given a known length marked on its
# ruler. Each is opened from the command line, the aim point set on the aiming mark and the holes
# marked with the mouse; session.inf is held against the figures worked out here from the holes'
# known places on the paper. Each run starts in a fresh directory.
# Usage: e2e_picture.sh GRUPMARK_BINARY BUILD_DIR
set -uo pipefail

binary="$(realpath "$1")"
build="$(cd "$2" && pwd)"
out="$build/e2e_picture"
rm -rf "$out"
mkdir -p "$out/fixtures"

# shellcheck source=../support/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"

"$build/make_picture_fixtures" "$out/fixtures" >"$out/fixtures/places" || {
  echo "FAIL: the pictures could not be made"
  exit 1
}

# shellcheck source=../support/xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"
require_tools Xvfb xdotool
start_xvfb_or_skip "$out"

# The places of one picture from the fixture list: sets width, height, per_mm, aim, holes, ruler.
read_places() {
  local name="$1" on=0 kind a b c d
  holes=()
  while read -r kind a b c d; do
    if [ "$kind" = picture ]; then
      on=0
      [ "$a" = "$name" ] && on=1 && width="$b" && height="$c" && per_mm="$d"
      continue
    fi
    [ $on = 1 ] || continue
    case "$kind" in
      aim) aim="$a $b" ;;
      hole) holes+=("$a $b") ;;
      ruler) ruler="$a $b $c $d" ;;
    esac
  done <"$out/fixtures/places"
}

# The screen pixel under a picture point, for the view that shows the whole picture centred.
screen_pixel() {
  awk -v w="$width" -v h="$height" -v x="$1" -v y="$2" 'BEGIN {
    f = w / 640; if (h / 480 > f) f = h / 480
    ox = (w - 640 * f) / 2; oy = (h - 480 * f) / 2
    printf "%d %d\n", int((x - ox) / f), int((y - oy) / f) }'
}

window=""
k=1
start() {
  program_dir="$1"
  shift
  (cd "$program_dir" && exec timeout 90 "$binary" "$@" >"$program_dir/stdout" 2>"$program_dir/stderr") &
  program_pid=$!
  # Over a picture the title names it too.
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
  sleep 0.2
}
click() {
  point "$1" "$2"
  timeout 10 xdotool click 1
  sleep 0.2
}
click_picture() {
  # shellcheck disable=SC2046
  click $(screen_pixel "$1" "$2")
}

# The report's figures worked out from the holes' places on the paper, in millimetres, one a
# line as the report orders them.
expected_figures() {
  local ax ay
  read -r ax ay <<<"$aim"
  printf '%s\n' "${holes[@]}" | awk -v ax="$ax" -v ay="$ay" -v mm="$per_mm" '
    { x[NR] = $1 / mm; y[NR] = $2 / mm; sx += x[NR]; sy += y[NR] }
    END {
      n = NR; cx = sx / n; cy = sy / n; a = ax / mm; b = ay / mm
      minx = maxx = x[1]; miny = maxy = y[1]
      for (i = 1; i <= n; i++) {
        d = sqrt((x[i] - cx) ^ 2 + (y[i] - cy) ^ 2); mr += d; if (d > xr) xr = d
        st += sqrt((x[i] - a) ^ 2 + (y[i] - b) ^ 2)
        if (x[i] < minx) minx = x[i]; if (x[i] > maxx) maxx = x[i]
        if (y[i] < miny) miny = y[i]; if (y[i] > maxy) maxy = y[i]
        for (j = 1; j < i; j++) { e = sqrt((x[i] - x[j]) ^ 2 + (y[i] - y[j]) ^ 2); if (e > es) es = e }
      }
      printf "%.4f\n%.4f\n%.4f\n", cx - a, cy - b, sqrt((cx - a) ^ 2 + (cy - b) ^ 2)
      printf "%.4f\n%.4f\n%.4f\n%.4f\n%.4f\n", mr / n, xr, es, maxx - minx, maxy - miny
      printf "%.4f\n%.4f\n", st / n, st }'
}

# Each length of the report against the worked-out figure, within tolerance millimetres (each
# hit is the centre of the screen pixel clicked); the total string length within as many
# tolerances as there are hits.
check_report() {
  local dir="$1" tolerance="$2" report="$1/session.inf"
  if [ ! -s "$report" ]; then
    fail "$dir: no report"
    return
  fi
  grep -q "^${#holes[@]} impacts measured in this group" "$report" ||
    fail "$dir: the report does not count ${#holes[@]} impacts"
  paste <(sed -n '7,16p' "$report" | tr -d '\r' | sed -E 's/^[^:]*: +//; s/;.*$//') \
    <(expected_figures) | awk -v t="$tolerance" -v n="${#holes[@]}" -v dir="$dir" '
      { d = $1 - $2; if (d < 0) d = -d; limit = NR == 10 ? n * t : t
        if (d > limit) { printf "FAIL: %s: line %d of the report is %s, worked out %s\n", dir, NR + 6, $1, $2; bad = 1 } }
      END { exit bad }' || status=1
}

# One picture: opened with the options, the target set up, the scale given when asked for, the
# aim point on the aiming mark, every hole clicked, Escape and the analysis dismissed.
run_picture() {
  local name="$1" scale_by="$2"
  shift 2
  read_places "$name"
  dir="$out/${name%.*}"
  mkdir -p "$dir"
  cp "$out/fixtures/$name" "$dir/"
  printf '0\r\n 1.6000000000E+02\r\n 1.2000000000E+02\r\n' >"$dir/grupmark.msr"
  start "$dir" "$@" "$name" || return
  key space
  type_line 25
  type_line "$name"
  key space
  sleep 0.3
  if [ "$scale_by" = ruler ]; then
    local x1 y1 x2 y2
    read -r x1 y1 x2 y2 <<<"$ruler"
    key k
    click_picture "$x1" "$y1"
    click_picture "$x2" "$y2"
    type_line 50
    sleep 0.3
  fi
  local title
  title="$(timeout 10 xdotool getwindowname "$window")"
  case "$title" in
    "Grupmark - $name - "*) ;;
    *) fail "$dir: the window title is '$title'" ;;
  esac
  # shellcheck disable=SC2086
  point $(screen_pixel $aim)
  key t
  local hole
  for hole in "${holes[@]}"; do
    # shellcheck disable=SC2086
    click_picture $hole
  done
  key Escape
  sleep 0.5
  [ "$name" = scan.png ] && key Print && sleep 0.5
  key space
  finish
  [ "$code" -eq 0 ] || fail "$dir: the program ended with $code, not 0: $(head -3 "$dir/stderr")"
  echo "$title" >"$dir/title"
}

# One screen pixel of the fitted view is about 0.16 mm for every picture here.
run_picture scan.png file
check_report "$out/scan" 0.45
grep -q "600 dpi from the file" "$out/scan/title" || fail "scan.png: the title does not name its 600 dpi"
if [ -s "$out/scan/grupmark-0001.png" ]; then
  geometry="$(head -c 24 "$out/scan/grupmark-0001.png" | od -An -tu1 -j16 | tr -s ' ')"
  [ "$geometry" = " 0 0 5 0 0 0 3 192" ] ||
    fail "the screenshot over the picture is not 1280 x 960 ($geometry)"
else
  fail "Print Screen over the picture saved nothing"
fi

run_picture turned.jpg dpi --dpi 600
check_report "$out/turned" 0.45
grep -q -- "--dpi 600" "$out/turned/title" || fail "turned.jpg: the title does not name --dpi 600"

run_picture photo.jpg ruler
check_report "$out/photo" 0.45
grep -q "marked 50 mm" "$out/photo/title" || fail "photo.jpg: the title does not name the marked length"
[ -s "$out/photo/photo.jpg.grupmark" ] || fail "photo.jpg: the marked length is not remembered"

[ "$status" -eq 0 ] && echo "PASS: every picture measured as its holes lie"
exit "$status"
