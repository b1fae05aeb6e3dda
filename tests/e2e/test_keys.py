"""How the real program ends, or does not, on the keys and close requests a
Linux user gives it: keyboard layouts switched with setxkbmap, AltGr, the
window manager's own close paths (its close button, its window menu, Alt+F4)
and the signals that ask a program to end."""
import signal
import time
import unittest

from harness.program import ProgramOnALine, ProgramTest
from harness.xlib import send_net_close_window
from harness.xserver import frame_of, set_layout

# Keys as xdotool presses them: names are keysyms of the layout in force,
# numbers are keycodes (108 is the key right of the space bar: AltGr on a
# German layout, the right Alt on a US one).
ALTGR_DOWN, ALTGR_UP = ("keydown", "108"), ("keyup", "108")


class Keys(ProgramOnALine):
    def do(self, program, steps):
        for step in steps:
            if isinstance(step, float):
                time.sleep(step)
            elif callable(step):
                step(program)
            else:
                self.x.xdotool(*step)

    def assert_ends(self, program, why):
        try:
            super().assert_ends(program, why)
        finally:
            program.stop()  # out of the next case's way if it still runs
        self.assertEqual(self.line.data(), b"", why)

    def assert_keeps_running(self, program, why):
        self.assertIsNone(program.wait(1.0), f"{why} ended the program")

    def test_every_typed_character_ends_the_program_on_every_layout(self):
        cases = (
            ("Cyrillic a", ("ru",), [("key", "Cyrillic_a")]),
            ("Ctrl with Cyrillic es", ("ru",), [("key", "ctrl+Cyrillic_es")]),
            ("Greek alpha", ("gr",), [("key", "Greek_alpha")]),
            ("Hebrew shin", ("il",), [("key", "hebrew_shin")]),
            ("Arabic sheen", ("ara",), [("key", "Arabic_sheen")]),
            ("Greek dead acute, then alpha", ("gr",), [("key", "dead_acute"), ("key", "Greek_alpha")]),
            ("German dead acute, then e", ("de",), [("key", "dead_acute"), ("key", "e")]),
            ("AltGr+q: @ on a German layout", ("de",), [ALTGR_DOWN, ("key", "q"), ALTGR_UP]),
            ("AltGr+e: the euro sign", ("de",), [ALTGR_DOWN, ("key", "e"), ALTGR_UP]),
            ("Space, as before", ("ru",), [("key", "space")]),
            # Ctrl with these three has a control code on Windows, as with a letter.
            ("Ctrl+Space", ("us",), [("key", "ctrl+space")]),
            ("Ctrl+[", ("us",), [("key", "ctrl+bracketleft")]),
            ("Ctrl+\\", ("us",), [("key", "ctrl+backslash")]),
        )
        for name, layout, steps in cases:
            with self.subTest(name):
                set_layout(self.x, *layout)
                program = self.start()
                self.do(program, steps)
                self.assert_ends(program, name)
        set_layout(self.x, "us")

    def test_alt_held_still_swallows_keys(self):
        cases = (
            ("left Alt+q on a German layout", ("de",), [("key", "alt+q")]),
            ("the right Alt of a US layout, with q", ("us",), [ALTGR_DOWN, ("key", "q"), ALTGR_UP]),
            ("left Alt with Cyrillic a", ("ru",), [("key", "alt+Cyrillic_a")]),
        )
        for name, layout, steps in cases:
            with self.subTest(name):
                set_layout(self.x, *layout)
                program = self.start()
                self.do(program, steps)
                self.assert_keeps_running(program, name)
                program.key("Escape")
                self.assert_ends(program, "Escape after it")
        set_layout(self.x, "us")

    def test_close_requests_end_it_and_alt_f4_does_not(self):
        def close_button(program):
            _, left, top, width = frame_of(self.x, program.window)
            self.x.xdotool("mousemove", left + width - 12, top + 10, "click", "1")

        def pager(program):
            send_net_close_window(self.x, program.window, 0, 2)

        def wmctrl(program):
            self.x.run_out(["wmctrl", "-c", "hoverlink"])

        human_alt_f4 = [("keydown", "alt"), 0.25, ("keydown", "F4"), 0.15, ("keyup", "F4"), 0.25,
                        ("keyup", "alt")]
        window_menu = [("key", "alt+space"), 0.5, ("key", "c")]
        cases = (
            ("the close button", [close_button], True),
            ("the close button as wmctrl -c sends it", [wmctrl], True),
            ("a pager's _NET_CLOSE_WINDOW", [pager], True),
            ("Close on the window menu", window_menu, True),
            ("Close on the window menu, with Alt let go slowly",
             [("keydown", "alt"), ("key", "space"), 0.3, ("keyup", "alt"), 0.3, ("key", "c")], True),
            ("Alt+F4 typed at once", [("key", "alt+F4")], False),
            ("Alt+F4 in no time at all", [("key", "--delay", "0", "alt+F4")], False),
            ("Alt+F4 at human speed", human_alt_f4, False),
            ("Alt+F4 twice, then the menu", [("key", "alt+F4"), 0.3] + human_alt_f4 + [0.3] +
             window_menu, True),
            ("Alt+F4, then wmctrl -c", [("key", "alt+F4"), 0.5, wmctrl], True),
        )
        for name, steps, ends in cases:
            with self.subTest(name):
                program = self.start()
                self.do(program, steps)
                if ends:
                    self.assert_ends(program, name)
                else:
                    self.assert_keeps_running(program, name)
                    program.key("q")
                    self.assert_ends(program, "a key after it")

    def test_signals_that_ask_for_the_end_give_status_zero(self):
        for name in ("SIGHUP", "SIGQUIT", "SIGINT", "SIGTERM"):
            for config in ("monitor loop", "error screen"):
                with self.subTest(f"{name} in the {config}"):
                    if config == "monitor loop":
                        program = self.start()
                    else:
                        program = ProgramTest.start(self, config_line="/nonexistent/ttyHOVER:9600")
                    program.proc.send_signal(getattr(signal, name))
                    self.assert_ends(program, name)


if __name__ == "__main__":
    unittest.main()
