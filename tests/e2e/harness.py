"""Shared fixtures for running the real hoverlink under Xvfb, on Linux and,
for the Windows builds, under Wine.

A private X server (with openbox where focus matters), the program copied into
a temporary folder beside its own hoverlink.ini, a pseudo-terminal pair as the
serial line, and xdotool / ImageMagick for input and screenshots.

The environment names the program: HOVERLINK is the executable, and
HOVERLINK_LAUNCHER the command that runs it ("wine" for a Windows build,
which also takes WINEPREFIX from the environment). RENDER_ERROR_SCREEN is the
error-screen renderer built beside it.
"""
import ctypes
import os
import re
import select
import shlex
import shutil
import signal
import struct
import subprocess
import tempfile
import threading
import time
import tty
import unittest

HOVERLINK = os.environ.get("HOVERLINK", "")
LAUNCHER = tuple(os.environ.get("HOVERLINK_LAUNCHER", "").split())
UNDER_WINE = LAUNCHER[:1] == ("wine",)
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


# Bounds for events that load stretches: a sanitizer build on a busy 2-core
# machine takes many times its usual few hundred milliseconds.
WINDOW_MANAGER_STARTS = 60
WINDOW_APPEARS = 120
PROGRAM_ENDS = 60  # after a key, a close or a lost display; a hang never ends


def start_window_manager(env, config=None):
    """openbox on env's display, with the configuration text config if one
    is given, once it manages the screen. A window mapped while it is still
    starting can be missed for good (never framed, never in _NET_CLIENT_LIST,
    deaf to a close request), so this waits for the command that openbox
    runs when its start-up is complete."""
    folder = tempfile.mkdtemp(prefix="hoverlink-wm-")
    ready = os.path.join(folder, "ready")
    argv = ["openbox", "--sm-disable", "--startup", f"touch {shlex.quote(ready)}"]
    if config:
        config_file = os.path.join(folder, "rc.xml")
        with open(config_file, "w") as f:
            f.write(config)
        argv += ["--config-file", config_file]
    wm = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_for(lambda: os.path.exists(ready) or wm.poll() is not None,
                 WINDOW_MANAGER_STARTS, step=0.05)
        if not os.path.exists(ready):
            wm.kill()
            wm.wait()
            raise RuntimeError("openbox did not start")
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return wm


# openbox without key or mouse bindings, so that Alt+F4, Alt+Space and the
# rest reach the program (and, under Wine, its own window menu).
OPENBOX_WITHOUT_BINDINGS = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <keyboard></keyboard>
  <mouse></mouse>
