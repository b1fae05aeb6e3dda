#!/usr/bin/env python3
"""Writes the Windows package managers' manifests for one release, from its
version and the SHA256SUMS beside its files (as sha256sum writes it):
  DIST/winget/hoverlink.hoverlink.yaml, .installer.yaml, .locale.en-US.yaml
    (manifest schema 1.6.0: the per-user installer, nullsoft, silent by /S)
  DIST/scoop/hoverlink.json (the 32- and 64-bit zips, hoverlink.ini kept
    across updates)
Usage: make_manifests.py --version 1.1.0 dist
The files are looked for at RELEASES, the address of the release's files."""
import argparse
import json
import os
import sys

HOME_PAGE = "https://example.org/hoverlink"
RELEASES = HOME_PAGE + "/releases/{version}/"
PUBLISHER = "hoverlink developers"
IDENTIFIER = "hoverlink.hoverlink"
LOCALE = "en-US"
WINGET_SCHEMA = "1.6.0"
INSTALLER = "hoverlink-setup.exe"
ZIPS = {"32bit": "hoverlink-win32.zip", "64bit": "hoverlink-win64.zip"}
SHORT_DESCRIPTION = "The mouse pointer over a square, sent to an Arduino board as High and Low"
DESCRIPTION = ("hoverlink opens a small window with one square. While the pointer is inside "
               "it the square is green and the board on the serial (COM) port has been sent "
               "High; outside, it is dark grey and the board has been sent Low. The port and "
               "speed come from a one-line hoverlink.ini.")


def read_sums(path):
    """{file name: SHA-256 in hex} from a SHA256SUMS file."""
    sums = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.strip():
                digest, name = line.rstrip("\n").split(None, 1)
                sums[name.lstrip("*")] = digest.lower()
    return sums


def yaml_text(mapping, indent=""):
    """Block YAML for nested dicts, lists and scalars; every string in
    double quotes (JSON's escapes are YAML's)."""
    lines = []
    for key, value in mapping.items():
        if isinstance(value, dict):
            lines.append(f"{indent}{key}:")
            lines.append(yaml_text(value, indent + "  "))
        elif isinstance(value, list):
            lines.append(f"{indent}{key}:")
            for item in value:
                if isinstance(item, dict):
                    nested = yaml_text(item, indent + "    ")
                    lines.append(f"{indent}  - " + nested[len(indent) + 4:])
                else:
                    lines.append(f"{indent}  - {json.dumps(item)}")
        else:
            lines.append(f"{indent}{key}: {json.dumps(value)}")
    return "\n".join(lines)


def winget_manifests(version, sums):
    """{file name: manifest dict} for winget's multi-file manifest."""
    common = {"PackageIdentifier": IDENTIFIER, "PackageVersion": version}
    releases = RELEASES.format(version=version)
    return {
        f"{IDENTIFIER}.yaml": {
            **common, "DefaultLocale": LOCALE,
            "ManifestType": "version", "ManifestVersion": WINGET_SCHEMA,
        },
        f"{IDENTIFIER}.installer.yaml": {
            **common,
            "InstallerType": "nullsoft",
            "Scope": "user",
            "InstallModes": ["interactive", "silent", "silentWithProgress"],
            "InstallerSwitches": {"Silent": "/S", "SilentWithProgress": "/S"},
            "UpgradeBehavior": "install",
            # The installer's Uninstall key, by which winget finds it installed.
            "ProductCode": "hoverlink",
            "Installers": [{
                "Architecture": "x86",  # 64-bit Windows runs it as it is
                "InstallerUrl": releases + INSTALLER,
                "InstallerSha256": sums[INSTALLER].upper(),
            }],
            "ManifestType": "installer", "ManifestVersion": WINGET_SCHEMA,
        },
        f"{IDENTIFIER}.locale.{LOCALE}.yaml": {
            **common, "PackageLocale": LOCALE,
            "Publisher": PUBLISHER, "PackageName": "hoverlink", "PackageUrl": HOME_PAGE,
            "License": "MIT", "Copyright": f"Copyright (c) 2026-2027 {PUBLISHER}",
            "ShortDescription": SHORT_DESCRIPTION, "Description": DESCRIPTION,
            "Tags": ["arduino", "serial", "com-port", "mouse"],
            "ManifestType": "defaultLocale", "ManifestVersion": WINGET_SCHEMA,
        },
    }


def scoop_manifest(version, sums):
    releases = RELEASES.format(version=version)
    return {
        "version": version,
        "description": SHORT_DESCRIPTION,
        "homepage": HOME_PAGE,
        "license": "MIT",
        "architecture": {arch: {"url": releases + name, "hash": sums[name]}
                         for arch, name in ZIPS.items()},
        "extract_dir": "hoverlink",
        "bin": "hoverlink.exe",
        "shortcuts": [["hoverlink.exe", "hoverlink"]],
        # The user's port and speed, kept when an update replaces the folder.
        "persist": "hoverlink.ini",
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--version", required=True)
    parser.add_argument("dist", help="the folder of the release files and their SHA256SUMS")
    args = parser.parse_args()
    sums = read_sums(os.path.join(args.dist, "SHA256SUMS"))
    missing = [name for name in (INSTALLER, *ZIPS.values()) if name not in sums]
    if missing:
        sys.exit(f"{args.dist}/SHA256SUMS has no sum for {', '.join(missing)}")
    head = f"# Made by make_manifests.py for hoverlink {args.version}.\n"
    os.makedirs(os.path.join(args.dist, "winget"), exist_ok=True)
    for name, manifest in winget_manifests(args.version, sums).items():
        with open(os.path.join(args.dist, "winget", name), "w", encoding="utf-8") as f:
            f.write(f"{head}# yaml-language-server: $schema=https://aka.ms/winget-manifest."
                    f"{manifest['ManifestType']}.{WINGET_SCHEMA}.schema.json\n")
            f.write(yaml_text(manifest) + "\n")
    os.makedirs(os.path.join(args.dist, "scoop"), exist_ok=True)
    with open(os.path.join(args.dist, "scoop", "hoverlink.json"), "w", encoding="utf-8") as f:
        json.dump(scoop_manifest(args.version, sums), f, indent=4)
        f.write("\n")
    print(os.path.join(args.dist, "winget"), os.path.join(args.dist, "scoop", "hoverlink.json"))


if __name__ == "__main__":
    main()
