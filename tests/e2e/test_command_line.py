"""The questions answered without a window: --help (or -h) and --version
print their answer on stdout and end the program with status 0, even with
no display at all."""
import os
import re
import subprocess
import unittest

from harness.launcher import HOVERLINK

CMAKELISTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "CMakeLists.txt")


def answer(*args):
    """(status, stdout, stderr) of the program asked args, with no display."""
    done = subprocess.run([HOVERLINK, *args], capture_output=True, timeout=30,
                          env={"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                               "HOME": "/nonexistent"})
    return done.returncode, done.stdout, done.stderr


class CommandLine(unittest.TestCase):
    def test_help_and_its_short_form_print_the_usage(self):
        for flag in ("--help", "-h"):
            with self.subTest(flag):
                status, out, err = answer(flag)
                self.assertEqual((status, err), (0, b""))
                self.assertTrue(out.startswith(b"Usage: hoverlink [--list | --help | --version]\n"),
                                out)
                self.assertTrue(out.endswith(b"  --version  the version\n"), out)

    def test_version_prints_the_version_the_build_gives(self):
        with open(CMAKELISTS) as f:
            version = re.search(r"project\(hoverlink VERSION ([0-9.]+)", f.read()).group(1)
        self.assertEqual(answer("--version"), (0, f"hoverlink {version}\n".encode(), b""))


if __name__ == "__main__":
    unittest.main()
