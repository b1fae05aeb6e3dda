"""The real program under test: copied into a folder of its own beside its
hoverlink.ini, started through the launcher, its output read all along, its
window found on the test's X server; and the test cases built on it."""
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from harness import launcher
from harness.fd_reader import FdReader
from harness.lines import SerialLine, expect_line
from harness.picture import crop
from harness.waiting import PROGRAM_ENDS, WINDOW_APPEARS, wait_for
from harness.xserver import XServer, active_window, find_shown_window

# A line a sanitizer's runtime writes of its own ("==4242==WARNING: ..."),
# which is not the program's to say.
SANITIZER_LINE = re.compile(rb"^==\d+==.*(?:\n|$)", re.MULTILINE)

# The words the program writes to the board.
HIGH = b"\x08\x08\x08\x08High"
LOW = b"\x08\x08\x08\x08Low"
# After each open of the port the program writes nothing for HOLD_S. The
# word due then comes at the next pass: WORD_LATEST after the open is the
# latest it may come, a generous margin for a loaded machine.
HOLD_S = 2.0
WORD_LATEST = HOLD_S + 1.0


def assert_word_ends_the_hold(test, line, opened):
    """Checks in test that line's first word (a PluggableLine's: of its
    current session) went out once the hold after the open at opened was
    over, and not long after."""
    first = line.first_byte_time()
    test.assertIsNotNone(first, "the line heard nothing")
    after = first - opened
    test.assertGreaterEqual(after, HOLD_S - 0.05,
                            f"the word went out {after:.2f} s after the open, inside the hold")
    test.assertLessEqual(after, WORD_LATEST,
                         f"the word went out {after:.2f} s after the open, long after the hold")


class Program:
    """The real executable in a folder of its own, with its hoverlink.ini,
    started from another directory: it finds the file by its own path. A
    prefix, such as a valgrind command line, runs the program under it;
    prepare, if given, is called with the folder just before the start.
    stdout, if given, is the descriptor the program gets as its standard
    output (a terminal's, say) in place of a pipe that the test reads. The
    user's configuration folder is self.config_home, empty unless prepare
    writes there, so that a hoverlink.ini of the machine's user is never read."""

    def __init__(self, x, config_line=None, config_bytes=None, prefix=(), prepare=None,
                 stdout=subprocess.PIPE):
        self.folder = tempfile.mkdtemp(prefix="hoverlink-e2e-")
        self.config_home = os.path.join(self.folder, "config")
        self.exe = os.path.join(self.folder, os.path.basename(launcher.HOVERLINK))
        shutil.copy(launcher.HOVERLINK, self.exe)
        if config_bytes is None and config_line is not None:
            config_bytes = config_line.encode() + (b"\r\n" if launcher.UNDER_WINE else b"\n")
        if config_bytes is not None:
            with open(os.path.join(self.folder, "hoverlink.ini"), "wb") as f:
                f.write(config_bytes)
        if prepare:
            prepare(self.folder)
        self.x = x
        self.started = time.monotonic()
        self.proc = subprocess.Popen([*prefix, *launcher.LAUNCHER, self.exe],
                                     env=dict(x.env, XDG_CONFIG_HOME=self.config_home), cwd="/",
                                     stdout=stdout, stderr=subprocess.PIPE)
        # Read all along: a full pipe would block the writer, and under Wine
        # that can be the Wine server, which every Wine program waits on.
        self._said = {}
        self._readers = {}
        for name, stream in (("stdout", self.proc.stdout), ("stderr", self.proc.stderr)):
            self._said[name] = []
            if stream is None:
                continue
            chunks = self._said[name]
            self._readers[name] = FdReader(stream.fileno(),
                                           lambda _, chunk, chunks=chunks: chunks.append(chunk))
        self.window = None

    def said(self, stream="stderr"):
        """What the program has written to stderr (or stdout), less the
        lines a sanitizer's runtime adds of its own: a finding also ends the
        program with a status other than 0, which the tests check. Once it
        has ended, everything: the Wine server may keep the pipe open after
        the exit, so the end of the pipe is waited for only briefly."""
        if self.proc.poll() is not None and stream in self._readers:
            self._readers[stream].join(2)
        return SANITIZER_LINE.sub(b"", b"".join(self._said[stream]))

    def find_window(self, timeout=WINDOW_APPEARS):
        """Waits for the window: shown, and managed where there is a window
        manager, so that a close request or a screenshot reaches it."""
        try:
            self.window = find_shown_window(self.x.run_out, "hoverlink", self.proc,
                                            self.x.wm is not None, timeout)
        except RuntimeError as error:
            raise RuntimeError(f"{error}; it said {self.said()!r}") from None
        self.window_appeared = time.monotonic()
        return self.window

    def close_button(self):
        """The close button as the window manager passes it on (wmctrl -c)."""
        subprocess.run(["wmctrl", "-i", "-c", self.window], env=self.x.env, check=True,
                       timeout=20, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def move_pointer(self, x, y):
        """Moves the pointer to window pixel (x, y), which may lie outside
        the window (a negative y is on the title bar)."""
        left, top = self.client_origin()
        self.x.xdotool("mousemove", left + x, top + y)

    def key(self, name):
        self.x.xdotool("key", name)

    def client_area(self):
        """(left, top, width, height) of the client area on the screen."""
        info = self.x.run_out(["xwininfo", "-id", self.window]).decode()
        fields = dict(line.strip().split(":", 1) for line in info.splitlines() if ":" in line)
        return tuple(int(fields[name]) for name in
                     ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))

    def client_origin(self):
        """The client area's top-left corner on the screen."""
        return self.client_area()[:2]

    def screenshot(self):
        """The window's 320x320 client area as RGB bytes, taken from the screen."""
        left, top = self.client_origin()
        return crop(self.x.screenshot(), self.x.size[0], left, top, 320, 320)

    def wait(self, timeout):
        """The exit status, or None if the program is still running."""
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGKILL)
            self.proc.wait()
        for reader in self._readers.values():
            reader.stop()
        for stream in (self.proc.stdout, self.proc.stderr):
            if stream:
                stream.close()
        shutil.rmtree(self.folder, ignore_errors=True)


