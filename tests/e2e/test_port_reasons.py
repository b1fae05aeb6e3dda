"""The line the program writes to stderr when its port will not open: the
path it tried, the system's reason, and what to do for the three failures
users meet most (the device missing, no rights to it, another program
holding it). The error screen beside it stays as it is, and an open that
works writes nothing."""
import grp
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import termios
import time
import unittest

from harness import launcher
from harness.glyphs import text_picture
from harness.lines import SerialLine
from harness.mounts import PRIVATE_MOUNTS, need_private_mounts
from harness.picture import same_top_rows, shows_error_screen
from harness.processes import dies_with_us
from harness.program import NOBODY, Program, ProgramTest, as_other_user, rendered_error_screen
from harness.waiting import wait_for

# Opens the path given, takes it as a serial monitor does (TIOCEXCL, or a
# flock), names itself serialmonitor and says so, then waits to be ended.
HOLDER = r"""
import ctypes, fcntl, os, sys, termios, time
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)
if sys.argv[2] == "exclusive":
    fcntl.ioctl(fd, termios.TIOCEXCL)
else:
    fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
ctypes.CDLL(None).prctl(15, b"serialmonitor", 0, 0, 0)  # PR_SET_NAME
print("ready", flush=True)
time.sleep(600)
"""

# A sysfs and a /dev of the test's own in a private mount namespace, laid
# out by the fixture the port list's unit test shares: a maker's bench with
# an Uno, a Nano clone, an ESP32-S3 whose by-id name has colons, a Pi's
# serial0 and serial1, a PC's 8250 port with no UART behind it and an rfcomm
# link. Nothing opens the nodes. The program, named second, answers --list
# into the file named first, then starts.
FAKE_PORTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures",
                          "fake_ports.sh")
FAKE_SYSTEM = f"""set -e
{PRIVATE_MOUNTS}
mount -t tmpfs fake-sys /sys
mount -t tmpfs fake-dev /dev
mknod -m 666 /dev/null c 1 3
mknod -m 666 /dev/zero c 1 5
mknod -m 666 /dev/urandom c 1 9
root= nodes=mknod
. {shlex.quote(FAKE_PORTS)}
bench
"$1" --list > "$0"
exec "$1"
"""
UNO_BY_ID = "serial/by-id/usb-Arduino__www.arduino.cc__0043_85736323838351F0E1B1-if00"
NANO_BY_ID = "serial/by-id/usb-1a86_USB2.0-Serial-if00-port0"


# Runs the program as the leader of a new session whose controlling
# terminal is the pseudo-terminal named first: its /dev/tty.
WITH_TERMINAL = """import os, sys
os.setsid()
os.close(os.open(sys.argv[1], os.O_RDWR))
os.execv(sys.argv[2], sys.argv[2:])
"""


# Leads a session of its own whose controlling terminal is the
# pseudo-terminal named, as a shell in a terminal window does; says so, then
# waits to be ended.
SESSION = r"""
import os, sys, time
os.setsid()
terminal = os.open(sys.argv[1], os.O_RDWR)
print("ready", flush=True)
time.sleep(600)
"""


