"""Checks a built hoverlink .deb: the files it must hold, what each says,
and lintian. Exits 1 naming each fault.
    python3 packaging/deb/check_deb.py dist/hoverlink_1.1.0_amd64.deb"""
import gzip
import os
import re
import struct
import subprocess
import sys
import tempfile
import zlib

# The tests' harness, for the window's icon as it should look.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests"))
from harness.icons import WINDOW_ICON_64, pixel_rows  # noqa: E402

ICON_SIDES = (16, 22, 24, 32, 48, 64, 128, 256)
# Known boards, as the rule must name them: an exact id, one of a vendor
# whose products all count, and a chip whose ids have letters.
# Each also gives its tty, and only that, to the user at the seat.
RULE_LINES = (
    'ATTRS{idVendor}=="2341", ATTRS{idProduct}=="0043", ENV{ID_MM_DEVICE_IGNORE}="1"',
    'SUBSYSTEM=="tty", ATTRS{idVendor}=="2341", ATTRS{idProduct}=="0043", TAG+="uaccess"',
    'ATTRS{idVendor}=="2e8a", ENV{ID_MM_DEVICE_IGNORE}="1"',
    'SUBSYSTEM=="tty", ATTRS{idVendor}=="2e8a", TAG+="uaccess"',
    'ATTRS{idVendor}=="10c4", ATTRS{idProduct}=="ea60", ENV{ID_MM_DEVICE_IGNORE}="1"',
    'SUBSYSTEM=="tty", ATTRS{idVendor}=="10c4", ATTRS{idProduct}=="ea60", TAG+="uaccess"',
)
# The Debian architectures of the ELF machine codes the program is built for.
ELF_MACHINES = {3: "i386", 40: "armhf", 62: "amd64", 183: "arm64"}
faults = []


def check(ok, fault):
    if not ok:
        faults.append(fault)


BLACK, WHITE, GREEN = b"\0\0\0\xff", b"\xff\xff\xff\xff", b"\x00\x80\x00\xff"
# The 256-pixel icon's three colours with a palette: 2 bits a pixel, stored.
ICON_256_MOST_BYTES = 20_000


