#!/usr/bin/env bash
# Fresh Debian 12 machine to a running Quenlix: the packages for building and running only, a
# Release build of the two programs (no tests) into build-release/, then the window. Arguments
# go to the window, e.g. SPE files for its list.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh run
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target quenlix quenlix-convert
exec build-release/bin/quenlix "$@"
