#!/usr/bin/env python3
"""Idle CPU of hoverlink in a Wayland session: on Xwayland and on SDL's
Wayland driver, in one run.

    PYTHONPATH=tests python3 bench/wayland_idle.py build/hoverlink [--seconds 20] [--quick]

One headless sway with Xwayland (the end-to-end tests' session; the virtual
input client is build/tests/virtual_input beside the program), the program
started on each driver in turn with the pointer resting in the middle of the
square once the first word may go out. The figure is the CPU time of the
program's process over the measured seconds, from the scheduler's own
nanosecond counts. The target: native Wayland at most the Xwayland figure
plus 0.05 points. Exit status 1 on a miss (not with --quick).
"""
import argparse
import os
import sys
import time
import unittest

from harness import launcher, wayland_session
from harness.lines import SerialLine
from harness.probes import scheduled_seconds
from harness.program import HIGH
from harness.waiting import wait_for

TARGET_POINTS = 0.05
SETTLE_S = 1.0  # after the High: start-up's own work is over


def idle_pct(session, driver, seconds):
    line = SerialLine()
    program = None
    try:
        program = wayland_session.WaylandProgram(session, line, driver)
        program.find_window()
        program.wait_until_words_count()
        program.move_pointer(160, 160)
        if not wait_for(lambda: line.data().endswith(HIGH), 10):
            raise RuntimeError(f"no High on {driver or 'Xwayland'}: {line.data()!r}")
        time.sleep(SETTLE_S)
        pid = program.proc.pid
        before, began = scheduled_seconds(pid), time.monotonic()
        time.sleep(seconds)
        after, ended = scheduled_seconds(pid), time.monotonic()
        return 100.0 * (after - before) / (ended - began)
    finally:
        if program:
            program.stop()
        line.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("program")
    parser.add_argument("--seconds", type=float, default=20.0)
    parser.add_argument("--quick", action="store_true", help="5 s each, not judged")
    args = parser.parse_args()
    seconds = 5.0 if args.quick else args.seconds
    program = os.path.abspath(args.program)
    launcher.HOVERLINK = program
    os.environ.setdefault("VIRTUAL_INPUT",
                          os.path.join(os.path.dirname(program), "tests", "virtual_input"))
    wayland_session.VIRTUAL_INPUT = os.environ["VIRTUAL_INPUT"]
    try:
        session = wayland_session.WaylandSession()
    except unittest.SkipTest as why:
        print(f"idle CPU in a Wayland session: not measured here: {why}")
        return 0
    try:
        xwayland = idle_pct(session, None, seconds)
        native = idle_pct(session, "wayland", seconds)
    finally:
        session.close()
    met = native <= xwayland + TARGET_POINTS
    print(f"idle CPU in a Wayland session ({seconds:.0f} s each, pointer at rest in the square)")
    print(f"  Xwayland        {xwayland:.3f} % of a core")
    print(f"  native Wayland  {native:.3f} % of a core   target <= {xwayland + TARGET_POINTS:.3f} %"
          f"  {'met' if met else 'MISSED'}")
    if args.quick:
        return 0
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
