"""What every Windows end-to-end test shares: one X server with openbox for
the module, the build's Wine prefix (WINEPREFIX, made by ctest's wine_prefix
fixture), and two pseudo-terminals that the prefix's dosdevices links make
COM7 and COM12. No test ever names COM1 to COM4, which Wine maps to the
host's /dev/ttyS* by itself."""
import os
import subprocess
import time

from harness.lines import SerialLine
from harness.program import HOLD_S, ProgramTest
from harness.waiting import wait_for
from harness.xserver import OPENBOX_WITHOUT_BINDINGS, XServer

SCREEN = (1024, 768)
# Inside the square of the window, which opens centred.
SCREEN_CENTRE = (SCREEN[0] // 2, SCREEN[1] // 2)
# Long enough for several monitor passes (100 ms each) and the 10 ms refresh.
SETTLE = 1.0
DOSDEVICES = os.path.join(os.environ.get("WINEPREFIX", ""), "dosdevices")

desktop = None
com7 = None
com12 = None


def link_port(name, target):
    """Points the prefix's port name (e.g. "com7") at target."""
    path = os.path.join(DOSDEVICES, name)
    if os.path.lexists(path):
        os.remove(path)
    os.symlink(target, path)


def port_is_mapped(name):
    """True when Wine could reach port name (e.g. "com40") by a link or the registry."""
    if os.path.lexists(os.path.join(DOSDEVICES, name)):
        return True
    prefix = os.path.dirname(DOSDEVICES)
    for hive in ("system.reg", "user.reg"):
        with open(os.path.join(prefix, hive), encoding="utf-8", errors="replace") as f:
            if f'"{name}"' in f.read().lower():
                return True
    return False


def setUpModule():
    global desktop, com7, com12
    # A Wine server left from the unit tests, which run without a display,
    # would give the program no window: this module's programs get their own.
    subprocess.run(["wineserver", "-k"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=60)
    subprocess.run(["wineserver", "-w"], timeout=60)
    try:
        desktop = XServer(size=SCREEN, wm_config=OPENBOX_WITHOUT_BINDINGS)
        WineTest.shared_x = desktop
        com7 = SerialLine()
        com12 = SerialLine()
        link_port("com7", com7.path)
        link_port("com12", com12.path)
    except BaseException:
        tearDownModule()  # unittest skips it when this fails
        raise


def tearDownModule():
    for resource in (desktop, com7, com12):
        if resource is not None:
            resource.close()


class WineTest(ProgramTest):
    def start(self, config_line=None, config_bytes=None, pointer=(2, 2)):
        """The program with hoverlink.ini holding config_line and CR LF, or
        exactly config_bytes, the pointer resting at pointer on the screen:
        by default in its corner, away from where the window opens."""
        desktop.xdotool("mousemove", *pointer)
        com7.take()
        com12.take()
        self.opens_before = {line: len(line.board.opened) for line in (com7, com12)}
        program = super().start(config_line=config_line, config_bytes=config_bytes)
        # Keys go to the window with the focus, which follows the map.
        active = wait_for(lambda: self.x.run_out(["xdotool", "getactivewindow"]).strip()
                          == program.window.encode(), 30)
        self.assertTrue(active, "the window did not get the focus")
        return program

    def wait_out_the_hold(self, line):
        """Until the program's hold after it opened line is over: from then
        on a crossing goes out within a pass."""
        opened = line.board.wait_for_open(self.opens_before[line] + 1, timeout=30)
        self.assertIsNotNone(opened, "the program never opened the port")
        time.sleep(max(0.0, opened + HOLD_S + 0.5 - time.monotonic()))

    def assert_line_gets(self, line, expected, timeout=10):
        """The line receives exactly expected (and nothing more) within timeout."""
        wait_for(lambda: len(line.peek()) >= len(expected), timeout)
        time.sleep(0.3)  # room for bytes that ought not to come
        self.assertEqual(line.take(), expected)
