#!/usr/bin/env bash
# Fails unless every DLL in the import table of each given .exe is one that
# every Windows system has (setupapi for the list of ports among them), so
# the program runs from a bare folder.
# Usage: tests/wine/check_imports.sh build-win32/hoverlink.exe [more.exe ...]
set -euo pipefail

ALLOWED='^(kernel32|user32|gdi32|msvcrt|advapi32|setupapi|shell32|winmm|ntdll|api-ms-win-crt-[a-z0-9-]+)\.dll$'

[ $# -gt 0 ] || { echo "usage: $0 program.exe..." >&2; exit 2; }
status=0
for exe in "$@"; do
  dump=$(objdump -p "$exe") || { echo "$exe: objdump cannot read it" >&2; status=1; continue; }
  dlls=$(printf '%s\n' "$dump" | sed -n 's/^[[:space:]]*DLL Name:[[:space:]]*//p')
  if [ -z "$dlls" ]; then
    echo "$exe: no import table found" >&2
    status=1
    continue
  fi
  while IFS= read -r dll; do
    if printf '%s\n' "$dll" | tr '[:upper:]' '[:lower:]' | grep -Eq "$ALLOWED"; then
      echo "$exe: $dll"
    else
      echo "$exe: $dll is not a system DLL" >&2
      status=1
    fi
  done <<< "$dlls"
done
exit $status
