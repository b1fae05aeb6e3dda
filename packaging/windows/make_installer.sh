#!/usr/bin/env bash
# Builds the per-user installer (hoverlink.nsi says what it does) from a
# 32-bit Windows build with Debian's makensis; the one installer serves
# 32- and 64-bit Windows. The version is the build's, as CMakeLists.txt
# gives it, and the icon the one the build drew for hoverlink.exe. Run
# through make_archive.sh:
#   packaging/make_archive.sh windows-installer build-win32 dist/hoverlink-setup.exe
set -euo pipefail

[ $# -eq 2 ] || { echo "usage: $0 <build-dir> <out.exe>" >&2; exit 2; }
build_dir=$(cd "$1" && pwd)
# makensis runs in the script's folder: the paths it is given are absolute.
mkdir -p "$(dirname "$2")"
out=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
here=$(cd "$(dirname "$0")" && pwd)
for built in hoverlink.exe app/hoverlink.ico CMakeCache.txt; do
  [ -f "$build_dir/$built" ] || { echo "$build_dir/$built not found: build it first" >&2; exit 1; }
done
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
[ -n "$version" ] || { echo "$build_dir/CMakeCache.txt gives no version" >&2; exit 1; }
# A 64-bit exe would install on 32-bit Windows too, and not start there.
objdump -f "$build_dir/hoverlink.exe" | grep -q 'file format pei-i386' ||
  { echo "$build_dir/hoverlink.exe is not a 32-bit Windows build" >&2; exit 1; }
command -v makensis >/dev/null || { echo "$0: makensis not found (Debian's nsis)" >&2; exit 1; }

staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
# The licence as Notepad reads it, as in the zip.
sed 's/\r*$/\r/' "$here/../../LICENSE" >"$staging/LICENSE.txt"

makensis -V2 -WX -INPUTCHARSET UTF8 \
  "-DVERSION=$version" "-DPROGRAM=$build_dir/hoverlink.exe" \
  "-DLICENSE_FILE=$staging/LICENSE.txt" "-DNOTICES_FILE=$here/THIRD-PARTY-NOTICES.txt" \
  "-DICON_FILE=$build_dir/app/hoverlink.ico" "-DOUT_FILE=$out" "$here/hoverlink.nsi" >&2
echo "$out"
