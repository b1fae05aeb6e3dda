"""The real program in a Wayland session (sway, tiling, no window rules), on
Xwayland and on SDL's Wayland driver: the square where the window is, the
bytes at the outline's edges, focus, keys and sway's own close."""
import subprocess
import time
import unittest

from harness.lines import SerialLine, expect_line
from harness.picture import GREEN, GREY, assert_square, crop
from harness.program import HIGH, LOW, assert_ends
from harness.waiting import wait_for
from harness.wayland_session import NO_SOCKET_NAMED, NO_X, SCREEN, WaylandProgram, WaylandSession

# SDL's choice (Xwayland, as for any user with both) and its Wayland driver,
# with the shell sway then shows the window through.
DRIVERS = (("Xwayland", None, "xwayland"), ("native Wayland", "wayland", "xdg_shell"))
# Near where a test rests the pointer before it looks at the square.
POINTER_CORNER = ((0, 0),)
SETTLES = 2.5  # the program's own settle time after a full-screen switch, and more

session = None


def setUpModule():
    global session
    session = WaylandSession()


def tearDownModule():
    session.close()


class WaylandMonitor(unittest.TestCase):
    def start(self, driver):
        """The program on a fresh line, the pointer resting outside its window,
        once it would have sent a first word: it has sent none, the first
        word after a start being High."""
        session.move_pointer(5, 5)
        line = SerialLine()
        self.addCleanup(line.close)
        program = WaylandProgram(session, line, driver)
        self.addCleanup(program.stop)
        program.find_window()
        self.assertTrue(wait_for(lambda: program.refresh()["focused"], 10),
                        "sway never gave the new window the focus")
        program.wait_until_words_count()
        self.assertEqual(line.data(), b"", "a word with the pointer outside the window")
        return program, line

    def assert_square_where_the_window_is(self, program, fill):
        """sway's screen shows the square at the window's place, filled. The
        screen shows the pointer too: none of the pixels looked at is near it."""
        left, top, width, height = program.client_area()
        self.assertEqual((width, height), (320, 320), "the window is not its own size")
        assert_square(self, lambda: crop(session.screenshot(), SCREEN[0], left, top, 320, 320),
                      fill, step=0.1, why="at the window's place", hidden=POINTER_CORNER)

    def test_the_square_bytes_focus_and_a_key_on_both_drivers(self):
        for name, driver, shell in DRIVERS:
            with self.subTest(name):
                program, line = self.start(driver)
                self.assertEqual(program.refresh()["shell"], shell)
                # sway tiles what it may: a window of fixed size floats at it.
                self.assertTrue(program.refresh()["floating"], "sway tiled the window")
                self.assert_square_where_the_window_is(program, GREY)

                # The outline belongs to the outside; 71 and 249 are inside.
                expected = line.data()
                for x, y, inside in ((160, 160, True), (250, 100, False), (71, 71, True),
                                     (70, 160, False), (249, 249, True), (160, 250, False),
                                     (160, 249, True), (160, 70, False)):
                    program.move_pointer(x, y)
                    expected += HIGH if inside else LOW
                    expect_line(self, line, expected, f"{name}: pointer at {x},{y}", timeout=5)
                program.move_pointer(200, 200)
                expected += HIGH
                expect_line(self, line, expected, f"{name}: back inside", timeout=5)
                self.assert_square_where_the_window_is(program, GREEN)

                # Alt+F4 (sway has no binding for it) and a click end nothing.
                session.key("F4", alt=True)
                session.pointer_click(1)
                self.assertIsNone(program.wait(1.0), f"{name}: Alt+F4 ended the program")
                self.assertEqual(line.data(), expected)

                # Another window taking the focus counts as outside.
                other = subprocess.Popen([*session.as_user, "xmessage", "another window"],
                                         env=session.env, stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL)
                self.addCleanup(other.kill)
                found = wait_for(lambda: [w for w in session.windows() if w["name"] == "xmessage"],
                                 30)
                self.assertTrue(found, "no other window")
                session.sway_command(f"[con_id={found[0]['con_id']}] focus")
                expected += LOW
                expect_line(self, line, expected, f"{name}: another window focused", timeout=5)
                session.sway_command(f"[con_id={program.refresh()['con_id']}] focus")
                program.move_pointer(201, 201)
                expected += HIGH
                expect_line(self, line, expected, f"{name}: the window focused again", timeout=5)
                other.kill()
                other.wait()

                # A key ends it while in High: status 0 and no Low.
                session.key("q")
                assert_ends(self, program)
                time.sleep(0.3)
                self.assertEqual(line.data(), expected)
                self.assertEqual(program.said(), b"")

    def test_a_tile_forced_on_the_window_centres_the_square_and_the_pointer_follows(self):
        # A user's rule may still tile the window: the picture is then drawn,
        # unscaled while twice its size does not fit, in the middle of the
        # tile, and the pointer is read against the picture where it is.
        for name, driver, shell in DRIVERS:
            with self.subTest(name):
                program, line = self.start(driver)
                session.sway_command(f"[con_id={program.refresh()['con_id']}] floating disable")
                self.assertTrue(wait_for(lambda: program.client_area()[2] > 320, 10),
                                "sway did not tile the window")
                # On Xwayland sway tiles a window by maximising it, which the
                # program takes for full screen; it keeps the pointer where
                # it was while the window settles.
                time.sleep(SETTLES)
                left, top, width, height = program.client_area()
                self.assertLess(height, 640)
                square_left = left + (width - 320) // 2
                square_top = top + (height - 320) // 2
                session.move_pointer(left + 5, top + 5)

                assert_square(self, lambda: crop(session.screenshot(), SCREEN[0], square_left,
                                                 square_top, 320, 320),
                              GREY, timeout=5, step=0.1, why=f"{name}: in the middle of the tile",
                              hidden=POINTER_CORNER)

                expected = line.data()
                for x, y, inside in ((71, 160, True), (70, 160, False), (249, 249, True),
                                     (250, 249, False)):
                    session.move_pointer(square_left + x, square_top + y)
                    expected += HIGH if inside else LOW
                    expect_line(self, line, expected, f"{name}: pointer at {x},{y} of the picture",
                                timeout=5)
                program.key("q")
                assert_ends(self, program)

    def test_sways_close_command_ends_it_with_status_zero_and_sends_nothing_more(self):
        # Without an X server SDL falls through to its Wayland driver, also
        # where only the runtime folder tells of a compositor.
        for name, driver, shell in DRIVERS + (("a session without X", NO_X, "xdg_shell"),
                                              ("no display named", NO_SOCKET_NAMED, "xdg_shell")):
            with self.subTest(name):
                program, line = self.start(driver)
                self.assertEqual(program.refresh()["shell"], shell)
                words = line.data()
                program.close_button()
                assert_ends(self, program)
                self.assertEqual(line.data(), words)


if __name__ == "__main__":
    unittest.main()
