"""The real program when things go wrong around it: a board unplugged or no
longer reading, the X server gone or its window manager failing, and
configurations that cannot work. On every path it must end with status 0,
and never crash, hang or spin."""
import ctypes
import fcntl
import os
import random
import signal
import socket
import subprocess
import sys
import time
import tty
import types
import unittest

from harness.launcher import HOVERLINK
from harness.lines import SerialLine
from harness.mounts import PRIVATE_MOUNTS
from harness.picture import GREEN, GREY, assert_square, shows_error_screen
from harness.probes import cpu_seconds, memory_kb
from harness.program import HIGH, NOBODY, Program, ProgramTest, as_other_user, rendered_error_screen
from harness.waiting import wait_for
from harness.xlib import destroy_window, open_display
from harness.xserver import XServer



# Display numbers below this are held in start_beside_displays_held_elsewhere.
HELD_DISPLAYS = 100
X_SOCKETS = "/tmp/.X11-unix"


def start_beside_displays_held_elsewhere():
    """In a network namespace of its own: holds the abstract socket of every
    display number below HELD_DISPLAYS, starts an X server of the harness's
    choosing and the program on it, and once the window shows, prints the
    server's number. Fails (status 1) when there is no window."""
    held = []
    for number in range(HELD_DISPLAYS):
        sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        sock.bind(f"\0/tmp/.X11-unix/X{number}")
        held.append(sock)
    x = XServer(window_manager=False)
    line = SerialLine()
    try:
        program = Program(x, config_line=f"{line.path}:9600")
        try:
            program.find_window()
        finally:
            program.stop()
    finally:
        line.close()
        x.close()
    print(x.number)


def sanitized_build():
    """A sanitizer's allocator keeps freed memory, so sizes mean nothing there."""
    with open(HOVERLINK, "rb") as f:
        program = f.read()
    return b"__asan_init" in program or b"__tsan_init" in program