def png_pixels(data):
    """(width, height, rows of RGBA bytes) of an 8-bit RGBA PNG or one with a
    palette of 1 to 8 bits a pixel, each chunk's CRC checked; rows must be
    unfiltered or Sub/Up/... are refused."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "no PNG signature"
    at, idat, header, palette, alphas = 8, b"", None, None, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        crc, = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        assert zlib.crc32(kind + body) == crc, f"bad CRC in {kind}"
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = [body[i:i + 3] for i in range(0, len(body), 3)]
        elif kind == b"tRNS":
            alphas = body
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, color, *_ = header
    assert (depth, color) == (8, 6) or (color == 3 and depth in (1, 2, 4, 8) and palette), \
        f"neither 8-bit RGBA nor a palette (depth {depth}, colour type {color})"
    raw = zlib.decompress(idat)
    stride = 1 + (4 * width if color == 6 else (width * depth + 7) // 8)
    assert len(raw) == stride * height, "image data of the wrong size"
    rows = [raw[y * stride:(y + 1) * stride] for y in range(height)]
    assert all(row[0] == 0 for row in rows), "a filtered row"
    if color == 6:
        return width, height, [row[1:] for row in rows]
    colours = [entry + (alphas[i:i + 1] or b"\xff") for i, entry in enumerate(palette)]
    per_byte = 8 // depth
    decoded = []
    for row in rows:
        indices = [(row[1 + x // per_byte] >> (8 - depth * (x % per_byte + 1))) & ((1 << depth) - 1)
                   for x in range(width)]
        assert max(indices) < len(colours), "an index past the palette"
        decoded.append(b"".join(colours[i] for i in indices))
    return width, height, decoded


def licence_terms():
    """The terms in the source's LICENSE: its paragraphs after the title and
    the copyright line, each a list of its lines."""
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "..", "..", "LICENSE")) as f:
        paragraphs = f.read().strip().split("\n\n")
    return [paragraph.splitlines() for paragraph in paragraphs[2:]]


def copyright_licence(text):
    """The stand-alone License: Expat paragraph of a DEP-5 copyright file, as
    LICENSE's paragraphs; None without one, or when a Files paragraph names
    another licence."""
    if re.search(r"^License: (?!Expat$)", text, re.MULTILINE):
        return None
    for stanza in text.split("\n\n"):
        lines = stanza.splitlines()
        if lines and lines[0] == "License: Expat" and len(lines) > 1:
            body = "\n".join(line[1:] for line in lines[1:])
            return [paragraph.splitlines() for paragraph in body.split("\n.\n")]
    return None


def main():
    deb = sys.argv[1]
    root = tempfile.mkdtemp(prefix="hoverlink-deb-")
    subprocess.run(["dpkg-deb", "-x", deb, root], check=True)
    control = subprocess.run(["dpkg-deb", "-f", deb], check=True, stdout=subprocess.PIPE,
                             text=True).stdout
    listing = subprocess.run(["dpkg-deb", "-c", deb], check=True, stdout=subprocess.PIPE,
                             text=True).stdout
    version = re.search(r"^Version: (\S+)", control, re.MULTILINE).group(1)

    def read(path):
        with open(os.path.join(root, path), "rb") as f:
            data = f.read()
        return gzip.decompress(data) if path.endswith(".gz") else data

    # The program is built for the package's architecture, which the file's
    # name ends with (a cross build's as much as this machine's).
    arch = re.search(r"^Architecture: (\S+)", control, re.MULTILINE).group(1)
    program = read("usr/bin/hoverlink")
    machine = struct.unpack("<H", program[18:20])[0] if program[:4] == b"\x7fELF" else None
    check(ELF_MACHINES.get(machine) == arch,
          f"Architecture: {arch}, but /usr/bin/hoverlink is for ELF machine {machine}")
    check(not os.path.basename(deb).startswith("hoverlink_") or deb.endswith(f"_{arch}.deb"),
          f"the file's name does not end with _{arch}.deb")

    depends = re.search(r"^Depends: (.*)$", control, re.MULTILINE)
    check(depends and re.search(r"\blibsdl2-2\.0-0 \(>=", depends.group(1))
          and re.search(r"\blibc6 \(>=", depends.group(1)),
          f"Depends names no versioned SDL2 and libc: {depends and depends.group(1)}")
    check("root/root" in listing and not re.search(r" (?!root/root)\S+/\S+ ", listing),
          "files not owned by root")
    check(re.search(r"^-rwxr-xr-x root/root .* \./usr/bin/hoverlink$", listing, re.MULTILINE),
          "no /usr/bin/hoverlink, mode 755")

    desktop = read("usr/share/applications/hoverlink.desktop").decode()
    for entry in ("Exec=hoverlink", "Icon=hoverlink", "Terminal=false",
                  "Categories=Development;Electronics;", "StartupWMClass=hoverlink"):
        check(re.search(f"^{re.escape(entry)}$", desktop, re.MULTILINE), f"desktop entry: no {entry}")
    check(re.search(r"^Name=\S", desktop, re.MULTILINE) and
          re.search(r"^Comment=\S", desktop, re.MULTILINE), "desktop entry: no Name or Comment")
    validate = subprocess.run(["desktop-file-validate",
                               os.path.join(root, "usr/share/applications/hoverlink.desktop")],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    check(validate.returncode == 0 and not validate.stdout.strip(),
          f"desktop-file-validate: {validate.stdout}")

    for side in ICON_SIDES:
        path = f"usr/share/icons/hicolor/{side}x{side}/apps/hoverlink.png"
        try:
            width, height, rows = png_pixels(read(path))
        except (OSError, AssertionError, zlib.error) as error:
            faults.append(f"{path}: {error}")
            continue
        check((width, height) == (side, side), f"{path} is {width}x{height}")
        middle = rows[side // 2][4 * (side // 2):4 * (side // 2) + 4]
        check(rows[0][:4] == BLACK and middle == GREEN,
              f"{path}: not the green square on black ({rows[0][:4]}, {middle})")
        pixels = {row[i:i + 4] for row in rows for i in range(0, len(row), 4)}
        check(pixels == {BLACK, WHITE, GREEN}, f"{path}: colours other than the square's")
        if side == 64:
            argb = [[int.from_bytes(row[i + 3:i + 4] + row[i:i + 3], "big")
                     for i in range(0, len(row), 4)] for row in rows]
            check(argb == pixel_rows(WINDOW_ICON_64),
                  f"{path}: not the window's icon, the square from 14 to 50 of 64")
        if side == 256:
            size = len(read(path))
            check(size <= ICON_256_MOST_BYTES,
                  f"{path} takes {size} bytes: more than {ICON_256_MOST_BYTES}")

    rule = read("lib/udev/rules.d/70-hoverlink.rules").decode()
    for line in RULE_LINES:
        check(line in rule.splitlines(), f"udev rule: no line {line}")
    for line in rule.splitlines():
        if line.startswith("#") or not line.strip():
            continue
        # Matches (==, !=) and the two assignments: nothing else may be set,
        # neither a mode nor a group, and the tag only on a tty.
        assigned = re.findall(r'([A-Z_]+(?:\{[^}]*\})?)\s*(?<![=!])([:+]?=)(?!=)("[^"]*")?', line)
        check(all(a in (("ENV{ID_MM_DEVICE_IGNORE}", "=", '"1"'), ("TAG", "+=", '"uaccess"'))
                  or a[0] in ("GOTO", "LABEL") for a in assigned),
              f"udev rule sets more than ID_MM_DEVICE_IGNORE and uaccess: {line}")
        check("TAG" not in line or line.startswith('SUBSYSTEM=="tty", '),
              f"udev rule gives more than a tty to the seat: {line}")

    # The same boards as the rule's, as AppStream modaliases.
    metainfo = read("usr/share/metainfo/hoverlink.metainfo.xml").decode()
    for alias in ("usb:v2341p0043d*", "usb:v2E8Ap*", "usb:v10C4pEA60d*"):
        check(f"<modalias>{alias}</modalias>" in metainfo, f"metainfo: no modalias {alias}")
    check("<launchable type=\"desktop-id\">hoverlink.desktop</launchable>" in metainfo,
          "metainfo: no launchable menu entry")

    man = read("usr/share/man/man1/hoverlink.1.gz").decode()
    for section in ("OPTIONS", "FILES", "PORT NAMES", "WHAT THE BOARD SAYS BACK", "EXIT STATUS",
                    "EXAMPLES"):
        check(f".SH {section}" in man, f"man page: no section {section}")
    check("~/.config/hoverlink/hoverlink.ini" in man, "man page: no user's file")
    warnings = subprocess.run(
        ["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z",
         os.path.join(root, "usr/share/man/man1/hoverlink.1.gz")],
        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
        env=dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80"))
    check(not warnings.stderr.strip(), f"man page warnings: {warnings.stderr}")

    doc = "usr/share/doc/hoverlink/"
    check(read(doc + "copyright").startswith(
        b"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"),
        "copyright not in the machine-readable format")
    check(copyright_licence(read(doc + "copyright").decode()) == licence_terms(),
          "copyright: no License: Expat paragraph with LICENSE's terms")
    check(read(doc + "changelog.gz").startswith(f"hoverlink ({version}) ".encode()),
          "changelog.gz does not begin with this version")
    check(read(doc + "README.md.gz").startswith(b"# hoverlink"), "no README")

    lintian = subprocess.run(["lintian", "--fail-on", "error,warning", deb],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    said = "".join(line for line in lintian.stdout.splitlines(True)
                   if "root privileges" not in line)
    check(lintian.returncode == 0, f"lintian:\n{said}")
    subprocess.run(["rm", "-rf", root], check=True)
    for fault in faults:
        print(f"{deb}: {fault}", file=sys.stderr)
    if faults:
        sys.exit(1)
    print(f"{deb}: contents as they should be; lintian: {said.strip() or 'nothing to say'}")


main()
