"""What every Windows end-to-end test shares: one X server with openbox for
the module, a Wine prefix of the module's own (a copy of the build's,
WINEPREFIX, made by ctest's wine_prefix fixture), and two pseudo-terminals
that the prefix's dosdevices links make COM7 and COM12. No test ever names
COM1 to COM4, which Wine maps to the host's /dev/ttyS* by itself."""
import os
import shutil
import subprocess
import tempfile
import time

from harness import launcher
from harness.lines import SerialLine
from harness.program import HOLD_S, ProgramTest
from harness.waiting import wait_for
from harness.xserver import OPENBOX_WITHOUT_BINDINGS, XServer

SCREEN = (1024, 768)
# Inside the square of the window, which opens centred.
SCREEN_CENTRE = (SCREEN[0] // 2, SCREEN[1] // 2)
# Long enough for several monitor passes (100 ms each) and the 10 ms refresh.
SETTLE = 1.0
BUILD_PREFIX = os.environ.get("WINEPREFIX", "")
DOSDEVICES = os.path.join(BUILD_PREFIX, "dosdevices")

desktop = None
com7 = None
com12 = None
prefix = None  # the module's own


def copy_prefix(source):
    """A prefix of the module's own beside source, so that modules run side
    by side, each with its own Wine server, desktop and COM links. Files are
    hard links to the source's, which Wine only reads, but for the registry:
    Wine rewrites a registry file in place when it has other links, so each
    copy has registry files of its own."""
    copy = tempfile.mkdtemp(prefix=os.path.basename(source) + "-", dir=os.path.dirname(source))
    for folder, folders, files in os.walk(source):
        target = os.path.join(copy, os.path.relpath(folder, source))
        for name in folders:
            path = os.path.join(folder, name)
            if os.path.islink(path):
                os.symlink(os.readlink(path), os.path.join(target, name))
            else:
                os.mkdir(os.path.join(target, name))
        for name in files:
            path = os.path.join(folder, name)
            try:
                if os.path.islink(path):
                    os.symlink(os.readlink(path), os.path.join(target, name))
                elif name.endswith(".reg"):
                    shutil.copy2(path, os.path.join(target, name))
                else:
                    os.link(path, os.path.join(target, name))
            except FileNotFoundError:
                # A temporary file of a unit test that runs in the source
                # prefix meanwhile, gone between the walk and the link.
                pass
    return copy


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
    folder = os.path.dirname(DOSDEVICES)
    for hive in ("system.reg", "user.reg"):
        with open(os.path.join(folder, hive), encoding="utf-8", errors="replace") as f:
            if f'"{name}"' in f.read().lower():
                return True
    return False


def setUpModule():
    global desktop, com7, com12, prefix, DOSDEVICES
    # Everything the module starts from here on, Wine's programs and server
    # among them, runs in the module's own prefix: no Wine server of another
    # module, nor the unit tests' (which run without a display and would give
    # the program no window), serves it.
    prefix = copy_prefix(BUILD_PREFIX)
    os.environ["WINEPREFIX"] = prefix
    DOSDEVICES = os.path.join(prefix, "dosdevices")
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
    if prefix is not None:
        subprocess.run(["wineserver", "-k"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=60)
        subprocess.run(["wineserver", "-w"], timeout=60)
        shutil.rmtree(prefix, ignore_errors=True)


class WineTest(ProgramTest):
    def program_copy(self, config_bytes):
        """A folder of the test's own, gone after it, and the Windows path of
        a copy of the program there, with hoverlink.ini beside it holding
        config_bytes."""
        folder = tempfile.mkdtemp(prefix="hoverlink-e2e-")
        self.addCleanup(shutil.rmtree, folder, True)
        exe = shutil.copy(launcher.HOVERLINK, folder)
        with open(os.path.join(folder, "hoverlink.ini"), "wb") as f:
            f.write(config_bytes)
        return folder, "Z:" + exe.replace("/", "\\")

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
        self.assertTrue(active, f"the window {program.window} did not get the focus in 30 s: "
                                f"window {self.x.run_out(['xdotool', 'getactivewindow'])!r} has it")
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
