"""The table of window transitions (transitions.py) on the real program
under openbox, with its default key bindings (Alt+Tab among them).

Rows left out here: restore by SC_RESTORE and the three Maximize rows
(openbox offers no Maximize for a window of fixed size, and X has no
SC_RESTORE); restore by the window manager's activation is the taskbar
click itself on X (both send _NET_ACTIVE_WINDOW). There is no DPI change:
the SDL window does not scale with the DPI."""
import subprocess
import unittest

from harness.program import ProgramOnALine
from harness.waiting import wait_for
from harness.transitions import SWAY_ONLY_ROWS, TABLE, run_table

LINUX_ROWS_LEFT_OUT = {"restore by the window manager's activation", "restore by SC_RESTORE",
                       "maximise from normal: full screen, no word",
                       "maximise in full screen: back, no word",
                       "maximise from minimised: back in full screen, over its pixel",
                       *SWAY_ONLY_ROWS}


class Transitions(ProgramOnALine):
    def other_window(self):
        other = subprocess.Popen(["xmessage", "-geometry", "+0+0", "another window"],
                                 env=self.x.env)
        self.addCleanup(other.kill)
        self.assertTrue(wait_for(lambda: self.x.run_out(
            ["xdotool", "search", "--onlyvisible", "--class", "xmessage"]).split(), 10))

    def test_every_transition_of_the_table(self):
        self.other_window()
        program = self.start()
        x = self.x

        def activate(program):
            x.xdotool("windowactivate", program.window)

        backend = {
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
        left_out = run_table(self, backend, program, self.line)
        self.assertEqual(set(left_out), LINUX_ROWS_LEFT_OUT)
        self.assertLess(len(left_out), len(TABLE))
        program.key("q")
        self.assert_ends(program)


if __name__ == "__main__":
    unittest.main()
