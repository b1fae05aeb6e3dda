"""A thread that reads a descriptor until its end (FdReader).

The thread reads a duplicate that it alone holds and closes. A reader that
shared the owner's descriptor could be between looking up the number and
reading it when the owner closes it; the next pseudo-terminal or pipe opened
then takes that number, and the old reader takes its first bytes: a board
line that loses its first word, or a program whose output goes to the wrong
test."""
import os
import select
import threading
import time


class FdReader:
    """Reads fd from now on, handing each chunk to take(monotonic time,
    bytes), until the end of the file, an error (a pseudo-terminal whose
    other side has gone gives EIO), or stop() and a quiet moment."""

    QUIET_S = 0.1  # after stop(): how long no byte comes before the reader ends

    def __init__(self, fd, take):
        self._fd = os.dup(fd)
        self._take = take
        self._stopping = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        try:
            waiter = select.poll()
            waiter.register(self._fd, select.POLLIN)
            while True:
                if not waiter.poll(self.QUIET_S * 1000):
                    if self._stopping.is_set():
                        return
                    continue
                try:
                    chunk = os.read(self._fd, 65536)
                except BlockingIOError:  # a descriptor set not to block, read by another
                    continue
                except OSError:
                    return
                if not chunk:
                    return
                self._take(time.monotonic(), chunk)
        finally:
            os.close(self._fd)

    def join(self, timeout):
        """Waits up to timeout for the end of the file; True once read to it."""
        self._thread.join(timeout)
        return not self._thread.is_alive()

    def stop(self, timeout=2):
        """Reads what is still coming, then ends; waits up to timeout for that.
        A writer that goes on writing keeps it reading, on its own descriptor."""
        self._stopping.set()
        self._thread.join(timeout)
