#!/usr/bin/env bash
# Formats every C++ file under src/, tests/, tools/, bench/ and fuzz/ in place
# with the root .clang-format. With --check it changes nothing, lists the files
# that differ from their formatted form and fails when there are any.
set -euo pipefail
cd "$(dirname "$0")/.."
check=0
[ "${1:-}" = --check ] && check=1
clang_format=${CLANG_FORMAT:-clang-format}
command -v "$clang_format" >/dev/null || { echo "format: $clang_format not found" >&2; exit 2; }

folders=(src tests tools bench fuzz)
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -d '' listed < <(git ls-files -z -- "${folders[@]/%//*.cpp}" "${folders[@]/%//*.h}" \
                             "${folders[@]/%//*.cc}" "${folders[@]/%//*.hpp}")
else
  mapfile -d '' listed < <(find "${folders[@]}" -type f \( -name '*.cpp' -o -name '*.h' \
                             -o -name '*.cc' -o -name '*.hpp' \) -print0 2>/dev/null | sort -z)
fi
# A file moved away but not yet staged is still listed; only what exists counts.
files=()
for file in "${listed[@]}"; do
  [ -f "$file" ] && files+=("$file")
done

if [ "$check" -eq 0 ]; then
  [ "${#files[@]}" -eq 0 ] || "$clang_format" -i "${files[@]}"
  echo "format: ${#files[@]} files formatted in place"
  exit 0
fi

failed=0
for file in "${files[@]}"; do
  if ! "$clang_format" --dry-run --Werror "$file" >/dev/null 2>&1; then
    echo "$file"
    failed=$((failed + 1))
  fi
done
if [ "$failed" -gt 0 ]; then
  echo "format: $failed of ${#files[@]} files not formatted (scripts/format.sh formats them)"
  exit 1
fi
echo "format: ${#files[@]} files formatted"
