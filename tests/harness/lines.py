"""The serial lines a test gives the program: a pseudo-terminal pair
(SerialLine), one that can be unplugged and plugged back in
(PluggableLine), and the board at the far end of each (Board), which may
restart on every open as a classic Uno does, and may talk back as most
sketches do, up to FAST_BOARD_BAUD; another reader of a line's tty
(SecondReader); and boards numbered as the kernel numbers them in a /dev of
the program's own (NumberedBoards)."""
import ctypes
import errno
import fcntl
import os
import select
import shutil
import struct
import subprocess
import tempfile
import threading
import time
import tty

from harness.fd_reader import FdReader
from harness.mounts import PRIVATE_MOUNTS
from harness.probes import anyone_holds
from harness.processes import dies_with_us, end_process
from harness.waiting import WINDOW_APPEARS, wait_for

# A board printing without a pause at the fastest rate the README names:
# 100 kB/s, more than a pseudo-terminal's whole buffer (about 12 kB) a pass.
FAST_BOARD_BAUD = 1_000_000


class Board:
    """The far end of a test line, watching the line's pseudo-terminal node:
    it notes each time the node is opened (inotify's IN_OPEN, which a
    pseudo-terminal's slave reports) and, when it restarts, drops every byte
    that arrives within RESTART_S of an open. So does a classic Uno whose
    bootloader runs after DTR has reset it. A line's reader asks hears() of
    each chunk it reads; lost holds the chunks the board dropped.

    A talking board (talk()) writes lines to the program at the line's
    real speed from the program's next open until the board is closed, as a
    sketch printing to Serial does. Its writes never wait: a write the line
    refuses, wholly or in part, is noted in refused and its bytes are lost,
    as a board with a USB-serial chip loses them (one with native USB would
    stall instead)."""

    TALK_STEP_S = 0.01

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
        self._talker = None
        self._quiet = False
        self.said = bytearray()  # every byte of the talk that the line took, in order
        self.refused = []  # (monotonic time, bytes offered, bytes taken) of each refused write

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

    def talk(self, fd, baud, line=lambda number: b"reading %06d\r\n" % number):
        """From the program's next open on, writes line(0), line(1), ... to
        the non-blocking fd at baud (ten bits a byte) until close(). One
        talker at a time: two would interleave their lines."""
        assert self._talker is None, "the board talks already; quiet() it first"
        opens = len(self.opened)
        self._quiet = False
        self._talker = threading.Thread(target=self._talk, args=(fd, baud / 10, line, opens),
                                        daemon=True)
        self._talker.start()

    def quiet(self):
        """Ends the talk; the board goes on listening."""
        self._quiet = True
        if self._talker is not None:
            self._talker.join(2)
        self._talker = None

    def _talk(self, fd, bytes_per_s, line, opens):
        while not self._stop and not self._quiet and len(self.opened) <= opens:
            time.sleep(self.TALK_STEP_S)
        started, offered, number, pending = time.monotonic(), 0, 0, b""
        while not self._stop and not self._quiet:
            due = int((time.monotonic() - started) * bytes_per_s) - offered
            while len(pending) < due:
                pending += line(number)
                number += 1
            chunk, pending = pending[:due], pending[due:]
            offered += len(chunk)
            if chunk:
                try:
                    taken = os.write(fd, chunk)
                except BlockingIOError:
                    taken = 0
                except OSError as error:  # the line is gone: unplugged or closed
                    if error.errno in (errno.EPIPE, errno.EBADF, errno.EIO):
                        return
                    raise
                self.said += chunk[:taken]
                if taken < len(chunk):
                    self.refused.append((time.monotonic(), len(chunk), taken))
            time.sleep(self.TALK_STEP_S)

    def close(self):
        self._stop = True
        self._watcher.join(2)
        if self._talker is not None:
            self._talker.join(2)
        with self._lock:
            if self._fd >= 0:
                os.close(self._fd)
            self._fd = -1


