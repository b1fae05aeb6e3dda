"""Ending the helper processes a rig starts (servers, compositors, clients)."""
import subprocess


def end_process(proc, grace=5):
    """Asks proc to end, kills it if it has not within grace seconds, and
    reaps it. Nothing for a process that is gone or was never started."""
    if proc is None or proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(grace)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
