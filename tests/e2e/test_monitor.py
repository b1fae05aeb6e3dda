"""The hover monitor loop of the real program on a pseudo-terminal, its board
talking back as most sketches do."""
import os
import re
import signal
import subprocess
import time
import unittest

from harness.lines import FAST_BOARD_BAUD, SecondReader, SerialLine, expect_line
from harness.picture import GREEN, GREY, assert_square
from harness.processes import children_of
from harness.program import HIGH, HOLD_S, LOW, Program, ProgramTest
from harness.terminal import LEFT_OUT, UserTerminal
from harness.waiting import PROGRAM_ENDS, WINDOW_APPEARS, wait_for


class MonitorLoop(ProgramTest):
    def setUp(self):
        super().setUp()
        self.line = SerialLine(talks=9600)
        self.addCleanup(self.line.close)

    def start(self):
        return super().start(config_line=f"{self.line.path}:9600")

    def test_crossings_keys_focus_and_the_end(self):
        # The window opens centred, so a pointer at the screen's centre rests
        # inside the square from the first pass. The square shows it at once;
        # the board hears it once the 2 s after the port's open are over.
        self.x.xdotool("mousemove", 400, 300)
        program = self.start()
        assert_square(self, program.screenshot, GREEN)
        expected = HIGH
        expect_line(self, self.line, expected, "a pointer resting inside at start")
        opened = self.line.board.wait_for_open()
        self.assertGreaterEqual(self.line.first_byte_time() - opened, 1.95,
                                "the first word went out while the board may restart")

        # The outline belongs to the outside; 71 and 249 are inside.
        for x, y, inside in ((250, 100, False), (71, 71, True), (70, 160, False),
                             (249, 249, True), (160, 250, False), (160, 249, True),
                             (160, 70, False)):
            program.move_pointer(x, y)
            expected += HIGH if inside else LOW
            expect_line(self, self.line, expected, f"pointer at {x},{y}")
        assert_square(self, program.screenshot, GREY)

        # None of these ends the program or sends anything.
        program.move_pointer(10, 10)
        for key in ("F10", "shift", "alt+x", "alt+F4"):
            program.key(key)
        self.x.xdotool("click", "1")
        self.x.xdotool("click", "4")
        self.x.xdotool("click", "5")
        time.sleep(0.5)
        self.assertIsNone(program.proc.poll(), "a non-key input ended the program")
        self.assertEqual(self.line.data(), expected)

        # Another window taking the focus counts as outside.
        program.move_pointer(160, 160)
        expected += HIGH
        expect_line(self, self.line, expected, "back inside")
        other = subprocess.Popen(["xmessage", "-geometry", "+0+0", "another window"],
                                 env=self.x.env)
        self.addCleanup(other.kill)
        other_id = wait_for(lambda: self.x.run_out(
            ["xdotool", "search", "--onlyvisible", "--class", "xmessage"]).split(), 10)
        self.x.xdotool("windowactivate", other_id[0].decode())
        expected += LOW
        expect_line(self, self.line, expected, "window deactivated")
        self.x.xdotool("windowactivate", program.window)
        program.move_pointer(160, 161)
        expected += HIGH
        expect_line(self, self.line, expected, "window active again")

        # A key ends it while in High: status 0 and no Low.
        program.key("q")
        self.assert_ends(program)
        time.sleep(0.3)
        self.assertEqual(self.line.data(), expected)
        # The board talked all along; with stdout a pipe none of it is shown.
        self.assertEqual(self.line.board.refused, [])
        self.assertGreater(len(self.line.board.said), 1000)
        self.assertEqual(program.said("stdout"), b"")

    def test_the_close_button_ends_it_with_status_zero_and_sends_nothing(self):
        self.x.xdotool("mousemove", 0, 0)
        program = self.start()
        program.close_button()
        self.assert_ends(program)
        self.assertEqual(self.line.data(), b"")


