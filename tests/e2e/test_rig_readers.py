"""The rig's readers of the board's line and of the program's output. The
kernel hands a closed descriptor's number to the next file opened, often a
test's next pseudo-terminal: a reader that went on reading that number took
the new line's first bytes, and a test or the bench then waited in vain for
a High that the program had sent."""
import fcntl
import os
import termios
import tty
import unittest

from harness.fd_reader import FdReader
from harness.lines import SerialLine
from harness.waiting import wait_for


def waiting_bytes(fd):
    return int.from_bytes(fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"), "little")


class Readers(unittest.TestCase):
    def test_a_reader_keeps_to_its_file_when_the_number_goes_to_another(self):
        read_end, write_end = os.pipe()
        self.addCleanup(os.close, write_end)
        chunks = []
        reader = FdReader(read_end, lambda _, chunk: chunks.append(chunk))
        self.addCleanup(reader.stop)
        os.close(read_end)  # as a Program's stop() closes its pipes
        master, slave = os.openpty()
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, slave)
        tty.setraw(slave)
        self.assertIn(read_end, (master, slave), "the pipe's number went to neither end")

        os.write(write_end, b"from the pipe")  # wakes the reader, which reads on
        self.assertTrue(wait_for(lambda: chunks == [b"from the pipe"], 2), f"read {chunks!r}")
        other = slave if read_end == master else master
        os.write(other, b"High")
        # A pseudo-terminal moves bytes between its ends a moment after the write.
        self.assertTrue(wait_for(lambda: waiting_bytes(read_end) == 4, 2),
                        f"{waiting_bytes(read_end)} bytes wait at the new file; the reader "
                        f"took {chunks!r}")
        self.assertEqual(os.read(read_end, 16), b"High")
        self.assertEqual(chunks, [b"from the pipe"])

    def test_a_hung_up_line_refuses_the_programs_writes(self):
        line = SerialLine()
        self.addCleanup(line.close)
        line.hang_up()

        def write_fails():
            try:
                os.write(line.slave, b"x")
            except OSError:
                return True
            return False

        self.assertTrue(wait_for(write_fails, 2), "writes still succeed after the hang-up")


if __name__ == "__main__":
    unittest.main()
