"""The table of window transitions (transitions.py) on the real program
under openbox, with its default key bindings (Alt+Tab among them).

Rows left out here: restore by SC_RESTORE and the three Maximize rows
(openbox offers no Maximize for a window of fixed size, and X has no
SC_RESTORE); restore by the window manager's activation is the taskbar
click itself on X (both send _NET_ACTIVE_WINDOW). There is no DPI change:
the SDL window does not scale with the DPI. The rows for screens smaller
than the picture run on a 240x320 and a 300x200 screen of their own."""
import subprocess
import unittest

from harness.program import ProgramOnALine
from harness.waiting import wait_for
from harness.transitions import SMALL_SCREEN_TABLE, SWAY_ONLY_ROWS, TABLE, run_table

LINUX_ROWS_LEFT_OUT = {"restore by the window manager's activation", "restore by SC_RESTORE",
                       "maximise from normal: full screen, no word",
                       "maximise in full screen: back, no word",
                       "maximise from minimised: back in full screen, over its pixel",
                       *SWAY_ONLY_ROWS}


class LinuxDesktop:
    """What the table's rows need of the desktop under openbox."""

    def other_window(self):
        other = subprocess.Popen(["xmessage", "-geometry", "+0+0", "another window"],
                                 env=self.x.env)
        self.addCleanup(other.kill)
        self.assertTrue(wait_for(lambda: self.x.run_out(
            ["xdotool", "search", "--onlyvisible", "--class", "xmessage"]).split(), 10))

    def backend(self):
        x = self.x

        def activate(program):
            x.xdotool("windowactivate", program.window)

        return {
            "name": "linux",
            "screen": x.size,
            "actions": {
                "minimise": lambda program: x.xdotool("windowminimize", program.window),
                # A taskbar or pager asks the window manager (_NET_ACTIVE_WINDOW).
                "taskbar click": activate,
                "Alt+Tab away": lambda program: program.key("alt+Tab"),
                "Alt+Tab back": lambda program: program.key("alt+Tab"),
            },
            "activate": activate,
        }


class Transitions(LinuxDesktop, ProgramOnALine):
    def test_every_transition_of_the_table(self):
        self.other_window()
        program = self.start()
        left_out = run_table(self, self.backend(), program, self.line)
        self.assertEqual(set(left_out), LINUX_ROWS_LEFT_OUT)
        self.assertLess(len(left_out), len(TABLE))
        program.key("q")
        self.assert_ends(program)


class SmallScreen(LinuxDesktop):
    """The small screens' rows, on a server of the class's screen size."""

    def test_full_screen_shows_the_middle_of_the_picture(self):
        self.other_window()
        program = self.start()
        self.assertEqual(run_table(self, self.backend(), program, self.line, SMALL_SCREEN_TABLE), [])
        program.key("q")
        self.assert_ends(program)


class NarrowScreen(SmallScreen, ProgramOnALine):
    screen = (240, 320)  # a Raspberry Pi's portrait display


class LowScreen(SmallScreen, ProgramOnALine):
    screen = (300, 200)


if __name__ == "__main__":
    unittest.main()
