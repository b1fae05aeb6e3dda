"""The full-screen switch under load: the program, the Wine server, the X
server and the window manager on two cores, with busy loops on the same two,
so that the window manager's moves and resizes come late and in pieces.
Alt+Enter there and back again and again with the pointer resting on the
square: the switch alone never sends a word."""
import os
import subprocess
import time
import unittest

from harness import wine_session
from harness.processes import end_process
from harness.program import HIGH
from harness.waiting import wait_for
from harness.wine_session import SCREEN, WineTest
from harness.xserver import pointer_position

ROUND_TRIPS = 60
BUSY_LOOPS = 16
PIXEL = (100, 200)  # where the pointer rests: in the square, off its centre
SETTLES = 3.0  # more than the program's own 2 s for the window manager
# Two of the cores this test may use; everything it starts runs on them.
CORES = set(sorted(os.sched_getaffinity(0))[:2])

cores_before = None


def setUpModule():
    global cores_before
    # Set before the servers start, so that Xvfb, openbox, the Wine server
    # and the program all inherit it.
    cores_before = os.sched_getaffinity(0)
    os.sched_setaffinity(0, CORES)
    wine_session.setUpModule()


def tearDownModule():
    wine_session.tearDownModule()
    os.sched_setaffinity(0, cores_before)


class SwitchUnderLoad(WineTest):
    def busy_loops(self):
        for _ in range(BUSY_LOOPS):
            loop = subprocess.Popen(["sh", "-c", "while :; do :; done"])
            self.addCleanup(end_process, loop)

    def test_alt_enter_back_and_forth_on_a_loaded_machine_sends_no_word(self):
        com7 = wine_session.com7
        program = self.start("COM7:9600")
        self.wait_out_the_hold(com7)
        program.move_pointer(*PIXEL)
        self.assert_line_gets(com7, HIGH)
        windowed = program.client_area()
        scale = min(SCREEN[0] // 320, SCREEN[1] // 320)
        full = (0, 0, *SCREEN)
        # Where the pixel lies in each.
        over = {full: ((SCREEN[0] - 320 * scale) // 2 + PIXEL[0] * scale + scale // 2,
                       (SCREEN[1] - 320 * scale) // 2 + PIXEL[1] * scale + scale // 2),
                windowed: (windowed[0] + PIXEL[0], windowed[1] + PIXEL[1])}
        self.busy_loops()
        for trip in range(ROUND_TRIPS):
            for area in (full, windowed):
                program.key("alt+Return")
                self.assertTrue(wait_for(lambda: program.client_area() == area, 30),
                                f"round trip {trip}: the window is {program.client_area()}, "
                                f"not {area}")
                self.assertTrue(wait_for(lambda: pointer_position(self.x) == over[area], 30),
                                f"round trip {trip}: the pointer is at "
                                f"{pointer_position(self.x)}, not {over[area]}")
        # The last switch's late moves come within the program's settling time.
        time.sleep(SETTLES)
        self.assertEqual(com7.take(), b"", "words across the switches")
        program.key("q")
        self.assert_ends(program)

if __name__ == "__main__":
    unittest.main()
