"""The program started with its standard streams closed, as some launchers
and service managers start it: each of descriptors 0, 1 and 2 is /dev/null
before anything else opens, so neither the X connection nor the port takes
a stream's number and what goes to stderr reaches neither. A port's line
settings are the same after the program as before it. The answers to the
command line, and the reason line, written into a pipe whose reader has gone
never end the program: it ends as usual, with its own status."""
import os
import subprocess
import termios
import time
import unittest

from harness import launcher

from harness.lines import SerialLine, expect_line
from harness.picture import shows_error_screen
from harness.program import HIGH, Program, ProgramTest, rendered_error_screen
from harness.waiting import wait_for

# Runs the program with descriptors 0, 1 and 2 closed.
WITHOUT_STREAMS = ["sh", "-c", 'exec "$0" <&- >&- 2>&-']


class ClosedStreams(ProgramTest):
    def assert_streams_are_null(self, program):
        for stream in (0, 1, 2):
            self.assertEqual(os.readlink(f"/proc/{program.proc.pid}/fd/{stream}"), "/dev/null",
                             f"descriptor {stream}")

    def test_the_monitor_sends_the_words_and_nothing_else(self):
        line = SerialLine()
        self.addCleanup(line.close)
        before = termios.tcgetattr(line.slave)
        self.x.xdotool("mousemove", 400, 300)  # inside the square of the centred window
        program = self.start(config_line=f"{line.path}:9600", prefix=WITHOUT_STREAMS)
        self.assert_streams_are_null(program)
        expect_line(self, line, HIGH, "a pointer resting inside at start")
        self.assertNotEqual(termios.tcgetattr(line.slave), before, "the port was not set up")
        program.key("q")
        self.assert_ends(program)
        self.assertEqual(line.data(), HIGH)
        self.assertEqual(termios.tcgetattr(line.slave), before,
                         "the line's settings were not put back")

    def test_the_error_screen_and_the_end_after_it(self):
        program = Program(self.x, config_line="/nonexistent/ttyHOVER:9600", prefix=WITHOUT_STREAMS)
        self.addCleanup(program.stop)
        program.find_window()
        self.assert_streams_are_null(program)
        expected = rendered_error_screen("/nonexistent/ttyHOVER:")
        self.assertTrue(wait_for(lambda: shows_error_screen(program.screenshot(), expected), 10, step=0.1),
                        "no error screen")
        # The end closes the window: a line written into the X connection
        # would have broken that.
        program.key("q")
        self.assert_ends(program)


class GoneReader(unittest.TestCase):
    def test_answers_into_a_pipe_with_no_reader_end_with_status_zero(self):
        # hoverlink --help | head -0: the reader is gone before the first line.
        for option in ("--help", "--version"):
            read_end, write_end = os.pipe()
            os.close(read_end)
            try:
                run = subprocess.run([*launcher.LAUNCHER, launcher.HOVERLINK, option],
                                     stdout=write_end, stderr=subprocess.PIPE, timeout=30)
            finally:
                os.close(write_end)
            self.assertEqual(run.returncode, 0, f"{option}: {run.stderr!r}")
            self.assertEqual(run.stderr, b"", option)


class GoneStderrReader(ProgramTest):
    def test_a_reason_line_into_a_pipe_with_no_reader_never_ends_the_program(self):
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            program = Program(self.x, config_line="/nonexistent/ttyHOVER:9600", stderr=write_end)
        finally:
            os.close(write_end)
        self.addCleanup(program.stop)
        program.find_window()
        time.sleep(1)  # the reason line has been written by now
        self.assertIsNone(program.proc.poll(), "the program ended by its reason line")
        program.key("q")
        self.assert_ends(program)

if __name__ == "__main__":
    unittest.main()
