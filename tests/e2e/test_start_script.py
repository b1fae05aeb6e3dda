"""start.sh's choice of board (scripts/virtual_line.py) with scripted answers
at a real terminal, over a stand-in program that answers --list as the real
one does and notes the hoverlink.ini it was started with."""
import os
import pty
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                      "virtual_line.py")
UNO_BY_ID = "serial/by-id/usb-Arduino__www.arduino.cc__0043_85736323838351F0E1B1-if00"
UNO = f"ttyACM0  Arduino Uno          2341:0043  {UNO_BY_ID}\n"
NANO = "ttyUSB0  CH340 (Nano clone?)  1a86:7523  -\n"
# An ESP32-S3 on its native USB: its by-id name has colons, which
# hoverlink.ini cannot hold.
ESP32 = "ttyACM1  Espressif USB  303a:1001  - (by-id name has a colon; ttyACM1 may change)\n"
# With a file named "wait" beside it, it waits to be ended.
STAND_IN = """#!/bin/sh
here=$(dirname "$0")
if [ "$1" = --list ]; then cat "$here/list"; exit 0; fi
cp "$here/hoverlink.ini" "$here/started-with"
if [ -e "$here/wait" ]; then exec sleep 60; fi
"""
MARKER = "# written by scripts/virtual_line.py for a virtual serial line"
FOR_A_BOARD = "# written by scripts/virtual_line.py for a board"


