"""The Windows program's monitor loop under Wine: the line, the square, focus
and full screen."""
import os
import shlex
import subprocess
import time
import unittest

from harness import wine_session
from harness.launcher import LAUNCHER
from harness.picture import GREEN, GREY, assert_square, crop
from harness.program import HIGH, LOW, Program
from harness.terminal import UserTerminal
from harness.waiting import PROGRAM_ENDS, wait_for
from harness.xserver import find_shown_window
from harness.wine_session import SCREEN, SETTLE, WineTest, setUpModule, tearDownModule  # noqa: F401


class Monitor(WineTest):
    def test_hovering_sends_high_then_low_and_colours_the_square(self):
        # A pseudo-terminal refuses the modem-line calls (DTR, modem status);
        # the program carries on regardless, which this whole test shows.
        # The board talks back all along, faster than the line's buffer
        # could hold for long.
        com7, com12 = wine_session.com7, wine_session.com12
        com7.talk(115200)
        self.addCleanup(com7.board.quiet)
        program = self.start("COM7:115200")
        self.assertEqual(self.x.run_out(["xdotool", "getactivewindow"]).decode().strip(),
                         program.window, "the window opens in front")
        # Centred on the one monitor Wine shows, the pointer's: Wine's frame
        # is 3 pixels a side under a 19-pixel caption, 326 by 345 in all.
        self.assertEqual(program.client_area(),
                         ((1024 - 326) // 2 + 3, (768 - 345) // 2 + 3 + 19, 320, 320))
        time.sleep(SETTLE)
        self.assertEqual(com7.take(), b"", "nothing is sent before the pointer enters")
        assert_square(self, program.screenshot(), GREY)

        program.move_pointer(160, 160)
        self.assert_line_gets(com7, HIGH)
        assert_square(self, program.screenshot(), GREEN)

        program.move_pointer(160, -10)  # the title bar
        self.assert_line_gets(com7, LOW)
        assert_square(self, program.screenshot(), GREY)

        # The outline counts as outside, the pixel next to it as inside.
        for x, y, expected in [(71, 71, HIGH), (249, 249, b""), (250, 100, LOW),
                               (249, 100, HIGH), (100, 70, LOW)]:
            program.move_pointer(x, y)
            self.assert_line_gets(com7, expected, timeout=SETTLE)

        self.assertEqual(com7.board.refused[:3], [], "the line refused the board's talk")
        self.assertGreater(len(com7.board.said), 11520 * 2, "the board did not talk")
        program.key("q")
        self.assert_ends(program)
        self.assertEqual(com12.take(), b"")

    def test_a_terminal_that_stops_reading_holds_neither_word_nor_end(self):
        # Started from a terminal that stops reading, as from a console
        # paused with Ctrl+S: the writes to it wait, the words and the end
        # do not.
        com7 = wine_session.com7
        com7.talk(115200, line=lambda number: b"%d" % number + b"\x1b" * 60 + b"\r\n")
        self.addCleanup(com7.forget_unread)  # what the board said after the end
        self.addCleanup(com7.board.quiet)
        terminal = UserTerminal()
        self.addCleanup(terminal.close)
        self.x.xdotool("mousemove", 2, 2)
        com7.take()
        program = Program(self.x, config_line="COM7:115200", stdout=terminal.slave)
        self.addCleanup(program.stop)
        program.find_window()
        self.assertTrue(wait_for(lambda: len(com7.board.said) > 40000, 30),
                        f"the program stopped taking the board's bytes at {len(com7.board.said)}")
        self.assertGreater(terminal.unread(), 4000, "the terminal took nothing")
        program.move_pointer(160, 160)
        self.assert_line_gets(com7, HIGH)
        program.move_pointer(300, 300)
        self.assert_line_gets(com7, LOW)
        com7.board.quiet()
        self.assertEqual(com7.board.refused, [], "the line refused the board's talk")
        program.key("q")
        self.assert_ends(program, "the terminal still reads nothing")

    def test_the_boards_colour_reaches_the_console_it_was_started_from_as_colour(self):
        # A console shell's GUI program writes to the shell's console; script
        # gives Wine a terminal, which becomes that console. The colour is
        # the console's to show (or to drop, where it cannot): never text.
        folder, windows_exe = self.program_copy(b"COM7:9600\r\n")
        com7 = wine_session.com7
        com7.take()
        opens = len(com7.board.opened)
        typescript = os.path.join(folder, "console.txt")
        command = shlex.join([*LAUNCHER, os.environ["CONSOLE_LAUNCHER"], "console", windows_exe])
        shell = subprocess.Popen(["script", "--quiet", "--return", "--command", command, typescript],
                                 env=self.x.env, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(shell.kill)
        self.assertIsNotNone(com7.board.wait_for_open(opens + 1), "the program never opened COM7")
        os.write(com7.master, b"\x1b[31mred\x1b[0m and \x1b[2Jplain\r\n")
        window = find_shown_window(self.x.run_out, "hoverlink", shell, managed=False)
        time.sleep(SETTLE)
        self.x.xdotool("windowactivate", "--sync", window)
        self.x.xdotool("key", "--window", window, "q")
        self.assertEqual(shell.wait(PROGRAM_ENDS), 0)
        with open(typescript, "rb") as f:
            said = f.read()
        # Wine's console takes virtual terminal sequences and passes the
        # colour on to its own terminal.
        self.assertRegex(said, rb"\x1b\[[0-9;]*31[0-9;]*mred\x1b\[0?m and \\x1B\[2Jplain\r")

    def test_com12_goes_through_the_long_device_name(self):
        com7, com12 = wine_session.com7, wine_session.com12
        program = self.start("COM12:9600")
        program.move_pointer(160, 160)
        self.assert_line_gets(com12, HIGH)
        program.move_pointer(300, 300)
        self.assert_line_gets(com12, LOW)
        self.assertEqual(com7.take(), b"")
        program.key("Escape")
        self.assert_ends(program)

    def test_deactivating_or_minimising_counts_as_outside(self):
        com7 = wine_session.com7
        program = self.start("COM7:9600")
        program.move_pointer(160, 160)
        self.assert_line_gets(com7, HIGH)

        # Another window takes the focus while the pointer stays over the square.
        other = subprocess.Popen(["xlogo", "-geometry", "100x100+10+10"], env=self.x.env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (other.terminate(), other.wait()))
        logo = wait_for(lambda: self.x.run_out(
            ["xdotool", "search", "--onlyvisible", "--class", "xlogo"]).split(), 20)
        self.assertTrue(logo, "xlogo did not appear")
        self.x.xdotool("windowactivate", logo[0].decode())
        self.assert_line_gets(com7, LOW)
        self.x.xdotool("windowactivate", program.window)
        self.assert_line_gets(com7, HIGH)

        self.x.xdotool("windowminimize", program.window)
        self.assert_line_gets(com7, LOW)
        self.assertIsNone(program.wait(0))

    def test_full_screen_scales_the_picture_and_keeps_window_pixels(self):
        com7 = wine_session.com7
        program = self.start("COM7:9600")
        windowed = program.client_area()
        # 1024x768 holds the picture twice over, centred.
        scale, left, top = 2, (SCREEN[0] - 640) // 2, (SCREEN[1] - 640) // 2

        def full_screen_picture():
            return crop(self.x.screenshot(), SCREEN[0], left, top, 320, 320, scale)

        # Alt+Enter, then the window menu's Maximize, each there and back.
        for go_full, come_back in [("alt+Return", "alt+Return"),
                                   (["alt+space", "x"], "alt+Return")]:
            for key in ([go_full] if isinstance(go_full, str) else go_full):
                program.key(key)
                time.sleep(0.5)
            self.assertTrue(wait_for(lambda: program.client_area() == (0, 0, *SCREEN), 10),
                            f"{go_full} gives full screen")
            time.sleep(SETTLE)
            assert_square(self, full_screen_picture(), GREY)
            self.x.xdotool("mousemove", left + scale * 71, top + scale * 71)
            self.assert_line_gets(com7, HIGH)
            assert_square(self, full_screen_picture(), GREEN)
            self.x.xdotool("mousemove", left + scale * 69, top + scale * 100)
            self.assert_line_gets(com7, LOW)
            self.x.xdotool("mousemove", 5, 5)  # the black band, off the picture
            self.assert_line_gets(com7, b"", timeout=SETTLE)

            program.key(come_back)
            self.assertTrue(wait_for(lambda: program.client_area() == windowed, 10),
                            "back to the window as it was")
        self.assertIsNone(program.wait(0))


if __name__ == "__main__":
    unittest.main()
