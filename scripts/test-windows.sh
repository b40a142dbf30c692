#!/usr/bin/env bash
# The Windows console converter, cross-built with MinGW-w64 (preset windows, into
# build-windows/) and run under Wine: the core's tests, then conversions of a generated fixture
# set through Windows entries, whose tables must be byte for byte those of the Linux build.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/windows-deps.sh
source scripts/wine.sh
useWinePrefix "$PWD/build-windows/wine"
jobs="$(nproc)"

cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"

startWineServer

# The core's tests.
runTestsUnderWine test-windows build-windows/bin/test_*.exe

# The Linux side: the dev build's converter and fixture maker, or a small build of them.
linux=build/bin
if [ ! -x "$linux/quenlix-convert" ] || [ ! -x "$linux/quenlix_make_fixtures" ]; then
  cmake -S . -B build-windows/linux -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENLIX_WERROR=ON \
    -DQUENLIX_BUILD_APP=OFF >/dev/null
  cmake --build build-windows/linux -j "$jobs" --target quenlix-convert quenlix_make_fixtures
  linux=build-windows/linux/bin
fi
windows="$PWD/build-windows/bin/quenlix-convert.exe"

work="$PWD/build-windows/compare"
rm -rf "$work"
mkdir -p "$work/in"
"$linux/quenlix_make_fixtures" "$work/in"

# Wine shows the build machine's root as drive Z:.
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Runs both converters over the fixtures with one unit. $2 says how the Windows entries are
# written: "backslash" (Z:\...\probe1.SPE), "slash" (Z:/.../probe1.SPE) or "othercase" (the
# extension in a case no file has, found on the case-insensitive file system). The Windows
# output folder is given with a trailing backslash.
compareUnit() {
  local unit="$1" style="$2"
  mkdir -p "$work/linux/$unit" "$work/windows/$unit"
  local linuxEntries=() windowsEntries=() file name entry
  for file in "$work"/in/*; do
    name="$(basename "$file")"
    entry="$file"
    [ "$style" = othercase ] && entry="${file%.*}.sPE"
    linuxEntries+=("$entry")
    case "$style" in
      backslash | othercase) windowsEntries+=("$(winPath "$entry")") ;;
      slash) windowsEntries+=("Z:$entry") ;;
    esac
  done
  # An older table in the way: it must be replaced.
  printf 'an older table\r\n' >"$work/windows/$unit/probe0.txt"
  local linuxStatus=0 windowsStatus=0
  "$linux/quenlix-convert" -u "$unit" -o "$work/linux/$unit" "${linuxEntries[@]}" \
    2>"$work/linux-$unit.err" || linuxStatus=$?
  wine "$windows" -u "$unit" -o "$(winPath "$work/windows/$unit")\\" "${windowsEntries[@]}" \
    2>"$work/windows-$unit.err" || windowsStatus=$?
  [ "$linuxStatus" = "$windowsStatus" ] ||
    fail "$unit: exit status $windowsStatus on Windows, $linuxStatus on Linux"
  # The same entries fail for the same reasons.
  if ! diff <(sed 's/.*: //' "$work/linux-$unit.err") <(tr -d '\r' <"$work/windows-$unit.err" |
    sed 's/.*: //') >/dev/null; then
    fail "$unit: the failures differ (see $work/*-$unit.err)"
  fi
  if ! diff -r "$work/linux/$unit" "$work/windows/$unit"; then
    fail "$unit ($style entries): the tables differ"
  fi
  local tables
  tables="$(find "$work/linux/$unit" -name '*.txt' | wc -l)"
  echo "$unit ($style entries): $tables tables byte-identical, $(wc -l <"$work/linux-$unit.err") entries failed on both"
}

compareUnit nm backslash
compareUnit wavenumber slash
compareUnit raman othercase

# A read-only table is not replaced, and a missing input leaves nothing behind; both are
# reported and the other entry is converted.
mkdir -p "$work/windows/readonly"
printf 'an older table\r\n' >"$work/windows/readonly/worked.txt"
chmod a-w "$work/windows/readonly/worked.txt"
status=0
wine "$windows" -u nm -o "$(winPath "$work/windows/readonly")" \
  "$(winPath "$work/in/worked.SPE")" "$(winPath "$work/in/missing.spe")" \
  "$(winPath "$work/in/probe1.SPE")" 2>"$work/readonly.err" || status=$?
[ "$status" = 1 ] || fail "read-only target and missing input: exit status $status, not 1"
expected="$(winPath "$work/in/worked.SPE"): Ausgabedatei kann nicht angelegt werden
$(winPath "$work/in/missing.spe"): Datei nicht gefunden"
[ "$(tr -d '\r' <"$work/readonly.err")" = "$expected" ] ||
  fail "read-only target and missing input: reported $(cat "$work/readonly.err")"
[ "$(cat "$work/windows/readonly/worked.txt")" = "$(printf 'an older table\r')" ] ||
  fail "the read-only table was changed"
[ "$(ls -A "$work/windows/readonly")" = "$(printf 'probe1.txt\nworked.txt')" ] ||
  fail "read-only target and missing input: the folder holds $(ls -A "$work/windows/readonly")"
cmp -s "$work/windows/readonly/probe1.txt" "$work/linux/nm/probe1.txt" ||
  fail "the table beside the failures differs from the Linux build's"
echo "read-only table kept, missing input reported, the other entry converted"

# A name outside every ANSI code page, taken from the command line (the console runs with UTF-8
# as its code page): the same table as on Linux, and a reason on a pipe in UTF-8 bytes.
unicode="$work/unicode"
mkdir -p "$unicode/in" "$unicode/linux" "$unicode/windows"
name='Проба_漢字'
cp "$work/in/probe1.SPE" "$unicode/in/$name.spe"
"$linux/quenlix-convert" -u nm -o "$unicode/linux" "$unicode/in/$name.spe"
status=0
wine "$windows" -u nm -o "$(winPath "$unicode/windows")" "$(winPath "$unicode/in/$name.spe")" \
  "$(winPath "$unicode/in/${name}_fehlt.spe")" 2>"$unicode/windows.err" || status=$?
[ "$status" = 1 ] || fail "Unicode names: exit status $status, not 1"
cmp -s "$unicode/linux/$name.txt" "$unicode/windows/$name.txt" ||
  fail "Unicode names: the table of $name.spe differs from the Linux build's, or is missing"
[ "$(tr -d '\r' <"$unicode/windows.err")" = "$(winPath "$unicode/in/${name}_fehlt.spe"): Datei nicht gefunden" ] ||
  fail "Unicode names: reported $(cat "$unicode/windows.err")"
echo "Unicode names: $name.spe converted byte-identically, a missing one reported in UTF-8"

if [ "$failures" -ne 0 ]; then
  echo "test-windows: $failures checks failed" >&2
  exit 1
fi
echo "test-windows: all checks passed"
