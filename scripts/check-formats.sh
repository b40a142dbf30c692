#!/usr/bin/env bash
# Converts SPE files under every unit (nm, wavenumber, raman) into every table format and reads the
# csv, csv-de and JCAMP-DX tables back with readers of other people's making, Python's csv module
# (scripts/formats/check_csv.py) and the npm package jcampconverter under Node.js
# (scripts/formats/check_jcamp.mjs): each must give the text table's lines and numbers. The same
# files fail in every format alike.
# Usage: scripts/check-formats.sh [BUILD_DIR [SPE_DIR]]
#   BUILD_DIR  a build with quenlix-convert and quenlix_make_fixtures (default: build)
#   SPE_DIR    the SPE files to convert (default: the fixture set of quenlix_make_fixtures)
set -euo pipefail
cd "$(dirname "$0")/.."

build=$(realpath "${1:-build}")
spe_dir=${2:-}
jcampconverter_version=12.5.3

# Python and Node.js with npm, where missing.
bash scripts/install-deps.sh

converter=$build/npm/node_modules/jcampconverter/dist/jcampconverter.js
if [ ! -f "$converter" ]; then
  npm install --prefix "$build/npm" --no-audit --no-fund --silent \
    "jcampconverter@$jcampconverter_version"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
join_inputs=()
if [ -z "$spe_dir" ]; then
  "$build/bin/quenlix_make_fixtures" "$work/spe" >/dev/null
  # A name with both separators and a quote, which line 1 of a CSV table quotes.
  cp "$work/spe/probe1.SPE" "$work/spe/name, with \"quote\"; and semicolon.spe"
  spe_dir=$work/spe
  # A series whose headings hold names with points, the separators and a quote.
  join_inputs=("$work/spe/probe1.SPE" "$work/spe/name, with \"quote\"; and semicolon.spe")
fi
shopt -s nullglob
inputs=("$spe_dir"/*.[sS][pP][eE])
if [ ${#inputs[@]} -eq 0 ]; then
  echo "check-formats: no SPE files in $spe_dir" >&2
  exit 1
fi

status=0
for unit in nm wavenumber raman; do
  echo "check-formats: ${#inputs[@]} files under $unit"
  for format in txt csv csv-de jcamp; do
    out=$work/$unit/$format
    mkdir -p "$out"
    # A file that cannot be converted is reported on standard error; it must be the same files,
    # for the same reasons, in every format.
    "$build/bin/quenlix-convert" -u "$unit" -f "$format" -o "$out" "${inputs[@]}" \
      2>"$work/$unit/$format.failed" >/dev/null || true
    if ! cmp -s "$work/$unit/txt.failed" "$work/$unit/$format.failed"; then
      echo "check-formats: $format under $unit fails other files than txt:" >&2
      diff "$work/$unit/txt.failed" "$work/$unit/$format.failed" >&2 || true
      status=1
    fi
  done
  echo "check-formats: $(wc -l <"$work/$unit/txt.failed") files reported alike in every format (not converted, or with a note)"
  python3 scripts/formats/check_csv.py "$work/$unit/txt" "$work/$unit/csv" "$work/$unit/csv-de" ||
    status=1
  node scripts/formats/check_jcamp.mjs "$converter" "$work/$unit/txt" "$work/$unit/jcamp" ||
    status=1
  if [ ${#join_inputs[@]} -gt 0 ]; then
    for format in txt csv csv-de; do
      mkdir -p "$work/$unit/join-$format"
      "$build/bin/quenlix-convert" -u "$unit" -f "$format" \
        --join "$work/$unit/join-$format/serie.${format%-de}" "${join_inputs[@]}" >/dev/null ||
        status=1
    done
    echo "check-formats: a joined series under $unit"
    python3 scripts/formats/check_csv.py "$work/$unit/join-txt" "$work/$unit/join-csv" \
      "$work/$unit/join-csv-de" || status=1
  fi
done
exit $status
