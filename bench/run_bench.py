#!/usr/bin/env python3
"""Measures hoverlink against its performance targets and prints one table.

    PYTHONPATH=tests python3 bench/run_bench.py build/hoverlink [--quick] [--seed N]

The real program runs under Xvfb with openbox, on a pseudo-terminal serial
line, with the fixtures of the end-to-end tests. Pointer moves and keys come
from bench/x_driver.cpp (Xlib + XTest), built here with one compiler call;
each is timed at the moment the X server had processed it, so no tool's
start-up counts. --quick takes small samples, for a smoke run: its figures
are not judged. Needs python3, g++, Xvfb, openbox, xdotool, libx11-dev and
libxtst-dev.
"""
import argparse
import os
import random
import select
import shutil
import subprocess
import sys
import tempfile
import time

from harness import launcher
from harness.fd_reader import FdReader
from harness.lines import FAST_BOARD_BAUD, PluggableLine, SerialLine
from harness.picture import GREEN, GREY, rgb
from harness.probes import memory_kb, scheduled_seconds
from harness.program import HIGH, LOW, Program
from harness.xserver import XServer, find_shown_window

HERE = os.path.dirname(os.path.abspath(__file__))

BOX_MIN, BOX_MAX = 70, 250
PROBE = (160, 200)  # a pixel of the square's fill, away from the pointer's path
WINDOW_SIDE = 320
PASS_S = 0.100
MISSING_PORT = "/nonexistent/hoverlink-bench:9600"

FULL = dict(crossings=300, idle_s=30.0, idle_rounds=3, key_runs=20, frame_runs=20, word_runs=10,
            error_runs=3, replugs=20, unplugged_s=30.0, tries=1000, talk_s=20.0)
QUICK = dict(crossings=20, idle_s=3.0, idle_rounds=1, key_runs=3, frame_runs=3, word_runs=2, error_runs=1,
             replugs=2, unplugged_s=3.0, tries=50, talk_s=2.0)
# A try to reopen once a second, then 2 s open before the word is sent again.
RESEND_MIN_S, RESEND_MAX_S = 2.0, 3.2
# The 2 s hold after the open, then the next pass.
FIRST_WORD_MIN_S, FIRST_WORD_MAX_S = 2.0, 2.2
SCREEN_CENTRE = (400, 300)  # inside the square of the window, which opens centred
# Idle CPU at most this many times the floor's, measured beside it.
FLOOR_RATIO_TARGET = 1.3


class BenchError(Exception):
    """A figure could not be measured: the program did not do its job."""


