"""hoverlink.ini as users' editors and tools leave it: a line end converted
twice, a byte-order mark, UTF-16, and files far too big to be a configuration;
and where a copy without one beside it finds it."""
import os
import subprocess
import tempfile
import unittest

from harness import launcher
from harness.lines import SerialLine
from harness.picture import shows_error_screen
from harness.probes import memory_kb
from harness.program import HIGH, ProgramTest, rendered_error_screen
from harness.waiting import wait_for
from test_faults import sanitized_build

BIG = 3 << 30  # past 2 GB and 32-bit sizes


class ConfigFile(ProgramTest):
    def assert_error_screen(self, program, port_head, timeout=10):
        expected = rendered_error_screen(port_head)
        shown = wait_for(lambda: shows_error_screen(program.screenshot(), expected), timeout, step=0.2)
        self.assertTrue(shown, f"no error screen for the port head {port_head!r}")

    def test_line_ends_and_byte_order_marks_as_editors_write_them_open_the_port(self):
        line = SerialLine()
        self.addCleanup(line.close)
        text = f"{line.path}:9600\r\n"
        for name, config_bytes in (
                ("CR CR LF", f"{line.path}:9600\r\r\n".encode()),
                ("UTF-8 with its mark", b"\xEF\xBB\xBF" + text.encode()),
                ("UTF-16 LE with its mark", b"\xFF\xFE" + text.encode("utf-16-le")),
                ("UTF-16 BE with its mark", b"\xFE\xFF" + text.encode("utf-16-be"))):
            with self.subTest(name):
                line.take()
                self.x.xdotool("mousemove", 400, 300)  # the square's centre once the window opens
                program = self.start(config_bytes=config_bytes)
                self.assertTrue(wait_for(lambda: line.peek() == HIGH, 5),
                                f"the line holds {line.peek()!r}")
                program.key("q")
                self.assert_ends(program)
                program.stop()

    def test_a_copy_without_a_file_beside_it_reads_the_users_own(self):
        line = SerialLine()
        self.addCleanup(line.close)

        def users_file(folder):
            os.makedirs(os.path.join(folder, "config", "hoverlink"))
            with open(os.path.join(folder, "config", "hoverlink", "hoverlink.ini"), "w") as f:
                f.write(f"{line.path}:9600\n")

        self.x.xdotool("mousemove", 400, 300)  # the square's centre once the window opens
        program = self.start(prepare=users_file)
        self.assertTrue(wait_for(lambda: line.peek() == HIGH, 5), f"the line holds {line.peek()!r}")
        program.key("q")
        self.assert_ends(program)

    def test_help_names_both_places_the_file_is_read_from_in_their_order(self):
        home = tempfile.mkdtemp(prefix="hoverlink-home-")
        self.addCleanup(os.rmdir, home)
        answer = subprocess.run([launcher.HOVERLINK, "--help"], capture_output=True, timeout=30,
                                env=dict(os.environ, XDG_CONFIG_HOME=home))
        self.assertEqual((answer.returncode, answer.stderr), (0, b""))
        folder = os.path.dirname(os.path.abspath(launcher.HOVERLINK))
        self.assertIn("The port and its speed are the first line of hoverlink.ini, such as "
                      f"ttyACM0:9600,\nread from beside the program, in {folder},\n"
                      f"or else from the user's folder, {home}/hoverlink.\n",
                      answer.stdout.decode())

    def test_a_file_of_gigabytes_gives_the_error_screen_in_bounded_memory(self):
        base = self.start(config_line="/nonexistent/ttyHOVER:9600")
        self.assert_error_screen(base, b"/nonexistent/ttyHOVER:")
        base_kb = memory_kb(base.proc.pid)
        base.key("q")
        self.assert_ends(base)

        def sparse(head):
            """head, then BIG bytes of NUL that take no disk, then a line end."""
            def prepare(folder):
                with open(os.path.join(folder, "hoverlink.ini"), "wb") as f:
                    f.write(head)
                    f.seek(BIG, os.SEEK_CUR)
                    f.write(b"\n")
            return prepare

        for name, head, port_head in (
                ("no colon at all: read to its end", b"", b""),
                ("a port first, then gigabytes", b"/nonexistent/ttyHOVER:9600",
                 b"/nonexistent/ttyHOVER:")):
            with self.subTest(name):
                program = self.start(prepare=sparse(head))
                self.assert_error_screen(program, port_head, timeout=120)
                grown_mb = (memory_kb(program.proc.pid) - base_kb) / 1024
                if not sanitized_build():
                    self.assertLess(grown_mb, 64, f"{grown_mb:.0f} MB for a {BIG >> 30} GB file")
                program.key("q")
                self.assert_ends(program)


if __name__ == "__main__":
    unittest.main()
