"""The real program of a build for another processor, run under the build's
emulator (user-mode qemu, which refuses the kernel's termios2): its window on
Xvfb, a pseudo-terminal as the board, High, Low and a key that ends it; and a
rate that only termios2 could set, refused with the reason on the screen."""
import unittest

from harness.glyphs import text_picture
from harness.lines import SerialLine
from harness.picture import GREEN, GREY, assert_square, same_top_rows
from harness.program import HIGH, LOW, ProgramOnALine
from harness.waiting import wait_for


class UnderQemu(ProgramOnALine):
    def test_high_low_and_a_key_that_ends_it(self):
        program = self.start()
        program.move_pointer(160, 160)
        self.expect_line(HIGH, "the pointer inside")
        assert_square(self, program.screenshot, GREEN)
        program.move_pointer(300, 300)
        self.expect_line(HIGH + LOW, "the pointer outside")
        assert_square(self, program.screenshot, GREY)
        program.key("q")
        self.assert_ends(program)
        self.assertEqual(self.line.data(), HIGH + LOW)

    def test_a_rate_without_a_standard_code_is_refused_saying_why(self):
        line = SerialLine()
        self.addCleanup(line.close)
        program = super(ProgramOnALine, self).start(config_line=f"{line.path}:250000")
        rows = [f" Error opening {line.path}:", " Check hoverlink.ini",
                " for COM port number and speed", " Check Arduino connection", "",
                f" {line.path}: this system cannot set", " 250000 baud"]
        expected = text_picture(rows)
        shown = wait_for(lambda: same_top_rows(program.screenshot(), expected, len(rows)), 10,
                         step=0.1)
        self.assertTrue(shown, "the error screen does not give the reason")
        program.key("q")
        self.assert_ends(program)
        self.assertEqual(line.data(), b"")


if __name__ == "__main__":
    unittest.main()
