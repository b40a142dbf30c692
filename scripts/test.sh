#!/usr/bin/env bash
# Fresh Debian machine to passing tests: packages, configure, build, run every test (and, for dev,
# the table formats' check by independent readers, scripts/check-formats.sh).
# Usage: scripts/test.sh [PRESET]
#   dev   (default) every target, warnings as errors, into build/
#   asan  every target with AddressSanitizer, its LeakSanitizer and UndefinedBehaviorSanitizer
#         (GCC) into build-asan/: any finding fails its test
#   tsan  the tests of the threaded code (the batch and its look ahead, the piece writer, the file
#         system's faults) under ThreadSanitizer (GCC) as one program, test_threads, into
#         build-tsan/: any data race or lock-order inversion fails its test
set -euo pipefail
cd "$(dirname "$0")/.."

preset=${1:-dev}
case $preset in
  dev | asan | tsan) ;;
  *)
    echo "test.sh: unknown preset '$preset' (dev, asan or tsan)" >&2
    exit 2
    ;;
esac

bash scripts/install-deps.sh
cmake --preset "$preset"
cmake --build --preset "$preset" -j "$(nproc)"
ctest --preset "$preset" -j "$(nproc)"
# The csv and JCAMP-DX tables read back by independent readers (Python's csv module, the npm
# package jcampconverter), in the build that has every program.
if [ "$preset" = dev ]; then
  bash scripts/check-formats.sh build
fi
