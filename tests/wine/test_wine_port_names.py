"""Port names on Windows, under Wine: COM:, COM0: and SER: name COM1; any
other name without a number opens the device of that name (\\\\.\\NAME) or
fails, and never opens COM1 in its place; a DOS device such as NUL, or a
device that answers no serial call, is no serial port, and the line beside
the error screen says so; hoverlink.ini saved with a UTF-8 or UTF-16
byte-order mark reads as its text.

Wine maps COM1 to /dev/ttyS0. The module therefore runs in a mount namespace
of its own, in which every /dev/ttyS* is bound over by a pseudo-terminal,
and with a Wine server started inside it (the server is what opens files).
It refuses to run when either cannot be made, so that no test reaches a
real port."""
import ctypes
import glob
import os
import subprocess
import time
import unittest

from harness import wine_session
from harness.lines import SerialLine
from harness.mounts import SharedMounts, make_mounts_private
from harness.picture import shows_error_screen
from harness.processes import dies_with_us
from harness.program import HIGH, WORD_LATEST, rendered_error_screen
from harness.waiting import wait_for
from harness.wine_session import WineTest, link_port, port_is_mapped

CLONE_NEWNS = 0x00020000
# Every /dev/ttyS* path and the pseudo-terminal standing in for it.
stand_ins = {}
server = None


def enter_a_mount_namespace_of_our_own():
    """This process, and all it starts from now on, get a copy of the mounts
    that nothing done here leaves."""
    before = os.readlink("/proc/self/ns/mnt")
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.unshare(CLONE_NEWNS) != 0:
        raise OSError(ctypes.get_errno(), "unshare(CLONE_NEWNS) failed")
    if os.readlink("/proc/self/ns/mnt") == before:
        raise RuntimeError("still in the mount namespace the tests started in")
    make_mounts_private()


def stand_in_for_every_serial_port():
    for path in sorted(glob.glob("/dev/ttyS*")):
        line = SerialLine()
        stand_ins[path] = line
        subprocess.run(["mount", "--bind", line.path, path], check=True, timeout=30)
        if os.stat(path).st_rdev != os.stat(line.path).st_rdev:
            raise RuntimeError(f"{path} is not the pseudo-terminal bound over it")
    if "/dev/ttyS0" not in stand_ins:
        raise RuntimeError("no /dev/ttyS0 to stand in for")


