"""The terminal a user starts the program from (UserTerminal): a
pseudo-terminal pair whose slave the program gets as its standard streams,
and whose master the test reads as a terminal emulator does, but only once
it is told to (read()). Until then it is a terminal that stopped reading (a
hung emulator, an ssh session whose network stalled): once its buffer is
full, every write to it waits. It can also read no faster than a slow link
takes it (read_slowly()), and start the program as a shell's background job
on a terminal set to stop such jobs' output (stty tostop)."""
import fcntl
import os
import re
import select
import termios
import threading
import time

from harness.fd_reader import FdReader

# The line the program writes once the terminal takes output again after it
# had to leave some out.
LEFT_OUT = re.compile(rb"hoverlink: (\d+) bytes left out here: the terminal did not take them")


class UserTerminal:
    def __init__(self):
        self.master, self.slave = os.openpty()
        self._shown = bytearray()
        self._lock = threading.Lock()
        self._reader = None
        self._slow = None
        self._closing = threading.Event()

    def read(self):
        """From now on, reads everything the program writes, as it comes."""
        if self._reader is None:
            self._reader = FdReader(self.master, self._take)

    def read_slowly(self, bytes_per_s, step_s=0.05):
        """From now on, reads at most bytes_per_s, a share each step_s, as a
        terminal on the far end of a slow link (ssh over a poor network)."""
        self._slow = threading.Thread(target=self._read_slowly,
                                      args=(max(1, int(bytes_per_s * step_s)), step_s),
                                      daemon=True)
        self._slow.start()

    def _read_slowly(self, share, step_s):
        fd = os.dup(self.master)
        try:
            while not self._closing.is_set():
                if select.select([fd], [], [], step_s)[0]:
                    try:
                        chunk = os.read(fd, share)
                    except OSError:
                        return
                    self._take(None, chunk)
                time.sleep(step_s)
        finally:
            os.close(fd)

    def _take(self, _, chunk):
        with self._lock:
            self._shown += chunk

    def shown(self):
        """Everything read so far."""
        with self._lock:
            return bytes(self._shown)

    def lines(self):
        """The whole lines read so far, the terminal's line end (CR LF) cut off."""
        return self.shown().split(b"\r\n")[:-1]

    def unread(self):
        """The bytes written to the terminal and not read yet."""
        return int.from_bytes(fcntl.ioctl(self.master, termios.FIONREAD, b"\0" * 4), "little")

    def background_job(self):
        """A command prefix that starts the command as a job in the background
        of a shell whose controlling terminal this is, with stty tostop, and
        ends with the job's status; the shell's own report of the job's end
        is not shown. The program's stdin, stdout and stderr must be
        self.slave."""
        return ("setsid", "--ctty", "bash", "-c",
                'set -m; stty tostop; "$@" & exec 2>/dev/null; wait $!', "job")

    def close(self):
        self._closing.set()
        if self._slow is not None:
            self._slow.join(2)
        if self._reader is not None:
            self._reader.stop()
        os.close(self.slave)
        os.close(self.master)
