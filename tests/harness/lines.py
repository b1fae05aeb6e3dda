"""The serial lines a test gives the program: a pseudo-terminal pair
(SerialLine), one that can be unplugged and plugged back in
(PluggableLine), and the board at the far end of each (Board), which may
restart on every open as a classic Uno does."""
import ctypes
import os
import select
import struct
import subprocess
import threading
import time
import tty

from harness.processes import dies_with_us, end_process
from harness.waiting import WINDOW_APPEARS, wait_for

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
        self.socat = subprocess.Popen(
            [*dies_with_us(), "socat", "-u", f"PTY,link={made},rawer", "STDOUT"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        if not wait_for(lambda: os.path.exists(made) or self.socat.poll() is not None, 10) \
                or not os.path.exists(made):
            status = self.socat.poll()
            end_process(self.socat)
            self.socat = None
            raise RuntimeError(f"socat made no {made} within 10 s (status {status})")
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
        end_process(self.socat)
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


def expect_line(test, line, expected, why, timeout=10):
    """Checks in test that line holds exactly expected within timeout."""
    test.assertTrue(line.wait_for_data(expected, timeout),
                    f"{why}: the line holds {line.data()!r}")
