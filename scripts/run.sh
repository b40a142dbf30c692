#!/usr/bin/env bash
# Fresh Debian machine to a running Quenlix: packages, configure, build, start.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(nproc)"
if [ -x build/bin/quenlix ]; then
  exec build/bin/quenlix "$@"
fi
exec build/bin/quenlix-convert --help
