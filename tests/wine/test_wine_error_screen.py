"""The Windows program's error screen, and its start without a display, under Wine."""
import os
import shutil
import subprocess
import tempfile
import time
import unittest

import wine_session
from harness import HOVERLINK, LAUNCHER, rendered_error_screen, wait_for
from wine_session import WineTest, port_is_mapped, setUpModule, tearDownModule  # noqa: F401

ERROR_PAUSE = 10.0


class ErrorScreen(WineTest):
    def test_a_port_without_a_link_shows_the_advice_and_a_key_ends_it(self):
        self.assertFalse(port_is_mapped("com40"), "the prefix maps COM40")
        expected = rendered_error_screen("COM40:", self.x.env)
        program = self.start("COM40:9600")
        shown = wait_for(lambda: program.screenshot() == expected, 10, step=0.2)
        self.assertTrue(shown, "the window does not show the error screen for COM40:")
        pressed = time.monotonic()
        program.key("space")
        self.assert_ends(program)
        # Wine starts too slowly to count from the start; the pause has most
        # of its 10 s still to run when the screen is first seen.
        self.assertLess(time.monotonic() - pressed, ERROR_PAUSE - 2,
                        "the key did not cut the pause short")

    def test_without_a_key_the_error_screen_ends_after_ten_seconds(self):
        self.assertFalse(port_is_mapped("com41"), "the prefix maps COM41")
        program = self.start("COM41:9600")
        self.assertIsNone(program.wait(8), "the pause ended early")
        self.assert_ends(program)


class NoWindow(WineTest):
    def test_without_a_display_the_program_says_so_and_ends(self):
        folder = tempfile.mkdtemp(prefix="hoverlink-e2e-")
        self.addCleanup(shutil.rmtree, folder, True)
        exe = os.path.join(folder, os.path.basename(HOVERLINK))
        shutil.copy(HOVERLINK, exe)
        with open(os.path.join(folder, "hoverlink.ini"), "wb") as f:
            f.write(b"COM7:9600\r\n")
        wine_session.com7.take()
        env = dict(self.x.env)
        del env["DISPLAY"]
        run = subprocess.run([*LAUNCHER, exe], env=env, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, timeout=120)
        # The close entry ends the first pass, which polls no pointer position.
        self.assertEqual(run.returncode, 0)
        self.assertEqual(run.stderr.count(b"\n"), 1, run.stderr)
        self.assertIn(b"no window", run.stderr)
        self.assertEqual(wine_session.com7.take(), b"")


if __name__ == "__main__":
    unittest.main()
