"""No High at start on Xwayland unless the pointer is really in the square.
Xwayland knows where the pointer is only while it is over one of its windows,
and greets a new window with an enter at the place it last knew: the centre
of the screen when the server has just started, or where the pointer left
the last X window. A session of its own, so the program is its first X
client."""
import time
import unittest

from harness.lines import SerialLine
from harness.program import HIGH, assert_ends
from harness.waiting import wait_for
from harness.wayland_session import WaylandProgram, WaylandSession

# Longer than the program's own quiet start: a word it would send from the
# enter alone has gone out by then.
NO_HIGH_FOR = 5.0


class StartOnXwayland(unittest.TestCase):
    def setUp(self):
        self.session = WaylandSession()
        self.addCleanup(self.session.close)

    def start(self):
        line = SerialLine()
        self.addCleanup(line.close)
        program = WaylandProgram(self.session, line)
        self.addCleanup(program.stop)
        program.find_window()
        return program, line

    def assert_no_high(self, line, why):
        """Nothing on the line: the first word after a start is High, and the
        pointer is not in the square."""
        deadline = time.monotonic() + NO_HIGH_FOR
        while time.monotonic() < deadline:
            self.assertEqual(line.data(), b"", why)
            time.sleep(0.05)

    def assert_high_after_a_move(self, line):
        """A pointer really in the square is seen at once, its High the first word."""
        self.assertTrue(wait_for(lambda: line.data() == HIGH, 5),
                        f"a real move into the square: the line holds {line.data()!r}")

    def test_a_stale_enter_is_never_high_and_a_real_move_is(self):
        # The first X client: Xwayland starts with its pointer at the centre
        # of the screen, where the window maps over the square.
        self.session.move_pointer(20, 20)
        program, line = self.start()
        self.assertEqual(program.client_area()[:2], (240, 140), "the window is not centred")
        self.assert_no_high(line, "High from the new server's pointer at the centre")
        program.move_pointer(160, 160)
        self.assert_high_after_a_move(line)
        # Closed with the pointer in the square; the pointer then goes away.
        program.key("q")
        assert_ends(self, program)
        self.session.move_pointer(780, 580)

        program, line = self.start()
        self.assert_no_high(line, "High from where the pointer left the last X window")
        program.move_pointer(100, 100)
        self.assert_high_after_a_move(line)


if __name__ == "__main__":
    unittest.main()
