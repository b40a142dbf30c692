#!/usr/bin/env bash
# Installs the Debian 12 packages Quenlix needs, where missing.
# Usage: scripts/install-deps.sh [run|package|all]   (default: all)
#   run      building and running the two programs (the README's run command)
#   package  that, plus building and checking the Debian package
#   all      everything: also the tests, the benchmarks, the sanitizer and fuzzing builds
set -euo pipefail

# Building the programs, and what the window loads at run time: the fonts its controls are laid
# out for and Qt's German texts for its standard dialogs.
run=(cmake g++ make pkgconf libpugixml-dev nlohmann-json3-dev qt6-base-dev fonts-liberation2
  qt6-translations-l10n)
# dpkg-shlibdeps and the checks of scripts/package.sh --check.
package=(dpkg-dev file lintian man-db desktop-file-utils appstream shared-mime-info xdg-utils
  libfile-mimeinfo-perl)
# Tests (the window's on Qt's offscreen platform), benchmarks, sanitizers and fuzzing.
# The table formats' independent readers: Python's csv module and a JCAMP-DX reader under Node.js.
develop=(libgtest-dev libgmock-dev libbenchmark-dev time xvfb xauth clang libclang-rt-14-dev
  clang-format-14 python3)

case "${1:-all}" in
  run) packages=("${run[@]}") ;;
  package) packages=("${run[@]}" "${package[@]}") ;;
  all) packages=("${run[@]}" "${package[@]}" "${develop[@]}") ;;
  *)
    echo "usage: $0 [run|package|all]" >&2
    exit 2
    ;;
esac

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
# Node.js and npm from Debian where the machine has none: a Node.js of another source (which
# brings its own npm) conflicts with Debian's npm package, so the commands are looked for instead.
if [ "${1:-all}" = all ]; then
  command -v node >/dev/null || missing+=(nodejs)
  command -v npm >/dev/null || missing+=(npm)
fi
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
