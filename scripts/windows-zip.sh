#!/usr/bin/env bash
# The console converter for Windows as a zip: quenlix-convert.exe (cross-built with MinGW-w64,
# runs on its own), a short README.txt for Windows users (data/README-windows.txt) and the
# licence as LICENSE.txt, both with CR LF. Usage: scripts/windows-zip.sh [OUTDIR] (default
# build-windows/). Builds the preset windows first; needs no Wine to run.
set -euo pipefail
cd "$(dirname "$0")/.."

outdir="${1:-build-windows}"
version="$(sed -n 's/^project(Quenlix VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
name="quenlix-convert-$version-win64"

bash scripts/windows-deps.sh
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(nproc)" --target quenlix-convert

stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/$name"
# The Windows user's README, with the version filled in and CR LF line ends for Notepad.
sed -e "s/@VERSION@/$version/" -e 's/$/\r/' data/README-windows.txt >"$stage/$name/README.txt"
# Without the debug information the build keeps for the tests.
x86_64-w64-mingw32-strip -o "$stage/$name/quenlix-convert.exe" build-windows/bin/quenlix-convert.exe
# The licence as a text file Notepad opens, as the installer has it.
sed -e 's/$/\r/' LICENSE >"$stage/$name/LICENSE.txt"

mkdir -p "$outdir"
zip="$(cd "$outdir" && pwd)/$name.zip"
rm -f "$zip"
(cd "$stage" && cmake -E tar cf "$zip" --format=zip "$name")
echo "$zip"
