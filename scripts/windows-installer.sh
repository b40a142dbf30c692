#!/usr/bin/env bash
# The Windows installer build-windows/quenlix-<version>-setup.exe (packaging/windows/quenlix.nsi,
# made with NSIS): the window and the console converter, both cross-built here, the Windows
# README and the licence.
# Usage: scripts/windows-installer.sh [--check]
#   --check  also installs and uninstalls it silently under Wine in a fresh prefix and checks the
#            files, the registry and the installed converter, and the README of the zip
#            (scripts/windows-zip.sh) too (scripts/check-windows-installer.sh).
# The window needs the static Qt of scripts/windows-qt.sh, kept outside the clone (or in the
# folder QUENLIX_WINDOWS_QT names): the first run on a machine builds it (45 minutes on 2 cores).
set -euo pipefail
cd "$(dirname "$0")/.."

check=false
case "${1:-}" in
  "") ;;
  --check) check=true ;;
  *)
    echo "usage: $0 [--check]" >&2
    exit 2
    ;;
esac

qt="$(bash scripts/windows-qt.sh)"
if ! dpkg-query -W -f='${Status}' nsis 2>/dev/null | grep -q "install ok installed"; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends nsis
fi

cmakeValue() { sed -n "s/^$1/\\1/p" CMakeLists.txt | head -n 1; }
version="$(cmakeValue 'project(Quenlix VERSION \([0-9.]*\).*')"
name="$(cmakeValue 'project(\([A-Za-z]*\) .*')"
organization="$(cmakeValue 'set(QUENLIX_ORGANIZATION "\([^"]*\)").*')"
if [ -z "$version" ] || [ -z "$name" ] || [ -z "$organization" ]; then
  echo "windows-installer: no name, version or organisation found in CMakeLists.txt" >&2
  exit 1
fi

# The console converter as scripts/test-windows.sh builds it, the window as
# scripts/test-windows-app.sh does.
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(nproc)" --target quenlix-convert
app="$PWD/build-windows-app"
cmake --preset windows -B "$app" -DQUENLIX_BUILD_APP=ON -DQUENLIX_WINDOWS_QT="$qt" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >/dev/null
cmake --build "$app" -j "$(nproc)" --target quenlix

stage="$PWD/build-windows/installer-stage"
rm -rf "$stage"
mkdir -p "$stage"
# Without the debug information the builds keep for the tests.
x86_64-w64-mingw32-strip -o "$stage/quenlix-convert.exe" build-windows/bin/quenlix-convert.exe
x86_64-w64-mingw32-strip -o "$stage/quenlix.exe" "$app/bin/quenlix.exe"
# Text for Notepad and the licence page: CR LF line ends.
sed -e "s/@VERSION@/$version/" -e 's/$/\r/' data/README-windows.txt >"$stage/README.txt"
sed -e 's/$/\r/' LICENSE >"$stage/LICENSE.txt"

setup="$PWD/build-windows/$(echo "$name" | tr '[:upper:]' '[:lower:]')-$version-setup.exe"
rm -f "$setup"
makensis -V2 -DNAME="$name" -DORGANIZATION="$organization" -DVERSION="$version" \
  -DSTAGE="$stage" -DOUTFILE="$setup" packaging/windows/quenlix.nsi
echo "$setup"
$check || exit 0

# The zip's README is checked beside the installer's.
zip="$(bash scripts/windows-zip.sh | tail -n 1)"
bash scripts/check-windows-installer.sh "$setup" "$stage" "$zip"
