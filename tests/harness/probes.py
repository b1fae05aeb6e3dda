"""Size, CPU time and open files of a running process, from /proc."""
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


def open_paths(pid):
    """What the process's descriptors name, as /proc reads them: a path,
    with " (deleted)" once its name has gone. None for a process gone."""
    folder = f"/proc/{pid}/fd"
    try:
        names = os.listdir(folder)
    except OSError:
        return None
    paths = set()
    for name in names:
        try:
            paths.add(os.readlink(os.path.join(folder, name)))
        except OSError:
            pass  # closed meanwhile
    return paths


def anyone_holds(path):
    """Whether any process holds path open (its name as open_paths reads it)."""
    for pid in os.listdir("/proc"):
        if pid.isdigit() and path in (open_paths(pid) or ()):
            return True
    return False
