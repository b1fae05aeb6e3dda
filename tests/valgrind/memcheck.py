"""valgrind memcheck of the real program under Xvfb, on its two paths:
the error screen (port missing, a key pressed) and the monitor loop (a
pseudo-terminal, a few crossings, then a key). Either run fails on any
memcheck error or definite leak left after memcheck.supp, which holds only
library noise, and on an exit status other than 0.

    HOVERLINK=build/hoverlink PYTHONPATH=tests python3 tests/valgrind/memcheck.py
"""
import os
import re
import time
import unittest

from harness.lines import SerialLine
from harness.program import HIGH, LOW, Program
from harness.xserver import XServer

SUPPRESSIONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "memcheck.supp")
MEMCHECK_FAILED = 99  # valgrind's status when it found something


class Memcheck(unittest.TestCase):
    def setUp(self):
        self.x = XServer()
        self.addCleanup(self.x.close)
        self.log = os.path.join(os.environ.get("TMPDIR", "/tmp"), f"memcheck-{os.getpid()}.log")
        self.addCleanup(lambda: os.path.exists(self.log) and os.remove(self.log))

    def start(self, config_line):
        valgrind = ["valgrind", "--tool=memcheck", "--leak-check=full",
                    "--show-leak-kinds=definite", "--errors-for-leak-kinds=definite",
                    f"--error-exitcode={MEMCHECK_FAILED}", f"--suppressions={SUPPRESSIONS}",
                    "--num-callers=30", "--gen-suppressions=all", f"--log-file={self.log}"]
        program = Program(self.x, config_line=config_line, prefix=valgrind)
        self.addCleanup(program.stop)
        program.find_window()
        return program

    def assert_clean_end(self, program):
        status = program.wait(60)
        with open(self.log) as f:
            report = f.read()
        self.assertNotEqual(status, MEMCHECK_FAILED, report)
        self.assertEqual(status, 0, report)
        # The log also holds any process libdbus forks to find the session bus.
        summaries = re.findall(r"ERROR SUMMARY: (\d+) errors", report)
        self.assertTrue(summaries, report)
        self.assertEqual(set(summaries), {"0"}, report)
        self.assertNotRegex(report, r"definitely lost: [1-9]", report)

    def test_the_error_path_ends_with_nothing_lost(self):
        program = self.start("/nonexistent/ttyHOVER:9600")
        time.sleep(1)  # the error screen and the first tests of its pause
        program.key("a")
        self.assert_clean_end(program)

    def test_the_monitor_loop_ends_with_nothing_lost(self):
        line = SerialLine()
        self.addCleanup(line.close)
        program = self.start(f"{line.path}:9600")
        expected = b""
        for x, y, inside in ((10, 10, False), (160, 160, True), (300, 300, False),
                             (100, 200, True), (5, 5, False)):
            program.move_pointer(x, y)
            if inside != (expected.endswith(HIGH)):
                expected += HIGH if inside else LOW
            self.assertTrue(line.wait_for_data(expected, timeout=15),
                            f"pointer at {x},{y}: the line holds {line.data()!r}")
        program.key("q")
        self.assert_clean_end(program)


if __name__ == "__main__":
    unittest.main(verbosity=2)
