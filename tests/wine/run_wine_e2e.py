"""End-to-end runs of the Windows hoverlink.exe under Wine.

Usage: python3 tests/wine/run_wine_e2e.py build-win32/hoverlink.exe [unittest options]

One private X server (Xvfb with openbox), one fresh Wine prefix and two
pseudo-terminals serve every test. The prefix's dosdevices links com7 and
com12 to the pseudo-terminals; no test ever names COM1 to COM4, which Wine
maps to the host's /dev/ttyS* by itself. Each test copies the program into a
folder of its own beside a hoverlink.ini and drives it with xdotool.

The error screen is compared with the picture that render_error_screen.exe
(built beside the program, in tests/) draws with the same window core.
Python 3 standard library only; Wine starts slowly, so the bounds are wide.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import tty
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from harness import HIGH, LOW, wait_for  # noqa: E402  (shared with the Linux runs)
from harness import shows_the_square, window_icons  # noqa: E402

EXE = ""  # set from the command line
SCREEN_WIDTH, SCREEN_HEIGHT = 1024, 768
PICTURE = 320
GREY, GREEN, WHITE, BLACK = (0x40, 0x40, 0x40), (0x00, 0x80, 0x00), (0xFF,) * 3, (0,) * 3
# Long enough for several monitor passes (100 ms each) and the 10 ms refresh.
SETTLE = 1.0
WINDOW_APPEARS = 90
PROGRAM_ENDS = 20

# openbox without key or mouse bindings: Alt+F4 and the rest reach the program.
OPENBOX_CONFIG = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <keyboard></keyboard>
  <mouse></mouse>
</openbox_config>
"""


