"""The keys, the mouse and the close command of the Windows program under Wine."""
import unittest

from harness.wine_session import SETTLE, WineTest, setUpModule, tearDownModule  # noqa: F401


class Keys(WineTest):
    def test_keys_that_end_the_program(self):
        for key in ["a", "Escape", "ctrl+c", "Right", "F1", "F12", "Delete",
                    "ctrl+space", "ctrl+bracketleft", "ctrl+backslash"]:
            with self.subTest(key=key):
                program = self.start("COM7:9600")
                program.key(key)
                self.assert_ends(program)

    def test_keys_and_mouse_that_do_not_end_the_program(self):
        for last_key in ["alt", "F10"]:
            with self.subTest(last_key=last_key):
                program = self.start("COM7:9600")
                program.move_pointer(30, 30)
                for button in ["1", "3", "4", "5"]:  # clicks and the wheel
                    self.x.xdotool("click", button)
                self.assertIsNone(program.wait(SETTLE), "the mouse ended the program")
                for key in ["alt+F4", "shift", "ctrl", "alt+x", "alt+Left", last_key]:
                    program.key(key)
                    self.assertIsNone(program.wait(SETTLE), f"{key} ended the program")
                # Alt or F10 alone left no menu mode behind to eat the next key.
                program.key("b")
                self.assert_ends(program)

    def test_the_close_command_ends_the_program(self):
        for how in ["window manager", "window menu"]:
            with self.subTest(how=how):
                program = self.start("COM7:9600")
                if how == "window manager":  # the close button of the frame
                    program.close_button()
                else:
                    program.key("alt+space")
                    self.assertIsNone(program.wait(0.5))
                    program.key("c")
                self.assert_ends(program)


if __name__ == "__main__":
    unittest.main()
