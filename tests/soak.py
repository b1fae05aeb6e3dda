"""Soak run of the real program: the pointer moves at random in and out of the
square for a while, resting 0 to 500 ms at each place, and the line is read
all along. Not part of ctest; scripts/test.sh runs it for a minute.

    PYTHONPATH=tests python3 tests/soak.py --program build/hoverlink --minutes 10

The board on the line restarts when the program opens the port, losing what
arrives for 1.4 s, as a classic Uno does; the random walk begins once the
program's 2 s hold after the open is over. It checks that
- nothing reaches the board while it restarts;
- the line carries whole messages only, their words strictly alternating and
  the first one High;
- every message belongs to a dwell of its own state, at most one to a dwell;
- every dwell of at least two passes ends with the board told its state: its
  own message, unless the state was already its own because the dwell before
  was too short for any pass to see (a lost message fails the run);
- the program's RSS grows by no more than 1 MB from the first minute to the
  last (from the first to the last third of a shorter run);
and ends the program with a key, which must give exit status 0.
"""
import argparse
import bisect
import os
import random
import sys
import time

from harness import launcher, probes
from harness.lines import SerialLine
from harness.program import HIGH, HOLD_S, LOW, Program
from harness.xserver import XServer

PASS_S = 0.1
LONG_DWELL_S = 2 * PASS_S
# How long after a dwell ends a message may still come from it: a pass may
# sample the pointer just before the window thread has seen the move (it
# looks every 10 ms, later on a loaded machine), then the write and this
# side's reader thread.
LATENCY_S = 0.25
RSS_GROWTH_LIMIT_KB = 1024


class Dwell:
    def __init__(self, inside, start):
        self.inside = inside
        self.start = start
        self.end = None
        self.messages = 0


def random_point(rng, inside):
    if inside:
        return rng.randint(71, 249), rng.randint(71, 249)
    # Anywhere in the window outside the interior, the outline included.
    while True:
        x, y = rng.randint(0, 319), rng.randint(0, 319)
        if not (70 < x < 250 and 70 < y < 250):
            return x, y


def messages_on(line):
    """(arrival time, inside) for each message; raises on any stray byte."""
    found, pending, pending_since = [], b"", None
    for at, chunk in list(line.received):  # the program has ended: nothing more comes
        if not pending:
            pending_since = at
        pending += chunk
        while pending:
            if pending.startswith(HIGH):
                found.append((at, True))
                pending = pending[len(HIGH):]
            elif pending.startswith(LOW):
                found.append((at, False))
                pending = pending[len(LOW):]
            elif HIGH.startswith(pending) or LOW.startswith(pending):
                break  # the rest of this message is still on its way
            else:
                raise AssertionError(f"stray bytes on the line at {at - pending_since:.3f}: "
                                     f"{pending[:16]!r}")
    if pending:
        raise AssertionError(f"a message cut short at the end: {pending!r}")
    return found


def run(program_path, seconds, seed):
    rng = random.Random(seed)
    launcher.HOVERLINK = program_path
    x = XServer()
    line = SerialLine(restarts=True)
    program = None
    try:
        x.xdotool("mousemove", 0, 0)  # outside the window: the hold ends with nothing sent
        program = Program(x, config_line=f"{line.path}:9600")
        program.find_window()
        opened = line.board.wait_for_open()
        if opened is None:
            raise AssertionError("the program never opened the port")
        time.sleep(max(0.0, opened + HOLD_S + LATENCY_S - time.monotonic()))
        pid = program.proc.pid
        dwells, rss = [], []
        inside = False
        program.move_pointer(*random_point(rng, False))
        dwells.append(Dwell(False, time.monotonic()))
        started = time.monotonic()
        next_rss = started
        while time.monotonic() - started < seconds:
            time.sleep(rng.uniform(0, 0.5))
            now = time.monotonic()
            if now >= next_rss:
                rss.append((now - started, probes.memory_kb(pid, "VmRSS")))
                next_rss = now + 1
            inside = rng.random() < 0.5
            before = time.monotonic()
            program.move_pointer(*random_point(rng, inside))
            moved = (before + time.monotonic()) / 2
            if inside != dwells[-1].inside:  # a move that stays on one side is no change
                dwells[-1].end = moved
                dwells.append(Dwell(inside, moved))
        time.sleep(3 * PASS_S + LATENCY_S)
        dwells[-1].end = time.monotonic()
        rss.append((dwells[-1].end - started, probes.memory_kb(pid, "VmRSS")))
        pressed = time.monotonic()
        program.key("q")
        status = program.wait(10)
        ok = check(dwells, messages_on(line), rss, status, time.monotonic() - pressed)
        if line.board.lost:
            print(f"FAIL: {len(line.board.lost)} writes while the board restarted")
        return ok and not line.board.lost
    finally:
        if program:
            program.stop()
        line.close()
        x.close()


