"""The Windows program's window under Wine: the picture at twice the display
scaling, the pointer across the full-screen switch, the end of a program in
full screen, the screen saver held off and given back, and the window's icon."""
import subprocess
import unittest

import time

from harness import wine_session
from harness.icons import shows_the_square, window_icons
from harness.picture import GREY, assert_square, crop
from harness.program import HIGH, LOW
from harness.waiting import wait_for
from harness.xlib import screen_saver_active
from harness.xserver import pointer_position, screen_saver_timeout, screen_size, shown_windows
from harness.wine_session import SCREEN, SETTLE, WineTest, setUpModule, tearDownModule  # noqa: F401


def set_dpi(x, dpi):
    """The display scaling programs started from now on see (96 is 100 %)."""
    subprocess.run(["wine", "reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels",
                    "/t", "REG_DWORD", "/d", str(dpi), "/f"], env=x.env, timeout=120,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)


class Scaling(WineTest):
    def test_at_192_dpi_the_picture_doubles_and_the_square_keeps_its_edges(self):
        com7 = wine_session.com7
        set_dpi(self.x, 192)
        self.addCleanup(set_dpi, self.x, 96)
        program = self.start("COM7:9600")
        left, top, width, height = program.client_area()
        self.assertEqual((width, height), (640, 640))
        self.assertIsNone(program.wait(SETTLE))
        shot = self.x.screenshot()
        picture = crop(shot, SCREEN[0], left, top, 320, 320, 2)
        assert_square(self, picture, GREY)
        # Whole screen pixels: each picture pixel is a 2x2 block, never a blend.
        self.assertEqual(crop(shot, SCREEN[0], left + 1, top + 1, 320, 320, 2), picture)
        # The edges of the test at 96 dpi, in picture pixels: both screen
        # pixels of each picture pixel count the same.
        self.wait_out_the_hold(com7)
        for x, y, expected in [(71, 71, HIGH), (249, 249, b""), (250, 100, LOW),
                               (249, 100, HIGH), (100, 70, LOW), (70, 160, b""),
                               (71, 160, HIGH), (160, 250, LOW)]:
            for half in (0, 1):
                program.move_pointer(2 * x + half, 2 * y + half)
                self.assert_line_gets(com7, b"" if half else expected, timeout=SETTLE)
        program.key("q")
        self.assert_ends(program)

    def test_the_full_screen_switch_keeps_the_pointer_over_its_picture_pixel(self):
        com7 = wine_session.com7
        program = self.start("COM7:9600")
        scale, left, top = 2, (SCREEN[0] - 640) // 2, (SCREEN[1] - 640) // 2
        for x, y, word in [(71, 71, HIGH), (69, 100, LOW)]:
            program.move_pointer(x, y)
            self.assert_line_gets(com7, word)
            program.key("alt+Return")
            self.assertTrue(wait_for(lambda: program.client_area() == (0, 0, *SCREEN), 10))
            # The program moves the pointer once the window has its new size.
            over = (left + scale * x + 1, top + scale * y + 1)
            self.assertTrue(wait_for(lambda: pointer_position(self.x) == over, 10),
                            f"the pointer is at {pointer_position(self.x)}, not {over}")
            program.key("alt+Return")
            self.assertTrue(wait_for(lambda: program.client_area()[2:] == (320, 320), 10))

            def back_over():
                window_left, window_top, _, _ = program.client_area()
                return pointer_position(self.x) == (window_left + x, window_top + y)
            self.assertTrue(wait_for(back_over, 10),
                            f"the pointer is at {pointer_position(self.x)}, the window at "
                            f"{program.client_area()}")
            self.assert_line_gets(com7, b"", timeout=SETTLE)  # neither switch crossed the edge
        # From (69, 100), off the square, the pointer leaves the window with
        # no leave asked for: the switch finds it where it is, and leaves it.
        away = (2, 2)
        self.x.xdotool("mousemove", *away)
        program.key("alt+Return")
        self.assertTrue(wait_for(lambda: program.client_area() == (0, 0, *SCREEN), 10))
        time.sleep(SETTLE)
        self.assertEqual(pointer_position(self.x), away)
        self.assert_line_gets(com7, b"", timeout=SETTLE)
        self.assertIsNone(program.wait(0))


class Ending(WineTest):
    def test_a_program_ended_in_full_screen_leaves_the_screen_as_it_was(self):
        program = self.start("COM7:9600")
        program.key("alt+Return")
        self.assertTrue(wait_for(lambda: program.client_area() == (0, 0, *SCREEN), 10))
        program.key("q")
        self.assert_ends(program)
        self.assertTrue(wait_for(lambda: not shown_windows(self.x), 10), "the window stayed")
        self.assertEqual(screen_size(self.x), SCREEN)

    def test_the_screen_saver_is_held_off_while_running_and_given_back(self):
        subprocess.run(["xset", "s", "2", "2"], env=self.x.env, check=True)
        self.addCleanup(subprocess.run, ["xset", "s", "default"], env=self.x.env)
        program = self.start("COM7:9600")
        self.assertTrue(wait_for(lambda: screen_saver_timeout(self.x) == 0, 10),
                        "the screen saver was left on")
        self.x.xdotool("mousemove", 3, 3)  # ends a saver that came on during the start
        time.sleep(5)  # more than twice its timeout, without any input
        self.assertFalse(screen_saver_active(self.x), "the screen saver came on")
        program.key("q")
        self.assert_ends(program)
        self.assertEqual(screen_saver_timeout(self.x), 2, "the screen saver was not given back")


class Resources(WineTest):
    def test_the_window_icon_shows_the_square(self):
        program = self.start("COM7:9600")
        icons = wait_for(lambda: window_icons(self.x.run_out, program.window), 10)
        self.assertTrue(icons, "the window has no icon")
        for side, rows in icons.items():
            self.assertTrue(shows_the_square(rows), f"the {side}x{side} icon")


if __name__ == "__main__":
    unittest.main()
