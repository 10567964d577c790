"""Memory running out at any point of a session. The program under test is
a build whose operator new fails from the allocation that
SURVEY_FAIL_ALLOCATION names on. Wherever that falls, the run must end with
exit status 1 and the one line "survey-maint: out of memory" on standard
error, leave no temporary file, and leave every file either as it was
before or as a step of the session wrote it whole; on a terminal the
attributes are reset first."""

import os
import re
import subprocess
import unittest

import e2e_support as e2e

MONO = "e:\\qx\\doors\\test5\\MONO01.BBS"
COLOR = "e:\\qx\\doors\\test5\\COLOR01.CLR"
# The first use of the Doc file's worked example, then slot 1 deleted.
SESSION = ["1", "1", "1", "Computer you use", MONO, COLOR, "Y", "C",
           "Best pet, cat or dog?", "Cat", "Dog", "", "Any comments", "",
           "", "", "", "1", "2", "1", "", "", "2"]
SAVED = e2e.catalog_file([("Computer you use", MONO, COLOR)] +
                         [("None", "", "")] * 9)
DELETED = e2e.catalog_file([("None", " ", " ")] + [("None", "", "")] * 9)
# What each file may hold at any moment: missing (None), made sure of,
# or written whole by a step of the session.
ALLOWED = {
    "SURVEY.DAT": {None, b"", e2e.EMPTY_CATALOG, SAVED, DELETED},
    "SURVEY01.QST": {None, b"", e2e.WORKED_QUESTION_FILE},
    "SURVEY01.USR": {None, b""},
}
OUT_OF_MEMORY = b"survey-maint: out of memory\n"
RUNS = 300


def run(folder, fail_from):
    env = dict(os.environ, SURVEY_FAIL_ALLOCATION=str(fail_from))
    data = "".join(line + "\n" for line in SESSION).encode("latin-1")
    result = e2e.run([e2e.program()], cwd=folder.path, input=data,
                     stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                     env=env, timeout=60)
    return result.returncode, result.stderr


class MemoryTest(unittest.TestCase):
    def setUp(self):
        self.folder = e2e.SurveyFolder()
        # The folder of the moment: fresh() replaces it.
        self.addCleanup(lambda: self.folder.cleanup())

    def fresh(self):
        self.folder.cleanup()
        self.folder = e2e.SurveyFolder()
        # The bulletins the deletion empties, so that their folder exists.
        self.folder.write("e:/qx/doors/test5/MONO01.BBS", b"")
        self.folder.write("e:/qx/doors/test5/COLOR01.CLR", b"")

    def allocations(self):
        """The number of allocations of the whole session: the first
        failure point from which the session runs to its end."""
        low, high = 1, 1
        while True:
            self.fresh()
            if run(self.folder, high)[0] == 0:
                break
            low, high = high, high * 2
        while low < high:  # Runs from `high` on end normally.
            middle = (low + high) // 2
            self.fresh()
            if run(self.folder, middle)[0] == 0:
                high = middle
            else:
                low = middle + 1
        return high - 1

    def test_out_of_memory_anywhere_loses_nothing(self):
        total = self.allocations()
        self.fresh()
        self.assertEqual(run(self.folder, total + 1), (0, b""))
        self.assertEqual(self.folder.read("SURVEY.DAT"), DELETED)
        points = sorted({1 + (total - 1) * i // (RUNS - 1)
                         for i in range(RUNS)})
        for fail_from in points:
            with self.subTest(fail_from=fail_from, of=total):
                self.fresh()
                self.assertEqual(run(self.folder, fail_from),
                                 (1, OUT_OF_MEMORY))
                self.assertEqual(self.folder.leftovers(), [])
                for name, allowed in ALLOWED.items():
                    data = (self.folder.read(name)
                            if self.folder.exists(name) else None)
                    self.assertIn(data, allowed, name)
        print("\nout of memory at %d of %d allocations: nothing lost" %
              (len(points), total))

    def test_terminal_attributes_reset(self):
        total = self.allocations()
        self.fresh()
        os.environ["SURVEY_FAIL_ALLOCATION"] = str(total)
        try:
            terminal = e2e.PtyTerminal(self.folder)
        finally:
            del os.environ["SURVEY_FAIL_ALLOCATION"]
        self.addCleanup(terminal.close)
        for line in SESSION:
            terminal.send_line(line)
        status = terminal.wait_exit()
        self.assertTrue(os.WIFEXITED(status) and os.WEXITSTATUS(status) == 1,
                        status)
        # The colours were set, then reset, then the one line.
        raw = terminal.raw
        self.assertIn(b"\x1b[0;97;44m", raw)
        last_colours = raw.rindex(b"\x1b[0;97;44m")
        self.assertRegex(raw[last_colours:],
                         re.compile(rb"\x1b\[0m[^\x1b]*survey-maint: out of "
                                    rb"memory\r\n$", re.S))


TIME = "/usr/bin/time"  # GNU time, Debian package "time".


def peak_memory(folder, arguments):
    """The exit status of the program run with `arguments` in `folder`, its
    output thrown away, and the most memory it held at once, in bytes. The
    peak comes from GNU time: a child forked straight from this script
    starts with the script's own pages, which its peak would count."""
    report = os.path.join(folder.path, "..", os.path.basename(folder.path) +
                          ".time")
    done = subprocess.run([TIME, "-f", "%M", "-o", report, e2e.program()] +
                          arguments, cwd=folder.path,
                          stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL, timeout=120)
    with open(report) as f:
        kib = int(f.read().split()[-1])
    os.remove(report)
    return done.returncode, kib * 1024


class LongLineTest(unittest.TestCase):
    """A question file whose one line is 60 MiB, shown and refused for an
    edit in the memory of a small file: show keeps its first bytes and its
    length, and edit reads the file through before it holds it whole."""

    LIMIT = 8 << 20

    def folder_with(self, question):
        folder = e2e.SurveyFolder()
        self.addCleanup(folder.cleanup)
        folder.write("SURVEY.DAT",
                     e2e.catalog_file([("Long", "", "")] +
                                      [("None", "", "")] * 9))
        folder.write("SURVEY01.QST",
                     b" 1 \r\n" + question + b", 2\r\nCat,3\r\nDog,1\r\n")
        return folder

    def setUp(self):
        if not os.access(TIME, os.X_OK):
            self.skipTest("GNU time (Debian package time) is not installed")

    def test_a_line_of_60_mib_in_the_memory_of_a_short_one(self):
        small = self.folder_with(b"Best pet?")
        large = self.folder_with(b"Q" * (60 << 20))
        for arguments, status in ((["show", "1"], 0), (["show"], 0),
                                  (["show", "1", "--csv"], 0),
                                  (["edit", "1", "--print"], 1)):
            with self.subTest(arguments=arguments):
                _, base = peak_memory(small, arguments)
                done, peak = peak_memory(large, arguments)
                self.assertLess(peak - base, self.LIMIT,
                                "%d bytes, %d for a short line" % (peak, base))
                self.assertEqual(done, status)


if __name__ == "__main__":
    e2e.main()
