"""The hover monitor loop of the real program on a pseudo-terminal."""
import subprocess
import time
import unittest

from harness import HIGH, LOW, PROGRAM_ENDS, ProgramTest, SerialLine, pixel, wait_for

GREEN = (0, 128, 0)
GREY = (64, 64, 64)
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)


class MonitorLoop(ProgramTest):
    def setUp(self):
        super().setUp()
        self.line = SerialLine()
        self.addCleanup(self.line.close)

    def start(self):
        return super().start(config_line=f"{self.line.path}:9600")

    def expect_line(self, expected, why):
        self.assertTrue(self.line.wait_for_data(expected),
                        f"{why}: the line holds {self.line.data()!r}")

    def assert_square(self, program, fill):
        def drawn():
            shot = program.screenshot()
            return pixel(shot, 160, 160) == fill and shot
        shot = wait_for(drawn, 3, step=0.05)
        self.assertTrue(shot, f"the square is not filled {fill}")
        for x, y in ((70, 70), (250, 250), (70, 160), (160, 250), (250, 71)):
            self.assertEqual(pixel(shot, x, y), WHITE, f"outline at {x},{y}")
        for x, y in ((71, 71), (249, 249), (71, 249)):
            self.assertEqual(pixel(shot, x, y), fill, f"fill at {x},{y}")
        for x, y in ((69, 160), (251, 160), (0, 0), (319, 319)):
            self.assertEqual(pixel(shot, x, y), BLACK, f"background at {x},{y}")

    def test_crossings_keys_focus_and_the_end(self):
        # The window opens centred, so a pointer at the screen's centre rests
        # inside the square from the first pass. The square shows it at once;
        # the board hears it once the 2 s after the port's open are over.
        self.x.xdotool("mousemove", 400, 300)
        program = self.start()
        self.assert_square(program, GREEN)
        expected = HIGH
        self.expect_line(expected, "a pointer resting inside at start")
        opened = self.line.board.wait_for_open()
        self.assertGreaterEqual(self.line.first_byte_time() - opened, 1.95,
                                "the first word went out while the board may restart")

        # The outline belongs to the outside; 71 and 249 are inside.
        for x, y, inside in ((250, 100, False), (71, 71, True), (70, 160, False),
                             (249, 249, True), (160, 250, False), (160, 249, True),
                             (160, 70, False)):
            program.move_pointer(x, y)
            expected += HIGH if inside else LOW
            self.expect_line(expected, f"pointer at {x},{y}")
        self.assert_square(program, GREY)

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
        self.expect_line(expected, "back inside")
        other = subprocess.Popen(["xmessage", "-geometry", "+0+0", "another window"],
                                 env=self.x.env)
        self.addCleanup(other.kill)
        other_id = wait_for(lambda: self.x.run_out(
            ["xdotool", "search", "--onlyvisible", "--class", "xmessage"]).split(), 10)
        self.x.xdotool("windowactivate", other_id[0].decode())
        expected += LOW
        self.expect_line(expected, "window deactivated")
        self.x.xdotool("windowactivate", program.window)
        program.move_pointer(160, 161)
        expected += HIGH
        self.expect_line(expected, "window active again")

        # A key ends it while in High: status 0 and no Low.
        program.key("q")
        self.assertEqual(program.wait(PROGRAM_ENDS), 0)
        time.sleep(0.3)
        self.assertEqual(self.line.data(), expected)
        self.assertEqual(program.said("stdout"), b"")

    def test_the_close_button_ends_it_with_status_zero_and_sends_nothing(self):
        self.x.xdotool("mousemove", 0, 0)
        program = self.start()
        program.close_button()
        self.assertEqual(program.wait(PROGRAM_ENDS), 0)
        self.assertEqual(self.line.data(), b"")


if __name__ == "__main__":
    unittest.main()