class TalkingBoard(ProgramTest):
    def test_a_board_at_1_mbaud_is_never_refused_and_a_second_reader_holds_no_word_back(self):
        # 100 kB/s without a pause: over twice what one count of the line's
        # buffer a pass (4095 bytes) would take.
        line = SerialLine(talks=FAST_BOARD_BAUD)
        self.addCleanup(line.close)
        other = SecondReader(line.path)  # opened first, idle until the end
        self.addCleanup(other.close)
        self.x.xdotool("mousemove", 0, 0)
        program = super().start(config_line=f"{line.path}:{FAST_BOARD_BAUD}")
        opened = line.board.wait_for_open()
        self.assertIsNotNone(opened, "the program never opened the port")
        time.sleep(max(0.0, opened + HOLD_S + 0.3 - time.monotonic()))
        expected, inside = b"", False
        while time.monotonic() < opened + 10:
            inside = not inside
            program.move_pointer(*((160, 160) if inside else (300, 300)))
            expected += HIGH if inside else LOW
            expect_line(self, line, expected, f"crossing {len(expected)}")
        talked_s = time.monotonic() - opened
        self.assertEqual(line.board.refused[:3], [], "the line refused the board's writes")
        # The board kept to the line's speed, 100 000 bytes a second.
        self.assertGreater(len(line.board.said), 0.8 * 100000 * talked_s)

        # Another reader takes the bytes from now on, then the board goes
        # quiet: a take that waited for bytes counted before the other reader
        # took them would wait for good, and the program with it.
        other.read()
        time.sleep(0.5)
        line.board.quiet()
        self.assertGreater(len(other.taken), 0, "the other reader took nothing")
        inside = not inside
        program.move_pointer(*((160, 160) if inside else (300, 300)))
        expected += HIGH if inside else LOW
        expect_line(self, line, expected, "a crossing once the board is quiet", timeout=3)
        program.key("q")
        self.assert_ends(program)
        self.assertEqual(line.data(), expected)

    def test_a_terminal_that_stops_reading_holds_no_word_and_then_shows_what_it_missed(self):
        # The numbered lines of a sketch: plain text, control bytes that
        # would move the cursor or recolour the terminal (shown four times as
        # long, so the terminal's buffer and the program's queue fill sooner),
        # and a reading.
        def board_line(number):
            return (b"LED on %d\r\n" % number,
                    b"bell %d" % number + b"\x07" * 40 + b"\tred \x1b[31m!\x7f\r\n",
                    b"value %d\n" % number)[number % 3]

        def shown(number):
            return (b"LED on %d" % number,
                    b"bell %d" % number + b"\\x07" * 40 + b"\tred \\x1B[31m!\\x7F",
                    b"value %d" % number)[number % 3]

        line = SerialLine()
        self.addCleanup(line.close)
        line.talk(115200, line=board_line)
        terminal = UserTerminal()  # it reads nothing yet
        self.addCleanup(terminal.close)
        self.x.xdotool("mousemove", 0, 0)
        program = Program(self.x, config_line=f"{line.path}:115200", stdout=terminal.slave)
        self.addCleanup(program.stop)
        program.find_window(WINDOW_APPEARS)

        # Once the terminal's buffer (about 20 kB) and the program's queue are
        # full, every word still goes out, and a key is still heard.
        line.board.wait_for_open()
        self.assertTrue(wait_for(lambda: len(line.board.said) > 50000, 30),
                        f"the program stopped taking the board's bytes at {len(line.board.said)}")
        self.assertGreater(terminal.unread(), 4000, "the terminal took nothing")
        expected = b""
        for inside in (True, False, True, False):
            program.move_pointer(*((160, 160) if inside else (300, 300)))
            expected += HIGH if inside else LOW
            expect_line(self, line, expected, f"crossing {len(expected)} on a stalled terminal")

        # Read again, the terminal shows the lines it held, whole and in
        # order; then a line of the program's own for each place where lines
        # were left out, with their bytes as shown, each followed by lines
        # that go on in order from a later one.
        terminal.read()

        def after_the_last_note():
            got = terminal.lines()
            notes = [index for index, text in enumerate(got) if LEFT_OUT.search(text)]
            return notes and len(got) - notes[-1] > 7
        self.assertTrue(wait_for(after_the_last_note, 10),
                        f"no note of what was left out: {terminal.shown()[-300:]!r}")
        # A CR LF that a take of the line cuts in two may show as CR CR LF,
        # which a terminal shows as CR LF.
        runs, notes = [[]], []
        for text in (text.removesuffix(b"\r") for text in terminal.lines()):
            if LEFT_OUT.search(text):
                self.assertRegex(text, b"^" + LEFT_OUT.pattern + b"$")
                notes.append(int(LEFT_OUT.search(text).group(1)))
                runs.append([])
            else:
                runs[-1].append(text)
        # The LF of such a line, whose CR was left out, shows as an empty line,
        # which may stand alone between two notes: they count as one.
        runs = [run[1:] if number and run[:1] == [b""] else run for number, run in enumerate(runs)]
        next_line, left_out = 0, 0
        for index, run in enumerate(runs):
            left_out += notes[index - 1] if index else 0
            if index and not run:
                continue
            first = int(re.match(rb"\D*(\d+)", run[0]).group(1)) if index else 0
            if index:
                # Each line left out counts its bytes and its line end; a CR
                # LF cut in two, once more, and its LF alone may be what the
                # note stands for.
                self.assertGreaterEqual(first, next_line)
                least = sum(len(shown(number)) + 1 for number in range(next_line, first))
                self.assertGreaterEqual(left_out, max(least, 1))
                self.assertLessEqual(left_out, least + first - next_line + 1)
            self.assertEqual(run, [shown(number) for number in range(first, first + len(run))])
            next_line, left_out = first + len(run), 0
        # Progress lines that a lone CR ends, then a prompt with no line end:
        # the prompt shows once the board is quiet, each CR as it came.
        line.board.quiet()
        os.write(line.master, b"50%\r60%\r> ")
        self.assertTrue(wait_for(lambda: terminal.shown().endswith(b"50%\r60%\r> "), 5),
                        f"the terminal ends {terminal.shown()[-40:]!r}")
        # What the board says just before the key still shows.
        os.write(line.master, b"bye")
        program.key("q")
        self.assert_ends(program)
        self.assertTrue(wait_for(lambda: terminal.shown().endswith(b"> bye"), 5),
                        f"the terminal ends {terminal.shown()[-40:]!r}")
        self.assertEqual(line.data(), expected)
        self.assertEqual(line.board.refused, [])

    def test_a_background_job_on_a_terminal_that_stops_such_output_never_stops(self):
        # ./hoverlink & from a shell with stty tostop: a board that talks, and
        # then a port that would not open, whose reason goes to the terminal
        # beside the error screen. The terminal stays quiet both times.
        terminal = UserTerminal()
        self.addCleanup(terminal.close)
        terminal.read()
        line = SerialLine(talks=9600)
        self.addCleanup(line.close)
        self.x.xdotool("mousemove", 0, 0)
        for config_line, words in (("/nonexistent/port:9600", False), (f"{line.path}:9600", True)):
            program = Program(self.x, config_line=config_line, prefix=terminal.background_job(),
                              stdin=terminal.slave, stdout=terminal.slave, stderr=terminal.slave)
            self.addCleanup(program.stop)
            self.addCleanup(kill_job, program)
            program.find_window(WINDOW_APPEARS)
            if words:
                line.board.wait_for_open()
                self.assertTrue(wait_for(lambda: len(line.board.said) > 2000, 10))
            else:
                time.sleep(1)  # the error screen's pause has begun
            # The shell ends as soon as its job stops.
            self.assertIsNone(program.proc.poll(), f"the job on {config_line} was stopped")
            if words:
                program.move_pointer(160, 160)
                expect_line(self, line, HIGH, "a crossing while the job's lines are held")
            program.key("q")
            self.assert_ends(program, f"the job on {config_line}")
        self.assertEqual(terminal.shown(), b"")


def kill_job(program):
    """Ends the program the job's shell started, if it is still there."""
    for pid in children_of(program.proc.pid):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


if __name__ == "__main__":
    unittest.main()
