#!/usr/bin/env bash
# Checks the subsystem a Windows program is built for, read from its PE header: a window
# program (gui, subsystem 2) gets no console from Windows, a console program (console,
# subsystem 3) gets one whenever it is started from the Start menu or Explorer.
# Usage: scripts/check-pe-subsystem.sh FILE gui|console
# Prints what FILE is; exit status 0 when it is what was asked for, 1 when not (or FILE is no
# PE program), 2 on a usage error.
set -euo pipefail

if [ $# -ne 2 ] || { [ "$2" != gui ] && [ "$2" != console ]; }; then
  echo "usage: $0 FILE gui|console" >&2
  exit 2
fi
file="$1"
expected="$2"

fail() {
  echo "check-pe-subsystem: $file: $*" >&2
  exit 1
}

# The unsigned little-endian number of COUNT bytes at OFFSET; empty where the file ends before.
numberAt() {
  local offset="$1" count="$2" value=0 shift=0 read=0 byte
  for byte in $(od -An -v -t u1 -j "$offset" -N "$count" "$file" 2>/dev/null); do
    value=$((value + (byte << shift)))
    shift=$((shift + 8))
    read=$((read + 1))
  done
  [ "$read" -eq "$count" ] && echo "$value"
  return 0
}

[ -f "$file" ] || fail "no such file"
# "MZ", the DOS header's signature; at 0x3C the offset of "PE\0\0", which the COFF header (20
# bytes) and the optional header follow. The subsystem is the optional header's 16-bit field at
# offset 68, in PE32 and PE32+ alike.
[ "$(numberAt 0 2)" = 23117 ] || fail "not a Windows program (no MZ header)"
peOffset="$(numberAt 60 4)"
[ -n "$peOffset" ] && [ "$(numberAt "$peOffset" 4)" = 17744 ] ||
  fail "not a Windows program (no PE signature)"
optionalHeader=$((peOffset + 24))
case "$(numberAt "$optionalHeader" 2)" in
  267 | 523) ;; # 0x10b PE32, 0x20b PE32+
  *) fail "no PE32 or PE32+ optional header" ;;
esac
subsystem="$(numberAt $((optionalHeader + 68)) 2)"
case "$subsystem" in
  2) found=gui name="Windows GUI" ;;
  3) found=console name="Windows console" ;;
  *) found=other name="neither GUI nor console" ;;
esac
echo "$file: subsystem ${subsystem:-?} ($name)"
[ "$found" = "$expected" ] || fail "expected a $expected program"
