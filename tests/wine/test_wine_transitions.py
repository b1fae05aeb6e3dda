"""The table of window transitions (transitions.py) on the Windows program
under Wine, driven the way the shell drives it: shell_actions.exe posts the
window commands of the title bar's buttons and the taskbar's menu, sends a
taskbar button's click and calls SetForegroundWindow after SC_RESTORE; a
pager restoring the window, and Alt+Tab on this desktop, ask openbox
(xdotool windowactivate).

There is no DPI change among the rows: Wine reads its LogPixels value when
a program starts and sends no WM_DPICHANGED when it changes."""
import os
import subprocess
import unittest

from harness import wine_session
from harness.waiting import wait_for
from harness.transitions import SWAY_ONLY_ROWS, run_table
from harness.wine_session import SCREEN, WineTest, setUpModule, tearDownModule  # noqa: F401

SHELL_ACTIONS = os.environ.get("SHELL_ACTIONS", "")


class Shell:
    """shell_actions.exe, started once: one command a line, one answer each."""

    def __init__(self, x):
        self.proc = subprocess.Popen(["wine", SHELL_ACTIONS], env=x.env, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)

    def __call__(self, *commands):
        for command in commands:
            self.proc.stdin.write(command.encode() + b"\n")
            self.proc.stdin.flush()
            answer = self.proc.stdout.readline().strip()
            if answer != b"done":
                raise RuntimeError(f"{command}: {answer!r}")

    def close(self):
        self.proc.stdin.close()
        try:
            self.proc.wait(30)
        except subprocess.TimeoutExpired:
            self.proc.kill()


class Transitions(WineTest):
    def other_window(self):
        other = subprocess.Popen(["xmessage", "-geometry", "+0+0", "another window"],
                                 env=self.x.env, stderr=subprocess.DEVNULL)
        self.addCleanup(other.kill)
        ids = wait_for(lambda: self.x.run_out(
            ["xdotool", "search", "--onlyvisible", "--class", "xmessage"]).split(), 10)
        self.assertTrue(ids, "no other window")
        return ids[0].decode()

    def test_every_transition_of_the_table(self):
        other = self.other_window()
        shell = Shell(self.x)
        self.addCleanup(shell.close)
        program = self.start("COM7:9600")
        x = self.x
        backend = {
            "name": "wine",
            "screen": SCREEN,
            "actions": {
                "minimise": lambda program: shell("minimize"),
                "taskbar click": lambda program: shell("taskbar"),
                "activate": lambda program: x.xdotool("windowactivate", program.window),
                "SC_RESTORE": lambda program: shell("restore", "foreground"),
                "maximise": lambda program: shell("maximize"),
                "Alt+Tab away": lambda program: x.xdotool("windowactivate", other),
                # SetForegroundWindow from another program makes the window
                # the foreground one but leaves X's focus where it was: a
                # user's Alt+Tab on this desktop goes through openbox.
                "Alt+Tab back": lambda program: x.xdotool("windowactivate", program.window),
            },
            "activate": lambda program: shell("restore", "foreground"),
        }
        self.assertEqual(set(run_table(self, backend, program, wine_session.com7)),
                         SWAY_ONLY_ROWS)
        program.key("q")
        self.assert_ends(program)


if __name__ == "__main__":
    unittest.main()