def start_a_wine_server_here():
    """A persistent server, our own child, so in our namespace. One that
    starts while another serves the prefix ends at once: that fails here."""
    global server
    server = subprocess.Popen([*dies_with_us(), "wineserver", "--foreground", "--persistent"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(2)
    if server.poll() is not None:
        raise RuntimeError("another Wine server serves the prefix")
    if os.readlink(f"/proc/{server.pid}/ns/mnt") != os.readlink("/proc/self/ns/mnt"):
        raise RuntimeError("the Wine server is outside the test's mount namespace")


def setUpModule():
    if os.geteuid() != 0:
        raise unittest.SkipTest("needs root for a mount namespace with /dev/ttyS0 bound over")
    # The shared set-up first ends any Wine server of the prefix, which may
    # run in the host's namespace, and waits for it to go.
    wine_session.setUpModule()
    try:
        enter_a_mount_namespace_of_our_own()
        stand_in_for_every_serial_port()
        start_a_wine_server_here()
    except SharedMounts as why:
        tearDownModule()
        raise unittest.SkipTest(f"no private mount namespace to bind /dev/ttyS* over: {why}")
    except BaseException:
        tearDownModule()
        raise


def tearDownModule():
    wine_session.tearDownModule()  # its X server's end also ends the Wine server
    if server is not None:
        subprocess.run(["wineserver", "-k"], timeout=60, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        server.wait(60)
    for line in stand_ins.values():
        line.close()


class PortNames(WineTest):
    def setUp(self):
        super().setUp()
        for line in stand_ins.values():
            line.take()
        for name in ("com7", "hoverport"):
            path = os.path.join(wine_session.DOSDEVICES, name)
            if os.path.lexists(path):
                os.remove(path)
        self.addCleanup(link_port, "com7", wine_session.com7.path)

    def assert_no_port_hears_anything(self, until):
        """No port has heard a byte by until."""
        time.sleep(max(0.0, until - time.monotonic()))
        for path, line in stand_ins.items():
            self.assertEqual(line.take(), b"", f"{path} heard something")
        self.assertEqual(wine_session.com7.take(), b"", "COM7 heard something")

    def assert_error_screen(self, config_bytes, port_head):
        program = self.start(config_bytes=config_bytes)
        expected = rendered_error_screen(port_head, self.x.env)
        self.assertTrue(wait_for(lambda: shows_error_screen(program.screenshot(), expected), 10, step=0.2),
                        f"no error screen for {port_head!r}")
        # A port opened by mistake, before the screen showed, would hear High
        # once its hold is over.
        program.move_pointer(160, 160)
        self.assert_no_port_hears_anything(time.monotonic() + WORD_LATEST + 0.5)
        program.key("q")
        self.assert_ends(program)
        return program.said().decode(errors="replace")

    def assert_hears_high(self, config_bytes, line):
        program = self.start(config_bytes=config_bytes)
        program.move_pointer(160, 160)
        self.assert_line_gets(line, HIGH)
        program.key("q")
        self.assert_ends(program)
        self.assertEqual(program.said(), b"")
        # The program has ended: what it wrote is on the lines.
        self.assert_no_port_hears_anything(time.monotonic() + 0.5)

    def test_names_that_number_no_port_open_com1_and_no_other_name_does(self):
        ttys0 = stand_ins["/dev/ttyS0"]
        for text in ("COM:9600", "SER:9600", "com0:9600"):
            with self.subTest(text):
                self.assert_hears_high(text.encode() + b"\r\n", ttys0)
        for text, tried in (("CMO7:9600", "\\\\.\\CMO7"), ("ttyACM0:9600", "\\\\.\\ttyACM0"),
                            ("USB:9600", "\\\\.\\USB"),
                            ("/dev/ttyACM0:9600", "the port name in hoverlink.ini")):
            with self.subTest(text):
                head = text[:text.index(":") + 1]
                said = self.assert_error_screen(text.encode() + b"\r\n", head)
                self.assertIn(f"hoverlink: {'' if tried.startswith('the') else 'cannot open '}"
                              f"{tried}", said)

    def test_a_device_that_is_no_serial_port_is_refused_as_such(self):
        said = self.assert_error_screen(b"NUL:9600\r\n", "NUL:")
        self.assertEqual(said, "hoverlink: cannot open \\\\.\\NUL: not a serial port\r\n")
        # One that opens, but whose properties cannot be read.
        link_port("com7", "/dev/null")
        said = self.assert_error_screen(b"COM7:9600\r\n", "COM7:")
        self.assertEqual(said, "hoverlink: cannot open COM7: not a serial port\r\n")

    def test_byte_order_marks_are_read_as_the_text_they_mark(self):
        self.assertFalse(port_is_mapped("com7"), "COM7 should be unmapped here")
        said = self.assert_error_screen(b"\xEF\xBB\xBFCOM7:9600\r\n", "COM7:")
        self.assertIn("hoverlink: cannot open COM7: ", said)
        link_port("com7", wine_session.com7.path)
        self.assert_hears_high(b"\xFF\xFE" + "COM7:9600\r\n".encode("utf-16-le"),
                               wine_session.com7)
        self.assert_hears_high(b"\xEF\xBB\xBFCOM7:9600\r\n", wine_session.com7)

    def test_a_name_of_the_device_namespace_opens_that_device(self):
        port = SerialLine()
        self.addCleanup(port.close)
        link_port("hoverport", port.path)
        for text in ("hoverport:9600", "\\\\.\\HoverPort:9600"):
            with self.subTest(text):
                self.assert_hears_high(text.encode() + b"\r\n", port)


if __name__ == "__main__":
    unittest.main()
