#!/usr/bin/env bash
# Fresh Debian 12 machine to a running Quenlix: the packages for building and running only, a
# Release build of the two programs (no tests) into build-release/, then the window. Arguments
# go to the window, e.g. SPE files for its list.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh run
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target quenlix quenlix-convert
# Without a display Qt's platform plugin aborts the window at its start: say so, and how to start
# it unseen, instead.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  cat >&2 <<'TEXT'
run.sh: this machine has no display (DISPLAY and WAYLAND_DISPLAY are unset), so the window
cannot open. The programs are built in build-release/bin/:
  xvfb-run -a build-release/bin/quenlix [FILE...]     the window on a virtual display (package xvfb)
  build-release/bin/quenlix-convert --help            the console converter
TEXT
  exit 1
fi
exec build-release/bin/quenlix "$@"
