#!/usr/bin/env bash
# Packs a build into an archive for users: one folder "hoverlink" holding the
# program, a sample hoverlink.ini and README.txt from packaging/<system>/,
# and the licence. Windows gets a zip of hoverlink.exe with LICENSE.txt and
# THIRD-PARTY-NOTICES.txt (what is linked into the exe), Linux a tar.gz of
# hoverlink with LICENSE; "deb" packs the Linux build as a Debian package
# (packaging/deb/ says what it holds), "windows-installer" the 32-bit
# Windows build as a per-user installer (packaging/windows/hoverlink.nsi).
# Usage: packaging/make_archive.sh windows build-win32 dist/hoverlink-win32.zip
#        packaging/make_archive.sh windows-installer build-win32 dist/hoverlink-setup.exe
#        packaging/make_archive.sh linux build dist/hoverlink-linux-x86_64.tar.gz
#        packaging/make_archive.sh deb build dist/hoverlink_1.1.0_amd64.deb
set -euo pipefail

[ $# -eq 3 ] || { echo "usage: $0 windows|windows-installer|linux|deb <build-dir> <out>" >&2; exit 2; }
system=$1
build_dir=$2
out=$3
here=$(cd "$(dirname "$0")" && pwd)
case $system in
  deb) exec bash "$here/deb/make_deb.sh" "$build_dir" "$out" ;;
  windows-installer) exec bash "$here/windows/make_installer.sh" "$build_dir" "$out" ;;
esac
case $system in
  windows) program=hoverlink.exe ;;
  linux) program=hoverlink ;;
  *) echo "$0: no such system: $system" >&2; exit 2 ;;
esac
[ -f "$build_dir/$program" ] || { echo "$build_dir/$program not found: build it first" >&2; exit 1; }

staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
mkdir "$staging/hoverlink"
cp "$build_dir/$program" "$here/$system/hoverlink.ini" "$here/$system/README.txt" "$staging/hoverlink/"
if [ "$system" = windows ]; then
  # Named and ended for Notepad, as the installer's copy is.
  sed 's/\r*$/\r/' "$here/../LICENSE" >"$staging/hoverlink/LICENSE.txt"
  cp "$here/windows/THIRD-PARTY-NOTICES.txt" "$staging/hoverlink/"
else
  cp "$here/../LICENSE" "$staging/hoverlink/"
fi
# The Windows release is stripped when it is linked; the Linux one here.
[ "$system" = windows ] || strip "$staging/hoverlink/$program"

# Python's zipfile and tarfile, so that packing needs nothing beyond the
# build's own tools.
rm -f "$out"
python3 - "$staging" "$out" <<'PY'
import os, sys, tarfile, zipfile
staging, out = sys.argv[1:]
names = sorted(os.listdir(os.path.join(staging, "hoverlink")))
if out.endswith(".zip"):
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
        for name in names:
            archive.write(os.path.join(staging, "hoverlink", name), "hoverlink/" + name)
else:
    with tarfile.open(out, "w:gz") as archive:
        for name in names:
            archive.add(os.path.join(staging, "hoverlink", name), "hoverlink/" + name)
PY
echo "$out"
