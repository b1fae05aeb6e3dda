"""What the window's states do to the line, on the real program under
openbox: minimised and deactivated count as outside, coming back with the
pointer resting over the square sends High again, the full-screen switch
never moves the pointer off the picture pixel it was over, and the screen
saver is held off while the program runs and given back after. Full screen
shows the picture in the screen's centre, on black."""
import subprocess
import time
import unittest

from harness.program import HIGH, LOW, ProgramOnALine
from harness.waiting import wait_for
from harness.xlib import screen_saver_active
from harness.xserver import pointer_position, screen_size, shown_windows

SCREEN = (800, 600)  # the harness's Xvfb screen


class WindowStates(ProgramOnALine):
    def other_window(self):
        other = subprocess.Popen(["xmessage", "-geometry", "+0+0", "another window"],
                                 env=self.x.env)
        self.addCleanup(other.kill)
        ids = wait_for(lambda: self.x.run_out(
            ["xdotool", "search", "--onlyvisible", "--class", "xmessage"]).split(), 10)
        return ids[0].decode()

    def test_leaving_and_coming_back_without_moving_the_pointer(self):
        program = self.start()
        program.move_pointer(160, 160)
        expected = HIGH
        self.expect_line(expected, "the pointer in the square")
        other = self.other_window()
        cases = (
            ("minimised", ("windowminimize", program.window)),
            ("another window activated", ("windowactivate", other)),
        )
        for name, leave in cases:
            with self.subTest(name):
                self.x.xdotool(*leave)
                expected += LOW
                self.expect_line(expected, f"{name}: outside")
                # Back again, the pointer where it was: no motion to tell.
                self.x.xdotool("windowactivate", "--sync", program.window)
                expected += HIGH
                self.expect_line(expected, f"{name}, then active again")
        program.key("q")
        self.assert_ends(program)

    def test_the_full_screen_round_trip_keeps_the_pointer_over_its_pixel(self):
        program = self.start()
        # Near the square's edges, where a pointer left at its old screen
        # position would be over another pixel, outside.
        for x, y in ((71, 249), (249, 71), (160, 249)):
            with self.subTest(f"pixel {x},{y}"):
                self.line.received.clear()
                program.move_pointer(x, y)
                self.expect_line(HIGH, "the pointer in the square")
                windowed = pointer_position(self.x)
                program.key("alt+Return")
                # Full screen: the picture sits in the screen's centre.
                left = (SCREEN[0] - 320) // 2
                top = (SCREEN[1] - 320) // 2
                moved = wait_for(lambda: pointer_position(self.x) == (left + x, top + y), 10)
                self.assertTrue(moved, f"full screen: pointer at {pointer_position(self.x)}")
                program.key("alt+Return")
                back = wait_for(lambda: pointer_position(self.x) == windowed, 10)
                self.assertTrue(back, f"windowed again: pointer at {pointer_position(self.x)}")
                time.sleep(0.5)
                self.assertEqual(self.line.data(), HIGH, "the switch moved the pointer out")
                self.line.received.clear()
                program.move_pointer(10, 10)
                self.expect_line(LOW, "the pointer out again")
        program.key("q")
        self.assert_ends(program)

    def test_a_program_ended_in_full_screen_leaves_the_screen_as_it_was(self):
        program = self.start()
        program.key("alt+Return")
        self.assertTrue(wait_for(lambda: program.client_area() == (0, 0, *SCREEN), 10))
        # The picture in the screen's centre, black bars around it.
        left, top = (SCREEN[0] - 320) // 2, (SCREEN[1] - 320) // 2
        corners = ((0, 0), (SCREEN[0] - 1, SCREEN[1] - 1), (left - 1, top), (left + 320, top))
        def shown(shot, x, y):
            at = (y * SCREEN[0] + x) * 3
            return tuple(shot[at:at + 3])
        self.assertTrue(wait_for(lambda: all(shown(self.x.screenshot(), x, y) == (0, 0, 0)
                                             for x, y in corners), 10),
                        [shown(self.x.screenshot(), x, y) for x, y in corners])
        program.key("q")
        self.assert_ends(program)
        self.assertFalse(shown_windows(self.x), "the window stayed")
        self.assertEqual(screen_size(self.x), SCREEN)

    def test_the_screen_saver_is_held_off_while_running_and_given_back(self):
        subprocess.run(["xset", "s", "2", "2"], env=self.x.env, check=True)
        self.assertTrue(wait_for(lambda: screen_saver_active(self.x), 10),
                        "the screen saver never came on by itself")
        program = self.start()
        # An input ends the saver that came on while the program started; the
        # program must keep it from coming back.
        program.move_pointer(10, 10)
        self.assertTrue(wait_for(lambda: not screen_saver_active(self.x), 5))
        time.sleep(6)  # three times its timeout, without any input
        self.assertFalse(screen_saver_active(self.x), "the screen saver came on")
        program.key("q")
        self.assert_ends(program)
        self.assertTrue(wait_for(lambda: screen_saver_active(self.x), 10),
                        "the screen saver was not given back")


if __name__ == "__main__":
    unittest.main()
