#!/usr/bin/env bash
# The tests of the threaded code (the batch and its look ahead, the piece writer, the file
# system's faults) under ThreadSanitizer (preset tsan, GCC): any data race or lock-order
# inversion fails the test. Builds only their executable, test_threads, in build-tsan/.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset tsan
cmake --build --preset tsan -j "$(nproc)"
ctest --preset tsan -j "$(nproc)"
