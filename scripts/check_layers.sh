#!/usr/bin/env bash
# Checks the layers: each folder includes only from the folders it may depend on, and nothing
# but the host sees SDL. Prints every offending line and fails when there is one.
# Usage: check_layers.sh [ROOT]
set -uo pipefail
root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
cd "$root" || exit 2

# The program's folders; they depend on each other and on the machine, never on the host.
# The command line wires the program, the machine and the host together; nothing includes it.
# picture/ is a library of its own that the program and the host both use.
program="shell screen analysis mouse journal picture_marking"
# common/ is the shared room of file and number helpers: every folder may use it, and it
# includes only itself.
declare -A may_include=(
  [common]="common"
  [platform/machine]="platform/machine common"
  [platform/host]="platform/host platform/machine picture common"
  [stats]="stats common"
  [picture]="picture common"
  [command_line]="command_line $program platform/machine platform/host picture common"
)
for dir in $program; do may_include[$dir]="$program platform/machine picture common"; done

status=0
offend() {
  echo "$1"
  status=1
}

for dir in "${!may_include[@]}"; do
  [ -d "$dir" ] || continue
  while IFS= read -r hit; do
    file="${hit%%:*}"
    included="$(sed -E 's/^[^"]*"([^"]*)".*$/\1/' <<<"$hit")"
    folder="$(dirname "$included")"
    ok=0
    for allowed in ${may_include[$dir]}; do
      [[ "$folder" == "$allowed" || "$folder" == "$allowed"/* ]] && ok=1
    done
    [ $ok = 1 ] || offend "$hit: $dir may not include from $folder"
  done < <(grep -rHnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' --include='*.cpp' \
             --include='*.h' "$dir" 2>/dev/null)
done

# SDL only in the host (and the tests of the host, and the benchmark's floor: a minimal SDL2
# program of its own, no part of Grupmark).
while IFS= read -r hit; do
  offend "$hit: only platform/host may include SDL"
done < <(grep -rHnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](SDL2?/)?SDL[^">]*[">]' \
           --include='*.cpp' --include='*.h' . 2>/dev/null |
         grep -vE '^\./(platform/host|tests|bench/floor|build[^/]*)/')

[ $status = 0 ] && echo "layers: every include is in its place"
exit $status
