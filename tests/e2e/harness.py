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


def window_icons(run_out, window):
    """{side: rows of 0xAARRGGBB} of the icons the window gives the window
    manager (_NET_WM_ICON); empty when it gives none. run_out runs an X
    client and gives its output."""
    out = run_out(["xprop", "-id", window, "-f", "_NET_WM_ICON", "32c", " = $0+\n",
                   "_NET_WM_ICON"]).decode()
    _, _, values = out.partition(" = ")
    numbers = [int(v) for v in values.replace("\n", "").split(",") if v.strip().isdigit()]
    icons = {}
    while len(numbers) >= 2:
        width, height = numbers[0], numbers[1]
        pixels, numbers = numbers[2:2 + width * height], numbers[2 + width * height:]
        if width == height and len(pixels) == width * height:
            icons[width] = [pixels[row * width:(row + 1) * width] for row in range(height)]
    return icons


def shows_the_square(rows):
    """True when an icon's middle row and column cross black, the white
    outline, the green fill, the outline again and black: the square."""
    side = len(rows)
    middle = side // 2

    def runs(line):
        colours = [pixel & 0xFFFFFF for pixel in line]
        return [c for i, c in enumerate(colours) if i == 0 or colours[i - 1] != c]

    square = [0x000000, 0xFFFFFF, 0x008000, 0xFFFFFF, 0x000000]
    return runs(rows[middle]) == square and runs([row[middle] for row in rows]) == square
