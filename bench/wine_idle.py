#!/usr/bin/env python3
"""Idle CPU of hoverlink.exe under Wine, beside a bare Win32 window's.

    PYTHONPATH=tests python3 bench/wine_idle.py build-win32/hoverlink.exe [--seconds 20] [--quick]

Both programs run in turn on one private Xvfb with openbox and one fresh Wine
prefix (made with the end-to-end tests' harness), the pointer resting over
the middle of the client area: inside the square for hoverlink.exe, which is
first given time to send its High. The figure is the CPU time of the
program's process plus the prefix's wineserver over the measured seconds, from
the scheduler's own nanosecond counts (/proc/PID/task/*/schedstat); the other
processes of the prefix (explorer.exe and the services) are shown apart.

The bare window, bench/bare_window.cpp, is built here with one mingw call. The
target: hoverlink at most 0.3 % of a core, or at most 1.5 times the bare
window, whichever is larger. Exit status 1 on a miss (not with --quick).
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
from harness.program import HIGH
from harness.waiting import wait_for
from harness.xserver import OPENBOX_WITHOUT_BINDINGS, XServer

HERE = os.path.dirname(os.path.abspath(__file__))

SCREEN = (1024, 768)

ABSOLUTE_TARGET_PCT = 0.3
RELATIVE_TARGET = 1.5
SETTLE_S = 2.0  # Wine's own start-up work is over by then


def build_bare_window(folder, exe):
    """The bare window, for the same machine word as the program measured."""
    is_64 = b"x86-64" in subprocess.run(["objdump", "-f", exe], stdout=subprocess.PIPE).stdout
    compiler = "x86_64-w64-mingw32-g++-posix" if is_64 else "i686-w64-mingw32-g++-posix"
    out = os.path.join(folder, "bare_window.exe")
    subprocess.run([compiler, "-O2", "-mwindows", "-static", "-o", out,
                    os.path.join(HERE, "bare_window.cpp")], check=True)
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


def run_one(desktop, exe, title, line=None):
    process = subprocess.Popen(["wine", exe], cwd="/", env=desktop.env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    window = None
    try:
        ids = wait_for(lambda: desktop.x.run_out(
            ["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"]).split(), 90, step=0.2)
        if not ids:
            raise RuntimeError(f"the {title} window did not appear")
        window = ids[0].decode()
        desktop.x.xdotool("mousemove", "--window", window, 160, 160)
        # The program holds its word for 2 s after the port opened.
        if line is not None and not wait_for(lambda: HIGH in line.peek(), 20):
            raise RuntimeError("no High for the pointer resting inside")
        time.sleep(SETTLE_S)
        return measure(desktop, exe, args.seconds)
    finally:
        if window is not None:
            desktop.x.run_out(["wmctrl", "-i", "-c", window])  # the close command ends both
        try:
            process.wait(20)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def main():
    desktop = Desktop(tempfile.mkdtemp(prefix="hoverlink-wine-bench-"))
    line = SerialLine()
    folder = tempfile.mkdtemp(prefix="bench-", dir=desktop.folder)
    try:
        desktop.link_port("com7", line.path)
        bare = build_bare_window(folder, args.program)
        program = os.path.join(folder, "hoverlink.exe")
        subprocess.run(["cp", args.program, program], check=True)
        with open(os.path.join(folder, "hoverlink.ini"), "wb") as f:
            f.write(b"COM7:9600\r\n")
        # The desktop's explorer.exe comes up with the first program; a
        # throw-away run makes sure neither measured run pays for that.
        if not args.quick:
            run_one(desktop, bare, "bare_window")
        bare_figures = run_one(desktop, bare, "bare_window")
        program_figures = run_one(desktop, program, "hoverlink", line)
    finally:
        line.close()
        desktop.close()

    rows = [("bare Win32 window", bare_figures), ("hoverlink.exe", program_figures)]
    print(f"{'idle CPU under Wine, pointer at rest':38} | program  | wineserver | sum     | "
          f"rest of prefix")
    for label, (own, server, rest) in rows:
        print(f"{label:38} | {own:.3f} %  | {server:.3f} %    | {own + server:.3f} % | {rest:.3f} %")
    bare_sum = bare_figures[0] + bare_figures[1]
    ours = program_figures[0] + program_figures[1]
    target = max(ABSOLUTE_TARGET_PCT, RELATIVE_TARGET * bare_sum)
    verdict = "PASS" if ours <= target else "MISS"
    if args.quick:
        verdict = f"({verdict.lower()})"
    print(f"target: hoverlink.exe + wineserver <= max({ABSOLUTE_TARGET_PCT} %, "
          f"{RELATIVE_TARGET} x {bare_sum:.3f} %) = {target:.3f} %: {ours:.3f} % {verdict}")
    print(f"{args.seconds:.0f} s each; load average {open('/proc/loadavg').read().split()[0]}")
    return 1 if verdict == "MISS" else 0


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program", help="hoverlink.exe (a Release build)")
    parser.add_argument("--seconds", type=float, default=20.0)
    parser.add_argument("--quick", action="store_true", help="5 s each, not judged")
    args = parser.parse_args()
    if args.quick:
        args.seconds = 5.0
    args.program = os.path.abspath(args.program)
    sys.exit(main())
