"""The 2 s hold after each open of the port, on the real program: on a line
whose board restarts when the port opens and loses what arrives for 1.4 s
(Board), and on one whose board does not. Each port session hears words that
strictly alternate, the first at start being High; none is lost to a
restart and none repeated."""
import os
import shutil
import tempfile
import time
import unittest

from harness.lines import PluggableLine, SerialLine
from harness.picture import GREEN, GREY, assert_square
from harness.program import HIGH, HOLD_S, LOW, WORD_LATEST, ProgramTest, assert_word_ends_the_hold

INSIDE, OUTSIDE = (160, 160), (300, 300)
SCREEN_CENTRE = (400, 300)  # inside the square of the window, which opens centred
# The first word comes once the hold is over, at the next pass: bounds for a
# loaded machine, never a timing target.
WORD_WAIT = 15
# How long after the open a test may still be doing its moves for them to
# fall inside the hold, with room for the pass that must see the last one.
LATEST_MOVE = HOLD_S - 0.4
# The board that restarts also talks back from the open on, as it boots and
# after, at a speed that fills the line's buffer within the hold if nothing
# takes it off.
TALKS = 115200
# A move this long after the open, late in the hold: a hold that it started
# again would end past WORD_LATEST.
LATE_MOVE = WORD_LATEST - HOLD_S + 0.2
LINES = (("a board that restarts and talks", True), ("a board that does not restart", False))


class Hold(ProgramTest):
    def assert_heard(self, line, board, expected, why):
        self.assertTrue(line.wait_for_data(expected, WORD_WAIT),
                        f"{why}: the board heard {line.data()!r}")
        time.sleep(0.5)  # room for a word that ought not to come
        self.assertEqual(line.data(), expected, why)
        self.assertEqual(board.lost, [], f"{why}: words written while the board restarted")
        self.assertEqual(board.refused[:3], [], f"{why}: the line refused the board's talk")

    def start_inside(self, restarts):
        """The program on a line of its own, started with the pointer resting
        where the square will be; the line, the program and when it opened
        the port."""
        line = SerialLine(restarts, talks=TALKS if restarts else None)
        self.addCleanup(line.close)
        self.x.xdotool("mousemove", *SCREEN_CENTRE)
        program = self.start(config_line=f"{line.path}:{TALKS}")
        opened = line.board.wait_for_open()
        self.assertIsNotNone(opened, "the program never opened the port")
        return line, program, opened

    def cross(self, program, line, board, point, word):
        before = line.data()
        program.move_pointer(*point)
        self.assert_heard(line, board, before + word, f"a crossing to {point}")

    def test_a_pointer_inside_from_the_start_gets_high_once_the_hold_is_over(self):
        for what, restarts in LINES:
            with self.subTest(what):
                line, program, opened = self.start_inside(restarts)
                # At once, whatever the wire does.
                assert_square(self, program.screenshot, GREEN, step=0.02, whole=False)
                self.assert_heard(line, line.board, HIGH, "resting inside from the start")
                assert_word_ends_the_hold(self, line, opened)
                program.move_pointer(*OUTSIDE)
                self.assert_heard(line, line.board, HIGH + LOW, "out")
                program.key("q")
                self.assert_ends(program)

    def test_in_and_out_during_the_hold_tells_the_board_nothing_then_each_crossing(self):
        for what, restarts in LINES:
            with self.subTest(what):
                line, program, opened = self.start_inside(restarts)
                assert_square(self, program.screenshot, GREEN, step=0.02, whole=False)
                program.move_pointer(*OUTSIDE)
                assert_square(self, program.screenshot, GREY, step=0.02, whole=False)
                if time.monotonic() - opened > LATEST_MOVE:
                    self.skipTest("the window came too late for a move within the hold")
                time.sleep(max(0.0, opened + HOLD_S + 1.5 - time.monotonic()))
                self.assertEqual(line.data(), b"", "a word for the moves inside the hold")
                self.cross(program, line, line.board, INSIDE, HIGH)
                self.cross(program, line, line.board, OUTSIDE, LOW)
                program.key("q")
                self.assert_ends(program)

    def test_after_a_reconnect_the_board_hears_the_state_at_the_end_of_the_hold_once(self):
        # The pointer's moves just after the port opened again, the last one
        # late in the hold, and what the board hears of them: the word for
        # the square as the hold ends, whichever it is, since the board may
        # have kept its last word.
        paths = (("into the square", [INSIDE], HIGH),
                 ("in and out again", [INSIDE, OUTSIDE], LOW))
        for what, restarts in LINES:
            for moves, path, word in paths:
                with self.subTest(f"{what}, {moves}"):
                    folder = tempfile.mkdtemp(prefix="hoverlink-hold-")
                    self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
                    line = PluggableLine(os.path.join(folder, "ttyBOARD"), restarts,
                                         talks=TALKS if restarts else None)
                    self.addCleanup(line.close)
                    self.x.xdotool("mousemove", 2, 2)  # away from where the window opens
                    program = self.start(config_line=f"{line.link}:{TALKS}")
                    self.cross(program, line, line.board(), INSIDE, HIGH)

                    line.unplug()
                    program.move_pointer(*OUTSIDE)  # its Low finds the board gone
                    time.sleep(0.5)
                    line.plug()
                    opened = line.board().wait_for_open(timeout=10)
                    self.assertIsNotNone(opened, "the program never opened the port again")
                    for number, point in enumerate(path, 1):
                        if number == len(path):
                            time.sleep(max(0.0, opened + LATE_MOVE - time.monotonic()))
                        program.move_pointer(*point)
                        moved = time.monotonic()
                        assert_square(self, program.screenshot, GREEN if point == INSIDE else GREY,
                                      step=0.02, whole=False)
                    if moved - opened > LATEST_MOVE:
                        self.skipTest("too slow for the moves to fall within the hold")

                    self.assert_heard(line, line.board(), word, "the word after the hold")
                    assert_word_ends_the_hold(self, line, opened)
                    time.sleep(1.0)  # the word goes once only
                    self.assertEqual(line.data(), word)
                    self.cross(program, line, line.board(), OUTSIDE if word == HIGH else INSIDE,
                               LOW if word == HIGH else HIGH)
                    self.assertEqual(line.data(0), HIGH, "the first board got more than its word")
                    program.key("q")
                    self.assert_ends(program)


if __name__ == "__main__":
    unittest.main()
