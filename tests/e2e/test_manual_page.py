"""The manual page and the README against the program. The page renders
without a warning, has its sections and documents each option that --help
names; each transcript in its EXAMPLES (a block whose lines start with "$ ")
is what the program prints, run on the fake ports of the port-reason tests.
The README stays a quick start that points to the page."""
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from harness import launcher
from harness.mounts import private_mounts_missing
from harness.program import SANITIZER_LINE
from harness.waiting import PROGRAM_ENDS
from harness.xserver import XServer
from test_port_reasons import FAKE_SYSTEM

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
PAGE = os.path.join(SOURCE, "packaging", "deb", "hoverlink.1")
README = os.path.join(SOURCE, "README.md")
README_MOST_BYTES = 15_000
SECTIONS = ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "FILES", "PORT NAMES",
            "WHAT THE BOARD SAYS BACK", "THE WINDOW", "EXIT STATUS", "ENVIRONMENT", "EXAMPLES",
            "SEE ALSO")
# The fake machine of the port-reason tests, its sysfs and /dev laid out, and
# then the shell command named first run there in place of the program.
FAKE_LAYOUT = FAKE_SYSTEM[:FAKE_SYSTEM.index('"$1" --list')] + 'exec sh -c "$1"\n'


def version():
    """The version CMakeLists.txt gives, which the package puts in the page."""
    with open(os.path.join(SOURCE, "CMakeLists.txt")) as f:
        return re.search(r"project\(hoverlink VERSION (\S+)", f.read()).group(1)


def rendered_page():
    """The page as man shows it, in plain ASCII, with the package's version."""
    with open(PAGE) as f:
        source = f.read().replace("@VERSION@", version())
    return subprocess.run(["groff", "-man", "-Tascii", "-P-cbou"], input=source, check=True,
                          stdout=subprocess.PIPE, text=True,
                          env=dict(os.environ, LC_ALL="C")).stdout


def sections(text):
    """{heading: its lines} of a rendered page."""
    found, heading = {}, None
    for line in text.splitlines():
        if re.fullmatch(r"[A-Z][A-Z ]*", line):
            heading = line
            found[heading] = []
        elif heading is not None:
            found[heading].append(line)
    return found


def transcripts(lines):
    """(the shell commands, what they print) of each block of the lines
    whose first line is a command after a prompt."""
    blocks, block = [], []
    for line in lines + [""]:
        if line.strip():
            block.append(line)
            continue
        if block:
            indent = min(len(b) - len(b.lstrip()) for b in block)
            block = [b[indent:] for b in block]
            if block[0].startswith("$ "):
                commands = [b[2:] for b in block if b.startswith("$ ")]
                printed = [b for b in block if not b.startswith("$ ")]
                blocks.append(("\n".join(commands), "".join(p + "\n" for p in printed)))
        block = []
    return blocks


class ManualPage(unittest.TestCase):
    def test_the_page_renders_without_a_warning(self):
        run = subprocess.run(["groff", "-ww", "-z", "-man", PAGE], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
        self.assertEqual((run.returncode, run.stderr), (0, ""))

    def test_the_page_has_its_sections_in_order(self):
        headings = [h for h in sections(rendered_page()) if h in SECTIONS]
        self.assertEqual(headings, list(SECTIONS))

    def test_each_option_that_help_names_is_in_the_synopsis_and_under_options(self):
        helped = subprocess.run([*launcher.LAUNCHER, launcher.HOVERLINK, "--help"], check=True,
                                stdout=subprocess.PIPE, text=True, timeout=PROGRAM_ENDS).stdout
        options = re.findall(r"^\s+(--?[a-z][a-z-]*)\s", helped, re.MULTILINE)
        self.assertIn("--list", options, helped)
        page = sections(rendered_page())
        # An option's own paragraph starts at the section's indent with its
        # names ("--help, -h"), its text further in or beside a short name.
        tags = [re.match(r" {7}(--?[a-z-]+(?:, --?[a-z-]+)*)(?:\s|$)", line)
                for line in page["OPTIONS"]]
        documented = {name for tag in tags if tag for name in tag.group(1).split(", ")}
        synopsis = " ".join(page["SYNOPSIS"])
        for option in options:
            with self.subTest(option):
                self.assertIn(option, documented)
                self.assertRegex(synopsis, rf"(?<![\w-]){re.escape(option)}(?![\w-])")

    def test_the_readme_is_a_quick_start_that_points_to_the_page(self):
        with open(README, "rb") as f:
            readme = f.read()
        self.assertLessEqual(len(readme), README_MOST_BYTES)
        text = readme.decode()
        for command in ("bash scripts/start.sh", "bash scripts/test.sh", "man hoverlink",
                        "man -l packaging/deb/hoverlink.1"):
            with self.subTest(command):
                self.assertIn(command, text)

    def test_the_archives_readmes_name_both_places_of_the_file(self):
        for system, user_folder in (("linux", "~/.config/hoverlink/"),
                                    ("windows", "%APPDATA%\\hoverlink\\")):
            with self.subTest(system):
                with open(os.path.join(SOURCE, "packaging", system, "README.txt")) as f:
                    text = " ".join(f.read().split())
                self.assertIn("beside", text)
                self.assertIn(user_folder, text)
                self.assertNotIn("must lie in the same folder", text)


class Examples(unittest.TestCase):
    """Each transcript run in a shell of its own, as a user with the program
    installed on the PATH and nothing in ~/.config yet, on the fake ports,
    with an X server for the window; what the shell prints, on stdout and
    stderr, is what the page says."""

    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("needs root: a mount namespace with the fake ports")
        missing = private_mounts_missing()
        if missing:
            self.skipTest(f"no private mount namespace for the fake ports: {missing}")

    def run_transcript(self, commands, x):
        home = tempfile.mkdtemp(prefix="hoverlink-man-")
        self.addCleanup(shutil.rmtree, home)
        bin_folder = os.path.join(home, "bin")
        os.mkdir(bin_folder)
        # A copy, so that no hoverlink.ini beside the built program is read.
        shutil.copy(launcher.HOVERLINK, os.path.join(bin_folder, "hoverlink"))
        env = {"PATH": f"{bin_folder}:/usr/bin:/bin", "HOME": home, "LC_ALL": "C",
               "DISPLAY": x.env["DISPLAY"]}
        for name in ("XAUTHORITY", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"):
            if name in x.env:
                env[name] = x.env[name]
        run = subprocess.run(["unshare", "--mount", "--propagation", "unchanged",
                              "sh", "-c", FAKE_LAYOUT, "fake-machine", "set -e\n" + commands],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env, cwd=home,
                             timeout=60)
        return run.returncode, SANITIZER_LINE.sub(b"", run.stdout).decode(errors="replace")

    def test_each_transcript_prints_what_the_page_says(self):
        blocks = transcripts(sections(rendered_page())["EXAMPLES"])
        programs = [c for c, _ in blocks if re.search(r"^hoverlink\b", c, re.MULTILINE)]
        self.assertGreaterEqual(len(programs), 3, blocks)
        x = XServer(window_manager=False)
        self.addCleanup(x.close)
        for commands, printed in blocks:
            with self.subTest(commands):
                self.assertEqual(self.run_transcript(commands, x), (0, printed))


if __name__ == "__main__":
    unittest.main()