class Faults(ProgramTest):
    def line(self):
        line = SerialLine()
        self.addCleanup(line.close)
        return line

    def assert_idle(self, program, why):
        """Under a quarter of a core over two seconds: a spin takes a whole one."""
        before = cpu_seconds(program.proc.pid)
        time.sleep(2)
        used = cpu_seconds(program.proc.pid) - before
        self.assertLess(used, 0.5, f"{why}: {used:.2f} s of CPU in 2 s")

    def assert_ends_on_a_key(self, program):
        program.key("q")
        self.assert_ends(program)

    def assert_error_screen(self, program, port_head):
        expected = rendered_error_screen(port_head)
        shown = wait_for(lambda: shows_error_screen(program.screenshot(), expected), 10, step=0.1)
        self.assertTrue(shown, f"no error screen for the port head {port_head!r}")

    # The board -------------------------------------------------------------

    def test_a_board_unplugged_while_hovering_leaves_the_program_working(self):
        line = self.line()
        self.x.xdotool("mousemove", 400, 300)  # the square's centre once the window opens
        program = self.start(config_line=f"{line.path}:9600")
        self.assertTrue(line.wait_for_data(HIGH), f"the line holds {line.data()!r}")
        line.hang_up()  # the other end is gone: the program's writes now fail

        for x, y, fill in ((10, 10, GREY), (160, 160, GREEN), (300, 20, GREY)):
            program.move_pointer(x, y)
            assert_square(self, program.screenshot, fill, whole=False,
                          why=f"pointer at {x},{y} after the unplug")
        self.assert_idle(program, "after the unplug")
        self.assertIsNone(program.proc.poll())
        self.assert_ends_on_a_key(program)

    def test_a_board_that_stops_reading_holds_no_pass_past_about_a_second(self):
        master, slave = os.openpty()
        for fd in (master, slave):
            tty.setraw(fd)
            os.set_blocking(fd, False)
            self.addCleanup(os.close, fd)
        program = self.start(config_line=f"{os.ttyname(slave)}:9600")
        program.move_pointer(10, 10)
        time.sleep(2.5)  # the hold after the open is over: from here on each change is written

        def fill_the_queue():
            """From our own end of the line; nobody reads the other. The kernel
            moves bytes on between its buffers for a moment after a refusal,
            so the queue is full only once it has refused for a while."""
            refusals = 0
            while refusals < 5:
                try:
                    os.write(slave, b"x" * 4096)
                    refusals = 0
                except BlockingIOError:
                    refusals += 1
                    time.sleep(0.02)

        received = []

        def drain():
            """Everything the board has been sent since the last drain."""
            try:
                while True:
                    received.append(os.read(master, 65536))
            except BlockingIOError:
                return b"".join(received)

        fill_the_queue()
        for x, y, fill in ((160, 160, GREEN), (300, 300, GREY)):
            program.move_pointer(x, y)
            assert_square(self, program.screenshot, fill, whole=False,
                          why=f"pointer at {x},{y} with the line full")

        # The board reads again: the next change reaches it whole.
        drain()
        received.clear()
        program.move_pointer(160, 160)
        self.assertTrue(wait_for(lambda: drain() == HIGH, 3), "no High once the line drained")

        # A key arriving while a pass waits on the full line.
        fill_the_queue()
        program.move_pointer(300, 300)
        time.sleep(0.3)
        self.assert_ends_on_a_key(program)

    # The display -----------------------------------------------------------

    def test_the_display_going_away_ends_the_program_by_itself(self):
        for path in ("error screen", "monitor loop"):
            with self.subTest(path):
                x = XServer()
                self.addCleanup(x.close)
                line = self.line()
                config = "/nonexistent/ttyHOVER:9600" if path == "error screen" else \
                    f"{line.path}:9600"
                program = Program(x, config_line=config)
                self.addCleanup(program.stop)
                program.find_window()
                time.sleep(0.5)
                x.xvfb.send_signal(signal.SIGKILL)  # this test's own server only
                x.xvfb.wait()
                self.remove_dead_server_files(x.number, x.xvfb.pid)
                self.assert_ends(program)

    def test_a_window_destroyed_by_another_client_ends_the_program_as_its_close_does(self):
        # Every request on the gone window is refused; Xlib's own handler
        # would end the program with status 1 at the first.
        line = self.line()
        program = self.start(config_line=f"{line.path}:9600")
        destroy_window(self.x, program.window)
        self.assert_ends(program)
        self.assertEqual(program.said(), b"")

    def test_displays_held_by_servers_elsewhere_do_not_stop_the_tests(self):
        # A server in another mount namespace (a chroot's host, a container)
        # holds its number through the abstract socket alone, with no file in
        # our /tmp. Those held here, and the server and program started
        # beside them, lie in a network namespace of the test's own, where
        # abstract sockets are private, with a socket folder of its own: no
        # X server of the machine is held back or has its socket file
        # replaced, and none that comes or goes meets them.
        if not os.path.isdir(X_SOCKETS):
            os.makedirs(X_SOCKETS, exist_ok=True)
            os.chmod(X_SOCKETS, 0o1777)
        own = ["--net", "--mount", "--propagation", "unchanged"]
        prefix = ["unshare", *own] if os.geteuid() == 0 else \
            ["unshare", "--user", "--map-current-user", *own]
        private_sockets = f"{PRIVATE_MOUNTS} && mount -t tmpfs -o mode=1777 tmpfs {X_SOCKETS}"
        probe = subprocess.run([*prefix, "sh", "-c", private_sockets], stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, timeout=30)
        if probe.returncode != 0:
            self.skipTest("no network and mount namespace of our own: "
                          f"{probe.stdout.decode(errors='replace').strip()}")
        run = subprocess.run(
            [*prefix, "sh", "-c", f'{private_sockets} && exec "$@"', "sh", sys.executable, "-c",
             "import test_faults; test_faults.start_beside_displays_held_elsewhere()"],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
        said = run.stdout.decode(errors="replace")
        self.assertEqual(run.returncode, 0, said)
        self.assertGreaterEqual(int(said.split()[-1]), HELD_DISPLAYS, said)

    def test_a_window_manager_that_never_maps_the_window_does_not_hold_the_program(self):
        # A window manager starting up can lose the map request; this one
        # takes every request and carries out none.
        x = XServer(window_manager=False)
        self.addCleanup(x.close)
        xlib, display = open_display(x)
        xlib.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.addCleanup(xlib.XCloseDisplay, display)
        SUBSTRUCTURE_REDIRECT = 1 << 20
        xlib.XSelectInput(display, xlib.XDefaultRootWindow(display), SUBSTRUCTURE_REDIRECT)
        xlib.XSync(display, 0)

        line = self.line()
        program = Program(x, config_line=f"{line.path}:9600")
        self.addCleanup(program.stop)
        self.assert_ends(program, "a window never mapped")
        self.assertIn(b"no window", program.said())
        self.assert_never_opened(line)

    def test_an_empty_sdl_videodriver_names_no_driver_and_no_display_ends_it(self):
        # Set but empty, SDL_VIDEODRIVER counts as unset: SDL may then take
        # none of its drivers that need no display.
        line = self.line()
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": "/nonexistent",
               "SDL_VIDEODRIVER": ""}
        env.update({name: value for name, value in os.environ.items()
                    if name.endswith("SAN_OPTIONS")})  # a sanitizer build's own settings
        nowhere = types.SimpleNamespace(env=env)
        program = Program(nowhere, config_line=f"{line.path}:9600")
        self.addCleanup(program.stop)
        self.assert_ends(program, "no display at all")
        said = program.said()
        self.assertTrue(said.startswith(b"hoverlink: no window: ") and said.count(b"\n") == 1,
                        said)
        self.assert_never_opened(line)

    def test_a_window_sdl_cannot_make_is_told_by_sdls_own_reason(self):
        line = self.line()
        program = Program(self.x, config_line=f"{line.path}:9600",
                          prefix=["env", f"LD_PRELOAD={os.environ['SDL_NO_WINDOW']}"])
        self.addCleanup(program.stop)
        self.assert_ends(program, "no window made")
        self.assertEqual(program.said(),
                         b"hoverlink: no window: the test's display makes no windows\n")
        self.assert_never_opened(line)

    def test_a_display_too_shallow_for_the_window_ends_the_program_before_the_port(self):
        x = XServer(window_manager=False, depth=8)
        self.addCleanup(x.close)
        line = self.line()
        program = Program(x, config_line=f"{line.path}:9600")
        self.addCleanup(program.stop)
        self.assert_ends(program, "a display too shallow")
        self.assertEqual(program.said(), b"hoverlink: no window: the display's depth is 8 bits; "
                                         b"the window needs 15 or more\n")
        self.assert_never_opened(line)

    def assert_never_opened(self, line):
        """Opening the port restarts most boards: a program that cannot go on
        leaves it shut."""
        self.assertIsNone(line.board.wait_for_open(timeout=0.5), "the port was opened")

    @staticmethod
    def remove_dead_server_files(number, pid):
        """A killed Xvfb leaves its socket file behind (and its lock, had it
        made one). By now another server may have taken the number: only
        what is still the dead server's goes."""
        lock = f"/tmp/.X{number}-lock"
        try:
            with open(lock) as f:
                if f.read().strip() == str(pid):
                    os.remove(lock)
        except FileNotFoundError:
            pass
        path = f"/tmp/.X11-unix/X{number}"
        probe = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            probe.connect(path)
        except ConnectionRefusedError:  # nobody listens there
            try:
                os.remove(path)
            except FileNotFoundError:
                pass
        except FileNotFoundError:
            pass
        finally:
            probe.close()

    # Configurations --------------------------------------------------------

    def test_configurations_that_name_no_usable_port_give_the_error_screen(self):
        rng = random.Random(6)
        garbage_head = bytes(rng.choice(range(1, 256)) for _ in range(50)).replace(
            b"\n", b"").replace(b":", b"") + b":"
        garbage = garbage_head + bytes(rng.randrange(256) for _ in range(2000))
        held = self.line()
        fcntl.flock(held.slave, fcntl.LOCK_EX | fcntl.LOCK_NB)  # another program has it

        def make_directory(folder):
            os.mkdir(os.path.join(folder, "hoverlink.ini"))

        cases = (
            ("binary garbage", dict(config_bytes=garbage), garbage_head),
            ("hoverlink.ini a directory", dict(prepare=make_directory), b""),
            ("a port held by another process", dict(config_line=f"{held.path}:9600"),
             f"{held.path}:".encode()),
        )
        for name, config, port_head in cases:
            with self.subTest(name):
                program = self.start(**config)
                self.assert_error_screen(program, port_head)
                self.assert_ends_on_a_key(program)

    def test_a_16_mb_first_line_gives_the_error_screen_in_bounded_memory(self):
        base = self.start(config_line="/nonexistent/ttyHOVER:9600")
        self.assert_error_screen(base, b"/nonexistent/ttyHOVER:")
        base_kb = memory_kb(base.proc.pid)
        self.assert_ends_on_a_key(base)

        size = 16 << 20
        long_head = b"/dev/" + b"d" * (size - 10) + b":"
        for name, config_bytes, port_head in (
                ("no colon", b"A" * size + b"\r\n", b""),
                ("a colon at its end", long_head + b"9600\n", long_head)):
            with self.subTest(name):
                program = self.start(config_bytes=config_bytes)
                # Only the last rows of so long a head are left on the screen:
                # a tail of more than a screenful that wraps as the whole does.
                tail = 1640 + (len(port_head) - 1640) % 40 if port_head else 0
                self.assert_error_screen(program, port_head[-tail:] if tail else b"")
                grown_mb = (memory_kb(program.proc.pid) - base_kb) / 1024
                if not sanitized_build():
                    self.assertLess(grown_mb, 40, f"{grown_mb:.0f} MB for a 16 MB line")
                self.assert_ends_on_a_key(program)

    def test_an_unreadable_hoverlink_ini_gives_the_error_screen(self):
        # The line names a port the program could open, so only the read
        # failing can give the error screen.
        line = self.line()
        as_user = []
        if os.geteuid() == 0:
            as_user = as_other_user(self, NOBODY)
            os.chown(line.path, NOBODY, NOBODY)

        def lock_the_file(folder):
            os.chmod(os.path.join(folder, "hoverlink.ini"), 0)
            os.chmod(folder, 0o755)  # the program itself stays runnable

        program = Program(self.x, config_line=f"{line.path}:9600", prefix=as_user,
                          prepare=lock_the_file)
        self.addCleanup(program.stop)
        program.find_window()
        self.assert_error_screen(program, b"")
        self.assert_ends_on_a_key(program)


if __name__ == "__main__":
    unittest.main()
