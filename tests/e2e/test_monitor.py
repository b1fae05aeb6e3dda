"""The hover monitor loop of the real program on a pseudo-terminal, its board
talking back as most sketches do."""
import os
import subprocess
import time
import unittest

from harness.fd_reader import FdReader
from harness.lines import FAST_BOARD_BAUD, SecondReader, SerialLine, expect_line
from harness.picture import GREEN, GREY, assert_square
from harness.program import HIGH, HOLD_S, LOW, Program, ProgramTest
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

    def test_on_a_terminal_each_line_of_the_board_shows_escaped_and_in_order(self):
        # The lines of a sketch: plain text, control bytes that would move
        # the cursor or recolour the terminal, and a reading.
        def board_line(number):
            return (b"LED on\r\n", b"bell\x07\tred \x1b[31m!\x7f\r\n",
                    b"value %d\n" % number)[number % 3]

        def shown(number):
            return (b"LED on", b"bell\\x07\tred \\x1B[31m!\\x7F",
                    b"value %d" % number)[number % 3]

        line = SerialLine()
        self.addCleanup(line.close)
        line.talk(9600, line=board_line)
        master, slave = os.openpty()  # the terminal the program is started from
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, slave)
        terminal = bytearray()
        reader = FdReader(master, lambda _, chunk: terminal.extend(chunk))
        self.addCleanup(reader.stop)
        self.x.xdotool("mousemove", 0, 0)
        program = Program(self.x, config_line=f"{line.path}:9600", stdout=slave)
        self.addCleanup(program.stop)
        program.find_window(WINDOW_APPEARS)

        # Lines as the terminal shows them, its line end CR LF; a TAB only
        # moves the cursor, so it passes as it is.
        def lines_shown():
            return bytes(terminal).split(b"\r\n")[:-1]
        self.assertTrue(wait_for(lambda: len(lines_shown()) >= 7, 30),
                        f"the terminal shows {bytes(terminal)!r}")
        got = lines_shown()
        self.assertEqual(got, [shown(number) for number in range(len(got))])
        # The words still go out, exact.
        program.move_pointer(160, 160)
        expect_line(self, line, HIGH, "a crossing while the board talks")
        # Progress lines that a lone CR ends, then a prompt with no line end:
        # the prompt shows once the board is quiet, each CR as it came.
        line.board.quiet()
        os.write(line.master, b"50%\r60%\r> ")
        self.assertTrue(wait_for(lambda: bytes(terminal).endswith(b"50%\r60%\r> "), 5),
                        f"the terminal ends {bytes(terminal)[-40:]!r}")
        # What the board says just before the key still shows.
        os.write(line.master, b"bye")
        program.key("q")
        self.assert_ends(program)
        self.assertTrue(wait_for(lambda: bytes(terminal).endswith(b"> bye"), 5),
                        f"the terminal ends {bytes(terminal)[-40:]!r}")
        self.assertEqual(line.board.refused, [])


if __name__ == "__main__":
    unittest.main()
