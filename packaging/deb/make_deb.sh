#!/usr/bin/env bash
# Packs a Linux release build as a Debian package, with dpkg-deb alone:
#   /usr/bin/hoverlink, stripped as Debian strips programs
#   /usr/share/applications/hoverlink.desktop, the menu entry
#   /usr/share/icons/hicolor/<side>x<side>/apps/hoverlink.png, drawn by the
#     build's tools/make_png_icons from the window's own icon
#   /usr/share/man/man1/hoverlink.1.gz
#   /usr/share/doc/hoverlink/: copyright, README.md.gz, changelog.gz (made
#     from CHANGELOG.md)
#   /lib/udev/rules.d/70-hoverlink.rules, written by the build's
#     tools/make_udev_rule from the table of known boards, and
#     /usr/share/metainfo/hoverlink.metainfo.xml, by the same with --metainfo
# Depends comes from dpkg-shlibdeps. The architecture is the build's (a
# cross build's too, build-arm64's arm64): the strip and dpkg-shlibdeps are
# that architecture's, and the tools that draw the icons and write the rule
# are the build machine's, whatever the build is for. Run through make_archive.sh:
#   packaging/make_archive.sh deb build dist/hoverlink_1.1.0_amd64.deb
#   packaging/make_archive.sh deb build-arm64 dist/hoverlink_1.1.0_arm64.deb
set -euo pipefail

[ $# -eq 2 ] || { echo "usage: $0 <build-dir> <out.deb>" >&2; exit 2; }
build_dir=$(cd "$1" && pwd)
out=$2
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
maintainer=${HOVERLINK_MAINTAINER:-hoverlink developers <hoverlink@example.org>}
for built in hoverlink tools/make_png_icons tools/make_udev_rule; do
  [ -x "$build_dir/$built" ] || { echo "$build_dir/$built not found: build it first" >&2; exit 1; }
done
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
[ -n "$version" ] || { echo "$build_dir/CMakeCache.txt gives no version" >&2; exit 1; }
# The Debian architecture the build is for, and the tools for it.
multiarch=$(sed -n 's/^HOVERLINK_MULTIARCH:INTERNAL=//p' "$build_dir/CMakeCache.txt")
arch=$(dpkg-architecture -qDEB_HOST_ARCH -t"$multiarch" 2>/dev/null) ||
  { echo "$build_dir: no Debian architecture for ${multiarch:-its build}" >&2; exit 1; }
# Their CC is the one dpkg-architecture checks against the architecture.
for_arch() { CC=$multiarch-gcc dpkg-architecture -a"$arch" -c "$@"; }

staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
root=$staging/root
umask 022
mkdir -p "$root/DEBIAN" "$root/usr/bin" "$root/usr/share/applications" \
  "$root/usr/share/man/man1" "$root/usr/share/doc/hoverlink" "$root/lib/udev/rules.d" \
  "$root/usr/share/icons/hicolor" "$root/usr/share/metainfo"

install -m 755 "$build_dir/hoverlink" "$root/usr/bin/hoverlink"
for_arch sh -c '"$DEB_HOST_GNU_TYPE-strip" "$@"' strip --remove-section=.comment \
  --remove-section=.note --strip-unneeded "$root/usr/bin/hoverlink"
install -m 644 "$here/hoverlink.desktop" "$root/usr/share/applications/"
"$build_dir/tools/make_png_icons" "$root/usr/share/icons/hicolor"
"$build_dir/tools/make_udev_rule" >"$root/lib/udev/rules.d/70-hoverlink.rules"
"$build_dir/tools/make_udev_rule" --metainfo >"$root/usr/share/metainfo/hoverlink.metainfo.xml"
sed "s/@VERSION@/$version/" "$here/hoverlink.1" | gzip -9n >"$root/usr/share/man/man1/hoverlink.1.gz"
install -m 644 "$here/copyright" "$root/usr/share/doc/hoverlink/"
gzip -9n <"$source_dir/README.md" >"$root/usr/share/doc/hoverlink/README.md.gz"
python3 "$here/debian_changelog.py" "$source_dir/CHANGELOG.md" "$maintainer" |
  gzip -9n >"$root/usr/share/doc/hoverlink/changelog.gz"
find "$root" -type d -exec chmod 755 {} +
find "$root" -type f ! -path '*/usr/bin/*' -exec chmod 644 {} +

# dpkg-shlibdeps finds the packages of the libraries the program links; it
# reads a debian/control, which needs to name the package only.
mkdir "$staging/debian"
printf 'Source: hoverlink\n\nPackage: hoverlink\nArchitecture: any\n' >"$staging/debian/control"
depends=$(cd "$staging" && for_arch dpkg-shlibdeps -O root/usr/bin/hoverlink |
  sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { echo "dpkg-shlibdeps gave no Depends" >&2; exit 1; }
rm -r "$staging/debian"

cat >"$root/DEBIAN/control" <<CONTROL
Package: hoverlink
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $(du -sk --exclude=DEBIAN "$root" | cut -f1)
Depends: $depends
Section: electronics
Priority: optional
Description: mouse pointer over a square, sent to a serial board as High and Low
 hoverlink opens a small window with one square. While the pointer is
 inside it the square is green and the board on the serial line (an
 Arduino, say) has been sent "High"; move it out and the square turns dark
 grey and the board is sent "Low". A word goes out only when that changes,
 so a sketch sees one word per crossing: a quick on-screen trigger for an
 LED, a relay or a servo.
 .
 The package holds a menu entry, a manual page, and a udev rule that has
 ModemManager leave the usual boards alone and lets the user at the seat
 open them without joining dialout. Each user writes the port and speed in
 ~/.config/hoverlink/hoverlink.ini.
CONTROL
(cd "$root" && find . -type f ! -path './DEBIAN/*' -printf '%P\0' | sort -z | xargs -0 md5sum) \
  >"$root/DEBIAN/md5sums"
chmod 644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

mkdir -p "$(dirname "$out")"
dpkg-deb --root-owner-group -Zxz --build "$root" "$out" >/dev/null
echo "$out"
