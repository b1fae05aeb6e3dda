#!/usr/bin/env bash
# Packs a Windows build into a zip for users: one folder "hoverlink" holding
# hoverlink.exe, a sample hoverlink.ini and README.txt.
# Usage: packaging/windows/make_zip.sh build-win32 hoverlink-win32.zip
set -euo pipefail

[ $# -eq 2 ] || { echo "usage: $0 <build-dir> <out.zip>" >&2; exit 2; }
build_dir=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)
exe="$build_dir/hoverlink.exe"
[ -f "$exe" ] || { echo "$exe not found: build it first" >&2; exit 1; }

staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
mkdir "$staging/hoverlink"
cp "$exe" "$here/hoverlink.ini" "$here/README.txt" "$staging/hoverlink/"

# Python's zipfile, so that packing needs nothing beyond the build's own tools.
rm -f "$out"
python3 - "$staging" "$out" <<'PY'
import os, sys, zipfile
staging, out = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
    for name in ("hoverlink.exe", "hoverlink.ini", "README.txt"):
        archive.write(os.path.join(staging, "hoverlink", name), "hoverlink/" + name)
PY
echo "$out"
