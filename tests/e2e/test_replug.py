"""A board unplugged and plugged back in: the program closes the lost port,
opens the same name again once it is back, tells the board the current word
two seconds later, and goes on as before. The line is a socat pseudo-terminal
behind a link that goes and comes back with socat, to a board that restarts
at each open and loses what arrives meanwhile, and that talks back at the
line's speed from each open on. A board that goes while the pointer rests is
let go of at once, so that it can come back under its old number."""
import os
import shutil
import tempfile
import time
import unittest

from harness.lines import NumberedBoards, PluggableLine
from harness.mounts import need_private_mounts
from harness.picture import GREEN, GREY, assert_square
from harness.probes import cpu_seconds, open_paths
from harness.program import HIGH, LOW, ProgramTest, assert_word_ends_the_hold
from harness.waiting import wait_for

INSIDE, OUTSIDE = (160, 160), (300, 300)
# A try once a second, then two seconds open before the word: well within this.
WORD_AFTER_PLUG = 10
# Longer than a pass and a write: the program has seen a crossing by then.
PASS_SEEN = 0.5
# The board's talk, fast enough to fill the line within a test if nothing
# takes it off.
TALKS = 115200
# A few passes, however loaded the machine: the program lets go of a line
# that hung up by then, with the pointer at rest.
LET_GO = 3


def assert_taken_back(test, line, board, word):
    """Checks in test that the program opens line again once its board is
    back, and tells the board word once the hold after that open is over."""
    reopened = board.wait_for_open(timeout=WORD_AFTER_PLUG)
    test.assertIsNotNone(reopened, "the program never opened the port again")
    test.assertTrue(line.wait_for_data(word, WORD_AFTER_PLUG),
                    f"no {word!r} after the plug: {line.data()!r}")
    assert_word_ends_the_hold(test, line, reopened)


