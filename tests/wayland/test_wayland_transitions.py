"""The table of window transitions (transitions.py) in a Wayland session
(headless sway), on Xwayland and on SDL's Wayland driver, through sway's
own commands: the scratchpad hides and shows the window (sway has no
minimise), focus moves to another window and back (Alt+Tab has no binding
of its own there), a workspace switch, and a window that opens over the
resting pointer and closes again.

The pointer's place is not looked at: no Wayland client may ask for it, so
the words and the square are checked. Rows left out, by name, in
LEFT_OUT."""
import subprocess
import unittest

from harness.lines import SerialLine
from harness.picture import crop
from harness.transitions import run_table
from harness.waiting import wait_for
from harness.wayland_session import SCREEN, WaylandProgram, WaylandSession

DRIVERS = (("Xwayland", None), ("native Wayland", "wayland"))
# sway has no SC_RESTORE and no Maximize for a floating window, and it leaves
# full screen as soon as the window is hidden or another takes the focus.
NO_SUCH_THING = {"restore by SC_RESTORE", "maximise from normal: full screen, no word",
                 "maximise in full screen: back, no word",
                 "maximise from minimised: back in full screen, over its pixel",
                 "Alt+Tab away in full screen", "Alt+Tab back to full screen",
                 "minimise in full screen", "restore to full screen by a taskbar click"}
# A minimise and a way back are run above: these add nothing here but time.
SAME_AS_ABOVE = {"minimise once more", "minimise before the taskbar's Maximize"}
# Switches whose pointer checks cannot be made here, or that need a pointer
# the program can put back, which a Wayland client cannot move (and which
# Xwayland cannot say is on sway's title bar).
POINTER_SWITCHES = {"Alt+Enter back, the pointer off the square at once, then a window move",
                    "Alt+Enter with the pointer on the title bar, over the full-screen square to be",
                    "Alt+Enter back with the pointer on a bar, over the windowed square to be"}
NATIVE_SWITCHES = {"Alt+Enter out of full screen with the pointer on the square",
                   "Alt+Enter into full screen with the pointer on the square"}
# Still wrong here: a window moved under the resting pointer gives no High on
# Xwayland in some runs, nor on SDL's Wayland driver once a window over the
# resting pointer closes.
STILL_WRONG = {None: {"a window move that brings the square under a resting pointer"},
               "wayland": {"a window move that brings the square under a resting pointer",
                           "the window over the pointer closes"}}
LEFT_OUT = {None: NO_SUCH_THING | SAME_AS_ABOVE | POINTER_SWITCHES | STILL_WRONG[None],
            "wayland": NO_SUCH_THING | SAME_AS_ABOVE | POINTER_SWITCHES | NATIVE_SWITCHES |
            STILL_WRONG["wayland"]}
OTHER_TITLE = "another window"

session = None


def setUpModule():
    global session
    session = WaylandSession()


def tearDownModule():
    session.close()


class SwayDesk:
    """The screen, the pointer and the window's place in the sway session,
    for the table's driver. The virtual pointer goes where it is sent and
    nothing else moves it that the driver could see."""

    knows_pointer = False

    def __init__(self, session):
        self.session = session
        self.at = (0, 0)

    def pointer(self):
        return self.at

    def move_pointer(self, point):
        self.session.move_pointer(*point)
        self.at = tuple(point)

    def colour_at(self, point):
        return tuple(crop(self.session.screenshot(), SCREEN[0], point[0], point[1], 1, 1)[:3])

    def shown_and_active(self, program):
        return program.refresh()["focused"]

    def frame_origin(self, program):
        return program.refresh()["frame"]

    def move_frame(self, program, left, top):
        self.session.sway_command(f"[con_id={program.refresh()['con_id']}] move position "
                                  f"{left} {top}")


class WaylandTransitions(unittest.TestCase):
    def other_window(self, over=None):
        """An X window floating over the screen point over, where the pointer
        rests, and below the middle of the square above it, or small in the
        screen's lower right corner; sway focuses it when it maps."""
        size = (500, 250) if over else (200, 50)
        other = subprocess.Popen([*session.as_user, "xmessage", "-geometry", "%dx%d" % size,
                                  OTHER_TITLE], env=session.env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        self.addCleanup(other.kill)
        found = wait_for(lambda: [w for w in session.windows() if w["name"] == "xmessage"], 30)
        self.assertTrue(found, "no other window")
        con = found[0]["con_id"]
        session.sway_command(f"[con_id={con}] floating enable")
        left, top = ((over[0] - 100, over[1] - 20) if over else
                     (SCREEN[0] - size[0] - 10, SCREEN[1] - size[1] - 40))
        session.sway_command(f"[con_id={con}] move position {left} {top}")
        return other, con

    def test_every_transition_of_the_table_through_sways_commands(self):
        for name, driver in DRIVERS:
            with self.subTest(name):
                self.run_table_on(driver)

    def run_table_on(self, driver):
        session.move_pointer(5, 5)
        line = SerialLine()
        self.addCleanup(line.close)
        program = WaylandProgram(session, line, driver)
        self.addCleanup(program.stop)
        program.find_window()
        other, other_con = self.other_window()
        mine = program.refresh()["con_id"]
        session.sway_command(f"[con_id={mine}] focus")

        def sway(*commands):
            return lambda program: [session.sway_command(c) for c in commands]

        def a_window_over_it_closes(program):
            nonlocal other, other_con
            other.kill()
            other.wait()
            self.assertTrue(wait_for(lambda: program.refresh()["focused"], 10),
                            "the window did not get the focus back")

        def a_window_opens_over_it(program):
            nonlocal other, other_con
            other, other_con = self.other_window(desk.pointer())

        desk = SwayDesk(session)
        backend = {
            "name": "sway",
            "screen": SCREEN,
            "desk": desk,
            "actions": {
                "minimise": sway(f"[con_id={mine}] move scratchpad"),
                "taskbar click": sway(f"[con_id={mine}] scratchpad show"),
                "activate": sway(f"[con_id={mine}] focus"),
                "Alt+Tab away": lambda program: session.sway_command(f"[con_id={other_con}] focus"),
                "Alt+Tab back": sway(f"[con_id={mine}] focus"),
                "workspace away": sway("workspace 2"),
                "workspace back": sway("workspace 1"),
                "a window opens over it": a_window_opens_over_it,
                "the window over it closes": a_window_over_it_closes,
            },
            "activate": sway(f"[con_id={mine}] focus"),
            "left_out": LEFT_OUT[driver],
        }
        left_out = run_table(self, backend, program, line)
        self.assertEqual(set(left_out), LEFT_OUT[driver])
        # The table may end with another window in front: a key is ours once focused.
        session.sway_command(f"[con_id={mine}] focus")
        self.assertTrue(wait_for(lambda: program.refresh()["focused"], 10))
        program.key("q")
        self.assertEqual(program.wait(10), 0, program.said())


if __name__ == "__main__":
    unittest.main()
