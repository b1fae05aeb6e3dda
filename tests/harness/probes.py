"""Size and CPU time of a running process, from /proc."""
import os

def memory_kb(pid, field="VmHWM"):
    """A size from the process's /proc status, in KiB: by default its peak
    resident size, VmHWM; VmRSS is the size now."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise RuntimeError(f"no {field}")


def cpu_seconds(pid):
    """User and system CPU time the process has used so far."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def scheduled_seconds(pid):
    """The CPU time of every thread of the process so far, from the
    scheduler's own nanosecond counts: finer than cpu_seconds' clock ticks,
    for idle figures. A process or thread gone meanwhile counts what was read."""
    total = 0
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
    except OSError:
        pass
    return total / 1e9
