#!/usr/bin/env bash
# Checks every C++ file of the project (tracked, or new and not ignored) against the root
# .clang-format and fails, listing each difference, where one is not formatted. Fix a file with
# `clang-format-14 -i FILE`. CLANG_FORMAT names another binary; the default is the version the
# dependencies install, as other versions break some lines differently.
set -euo pipefail
cd "$(dirname "$0")/.."

clangFormat="${CLANG_FORMAT:-clang-format-14}"
if ! command -v "$clangFormat" >/dev/null; then
  bash scripts/install-deps.sh
fi
if ! command -v "$clangFormat" >/dev/null; then
  echo "check-format: $clangFormat not found" >&2
  exit 1
fi

mapfile -d '' files < <(git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h')
unformatted=0
for file in "${files[@]}"; do
  [ -f "$file" ] || continue  # deleted in the working tree
  # Byte for byte: a missing or extra line end at the end counts too. Should clang-format fail,
  # its message shows and the file counts as not formatted.
  if ! diff -u --label "$file" --label "$file (formatted)" "$file" \
      <("$clangFormat" --style=file "$file"); then
    unformatted=$((unformatted + 1))
  fi
done

if [ "$unformatted" -ne 0 ]; then
  echo "check-format: $unformatted of ${#files[@]} C++ files are not formatted" >&2
  exit 1
fi
echo "check-format: all ${#files[@]} C++ files formatted"