class SecondReader:
    """Another reader of a line's tty: a program that opened the port before
    the one under test (or a modem prober after a replug). It opens the path
    when made, before the program's exclusive open would refuse it, and from
    read() on takes every byte it can, racing the program for them."""

    def __init__(self, path):
        self._fd = os.open(path, os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
        self._reader = None
        self.taken = bytearray()

    def read(self):
        self._reader = FdReader(self._fd, lambda _, chunk: self.taken.extend(chunk))

    def close(self):
        if self._reader is not None:
            self._reader.stop()
        os.close(self._fd)


class SerialLine:
    """A pseudo-terminal pair: the program opens the slave path, the test
    reads every byte from the master with its arrival time. Its board
    (self.board) notes the program's opens and, given restarts, loses what
    arrives while it restarts after each; given talks, a speed, it talks
    back at that speed from the program's first open (Board.talk)."""

    def __init__(self, restarts=False, talks=None):
        self.master, self.slave = os.openpty()
        tty.setraw(self.master)
        tty.setraw(self.slave)
        self.path = os.ttyname(self.slave)
        self.board = Board(self.path, restarts)
        if talks:
            self.talk(talks)
        self.received = []  # (monotonic time, bytes) that the board heard
        self._taken = 0
        self._lock = threading.Lock()
        self._reader = FdReader(self.master, self._heard)

    def _heard(self, stamp, chunk):
        if self.board.hears(stamp, chunk):
            with self._lock:
                self.received.append((stamp, chunk))

    def talk(self, baud, **how):
        """The board talks back at baud from the program's next open
        (Board.talk) until self.board.quiet()."""
        os.set_blocking(self.master, False)
        self.board.talk(self.master, baud, **how)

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

    def forget_unread(self):
        """Drops what the board said that the program has not read, so that
        the next program on the line starts with it empty."""
        os.set_blocking(self.slave, False)
        try:
            while os.read(self.slave, 65536):
                pass
        except BlockingIOError:
            pass
        finally:
            os.set_blocking(self.slave, True)

    def hang_up(self):
        """The board's end goes away: the program's writes fail from now on.
        The slave stays open, so the pseudo-terminal's number is not handed
        to another line while the program tries its path again."""
        self.board.quiet()
        self._reader.stop()
        os.close(self.master)
        self.master = -1

    def close(self):
        self.board.close()  # its talk first, which writes to the master
        self._reader.stop()
        for fd in (self.slave, self.master):
            if fd >= 0:
                os.close(fd)


class PluggableLine:
    """A serial line that can be unplugged and plugged back in under the same
    name: socat makes a pseudo-terminal, and the program opens a link to it
    at `link`. Unplugging takes the link away and ends socat, so the
    program's writes fail as on a pulled USB cable; plugging in starts a new
    socat with a new pseudo-terminal behind the same link. Each time plugged
    in is a session, whose bytes are kept apart, with a board of its own
    (Board) that, given restarts, loses what arrives while it restarts after
    each open. Given talks, a speed, each plug's board talks back at that
    speed from the program's open (Board.talk), through socat."""

    def __init__(self, link, restarts=False, talks=None):
        self.link = link
        self.restarts = restarts
        self.talks = talks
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
        # rawer: no byte changed. -u: only from the pseudo-terminal to stdout,
        # unless the board talks, through socat's stdin; then with small
        # blocks and (below) a small pipe, so that a line that nobody reads
        # refuses the talk about as soon as a pseudo-terminal alone would.
        if self.talks:
            command = ["socat", "-b", "512", f"PTY,link={made},rawer", "STDIO"]
        else:
            command = ["socat", "-u", f"PTY,link={made},rawer", "STDOUT"]
        self.socat = subprocess.Popen([*dies_with_us(), *command], stdout=subprocess.PIPE,
                                      stderr=subprocess.DEVNULL,
                                      stdin=subprocess.PIPE if self.talks else None)
        if not wait_for(lambda: os.path.exists(made) or self.socat.poll() is not None, 10) \
                or not os.path.exists(made):
            status = self.socat.poll()
            end_process(self.socat)
            self.socat = None
            raise RuntimeError(f"socat made no {made} within 10 s (status {status})")
        board = Board(os.path.realpath(made), self.restarts)
        if self.talks:
            fcntl.fcntl(self.socat.stdin.fileno(), fcntl.F_SETPIPE_SZ, 4096)
            os.set_blocking(self.socat.stdin.fileno(), False)
            board.talk(self.socat.stdin.fileno(), self.talks)
        with self._lock:
            self.sessions.append(chunks)
            self.boards.append(board)
        self._reader = FdReader(self.socat.stdout.fileno(),
                                lambda stamp, chunk: self._heard(chunks, board, stamp, chunk))
        os.replace(made, self.link)
        self.plugged_at.append(time.monotonic())

    def _heard(self, chunks, board, stamp, chunk):
        if board.hears(stamp, chunk):
            with self._lock:
                chunks.append((stamp, chunk))

    def unplug(self):
        """Takes the link away, then ends socat."""
        os.remove(self.link)
        end_process(self.socat)
        self.boards[-1].close()  # its talk, before the pipe it writes to goes
        self._reader.stop()  # socat's output has ended with socat
        for stream in (self.socat.stdout, self.socat.stdin):
            if stream:
                stream.close()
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


# Runs the command after "--" in a mount namespace of its own whose /dev
# holds only null, zero, urandom, the machine's pseudo-terminals and a link
# for each NAME=PATH given, with an empty folder to move the terminals through
# named first.
OWN_DEV = f"""set -e
{PRIVATE_MOUNTS}
keep=$1; shift
mount --bind /dev/pts "$keep"
mount -t tmpfs own-dev /dev
mkdir /dev/pts
mount --move "$keep" /dev/pts
mknod -m 666 /dev/null c 1 3
mknod -m 666 /dev/zero c 1 5
mknod -m 666 /dev/urandom c 1 9
while [ "$1" != -- ]; do ln -s "${{1#*=}}" "/dev/${{1%%=*}}"; shift; done
shift
exec "$@"
"""


class NumberedBoards:
    """Boards that come and go in a /dev of the program's own, numbered as
    cdc-acm numbers them: a board plugged in is the lowest ttyACMn free, and
    a number stays taken after its board has gone for as long as anything
    holds that board's device open. So a board replugged while the program
    still holds the one it lost comes back as ttyACM1. Each board is a
    SerialLine whose pseudo-terminal its /dev/ttyACMn names; unplugging it
    closes the board's end, so that its pseudo-terminal's name goes too.
    prefix() starts the program in that /dev; the boards plugged in before
    it are there from its start, and those after come once seen_by() has
    named the program's process."""

    def __init__(self):
        self.lines = {}  # number: the SerialLine plugged in under it
        self.gone = {}  # number: the device path of the board last unplugged from it
        self._keep = tempfile.mkdtemp(prefix="hoverlink-pts-")
        self._dev = None

    def plug(self, **line):
        """Plugs in a new board (SerialLine(**line)); its number."""
        number = 0
        while number in self.lines or (number in self.gone and
                                       anyone_holds(self.gone[number] + " (deleted)")):
            number += 1
        self.lines[number] = SerialLine(**line)
        if self._dev is not None:
            os.symlink(self.lines[number].path, self._name(number))
        return number

    def unplug(self, number):
        line = self.lines.pop(number)
        if self._dev is not None:
            os.remove(self._name(number))
        line.close()
        self.gone[number] = line.path

    def prefix(self):
        """The command that runs the program in the boards' /dev."""
        names = [f"ttyACM{number}={line.path}" for number, line in self.lines.items()]
        return ["unshare", "--mount", "--propagation", "unchanged", "sh", "-c", OWN_DEV, "sh",
                self._keep, *names, "--"]

    def seen_by(self, pid):
        """From now on, boards come and go in the /dev of process pid."""
        self._dev = f"/proc/{pid}/root/dev"

    def _name(self, number):
        return f"{self._dev}/ttyACM{number}"

    def close(self):
        for line in self.lines.values():
            line.close()
        self.lines.clear()
        shutil.rmtree(self._keep, ignore_errors=True)


def expect_line(test, line, expected, why, timeout=10):
    """Checks in test that line holds exactly expected within timeout."""
    test.assertTrue(line.wait_for_data(expected, timeout),
                    f"{why}: the line holds {line.data()!r}")
