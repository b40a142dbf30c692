#!/usr/bin/env bash
# The whole test suite in the sanitizer build (preset asan: GCC with AddressSanitizer, its
# LeakSanitizer, and UndefinedBehaviorSanitizer; any finding fails the test). Build in build-asan/.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset asan
cmake --build --preset asan -j "$(nproc)"
ctest --preset asan -j "$(nproc)"
