"""start.sh's choice of board (scripts/virtual_line.py) with scripted answers
at a real terminal, over a stand-in program that answers --list as the real
one does and notes the hoverlink.ini it was started with."""
import os
import pty
import shutil
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                      "virtual_line.py")
UNO = ("ttyACM0  Arduino Uno          2341:0043  "
       "serial/by-id/usb-Arduino__www.arduino.cc__0043_85736323838351F0E1B1-if00\n")
NANO = "ttyUSB0  CH340 (Nano clone?)  1a86:7523  -\n"
STAND_IN = """#!/bin/sh
here=$(dirname "$0")
if [ "$1" = --list ]; then cat "$here/list"; exit 0; fi
cp "$here/hoverlink.ini" "$here/started-with"
"""
MARKER = "# written by scripts/virtual_line.py for a virtual serial line"


class StartScript(unittest.TestCase):
    def run_script(self, listed, answer, at_terminal=True):
        """Runs the script on a stand-in answering --list with listed, the
        answer typed at its terminal; what it said, and the hoverlink.ini
        the program was started with."""
        folder = tempfile.mkdtemp(prefix="hoverlink-start-")
        self.addCleanup(shutil.rmtree, folder)
        program = os.path.join(folder, "hoverlink")
        with open(program, "w") as f:
            f.write(STAND_IN)
        os.chmod(program, 0o755)
        with open(os.path.join(folder, "list"), "w") as f:
            f.write(listed)
        master, slave = pty.openpty()
        self.addCleanup(os.close, master)
        os.write(master, answer.encode())
        run = subprocess.run([sys.executable, SCRIPT, program],
                             stdin=slave if at_terminal else subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=30)
        os.close(slave)
        self.assertEqual(run.returncode, 0, run.stdout)
        with open(os.path.join(folder, "started-with")) as f:
            return run.stdout.decode(), f.read()

    def test_one_board_is_named_and_used_on_yes(self):
        said, config = self.run_script(UNO, "y\n")
        self.assertIn("Found Arduino Uno on ttyACM0. Use it? [Y/n] ", said)
        self.assertEqual(config, "serial/by-id/usb-Arduino__www.arduino.cc__0043_"
                         "85736323838351F0E1B1-if00:9600\n")

    def test_several_boards_are_numbered_and_the_one_picked_is_used(self):
        said, config = self.run_script(UNO + NANO, "2\n")
        self.assertIn("  1) Arduino Uno on ttyACM0\n  2) CH340 (Nano clone?) on ttyUSB0\n", said)
        self.assertEqual(config, "ttyUSB0:9600\n")  # no stable name: the port's own

    def test_no_board_a_no_or_no_terminal_gives_the_virtual_line(self):
        for why, listed, answer, at_terminal in (("no board", "", "", True),
                                                 ("no", UNO, "n\n", True),
                                                 ("no terminal", UNO, "y\n", False)):
            with self.subTest(why):
                said, config = self.run_script(listed, answer, at_terminal)
                self.assertIn("a virtual serial line at /dev/pts/", said)
                self.assertRegex(config, rf"^/dev/pts/\d+:9600\n{MARKER}\n$")
                if why != "no":
                    self.assertNotIn("Use it?", said)


if __name__ == "__main__":
    unittest.main()
