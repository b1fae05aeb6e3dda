"""A Wayland session for the end-to-end tests: sway headless with Xwayland,
as desktops log in to today, and the real program on it, on Xwayland (SDL's
choice when both are there) or on SDL's own Wayland driver.

sway refuses to run as root, so the compositor, its clients and the program
run as an unprivileged user ("nobody" when the tests run as root), with a
runtime folder of their own. sway's default tiling layout and no window
rules: whatever the program's window gets, it gets from sway itself. The
pointer and the keyboard are virtual ones (the tests' own client
VIRTUAL_INPUT); grim reads the screen, which shows the pointer too.
"""
import json
import os
import pwd
import select
import shutil
import stat
import subprocess
import tempfile
import time
import unittest

from harness.picture import crop
from harness.processes import children_of, dies_with_us, end_pid, end_process
from harness.program import Program
from harness.waiting import ANSWER_COMES, WINDOW_APPEARS, WINDOW_MANAGER_STARTS, wait_for
from harness.xserver import tail

VIRTUAL_INPUT = os.environ.get("VIRTUAL_INPUT", "")
SCREEN = (800, 600)
# The program chooses no word for its first seconds on a fresh port: a word
# is expected only this long after the window appeared.
WORDS_AFTER = 3.0
X_SOCKETS = "/tmp/.X11-unix"
NO_X = "no X"  # as a driver: no DISPLAY, so that SDL finds no X server
# As a driver: no DISPLAY and no WAYLAND_DISPLAY either, as a login that sets
# only the runtime folder, whose default socket (wayland-0) is the session's.
NO_SOCKET_NAMED = "no X, no socket named"
KEYS = {"Escape": 1, "q": 16, "Return": 28, "F4": 62}  # evdev codes


def session_user():
    """(uid, gid) of the user the session runs as: ourselves unless root."""
    if os.geteuid() != 0:
        return os.getuid(), os.getgid()
    entry = pwd.getpwnam("nobody")
    return entry.pw_uid, entry.pw_gid


def shared_memory_missing(as_user):
    """Why the session's user cannot make shared memory, or None. sway's
    buffers are POSIX shared memory (shm_open), files in /dev/shm: a chroot
    whose /dev/shm is a plain folder of root's gives a compositor that draws
    nothing and shows no window."""
    probe = subprocess.run([*as_user, "sh", "-c", 'f=/dev/shm/hoverlink-probe-$$; : >"$f" && '
                            'rm -f "$f"'], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                           timeout=30)
    if probe.returncode == 0:
        return None
    try:
        found = os.stat("/dev/shm")
        what = f"mode {stat.filemode(found.st_mode)}, owner uid {found.st_uid}"
    except OSError as error:
        what = error.strerror
    said = probe.stdout.decode(errors="replace").strip().splitlines()
    return (f"the session's user (uid {session_user()[0]}) cannot make shared memory in "
            f"/dev/shm ({what}: {said[0] if said else 'refused'}), which sway's buffers need")


