"""Mount namespaces of the tests' own, whose mounts reach nowhere else."""
import subprocess

# Makes every mount of the namespace it runs in private: from / where / is a
# mount point, else from /dev, as in a chroot whose / is a folder of another
# file system (and cannot be made private). Where neither is a mount point,
# a mount on /dev would reach the machine's own.
PRIVATE_MOUNTS = "mount --make-rprivate / 2>/dev/null || mount --make-rprivate /dev"


class SharedMounts(Exception):
    """No mount of the namespace could be made private; says why."""


def _make_private(prefix=()):
    """Runs PRIVATE_MOUNTS after prefix; why it failed, or None."""
    run = subprocess.run([*prefix, "sh", "-c", PRIVATE_MOUNTS], stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, timeout=30)
    if run.returncode == 0:
        return None
    said = run.stdout.decode(errors="replace").strip().splitlines()
    return ("neither / nor /dev is a mount point here, so no mount can be made private "
            f"({said[0] if said else f'status {run.returncode}'})")


def make_mounts_private():
    """Makes the mounts of this process's mount namespace, one of its own,
    private; raises SharedMounts where that cannot be done."""
    why = _make_private()
    if why:
        raise SharedMounts(why)


def private_mounts_missing():
    """Why a new mount namespace cannot be made private here, or None."""
    return _make_private(("unshare", "--mount", "--propagation", "unchanged"))


def need_private_mounts(test):
    """Skips the test where no mount namespace of its own can be made
    private: there a /dev of its own would cover the machine's."""
    missing = private_mounts_missing()
    if missing:
        test.skipTest(f"no private mount namespace for a /dev of the test's own: {missing}")
