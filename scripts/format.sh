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

# One clang-format per batch of files, as many batches at once as there are
# processors: a process per file took minutes on a busy machine. Each
# violation is reported as "FILE:LINE:COLUMN: error: ...".
[ "${#files[@]}" -gt 0 ] || { echo "format: no files"; exit 0; }
jobs=$(nproc 2>/dev/null || echo 2)
batch=$(( (${#files[@]} + jobs - 1) / jobs ))
status=0
report=$(printf '%s\0' "${files[@]}" |
         xargs -0 -n "$batch" -P "$jobs" "$clang_format" --dry-run --Werror 2>&1) || status=$?
mapfile -t differing < <(grep -oE '^[^:]+:[0-9]+:[0-9]+: error: ' <<<"$report" | cut -d: -f1 | sort -u)
failed=${#differing[@]}
# xargs answers 123 when a batch found differences; anything else that is
# not 0, or 123 without a difference, means clang-format itself failed.
if { [ "$status" -ne 0 ] && [ "$status" -ne 123 ]; } || { [ "$status" -eq 123 ] && [ "$failed" -eq 0 ]; }; then
  echo "$report" >&2
  echo "format: $clang_format failed (status $status)" >&2
  exit 2
fi
[ "$failed" -eq 0 ] || printf '%s\n' "${differing[@]}"
if [ "$failed" -gt 0 ]; then
  echo "format: $failed of ${#files[@]} files not formatted (scripts/format.sh formats them)"
  exit 1
fi
echo "format: ${#files[@]} files formatted"
