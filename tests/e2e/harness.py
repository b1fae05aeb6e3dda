"""Shared fixtures for running the real hoverlink under Xvfb.

A private X server (with openbox where focus matters), the program copied into
a temporary folder beside its own hoverlink.ini, a pseudo-terminal pair as the
serial line, and xdotool / ImageMagick for input and screenshots.
"""
import os
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import tty
import unittest

HOVERLINK = os.environ.get("HOVERLINK", "")
RENDER_ERROR_SCREEN = os.environ.get("RENDER_ERROR_SCREEN", "")
HIGH = b"\x08\x08\x08\x08High"
LOW = b"\x08\x08\x08\x08Low"


def wait_for(predicate, timeout, step=0.02):
    """Polls until predicate() is truthy; returns its last value."""
    deadline = time.monotonic() + timeout
    value = predicate()
    while not value and time.monotonic() < deadline:
        time.sleep(step)
        value = predicate()
    return value


class XServer:
    """Xvfb on a free display number, optionally with openbox."""

    def __init__(self, window_manager=True):
        # Tests run in parallel: another one may take the same free number
        # first, and then this Xvfb ends at once. Only a server of our own
        # counts (its lock file names it), so that killing it never touches
        # another test's display.
        for _ in range(10):
            self.number = self._free_display()
            self.env = dict(os.environ, DISPLAY=f":{self.number}")
            self.env.pop("WAYLAND_DISPLAY", None)
            self.xvfb = subprocess.Popen(
                ["Xvfb", f":{self.number}", "-screen", "0", "800x600x24", "-nolisten", "tcp"],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            socket = f"/tmp/.X11-unix/X{self.number}"
            if wait_for(lambda: self.xvfb.poll() is not None or
                        (self._owns_display() and os.path.exists(socket) and self._answers()),
                        15) and self.xvfb.poll() is None:
                break
            self.xvfb.kill()
            self.xvfb.wait()
        else:
            raise RuntimeError("Xvfb did not start")
        self.wm = None
        if window_manager:
            self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            # openbox sets the check window once it manages the screen.
            wait_for(lambda: b"window id" in self.run_out(
                ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]), 10)
            # It goes on setting itself up for a moment after that, and a map
            # request it receives meanwhile can be lost: let it settle.
            time.sleep(0.5)

    @staticmethod
    def _free_display():
        for number in range(40, 99):
            if not os.path.exists(f"/tmp/.X{number}-lock") and \
                    not os.path.exists(f"/tmp/.X11-unix/X{number}"):
                return number
        raise RuntimeError("no free X display number")

    def _owns_display(self):
        try:
            with open(f"/tmp/.X{self.number}-lock") as f:
                return int(f.read().strip() or 0) == self.xvfb.pid
        except (OSError, ValueError):
            return False

    def _answers(self):
        return subprocess.run(["xdpyinfo"], env=self.env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0

    def run_out(self, argv, timeout=20):
        """The output of an X client; empty when it fails or hangs."""
        try:
            return subprocess.run(argv, env=self.env, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, timeout=timeout).stdout
        except subprocess.TimeoutExpired:
            return b""

    def xdotool(self, *args):
        subprocess.run(["xdotool", *map(str, args)], env=self.env, check=True, timeout=20,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def kill(self):
        for proc in (self.wm, self.xvfb):
            if proc and proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(5)
                except subprocess.TimeoutExpired:
                    proc.kill()

    close = kill


class SerialLine:
    """A pseudo-terminal pair: the program opens the slave path, the test
    reads every byte from the master with its arrival time."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        tty.setraw(self.master)
        tty.setraw(self.slave)
        self.path = os.ttyname(self.slave)
        self.received = []  # (monotonic time, bytes)
        self._lock = threading.Lock()
        self._stop = False
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        while not self._stop:
            try:
                chunk = os.read(self.master, 4096)
            except OSError:
                return
            if not chunk:
                return
            with self._lock:
                self.received.append((time.monotonic(), chunk))

    def data(self):
        with self._lock:
            return b"".join(chunk for _, chunk in self.received)

    def wait_for_data(self, expected, timeout=5):
        return wait_for(lambda: self.data() == expected, timeout)

    def close(self):
        self._stop = True
        for fd in (self.slave, self.master):
            try:
                os.close(fd)
            except OSError:
                pass


class Program:
    """The real executable in a folder of its own, with its hoverlink.ini.
    A prefix, such as a valgrind command line, runs the program under it;
    prepare, if given, is called with the folder just before the start."""

    def __init__(self, x, config_line=None, config_bytes=None, prefix=(), prepare=None):
        self.folder = tempfile.mkdtemp(prefix="hoverlink-e2e-")
        self.exe = os.path.join(self.folder, "hoverlink")
        shutil.copy(HOVERLINK, self.exe)
        if config_bytes is None and config_line is not None:
            config_bytes = config_line.encode() + b"\n"
        if config_bytes is not None:
            with open(os.path.join(self.folder, "hoverlink.ini"), "wb") as f:
                f.write(config_bytes)
        if prepare:
            prepare(self.folder)
        self.x = x
        self.started = time.monotonic()
        self.proc = subprocess.Popen([*prefix, self.exe], env=x.env,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.window = None

    def find_window(self, timeout=10):
        def search():
            out = self.x.run_out(["xdotool", "search", "--onlyvisible", "--name", "^hoverlink$"])
            ids = out.split()
            return ids[0].decode() if ids else None
        self.window = wait_for(search, timeout, step=0.05)
        if not self.window:
            raise RuntimeError("the hoverlink window did not appear")
        return self.window

    def move_pointer(self, x, y):
        """Moves the pointer to window pixel (x, y)."""
        self.x.xdotool("mousemove", "--window", self.window, x, y)

    def key(self, name):
        self.x.xdotool("key", name)

    def client_origin(self):
        """The client area's top-left corner on the screen."""
        info = self.x.run_out(["xwininfo", "-id", self.window]).decode()
        fields = dict(line.strip().split(":", 1) for line in info.splitlines()
                      if line.strip().startswith("Absolute upper-left"))
        return (int(fields["Absolute upper-left X"]), int(fields["Absolute upper-left Y"]))

    def screenshot(self):
        """The window's 320x320 client area as RGB bytes, taken from the screen."""
        left, top = self.client_origin()
        raw = self.x.run_out(["import", "-window", "root", "-crop", f"320x320+{left}+{top}",
                              "-depth", "8", "rgb:-"])
        if len(raw) != 320 * 320 * 3:
            raise RuntimeError(f"screenshot has {len(raw)} bytes")
        return raw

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
        for stream in (self.proc.stdout, self.proc.stderr):
            if stream:
                stream.close()
        shutil.rmtree(self.folder, ignore_errors=True)


def pixel(shot, x, y):
    offset = (y * 320 + x) * 3
    return tuple(shot[offset:offset + 3])


def rendered_error_screen(port_head):
    """The error screen as the window core renders it, RGB bytes."""
    return subprocess.run([RENDER_ERROR_SCREEN, port_head], stdout=subprocess.PIPE,
                          check=True).stdout


# Keyboard layouts, the window manager's own close paths and window states ----

class ProgramOnALine(unittest.TestCase):
    """A test of the program on a pseudo-terminal line under openbox; the
    pointer rests outside the window until the test moves it."""

    def setUp(self):
        self.x = XServer()
        self.addCleanup(self.x.close)
        self.line = SerialLine()
        self.addCleanup(self.line.close)

    def start(self):
        self.x.xdotool("mousemove", 0, 0)
        program = Program(self.x, config_line=f"{self.line.path}:9600")
        self.addCleanup(program.stop)
        program.find_window()
        self.assertTrue(wait_for(lambda: active_window(self.x) == int(program.window, 0), 10),
                        "the window manager never gave the window the focus")
        return program

    def expect_line(self, expected, why):
        self.assertTrue(self.line.wait_for_data(expected, timeout=5),
                        f"{why}: the line holds {self.line.data()!r}")


def _open_display(x):
    """libX11 through ctypes and a connection of the test's own to its server."""
    import ctypes
    xlib = ctypes.CDLL("libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XDefaultRootWindow.restype = ctypes.c_ulong
    xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = xlib.XOpenDisplay(x.env["DISPLAY"].encode())
    if not display:
        raise RuntimeError("no connection to the test's X server")
    return xlib, display


def set_layout(x, *layout):
    """Switches the X server's keyboard to a layout, as setxkbmap does for a user."""
    subprocess.run(["setxkbmap", *layout], env=x.env, check=True, timeout=20,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def frame_of(x, window):
    """The window manager's frame around a window: (id, left, top, width)."""
    tree = x.run_out(["xwininfo", "-tree", "-id", window]).decode()
    parent = next(line.split()[3] for line in tree.splitlines()
                  if line.strip().startswith("Parent window id"))
    info = x.run_out(["xwininfo", "-id", parent]).decode()
    fields = dict(line.strip().split(":", 1) for line in info.splitlines() if ":" in line)
    return (parent, int(fields["Absolute upper-left X"]), int(fields["Absolute upper-left Y"]),
            int(fields["Width"]))


def send_net_close_window(x, window, timestamp, source):
    """A _NET_CLOSE_WINDOW request to the window manager, as a pager or a
    taskbar sends it (source 2) or an application (source 1)."""
    import ctypes
    xlib, display = _open_display(x)
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                ctypes.c_void_p]
    xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5),
                    ("pad", ctypes.c_long * 24)]  # an XEvent is 24 longs at least

    try:
        event = ClientMessage()
        event.type = 33  # ClientMessage
        event.send_event = 1
        event.window = int(window)
        event.message_type = xlib.XInternAtom(display, b"_NET_CLOSE_WINDOW", 0)
        event.format = 32
        event.data[0] = timestamp
        event.data[1] = source
        mask = (1 << 19) | (1 << 20)  # SubstructureNotify | SubstructureRedirect
        xlib.XSendEvent(display, xlib.XDefaultRootWindow(display), 0, mask, ctypes.byref(event))
        xlib.XSync(display, 0)
    finally:
        xlib.XCloseDisplay(display)


def screen_saver_active(x):
    """Whether the X server's screen saver is on now (XScreenSaverQueryInfo)."""
    import ctypes
    xss = ctypes.CDLL("libXss.so.1")

    class Info(ctypes.Structure):
        _fields_ = [("window", ctypes.c_ulong), ("state", ctypes.c_int), ("kind", ctypes.c_int),
                    ("til_or_since", ctypes.c_ulong), ("idle", ctypes.c_ulong),
                    ("event_mask", ctypes.c_ulong)]

    xss.XScreenSaverQueryInfo.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(Info)]
    xlib, display = _open_display(x)
    try:
        info = Info()
        if not xss.XScreenSaverQueryInfo(display, xlib.XDefaultRootWindow(display),
                                         ctypes.byref(info)):
            raise RuntimeError("no MIT-SCREEN-SAVER extension")
        return info.state == 1  # ScreenSaverOn
    finally:
        xlib.XCloseDisplay(display)


def pointer_position(x):
    """The pointer's position on the screen."""
    out = x.run_out(["xdotool", "getmouselocation", "--shell"]).decode()
    fields = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
    return int(fields["X"]), int(fields["Y"])


def active_window(x):
    """The window the window manager has made active (_NET_ACTIVE_WINDOW), or 0."""
    out = x.run_out(["xprop", "-root", "_NET_ACTIVE_WINDOW"]).decode()
    try:
        return int(out.rsplit("#", 1)[1].split(",")[0].strip(), 0)
    except (IndexError, ValueError):
        return 0
