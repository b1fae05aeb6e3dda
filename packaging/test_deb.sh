#!/usr/bin/env bash
# Installs a hoverlink .deb as a Debian user would and tries it: in a fresh
# Debian 12 root (debootstrap's minbase, from the mirror), apt-get install
# ./hoverlink_....deb, then an ordinary user with no file but their own
# ~/.config/hoverlink/hoverlink.ini runs /usr/bin/hoverlink on Xvfb, with a
# pseudo-terminal as the board, and the board must hear High and then Low.
# Before that file is written, the line hoverlink writes must say where to
# write it. Run as root (debootstrap, chroot); it takes minutes, mostly the
# download, so scripts/test.sh leaves it out.
#   bash packaging/test_deb.sh dist/hoverlink_1.1.0_amd64.deb
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: $0 <hoverlink.deb>" >&2; exit 2; }
deb=$(realpath "$1")
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}

# The mounts of the root live in a mount namespace of the script's own, so
# they go when it ends, however it ends.
if [ -z "${HOVERLINK_TEST_DEB_NS:-}" ]; then
  exec unshare --mount --propagation private env HOVERLINK_TEST_DEB_NS=1 bash "$0" "$@"
fi

root=$(mktemp -d /var/tmp/hoverlink-deb-root.XXXXXX)
chmod 755 "$root"  # apt's own user downloads into it
xvfb=
cleanup() {
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || :
  umount -R "$root/dev" "$root/proc" "$root/tmp/.X11-unix" 2>/dev/null || :
  rm -rf --one-file-system "$root"
}
trap cleanup EXIT
step() { printf '== %s (at %d s)\n' "$*" "$SECONDS"; }

step "debootstrap --variant=minbase bookworm from $mirror"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.log" 2>&1 ||
  { tail -20 "$root.log"; exit 1; }
rm -f "$root.log"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"

step "apt-get install ./$(basename "$deb")"
cp "$deb" "$root/tmp/"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }
in_root apt-get -q update >/dev/null
in_root sh -c "cd /tmp && apt-get -q -y install ./$(basename "$deb")" | grep -E '^(Setting up|Unpacking) hoverlink|newly installed'
in_root dpkg -s hoverlink | grep -E '^(Status|Version|Depends):'
in_root useradd --create-home --shell /bin/sh maker

# The X server runs outside, its socket bound in: the root holds the program
# and what it depends on, and nothing more.
# Xvfb picks a free display and names it, so other servers may run beside.
mkdir -p "$root/tmp/.X11-unix"
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$root.display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$root.display" ] && break; sleep 0.1; done
display=$(cat "$root.display")
rm -f "$root.display"
[ -n "$display" ] || { echo "Xvfb did not start" >&2; exit 1; }
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"

step "the user maker runs /usr/bin/hoverlink on :$display, a pseudo-terminal as the board"
python3 - "$root" "$display" <<'PY'
import os, pwd, select, subprocess, sys, time, tty

root, display = sys.argv[1], sys.argv[2]
HIGH, LOW = b"\x08\x08\x08\x08High", b"\x08\x08\x08\x08Low"
x_env = dict(os.environ, DISPLAY=f":{display}")
with open(os.path.join(root, "etc/passwd")) as f:
    uid = next(int(line.split(":")[2]) for line in f if line.startswith("maker:"))


def as_maker(*argv, **how):
    """argv as the user maker in the root, with a user's environment."""
    return subprocess.Popen(
        ["chroot", f"--userspec={uid}:{uid}", root, "env", "-i", "HOME=/home/maker",
         "USER=maker", "PATH=/usr/bin:/bin", f"DISPLAY=:{display}", *argv], **how)


def xdotool(*args):
    subprocess.run(["xdotool", *map(str, args)], env=x_env, check=True)


def run(why, expect_said, board=None):
    """Runs hoverlink; board() is given the process while it runs. Checks what
    it wrote to stderr and that it ends with status 0 after a key."""
    program = as_maker("/usr/bin/hoverlink", stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if board:
        board(program)
    else:
        time.sleep(2)
    window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--classname",
                             "^hoverlink$"],
                            env=x_env, stdout=subprocess.PIPE, text=True, timeout=20,
                            check=False).stdout.split()
    if window:
        xdotool("key", "--window", window[0], "q")
    status = program.wait(timeout=15)
    said = program.stderr.read().decode(errors="replace")
    print(f"{why}: exit status {status}; stderr: {said.strip()!r}")
    assert status == 0, "hoverlink did not end with status 0"
    assert expect_said(said), f"hoverlink said {said!r}"


# First, no file anywhere: the line names both places and the user's to write.
run("no hoverlink.ini yet",
    lambda said: "no hoverlink.ini beside /usr/bin/hoverlink or in /home/maker/.config/hoverlink;"
    " write /home/maker/.config/hoverlink/hoverlink.ini" in said)

master, slave = os.openpty()
tty.setraw(master)
tty.setraw(slave)
line = os.ttyname(slave)
os.chown(line, uid, -1)
os.chmod(line, 0o600)
subprocess.run(["chroot", f"--userspec={uid}:{uid}", root, "env", "-i", "HOME=/home/maker",
                "sh", "-c", f"mkdir -p ~/.config/hoverlink && echo {line}:9600"
                " > ~/.config/hoverlink/hoverlink.ini"], check=True)
print(f"maker wrote ~/.config/hoverlink/hoverlink.ini: {line}:9600")


def board(program):
    heard = b""

    def hear(word, within):
        nonlocal heard
        end = time.monotonic() + within
        while not heard.endswith(word) and time.monotonic() < end:
            if select.select([master], [], [], 0.1)[0]:
                heard += os.read(master, 256)
        print(f"the board heard {heard!r}")
        assert heard.endswith(word), f"no {word!r}"

    hear(HIGH, 10)  # the pointer rests in the square: High once the hold is over
    xdotool("mousemove", 10, 10)
    hear(LOW, 5)


xdotool("mousemove", 400, 300)  # the square's centre, the window centred on 800x600
run("with ~/.config/hoverlink/hoverlink.ini", lambda said: said == "", board)
print("installed hoverlink: High and Low arrived")
PY
step "passed"
