"""What the SDL window gives the window manager on a desk of two monitors
and two X screens: the program's icon, the square; and its place, centred on
the monitor that holds the pointer, on the screen that DISPLAY names."""
import unittest

from harness.icons import WINDOW_ICON_64, pixel_rows, shows_the_square, window_icons
from harness.lines import SerialLine
from harness.program import Program
from harness.waiting import wait_for
from harness.xserver import XServer, frame_of, root_of

# Screen 0, cut into two monitors side by side, and screen 1, one monitor.
SCREENS = ((1600, 600), (1024, 768))
MONITORS = (("left", 0, 0, 800, 600), ("right", 800, 0, 800, 600))
POINTER = (1200, 300)  # on screen 0's right monitor


class SdlWindow(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.x = XServer(size=SCREENS[0], more_screens=SCREENS[1:])
        try:
            cls.x.set_monitors(*MONITORS)
        except BaseException:
            cls.x.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.x.close()

    def start(self, x, **config):
        program = Program(x, **config)
        self.addCleanup(program.stop)
        return program, program.find_window()

    def window_place(self, x):
        """The root window and the place of the window of a program started
        on x, with no configuration; the program is ended before the next
        one looks for its window."""
        program, window = self.start(x)
        try:
            return root_of(x, window), frame_of(x, window)[1:3] if x.wm else program.client_area()
        finally:
            program.stop()

    def test_the_window_icon_shows_the_square(self):
        line = SerialLine()
        self.addCleanup(line.close)
        program, window = self.start(self.x, config_line=f"{line.path}:9600")
        icons = wait_for(lambda: window_icons(self.x.run_out, window), 10)
        self.assertTrue(icons, "the window has no icon")
        for side, rows in icons.items():
            self.assertGreaterEqual(side, 16)
            self.assertTrue(shows_the_square(rows), f"the {side}x{side} icon")
        self.assertIn(64, icons, "no 64x64 icon")
        expected = pixel_rows(WINDOW_ICON_64)
        for y, (row, expected_row) in enumerate(zip(icons[64], expected)):
            self.assertEqual([f"{pixel:08X}" for pixel in row],
                             [f"{pixel:08X}" for pixel in expected_row], f"row {y} of the icon")

    def test_the_window_opens_on_the_pointers_monitor_of_displays_screen(self):
        self.x.xdotool("mousemove", *POINTER)
        with self.subTest("the pointer on the right monitor"):
            root, place = self.window_place(self.x)
            self.assertEqual(root, self.x.root_window())
            # openbox puts its frame where the window asked to be: from the
            # right monitor's left, (800 - 320) / 2 and (600 - 320) / 2.
            self.assertEqual(place, (800 + 240, 140))
        with self.subTest("DISPLAY naming screen 1"):
            # The pointer is on screen 0: the window takes screen 1's one
            # monitor, at (1024 - 320) / 2 and (768 - 320) / 2, unframed.
            screen_1 = self.x.screen(1)
            root, place = self.window_place(screen_1)
            self.assertEqual(root, screen_1.root_window(), "not on screen 1")
            self.assertEqual(place, (352, 224, 320, 320))

if __name__ == "__main__":
    unittest.main()
