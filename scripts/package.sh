#!/usr/bin/env bash
# Builds the Debian package build-deb/quenlix_<version>_<architecture>.deb: a Release build of
# the two programs with Debian's build flags, packed by CPack.
# Usage: scripts/package.sh [--check]
#   --check  also checks what was built: the install tree, the desktop entry, the metainfo, the
#            man pages, lintian, the unpacked package's programs and the SPE file type.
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

bash scripts/install-deps.sh package

build=build-deb
# The changelog's date: the last commit's, so that the same source gives the same package.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH="$(git log -1 --format=%ct 2>/dev/null || date +%s)"
fi
export SOURCE_DATE_EPOCH
# Debian's build flags with all hardening (stack protector, fortified functions, read-only
# relocations bound at start).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUENLIX_BUILD_TESTS=OFF \
  -DQUENLIX_DEBIAN_PACKAGE=ON -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$build" -j "$(nproc)"
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb="$(ls "$build"/*.deb)"
echo "package: $deb"
$check || exit 0

bash scripts/check-package.sh "$build" "$deb"