class WaylandSession:
    """sway headless on an output of SCREEN, with Xwayland started by its
    first X client, and a virtual pointer on its seat. Raises
    unittest.SkipTest where the machine cannot give a session what it needs."""

    def __init__(self):
        self.uid, self.gid = session_user()
        self.as_user = () if os.geteuid() != 0 else (
            "setpriv", f"--reuid={self.uid}", f"--regid={self.gid}", "--clear-groups")
        missing = shared_memory_missing(self.as_user)
        if missing:
            raise unittest.SkipTest(f"no Wayland session: {missing}")
        # The compositor and the input client die with the test, even when
        # ctest kills it at its time-out.
        helper = dies_with_us(self.as_user[1:])
        if os.geteuid() == 0 and not os.path.isdir(X_SOCKETS):
            # Made by the first X server on a machine; Xwayland, started by
            # sway as its user, could not make it as root has it.
            os.makedirs(X_SOCKETS, exist_ok=True)
            os.chmod(X_SOCKETS, 0o1777)
        self.folder = tempfile.mkdtemp(prefix="hoverlink-wayland-")
        os.chmod(self.folder, 0o755)
        self.runtime = os.path.join(self.folder, "runtime")
        os.mkdir(self.runtime, 0o700)
        os.chown(self.runtime, self.uid, self.gid)
        display_file = os.path.join(self.runtime, "display")
        config = os.path.join(self.folder, "config")
        with open(config, "w") as f:
            f.write(f"output HEADLESS-1 resolution {SCREEN[0]}x{SCREEN[1]} position 0 0\n"
                    "xwayland enable\n"
                    f"exec sh -c 'echo \"$DISPLAY $WAYLAND_DISPLAY\" > {display_file}'\n")
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.folder,
                    "XDG_RUNTIME_DIR": self.runtime, "WLR_BACKENDS": "headless",
                    "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_RENDERER": "pixman"}
        self.log_path = os.path.join(self.folder, "sway.log")
        self.log = open(self.log_path, "wb")
        self.sway = subprocess.Popen([*helper, "sway", "-c", config], env=self.env,
                                     stdout=self.log, stderr=subprocess.STDOUT)
        self.pointer = None
        try:
            if not wait_for(lambda: os.path.exists(display_file) or self.sway.poll() is not None,
                            WINDOW_MANAGER_STARTS, step=0.05) or self.sway.poll() is not None:
                raise RuntimeError(self.why(f"sway did not start within {WINDOW_MANAGER_STARTS} s "
                                            f"(status {self.sway.poll()})"))
            def display_names():
                with open(display_file) as f:
                    return f.read().split()
            words = wait_for(display_names, 5)
            if len(words) != 2:
                raise RuntimeError(self.why(f"sway's exec wrote {words!r}, not the X and the "
                                            "Wayland display"))
            self.env["DISPLAY"], self.env["WAYLAND_DISPLAY"] = words
            sockets = [name for name in os.listdir(self.runtime) if name.startswith("sway-ipc")]
            if not sockets:
                raise RuntimeError(self.why("sway made no IPC socket"))
            self.env["SWAYSOCK"] = os.path.join(self.runtime, sockets[0])
            self.pointer = subprocess.Popen(
                [*helper, VIRTUAL_INPUT, str(SCREEN[0]), str(SCREEN[1])], env=self.env,
                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            ready = self._answer()
            if ready != b"ready\n":
                raise RuntimeError(self.why(f"no virtual pointer: its client said {ready!r}"))
        except BaseException:
            self.close()
            raise
        self.move_pointer(0, 0)

    def program_env(self, driver):
        """The program's environment: SDL's own choice (None), a driver, NO_X:
        a session that has no X server at all, or NO_SOCKET_NAMED: nor a
        Wayland display named."""
        names = ["PATH", "HOME", "XDG_RUNTIME_DIR"]
        if driver != NO_SOCKET_NAMED:
            names.append("WAYLAND_DISPLAY")
        else:
            default = os.path.join(self.runtime, "wayland-0")
            if self.env["WAYLAND_DISPLAY"] != "wayland-0" and not os.path.lexists(default):
                os.symlink(self.env["WAYLAND_DISPLAY"], default)
        if driver not in (NO_X, NO_SOCKET_NAMED):
            names.append("DISPLAY")
        env = {name: self.env[name] for name in names}
        if driver and driver not in (NO_X, NO_SOCKET_NAMED):
            env["SDL_VIDEODRIVER"] = driver
        return env

    def why(self, what):
        """what, with what tells why a session shows no window: the X display
        and the Wayland socket sway named, what its runtime folder and the X
        sockets' folder hold, and the end of sway's own log."""
        def listing(folder):
            try:
                return " ".join(sorted(os.listdir(folder))) or "nothing"
            except OSError as error:
                return f"unreadable ({error.strerror})"
        return (f"{what}; DISPLAY={self.env.get('DISPLAY')!r}, "
                f"WAYLAND_DISPLAY={self.env.get('WAYLAND_DISPLAY')!r}; runtime folder "
                f"{self.runtime} holds {listing(self.runtime)}; {X_SOCKETS} holds "
                f"{listing(X_SOCKETS)}; sway's log ends: {tail(self.log_path)}")

    def _answer(self):
        """The input client's next line, or what it had said when none came
        within ANSWER_COMES."""
        out = self.pointer.stdout
        line = b""
        deadline = time.monotonic() + ANSWER_COMES
        while not line.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([out], [], [], left)[0]:
                break
            byte = os.read(out.fileno(), 1)
            if not byte:
                break
            line += byte
        return line

    def _input(self, command):
        """One command to the virtual input client, once sway has it."""
        self.pointer.stdin.write(command.encode() + b"\n")
        self.pointer.stdin.flush()
        answer = self._answer()
        if answer != b"ok\n":
            raise RuntimeError(self.why(f"the virtual input client gave {answer!r} for "
                                        f"{command!r} (status {self.pointer.poll()})"))

    def move_pointer(self, x, y):
        """The pointer to (x, y) of the screen, once sway has it."""
        self._input(f"move {x} {y}")

    def pointer_click(self, button):
        self._input(f"click {button}")

    def run_out(self, argv, timeout=20):
        """The output of a client run as the session's user; empty when it
        fails or hangs."""
        try:
            return subprocess.run([*self.as_user, *argv], env=self.env, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, timeout=timeout).stdout
        except subprocess.TimeoutExpired:
            return b""

    def sway_command(self, command):
        out = self.run_out(["swaymsg", command])
        if b'"success": true' not in out:
            raise RuntimeError(f"swaymsg {command!r}: {out!r}")

    def windows(self):
        """Every window in sway's tree: {name, con_id, pid, shell ("xwayland"
        or "xdg_shell"), floating, focused, area: (left, top, width, height) of
        its content on the screen, frame: the corner of its border, which sway's
        move position names}."""
        tree = json.loads(self.run_out(["swaymsg", "-t", "get_tree"]) or b"{}")
        found = []

        def walk(node, floating):
            if node.get("pid"):
                rect, inner = node["rect"], node["window_rect"]
                found.append({"name": node.get("name"), "con_id": node["id"], "pid": node["pid"],
                              "shell": node.get("shell"),
                              "floating": floating, "focused": node.get("focused", False),
                              "frame": (rect["x"], rect["y"]),
                              "area": (rect["x"] + inner["x"], rect["y"] + inner["y"],
                                       inner["width"], inner["height"])})
            for child in node.get("nodes", []):
                walk(child, floating)
            for child in node.get("floating_nodes", []):
                walk(child, True)
        walk(tree, False)
        return found

    def key(self, name, alt=False):
        """A key of KEYS typed to the focused window, with Alt held if asked."""
        self._input(f"key {KEYS[name]}" + (" alt" if alt else ""))

    def screenshot(self):
        """The whole output as RGB bytes."""
        raw = self.run_out(["grim", "-t", "ppm", "-"])
        header = raw.split(b"\n", 3)
        if len(header) < 4 or header[0] != b"P6":
            raise RuntimeError("grim gave no picture")
        return header[3]

    def close(self):
        """Ends the input client, sway and what sway started (Xwayland),
        each checked gone."""
        started = children_of(self.sway.pid) if self.sway.poll() is None else []
        for proc in (self.pointer, self.sway):
            end_process(proc)
        for pid in started:
            end_pid(pid)
        if self.pointer:
            self.pointer.stdin.close()
            self.pointer.stdout.close()
        self.log.close()
        shutil.rmtree(self.folder, ignore_errors=True)


class WaylandProgram(Program):
    """The real program on the session, as its user, on a line the test
    holds: driver None leaves the choice to SDL (Xwayland when both are
    there), "wayland" asks for SDL's Wayland driver, NO_X hides Xwayland."""

    def __init__(self, session, line, driver=None):
        os.chown(line.path, session.uid, session.gid)
        self.session = session
        # Program reads env from its "x": the session's, for this driver.
        self.env = session.program_env(driver)
        super().__init__(self, config_line=f"{line.path}:9600", prefix=session.as_user,
                         prepare=lambda folder: os.chmod(folder, 0o755))

    def find_window(self, timeout=WINDOW_APPEARS):
        """Waits for sway to show the program's window and gives it."""
        def search():
            if self.proc.poll() is not None:
                return "ended"
            mine = [w for w in self.session.windows() if w["name"] == "hoverlink"]
            return mine[0] if mine and mine[0]["area"][2] > 0 else None
        window = wait_for(search, timeout, step=0.05)
        if window == "ended" or not window:
            raise RuntimeError(self.session.why(
                f"no window (status {self.proc.poll()}); it said {self.said()!r}; sway shows "
                f"{[w['name'] for w in self.session.windows()]}"))
        self.window = window
        self.window_appeared = time.monotonic()
        return window

    def refresh(self):
        """The window as sway has it now."""
        return self.find_window(10)

    def client_area(self):
        return self.refresh()["area"]

    def move_pointer(self, x, y):
        left, top = self.client_area()[:2]
        self.session.move_pointer(left + x, top + y)

    def key(self, name, alt=False):
        """A key of KEYS, with Alt held if asked or named first ("alt+Return")."""
        held, _, key = name.rpartition("+")
        self.session.key(key, alt or held == "alt")

    def close_button(self):
        """sway's own close command for the window (swaymsg kill)."""
        self.session.sway_command(f"[con_id={self.refresh()['con_id']}] kill")

    def screenshot(self):
        left, top = self.client_origin()
        return crop(self.session.screenshot(), SCREEN[0], left, top, 320, 320)

    def wait_until_words_count(self):
        """Sleeps until a word on the line tells what the program sees."""
        time.sleep(max(0.0, self.window_appeared + WORDS_AFTER - time.monotonic()))