def percentile(values, p):
    """Nearest rank: the smallest value with at least p % of the sample at
    or below it (over 20 values, p99 is the largest)."""
    ordered = sorted(values)
    rank = max(1, -(-len(ordered) * p // 100))
    return ordered[int(rank) - 1]


def build_reopen_timer(folder):
    """bench/reopen_timer.cpp with the program's serial sources, one compiler call."""
    root = os.path.join(HERE, "..")
    exe = os.path.join(folder, "reopen_timer")
    sources = [os.path.join(HERE, "reopen_timer.cpp")] + [
        os.path.join(root, path) for path in (
            "serial/port_spec.cpp", "serial/serial_port.cpp",
            "platform/comm/comm_posix.cpp", "platform/comm/comm_posix_line.cpp",
            "platform/comm/comm_line_time.cpp", "platform/comm/comm_paths.cpp",
            "platform/os/clock_posix.cpp", "platform/os/last_error_posix.cpp")]
    built = subprocess.run(["g++", "-std=c++20", "-O2", "-I", root, "-o", exe, *sources],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if built.returncode != 0:
        raise BenchError(f"cannot build the reopen timer:\n{built.stdout}")
    return exe


def build_floor(folder):
    """bench/floor_sdl.cpp: a pass's fill and two sleeps beside an idle SDL window."""
    exe = os.path.join(folder, "floor_sdl")
    flags = subprocess.run(["sdl2-config", "--cflags", "--libs"], stdout=subprocess.PIPE,
                           text=True, check=True).stdout.split()
    built = subprocess.run(["g++", "-std=c++20", "-O2", "-o", exe,
                            os.path.join(HERE, "floor_sdl.cpp"), *flags, "-pthread"],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if built.returncode != 0:
        raise BenchError(f"cannot build the floor program:\n{built.stdout}")
    return exe


def build_driver(folder):
    exe = os.path.join(folder, "x_driver")
    source = os.path.join(HERE, "x_driver.cpp")
    built = subprocess.run(["g++", "-std=c++20", "-O2", "-o", exe, source, "-lX11", "-lXtst"],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if built.returncode != 0:
        sys.exit(f"cannot build the X driver (needs libx11-dev and libxtst-dev):\n{built.stdout}")
    return exe


class Driver:
    """The persistent x_driver: each call returns when the server has done it."""

    def __init__(self, exe, x):
        self.proc = subprocess.Popen([exe, "input"], env=x.env, text=True,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE)

    def _ask(self, command):
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()
        answer = self.proc.stdout.readline()
        try:
            return float(answer)
        except ValueError:
            raise BenchError(f"x_driver: {command!r} gave {answer!r}") from None

    def move(self, window, x, y):
        return self._ask(f"move {window} {x} {y}")

    def key(self, name):
        return self._ask(f"key {name}")

    def watch(self, window, x, y, color):
        """When window pixel (x, y) showed color (0xRRGGBB)."""
        return self._ask(f"watch {window} {x} {y} {color:06x}")

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(5)


def arrival(line, total_bytes, timeout):
    """When the line's byte count first reached total_bytes; None if it did not.
    For a pluggable line, the count of its current session."""
    deadline = time.monotonic() + timeout
    while True:
        count = 0
        received = line.sessions[-1] if isinstance(line, PluggableLine) else line.received
        for stamp, chunk in list(received):
            count += len(chunk)
            if count >= total_bytes:
                return stamp
        if time.monotonic() > deadline:
            return None
        time.sleep(0.001)


def exit_time(pid_fd, timeout):
    """When the process behind pid_fd ended; None if it is still running."""
    waiter = select.poll()
    waiter.register(pid_fd, select.POLLIN)
    ready = waiter.poll(timeout * 1000)
    return time.monotonic() if ready else None


def tasks(pid):
    return os.listdir(f"/proc/{pid}/task")


def wake_ups(pid):
    """Voluntary context switches of every thread: how often it slept and woke."""
    total = 0
    for task in tasks(pid):
        with open(f"/proc/{pid}/task/{task}/status") as f:
            for row in f:
                if row.startswith("voluntary_ctxt_switches:"):
                    total += int(row.split()[1])
    return total


def inside_point(rng):
    return rng.randint(BOX_MIN + 1, BOX_MAX - 1), rng.randint(BOX_MIN + 1, BOX_MAX - 1)


def outside_point(rng):
    """A window pixel outside the square; one in five on the outline itself."""
    if rng.random() < 0.2:
        edge = rng.choice((BOX_MIN, BOX_MAX))
        along = rng.randint(BOX_MIN, BOX_MAX)
        return (edge, along) if rng.random() < 0.5 else (along, edge)
    while True:
        x, y = rng.randint(0, WINDOW_SIDE - 1), rng.randint(0, WINDOW_SIDE - 1)
        if not (BOX_MIN <= x <= BOX_MAX and BOX_MIN <= y <= BOX_MAX):
            return x, y


def start_inside(x, driver, line):
    """The program on line, its pointer resting inside and High sent."""
    already = len(line.data())
    program = Program(x, config_line=f"{line.path}:9600")
    window = int(program.find_window())
    driver.move(window, 160, 160)
    if arrival(line, already + len(HIGH), 10) is None:  # after the 2 s hold
        program.stop()
        raise BenchError("no High for a pointer resting inside")
    return program, window


def end_by_key(program, driver):
    """Ends the program with a key; the time from the key to its exit, in s."""
    pid_fd = os.pidfd_open(program.proc.pid)
    try:
        pressed = driver.key("space")
        ended = exit_time(pid_fd, 5)
    finally:
        os.close(pid_fd)
    if ended is None:
        raise BenchError("a key did not end the program")
    status = program.proc.wait(5)
    if status != 0:
        raise BenchError(f"exit status {status} after a key")
    return ended - pressed


def at_rest(pid, seconds):
    """Percent of a core and wake-ups a second of every thread over seconds."""
    cpu_before, wakes_before, began = scheduled_seconds(pid), wake_ups(pid), time.monotonic()
    time.sleep(seconds)
    cpu_after, wakes_after, ended = scheduled_seconds(pid), wake_ups(pid), time.monotonic()
    return (100.0 * (cpu_after - cpu_before) / (ended - began),
            (wakes_after - wakes_before) / (ended - began), ended - began)


def measure_monitor(x, driver, floor_exe, sizes, rng, figures):
    """Idle CPU beside the floor and bytes at rest, then the crossings, then
    peak RSS. The floor runs beside the program, and the two are measured in
    turn, round after round, so both see the same machine."""
    line = SerialLine()
    program = None
    floor = subprocess.Popen([floor_exe], env=x.env)
    try:
        # The floor's window opens where the program's does; shown first, it
        # lies below, so the pointer rests on the program's square.
        find_shown_window(x.run_out, "floor_sdl", floor, False)
        program, window = start_inside(x, driver, line)
        pid = program.proc.pid
        time.sleep(1.0)  # start-up's own work is over, the floor's too

        bytes_before = len(line.data())
        rounds = {"floor": [], "program": []}
        for _ in range(sizes["idle_rounds"]):
            rounds["floor"].append(at_rest(floor.pid, sizes["idle_s"]))
            rounds["program"].append(at_rest(pid, sizes["idle_s"]))
        figures["rest_bytes"] = len(line.data()) - bytes_before
        floor.terminate()
        floor.wait(5)
        for who, taken in rounds.items():
            seconds = sum(t[2] for t in taken)
            figures[f"{who}_idle_cpu_pct"] = sum(t[0] * t[2] for t in taken) / seconds
            figures[f"{who}_idle_wakes_per_s"] = sum(t[1] * t[2] for t in taken) / seconds
        figures["idle_rounds"] = [(f[0], p[0]) for f, p in zip(rounds["floor"], rounds["program"])]
        figures["idle_s"] = sizes["idle_s"]

        expected = line.data()
        latencies = []
        shown_after_wire = []
        inside = True
        for _ in range(sizes["crossings"]):
            # A random wait puts each move at a random phase of the 100 ms pass.
            time.sleep(rng.uniform(0, PASS_S))
            inside = not inside
            px, py = inside_point(rng) if inside else outside_point(rng)
            moved = driver.move(window, px, py)
            # The pass writes the message and then draws the square.
            shown = driver.watch(window, *PROBE, rgb(GREEN if inside else GREY))
            expected += HIGH if inside else LOW
            arrived = arrival(line, len(expected), 2)
            if arrived is None:
                raise BenchError(f"no message for a move to {px},{py}")
            latencies.append(arrived - moved)
            shown_after_wire.append(shown - arrived)
        time.sleep(0.3)
        if line.data() != expected:
            raise BenchError("the line does not hold exactly one message per crossing")
        figures["latencies"] = latencies
        figures["shown_after_wire"] = shown_after_wire
        figures["peak_rss_kib"] = memory_kb(pid)
        end_by_key(program, driver)
    finally:
        if floor.poll() is None:
            floor.kill()
            floor.wait()
        if program:
            program.stop()
        line.close()


class Terminal:
    """A pseudo-terminal for a program's output, read as fast as it comes,
    as a terminal emulator that keeps up reads it."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        self.shown = 0
        self._reader = FdReader(self.master, self._took)

    def _took(self, _, chunk):
        self.shown += len(chunk)

    def close(self):
        self._reader.stop()
        os.close(self.master)
        os.close(self.slave)


def measure_talking_board(x, seconds, figures):
    """The CPU of the program while a board prints at FAST_BOARD_BAUD, its
    lines shown on a terminal that keeps up, beside tio (Debian's package)
    doing the same on a line of its own with the same stream, measured over
    the same seconds."""
    if shutil.which("tio") is None:
        raise BenchError("tio is not installed (apt-get install tio)")
    lines = {who: SerialLine(talks=FAST_BOARD_BAUD) for who in ("program", "tio")}
    terminals = {who: Terminal() for who in lines}
    program = tio = None
    try:
        program = Program(x, config_line=f"{lines['program'].path}:{FAST_BOARD_BAUD}",
                          stdout=terminals["program"].slave)
        program.find_window()
        slave = terminals["tio"].slave
        tio = subprocess.Popen(["tio", "--mute", "-b", str(FAST_BOARD_BAUD), lines["tio"].path],
                               stdin=slave, stdout=slave, stderr=slave, start_new_session=True)
        pids = {"program": program.proc.pid, "tio": tio.pid}
        for who, line in lines.items():
            if line.board.wait_for_open(timeout=10) is None:
                raise BenchError(f"{who} never opened its line")
        time.sleep(1.0)  # both at their steady pace
        before = {who: (scheduled_seconds(pid), terminals[who].shown, len(lines[who].board.said))
                  for who, pid in pids.items()}
        began = time.monotonic()
        time.sleep(seconds)
        taken_s = time.monotonic() - began
        for who, pid in pids.items():
            cpu, shown, said = before[who]
            figures[f"talk_{who}_cpu_pct"] = 100.0 * (scheduled_seconds(pid) - cpu) / taken_s
            figures[f"talk_{who}_shown_per_s"] = (terminals[who].shown - shown) / taken_s
            figures[f"talk_{who}_said_per_s"] = (len(lines[who].board.said) - said) / taken_s
            figures[f"talk_{who}_refused"] = len(lines[who].board.refused)
        figures["talk_s"] = taken_s
    finally:
        if tio is not None:
            tio.kill()
            tio.wait(5)
        if program:
            program.stop()
        for line in lines.values():
            line.close()
        for terminal in terminals.values():
            terminal.close()


def measure_key_to_exit(x, driver, runs, rng, figures):
    line = SerialLine()
    try:
        times = []
        for _ in range(runs):
            program, _ = start_inside(x, driver, line)
            try:
                time.sleep(0.2 + rng.uniform(0, PASS_S))
                times.append(end_by_key(program, driver))
            finally:
                program.stop()
        figures["key_to_exit"] = times
    finally:
        line.close()


def measure_first_frame(x, driver_exe, runs, figures):
    line = SerialLine()
    folder = tempfile.mkdtemp(prefix="hoverlink-bench-")
    try:
        exe = os.path.join(folder, "hoverlink")
        shutil.copy(launcher.HOVERLINK, exe)
        with open(os.path.join(folder, "hoverlink.ini"), "w") as f:
            f.write(f"{line.path}:9600\n")
        viewable, frames = [], []
        for _ in range(runs):
            out = subprocess.run([driver_exe, "start", exe], env=x.env, text=True,
                                 stdout=subprocess.PIPE, timeout=30).stdout
            stamps = dict(row.split()[:2] for row in out.splitlines() if row.strip())
            if "frame" not in stamps:
                raise BenchError(f"no first frame: {out.strip()}")
            viewable.append(float(stamps["viewable"]) / 1000)
            frames.append(float(stamps["frame"]) / 1000)
        figures["viewable"] = viewable
        figures["first_frame"] = frames
    finally:
        shutil.rmtree(folder, ignore_errors=True)
        line.close()


def measure_first_word(x, runs, figures):
    """The pointer rests where the square will be from the start, on a board
    that restarts when its port opens and loses what arrives for 1.4 s: the
    time from the start to the first word's last byte, and from the port's
    open (the line's inotify IN_OPEN) to it."""
    line = SerialLine(restarts=True)
    try:
        from_start, from_open = [], []
        for _ in range(runs):
            x.xdotool("mousemove", *SCREEN_CENTRE)
            already, opens = len(line.data()), len(line.board.opened)
            program = Program(x, config_line=f"{line.path}:9600")
            try:
                arrived = arrival(line, already + len(HIGH), 15)
                if arrived is None or line.data()[already:] != HIGH:
                    raise BenchError(f"no High for a pointer inside from the start: "
                                     f"{line.data()[already:]!r}")
                from_start.append(arrived - program.started)
                from_open.append(arrived - line.board.opened[opens])
            finally:
                program.stop()
        if line.board.lost:
            raise BenchError("a word was written while the board restarted")
        figures["first_word"] = from_start
        figures["open_to_first_word"] = from_open
    finally:
        line.close()


def measure_error_pause(runs, figures):
    """Runs at once on a server of their own, where no bench key can reach them."""
    x = XServer()
    programs = []
    try:
        for _ in range(runs):
            program = Program(x, config_line=MISSING_PORT)
            programs.append((program, os.pidfd_open(program.proc.pid)))
        durations = []
        for program, pid_fd in programs:
            ended = exit_time(pid_fd, 20)
            if ended is None:
                raise BenchError("the error pause did not end within 20 s")
            if program.proc.wait(5) != 0:
                raise BenchError("the error path did not end with status 0")
            durations.append(ended - program.started)
        figures["error_pause"] = durations
    finally:
        for program, pid_fd in programs:
            os.close(pid_fd)
            program.stop()
        x.close()


def measure_reconnect(x, driver, sizes, rng, figures):
    """CPU while the board is away, then plug-in to the resent word, each
    plug-in at a random moment of the program's once-a-second retry."""
    folder = tempfile.mkdtemp(prefix="hoverlink-bench-replug-")
    line = PluggableLine(os.path.join(folder, "ttyBOARD"))
    program = None
    try:
        x.xdotool("mousemove", 0, 0)
        program = Program(x, config_line=f"{line.link}:9600")
        window = int(program.find_window())
        driver.move(window, 160, 160)
        if arrival(line, len(HIGH), 5) is None:
            raise BenchError("no High for a pointer resting inside")
        pid = program.proc.pid
        waits = []
        for run in range(sizes["replugs"]):
            line.unplug()
            driver.move(window, 300, 300)  # its Low finds the board gone
            time.sleep(0.5)
            if run == 0:
                (figures["away_cpu_pct"], figures["away_wakes_per_s"],
                 figures["away_s"]) = at_rest(pid, sizes["unplugged_s"])
            time.sleep(rng.uniform(0, 1.0))
            line.plug()
            arrived = arrival(line, len(LOW), 10)
            if arrived is None:
                raise BenchError("no word after the board was plugged in again")
            time.sleep(0.3)
            if line.data() != LOW:
                raise BenchError(f"after a plug-in the line holds {line.data()!r}")
            waits.append(arrived - line.plugged_at[-1])
            driver.move(window, 160, 160)
            if arrival(line, len(LOW + HIGH), 2) is None:
                raise BenchError("no High for a crossing after the plug-in")
        figures["resend"] = waits
        end_by_key(program, driver)
        program.stop()
        program = None

        # One try to reopen, with the board away and with it back.
        timer = build_reopen_timer(folder)
        tries = {}
        for state in ("away", "back"):
            if state == "away":
                line.unplug()
            else:
                line.plug()
            out = subprocess.run([timer, line.link, str(sizes["tries"])], text=True,
                                 stdout=subprocess.PIPE, timeout=60).stdout.split()
            results, seconds = out[0::2], [float(v) for v in out[1::2]]
            wanted = "fail" if state == "away" else "ok"
            if len(seconds) != sizes["tries"] or any(r != wanted for r in results):
                raise BenchError(f"reopen tries with the board {state}: {results[:5]}")
            tries[state] = seconds
        figures["tries"] = tries
    finally:
        if program:
            program.stop()
        line.close()
        shutil.rmtree(folder, ignore_errors=True)


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def table(figures, judged):
    ms = lambda s: f"{s * 1000:.1f} ms"  # noqa: E731
    fine = lambda s: f"{s * 1000:.3f} ms"  # noqa: E731
    lat, key = figures["latencies"], figures["key_to_exit"]
    shown = figures["shown_after_wire"]
    frame, view = figures["first_frame"], figures["viewable"]
    pause = figures["error_pause"]
    word, open_word = figures["first_word"], figures["open_to_first_word"]
    resend, tries = figures["resend"], figures["tries"]
    rss_mb = figures["peak_rss_kib"] * 1024 / 1e6
    idle_rounds = figures["idle_rounds"]
    idle_taken = f"{len(idle_rounds)} x {figures['idle_s']:.0f} s"
    idle_ratio = figures["program_idle_cpu_pct"] / figures["floor_idle_cpu_pct"]
    rounds_text = ", ".join(f"{p / f:.2f}" for f, p in idle_rounds)
    rows = [
        ("pointer-to-wire latency p50", f"{ms(percentile(lat, 50))} (n={len(lat)})",
         "<= 55 ms", percentile(lat, 50) <= 0.055),
        ("pointer-to-wire latency p99", f"{ms(percentile(lat, 99))} (max {ms(max(lat))})",
         "<= 105 ms", percentile(lat, 99) <= 0.105),
        ("square on screen after the wire p99",
         f"{ms(percentile(shown, 99))} (p50 {ms(percentile(shown, 50))})", "<= 10 ms",
         percentile(shown, 99) <= 0.010),
        ("key-to-exit p50", f"{ms(percentile(key, 50))} (n={len(key)})", "-", None),
        ("key-to-exit p99", ms(percentile(key, 99)), "<= 110 ms", percentile(key, 99) <= 0.110),
        ("idle CPU, pointer at rest inside",
         f"{figures['program_idle_cpu_pct']:.3f} % ({idle_taken}, "
         f"{figures['program_idle_wakes_per_s']:.0f} wakes/s)", "-", None),
        ("idle CPU of the floor beside it",
         f"{figures['floor_idle_cpu_pct']:.3f} % ({idle_taken}, "
         f"{figures['floor_idle_wakes_per_s']:.0f} wakes/s)", "-", None),
        ("idle CPU against the floor", f"{idle_ratio:.2f} x (rounds {rounds_text})",
         f"<= {FLOOR_RATIO_TARGET} x", idle_ratio <= FLOOR_RATIO_TARGET),
        ("bytes on the wire at rest", f"{figures['rest_bytes']} ({idle_taken})",
         "0", figures["rest_bytes"] == 0),
        ("peak RSS (VmHWM)", f"{rss_mb:.1f} MB ({figures['peak_rss_kib']} KiB)", "<= 15 MB",
         rss_mb <= 15.0),
        ("start to window viewable p50", f"{ms(percentile(view, 50))} (p99 "
         f"{ms(percentile(view, 99))})", "-", None),
        ("start to first frame p50", f"{ms(percentile(frame, 50))} (n={len(frame)})", "-", None),
        ("start to first frame p99", ms(percentile(frame, 99)), "<= 150 ms",
         percentile(frame, 99) <= 0.150),
        ("start to first word, pointer inside p50", f"{percentile(word, 50):.3f} s (n={len(word)}, "
         f"max {max(word):.3f} s)", "-", None),
        ("port open to first word range", f"{min(open_word):.3f}..{max(open_word):.3f} s",
         f"{FIRST_WORD_MIN_S}..{FIRST_WORD_MAX_S} s",
         FIRST_WORD_MIN_S <= min(open_word) and max(open_word) <= FIRST_WORD_MAX_S),
        ("error pause", f"{sum(pause) / len(pause):.3f} s (n={len(pause)}, "
         f"{min(pause):.3f}..{max(pause):.3f})", "10.0 +- 0.1 s",
         all(abs(p - 10.0) <= 0.1 for p in pause)),
        ("plug-in to resent word p50", f"{percentile(resend, 50):.3f} s (n={len(resend)})",
         "-", None),
        ("plug-in to resent word range", f"{min(resend):.3f}..{max(resend):.3f} s",
         f"{RESEND_MIN_S}..{RESEND_MAX_S} s",
         RESEND_MIN_S <= min(resend) and max(resend) <= RESEND_MAX_S),
        ("reopen try, board away, max", f"{fine(max(tries['away']))} (p50 "
         f"{fine(percentile(tries['away'], 50))}, n={len(tries['away'])})", "<= 20 ms",
         max(tries["away"]) <= 0.020),
        ("reopen try, board back, max", f"{fine(max(tries['back']))} (p50 "
         f"{fine(percentile(tries['back'], 50))}, n={len(tries['back'])})", "<= 20 ms",
         max(tries["back"]) <= 0.020),
        ("CPU, board at 1 Mbaud shown on a terminal",
         f"{figures['talk_program_cpu_pct']:.2f} % (tio {figures['talk_tio_cpu_pct']:.2f} %; "
         f"{figures['talk_s']:.0f} s, shown {figures['talk_program_shown_per_s'] / 1000:.0f} / "
         f"{figures['talk_tio_shown_per_s'] / 1000:.0f} kB/s, refused "
         f"{figures['talk_program_refused']} / {figures['talk_tio_refused']})", "<= tio's",
         figures["talk_program_cpu_pct"] <= figures["talk_tio_cpu_pct"]
         and figures["talk_program_refused"] == 0),
        ("CPU while the board is away",
         f"{figures['away_cpu_pct']:.3f} % ({figures['away_s']:.0f} s, "
         f"{figures['away_wakes_per_s']:.0f} wakes/s)", "<= 0.3 %",
         figures["away_cpu_pct"] <= 0.3),
    ]
    widths = [max(len(r[i]) for r in rows) for i in range(3)]
    widths[0] = max(widths[0], len("figure"))
    out = []
    head = ("figure", "measured", "target", "result")
    out.append(" | ".join(h.ljust(w) for h, w in zip(head, widths + [6])).rstrip())
    out.append("-|-".join("-" * w for w in widths + [6]))
    missed = False
    for name, value, target, ok in rows:
        result = "-" if ok is None else ("PASS" if ok else "MISS")
        if not judged and ok is not None:
            result = "(" + result.lower() + ")"
        missed |= ok is False
        out.append(" | ".join(c.ljust(w) for c, w in zip((name, value, target), widths))
                   + " | " + result)
    return "\n".join(out), missed


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program", help="the hoverlink executable (a Release build)")
    parser.add_argument("--quick", action="store_true",
                        help="small samples, a smoke run; figures are not judged")
    parser.add_argument("--seed", type=int, default=1, help="for the pointer's path")
    args = parser.parse_args()
    launcher.HOVERLINK = os.path.abspath(args.program)
    if not os.access(launcher.HOVERLINK, os.X_OK):
        sys.exit(f"not an executable: {args.program}")
    sizes = QUICK if args.quick else FULL
    rng = random.Random(args.seed)
    figures = {}
    load_before = load_average()
    began = time.monotonic()

    folder = tempfile.mkdtemp(prefix="hoverlink-bench-driver-")
    x = XServer()
    driver = None
    try:
        driver_exe = build_driver(folder)
        floor_exe = build_floor(folder)
        driver = Driver(driver_exe, x)
        x.xdotool("mousemove", 0, 0)
        print("monitor: idle beside the floor, then crossings ...", file=sys.stderr, flush=True)
        measure_monitor(x, driver, floor_exe, sizes, rng, figures)
        print("key to exit ...", file=sys.stderr, flush=True)
        measure_key_to_exit(x, driver, sizes["key_runs"], rng, figures)
        print("first frame ...", file=sys.stderr, flush=True)
        x.xdotool("mousemove", 0, 0)
        measure_first_frame(x, driver_exe, sizes["frame_runs"], figures)
        print("first word ...", file=sys.stderr, flush=True)
        measure_first_word(x, sizes["word_runs"], figures)
        print("error pause ...", file=sys.stderr, flush=True)
        measure_error_pause(sizes["error_runs"], figures)
        print("unplug and plug in ...", file=sys.stderr, flush=True)
        measure_reconnect(x, driver, sizes, rng, figures)
        print("a board at 1 Mbaud on a terminal, beside tio ...", file=sys.stderr, flush=True)
        measure_talking_board(x, sizes["talk_s"], figures)
    except BenchError as error:
        sys.exit(f"bench failed: {error}")
    finally:
        if driver:
            driver.close()
        x.close()
        shutil.rmtree(folder, ignore_errors=True)

    text, missed = table(figures, judged=not args.quick)
    print(text)
    print(f"\n{len(os.sched_getaffinity(0))} cores (nproc); load average {load_before} before, {load_average()} after;"
          f" {time.monotonic() - began:.0f} s" + ("; --quick: small samples, not judged"
                                                  if args.quick else ""))
    return 1 if missed and not args.quick else 0


if __name__ == "__main__":
    sys.exit(main())
