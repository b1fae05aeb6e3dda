"""Starts hoverlink; without a user's hoverlink.ini, on a board it finds or
on a virtual serial line.

With a hoverlink.ini beside the program that this script did not write, the
program simply runs with it, and the file is never touched. Otherwise, asked
at a terminal, it offers the boards that `hoverlink --list` finds: on yes
(or a number, for several) it writes hoverlink.ini with the board's stable
name and the example sketch's speed, and starts the program on it; the next
run uses that file while its board is there, and offers the boards there
when it is gone. With no board, no terminal or no choice, a pseudo-terminal
pair stands in for the board: the program gets one end, and every message
arriving at the other end is shown with its time, its word and its bytes in
hex. The file written for it goes when the script ends, as the line does.
"""
import datetime
import os
import re
import select
import signal
import subprocess
import sys
import tty

# The second line of the files this script writes: the program reads only
# the first one.
OURS = b"# written by scripts/virtual_line.py"
MARKER = OURS + b" for a virtual serial line"
FOR_A_BOARD = OURS + b" for a board"
PREFIX = b"\x08" * 4
SKETCH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples",
                      "hoverlink_led", "hoverlink_led.ino")


def written_by_us(path):
    try:
        with open(path, "rb") as f:
            return OURS in f.read(4096)
    except FileNotFoundError:
        return True  # nothing there yet: ours to write
    except OSError:
        return False


def board_written_for(path):
    """The port of the hoverlink.ini this script wrote for a board, or None."""
    try:
        with open(path, "rb") as f:
            text = f.read(4096)
    except OSError:
        return None
    first, _, rest = text.partition(b"\n")
    return first.split(b":")[0].decode(errors="replace") if FOR_A_BOARD in rest else None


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
    """The boards hoverlink --list names: (what, name, name for hoverlink.ini,
    whether that name may change) each, the stable name where the file can
    hold one. Its columns are set off by two blanks or more: name, what it
    is, USB id, stable name ("-": none; "- (...)": one the file cannot hold,
    which the note in brackets says). Only ports with a USB id count: a
    motherboard's UART, a serial console or a Pi's header pins is never a
    board plugged in for this, and the first offer defaults to yes."""
    listed = subprocess.run([program, "--list"], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, timeout=30).stdout.decode(errors="replace")
    found = []
    for line in listed.splitlines():
        fields = re.split(r" {2,}", line.strip())
        if len(fields) == 4:
            name, what, usb_id, stable = fields
            if usb_id == "-":
                continue
            none = stable.startswith("-")
            found.append((what, name, name if none else stable, stable != "-" and none))
    return found


def choose_board(found):
    """The board the user picks at the terminal, or None."""
    try:
        if len(found) == 1:
            what, name, _, _ = found[0]
            answer = input(f"Found {what} on {name}. Use it? [Y/n] ").strip().lower()
            return found[0] if answer in ("", "y", "yes") else None
        if found:
            print("Boards found:")
            for number, (what, name, _, _) in enumerate(found, 1):
                print(f"  {number}) {what} on {name}")
            answer = input(f"Which one? [1-{len(found)}, Enter for a virtual line] ").strip()
            if answer.isdigit() and 1 <= int(answer) <= len(found):
                return found[int(answer) - 1]
    except EOFError:
        pass
    return None


def remove_if_ours(path, written):
    """Removes the file at path when it still holds what this script wrote."""
    try:
        with open(path, "rb") as f:
            if f.read(len(written) + 1) == written:
                os.remove(path)
    except OSError:
        pass


def end_on_signal(number, frame):
    sys.exit(128 + number)


def main():
    program = os.path.abspath(sys.argv[1])
    config = os.path.join(os.path.dirname(program), "hoverlink.ini")
    if not written_by_us(config):
        print(f"Using your {config}")
        sys.exit(subprocess.call([program]))
    found = boards(program)
    chosen = board_written_for(config)
    if chosen is not None:
        if any(chosen in (name, file_name) for _, name, file_name, _ in found):
            print(f"Using {config}, written for {chosen}")
            sys.exit(subprocess.call([program]))
        print(f"The board {config} was written for, on {chosen}, is not here.")
    if found and not sys.stdin.isatty():
        what, name, _, _ = found[0]
        others = f" and {len(found) - 1} more" if len(found) > 1 else ""
        print(f"Found {what} on {name}{others}, but with no terminal to ask which to use. "
              f"To choose: {program} --list, then write {config} with the port and a speed, "
              f"such as {found[0][2]}:{sketch_speed()}.")
    board = choose_board(found) if found and sys.stdin.isatty() else None
    if board:
        line = f"{board[2]}:{sketch_speed()}"
        with open(config, "wb") as f:
            f.write(line.encode() + b"\n" + FOR_A_BOARD + b"\n")
        print(f"Wrote {config}: {line}")
        if board[3]:
            print(f"{board[1]} may change when the board is plugged in again: its stable "
                  "name has a colon, which hoverlink.ini cannot hold.")
        sys.exit(subprocess.call([program]))

    master, slave = os.openpty()
    tty.setraw(master)
    written = os.ttyname(slave).encode() + b":9600\n" + MARKER + b"\n"
    # The file goes with the line, however the script ends: a later program
    # must not find it naming a pseudo-terminal that another session has
    # by then.
    for number in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, end_on_signal)
    proc = None
    try:
        with open(config, "wb") as f:
            f.write(written)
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
        status = proc.wait()
    finally:
        if proc is not None and proc.poll() is None:
            proc.terminate()  # its line goes with this script
        remove_if_ours(config, written)
    sys.exit(status)


if __name__ == "__main__":
    main()
