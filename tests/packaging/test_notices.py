"""THIRD-PARTY-NOTICES.txt names each part linked into hoverlink.exe with
its licence, and the zip carries it beside the licence."""
import os
import subprocess
import tempfile
import unittest
import zipfile

from harness import launcher

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
NOTICES = os.path.join(SOURCE, "packaging", "windows", "THIRD-PARTY-NOTICES.txt")

# Each part the static link puts into the exe: the name the notices give
# it, a string the part leaves in the exe (the exe is stripped, so no
# symbol names), and a line of the notice its licence asks to be passed on.
STATIC_PARTS = [
    ("winpthreads", b"mingw-w64-libraries/winpthreads/",
     "Copyright (c) 2011-2016 mingw-w64 project"),
    ("winpthreads' pthread.h", b"mingw-w64-libraries/winpthreads/",
     "Copyright (c) 2010 Lockless Inc."),
    ("The mingw-w64 runtime", b"Mingw-w64 runtime failure:",
     "Copyright (c) 2009-2016 the mingw-w64 project"),
    ("gdtoa", b"Infinity", "Copyright (C) 1997-2001 Lucent Technologies"),
    ("libstdc++", b"__gnu_cxx::__concurrence_lock_error", "GCC RUNTIME LIBRARY EXCEPTION"),
    ("libgcc", b"GCC: (GNU) ", "GCC RUNTIME LIBRARY EXCEPTION"),
]


def notices_text():
    with open(NOTICES, "rb") as f:
        return f.read()


class Notices(unittest.TestCase):
    def test_each_part_linked_into_the_exe_is_named_with_its_licence(self):
        with open(launcher.HOVERLINK, "rb") as f:
            exe = f.read()
        text = notices_text().decode("utf-8")
        for name, mark, licence in STATIC_PARTS:
            with self.subTest(part=name):
                self.assertIn(mark, exe, f"{name} is no longer in {launcher.HOVERLINK}: "
                                         "take it out of the notices and of this table")
                self.assertIn(name, text)
                self.assertIn(licence, text)

    def test_the_notices_read_in_notepad(self):
        data = notices_text()
        self.assertEqual(data.count(b"\n"), data.count(b"\r\n"), "every line ends in CR LF")
        data.decode("ascii")

    def test_the_zip_carries_the_licence_and_the_notices(self):
        folder = tempfile.mkdtemp(prefix="hoverlink-zip-")
        self.addCleanup(subprocess.run, ["rm", "-rf", folder])
        archive = os.path.join(folder, "hoverlink.zip")
        subprocess.run(["bash", os.path.join(SOURCE, "packaging", "make_archive.sh"), "windows",
                        os.path.dirname(launcher.HOVERLINK), archive],
                       check=True, stdout=subprocess.DEVNULL, timeout=120)
        with zipfile.ZipFile(archive) as packed:
            self.assertEqual(packed.read("hoverlink/THIRD-PARTY-NOTICES.txt"), notices_text())
            licence = packed.read("hoverlink/LICENSE.txt")
        with open(os.path.join(SOURCE, "LICENSE"), "rb") as f:
            self.assertEqual(licence, f.read().replace(b"\n", b"\r\n"))


if __name__ == "__main__":
    unittest.main()
