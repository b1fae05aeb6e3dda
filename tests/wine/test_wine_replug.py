"""The Windows program under Wine with a board unplugged and plugged back in."""
import os
import shutil
import tempfile
import time
import unittest

from harness import wine_session
from harness.lines import PluggableLine
from harness.probes import anyone_holds
from harness.program import HIGH, LOW, assert_word_ends_the_hold
from harness.waiting import wait_for
from harness.wine_session import (SCREEN_CENTRE, SETTLE, WineTest, link_port,  # noqa: F401
                                  setUpModule, tearDownModule)


# A few passes, however loaded the machine: the program lets go of a line
# that hung up by then, with the pointer at rest.
LET_GO = 5


class Replug(WineTest):
    def start_on_com7(self):
        """The program on COM7, a socat link that goes with socat and comes
        back with it, to a board that restarts at each open; the pointer
        rests where the square opens. Once the board has heard High: the
        program, the line and the time of the open."""
        folder = tempfile.mkdtemp(prefix="hoverlink-e2e-")
        self.addCleanup(shutil.rmtree, folder, True)
        line = PluggableLine(os.path.join(folder, "ttyBOARD"), restarts=True)
        self.addCleanup(line.close)
        link_port("com7", line.link)
        self.addCleanup(link_port, "com7", wine_session.com7.path)
        program = self.start("COM7:9600", pointer=SCREEN_CENTRE)
        opened = line.board().wait_for_open(timeout=30)
        self.assertIsNotNone(opened, "the program never opened the port")
        self.assertTrue(line.wait_for_data(HIGH, 20), f"no High at start: {line.data()!r}")
        return program, line, opened

    def test_com7_unplugged_while_the_pointer_rests_is_let_go_and_taken_back(self):
        program, line, _ = self.start_on_com7()
        device = os.path.realpath(line.link)
        line.unplug()  # the pointer never moves from here on
        # Under Wine the server holds the line as well as the program.
        self.assertTrue(wait_for(lambda: not anyone_holds(device + " (deleted)"), LET_GO),
                        f"{LET_GO} s after the hang-up {device} is still held")
        line.plug()
        reopened = line.board().wait_for_open(timeout=20)
        self.assertIsNotNone(reopened, "the program never opened the port again")
        self.assertTrue(line.wait_for_data(HIGH, 20), f"no High after the plug: {line.data()!r}")
        assert_word_ends_the_hold(self, line, reopened)
        program.key("q")
        self.assert_ends(program)

    def test_com7_comes_back_when_its_board_is_plugged_in_again(self):
        # The board hears High once the hold after the open is over.
        program, line, opened = self.start_on_com7()
        assert_word_ends_the_hold(self, line, opened)

        def cross(x, y, word):
            before = line.data()
            program.move_pointer(x, y)
            self.assertTrue(line.wait_for_data(before + word, 10),
                            f"expected {before + word!r}, the line holds {line.data()!r}")

        line.unplug()
        program.move_pointer(300, 300)  # this write finds the board gone
        time.sleep(SETTLE)
        program.move_pointer(160, 160)  # unheard: the board is away
        time.sleep(SETTLE)
        self.assertIsNone(program.wait(0))

        line.plug()
        reopened = line.board().wait_for_open(timeout=20)
        self.assertIsNotNone(reopened, "the program never opened the port again")
        self.assertTrue(line.wait_for_data(HIGH, 20), f"no High after the plug: {line.data()!r}")
        assert_word_ends_the_hold(self, line, reopened)
        cross(300, 300, LOW)
        cross(160, 160, HIGH)
        self.assertEqual(line.data(0), HIGH)
        self.assertEqual([board.lost for board in line.boards], [[], []],
                         "words written while the board restarted")

        line.unplug()
        program.move_pointer(300, 300)
        time.sleep(SETTLE)
        program.key("q")
        self.assert_ends(program)


if __name__ == "__main__":
    unittest.main()
