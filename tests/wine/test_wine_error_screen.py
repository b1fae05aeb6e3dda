"""The Windows program's error screen, the reason it writes beside it, and its
start without a display, under Wine."""
import os
import re
import shlex
import shutil
import subprocess
import tempfile
import time
import unittest

from harness import wine_session
from harness.launcher import HOVERLINK, LAUNCHER
from harness.glyphs import text_picture
from harness.picture import same_top_rows, shows_error_screen
from harness.program import rendered_error_screen
from harness.waiting import wait_for
from harness.wine_session import WineTest, port_is_mapped, setUpModule, tearDownModule  # noqa: F401

ERROR_PAUSE = 10.0


def project_version():
    """The version the top CMakeLists.txt gives the project."""
    top = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "CMakeLists.txt")
    with open(top) as f:
        return re.search(r"project\(hoverlink VERSION ([0-9.]+)", f.read()).group(1)


class ErrorScreen(WineTest):
    def test_a_port_without_a_link_shows_the_advice_and_a_key_ends_it(self):
        self.assertFalse(port_is_mapped("com40"), "the prefix maps COM40")
        expected = rendered_error_screen("COM40:", self.x.env)
        program = self.start("COM40:9600")
        shown = wait_for(lambda: shows_error_screen(program.screenshot(), expected), 10, step=0.2)
        self.assertTrue(shown, "the window does not show the error screen for COM40:")
        # Below the empty row, the short reason; the ports after it are the
        # prefix's own.
        reason = text_picture([" Error opening COM40:", " Check hoverlink.ini",
                               " for COM port number and speed", " Check Arduino connection", "",
                               " COM40: no such port"])
        self.assertTrue(same_top_rows(program.screenshot(), reason, 6), "no reason on row 6")
        # Wine's ports are built-in ones, no board among them: they are
        # listed as ports.
        listed = self.listed_ports()
        below = [" Ports here:", *(f" {name}  serial port" for name in listed)] if listed \
            else [" No serial ports found"]
        rows = text_picture([" Error opening COM40:", " Check hoverlink.ini",
                             " for COM port number and speed", " Check Arduino connection", "",
                             " COM40: no such port", *below])
        self.assertTrue(same_top_rows(program.screenshot(), rows, 6 + len(below)),
                        f"not {below} below the reason")
        pressed = time.monotonic()
        program.key("space")
        self.assert_ends(program)
        # Wine starts too slowly to count from the start; the pause has most
        # of its 10 s still to run when the screen is first seen.
        self.assertLess(time.monotonic() - pressed, ERROR_PAUSE - 2,
                        "the key did not cut the pause short")

    def listed_ports(self):
        """The names --list gives, each a COM port with no USB id."""
        run = subprocess.run([*LAUNCHER, HOVERLINK, "--list"], env=self.x.env,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        lines = run.stdout.decode().split("\r\n")[:-1]
        for line in lines:
            self.assertRegex(line, r"^COM\d+ +serial port  -          -$")
        return [line.split()[0] for line in lines]

    def test_without_a_key_the_error_screen_ends_after_ten_seconds(self):
        self.assertFalse(port_is_mapped("com41"), "the prefix maps COM41")
        program = self.start("COM41:9600")
        self.assertIsNone(program.wait(8), "the pause ended early")
        self.assert_ends(program)


class Reasons(WineTest):
    """The line beside the error screen: on the stderr the program was
    handed, or in the console of the program that started it."""

    def test_the_reason_and_the_port_list_go_to_the_streams_handed_over(self):
        self.assertFalse(port_is_mapped("cmo7"), "the prefix maps CMO7")
        program = self.start("CMO7:9600")
        program.key("q")
        self.assert_ends(program)
        said = program.said().decode(errors="replace")
        self.assertTrue(said.startswith("hoverlink: cannot open \\\\.\\CMO7: File not found; "),
                        said)
        self.assertEqual(said.count("\n"), 1, said)

        program = self.start("COM7:9600")
        program.key("q")
        self.assert_ends(program)
        self.assertEqual(program.said(), b"")

        # The port list goes to the stdout handed over.
        run = subprocess.run([*LAUNCHER, HOVERLINK, "--list"], env=self.x.env,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        self.assertEqual(run.returncode, 0, run.stderr)
        lines = run.stdout.decode().split("\r\n")
        self.assertEqual(lines.pop(), "")
        # Wine's SetupAPI knows no ports; its SERIALCOMM list has those of
        # the machine's /dev/ttyS*, if any. Either way, a line a COM port.
        for line in lines:
            self.assertRegex(line, r"^COM\d+ +serial port  -          -$")
        if not lines:
            self.assertEqual(run.stderr, b"hoverlink: no serial ports found; "
                             b"is the board plugged in?\r\n")

    def test_a_console_that_started_the_program_gets_the_line_and_explorer_none(self):
        folder, windows_exe = self.program_copy(b"CMO7:9600\r\n")
        for how, shown in (("console", True), ("detached", False)):
            with self.subTest(how):
                # script gives Wine a terminal, which becomes the console.
                typescript = os.path.join(folder, f"{how}.txt")
                command = shlex.join([*LAUNCHER, os.environ["CONSOLE_LAUNCHER"], how, windows_exe])
                subprocess.run(["script", "--quiet", "--return", "--command", command, typescript],
                               env=self.x.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, timeout=120, check=True)
                with open(typescript, "rb") as f:
                    said = f.read()
                self.assertEqual(b"hoverlink: cannot open \\\\.\\CMO7: File not found" in said,
                                 shown, said)
        # The answers to the command line, which open no window, reach the
        # console too.
        typescript = os.path.join(folder, "version.txt")
        command = shlex.join([*LAUNCHER, os.environ["CONSOLE_LAUNCHER"], "console", windows_exe,
                              "--version"])
        subprocess.run(["script", "--quiet", "--return", "--command", command, typescript],
                       env=self.x.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=120, check=True)
        with open(typescript, "rb") as f:
            said = f.read()
        self.assertIn(f"hoverlink {project_version()}\r".encode(), said)  # the tty adds a CR

class NoWindow(WineTest):
    def test_without_a_display_the_program_says_so_and_ends(self):
        folder = tempfile.mkdtemp(prefix="hoverlink-e2e-")
        self.addCleanup(shutil.rmtree, folder, True)
        exe = os.path.join(folder, os.path.basename(HOVERLINK))
        shutil.copy(HOVERLINK, exe)
        with open(os.path.join(folder, "hoverlink.ini"), "wb") as f:
            f.write(b"COM7:9600\r\n")
        wine_session.com7.take()
        env = dict(self.x.env)
        del env["DISPLAY"]
        run = subprocess.run([*LAUNCHER, exe], env=env, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, timeout=120)
        # The close entry ends the first pass, which polls no pointer position.
        self.assertEqual(run.returncode, 0)
        self.assertEqual(run.stderr.count(b"\n"), 1, run.stderr)
        self.assertIn(b"no window", run.stderr)
        self.assertEqual(wine_session.com7.take(), b"")


if __name__ == "__main__":
    unittest.main()
