"""The error screen of the real program when its port cannot be opened."""
import time
import unittest

from harness.glyphs import COLUMNS, text_picture
from harness.picture import shows_error_screen
from harness.program import ProgramTest
from harness.waiting import wait_for

ERROR_PAUSE = 10.0
ADVICE = [" Check hoverlink.ini", " for COM port number and speed", " Check Arduino connection"]


def error_rows(port_head):
    """The screen's rows: the first row runs on past column 40 onto the next."""
    first = " Error opening " + port_head
    return [first[i:i + COLUMNS] for i in range(0, len(first), COLUMNS)] + ADVICE


class ErrorScreen(ProgramTest):
    def assert_shows(self, program, port_head):
        expected = text_picture(error_rows(port_head))
        shown = wait_for(lambda: shows_error_screen(program.screenshot(), expected), 5, step=0.1)
        self.assertTrue(shown, f"the window does not show the error screen for {port_head!r}")

    def test_missing_port_shows_the_advice_and_a_key_ends_it_at_once(self):
        program = self.start(config_line="/nonexistent/ttyHOVER:9600")
        self.assert_shows(program, "/nonexistent/ttyHOVER:")
        program.key("a")
        self.assert_ends(program)
        # The pause began after the program did, so a pause that ran its
        # course would end 10 s after the start at the earliest.
        self.assertLess(time.monotonic() - program.started, ERROR_PAUSE,
                        "the key did not cut the pause short")
        self.assertEqual(program.said("stdout"), b"")

    def test_long_port_head_wraps_onto_the_next_rows(self):
        head = "/nonexistent/" + "d" * 40 + ":"
        program = self.start(config_line=head + "9600")
        self.assert_shows(program, head)
        program.key("Escape")
        self.assert_ends(program)

    def test_a_linux_name_that_is_no_device_shows_the_advice(self):
        # Names with a typing error or without their board must not open
        # another port in their place.
        for head in ("ttyHOVER9:", "ACM0:", "serial/by-id/usb-hoverlink-none-if00:",
                     "../dev/tty:"):
            with self.subTest(head):
                program = self.start(config_line=head + "9600")
                self.assert_shows(program, head)
                program.key("a")
                self.assert_ends(program)

    def test_missing_file_and_close_button_end_with_status_zero(self):
        program = self.start()
        self.assert_shows(program, "")
        self.x.xdotool("mousemove", "--window", program.window, 10, 10)
        self.x.xdotool("click", "1")  # a click does not shorten the pause
        self.assertIsNone(program.wait(1.0))
        program.close_button()
        self.assert_ends(program)

    def test_without_a_key_the_program_ends_after_ten_seconds(self):
        program = self.start(config_bytes=b"\xEF\xBB\xBFCOM3\n")
        self.assert_shows(program, "")
        self.assertIsNone(program.wait(8.5), "the pause ended early")
        self.assert_ends(program, "the pause did not end by itself")
        self.assertIn(b" names no port; ", program.said())


if __name__ == "__main__":
    unittest.main()
