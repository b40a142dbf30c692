#!/usr/bin/env bash
# Builds the libFuzzer targets (preset fuzz: Clang, ASan + UBSan) and runs each for SECONDS
# (default 60). Usage: scripts/fuzz.sh [SECONDS] [TARGET...]; no TARGET: every target built.
#
# The corpus grows in build-fuzz/corpus/TARGET and is kept, so a later run goes on from it.
# A crash, a sanitizer report or a broken invariant stops with exit status 1 and leaves the
# input in build-fuzz/artifacts/TARGET/; rerun it with: build-fuzz/bin/TARGET FILE
set -euo pipefail
cd "$(dirname "$0")/.."

# Target, seed folder, longest input.
declare -A seedsOf=([fuzz_spe_conversion]=spe [fuzz_entry_names]=names
  [fuzz_settings_integer]=settings-integer [fuzz_settings_load]=settings)
declare -A maxLenOf=([fuzz_spe_conversion]=16384 [fuzz_entry_names]=512
  [fuzz_settings_integer]=256 [fuzz_settings_load]=2048)
declare -A dictOf=([fuzz_spe_conversion]=fuzz/spe.dict)

usage() {
  echo "fuzz.sh: $1" >&2
  echo "usage: scripts/fuzz.sh [SECONDS] [TARGET...]; targets: ${!seedsOf[*]}" >&2
  exit 2
}

seconds=60
if [ $# -gt 0 ] && [ -z "${seedsOf[$1]:-}" ]; then
  seconds="$1"
  shift
fi
# libFuzzer takes a time that is no number as 0, which means no limit.
[[ "$seconds" =~ ^[1-9][0-9]*$ ]] ||
  usage "unknown target or SECONDS not a whole number above 0: '$seconds'"
for target in "$@"; do
  [ -n "${seedsOf[$target]:-}" ] || usage "unknown target '$target'"
done

bash scripts/install-deps.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"
bash scripts/fuzz-seeds.sh build-fuzz/seeds

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for binary in build-fuzz/bin/fuzz_*; do
    name="$(basename "$binary")"
    if [ -n "${seedsOf[$name]:-}" ]; then targets+=("$name"); fi
  done
fi

export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
summary=()
status=0
for target in "${targets[@]}"; do
  if [ ! -x "build-fuzz/bin/$target" ]; then
    status=1
    summary+=("$target: not built (the settings targets need Qt)")
    continue
  fi
  corpus="build-fuzz/corpus/$target"
  artifacts="build-fuzz/artifacts/$target"
  mkdir -p "$corpus" "$artifacts"
  log="build-fuzz/$target.log"
  echo "== $target: ${seconds}s"
  options=(-max_total_time="$seconds" -max_len="${maxLenOf[$target]}" -timeout=25
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts/")
  if [ -n "${dictOf[$target]:-}" ]; then options+=(-dict="${dictOf[$target]}"); fi
  if build-fuzz/bin/"$target" "${options[@]}" "$corpus" "build-fuzz/seeds/${seedsOf[$target]}" \
      >"$log" 2>&1; then
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
    summary+=("$target: ${runs:-?} executions in ${seconds}s, corpus $(ls "$corpus" | wc -l) inputs")
  else
    status=1
    tail -n 60 "$log"
    summary+=("$target: FAILED, input in $artifacts/ (log: $log)")
  fi
done
printf '%s\n' "${summary[@]}"
exit $status
