"""Starts hoverlink; without a user's hoverlink.ini, on a virtual serial line.

With a hoverlink.ini beside the program that this script did not write, the
program simply runs with it. Otherwise a pseudo-terminal pair stands in for
the board: the program gets one end, and every message arriving at the other
end is shown with its time, its word and its bytes in hex.
"""
import datetime
import os
import select
import subprocess
import sys
import tty

MARKER = b"# written by scripts/virtual_line.py for a virtual serial line"
PREFIX = b"\x08" * 4


def written_by_us(path):
    try:
        with open(path, "rb") as f:
            return MARKER in f.read(4096)
    except FileNotFoundError:
        return True  # nothing there yet: ours to write
    except OSError:
        return False


def show(message):
    stamp = datetime.datetime.now().strftime("%H:%M:%S.%f")[:-3]
    word = message[len(PREFIX):].decode("ascii", "replace") if message.startswith(PREFIX) \
        else "?"
    print(f"{stamp}  {word:<5} {message.hex(' ').upper()}", flush=True)


def show_messages(pending):
    """Shows each whole message at the front of pending; returns the rest."""
    while pending:
        for word in (b"High", b"Low"):
            if pending.startswith(PREFIX + word):
                show(pending[:len(PREFIX + word)])
                pending = pending[len(PREFIX + word):]
                break
        else:
            if (PREFIX + b"High").startswith(pending) or (PREFIX + b"Low").startswith(pending):
                return pending  # the rest of this message is still on its way
            show(pending[:1])  # a byte that belongs to no message
            pending = pending[1:]
    return pending


def main():
    program = os.path.abspath(sys.argv[1])
    config = os.path.join(os.path.dirname(program), "hoverlink.ini")
    if not written_by_us(config):
        print(f"Using your {config}")
        sys.exit(subprocess.call([program]))

    master, slave = os.openpty()
    tty.setraw(master)
    # Second line: the program reads only the first one.
    with open(config, "wb") as f:
        f.write(os.ttyname(slave).encode() + b":9600\n" + MARKER + b"\n")
    print(f"No hoverlink.ini of yours: a virtual serial line at {os.ttyname(slave)}.")
    print("Move the pointer over the square; press a key in the window to end.")
    proc = subprocess.Popen([program])
    pending = b""
    os.set_blocking(master, False)
    while proc.poll() is None:
        ready, _, _ = select.select([master], [], [], 0.05)
        if not ready:
            continue
        try:
            pending += os.read(master, 4096)
        except OSError:
            break
        pending = show_messages(pending)
    sys.exit(proc.wait())


if __name__ == "__main__":
    main()
