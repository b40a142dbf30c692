#!/usr/bin/env bash
# A static Qt 6 (Core, Gui, Widgets, Test and the windows platform plugin) for the Windows build
# of the window, cross-compiled with Debian's MinGW-w64 from Debian's own qt6-base source package,
# of the same version as the host's Qt, whose moc, rcc and uic serve as the host tools.
#
# Installs into ${XDG_CACHE_HOME:-~/.cache}/quenlix/qt6-<version>-<hash of the options>, outside
# the clone, so that every clone on the machine (CI's fresh ones too) takes it from there, or
# into the folder QUENLIX_WINDOWS_QT names, and prints that folder. A second run with the folder
# complete does nothing. About 900 build steps: 45 minutes on 2 cores.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/windows-deps.sh >&2
# Qt's German texts are not built here: the window embeds Debian's (the data is the same on
# every platform).
packages=(ninja-build qt6-base-dev qt6-base-dev-tools qt6-translations-l10n)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq >&2
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

# Only what the window needs. Qt's own copies of zlib, pcre2, libpng, harfbuzz and
# double-conversion are built in, as MinGW has none of them. Direct2D stays on: the windows
# platform plugin's font database needs it in this version. The tablet code needs wintab.h,
# which Debian's source lacks.
options=(
  -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF
  -DQT_QMAKE_TARGET_MKSPEC=win32-g++ -DQT_QPA_DEFAULT_PLATFORM=windows
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DFEATURE_pkg_config=OFF -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_printsupport=OFF
  -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_dbus=OFF -DFEATURE_opengl=OFF
  -DINPUT_opengl=no -DFEATURE_vulkan=OFF -DFEATURE_zstd=OFF -DFEATURE_icu=OFF
  -DFEATURE_freetype=OFF -DFEATURE_jpeg=OFF -DFEATURE_tabletevent=OFF -DFEATURE_direct2d1_1=OFF
  -DFEATURE_androiddeployqt=OFF -DFEATURE_testlib=ON
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF
  -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_doubleconversion=OFF -DFEATURE_system_md4c=OFF
)
version="$(dpkg-query -W -f='${Version}' qt6-base-dev | sed 's/[+~-].*//')"
hash="$( (printf '%s\n' "${options[@]}"; cat cmake/mingw-w64-x86_64.cmake) | sha256sum | cut -c1-12)"
deps="$PWD/build-windows-deps"
cache="${XDG_CACHE_HOME:-$HOME/.cache}/quenlix"
prefix="${QUENLIX_WINDOWS_QT:-$cache/qt6-$version-$hash}"
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

source scripts/debian-source.sh
unpacked="$(debianSource qt6-base "$deps")"
[ -f "$unpacked/CMakeLists.txt" ] || {
  echo "windows-qt: qt6-base's source package did not unpack" >&2
  exit 1
}
build="$deps/qt6-build"
rm -rf "$build" "$prefix"
cmake -S "$unpacked" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  "${options[@]}" >&2
cmake --build "$build" -j "$(nproc)" >&2
cmake --install "$build" >&2
touch "$prefix/.complete"
rm -rf "$build" "$(dirname "$unpacked")"
echo "$prefix"
