#!/usr/bin/env bash
# Formats the C and C++ sources with .clang-format, in place. With --check it
# changes nothing: it names the files that are not formatted and fails.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -d '' sources < <(find app bench platform serial tests \
  \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print0 | sort -z)

if [ "${1:-}" != --check ]; then
  clang-format -i --style=file "${sources[@]}"
  exit 0
fi
# One run over every file; it names each place that would change.
if report=$(clang-format --dry-run --Werror --style=file "${sources[@]}" 2>&1); then
  exit 0
fi
echo "Not formatted as .clang-format says ($(clang-format --version)):" >&2
grep -o '^[^:]*:[0-9]*:[0-9]*: error' <<<"$report" | cut -d: -f1 | uniq | sed 's/^/  /' >&2 ||
  echo "$report" >&2
echo "Fix them with: bash scripts/format.sh" >&2
exit 1
