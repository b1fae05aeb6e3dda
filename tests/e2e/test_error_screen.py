"""The error screen of the real program when its port cannot be opened."""
import time
import unittest

from harness import Program, XServer, rendered_error_screen, wait_for


class ErrorScreen(unittest.TestCase):
    def setUp(self):
        self.x = XServer()
        self.addCleanup(self.x.close)

    def start(self, **config):
        program = Program(self.x, **config)
        self.addCleanup(program.stop)
        program.find_window()
        return program

    def assert_shows(self, program, port_head):
        expected = rendered_error_screen(port_head)
        shown = wait_for(lambda: program.screenshot() == expected, 5, step=0.1)
        self.assertTrue(shown, f"the window does not show the error screen for {port_head!r}")

    def test_missing_port_shows_the_advice_and_a_key_ends_it_at_once(self):
        program = self.start(config_line="/nonexistent/ttyHOVER:9600")
        self.assert_shows(program, "/nonexistent/ttyHOVER:")
        pressed = time.monotonic()
        program.key("a")
        self.assertEqual(program.wait(5), 0)
        self.assertLess(time.monotonic() - pressed, 2.0)
        self.assertEqual(program.proc.stdout.read(), b"")

    def test_long_port_head_wraps_onto_the_next_rows(self):
        head = "/nonexistent/" + "d" * 40 + ":"
        program = self.start(config_line=head + "9600")
        self.assert_shows(program, head)
        program.key("Escape")
        self.assertEqual(program.wait(5), 0)

    def test_a_linux_name_that_is_no_device_shows_the_advice(self):
        # Names with a typing error or without their board must not open
        # another port in their place.
        for head in ("ttyHOVER9:", "ACM0:", "serial/by-id/usb-hoverlink-none-if00:",
                     "../dev/tty:"):
            with self.subTest(head):
                program = self.start(config_line=head + "9600")
                self.assert_shows(program, head)
                program.key("a")
                self.assertEqual(program.wait(5), 0)

    def test_missing_file_and_close_button_end_with_status_zero(self):
        program = self.start()
        self.assert_shows(program, "")
        self.x.xdotool("mousemove", "--window", program.window, 10, 10)
        self.x.xdotool("click", "1")  # a click does not shorten the pause
        self.assertIsNone(program.wait(1.0))
        subprocess_close = ["wmctrl", "-c", "hoverlink"]
        self.x.run_out(subprocess_close)
        self.assertEqual(program.wait(5), 0)

    def test_without_a_key_the_program_ends_after_ten_seconds(self):
        program = self.start(config_bytes=b"\xEF\xBB\xBFCOM3\n")
        self.assert_shows(program, "")
        opened = time.monotonic()
        self.assertIsNone(program.wait(8.5), "the pause ended early")
        self.assertEqual(program.wait(10), 0)
        self.assertLess(time.monotonic() - opened, 14)
        self.assertEqual(program.proc.stderr.read(), b"")


if __name__ == "__main__":
    unittest.main()
