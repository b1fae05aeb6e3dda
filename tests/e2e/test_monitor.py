"""The hover monitor loop of the real program on a pseudo-terminal."""
import subprocess
import time
import unittest

from harness.lines import SerialLine, expect_line
from harness.picture import GREEN, GREY, assert_square
from harness.program import HIGH, LOW, ProgramTest
from harness.waiting import wait_for



class MonitorLoop(ProgramTest):
    def setUp(self):
        super().setUp()
        self.line = SerialLine()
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
        self.assertEqual(program.said("stdout"), b"")

    def test_the_close_button_ends_it_with_status_zero_and_sends_nothing(self):
        self.x.xdotool("mousemove", 0, 0)
        program = self.start()
        program.close_button()
        self.assert_ends(program)
        self.assertEqual(self.line.data(), b"")


if __name__ == "__main__":
    unittest.main()
