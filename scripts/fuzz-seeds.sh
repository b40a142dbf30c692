#!/usr/bin/env bash
# Writes the fuzzers' seed corpus, small valid inputs, into DIR (default build-fuzz/seeds):
# DIR/spe (SPE files built like the tests' fixtures), DIR/names (entry and folder texts),
# DIR/settings (settings files) and DIR/settings-integer (texts as UTF-16). Needs the fuzz build
# (scripts/fuzz.sh makes it).
set -euo pipefail
cd "$(dirname "$0")/.."

dir="${1:-build-fuzz/seeds}"
rm -rf "$dir"
build-fuzz/bin/fuzz_make_seeds "$dir"
echo "seed corpus in $dir: $(find "$dir" -type f | wc -l) files"
