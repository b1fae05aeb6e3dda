"""The per-user installer under Wine, made from this build as a release is
(make_archive.sh windows-installer): its version information, a silent
install with its Start menu entry and Uninstall key, the program started
from that entry on COM7 with the user's own hoverlink.ini, an upgrade over
an older version in place, and the silent uninstall."""
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from harness import launcher, wine_session
from harness.program import HIGH, LOW
from harness.version_resource import version_resource
from harness.waiting import PROGRAM_ENDS, WINDOW_APPEARS, wait_for
from harness.wine_session import SCREEN_CENTRE, WineTest, tearDownModule  # noqa: F401

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.path.dirname(os.path.abspath(launcher.HOVERLINK))
UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\hoverlink"
INSTALLED = ["LICENSE.txt", "THIRD-PARTY-NOTICES.txt", "hoverlink.exe", "uninstall.exe"]
OLDER = "1.0.0"


def project_version():
    """The version CMakeLists.txt gives the program."""
    with open(os.path.join(SOURCE, "CMakeLists.txt"), encoding="utf-8") as f:
        return re.search(r"project\(hoverlink VERSION ([0-9.]+)", f.read()).group(1)


def setUpModule():
    # A shortcut made under Wine would also become a menu entry on the
    # machine's own desktop, through winemenubuilder: not in a test.
    overrides = os.environ.get("WINEDLLOVERRIDES", "")
    os.environ["WINEDLLOVERRIDES"] = (overrides + ";" if overrides else "") + "winemenubuilder.exe="
    wine_session.setUpModule()


def wine(*argv, check=True):
    return subprocess.run(["wine", *argv], env=wine_session.desktop.env, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=120, check=check)


def unix_path(windows_path):
    """The path in the prefix's drive_c (winepath's goes through dosdevices)."""
    return os.path.realpath(subprocess.run(
        ["winepath", "-u", windows_path], env=wine_session.desktop.env, stdout=subprocess.PIPE,
        stderr=subprocess.DEVNULL, check=True, timeout=60).stdout.decode().strip())


def folder_of(variable):
    """The Windows path of the folder in %variable%, e.g. APPDATA."""
    return wine("cmd", "/c", "echo", f"%{variable}%").stdout.decode().strip()


def uninstall_entry():
    """The Uninstall key's values by name (as reg prints them), or None."""
    run = wine("reg", "query", UNINSTALL_KEY, check=False)
    if run.returncode != 0:
        return None
    values = {}
    for line in run.stdout.decode().splitlines():
        fields = line.split(None, 2)
        if len(fields) >= 2 and fields[1].startswith("REG_"):
            values[fields[0]] = fields[2] if len(fields) == 3 else ""
    return values


def shortcut(path):
    """What lnkinfo reads in the .lnk at path: its fields by name."""
    text = subprocess.run(["lnkinfo", path], stdout=subprocess.PIPE, check=True,
                          timeout=60).stdout.decode()
    # Its lines read "\tLocal path\t\t\t: C:\\...".
    return {name.strip(): value.strip() for name, _, value in
            (line.partition("\t: ") for line in text.splitlines() if "\t: " in line)}


def read(path):
    with open(path, "rb") as f:
        return f.read()


def make_installer(build_dir, out):
    subprocess.run(["bash", os.path.join(SOURCE, "packaging", "make_archive.sh"),
                    "windows-installer", build_dir, out],
                   check=True, stdout=subprocess.DEVNULL, timeout=120)
    return out