class Replug(ProgramTest):
    def setUp(self):
        super().setUp()
        folder = tempfile.mkdtemp(prefix="hoverlink-replug-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        self.line = PluggableLine(os.path.join(folder, "ttyBOARD"), restarts=True, talks=TALKS)
        self.addCleanup(self.line.close)

    def start(self):
        self.x.xdotool("mousemove", 2, 2)  # away from where the window opens
        return super().start(config_line=f"{self.line.link}:{TALKS}")

    def cross(self, program, point, word):
        """Moves the pointer and checks that the line gets exactly word next."""
        before = self.line.data()
        program.move_pointer(*point)
        self.assertTrue(self.line.wait_for_data(before + word),
                        f"expected {before + word!r}, the line holds {self.line.data()!r}")
        self.assertEqual(self.line.board().lost, [], "words written while the board restarted")
        self.assertEqual(self.line.board().refused[:3], [], "the line refused the board's talk")

    def lose_the_board(self, program, point):
        """Unplugs, then crosses so that the program's write finds the board gone."""
        self.line.unplug()
        program.move_pointer(*point)
        time.sleep(PASS_SEEN)

    def test_a_board_plugged_back_in_gets_the_current_word_and_then_every_crossing(self):
        program = self.start()
        self.cross(program, INSIDE, HIGH)
        self.lose_the_board(program, OUTSIDE)
        # The window carries on without the board.
        assert_square(self, program.screenshot, GREY, whole=False)

        # Away for a while, with crossings it cannot hear.
        for point in (INSIDE, OUTSIDE, INSIDE):
            program.move_pointer(*point)
            time.sleep(0.3)
        assert_square(self, program.screenshot, GREEN, whole=False)

        self.line.plug()
        assert_taken_back(self, self.line, self.line.board(), HIGH)
        time.sleep(1.5)  # the word goes once only
        self.assertEqual(self.line.data(), HIGH)
        self.cross(program, OUTSIDE, LOW)
        self.cross(program, INSIDE, HIGH)
        self.assertEqual(self.line.data(0), HIGH, "the first board got more than its word")

        program.key("q")
        self.assert_ends(program)

    def test_a_board_unplugged_while_the_pointer_rests_is_let_go_and_taken_back(self):
        program = self.start()
        self.cross(program, INSIDE, HIGH)
        device = os.path.realpath(self.line.link)
        self.assertIn(device, open_paths(program.proc.pid), "the program holds no line")
        self.line.unplug()  # the pointer never moves from here on

        def held():
            return sorted((open_paths(program.proc.pid) or set()) &
                          {device, device + " (deleted)"})
        self.assertTrue(wait_for(lambda: not held(), LET_GO),
                        f"{LET_GO} s after the hang-up the program still holds {held()}")
        self.line.plug()
        assert_taken_back(self, self.line, self.line.board(), HIGH)
        self.assertEqual(self.line.data(0), HIGH, "the first board got more than its word")
        program.key("q")
        self.assert_ends(program)

    def test_while_the_board_is_away_the_program_idles_and_a_key_or_close_ends_it(self):
        for moment in ("away", "coming back", "away, the close button"):
            with self.subTest(moment):
                if self.line.socat is None:
                    self.line.plug()
                program = self.start()
                self.cross(program, INSIDE, HIGH)
                self.lose_the_board(program, OUTSIDE)
                if moment == "away":
                    before = cpu_seconds(program.proc.pid)
                    time.sleep(3)  # three tries to open the port
                    used = cpu_seconds(program.proc.pid) - before
                    self.assertLess(used, 0.5, f"{used:.2f} s of CPU in 3 s while away")
                else:
                    self.line.plug()
                    time.sleep(1.2)  # open again, the word not yet sent
                if moment.endswith("close button"):
                    program.close_button()
                else:
                    program.key("q")
                self.assert_ends(program)
                if moment == "coming back":
                    self.assertEqual(self.line.data(), b"", "a word after the key")

    def test_twenty_unplugs_while_the_pointer_crosses_lose_and_repeat_nothing(self):
        program = self.start()
        inside = False
        points = {True: INSIDE, False: OUTSIDE}
        words = {True: HIGH, False: LOW}
        for round_ in range(20):
            with self.subTest(round=round_):
                session = len(self.line.sessions) - 1
                expected = b""
                if round_ > 0:  # back after an unplug: the current word first
                    expected = words[inside]
                    self.assertTrue(self.line.wait_for_data(expected, WORD_AFTER_PLUG),
                                    f"round {round_}: {self.line.data()!r}")
                for _ in range(3):
                    inside = not inside
                    expected += words[inside]
                    self.cross(program, points[inside], words[inside])
                inside = not inside
                self.lose_the_board(program, points[inside])
                self.assertEqual(self.line.data(session), expected,
                                 f"round {round_}: bytes lost or repeated while plugged in")
                self.line.plug()
        self.assertTrue(self.line.wait_for_data(words[inside], WORD_AFTER_PLUG))
        program.key("q")
        self.assert_ends(program)


class ReplugUnderItsNumber(ProgramTest):
    """A board in a /dev where a number stays taken while its old device is
    held: the README's own ttyACM0:9600 comes back only if the program let
    go of the board that went."""

    def test_a_board_replugged_while_the_pointer_rests_comes_back_as_ttyacm0_and_reconnects(self):
        if os.geteuid() != 0:
            self.skipTest("needs root: a mount namespace and a /dev of the test's own")
        need_private_mounts(self)
        boards = NumberedBoards()
        self.addCleanup(boards.close)
        self.assertEqual(boards.plug(restarts=True), 0)
        self.x.xdotool("mousemove", 2, 2)
        program = self.start(config_line="ttyACM0:9600", prefix=boards.prefix())
        boards.seen_by(program.proc.pid)
        first = boards.lines[0]
        opened = first.board.wait_for_open()
        self.assertIsNotNone(opened, f"the program never opened ttyACM0: {program.said()!r}")
        program.move_pointer(*INSIDE)
        self.assertTrue(first.wait_for_data(HIGH), f"no High: {first.data()!r}")

        boards.unplug(0)  # the pointer rests inside from here on
        gone = boards.gone[0] + " (deleted)"
        wait_for(lambda: gone not in (open_paths(program.proc.pid) or ()), LET_GO)
        number = boards.plug(restarts=True)
        self.assertEqual(number, 0, f"the board came back as ttyACM{number}: {LET_GO} s after it "
                         "went, the program still held the board that went")
        assert_taken_back(self, boards.lines[0], boards.lines[0].board, HIGH)
        program.key("q")
        self.assert_ends(program)


if __name__ == "__main__":
    unittest.main()
