#!/usr/bin/env python3
"""Idle CPU of hoverlink.exe under Wine, against its floor measured beside it.

    PYTHONPATH=tests python3 bench/wine_idle.py build-win32/hoverlink.exe [--seconds 30] [--rounds 3] [--quick]

The floor, bench/floor_win32.cpp, is what a pass cannot do without: a bare
Win32 window with its message loop, and a thread that fills the square and
sleeps 50 ms twice, ten times a second. It is built here with one mingw call.
The floor and the program run in turn on one private Xvfb with openbox and one
fresh Wine prefix (made with the end-to-end tests' harness), round after
round: the floor with the pointer over its client area, then hoverlink.exe
with the pointer resting on the square (High sent) and then on the client
area outside it (Low sent). The figure is the CPU time of the program's
process plus the prefix's wineserver over the measured seconds, from the
scheduler's own nanosecond counts (/proc/PID/task/*/schedstat); the other
processes of the prefix (explorer.exe and the services) are shown apart.

The target: hoverlink at most 1.3 times its floor at either place, the sums
over all rounds compared. Exit status 1 on a miss (not with --quick).
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

from harness.lines import SerialLine
from harness.probes import scheduled_seconds
from harness.program import HIGH, LOW
from harness.waiting import wait_for
from harness.xserver import OPENBOX_WITHOUT_BINDINGS, XServer

HERE = os.path.dirname(os.path.abspath(__file__))

SCREEN = (1024, 768)

FLOOR_RATIO_TARGET = 1.3
SETTLE_S = 2.0  # Wine's own start-up work is over by then
ON_SQUARE = (160, 160)  # client pixels
OFF_SQUARE = (30, 30)  # on the client area, outside the square


def build_floor(folder, exe):
    """The floor, for the same machine word as the program measured."""
    is_64 = b"x86-64" in subprocess.run(["objdump", "-f", exe], stdout=subprocess.PIPE).stdout
    compiler = "x86_64-w64-mingw32-g++-posix" if is_64 else "i686-w64-mingw32-g++-posix"
    out = os.path.join(folder, "floor_win32.exe")
    subprocess.run([compiler, "-O2", "-mwindows", "-static", "-o", out,
                    os.path.join(HERE, "floor_win32.cpp")], check=True)
    return out


def prefix_processes(prefix):
    """{pid: name} of every process whose environment names this prefix."""
    found = {}
    wanted = f"WINEPREFIX={prefix}".encode()
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as f:
                if wanted not in f.read().split(b"\0"):
                    continue
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                argv = f.read().split(b"\0")
        except OSError:
            continue
        name = os.path.basename(argv[0].decode(errors="replace").replace("\\", "/"))
        found[int(entry)] = name.lower()
    return found


class Desktop:
    """An X server with openbox, and a fresh Wine prefix of its own in folder."""

    def __init__(self, folder):
        self.folder = folder
        self.prefix = os.path.join(folder, "prefix")
        os.environ.update(WINEPREFIX=self.prefix, WINEDEBUG="-all",
                          WINEDLLOVERRIDES="mscoree,mshtml=")
        self.x = XServer(size=SCREEN, wm_config=OPENBOX_WITHOUT_BINDINGS)
        self.env = self.x.env
        subprocess.run(["wineboot", "-i"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=240)
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=240)

    def link_port(self, name, target):
        os.symlink(target, os.path.join(self.prefix, "dosdevices", name))

    def close(self):
        subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)
        self.x.close()
        shutil.rmtree(self.folder, ignore_errors=True)


def measure(desktop, exe, seconds):
    """Percent of a core for (the program, wineserver, the rest of the prefix)."""
    name = os.path.basename(exe).lower()
    processes = prefix_processes(desktop.prefix)
    before = {pid: scheduled_seconds(pid) for pid in processes}
    began = time.monotonic()
    time.sleep(seconds)
    elapsed = time.monotonic() - began
    used = {pid: scheduled_seconds(pid) - before[pid] for pid in processes}
    share = lambda pids: 100.0 * sum(used[p] for p in pids) / elapsed  # noqa: E731
    program = [p for p, n in processes.items() if n == name]
    server = [p for p, n in processes.items() if n.startswith("wineserver")]
    rest = [p for p, n in processes.items()
            if p not in program and p not in server and n.endswith(".exe")]
    if not program or not server:
        raise RuntimeError(f"{name} or wineserver not found among {sorted(processes.values())}")
    return share(program), share(server), share(rest)


def run_one(desktop, exe, title, places, line=None, seconds=None):
    """Starts exe, rests the pointer at each (client x, y, word awaited) of
    places in turn and measures there for seconds (by default --seconds);
    its figures for each place."""
    process = subprocess.Popen(["wine", exe], cwd="/", env=desktop.env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    window = None
    figures = []
    try:
        ids = wait_for(lambda: desktop.x.run_out(
            ["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"]).split(), 90, step=0.2)
        if not ids:
            raise RuntimeError(f"the {title} window did not appear")
        window = ids[0].decode()
        for x, y, word in places:
            if line is not None:
                line.take()
            desktop.x.xdotool("mousemove", "--window", window, x, y)
            # The program holds its first word for 2 s after the port opened.
            if word is not None and not wait_for(lambda: word in line.peek(), 20):
                raise RuntimeError(f"no {word!r} for the pointer resting at {x},{y}")
            time.sleep(SETTLE_S)
            figures.append(measure(desktop, exe, args.seconds if seconds is None else seconds))
        return figures
    finally:
        if window is not None:
            desktop.x.run_out(["wmctrl", "-i", "-c", window])  # the close command ends both
        try:
            process.wait(20)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def summed(rounds):
    """(program, wineserver, rest) over rounds of equal length: their means."""
    return tuple(sum(r[i] for r in rounds) / len(rounds) for i in range(3))


def main():
    desktop = Desktop(tempfile.mkdtemp(prefix="hoverlink-wine-bench-"))
    line = SerialLine()
    folder = tempfile.mkdtemp(prefix="bench-", dir=desktop.folder)
    taken = {"floor": [], "square": [], "outside": []}
    try:
        desktop.link_port("com7", line.path)
        floor = build_floor(folder, args.program)
        program = os.path.join(folder, "hoverlink.exe")
        subprocess.run(["cp", args.program, program], check=True)
        with open(os.path.join(folder, "hoverlink.ini"), "wb") as f:
            f.write(b"COM7:9600\r\n")
        # The desktop's explorer.exe comes up with the first program, and the
        # first run of each leaves Wine work to do; throw-away runs make sure
        # no measured run pays for that.
        if not args.quick:
            run_one(desktop, floor, "floor_win32", [])
            run_one(desktop, program, "hoverlink", [(*ON_SQUARE, HIGH)], line, seconds=0)
        for _ in range(args.rounds):
            (floor_figures,) = run_one(desktop, floor, "floor_win32", [(*ON_SQUARE, None)])
            square, outside = run_one(desktop, program, "hoverlink",
                                      [(*ON_SQUARE, HIGH), (*OFF_SQUARE, LOW)], line)
            taken["floor"].append(floor_figures)
            taken["square"].append(square)
            taken["outside"].append(outside)
    finally:
        line.close()
        desktop.close()

    floor_sum = sum(summed(taken["floor"])[:2])
    rows = [("floor: bare window, pass thread", "floor"),
            ("hoverlink.exe, pointer on the square", "square"),
            ("hoverlink.exe, pointer off the square", "outside")]
    print(f"{'idle CPU under Wine, pointer at rest':38} | program | wineserver | sum     | "
          f"against the floor | rest of prefix")
    missed = False
    for label, key in rows:
        own, server, rest = summed(taken[key])
        ratio = "-"
        if key != "floor":
            rounds = ", ".join(f"{(r[0] + r[1]) / (f[0] + f[1]):.2f}"
                               for r, f in zip(taken[key], taken["floor"]))
            met = (own + server) <= FLOOR_RATIO_TARGET * floor_sum
            missed |= not met
            verdict = "PASS" if met else "MISS"
            if args.quick:
                verdict = f"({verdict.lower()})"
            ratio = f"{(own + server) / floor_sum:.2f} x {verdict} ({rounds})"
        print(f"{label:38} | {own:.3f} % | {server:.3f} %    | {own + server:.3f} % | "
              f"{ratio:17} | {rest:.3f} %")
    print(f"target: hoverlink.exe + wineserver <= {FLOOR_RATIO_TARGET} x the floor's sum")
    print(f"{args.rounds} rounds, {args.seconds:.0f} s each; load average "
          f"{open('/proc/loadavg').read().split()[0]}")
    return 1 if missed and not args.quick else 0


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program", help="hoverlink.exe (a Release build)")
    parser.add_argument("--seconds", type=float, default=30.0)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--quick", action="store_true", help="one round of 5 s, not judged")
    args = parser.parse_args()
    if args.quick:
        args.seconds = 5.0
        args.rounds = 1
    args.program = os.path.abspath(args.program)
    sys.exit(main())
