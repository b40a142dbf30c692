#!/usr/bin/env bash
# Everything the Windows build (preset windows) needs, from Debian alone: the MinGW-w64 cross
# compiler, Wine to run what it builds, GoogleTest's sources (/usr/src/googletest), the source
# package of pugixml, unpacked into build-windows-deps/pugixml, and the headers of nlohmann JSON,
# copied into build-windows-deps/nlohmann-json/include (header-only: the cross compiler must not
# see the rest of /usr/include). Both libraries are compiled with the cross compiler as part of
# the preset's build.
#
# The source package comes from the Debian archive this machine already installs from, through a
# private apt configuration in build-windows-deps/apt: the system's sources and lists stay as
# they are.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake make g++-mingw-w64-x86-64-posix wine wine64 googletest dpkg-dev nlohmann-json3-dev)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

deps="$PWD/build-windows-deps"
if [ ! -f "$deps/nlohmann-json/include/nlohmann/json.hpp" ]; then
  rm -rf "$deps/nlohmann-json"
  mkdir -p "$deps/nlohmann-json/include"
  cp -R /usr/include/nlohmann "$deps/nlohmann-json/include/"
fi
[ -f "$deps/pugixml/CMakeLists.txt" ] && exit 0

source scripts/debian-source.sh
unpacked="$(debianSource pugixml "$deps")"
if [ ! -f "$unpacked/CMakeLists.txt" ]; then
  echo "windows-deps: pugixml's source package did not unpack" >&2
  exit 1
fi
rm -rf "$deps/pugixml"
mv "$unpacked" "$deps/pugixml"
echo "windows-deps: pugixml sources in $deps/pugixml ($(basename "$unpacked"))"