class ProgramTest(unittest.TestCase):
    """A test with an X server (self.x) and start(), which runs the program
    with a configuration and waits for its window. Each test gets a server
    of its own unless the class names a shared one in shared_x."""

    shared_x = None
    screen = (800, 600)  # the size of a test's own server

    def setUp(self):
        if self.shared_x is None:
            self.x = XServer(size=self.screen)
            self.addCleanup(self.x.close)
        else:
            self.x = self.shared_x

    def start(self, **config):
        program = Program(self.x, **config)
        self.addCleanup(program.stop)
        program.find_window()
        return program

    def assert_ends(self, program, why=None):
        """The program ends by itself, with status 0."""
        assert_ends(self, program, why)


def assert_ends(test, program, why=None):
    """Checks in test that the program ends by itself within PROGRAM_ENDS with
    status 0; a failure says why and shows what the program wrote to stderr."""
    status = program.wait(PROGRAM_ENDS)
    said = f"status {status}; it said {program.said()!r}"
    test.assertEqual(status, 0, f"{why}: {said}" if why else said)


NOBODY = 65534  # the uid of nobody, for runs as another user


def as_other_user(test, uid):
    """A command prefix that runs the program as uid with no groups
    (setpriv); the test is skipped where there is no setpriv. Under
    LeakSanitizer the prefix also points it at a copy of its suppressions
    that uid can read: the checkout may lie in a folder only root may enter
    (mktemp -d), and an unreadable file ends the program."""
    if not shutil.which("setpriv"):
        test.skipTest("no setpriv to run as another user")
    prefix = ["setpriv", f"--reuid={uid}", f"--regid={uid}", "--clear-groups"]
    options = os.environ.get("LSAN_OPTIONS", "")
    found = re.search(r"suppressions=([^:]+)", options)
    if not found:
        return prefix
    folder = tempfile.mkdtemp(prefix="hoverlink-lsan-")
    test.addCleanup(shutil.rmtree, folder, True)
    os.chmod(folder, 0o755)
    copy = shutil.copy(found.group(1), folder)
    os.chmod(copy, 0o644)
    os.chown(folder, uid, uid)
    return prefix + ["env", "LSAN_OPTIONS=" + options.replace(found.group(0), "suppressions=" + copy)]


def rendered_error_screen(port_head, env=None):
    """The error screen as the window core renders it, RGB bytes. Its
    picture holds only 00 and FF bytes, so Wine's text-mode output passes
    it unchanged. Under Wine, env must name the test's display: the Wine
    server that the renderer starts serves the program too."""
    return subprocess.run([*launcher.LAUNCHER, launcher.RENDER_ERROR_SCREEN, port_head],
                          env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          check=True, timeout=60).stdout


class ProgramOnALine(ProgramTest):
    """A test of the program on a pseudo-terminal line under openbox; the
    pointer rests outside the window until the test moves it."""

    def setUp(self):
        super().setUp()
        self.line = SerialLine()
        self.addCleanup(self.line.close)

    def start(self):
        self.x.xdotool("mousemove", 0, 0)
        program = super().start(config_line=f"{self.line.path}:9600")
        self.assertTrue(wait_for(lambda: active_window(self.x) == int(program.window, 0), 10),
                        f"the window manager never gave the window {program.window} the focus "
                        f"in 10 s: window {active_window(self.x):#x} has it")
        return program

    def expect_line(self, expected, why):
        expect_line(self, self.line, expected, why)