class Desktop:
    """Xvfb on a free display from :71 to :79, with openbox, and a Wine prefix."""

    def __init__(self):
        self.number = next((n for n in range(71, 80)
                            if not os.path.exists(f"/tmp/.X{n}-lock")
                            and not os.path.exists(f"/tmp/.X11-unix/X{n}")), None)
        if self.number is None:
            raise RuntimeError("no free X display from :71 to :79")
        self.folder = tempfile.mkdtemp(prefix="hoverlink-wine-")
        self.prefix = os.path.join(self.folder, "prefix")
        self.env = dict(os.environ, DISPLAY=f":{self.number}", WINEPREFIX=self.prefix,
                        WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
        self.env.pop("WAYLAND_DISPLAY", None)
        self.processes = []
        self.dosdevices = os.path.join(self.prefix, "dosdevices")
        try:
            self._start()
        except BaseException:
            self.close()
            raise

    def _start(self):
        self.processes.append(subprocess.Popen(
            ["Xvfb", f":{self.number}", "-screen", "0", f"{SCREEN_WIDTH}x{SCREEN_HEIGHT}x24",
             "-nolisten", "tcp"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        if not wait_for(lambda: self.run(["xdpyinfo"]).returncode == 0, 20, step=0.2):
            raise RuntimeError("Xvfb did not start")
        config = os.path.join(self.folder, "openbox.xml")
        with open(config, "w") as f:
            f.write(OPENBOX_CONFIG)
        self.processes.append(subprocess.Popen(
            ["openbox", "--sm-disable", "--config-file", config], env=self.env,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        wait_for(lambda: b"window id" in self.output(["xprop", "-root",
                                                       "_NET_SUPPORTING_WM_CHECK"]), 20)
        # wineserver -w: the prefix is only complete once the server has gone.
        subprocess.run(["wineboot", "-i"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=240)
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=240)

    def run(self, argv, **kwargs):
        return subprocess.run(argv, env=self.env, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, **kwargs)

    def output(self, argv):
        return self.run(argv).stdout

    def xdotool(self, *args):
        subprocess.run(["xdotool", *map(str, args)], env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def link_port(self, name, target):
        path = os.path.join(self.dosdevices, name)
        if os.path.lexists(path):
            os.remove(path)
        os.symlink(target, path)

    def port_is_mapped(self, name):
        """True when Wine could reach port name (e.g. "com40") by a link or the registry."""
        if os.path.lexists(os.path.join(self.dosdevices, name)):
            return True
        for hive in ("system.reg", "user.reg"):
            with open(os.path.join(self.prefix, hive), encoding="utf-8", errors="replace") as f:
                if f'"{name}"' in f.read().lower():
                    return True
        return False

    def set_dpi(self, dpi):
        """The display scaling programs started from now on see (96 is 100 %)."""
        self.run(["wine", "reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels",
                  "/t", "REG_DWORD", "/d", str(dpi), "/f"], timeout=120)

    def pointer(self):
        """The pointer's (x, y) on the screen."""
        fields = dict(item.split(":") for item in
                      self.output(["xdotool", "getmouselocation"]).decode().split())
        return int(fields["x"]), int(fields["y"])

    def screenshot(self):
        raw = self.output(["import", "-window", "root", "-depth", "8", "rgb:-"])
        if len(raw) != SCREEN_WIDTH * SCREEN_HEIGHT * 3:
            raise RuntimeError(f"screenshot has {len(raw)} bytes")
        return raw

    def close(self):
        subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        for process in reversed(self.processes):
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)


class SerialLine:
    """A pseudo-terminal: Wine opens the slave through a dosdevices link and
    the test reads every byte from the master. The test keeps the slave open
    too, so the line outlives each program's close."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        tty.setraw(self.master)
        tty.setraw(self.slave)
        self.path = os.ttyname(self.slave)
        self.bytes = b""
        self.lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        while True:
            try:
                chunk = os.read(self.master, 4096)
            except OSError:
                return
            if not chunk:
                return
            with self.lock:
                self.bytes += chunk

    def take(self):
        """Everything received since the last take."""
        with self.lock:
            data, self.bytes = self.bytes, b""
            return data

    def peek(self):
        with self.lock:
            return self.bytes

    def close(self):
        for fd in (self.slave, self.master):
            os.close(fd)


class Program:
    """hoverlink.exe in a folder of its own beside its hoverlink.ini, run by wine."""

    def __init__(self, desktop, config_line):
        self.desktop = desktop
        self.folder = tempfile.mkdtemp(prefix="run-", dir=desktop.folder)
        shutil.copy(EXE, os.path.join(self.folder, "hoverlink.exe"))
        with open(os.path.join(self.folder, "hoverlink.ini"), "wb") as f:
            f.write(config_line.encode() + b"\r\n")
        # Started from another directory: the program finds hoverlink.ini by
        # its own path, not the working directory.
        self.process = subprocess.Popen(
            ["wine", os.path.join(self.folder, "hoverlink.exe")], cwd="/", env=desktop.env,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        ids = wait_for(lambda: desktop.output(
            ["xdotool", "search", "--onlyvisible", "--name", "^hoverlink$"]).split(),
            WINDOW_APPEARS, step=0.2)
        if not ids:
            self.stop()
            raise RuntimeError("the hoverlink window did not appear")
        self.window = ids[0].decode()
        self.window_appeared = time.monotonic()

    def client_area(self):
        """(left, top, width, height) of the client area on the screen."""
        info = self.desktop.output(["xwininfo", "-id", self.window]).decode()
        fields = {}
        for line in info.splitlines():
            key, _, value = line.strip().partition(":")
            fields[key] = value.strip()
        return (int(fields["Absolute upper-left X"]), int(fields["Absolute upper-left Y"]),
                int(fields["Width"]), int(fields["Height"]))

    def move_pointer(self, x, y):
        """To client pixel (x, y); may lie outside the client area."""
        left, top, _, _ = self.client_area()
        self.desktop.xdotool("mousemove", left + x, top + y)

    def picture(self):
        """The 320x320 client area from a screenshot, as rows of RGB tuples."""
        shot = self.desktop.screenshot()
        left, top, _, _ = self.client_area()
        return crop(shot, left, top, PICTURE, PICTURE, 1)

    def key(self, name):
        self.desktop.xdotool("key", name)

    def exit_status(self, timeout):
        """The exit status, or None while the program still runs."""
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def crop(shot, left, top, width, height, scale):
    """A width x height picture whose pixels are scale x scale screen squares."""
    rows = []
    for y in range(height):
        row_start = ((top + y * scale) * SCREEN_WIDTH + left) * 3
        rows.append([tuple(shot[row_start + x * scale * 3:row_start + x * scale * 3 + 3])
                     for x in range(width)])
    return rows


def picture_bytes(rows):
    return b"".join(bytes(pixel) for row in rows for pixel in row)


def rendered_error_screen(desktop, port_head):
    """The error screen as the window core draws it, from render_error_screen.exe."""
    renderer = os.environ.get("RENDER_ERROR_SCREEN_EXE") or os.path.join(
        os.path.dirname(os.path.abspath(EXE)), "tests", "render_error_screen.exe")
    if not os.path.exists(renderer):
        raise RuntimeError(f"{renderer} not found: build the tests of this build")
    picture = subprocess.run(["wine", renderer, port_head], env=desktop.env,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                             check=True, timeout=120).stdout
    if len(picture) != PICTURE * PICTURE * 3:
        raise RuntimeError(f"render_error_screen gave {len(picture)} bytes")
    return picture


desktop = None
com7 = None
com12 = None


def setUpModule():
    global desktop, com7, com12
    try:
        desktop = Desktop()
        com7 = SerialLine()
        com12 = SerialLine()
        desktop.link_port("com7", com7.path)
        desktop.link_port("com12", com12.path)
    except BaseException:
        tearDownModule()  # unittest skips it when this fails
        raise


def tearDownModule():
    for resource in (desktop, com7, com12):
        if resource is not None:
            resource.close()


class WineTest(unittest.TestCase):
    def start(self, config_line):
        # The pointer rests in the screen's corner, away from where the window opens.
        desktop.xdotool("mousemove", 2, 2)
        com7.take()
        com12.take()
        program = Program(desktop, config_line)
        self.addCleanup(program.stop)
        return program

    def assert_line_gets(self, line, expected, timeout=5):
        """The line receives exactly expected (and nothing more) within timeout."""
        wait_for(lambda: len(line.peek()) >= len(expected), timeout)
        time.sleep(0.3)  # room for bytes that ought not to come
        self.assertEqual(line.take(), expected)

    def assert_square(self, rows, fill):
        """The square at 70..250 outlined white around fill, black around it."""
        for x, y in [(70, 70), (250, 250), (70, 160), (250, 160), (160, 70), (160, 250)]:
            self.assertEqual(rows[y][x], WHITE, f"outline at {x},{y}")
        for x, y in [(71, 71), (160, 160), (249, 249)]:
            self.assertEqual(rows[y][x], fill, f"fill at {x},{y}")
        for x, y in [(69, 69), (251, 251), (0, 0), (319, 319)]:
            self.assertEqual(rows[y][x], BLACK, f"background at {x},{y}")

    def assert_ends(self, program, within=PROGRAM_ENDS):
        self.assertEqual(program.exit_status(within), 0)


class Monitor(WineTest):
    def test_hovering_sends_high_then_low_and_colours_the_square(self):
        # A pseudo-terminal refuses the modem-line calls (DTR, modem status);
        # the program carries on regardless, which this whole test shows.
        program = self.start("COM7:9600")
        self.assertEqual(desktop.output(["xdotool", "getactivewindow"]).decode().strip(),
                         program.window, "the window opens in front")
        self.assertEqual(program.client_area()[2:], (PICTURE, PICTURE))
        time.sleep(SETTLE)
        self.assertEqual(com7.take(), b"", "nothing is sent before the pointer enters")
        self.assert_square(program.picture(), GREY)

        program.move_pointer(160, 160)
        self.assert_line_gets(com7, HIGH)
        self.assert_square(program.picture(), GREEN)

        program.move_pointer(160, -10)  # the title bar
        self.assert_line_gets(com7, LOW)
        self.assert_square(program.picture(), GREY)

        # The outline counts as outside, the pixel next to it as inside.
        for x, y, expected in [(71, 71, HIGH), (249, 249, b""), (250, 100, LOW),
                               (249, 100, HIGH), (100, 70, LOW)]:
            program.move_pointer(x, y)
            self.assert_line_gets(com7, expected, timeout=SETTLE)

        program.key("q")
        self.assert_ends(program)
        self.assertEqual(com12.take(), b"")

    def test_com12_goes_through_the_long_device_name(self):
        program = self.start("COM12:9600")
        program.move_pointer(160, 160)
        self.assert_line_gets(com12, HIGH)
        program.move_pointer(300, 300)
        self.assert_line_gets(com12, LOW)
        self.assertEqual(com7.take(), b"")
        program.key("Escape")
        self.assert_ends(program)

    def test_deactivating_or_minimising_counts_as_outside(self):
        program = self.start("COM7:9600")
        program.move_pointer(160, 160)
        self.assert_line_gets(com7, HIGH)

        # Another window takes the focus while the pointer stays over the square.
        other = subprocess.Popen(["xlogo", "-geometry", "100x100+10+10"], env=desktop.env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (other.terminate(), other.wait()))
        logo = wait_for(lambda: desktop.output(
            ["xdotool", "search", "--onlyvisible", "--class", "xlogo"]).split(), 20)
        self.assertTrue(logo, "xlogo did not appear")
        desktop.xdotool("windowactivate", logo[0].decode())
        self.assert_line_gets(com7, LOW)
        desktop.xdotool("windowactivate", program.window)
        self.assert_line_gets(com7, HIGH)

        desktop.xdotool("windowminimize", program.window)
        self.assert_line_gets(com7, LOW)
        self.assertIsNone(program.exit_status(0))

    def test_full_screen_scales_the_picture_and_keeps_window_pixels(self):
        program = self.start("COM7:9600")
        windowed = program.client_area()
        # 1024x768 holds the picture twice over, centred.
        scale, left, top = 2, (SCREEN_WIDTH - 640) // 2, (SCREEN_HEIGHT - 640) // 2

        def full_screen_picture():
            return crop(desktop.screenshot(), left, top, PICTURE, PICTURE, scale)

        # Alt+Enter, then the window menu's Maximize, each there and back.
        for go_full, come_back in [("alt+Return", "alt+Return"),
                                   (["alt+space", "x"], "alt+Return")]:
            for key in ([go_full] if isinstance(go_full, str) else go_full):
                program.key(key)
                time.sleep(0.5)
            self.assertTrue(wait_for(lambda: program.client_area() ==
                                     (0, 0, SCREEN_WIDTH, SCREEN_HEIGHT), 10),
                            f"{go_full} gives full screen")
            time.sleep(SETTLE)
            self.assert_square(full_screen_picture(), GREY)
            desktop.xdotool("mousemove", left + scale * 71, top + scale * 71)
            self.assert_line_gets(com7, HIGH)
            self.assert_square(full_screen_picture(), GREEN)
            desktop.xdotool("mousemove", left + scale * 69, top + scale * 100)
            self.assert_line_gets(com7, LOW)
            desktop.xdotool("mousemove", 5, 5)  # the black band, off the picture
            self.assert_line_gets(com7, b"", timeout=SETTLE)

            program.key(come_back)
            self.assertTrue(wait_for(lambda: program.client_area() == windowed, 10),
                            "back to the window as it was")
        self.assertIsNone(program.exit_status(0))


class Scaling(WineTest):
    def test_at_192_dpi_the_picture_doubles_and_the_square_keeps_its_edges(self):
        desktop.set_dpi(192)
        self.addCleanup(desktop.set_dpi, 96)
        program = self.start("COM7:9600")
        left, top, width, height = program.client_area()
        self.assertEqual((width, height), (2 * PICTURE, 2 * PICTURE))
        time.sleep(SETTLE)
        shot = desktop.screenshot()
        picture = crop(shot, left, top, PICTURE, PICTURE, 2)
        self.assert_square(picture, GREY)
        # Whole screen pixels: each picture pixel is a 2x2 block, never a blend.
        self.assertEqual(crop(shot, left + 1, top + 1, PICTURE, PICTURE, 2), picture)
        # The edges of the test at 96 dpi, in picture pixels: both screen
        # pixels of each picture pixel count the same.
        for x, y, expected in [(71, 71, HIGH), (249, 249, b""), (250, 100, LOW),
                               (249, 100, HIGH), (100, 70, LOW), (70, 160, b""),
                               (71, 160, HIGH), (160, 250, LOW)]:
            for half in (0, 1):
                program.move_pointer(2 * x + half, 2 * y + half)
                self.assert_line_gets(com7, b"" if half else expected, timeout=SETTLE)
        program.key("q")
        self.assert_ends(program)

    def test_the_full_screen_switch_keeps_the_pointer_over_its_picture_pixel(self):
        program = self.start("COM7:9600")
        scale, left, top = 2, (SCREEN_WIDTH - 640) // 2, (SCREEN_HEIGHT - 640) // 2
        for x, y, word in [(71, 71, HIGH), (69, 100, LOW)]:
            program.move_pointer(x, y)
            self.assert_line_gets(com7, word)
            program.key("alt+Return")
            self.assertTrue(wait_for(lambda: program.client_area() ==
                                     (0, 0, SCREEN_WIDTH, SCREEN_HEIGHT), 10))
            self.assertEqual(desktop.pointer(), (left + scale * x + 1, top + scale * y + 1))
            program.key("alt+Return")
            self.assertTrue(wait_for(lambda: program.client_area()[2:] == (PICTURE, PICTURE), 10))
            window_left, window_top, _, _ = program.client_area()
            self.assertEqual(desktop.pointer(), (window_left + x, window_top + y))
            self.assert_line_gets(com7, b"", timeout=SETTLE)  # neither switch crossed the edge
        self.assertIsNone(program.exit_status(0))


class Resources(WineTest):
    def test_the_window_icon_shows_the_square(self):
        program = self.start("COM7:9600")
        icons = wait_for(lambda: window_icons(desktop.output, program.window), 10)
        self.assertTrue(icons, "the window has no icon")
        for side, rows in icons.items():
            self.assertTrue(shows_the_square(rows), f"the {side}x{side} icon")


class Keys(WineTest):
    def test_keys_that_end_the_program(self):
        for key in ["a", "Escape", "ctrl+c", "Right", "F1", "F12", "Delete"]:
            with self.subTest(key=key):
                program = self.start("COM7:9600")
                time.sleep(SETTLE)
                pressed = time.monotonic()
                program.key(key)
                self.assert_ends(program)
                self.assertLess(time.monotonic() - pressed, PROGRAM_ENDS)

    def test_keys_and_mouse_that_do_not_end_the_program(self):
        for last_key in ["alt", "F10"]:
            with self.subTest(last_key=last_key):
                program = self.start("COM7:9600")
                time.sleep(SETTLE)
                program.move_pointer(30, 30)
                for button in ["1", "3", "4", "5"]:  # clicks and the wheel
                    desktop.xdotool("click", button)
                self.assertIsNone(program.exit_status(SETTLE), "the mouse ended the program")
                for key in ["alt+F4", "shift", "ctrl", "alt+x", "alt+Left", last_key]:
                    program.key(key)
                    self.assertIsNone(program.exit_status(SETTLE), f"{key} ended the program")
                # Alt or F10 alone left no menu mode behind to eat the next key.
                program.key("b")
                self.assert_ends(program, within=5)

    def test_the_close_command_ends_the_program(self):
        for how in ["window manager", "window menu"]:
            with self.subTest(how=how):
                program = self.start("COM7:9600")
                time.sleep(SETTLE)
                if how == "window manager":  # the close button of the frame
                    desktop.run(["wmctrl", "-i", "-c", program.window])
                else:
                    program.key("alt+space")
                    time.sleep(0.5)
                    program.key("c")
                self.assert_ends(program)


class NoWindow(WineTest):
    def test_without_a_display_the_program_says_so_and_ends(self):
        folder = tempfile.mkdtemp(prefix="run-", dir=desktop.folder)
        shutil.copy(EXE, os.path.join(folder, "hoverlink.exe"))
        with open(os.path.join(folder, "hoverlink.ini"), "wb") as f:
            f.write(b"COM7:9600\r\n")
        com7.take()
        env = dict(desktop.env)
        del env["DISPLAY"]
        run = subprocess.run(["wine", os.path.join(folder, "hoverlink.exe")], env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        # The close entry ends the first pass, which polls no pointer position.
        self.assertEqual(run.returncode, 0)
        self.assertEqual(run.stderr.count(b"\n"), 1, run.stderr)
        self.assertIn(b"no window", run.stderr)
        self.assertEqual(com7.take(), b"")


class ErrorScreen(WineTest):
    def test_a_port_without_a_link_shows_the_advice_and_a_key_ends_it(self):
        self.assertFalse(desktop.port_is_mapped("com40"), "the prefix maps COM40")
        expected = rendered_error_screen(desktop, "COM40:")
        program = self.start("COM40:9600")
        shown = wait_for(lambda: picture_bytes(program.picture()) == expected, 10, step=0.2)
        self.assertTrue(shown, "the window does not show the error screen for COM40:")
        pressed = time.monotonic()
        program.key("space")
        self.assert_ends(program)
        self.assertLess(time.monotonic() - pressed, 8, "the key did not cut the pause short")

    def test_without_a_key_the_error_screen_ends_after_ten_seconds(self):
        program = self.assertFalse(desktop.port_is_mapped("com41"), "the prefix maps COM41")
        program = self.start("COM41:9600")
        self.assertIsNone(program.exit_status(8), "the pause ended early")
        self.assert_ends(program)
        self.assertLess(time.monotonic() - program.window_appeared, 25)


if __name__ == "__main__":
    if len(sys.argv) < 2 or not os.path.isfile(sys.argv[1]):
        sys.exit("usage: run_wine_e2e.py path/to/hoverlink.exe [unittest options]")
    EXE = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)
