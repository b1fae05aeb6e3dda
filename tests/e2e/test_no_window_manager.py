"""The real program on an X server with no window manager at all, as a
kiosk, or a Raspberry Pi started with startx alone, runs it: the square and
its words as anywhere, and Alt+Enter, which no one is there to carry out,
leaves the window and its picture as they were."""
import subprocess
import time
import unittest

from harness.lines import SerialLine, expect_line
from harness.picture import GREEN, assert_square
from harness.program import HIGH, LOW, Program, assert_ends
from harness.xserver import XServer

# What the root window tells of a window manager, for each case: nothing at
# all; a list of hints that leaves out full screen (a minimal manager's); or
# the list's name known to the server but the list gone (a manager that has
# ended, taking its hints with it).
ROOT_HINTS = (("nothing on the root window", None),
              ("hints without full screen", "_NET_WM_NAME,_NET_SUPPORTING_WM_CHECK"),
              ("the hints of a manager that has ended", ""))


class NoWindowManager(unittest.TestCase):
    def test_the_square_and_its_words_and_alt_enter_changes_nothing(self):
        for name, hints in ROOT_HINTS:
            with self.subTest(name):
                x = XServer(window_manager=False)
                self.addCleanup(x.close)
                if hints is not None:
                    subprocess.run(["xprop", "-root", "-f", "_NET_SUPPORTED", "32a", "-set",
                                    "_NET_SUPPORTED", hints or "_NET_WM_STATE_FULLSCREEN"],
                                   env=x.env, check=True, timeout=20)
                if hints == "":
                    subprocess.run(["xprop", "-root", "-remove", "_NET_SUPPORTED"], env=x.env,
                                   check=True, timeout=20)
                x.xdotool("mousemove", 0, 0)
                line = SerialLine()
                self.addCleanup(line.close)
                program = Program(x, config_line=f"{line.path}:9600")
                self.addCleanup(program.stop)
                program.find_window()
                # Keys go where the pointer is: X's own focus without a manager.
                program.move_pointer(160, 160)
                expect_line(self, line, HIGH, f"{name}: the pointer in the square")
                area = program.client_area()
                program.key("alt+Return")
                time.sleep(1.5)  # past any switch's settling
                self.assertEqual(program.client_area(), area, f"{name}: the window changed")
                assert_square(self, program.screenshot, GREEN, why=f"{name}: after Alt+Enter")
                self.assertEqual(line.data(), HIGH, f"{name}: a word with the pointer at rest")
                program.move_pointer(400, 10)
                expect_line(self, line, HIGH + LOW, f"{name}: the pointer out")
                program.move_pointer(160, 160)
                program.key("q")
                assert_ends(self, program, name)


if __name__ == "__main__":
    unittest.main()
