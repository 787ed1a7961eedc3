#!/usr/bin/env bash
# Checks the layers: each folder includes only from the folders it may depend on, only the host
# sees SDL, only the machine and the host see the host interface, and the program's own parts
# reach files only through the machine. Prints every offending line and fails when there is
# one. One pass of grep and awk over the sources: well under a second.
# Usage: check_layers.sh [--quiet] [ROOT]
set -uo pipefail
quiet=0
[ "${1:-}" = --quiet ] && quiet=1 && shift
root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
cd "$root" || exit 2

# What each folder may include, its own folder first. The program's parts (shell, screen,
# analysis, mouse) use each other as the parts call each other; the additions (journal,
# picture_marking) are called from the shell and include nothing that includes them; the
# libraries (common, picture, stats) and the machine include nothing of the program.
parts="shell screen analysis mouse"
rules="
common:common
platform/machine:platform/machine common
platform/host:platform/host platform/machine picture common
picture:picture common
stats:stats common
journal:journal common
picture_marking:picture_marking analysis screen mouse platform/machine picture plane holes common
plane:plane picture common
holes:holes plane picture common
shell:$parts journal picture_marking platform/machine picture common
screen:$parts platform/machine common
analysis:$parts platform/machine common
mouse:$parts platform/machine common
command_line:command_line shell picture_marking platform/machine platform/host picture plane holes common
"
folders="$(cut -d: -f1 <<<"$rules" | tr '\n' ' ')"
existing=()
for folder in $folders; do [ -d "$folder" ] && existing+=("$folder"); done

status=0
# Includes in quotes, folder by folder; a folder's subfolders are its own.
if [ ${#existing[@]} -gt 0 ]; then
  { grep -rHnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' --include='*.cpp' \
      --include='*.h' "${existing[@]}" 2>/dev/null || true; } |
    awk -v rules="$rules" -v parts="$parts" '
      BEGIN {
        n = split(rules, lines, "\n")
        for (i = 1; i <= n; ++i) {
          if (lines[i] == "") continue
          split(lines[i], kv, ":")
          allowed[kv[1]] = kv[2]
          order[++count] = kv[1]
        }
      }
      # The longest rule folder that holds path.
      function owner(path,   i, best, f) {
        best = ""
        for (i = 1; i <= count; ++i) {
          f = order[i]
          if ((path == f || index(path, f "/") == 1) && length(f) > length(best)) best = f
        }
        return best
      }
      {
        file = $0; sub(/:.*/, "", file)
        included = $0; sub(/^[^"]*"/, "", included); sub(/".*$/, "", included)
        if (included !~ /\//) next  # a file beside the includer
        from = owner(file)
        folder = included; sub(/\/[^\/]*$/, "", folder)
        ok = 0
        m = split(allowed[from], may, " ")
        for (j = 1; j <= m; ++j)
          if (folder == may[j] || index(folder, may[j] "/") == 1) ok = 1
        if (!ok) { print $0 ": " from " may not include from " folder; bad = 1; next }
        if (included == "platform/machine/host.h" && from != "platform/machine" &&
            from != "platform/host") {
          print $0 ": only the machine calls the host"; bad = 1
        }
      }
      END { exit bad }' || status=1
fi

# SDL only in the host (and the tests of the host, and the benchmark's floor: a minimal SDL2
# program of its own, no part of Grupmark).
sdl="$(grep -rHnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](SDL2?/)?SDL[^">]*[">]' \
         --include='*.cpp' --include='*.h' --exclude-dir='build*' --exclude-dir=.git . 2>/dev/null |
       grep -vE '^\./(platform/host|tests|bench/floor|build[^/]*)/')"
if [ -n "$sdl" ]; then
  sed 's/$/: only platform\/host may include SDL/' <<<"$sdl"
  status=1
fi

# OpenCV only in the finders that go into the picture module (and in the tests and benchmark
# that link them in), so that the marking program loads none of it.
opencv="$(grep -rHnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]opencv2/' \
            --include='*.cpp' --include='*.h' --exclude-dir='build*' --exclude-dir=.git . \
            2>/dev/null |
          grep -vE '^\./(plane/sheet_detection\.cpp|holes/hole_detection\.cpp|tests/|bench/)')"
if [ -n "$opencv" ]; then
  sed "s/\$/: only the picture module's finders may include OpenCV/" <<<"$opencv"
  status=1
fi

# The parts reach files through the machine's text files and run time, never by themselves.
calls='(^|[^A-Za-z0-9_.>])(std::)?(open|openat|creat|fopen|fdopen|freopen|unlink|unlinkat|rename|renameat|remove|mkstemp|mkostemp|opendir|stat|lstat|fstat|truncate|ftruncate|close)[[:space:]]*\('
part_dirs=()
for dir in $parts; do [ -d "$dir" ] && part_dirs+=("$dir"); done
if [ ${#part_dirs[@]} -gt 0 ]; then
  found="$(grep -rHnE "$calls" --include='*.cpp' --include='*.h' "${part_dirs[@]}" 2>/dev/null |
           grep -vE '^[^:]*:[0-9]+:[[:space:]]*//')"
  if [ -n "$found" ]; then
    sed 's/$/: the program reaches files through the machine/' <<<"$found"
    status=1
  fi
fi

[ $status = 0 ] && [ $quiet = 0 ] && echo "layers: every include is in its place"
exit $status