def check(dwells, messages, rss, status, end_s):
    failures = []

    words = [inside for _, inside in messages]
    if words and not words[0]:
        failures.append("the first word is Low")
    if any(a == b for a, b in zip(words, words[1:])):
        failures.append("the words do not alternate")

    # Each message to the latest dwell of its state that was under the pointer
    # within the latency before it arrived.
    starts = [dwell.start for dwell in dwells]
    stray = 0
    t0 = dwells[0].start
    for at, inside in messages:
        cause = None
        i = bisect.bisect_right(starts, at) - 1
        while i >= 0 and dwells[i].end >= at - LATENCY_S:
            if dwells[i].inside == inside:
                cause = dwells[i]
                break
            i -= 1
        if cause is None:
            stray += 1
            if stray <= 5:
                near = [f"{'in' if d.inside else 'out'} {d.start - t0:.3f}-{d.end - t0:.3f}"
                        for d in dwells[max(0, i - 2):i + 2]]
                print(f"stray {'High' if inside else 'Low'} at {at - t0:.3f} s; "
                      f"dwells around it: {', '.join(near)}")
        else:
            cause.messages += 1
    if stray:
        failures.append(f"{stray} messages no dwell of their state explains")
    doubled = sum(1 for d in dwells if d.messages > 1)
    if doubled:
        failures.append(f"{doubled} dwells with more than one message")

    # Walk the dwells as the board hears them: the state it was last told.
    told, lost, long_dwells, already, short_seen = False, 0, 0, 0, 0
    for dwell in dwells:
        if dwell.messages:
            told = dwell.inside
        if dwell.end - dwell.start >= LONG_DWELL_S:
            long_dwells += 1
            if told != dwell.inside:
                lost += 1
            elif not dwell.messages:
                already += 1
        elif dwell.messages:
            short_seen += 1
    if lost:
        failures.append(f"{lost} dwells of two passes or more whose message was lost")

    span = rss[-1][0]
    window = min(60.0, span / 3)
    first = max(kb for t, kb in rss if t <= window)
    last = max(kb for t, kb in rss if t >= span - window)
    if last - first > RSS_GROWTH_LIMIT_KB:
        failures.append(f"RSS grew by {last - first} kB")
    if status != 0:
        failures.append(f"exit status {status}")

    short = len(dwells) - long_dwells
    print(f"run of {span:.0f} s: {len(dwells)} dwells ({long_dwells} of two passes or more, "
          f"{short} shorter, {short_seen} of those seen), {len(messages)} messages "
          f"({words.count(True)} High, {words.count(False)} Low), {lost} lost, {already} long "
          f"dwells already in their state, {stray} stray; RSS {first} kB in the first "
          f"{window:.0f} s, {last} kB in the last {window:.0f} s ({last - first:+d} kB); "
          f"ended {end_s:.2f} s after the key with status {status}")
    for failure in failures:
        print(f"FAIL: {failure}")
    return not failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", default=os.environ.get("HOVERLINK", "build/hoverlink"))
    length = parser.add_mutually_exclusive_group()
    length.add_argument("--minutes", type=float)
    length.add_argument("--seconds", type=float)
    parser.add_argument("--seed", type=int, default=int(time.time()))
    args = parser.parse_args()
    seconds = args.seconds if args.seconds else 60 * (args.minutes or 1)
    print(f"soak: {args.program} for {seconds:.0f} s, seed {args.seed}")
    return 0 if run(os.path.abspath(args.program), seconds, args.seed) else 1


if __name__ == "__main__":
    sys.exit(main())
