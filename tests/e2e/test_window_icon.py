"""The SDL window gives the window manager the program's icon: the square."""
import unittest

from harness.icons import WINDOW_ICON_64, pixel_rows, shows_the_square, window_icons
from harness.lines import SerialLine
from harness.program import Program
from harness.waiting import wait_for
from harness.xserver import XServer


class WindowIcon(unittest.TestCase):
    def test_the_window_icon_shows_the_square(self):
        x = XServer()
        line = SerialLine()
        program = None
        try:
            program = Program(x, config_line=f"{line.path}:9600")
            window = program.find_window()
            icons = wait_for(lambda: window_icons(x.run_out, window), 10)
            self.assertTrue(icons, "the window has no icon")
            for side, rows in icons.items():
                self.assertGreaterEqual(side, 16)
                self.assertTrue(shows_the_square(rows), f"the {side}x{side} icon")
            self.assertIn(64, icons, "no 64x64 icon")
            expected = pixel_rows(WINDOW_ICON_64)
            for y, (row, expected_row) in enumerate(zip(icons[64], expected)):
                self.assertEqual([f"{pixel:08X}" for pixel in row],
                                 [f"{pixel:08X}" for pixel in expected_row], f"row {y} of the icon")
        finally:
            if program:
                program.stop()
            line.close()
            x.close()


if __name__ == "__main__":
    unittest.main()
