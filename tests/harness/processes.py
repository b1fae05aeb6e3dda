"""Starting and ending the helper processes a rig starts (servers,
compositors, clients): each dies with the test that started it, and each
ends the same way."""
import os
import shutil
import signal
import subprocess
import time

def dies_with_us(setpriv_options=()):
    """A command prefix after which the kernel kills the command when the
    test that started it ends, even by SIGKILL, as ctest ends a test at its
    time-out. setpriv sets the parent-death signal after the change of user
    that setpriv_options may ask for (a change of user clears it)."""
    if not shutil.which("setpriv"):
        if setpriv_options:
            raise RuntimeError("no setpriv to run a helper as another user")
        return ()
    return ("setpriv", *setpriv_options, "--pdeathsig", "KILL")


def end_process(proc, grace=5):
    """Asks proc to end (SIGTERM), kills it if it has not within grace
    seconds, reaps it, and raises if it is still there after that. Nothing
    for a process that is gone or was never started."""
    if proc is None or proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(grace)
        return
    except subprocess.TimeoutExpired:
        proc.kill()
    try:
        proc.wait(grace)
    except subprocess.TimeoutExpired:
        raise RuntimeError(f"{proc.args[0]} (process {proc.pid}) is still there "
                           f"{2 * grace} s after SIGTERM and SIGKILL: {process_state(proc.pid)}")


def process_state(pid):
    """The State line of a process's /proc status ("State:\tS (sleeping)"),
    or "gone"."""
    try:
        with open(f"/proc/{pid}/status") as f:
            return next((line.strip() for line in f if line.startswith("State:")), "no state")
    except OSError:
        return "gone"


def children_of(pid):
    """The pids of a process's children, from /proc."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    if int(f.read().rsplit(")", 1)[1].split()[1]) == pid:
                        found.append(int(entry))
            except (OSError, IndexError, ValueError):
                pass
    return found


def end_pid(pid, grace=5):
    """end_process for a process that is not our child (one a compositor
    started): SIGTERM, SIGKILL after grace seconds, and raises if it is
    still there after that. A zombie counts as gone: it is its parent's to
    reap."""
    def gone():
        return process_state(pid).split()[1:2] in ([], ["Z"])
    for signal_number in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.kill(pid, signal_number)
        except ProcessLookupError:
            return
        deadline = time.monotonic() + grace
        while not gone() and time.monotonic() < deadline:
            time.sleep(0.05)
        if gone():
            return
    raise RuntimeError(f"process {pid} is still there {2 * grace} s after SIGTERM and SIGKILL: "
                       f"{process_state(pid)}")
