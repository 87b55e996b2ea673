#!/usr/bin/env bash
# Checks that every tracked C++ file is laid out as .clang-format says:
# lists each file that is not, with the number of its lines that would
# change, and exits 1. With --fix, formats those files in place instead.
# CLANG_FORMAT names the program (default clang-format-14, else
# clang-format); other versions may lay out some lines differently.
set -euo pipefail
cd "$(dirname "$0")/.."

fix=0
case "${1:-}" in
  --fix) fix=1 ;;
  "") ;;
  *) echo "usage: $0 [--fix]" >&2; exit 2 ;;
esac

clang_format="${CLANG_FORMAT:-}"
if [ -z "$clang_format" ]; then
  if command -v clang-format-14 >/dev/null; then clang_format=clang-format-14; else clang_format=clang-format; fi
fi
command -v "$clang_format" >/dev/null || { echo "format check: $clang_format not found" >&2; exit 2; }

formatted="$(mktemp)"
trap 'rm -f "$formatted"' EXIT
bad_files=0
bad_lines=0
while IFS= read -r -d '' file; do
  "$clang_format" --style=file "$file" >"$formatted"
  cmp -s -- "$file" "$formatted" && continue
  bad_files=$((bad_files + 1))
  if [ "$fix" -eq 1 ]; then
    cp -- "$formatted" "$file"
    echo "formatted $file"
  else
    # Lines of the file that the layout does not keep as they are.
    changed="$(diff -- "$file" "$formatted" | grep -c '^<' || true)"
    bad_lines=$((bad_lines + changed))
    echo "$file: $changed lines"
  fi
done < <(git ls-files -z -- '*.cpp' '*.h')

if [ "$fix" -eq 1 ]; then
  echo "format check: $bad_files files formatted"
elif [ "$bad_files" -ne 0 ]; then
  echo "format check: $bad_files files, $bad_lines lines differ from .clang-format (run $0 --fix)"
  exit 1
else
  echo "format check: every file as .clang-format says"
fi