class Installer(WineTest):
    @classmethod
    def setUpClass(cls):
        exe = read(launcher.HOVERLINK)
        header = int.from_bytes(exe[0x3C:0x40], "little")
        if exe[header + 4:header + 6] != b"\x4c\x01":  # IMAGE_FILE_MACHINE_I386
            raise unittest.SkipTest("the installer is made from the 32-bit build")
        cls.folder = tempfile.mkdtemp(prefix="hoverlink-installer-")
        cls.addClassCleanup(shutil.rmtree, cls.folder, True)
        cls.installer = make_installer(BUILD, os.path.join(cls.folder, "hoverlink-setup.exe"))
        # An older release: the build as CMake would give it with version
        # OLDER, its exe told apart by bytes at its end, which Windows
        # loads past.
        older_build = os.path.join(cls.folder, "older-build")
        os.makedirs(os.path.join(older_build, "app"))
        with open(os.path.join(older_build, "CMakeCache.txt"), "w") as f:
            f.write(f"CMAKE_PROJECT_VERSION:STATIC={OLDER}\n")
        cls.older_exe = exe + b"older release"
        with open(os.path.join(older_build, "hoverlink.exe"), "wb") as f:
            f.write(cls.older_exe)
        shutil.copy(os.path.join(BUILD, "app", "hoverlink.ico"), os.path.join(older_build, "app"))
        cls.older_installer = make_installer(older_build,
                                             os.path.join(cls.folder, "hoverlink-older-setup.exe"))

    def setUp(self):
        super().setUp()
        self.local = folder_of("LOCALAPPDATA")
        self.appdata = folder_of("APPDATA")
        self.programs = unix_path(self.local + r"\Programs\hoverlink")
        self.menu_entry = unix_path(self.appdata + r"\Microsoft\Windows\Start Menu\Programs"
                                    r"\hoverlink.lnk")
        self.user_config = unix_path(self.appdata + r"\hoverlink")
        self.users = unix_path(r"C:\users")
        self.assertIsNone(uninstall_entry(), "installed before the test")
        self.addCleanup(self.remove_leftovers)

    def remove_leftovers(self):
        wine("reg", "delete", UNINSTALL_KEY, "/f", check=False)
        for path in (self.programs, self.user_config, self.other_place()):
            shutil.rmtree(path, ignore_errors=True)
        if os.path.exists(self.menu_entry):
            os.remove(self.menu_entry)

    def other_place(self):
        return unix_path(r"C:\hoverlink")

    def install(self, installer, *switches):
        run = wine(installer, "/S", *switches, check=False)
        self.assertEqual(run.returncode, 0, run.stderr.decode(errors="replace"))

    def uninstall_quietly(self):
        """Runs the Uninstall key's QuietUninstallString, as Settings or
        winget would, and waits for the uninstaller (which hands itself to
        a copy in %TEMP%) to take the key away."""
        command = uninstall_entry()["QuietUninstallString"]
        program, switches = re.fullmatch(r'"([^"]+)"\s*(.*)', command).groups()
        wine(program, *switches.split())
        self.assertTrue(wait_for(lambda: uninstall_entry() is None, 60),
                        "the Uninstall key is still there a minute on")

    def hoverlink_names(self):
        """Every file and folder named hoverlink-something in the users' folders."""
        found = []
        for folder, folders, files in os.walk(self.users):
            found += [os.path.relpath(os.path.join(folder, name), self.users)
                      for name in folders + files if "hoverlink" in name.lower()]
        return sorted(found)

    def test_the_installer_carries_the_programs_version(self):
        version = project_version()
        found = version_resource(self.installer)
        self.assertEqual(found.get("ProductVersion#"), version + ".0")
        self.assertEqual(found.get("FileVersion#"), version + ".0")
        self.assertEqual(found.get("ProductVersion"), version)
        self.assertEqual(found.get("ProductName"), "hoverlink")
        self.assertEqual(found.get("CompanyName"), "hoverlink developers")

    def test_installed_silently_it_runs_from_the_start_menu_and_goes_leaving_the_users_file(self):
        version = project_version()
        exe = self.local + r"\Programs\hoverlink\hoverlink.exe"
        uninstaller = self.local + r"\Programs\hoverlink\uninstall.exe"
        self.install(self.installer)

        self.assertEqual(sorted(os.listdir(self.programs)), INSTALLED)
        self.assertEqual(read(os.path.join(self.programs, "hoverlink.exe")),
                         read(launcher.HOVERLINK))
        self.assertEqual(read(os.path.join(self.programs, "THIRD-PARTY-NOTICES.txt")),
                         read(os.path.join(SOURCE, "packaging", "windows",
                                           "THIRD-PARTY-NOTICES.txt")))
        self.assertEqual(read(os.path.join(self.programs, "LICENSE.txt")),
                         read(os.path.join(SOURCE, "LICENSE")).replace(b"\n", b"\r\n"))

        link = shortcut(self.menu_entry)
        self.assertEqual(link.get("Local path"), exe)
        self.assertEqual(link.get("Working directory"), self.local + r"\Programs\hoverlink")
        self.assertEqual((link.get("Icon location"), link.get("Icon index")), (exe, "0"))

        entry = uninstall_entry()
        self.assertEqual({name: entry.get(name) for name in (
            "DisplayName", "DisplayVersion", "Publisher", "DisplayIcon", "UninstallString",
            "QuietUninstallString")}, {
            "DisplayName": "hoverlink",
            "DisplayVersion": version,
            "Publisher": "hoverlink developers",
            "DisplayIcon": exe + ",0",
            "UninstallString": f'"{uninstaller}"',
            "QuietUninstallString": f'"{uninstaller}" /S',
        })
        # In KiB, the installed folder's size.
        folder_kib = sum(os.path.getsize(os.path.join(self.programs, name))
                         for name in INSTALLED) / 1024
        self.assertLessEqual(abs(int(entry["EstimatedSize"], 16) - folder_kib), 4, entry)

        # The user's own file, where an installed copy reads it.
        os.makedirs(self.user_config)
        config = os.path.join(self.user_config, "hoverlink.ini")
        with open(config, "wb") as f:
            f.write(b"COM7:9600\r\n")
        com7 = wine_session.com7
        self.x.xdotool("mousemove", 2, 2)
        com7.take()
        # start hands the shortcut to the shell and returns; the program
        # keeps what it inherits, so no pipe of the test's.
        subprocess.run(["wine", "start", "/unix", self.menu_entry], env=self.x.env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True,
                       timeout=120)
        window = wait_for(lambda: self.x.run_out(
            ["xdotool", "search", "--onlyvisible", "--name", "^hoverlink$"]).split(),
            WINDOW_APPEARS)
        self.assertTrue(window, "the Start menu entry opened no hoverlink window")
        window = window[0].decode()
        pid = int(self.x.run_out(["xdotool", "getwindowpid", window]))
        self.addCleanup(lambda: os.path.exists(f"/proc/{pid}") and os.kill(pid, 9))
        # Wine gives the process the Windows program's path as its command line.
        self.assertIn(exe.encode(), read(f"/proc/{pid}/cmdline"))
        self.assertTrue(wait_for(lambda: self.x.run_out(["xdotool", "getactivewindow"]).strip()
                                 == window.encode(), 30), "the window never got the focus")
        self.x.xdotool("mousemove", *SCREEN_CENTRE)
        self.assert_line_gets(com7, HIGH)
        self.x.xdotool("mousemove", 2, 2)
        self.assert_line_gets(com7, LOW)
        self.x.xdotool("key", "q")
        self.assertTrue(wait_for(lambda: not os.path.exists(f"/proc/{pid}"), PROGRAM_ENDS),
                        "the program did not end on a key")

        self.uninstall_quietly()
        wait_for(lambda: not os.path.exists(self.programs), 60)
        self.assertEqual(self.hoverlink_names(), sorted([
            os.path.relpath(self.user_config, self.users),
            os.path.relpath(config, self.users)]))
        self.assertEqual(read(config), b"COM7:9600\r\n")

    def test_a_newer_version_replaces_an_older_one_where_it_was_installed(self):
        version = project_version()
        place = r"C:\hoverlink"
        self.install(self.older_installer, "/D=" + place)
        self.assertEqual(uninstall_entry()["DisplayVersion"], OLDER)
        self.assertEqual(read(os.path.join(self.other_place(), "hoverlink.exe")), self.older_exe)
        # The user keeps a hoverlink.ini beside the program, as in a zip's folder.
        beside = os.path.join(self.other_place(), "hoverlink.ini")
        with open(beside, "wb") as f:
            f.write(b"COM7:115200\r\n")

        self.install(self.installer)
        entry = uninstall_entry()
        self.assertEqual(entry["DisplayVersion"], version)
        self.assertEqual(entry["InstallLocation"], place)
        self.assertEqual(read(os.path.join(self.other_place(), "hoverlink.exe")),
                         read(launcher.HOVERLINK))
        self.assertFalse(os.path.exists(self.programs), "a second copy went to the default place")
        self.assertEqual(shortcut(self.menu_entry).get("Local path"), place + r"\hoverlink.exe")
        self.assertEqual(read(beside), b"COM7:115200\r\n")

        self.uninstall_quietly()
        self.assertTrue(wait_for(lambda: os.listdir(self.other_place()) == ["hoverlink.ini"], 60),
                        f"left beside the user's file: {os.listdir(self.other_place())}")
        self.assertFalse(os.path.exists(self.menu_entry))


if __name__ == "__main__":
    unittest.main()
