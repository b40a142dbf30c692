#!/usr/bin/env bash
# The core's rooms depend only downward: a file of convert/ROOM includes files of its own room
# and of the rooms below it, always by their room ("spe/SpeHeader.h"), and no two .h/.cpp pairs
# include each other. Usage: scripts/check-layers.sh [CONVERT_DIR] (default convert). Before the
# real tree it checks a small one with an upward include and a pair of mutual includes, which it
# must reject, so that a check that cannot fail does not pass for one that holds.
set -euo pipefail
cd "$(dirname "$0")/.."

# From the bottom up.
rooms=(outcome platform spe axis table entry describe batch join watch)

level() {
  local i
  for i in "${!rooms[@]}"; do
    [ "${rooms[$i]}" = "$1" ] && { echo "$i"; return; }
  done
  echo -1
}

# Prints one line per fault in the tree under $1; exit status 1 when there is any.
check() {
  local tree=$1 faults=0 file room included target pair other
  declare -A includes=()
  while IFS= read -r file; do
    room=${file#"$tree"/}
    room=${room%%/*}
    if [ "$(level "$room")" -lt 0 ]; then
      echo "$file: not in a room (${rooms[*]})"
      faults=1
      continue
    fi
    while IFS= read -r included; do
      target=${included%%/*}
      if [ "$target" = "$included" ] || [ "$(level "$target")" -lt 0 ]; then
        echo "$file: includes \"$included\" without its room"
        faults=1
      elif [ "$(level "$target")" -gt "$(level "$room")" ]; then
        echo "$file: includes \"$included\" from a room above $room"
        faults=1
      fi
      pair=${file#"$tree"/}
      pair=${pair%.*}
      other=${included%.*}
      [ "$pair" != "$other" ] && includes["$pair>$other"]=1
    done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
  done < <(find "$tree" -mindepth 1 -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
  local edge from to
  for edge in "${!includes[@]}"; do
    from=${edge%%>*}
    to=${edge#*>}
    if [[ "$from" < "$to" ]] && [ -n "${includes["$to>$from"]:-}" ]; then
      echo "$from and $to include each other"
      faults=1
    fi
  done
  return "$faults"
}

selfTest() {
  local tree
  tree=$(mktemp -d)
  mkdir -p "$tree/spe" "$tree/table"
  printf '#include "table/TextBlock.h"\n' >"$tree/spe/SpeHeader.h"
  printf '#include "spe/SpeFooter.h"\n' >"$tree/table/TextBlock.h"
  printf '#include "spe/SpeFile.h"\n' >"$tree/spe/SpeFooter.cpp"
  printf '#include "spe/SpeFooter.h"\n' >"$tree/spe/SpeFile.h"
  local found
  found=$(check "$tree" || true)
  rm -rf "$tree"
  grep -q 'SpeHeader.h: includes "table/TextBlock.h" from a room above spe' <<<"$found" &&
    grep -q 'spe/SpeFile and spe/SpeFooter include each other' <<<"$found" || {
    echo "check-layers: the check let an upward include or a cycle pass:" >&2
    echo "$found" >&2
    exit 2
  }
}

selfTest
if ! check "${1:-convert}"; then
  echo "check-layers: the rooms above depend upward or on each other" >&2
  exit 1
fi
echo "check-layers: ${#rooms[@]} rooms, every include downward, no pair including another"