class StartScript(unittest.TestCase):
    def stand_in(self, listed, config=None):
        """A folder with the stand-in program answering --list with listed,
        and hoverlink.ini holding config, if any; the program's path."""
        folder = tempfile.mkdtemp(prefix="hoverlink-start-")
        self.addCleanup(shutil.rmtree, folder)
        program = os.path.join(folder, "hoverlink")
        with open(program, "w") as f:
            f.write(STAND_IN)
        os.chmod(program, 0o755)
        with open(os.path.join(folder, "list"), "w") as f:
            f.write(listed)
        if config is not None:
            with open(os.path.join(folder, "hoverlink.ini"), "w", newline="") as f:
                f.write(config)
        return program

    def run_script(self, listed, answer, at_terminal=True, config=None):
        """Runs the script on a stand-in answering --list with listed, the
        answer typed at its terminal; what it said, the hoverlink.ini the
        program was started with, and what is left of that file."""
        program = self.stand_in(listed, config)
        folder = os.path.dirname(program)
        master, slave = pty.openpty()
        self.addCleanup(os.close, master)
        os.write(master, answer.encode())
        run = subprocess.run([sys.executable, SCRIPT, program],
                             stdin=slave if at_terminal else subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=30)
        os.close(slave)
        self.assertEqual(run.returncode, 0, run.stdout)
        with open(os.path.join(folder, "started-with"), newline="") as f:
            started_with = f.read()
        try:
            with open(os.path.join(folder, "hoverlink.ini"), newline="") as f:
                left = f.read()
        except FileNotFoundError:
            left = None
        return run.stdout.decode(), started_with, left

    def test_one_board_is_named_and_used_on_yes(self):
        said, config, left = self.run_script(UNO, "y\n")
        self.assertIn("Found Arduino Uno on ttyACM0. Use it? [Y/n] ", said)
        self.assertEqual(config, f"{UNO_BY_ID}:9600\n{FOR_A_BOARD}\n")
        self.assertEqual(left, config)

    def test_several_boards_are_numbered_and_the_one_picked_is_used(self):
        said, config, _ = self.run_script(UNO + NANO, "2\n")
        self.assertIn("  1) Arduino Uno on ttyACM0\n  2) CH340 (Nano clone?) on ttyUSB0\n", said)
        self.assertEqual(config, f"ttyUSB0:9600\n{FOR_A_BOARD}\n")  # no stable name: the port's own

    def test_a_board_whose_stable_name_has_a_colon_is_written_by_its_kernel_name(self):
        said, config, _ = self.run_script(ESP32, "y\n")
        self.assertEqual(config, f"ttyACM1:9600\n{FOR_A_BOARD}\n")
        self.assertIn("ttyACM1 may change when the board is plugged in again", said)

    def test_no_board_or_a_no_gives_the_virtual_line_whose_file_goes_with_it(self):
        for why, listed, answer in (("no board", "", ""), ("no", UNO, "n\n")):
            with self.subTest(why):
                said, config, left = self.run_script(listed, answer)
                self.assertIn("a virtual serial line at /dev/pts/", said)
                self.assertRegex(config, rf"^/dev/pts/\d+:9600\n{MARKER}\n$")
                self.assertIsNone(left, "the file for the virtual line outlived it")
                if why != "no":
                    self.assertNotIn("Use it?", said)

    def test_the_file_for_the_virtual_line_goes_when_the_script_is_ended(self):
        program = self.stand_in("")
        folder = os.path.dirname(program)
        open(os.path.join(folder, "wait"), "w").close()
        script = subprocess.Popen([sys.executable, SCRIPT, program], stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.addCleanup(script.kill)
        started = os.path.join(folder, "started-with")
        deadline = time.monotonic() + 30
        while not os.path.exists(started) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertTrue(os.path.exists(os.path.join(folder, "hoverlink.ini")))
        script.send_signal(signal.SIGTERM)
        script.wait(timeout=30)
        self.assertFalse(os.path.exists(os.path.join(folder, "hoverlink.ini")))

    def test_ports_with_no_usb_id_are_not_offered_as_boards(self):
        # A PC's own UART (often the system console) and a Pi's header pins
        # are listed, but the script runs on a virtual line instead.
        for listed in ("ttyS0    serial                     -  -\n",
                       "serial0  the header's UART (ttyS0)  -  -\n"):
            with self.subTest(listed):
                said, config, left = self.run_script(listed, "y\n")
                self.assertNotIn("Use it?", said)
                self.assertIn("a virtual serial line at /dev/pts/", said)
                self.assertRegex(config, rf"^/dev/pts/\d+:9600\n{MARKER}\n$")
                self.assertIsNone(left)

    def test_without_a_terminal_a_board_there_is_named_with_how_to_choose(self):
        said, config, left = self.run_script(UNO + NANO, "y\n", at_terminal=False)
        self.assertNotIn("Use it?", said)
        self.assertIn("Found Arduino Uno on ttyACM0 and 1 more, but with no terminal to ask which "
                      "to use. To choose: ", said)
        self.assertRegex(said, r"/hoverlink --list, then write \S+/hoverlink.ini with the port "
                         rf"and a speed, such as {UNO_BY_ID}:9600\.")
        self.assertRegex(config, rf"^/dev/pts/\d+:9600\n{MARKER}\n$")
        self.assertIsNone(left)

    def test_a_file_written_for_a_board_is_used_while_it_is_there_and_else_the_boards_offered(self):
        mine = f"{UNO_BY_ID}:9600\n{FOR_A_BOARD}\n"
        said, config, left = self.run_script(UNO, "", config=mine)
        self.assertNotIn("Use it?", said)
        self.assertEqual((config, left), (mine, mine))
        # Its board gone, another there: offered, not the error screen.
        said, config, left = self.run_script(NANO, "y\n", config=mine)
        self.assertIn(f"on {UNO_BY_ID}, is not here", said)
        self.assertIn("Found CH340 (Nano clone?) on ttyUSB0. Use it? [Y/n] ", said)
        self.assertEqual(config, f"ttyUSB0:9600\n{FOR_A_BOARD}\n")

    def test_a_file_the_user_wrote_is_used_and_never_touched(self):
        for yours in ("ttyACM3:9600\n", "COM3:9600\r\n# my board\r\n"):
            with self.subTest(yours):
                said, config, left = self.run_script(UNO + NANO, "1\n", config=yours)
                self.assertIn("Using your ", said)
                self.assertEqual((config, left), (yours, yours))


if __name__ == "__main__":
    unittest.main()
