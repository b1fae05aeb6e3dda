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

# How long the board floods a slow terminal, and how old the newest line it
# shows may be as the flood ends: its own buffer takes about 2.5 s to read,
# the queue holds about a second, and the rest is room for a loaded machine.
FLOOD_S = 10
FRESH_S = 6.5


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
        # The numbered lines of a sketch: plain text, a reading, and one with
        # colour, which passes, and control bytes that would clear the screen
        # or ring, which are shown escaped, four times as long, so that the
        # terminal's buffer and the program's queue fill sooner.
        def board_line(number):
            return (b"LED on %d\r\n" % number,
                    b"bell %d" % number + b"\x07" * 40 + b"\tred \x1b[31m!\x7f\x1b[2J\r\n",
                    b"value %d\n" % number)[number % 3]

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

        # Read again, the terminal shows what it held, then text that goes on
        # from later and later in the board's talk, with a line of the
        # program's own at each place where text was left out, which says how
        # many of the board's bytes were left out there.
        terminal.read()

        def after_the_last_note():
            got = terminal.lines()
            notes = [index for index, text in enumerate(got) if LEFT_OUT.search(text)]
            return notes and len(got) - notes[-1] > 7
        self.assertTrue(wait_for(after_the_last_note, 10),
                        f"no note of what was left out: {terminal.shown()[-300:]!r}")
        self.assert_shows_the_talk_with_its_gaps_noted(terminal.shown(), board_line,
                                                       len(line.board.said))
        # Progress lines that a lone CR ends, then a prompt with no line end:
        # each shows as it came, at once.
        line.board.quiet()
        os.write(line.master, b"50%\r60%\r> ")
        self.assertTrue(wait_for(lambda: terminal.shown().endswith(b"50%\r60%\r> "), 5),
                        f"the terminal ends {terminal.shown()[-40:]!r}")
        # What the board says just before the key still shows; the colour it
        # left set is put back and the shell's prompt comes on a line of its own.
        os.write(line.master, b"\x1b[31mbye")
        program.key("q")
        self.assert_ends(program)
        self.assertTrue(wait_for(lambda: terminal.shown().endswith(b"> \x1b[31mbye\x1b[0m\r\n"), 5),
                        f"the terminal ends {terminal.shown()[-40:]!r}")
        self.assertEqual(line.data(), expected)
        self.assertEqual(line.board.refused, [])

    def assert_shows_the_talk_with_its_gaps_noted(self, shown, board_line, said):
        """Shown is the board's talk as the program shows it, the escapes
        and colour of TerminalSafeText, in runs, with a note between two runs
        that counts the board's bytes between them (a CR LF counts as its LF)."""
        # The talk as written, and where each of the board's bytes begins in it.
        written, board_at, written_at, board = bytearray(), {0: 0}, {0: 0}, 0
        for number in range(said // 8 + 10):
            text = board_line(number).replace(b"\r\n", b"\n")
            at = 0
            while at < len(text):
                if text.startswith(b"\x1b[31m", at):
                    unit, length = b"\x1b[31m", 5
                elif text[at] in (0x07, 0x1b, 0x7f):
                    unit, length = b"\\x%02X" % text[at], 1
                else:
                    unit, length = text[at:at + 1], 1
                written += unit
                at += length
                board += length
                board_at[len(written)] = board
                written_at[board] = len(written)
        written = bytes(written)
        note = re.compile(rb"(\x1b\[0m)?(\n)?" + LEFT_OUT.pattern + rb"\n")
        parts = note.split(shown.replace(b"\r\n", b"\n"))
        runs, counts = parts[0::4], [int(count) for count in parts[3::4]]
        took_line_end = parts[2::4]
        self.assertTrue(counts, "no note")
        first = written.find(runs[0])
        self.assertGreaterEqual(first, 0, f"the first run is not the board's: {runs[0][:200]!r}")
        # Where the run ended in the talk; one more byte if the note's match
        # took the board's own line end.
        ends = {first + len(runs[0])}
        for index, (count, run) in enumerate(zip(counts, runs[1:])):
            if took_line_end[index]:
                ends |= {end + 1 for end in ends if written[end:end + 1] == b"\n"}
            starts = {written_at.get(board_at[end] + count) for end in ends if end in board_at}
            starts = {start for start in starts if start is not None and
                      written.startswith(run, start)}
            self.assertTrue(starts, f"after the note of {count} bytes, {run[:120]!r} is not "
                                    "what the board said next")
            ends = {start + len(run) for start in starts}

    def test_a_board_flooding_a_slow_terminal_shows_what_it_says_now(self):
        # 100 kB/s of stamped lines into a terminal that takes 8 kB/s, as over
        # a slow link: the terminal shows the board's latest lines, not the
        # oldest, and the board's last line once the flood is over.
        def stamped(number):
            return b"reading %07d at %.3f\r\n" % (number, time.monotonic())

        line = SerialLine()  # one talker: the stamped one below
        self.addCleanup(line.close)
        terminal = UserTerminal()
        self.addCleanup(terminal.close)
        terminal.read_slowly(8000)
        self.x.xdotool("mousemove", 0, 0)
        line.talk(FAST_BOARD_BAUD, line=stamped)
        program = Program(self.x, config_line=f"{line.path}:{FAST_BOARD_BAUD}",
                          stdout=terminal.slave)
        self.addCleanup(program.stop)
        program.find_window(WINDOW_APPEARS)
        self.assertIsNotNone(line.board.wait_for_open(), "the program never opened the port")
        time.sleep(FLOOD_S)
        ended = time.monotonic()
        at_the_end = terminal.shown()
        line.board.quiet()
        # The board's last bytes, as the terminal shows them.
        last_said = bytes(line.board.said[-400:]).replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")

        def stamps(text):
            return [float(stamp) for stamp in re.findall(rb"reading \d{7} at (\d+\.\d{3})\n",
                                                         text.replace(b"\r\n", b"\n"))]
        self.assertTrue(stamps(at_the_end), f"nothing shown: {at_the_end[-200:]!r}")
        # As the flood ends, the newest line shown is a few seconds old: the
        # terminal's own buffer, then at most about a second in the queue.
        self.assertLess(ended - stamps(at_the_end)[-1], FRESH_S,
                        f"the last line shown was {ended - stamps(at_the_end)[-1]:.1f} s old")
        # Then the terminal catches up: the last it shows is the board's last.
        self.assertTrue(wait_for(lambda: terminal.shown().endswith(last_said), 40),
                        f"the terminal ends {terminal.shown()[-120:]!r}, "
                        f"the board's last bytes were {last_said!r}")
        program.key("q")
        self.assert_ends(program)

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