</openbox_config>
"""


def managed_windows(run_out):
    """The windows that the window manager manages, from _NET_CLIENT_LIST."""
    out = run_out(["xprop", "-root", "-notype", "_NET_CLIENT_LIST"]).decode()
    _, _, ids = out.partition("#")
    return {int(word.strip(), 16) for word in ids.split(",") if word.strip()}


def find_shown_window(run_out, name, process, managed, timeout=WINDOW_APPEARS):
    """The id of the visible window called name, once it is also managed when
    managed is true. Raises as soon as the process ends without one."""
    def search():
        if process.poll() is not None:
            return "ended"
        ids = run_out(["xdotool", "search", "--onlyvisible", "--name", f"^{name}$"]).split()
        if not ids:
            return None
        if managed and int(ids[0]) not in managed_windows(run_out):
            return None
        return ids[0].decode()
    window = wait_for(search, timeout, step=0.05)
    if window == "ended":
        raise RuntimeError(f"the program ended with status {process.returncode} "
                           "before its window appeared")
    if not window:
        raise RuntimeError(f"the {name} window did not appear")
    return window


class XServer:
    """Xvfb on a display number of its own choosing, optionally with openbox
    (with the configuration text wm_config when one is given)."""

    def __init__(self, window_manager=True, size=(800, 600), wm_config=None):
        self.size = size
        # Xvfb picks a free number itself and writes it to a pipe once it
        # listens. A number picked here from /tmp's lock files can be held
        # by a server in another namespace (its abstract socket), in a
        # chroot or a container sharing the network namespace.
        read_end, write_end = os.pipe()
        try:
            self.xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                 f"{size[0]}x{size[1]}x24", "-nolisten", "tcp"],
                pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.close(write_end)
            write_end = -1
            self.number = self._read_display_number(read_end)
        finally:
            os.close(read_end)
            if write_end >= 0:
                os.close(write_end)
        self.env = dict(os.environ, DISPLAY=f":{self.number}")
        self.env.pop("WAYLAND_DISPLAY", None)
        if not wait_for(lambda: self.xvfb.poll() is not None or self._answers(),
                        WINDOW_MANAGER_STARTS) or self.xvfb.poll() is not None:
            self.kill()
            raise RuntimeError("Xvfb did not start")
        self.wm = None
        if window_manager:
            self.wm = start_window_manager(self.env, wm_config)

    def _read_display_number(self, read_end):
        """The number Xvfb writes once it accepts connections; raises when it
        ends or stays silent first."""
        deadline = time.monotonic() + WINDOW_MANAGER_STARTS
        text = b""
        while not text.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([read_end], [], [], left)[0]:
                break
            chunk = os.read(read_end, 32)
            if not chunk:  # Xvfb ended
                break
            text += chunk
        if not text.strip().isdigit():
            self.xvfb.kill()
            self.xvfb.wait()
            raise RuntimeError("Xvfb did not start")
        return int(text)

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

    def screenshot(self):
        """The whole screen as RGB bytes."""
        raw = self.run_out(["import", "-window", "root", "-depth", "8", "rgb:-"])
        if len(raw) != self.size[0] * self.size[1] * 3:
            raise RuntimeError(f"screenshot has {len(raw)} bytes")
        return raw

    def kill(self):
        if UNDER_WINE:  # Wine's programs and server for this display go first
            subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=60)
        for proc in (self.wm, self.xvfb):
            if proc and proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(5)
                except subprocess.TimeoutExpired:
                    proc.kill()

    close = kill


class Board:
    """The far end of a test line, watching the line's pseudo-terminal node:
    it notes each time the node is opened (inotify's IN_OPEN, which a
    pseudo-terminal's slave reports) and, when it restarts, drops every byte
    that arrives within RESTART_S of an open. So does a classic Uno whose
    bootloader runs after DTR has reset it. A line's reader asks hears() of
    each chunk it reads; lost holds the chunks the board dropped."""

    RESTART_S = 1.4
    IN_OPEN = 0x20
    EVENT = struct.Struct("iIII")  # wd, mask, cookie, length of the name after it

    def __init__(self, path, restarts):
        self.restarts = restarts
        self.opened = []  # monotonic time of each open
        self.lost = []  # (monotonic time, bytes) dropped while restarting
        self._lock = threading.Lock()
        libc = ctypes.CDLL(None, use_errno=True)
        self._fd = libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self._fd < 0 or libc.inotify_add_watch(self._fd, os.fsencode(path), self.IN_OPEN) < 0:
            error = ctypes.get_errno()
            if self._fd >= 0:
                os.close(self._fd)
            raise OSError(error, f"cannot watch {path} for opens")
        self._stop = False
        self._watcher = threading.Thread(target=self._watch, daemon=True)
        self._watcher.start()

    def _watch(self):
        """Stamps each open as soon as it is reported."""
        while not self._stop:
            with self._lock:
                fd = self._fd
            if fd < 0:
                return
            if select.select([fd], [], [], 0.2)[0]:
                self._take_opens(time.monotonic())

    def _take_opens(self, not_after):
        """Notes the opens reported so far. The watcher may not have woken yet
        for an open that came before a chunk: it is then stamped no later than
        the chunk, which it came before."""
        with self._lock:
            while self._fd >= 0:
                try:
                    events = os.read(self._fd, 4096)
                except BlockingIOError:
                    return
                stamp = min(time.monotonic(), not_after)
                offset = 0
                while offset < len(events):
                    _, mask, _, name_length = self.EVENT.unpack_from(events, offset)
                    offset += self.EVENT.size + name_length
                    if mask & self.IN_OPEN:
                        self.opened.append(stamp)

    def hears(self, stamp, chunk):
        """Whether the board hears a chunk that arrived at stamp."""
        self._take_opens(stamp)
        with self._lock:
            restarting = self.restarts and any(opened <= stamp < opened + self.RESTART_S
                                               for opened in self.opened)
            if restarting:
                self.lost.append((stamp, chunk))
        return not restarting

    def wait_for_open(self, count=1, timeout=WINDOW_APPEARS):
        """The time of the count-th open, once there has been one; None if not in time."""
        if not wait_for(lambda: len(self.opened) >= count, timeout):
            return None
        return self.opened[count - 1]

    def close(self):
        self._stop = True
        self._watcher.join(2)
        with self._lock:
            if self._fd >= 0:
                os.close(self._fd)
            self._fd = -1


class SerialLine:
    """A pseudo-terminal pair: the program opens the slave path, the test
    reads every byte from the master with its arrival time. Its board
    (self.board) notes the program's opens and, given restarts, loses what
    arrives while it restarts after each."""

    def __init__(self, restarts=False):
        self.master, self.slave = os.openpty()
        tty.setraw(self.master)
        tty.setraw(self.slave)
        self.path = os.ttyname(self.slave)
        self.board = Board(self.path, restarts)
        self.received = []  # (monotonic time, bytes) that the board heard
        self._taken = 0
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
            stamp = time.monotonic()
            if self.board.hears(stamp, chunk):
                with self._lock:
                    self.received.append((stamp, chunk))

    def data(self):
        """Every byte received so far."""
        with self._lock:
            return b"".join(chunk for _, chunk in self.received)

    def first_byte_time(self):
        with self._lock:
            return self.received[0][0] if self.received else None

    def peek(self):
        """The bytes received since the last take."""
        return self.data()[self._taken:]

    def take(self):
        """The bytes received since the last take, which this one ends."""
        data = self.data()
        taken, self._taken = data[self._taken:], len(data)
        return taken

    def wait_for_data(self, expected, timeout=10):
        return wait_for(lambda: self.data() == expected, timeout)

    def close(self):
        self._stop = True
        for fd in (self.slave, self.master):
            try:
                os.close(fd)
            except OSError:
                pass
        self.board.close()


class Program:
    """The real executable in a folder of its own, with its hoverlink.ini,
    started from another directory: it finds the file by its own path. A
    prefix, such as a valgrind command line, runs the program under it;
    prepare, if given, is called with the folder just before the start."""

    def __init__(self, x, config_line=None, config_bytes=None, prefix=(), prepare=None):
        self.folder = tempfile.mkdtemp(prefix="hoverlink-e2e-")
        self.exe = os.path.join(self.folder, os.path.basename(HOVERLINK))
        shutil.copy(HOVERLINK, self.exe)
        if config_bytes is None and config_line is not None:
            config_bytes = config_line.encode() + (b"\r\n" if UNDER_WINE else b"\n")
        if config_bytes is not None:
            with open(os.path.join(self.folder, "hoverlink.ini"), "wb") as f:
                f.write(config_bytes)
        if prepare:
            prepare(self.folder)
        self.x = x
        self.started = time.monotonic()
        self.proc = subprocess.Popen([*prefix, *LAUNCHER, self.exe], env=x.env, cwd="/",
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        # Read all along: a full pipe would block the writer, and under Wine
        # that can be the Wine server, which every Wine program waits on.
        self._said = {}
        self._readers = {}
        for name, stream in (("stdout", self.proc.stdout), ("stderr", self.proc.stderr)):
            self._said[name] = []
            self._readers[name] = threading.Thread(
                target=self._drain, args=(stream, self._said[name]), daemon=True)
            self._readers[name].start()
        self.window = None

    @staticmethod
    def _drain(stream, chunks):
        try:
            for chunk in iter(lambda: os.read(stream.fileno(), 65536), b""):
                chunks.append(chunk)
        except (OSError, ValueError):  # closed by stop()
            pass

    def said(self, stream="stderr"):
        """What the program has written to stderr (or stdout). Once it has
        ended, everything: the Wine server may keep the pipe open after the
        exit, so the end of the pipe is waited for only briefly."""
        if self.proc.poll() is not None:
            self._readers[stream].join(2)
        return b"".join(self._said[stream])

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
        for stream in (self.proc.stdout, self.proc.stderr):
            if stream:
                stream.close()
        shutil.rmtree(self.folder, ignore_errors=True)


class ProgramTest(unittest.TestCase):
    """A test with an X server (self.x) and start(), which runs the program
    with a configuration and waits for its window. Each test gets a server
    of its own unless the class names a shared one in shared_x."""

    shared_x = None

    def setUp(self):
        if self.shared_x is None:
            self.x = XServer()
            self.addCleanup(self.x.close)
        else:
            self.x = self.shared_x

    def start(self, **config):
        program = Program(self.x, **config)
        self.addCleanup(program.stop)
        program.find_window()
        return program

    def assert_ends(self, program):
        """The program ends by itself, with status 0."""
        self.assertEqual(program.wait(PROGRAM_ENDS), 0, program.said())


NOBODY = 65534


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


def crop(shot, shot_width, left, top, width, height, scale=1):
    """RGB bytes of a width x height picture whose pixels are scale x scale
    squares of shot, from (left, top) on."""
    rows = []
    for y in range(height):
        start = ((top + y * scale) * shot_width + left) * 3
        row = shot[start:start + width * scale * 3]
        rows.append(row if scale == 1 else
                    b"".join(row[x * scale * 3:x * scale * 3 + 3] for x in range(width)))
    return b"".join(rows)


def memory_kb(pid, field="VmHWM"):
    """A size from the process's /proc status, in KiB: by default its peak
    resident size, VmHWM; VmRSS is the size now."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise RuntimeError(f"no {field}")


def pixel(shot, x, y):
    offset = (y * 320 + x) * 3
    return tuple(shot[offset:offset + 3])


def rendered_error_screen(port_head, env=None):
    """The error screen as the window core renders it, RGB bytes. Its
    picture holds only 00 and FF bytes, so Wine's text-mode output passes
    it unchanged. Under Wine, env must name the test's display: the Wine
    server that the renderer starts serves the program too."""
    return subprocess.run([*LAUNCHER, RENDER_ERROR_SCREEN, port_head], env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True,
                          timeout=120).stdout


class PluggableLine:
    """A serial line that can be unplugged and plugged back in under the same
    name: socat makes a pseudo-terminal, and the program opens a link to it
    at `link`. Unplugging takes the link away and ends socat, so the
    program's writes fail as on a pulled USB cable; plugging in starts a new
    socat with a new pseudo-terminal behind the same link. Each time plugged
    in is a session, whose bytes are kept apart, with a board of its own
    (Board) that, given restarts, loses what arrives while it restarts after
    each open."""

    def __init__(self, link, restarts=False):
        self.link = link
        self.restarts = restarts
        self.sessions = []  # one list of (monotonic time, bytes) per plug
        self.boards = []  # one Board per plug
        self.plugged_at = []
        self._lock = threading.Lock()
        self.socat = None
        self.plug()

    def plug(self):
        if self.socat is not None:
            raise RuntimeError("already plugged in")
        chunks = []
        # socat's own link, which takes the link's name only once the board
        # watches the node behind it: no open of it goes unseen.
        made = self.link + ".socat"
        # -u: only from the pseudo-terminal to stdout; rawer: no byte changed.
        self.socat = subprocess.Popen(["socat", "-u", f"PTY,link={made},rawer", "STDOUT"],
                                      stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        if not wait_for(lambda: os.path.exists(made), 10):
            raise RuntimeError(f"socat made no {made}")
        board = Board(os.path.realpath(made), self.restarts)
        with self._lock:
            self.sessions.append(chunks)
            self.boards.append(board)
        threading.Thread(target=self._read, args=(self.socat.stdout, chunks, board),
                         daemon=True).start()
        os.replace(made, self.link)
        self.plugged_at.append(time.monotonic())

    def _read(self, stream, chunks, board):
        try:
            while True:
                chunk = os.read(stream.fileno(), 4096)
                if not chunk:
                    return
                stamp = time.monotonic()
                if board.hears(stamp, chunk):
                    with self._lock:
                        chunks.append((stamp, chunk))
        except (OSError, ValueError):  # closed by unplug()
            pass
        finally:
            board.close()

    def unplug(self):
        """Takes the link away, then ends socat."""
        os.remove(self.link)
        self.socat.terminate()
        self.socat.wait(10)
        self.socat.stdout.close()
        self.socat = None

    def board(self, session=-1):
        return self.boards[session]

    def data(self, session=-1):
        """The bytes of one session, the current one by default."""
        with self._lock:
            return b"".join(chunk for _, chunk in self.sessions[session])

    def first_byte_time(self, session=-1):
        with self._lock:
            chunks = self.sessions[session]
            return chunks[0][0] if chunks else None

    def wait_for_data(self, expected, timeout=10):
        return wait_for(lambda: self.data() == expected, timeout)

    def close(self):
        if self.socat is not None:
            self.unplug()


def cpu_seconds(pid):
    """User and system CPU time the process has used so far."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


# Keyboard layouts, the window manager's own close paths and window states ----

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
                        "the window manager never gave the window the focus")
        return program

    def expect_line(self, expected, why):
        self.assertTrue(self.line.wait_for_data(expected),
                        f"{why}: the line holds {self.line.data()!r}")


def open_display(x):
    """libX11 through ctypes and a connection of the test's own to its server.
    A busy server can turn a connection away for a moment: it is asked again
    until it takes one."""
    import ctypes
    xlib = ctypes.CDLL("libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XDefaultRootWindow.restype = ctypes.c_ulong
    xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = wait_for(lambda: xlib.XOpenDisplay(x.env["DISPLAY"].encode()), 30, step=0.1)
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
    xlib, display = open_display(x)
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
    xlib, display = open_display(x)
    try:
        info = Info()
        if not xss.XScreenSaverQueryInfo(display, xlib.XDefaultRootWindow(display),
                                         ctypes.byref(info)):
            raise RuntimeError("no MIT-SCREEN-SAVER extension")
        return info.state == 1  # ScreenSaverOn
    finally:
        xlib.XCloseDisplay(display)


def screen_saver_timeout(x):
    """The X server's screen-saver timeout in seconds, as xset q shows it (0: off)."""
    out = x.run_out(["xset", "q"]).decode()
    words = out.split("timeout:", 1)[1].split()
    return int(words[0])


def screen_size(x):
    """The X screen's size now, as xdpyinfo shows it."""
    out = x.run_out(["xdpyinfo"]).decode()
    dimensions = out.split("dimensions:", 1)[1].split()[0]
    width, height = dimensions.split("x")
    return int(width), int(height)


def shown_windows(x, name="hoverlink"):
    """The ids of the visible windows called name."""
    return x.run_out(["xdotool", "search", "--onlyvisible", "--name", f"^{name}$"]).split()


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
