"""The winget and scoop manifests made from a release's SHA256SUMS: the
fields their schemas require, and the installer and zips by their sums."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import yaml

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
MAKE_MANIFESTS = os.path.join(SOURCE, "packaging", "windows", "make_manifests.py")

# The "required" lists of the winget manifest schemas 1.6.0
# (manifest.<type>.1.6.0.json), and of one entry of Installers.
WINGET_REQUIRED = {
    "version": ["PackageIdentifier", "PackageVersion", "DefaultLocale", "ManifestType",
                "ManifestVersion"],
    "installer": ["PackageIdentifier", "PackageVersion", "Installers", "ManifestType",
                  "ManifestVersion"],
    "defaultLocale": ["PackageIdentifier", "PackageVersion", "PackageLocale", "Publisher",
                      "PackageName", "License", "ShortDescription", "ManifestType",
                      "ManifestVersion"],
}
WINGET_INSTALLER_REQUIRED = ["Architecture", "InstallerUrl", "InstallerSha256"]
# scoop's schema.json: its "required" list, and the only keys it allows
# (additionalProperties is false) at the top and for one architecture.
SCOOP_REQUIRED = ["version", "homepage", "license"]
SCOOP_KEYS = {"$schema", "_comment", "##", "architecture", "autoupdate", "bin", "persist",
              "checkver", "cookie", "depends", "description", "env_add_path", "env_set",
              "extract_dir", "extract_to", "hash", "homepage", "innosetup", "installer",
              "license", "notes", "post_install", "post_uninstall", "pre_install",
              "pre_uninstall", "psmodule", "shortcuts", "suggest", "uninstaller", "url",
              "version"}
SCOOP_ARCHITECTURE_KEYS = {"bin", "checkver", "extract_dir", "hash", "installer", "msi",
                           "post_install", "pre_install", "shortcuts", "uninstaller", "url"}

VERSION = "2.3.4"
# The SHA-256 sums of "installer", "zip32" and "zip64" as sha256sum gives them.
SUMS = {
    "hoverlink-setup.exe": "9c0d294c05fc1d88d698034609bb81c0c69196327594e4c69d2915c80fd9850c",
    "hoverlink-win32.zip": "f9c3c5ed5a2994df934e7da0c3db44aeaccaad47b7be282e76738f9afce96775",
    "hoverlink-win64.zip": "b9d239b6fd6838f6447ac2c4490079a31bd8e8f5f3b6f15d0c40b920150eb0ab",
}


def sums_file(entries):
    return "".join(f"{digest}  {name}\n" for name, digest in entries.items())


class Manifests(unittest.TestCase):
    def make(self, sums_text):
        """The manifests for VERSION from sums_text, or the failed run."""
        dist = tempfile.mkdtemp(prefix="hoverlink-dist-")
        self.addCleanup(shutil.rmtree, dist, True)
        with open(os.path.join(dist, "SHA256SUMS"), "w") as f:
            f.write(sums_text)
        run = subprocess.run([sys.executable, MAKE_MANIFESTS, "--version", VERSION, dist],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        return dist, run

    def test_the_winget_set_has_what_its_schemas_require(self):
        dist, run = self.make(sums_file(SUMS) + "0123abcd  hoverlink-linux-x86_64.tar.gz\n")
        self.assertEqual(run.returncode, 0, run.stderr)
        folder = os.path.join(dist, "winget")
        files = {"version": "hoverlink.hoverlink.yaml",
                 "installer": "hoverlink.hoverlink.installer.yaml",
                 "defaultLocale": "hoverlink.hoverlink.locale.en-US.yaml"}
        self.assertEqual(sorted(os.listdir(folder)), sorted(files.values()))
        manifests = {}
        for kind, name in files.items():
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                manifest = yaml.safe_load(f)
            manifests[kind] = manifest
            with self.subTest(manifest=name):
                for field in WINGET_REQUIRED[kind]:
                    self.assertIn(field, manifest)
                self.assertEqual(manifest["ManifestType"], kind)
                self.assertEqual(manifest["ManifestVersion"], "1.6.0")
                self.assertEqual(manifest["PackageIdentifier"], "hoverlink.hoverlink")
                self.assertEqual(manifest["PackageVersion"], VERSION)
        self.assertEqual(manifests["version"]["DefaultLocale"],
                         manifests["defaultLocale"]["PackageLocale"])
        self.assertEqual(manifests["defaultLocale"]["License"], "MIT")

        installer = manifests["installer"]
        self.assertEqual(installer["InstallerType"], "nullsoft")
        self.assertEqual(installer["Scope"], "user")
        self.assertEqual(installer["InstallerSwitches"], {"Silent": "/S", "SilentWithProgress": "/S"})
        self.assertEqual(installer["ProductCode"], "hoverlink", "the installer's Uninstall key")
        self.assertEqual(len(installer["Installers"]), 1)
        entry = installer["Installers"][0]
        for field in WINGET_INSTALLER_REQUIRED:
            self.assertIn(field, entry)
        self.assertEqual(entry["Architecture"], "x86")
        self.assertEqual(entry["InstallerSha256"], SUMS["hoverlink-setup.exe"].upper())
        self.assertTrue(entry["InstallerUrl"].startswith("https://"))
        self.assertTrue(entry["InstallerUrl"].endswith(f"/{VERSION}/hoverlink-setup.exe"))

    def test_the_scoop_manifest_has_what_its_schema_requires_and_no_more(self):
        dist, run = self.make(sums_file(SUMS))
        self.assertEqual(run.returncode, 0, run.stderr)
        with open(os.path.join(dist, "scoop", "hoverlink.json"), encoding="utf-8") as f:
            manifest = json.load(f)
        for field in SCOOP_REQUIRED:
            self.assertIn(field, manifest)
        self.assertLessEqual(set(manifest), SCOOP_KEYS)
        self.assertEqual(manifest["version"], VERSION)
        self.assertEqual(manifest["license"], "MIT")
        self.assertEqual(sorted(manifest["architecture"]), ["32bit", "64bit"])
        for arch, name in [("32bit", "hoverlink-win32.zip"), ("64bit", "hoverlink-win64.zip")]:
            with self.subTest(arch=arch):
                entry = manifest["architecture"][arch]
                self.assertLessEqual(set(entry), SCOOP_ARCHITECTURE_KEYS)
                self.assertEqual(entry["hash"], SUMS[name])
                self.assertTrue(entry["url"].endswith(f"/{VERSION}/{name}"))
        # The zip's one folder, the program in it, and the user's file kept.
        self.assertEqual(manifest["extract_dir"], "hoverlink")
        self.assertEqual(manifest["bin"], "hoverlink.exe")
        self.assertEqual(manifest["persist"], "hoverlink.ini")

    def test_sums_written_with_a_star_for_binary_mode_count_the_same(self):
        dist, run = self.make("".join(f"{digest} *{name}\n" for name, digest in SUMS.items()))
        self.assertEqual(run.returncode, 0, run.stderr)
        with open(os.path.join(dist, "scoop", "hoverlink.json"), encoding="utf-8") as f:
            self.assertEqual(json.load(f)["architecture"]["64bit"]["hash"],
                             SUMS["hoverlink-win64.zip"])

    def test_a_release_file_without_a_sum_makes_no_manifest(self):
        sums = dict(SUMS)
        del sums["hoverlink-win64.zip"]
        dist, run = self.make(sums_file(sums))
        self.assertNotEqual(run.returncode, 0)
        self.assertIn(b"hoverlink-win64.zip", run.stderr)
        self.assertFalse(os.path.exists(os.path.join(dist, "winget")))
        self.assertFalse(os.path.exists(os.path.join(dist, "scoop")))


if __name__ == "__main__":
    unittest.main()
