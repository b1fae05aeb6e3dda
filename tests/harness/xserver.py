"""A private X server: Xvfb, openbox where focus matters, and what xdotool,
xprop, xwininfo and ImageMagick tell of its windows and pointer."""
import copy
import os
import select
import shlex
import shutil
import subprocess
import tempfile
import time

from harness import launcher
from harness.processes import dies_with_us, end_process
from harness.waiting import WINDOW_APPEARS, WINDOW_MANAGER_STARTS, wait_for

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
    log = os.path.join(folder, "log")
    with open(log, "wb") as out:
        wm = subprocess.Popen([*dies_with_us(), *argv], env=env, stdout=out,
                              stderr=subprocess.STDOUT)
    try:
        wait_for(lambda: os.path.exists(ready) or wm.poll() is not None,
                 WINDOW_MANAGER_STARTS, step=0.05)
        if not os.path.exists(ready):
            end_process(wm)
            raise RuntimeError(f"openbox did not start within {WINDOW_MANAGER_STARTS} s "
                               f"(status {wm.returncode}); it said {tail(log)!r}")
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
    (with the configuration text wm_config when one is given), its screen
    size pixels of depth bits; more_screens gives the sizes of screens 1, 2
    and so on, which openbox leaves alone."""

    def __init__(self, window_manager=True, size=(800, 600), wm_config=None, depth=24,
                 more_screens=()):
        self.size = size
        self.sizes = (size, *more_screens)
        self.wm = None
        # Xvfb picks a free number itself and writes it to a pipe once it
        # listens. A number picked here from /tmp's lock files can be held
        # by a server in another namespace (its abstract socket), in a
        # chroot or a container sharing the network namespace. -noreset:
        # Xvfb starts over whenever its last client leaves, and drops a
        # client that connects meanwhile; the xdpyinfo below is such a last
        # client, and the program's first connection would meet the reset.
        read_end, write_end = os.pipe()
        self.log = tempfile.NamedTemporaryFile(prefix="hoverlink-xvfb-")
        try:
            self.xvfb = subprocess.Popen(
                [*dies_with_us(), "Xvfb", "-displayfd", str(write_end),
                 *(word for number, (width, height) in enumerate(self.sizes)
                   for word in ("-screen", str(number), f"{width}x{height}x{depth}")),
                 "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_end,), stdout=self.log, stderr=subprocess.STDOUT)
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
            said = tail(self.log.name)
            self.kill()
            raise RuntimeError(f"Xvfb on :{self.number} never answered xdpyinfo (status "
                               f"{self.xvfb.returncode}); it said {said!r}")
        if window_manager:
            try:
                self.wm = start_window_manager(self.env, wm_config)
            except BaseException:
                self.kill()
                raise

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
            end_process(self.xvfb)
            raise RuntimeError(f"Xvfb named no display within {WINDOW_MANAGER_STARTS} s (status "
                               f"{self.xvfb.returncode}, wrote {text!r}); it said "
                               f"{tail(self.log.name)!r}")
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

    def screen(self, number):
        """This server as its clients see it through DISPLAY=:N.number, with
        no window manager there: for starting programs on that screen. It
        is a view, never closed itself."""
        view = copy.copy(self)
        view.env = dict(self.env, DISPLAY=f":{self.number}.{number}")
        view.size = self.sizes[number]
        view.wm = None
        return view

    def set_monitors(self, *monitors):
        """Cuts screen 0 into monitors, each (name, left, top, width,
        height), as xrandr --setmonitor does for a desk of several monitors
        on one output. They last while a client is connected (openbox): the
        server forgets them when it resets."""
        for number, (name, left, top, width, height) in enumerate(monitors):
            # The first takes Xvfb's one output, whose own monitor then goes.
            output = "screen" if number == 0 else "none"
            subprocess.run(["xrandr", "--setmonitor", name,
                            f"{width}/{width // 4}x{height}/{height // 4}+{left}+{top}", output],
                           env=self.env, check=True, timeout=20, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)

    def root_window(self):
        """The id of the root window of the screen DISPLAY names."""
        out = self.run_out(["xwininfo", "-root"]).decode()
        return int(out.split("Window id:", 1)[1].split()[0], 16)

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
        if launcher.UNDER_WINE:  # Wine's programs and server for this display go first
            subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=60)
        for proc in (self.wm, self.xvfb):
            end_process(proc)
        self.log.close()

    close = kill


def tail(path, size=2000):
    """The last size bytes of a log, as text."""
    try:
        with open(path, "rb") as f:
            f.seek(0, os.SEEK_END)
            f.seek(max(0, f.tell() - size))
            return f.read().decode(errors="replace")
    except OSError as error:
        return f"(no log: {error})"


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


def root_of(x, window):
    """The id of the root window of the screen window is on."""
    tree = x.run_out(["xwininfo", "-tree", "-id", window]).decode()
    return int(tree.split("Root window id:", 1)[1].split()[0], 16)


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
