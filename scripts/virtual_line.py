"""Starts hoverlink; without a user's hoverlink.ini, on a board it finds or
on a virtual serial line.

With a hoverlink.ini beside the program that this script did not write, the
program simply runs with it. Otherwise, asked at a terminal, it offers the
boards that `hoverlink --list` finds: on yes (or a number, for several) it
writes hoverlink.ini with the board's stable name and the example sketch's
speed, and starts the program on it. With no board, no terminal or no
choice, a pseudo-terminal pair stands in for the board: the program gets one
end, and every message arriving at the other end is shown with its time, its
word and its bytes in hex.
"""
import datetime
import os
import re
import select
import subprocess
import sys
import tty

MARKER = b"# written by scripts/virtual_line.py for a virtual serial line"
PREFIX = b"\x08" * 4
SKETCH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples",
                      "hoverlink_led", "hoverlink_led.ino")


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


def sketch_speed():
    """The speed the example sketch opens its port at (its SPEED)."""
    try:
        with open(SKETCH) as f:
            found = re.search(r"\bSPEED\s*=\s*(\d+)", f.read())
    except OSError:
        found = None
    return int(found.group(1)) if found else 9600


def boards(program):
    """The ports hoverlink --list names: (what, name, name for hoverlink.ini)
    each, the stable name where there is one. Its columns are set off by
    two blanks or more: name, what it is, USB id, stable name ("-": none)."""
    listed = subprocess.run([program, "--list"], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, timeout=30).stdout.decode(errors="replace")
    found = []
    for line in listed.splitlines():
        fields = re.split(r" {2,}", line.strip())
        if len(fields) == 4:
            name, what, _, stable = fields
            found.append((what, name, name if stable == "-" else stable))
    return found


def choose_board(program):
    """The board the user picks at the terminal, or None."""
    found = boards(program)
    try:
        if len(found) == 1:
            what, name, _ = found[0]
            answer = input(f"Found {what} on {name}. Use it? [Y/n] ").strip().lower()
            return found[0] if answer in ("", "y", "yes") else None
        if found:
            print("Boards found:")
            for number, (what, name, _) in enumerate(found, 1):
                print(f"  {number}) {what} on {name}")
            answer = input(f"Which one? [1-{len(found)}, Enter for a virtual line] ").strip()
            if answer.isdigit() and 1 <= int(answer) <= len(found):
                return found[int(answer) - 1]
    except EOFError:
        pass
    return None


def main():
    program = os.path.abspath(sys.argv[1])
    config = os.path.join(os.path.dirname(program), "hoverlink.ini")
    if not written_by_us(config):
        print(f"Using your {config}")
        sys.exit(subprocess.call([program]))
    board = choose_board(program) if sys.stdin.isatty() else None
    if board:
        line = f"{board[2]}:{sketch_speed()}"
        with open(config, "w") as f:
            f.write(line + "\n")
        print(f"Wrote {config}: {line}")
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