class PortReasons(ProgramTest):
    def said_beside_the_error_screen(self, config_line=None, prefix=(), port_head=None,
                                     config_bytes=None, screen_rows=None, top_rows=None):
        """Runs the program to its error screen and a key; what it wrote to
        stderr. With screen_rows, the whole screen must show those rows; with
        top_rows, its top rows (below them come this machine's ports)."""
        # The program's folder open to the other user the prefix may name.
        program = Program(self.x, config_line=config_line, config_bytes=config_bytes,
                          prefix=prefix, prepare=lambda folder: os.chmod(folder, 0o755))
        self.addCleanup(program.stop)
        program.find_window()
        head = config_line[:config_line.index(":") + 1] if port_head is None else port_head
        expected = rendered_error_screen(head)
        if top_rows is not None:
            top = text_picture(top_rows)
            shown = lambda: same_top_rows(program.screenshot(), top, len(top_rows))  # noqa: E731
        elif screen_rows is None:
            shown = lambda: shows_error_screen(program.screenshot(), expected)  # noqa: E731
        else:
            shown = lambda: program.screenshot() == text_picture(screen_rows)  # noqa: E731
        self.assertTrue(wait_for(shown, 10, step=0.1), f"no error screen for {head!r}")
        program.key("q")
        self.assert_ends(program)
        return program.said().decode(errors="replace")

    def line(self, mode=None, group=None):
        line = SerialLine()
        self.addCleanup(line.close)
        if group is not None:
            os.chown(line.path, 0, group)
        if mode is not None:
            os.chmod(line.path, mode)
        return line

    def holder(self, path, how, prefix=()):
        # The system's Python: the one running the tests may lie in a folder
        # that the other user cannot enter.
        python = shutil.which("python3", path=os.defpath) or sys.executable
        # It dies with the test, after the change of user the prefix makes.
        holder = subprocess.Popen([*prefix, *dies_with_us(), python, "-c", HOLDER, path, how],
                                  stdout=subprocess.PIPE)
        self.addCleanup(holder.wait)
        self.addCleanup(holder.kill)
        self.assertEqual(holder.stdout.readline(), b"ready\n")
        holder.stdout.close()
        return holder

    def scratch_group(self):
        """A group of the test's own, gone after it."""
        name = f"hl{os.getpid() % 100000}"
        subprocess.run(["groupadd", name], check=True)
        self.addCleanup(subprocess.run, ["groupdel", name], check=True)
        return grp.getgrnam(name)

    def need_root(self):
        if os.geteuid() != 0:
            self.skipTest("needs root: another user, a device group or a mount namespace")

    def test_a_missing_device_names_the_path_tried_and_the_systems_reason(self):
        said = self.said_beside_the_error_screen("/nonexistent/ttyHOVER:9600")
        self.assertEqual(said.count("\n"), 1, said)
        self.assertTrue(said.startswith("hoverlink: cannot open /nonexistent/ttyHOVER: "
                                        "No such file or directory; "), said)

    def test_control_characters_in_the_name_reach_the_terminal_as_text(self):
        # Never as commands to it (here: clear the screen, retitle the
        # window): C0 and C1 controls, as raw bytes, in UTF-8 and read from a
        # UTF-16 file.
        for config_bytes, shown in (
                (b"/nonexistent/\x1b[2Jtty:9600\n", "\\x1B[2Jtty"),
                (b"/nonexistent/\x9b2J\x9d0;x\x07tty:9600\n", "\\x9B2J\\x9D0;x\\x07tty"),
                (b"/nonexistent/\xc2\x9b2J\xc2\x85tty:9600\n", "\\xC2\\x9B2J\\xC2\\x85tty"),
                (b"\xff\xfe" + "/nonexistent/\u009d0;x\u009ctty:9600\r\n".encode("utf-16-le"),
                 "\\xC2\\x9D0;x\\xC2\\x9Ctty")):
            with self.subTest(shown):
                text = config_bytes.decode("utf-16") if config_bytes[:2] == b"\xff\xfe" else \
                    os.fsdecode(config_bytes)
                said = self.said_beside_the_error_screen(config_bytes=config_bytes,
                                                         port_head=text[:text.index(":") + 1])
                self.assertTrue(said.startswith(f"hoverlink: cannot open /nonexistent/{shown}: "),
                                said)
                controls = [c for c in said[:-1] if ord(c) < 0x20 or 0x7F <= ord(c) <= 0x9F
                            or c == "\ufffd"]
                self.assertEqual(controls, [], said)

    def test_the_ports_there_are_offered_by_names_the_file_can_hold(self):
        """The reason line, the screen and --list over the fake bench: the
        ESP32 by its kernel name, said to be one that may change, since the
        file's port ends at the first colon; the Pi's UARTs as serial0 and
        serial1 with their kernel names and uses; no phantom ttyS1."""
        self.need_root()
        need_private_mounts(self)
        listed = os.path.join(tempfile.mkdtemp(prefix="hoverlink-list-"), "list")
        self.addCleanup(shutil.rmtree, os.path.dirname(listed))
        said = self.said_beside_the_error_screen(
            "ttyACM5:9600", prefix=["unshare", "--mount", "--propagation", "unchanged",
                                    "sh", "-c", FAKE_SYSTEM, listed],
            # Not all of them are boards: the Pi's UARTs and rfcomm0 are ports.
            screen_rows=[" Error opening ttyACM5:", " Check hoverlink.ini",
                         " for COM port number and speed", " Check Arduino connection", "",
                         " ttyACM5: no such port", " Ports here:", " ttyACM0  Arduino Uno",
                         " ttyACM1  Espressif USB", " ttyUSB0  CH340 (Nano clone?)",
                         " rfcomm0  serial port", " serial0  the header's UART (ttyS0)",
                         " serial1  Bluetooth (ttyAMA0)"])
        self.assertEqual(said, "hoverlink: cannot open /dev/ttyACM5: No such file or directory; "
                         f"serial ports here: Arduino Uno on ttyACM0 ({UNO_BY_ID}), "
                         "Espressif USB on ttyACM1 (may change: its by-id name has a colon), "
                         f"CH340 (Nano clone?) on ttyUSB0 ({NANO_BY_ID}), "
                         "serial port on rfcomm0, the header's UART (ttyS0) on serial0, "
                         "Bluetooth (ttyAMA0) on serial1\n")
        self.assertNotIn("34:85:18", said)
        with open(listed) as answer:
            self.assertEqual(answer.read(),
                             f"ttyACM0  Arduino Uno                2341:0043  {UNO_BY_ID}\n"
                             "ttyACM1  Espressif USB              303a:1001  "
                             "- (by-id name has a colon; ttyACM1 may change)\n"
                             f"ttyUSB0  CH340 (Nano clone?)        1a86:7523  {NANO_BY_ID}\n"
                             "rfcomm0  serial port                -          -\n"
                             "serial0  the header's UART (ttyS0)  -          -\n"
                             "serial1  Bluetooth (ttyAMA0)        -          -\n")

    def test_a_long_product_string_is_cut_and_widens_no_other_row(self):
        """A board that gives 3,000 bytes of product string: its column is
        cut at 40 with an ellipsis, between UTF-8 characters, and the other
        rows are as wide as that alone makes them."""
        self.need_root()
        need_private_mounts(self)
        product = "\u00e9" + "W" * 2999  # é: two bytes, one column
        answer = subprocess.run(
            ["unshare", "--mount", "--propagation", "unchanged", "sh", "-c",
             f"set -e\n{PRIVATE_MOUNTS}\nmount -t tmpfs fake-sys /sys\n"
             "mount -t tmpfs fake-dev /dev\nmknod -m 666 /dev/null c 1 3\n"
             f"root=\n. {shlex.quote(FAKE_PORTS)}\n"
             'usb_device 2 2341 0043 "" ""; acm_port ttyACM0 2 0\n'
             f'usb_device 3 1209 0001 "{product}" ""; converter_port ttyUSB1 3 cp210x 1\n'
             '"$0" --list', launcher.HOVERLINK],
            capture_output=True, timeout=60)
        self.assertEqual((answer.returncode, answer.stderr), (0, b""))
        self.assertEqual(answer.stdout.decode(),
                         "ttyACM0  Arduino Uno" + " " * 29 + "  2341:0043  -\n"
                         "ttyUSB1  \u00e9" + "W" * 36 + "...  1209:0001  -\n")

    def test_a_list_with_no_port_says_so_on_stderr_before_the_program_ends(self):
        self.need_root()
        need_private_mounts(self)
        answer = subprocess.run(
            ["unshare", "--mount", "--propagation", "unchanged", "sh", "-c",
             f"set -e\n{PRIVATE_MOUNTS}\nmount -t tmpfs empty-sys /sys\n"
             # Twenty runs: a line still queued as the program returns is
             # lost only some of the time.
             'mount -t tmpfs empty-dev /dev\nfor run in $(seq 20); do "$0" --list; done',
             launcher.HOVERLINK],
            capture_output=True, timeout=60,
            # ThreadSanitizer's build would sleep a second at each exit.
            env={**os.environ, "TSAN_OPTIONS": os.environ.get("TSAN_OPTIONS", "") +
                 ":atexit_sleep_ms=0"})
        self.assertEqual((answer.returncode, answer.stdout, answer.stderr),
                         (0, b"", b"hoverlink: no serial ports found; is the board plugged in?\n"
                          * 20))

    def test_a_device_without_rights_names_its_group_and_how_to_join_it(self):
        self.need_root()
        try:
            dialout = grp.getgrnam("dialout").gr_gid
        except KeyError:
            self.skipTest("no dialout group")
        line = self.line(mode=0o660, group=dialout)
        # The screen says it too, for a user who started the program from a
        # menu and sees no stderr: the group read from the line's own.
        said = self.said_beside_the_error_screen(
            f"{line.path}:9600", prefix=as_other_user(self, NOBODY),
            top_rows=[f" Error opening {line.path}:", " Check hoverlink.ini",
                      " for COM port number and speed", " Check Arduino connection", "",
                      f" {line.path[5:]}: no permission", " join group dialout and log in again"])
        self.assertEqual(said, f"hoverlink: cannot open {line.path}: Permission denied; it belongs "
                         "to group dialout: sudo usermod -aG dialout $USER, then log in again\n")
        # Another group: its name, not dialout's.
        group = self.scratch_group()
        line = self.line(mode=0o660, group=group.gr_gid)
        said = self.said_beside_the_error_screen(
            f"{line.path}:9600", prefix=as_other_user(self, NOBODY),
            top_rows=[f" Error opening {line.path}:", " Check hoverlink.ini",
                      " for COM port number and speed", " Check Arduino connection", "",
                      f" {line.path[5:]}: no permission",
                      f" join group {group.gr_name} and log in again"])
        self.assertIn(f"sudo usermod -aG {group.gr_name} $USER", said)

    def test_a_port_another_program_holds_names_that_program(self):
        self.need_root()
        # Root passes TIOCEXCL by, so the program and the holder run as nobody.
        line = self.line(mode=0o666)
        holder = self.holder(line.path, "exclusive", as_other_user(self, NOBODY))
        said = self.said_beside_the_error_screen(f"{line.path}:9600",
                                                 prefix=as_other_user(self, NOBODY))
        self.assertEqual(said, f"hoverlink: cannot open {line.path}: Device or resource busy; "
                         f"held by process {holder.pid} (serialmonitor)\n")

        line = self.line()
        holder = self.holder(line.path, "lock")
        said = self.said_beside_the_error_screen(f"{line.path}:9600")
        self.assertEqual(said, f"hoverlink: cannot open {line.path}: "
                         f"locked by process {holder.pid} (serialmonitor)\n")

    def test_a_terminal_that_is_no_serial_port_is_refused_and_left_as_it_was(self):
        # The user's own terminal, a pseudo-terminal here, as /dev/tty.
        master, slave = os.openpty()
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, slave)
        before = termios.tcgetattr(master)  # a master reads its slave's settings
        prefix = [sys.executable, "-c", WITH_TERMINAL, os.ttyname(slave)]
        said = self.said_beside_the_error_screen("tty:9600", prefix=prefix)
        self.assertEqual(said, "hoverlink: cannot open /dev/tty: not a serial port\n")
        self.assertEqual(termios.tcgetattr(master), before)
        # The same terminal under its own name, as `echo $(tty):9600` writes it.
        pts = os.ttyname(slave)
        said = self.said_beside_the_error_screen(f"{pts}:9600", prefix=prefix)
        self.assertEqual(said, f"hoverlink: cannot open {pts}: not a serial port\n")
        self.assertEqual(termios.tcgetattr(master), before)
        # A new pseudo-terminal master, which nobody would read.
        said = self.said_beside_the_error_screen("ptmx:9600")
        self.assertEqual(said, "hoverlink: cannot open /dev/ptmx: not a serial port\n")

    def test_a_terminal_that_another_session_holds_is_refused_and_nothing_is_written_to_it(self):
        line = self.line()
        before = termios.tcgetattr(line.master)
        session = subprocess.Popen([*dies_with_us(), sys.executable, "-c", SESSION, line.path],
                                   stdout=subprocess.PIPE)
        self.addCleanup(session.wait)
        self.addCleanup(session.kill)
        self.assertEqual(session.stdout.readline(), b"ready\n")
        session.stdout.close()
        name = line.path[len("/dev/"):]
        said = self.said_beside_the_error_screen(
            f"{line.path}:9600",
            top_rows=[f" Error opening {line.path}:", " Check hoverlink.ini",
                      " for COM port number and speed", " Check Arduino connection", "",
                      f" {name}: in use as a terminal"])
        self.assertEqual(said, f"hoverlink: cannot open {line.path}: in use as a terminal\n")
        time.sleep(0.2)  # anything written would have reached the far end by now
        self.assertEqual(line.data(), b"", "bytes written into the session's terminal")
        self.assertEqual(termios.tcgetattr(line.master), before)
        # Once that session has ended, the same pseudo-terminal is a line again.
        session.kill()
        session.wait()
        opens = len(line.board.opened)
        program = self.start(config_line=f"{line.path}:9600")
        self.assertIsNotNone(line.board.wait_for_open(opens + 1), "the program never opened it")
        program.key("q")
        self.assert_ends(program)
        self.assertEqual(program.said(), b"")

    def test_a_port_that_opens_writes_nothing(self):
        line = self.line()
        program = self.start(config_line=f"{line.path}:9600")
        time.sleep(1)
        program.key("q")
        self.assert_ends(program)
        self.assertEqual(program.said(), b"")

    def test_a_file_that_names_no_port_says_where_it_was_looked_for(self):
        program = Program(self.x)  # no hoverlink.ini
        self.addCleanup(program.stop)
        program.find_window()
        program.key("q")
        self.assert_ends(program)
        # Nor in the user's folder: both places, and the one beside the
        # program to write, since its folder is the user's to write in.
        self.assertEqual(program.said().decode(),
                         f"hoverlink: no hoverlink.ini beside {program.exe} or in "
                         f"{program.config_home}/hoverlink; write {program.folder}/hoverlink.ini "
                         "with a port and a speed, such as ttyACM0:9600\n")
        said = self.said_beside_the_error_screen("ttyACM0 9600", port_head="")
        self.assertRegex(said, r"^hoverlink: /\S+/hoverlink.ini names no port; its first line "
                         r"should be a port and a speed, such as ttyACM0:9600\n$")


if __name__ == "__main__":
    unittest.main()
