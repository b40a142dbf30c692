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

# The archive and release of the system's first "deb" source, in either format of apt's
# source lists.
archive="" suite="" keyring=""
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
  stanza="$(awk 'BEGIN{RS=""} /Types:[^\n]*deb/ {print; exit}' /etc/apt/sources.list.d/debian.sources)"
  archive="$(sed -n 's/^URIs: *\([^ ]*\).*/\1/p' <<<"$stanza")"
  suite="$(sed -n 's/^Suites: *\([^ ]*\).*/\1/p' <<<"$stanza")"
  keyring="$(sed -n 's/^Signed-By: *\([^ ]*\).*/\1/p' <<<"$stanza")"
fi
if [ -z "$archive" ] && [ -f /etc/apt/sources.list ]; then
  read -r archive suite < <(awk '$1 == "deb" { i = 2; if ($2 ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
                                print $i, $(i + 1); exit }' /etc/apt/sources.list)
fi
if [ -z "$archive" ] || [ -z "$suite" ]; then
  echo "windows-deps: no Debian archive found in the system's apt sources" >&2
  exit 1
fi

apt="$deps/apt"
rm -rf "$apt" "$deps/source"
mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/parts" "$deps/source"
options="${keyring:+[signed-by=$keyring] }"
echo "deb-src $options$archive $suite main" >"$apt/sources.list"
aptPrivate=(-o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/parts"
  -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o "APT::Sandbox::User=root")
apt-get "${aptPrivate[@]}" update -qq
(cd "$deps/source" && apt-get "${aptPrivate[@]}" source -qq pugixml)
unpacked="$(find "$deps/source" -mindepth 1 -maxdepth 1 -type d -name 'pugixml-*' | head -n 1)"
if [ ! -f "$unpacked/CMakeLists.txt" ]; then
  echo "windows-deps: pugixml's source package did not unpack" >&2
  exit 1
fi
rm -rf "$deps/pugixml"
mv "$unpacked" "$deps/pugixml"
echo "windows-deps: pugixml sources in $deps/pugixml ($(basename "$unpacked"))"
