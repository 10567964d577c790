"""Piped sessions run on the POSIX build and on the Windows build (under
Wine), each in a fresh folder holding the same files: the exit status, the
output and every file afterwards must be byte for byte the same.

    /usr/bin/python3 piped_sessions_test.py POSIX-PROGRAM WINDOWS-PROGRAM.exe

The sessions pass every screen: the first load, the list, the slot prompt
with refused numbers, edits confirmed and refused, the warning screen
continued and aborted, questions and responses holding commas and the byte
0xBF, the review screens, replies ended by CR LF, a bulletin that cannot be
emptied, deletions, a catalogue that cannot be written, and input that
ends in the middle of a question, and a deletion run with its input and
output redirected to the two bulletins of the survey it deletes. After some
sessions commands run in the
same folder (history, restore); the local date and time that a snapshot
and the history carry are masked. The show command
runs on both builds too, on a folder of surveys with tallies, a damaged
question file and a folder in the place of another: the overview, one
survey, its CSV, and the usage for a slot out of range. So does edit:
the form printed, and forms read from standard input (a text edit with a
comma typed, CR LF ends with a byte order mark, a refusal, a slot without
questions), then the history and the restore of the edit.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "e2e"))
import e2e_support as e2e  # noqa: E402

POSIX = None
WINDOWS = None
TIMEOUT = 60


def run(command, folder, data):
    result = subprocess.run(command, cwd=folder, input=data,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            timeout=TIMEOUT)
    return result.returncode, result.stdout, result.stderr


TIME = re.compile(rb"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d")


# A snapshot's size in the history's rows and in its total, which differ
# by the MODE lines that only the POSIX build writes.
HISTORY_SIZE = re.compile(
    rb"^( *\d+  DATE TIME +\d+  .+?  +(?:\d+|missing|-))  +\d+  ", re.M)
HISTORY_TOTAL = re.compile(rb"SNAPSHOT holds \d+ bytes( \([\d.]+ [MG]iB\))?")


def masked(data):
    """`data` with each local date and time as DATE TIME, and each
    snapshot's size in the history as SIZE."""
    data = TIME.sub(b"DATE TIME", data)
    data = HISTORY_SIZE.sub(rb"\1  SIZE  ", data)
    return HISTORY_TOTAL.sub(b"SNAPSHOT holds SIZE bytes", data)


# A kept file's permission bits, which only the POSIX build records:
# Windows keeps none.
MODE = re.compile(rb"\r\nMODE [0-7]{4}\r\n")


def snapshot(folder):
    files = {}
    for top, dirs, names in os.walk(folder):
        for d in dirs:
            files[os.path.relpath(os.path.join(top, d), folder) + "/"] = None
        for n in names:
            name = os.path.relpath(os.path.join(top, n), folder)
            with open(os.path.join(top, n), "rb") as f:
                data = masked(f.read())
            if name.startswith("SNAPSHOT" + os.sep):
                data = MODE.sub(b"\r\n", data)
            files[name] = data
    return files


def lines(*replies, end=b"\n"):
    return b"".join((r if isinstance(r, bytes) else r.encode("latin-1")) + end
                    for r in replies)


FIRST_USE = lines(
    "1",                                   # the first load, the list
    "1", "0", "11", "x", " 1.4 ",          # slot prompt: refused, then 1
    "Computer you use", "BULL\\MONO01.BBS", "BULL\\COLOR01.CLR",
    "n",                                   # not confirmed: the screen again
    "", "", "", "y",                       # kept, confirmed: warning
    "c",
    "Best pet, cat or dog?", "Cat, of course", "Dog", "",
    b"Caf\xbf or tea", b"Caf\xbf", "Tea, green", "",
    "Any comments", "",
    "",                                    # no fourth question
    "", "", "",                            # the three review screens
    "2")

# Slot 1 names a bulletin in a folder that does not exist; slot 2's files
# are all there.
DELETION_CATALOG = e2e.catalog_file(
    [("Lost bulletins", "MISSING\\MONO01.BBS", "MISSING\\COLOR01.CLR"),
     ("Favorite food", "BULL\\FOOD.BBS", "BULL\\FOOD.CLR")] +
    [("None", "", "")] * 8)
DELETION_FILES = {
    "SURVEY.DAT": DELETION_CATALOG,
    "BULL/FOOD.BBS": b"food mono\r\n",
    "BULL/FOOD.CLR": b"\x1b[33mfood colour\r\n",
    "SURVEY01.QST": b" 1 \r\nOld question, 1\r\nOther ...,0\r\n",
    "SURVEY01.USR": b"answers of survey 1\r\n",
    "SURVEY02.QST": b" 0 \r\n",
    "SURVEY02.USR": b"answers of survey 2\r\n",
}

SESSIONS = [
    # name, files before, input, files that must hold these bytes after,
    # then commands run in the folder
    # A first use destroys nothing, and keeps no snapshot.
    ("first use, every screen", {}, FIRST_USE,
     {"SURVEY01.USR": b""},
     [["history"], ["restore"]]),
    ("replies ended by CR LF", {}, FIRST_USE.replace(b"\n", b"\r\n"),
     {"SURVEY01.USR": b""}, []),
    ("deletions, a bulletin that cannot be emptied", DELETION_FILES,
     lines("1", "2", "0",                  # cancelled: the list again
           "2", "2",                       # slot 2 deleted
           "1", "2", "1", "", "",          # slot 1: two failure notices
           "1", "3", "2"),
     {"BULL/FOOD.BBS": b"food mono\r\n",
      "BULL/FOOD.CLR": b"\x1b[33mfood colour\r\n",
      "SURVEY02.QST": b" 0 \r\n",
      "SURVEY01.USR": b"answers of survey 1\r\n"},
     # Slot 1's deletion undone, then slot 2's.
     [["history"], ["history", "1"], ["restore"], ["restore", "1"],
      ["history"], ["restore", "9"]]),
    # Byte 0x1A, which ends text-mode input on Windows, is a byte like any
    # other in a reply.
    ("warning aborted, menus refused, byte 0x1A kept", {},
     lines("7", "x", "1", "4", "1", "2", b"Only a \x1a description", "",
           "", "Y", "a", "1", "3", "2"),
     {"SURVEY.DAT": e2e.catalog_file(
         [("None", "", ""), ("Only a \x1a description", "", "")] +
         [("None", "", "")] * 8)}, [["history"]]),
    ("input ends in the middle of a question", {},
     lines("1", "1", "3", "Kept", "", "", "y", "C", "Unfinished, question",
           "Yes"),
     {}, []),
    ("the catalogue is a folder", {"SURVEY.DAT/": None},
     lines("1", "", "3", "2"),
     {}, [["restore"]]),
]


# Surveys with tallies given by hand: texts with commas, quotes, a byte
# 0xBF and UTF-8; a damaged file; a folder where a question file should be.
SHOW_FILES = {
    "SURVEY.DAT": e2e.catalog_file(
        [("Pets", "BULL\\PETS.BBS", "BULL\\PETS.CLR"),
         ("Damaged", "", ""), ("A folder", "None", "")] +
        [("None", "", "")] * 7),
    "SURVEY01.QST": b" 2 \r\nBest pet\xbf cat or dog?, 3\r\n"
                    b"Say \"cat\",6\r\nCaf\xc3\xa9 \xc2\xbf\xbf,  4 \r\n"
                    b"Other ...,18446744073709551615\r\n"
                    b"Any comments, 1\r\nOther ...,0\r\n",
    "SURVEY01.USR": b"caller,1\r\ncaller,2\r\n",
    "SURVEY02.QST": b" 1 \r\nQ, 2\r\nA,3\r\nB,three\r\n",
    "SURVEY03.QST/": None,
}

COMMANDS = [
    # name, arguments, exit status
    ("show", ["show"], 1),
    ("show 1", ["show", "1"], 0),
    ("show 1 --csv", ["show", "1", "--csv"], 0),
    ("show 2, damaged", ["show", "2"], 1),
    ("show 2 --csv, damaged", ["show", "2", "--csv"], 1),
    ("show 3 --csv, a folder", ["show", "3", "--csv"], 1),
    ("show 11, the usage", ["show", "11"], 2),
]


# The form of survey 1 as both builds print it, changed as an operator
# would; each edit runs in a fresh folder of SHOW_FILES.
def edit_form(test, change):
    status, form, _ = run([POSIX, "edit", "1", "--print"],
                          make_folder(test, SHOW_FILES), b"")
    assert status == 0
    return change(form)


EDITS = [
    # name, arguments, standard input (a function of the printed form),
    # exit status
    ("edit 1 --print", ["edit", "1", "--print"], lambda form: b"", 0),
    ("edit 1 -, a text with a comma", ["edit", "1", "-"],
     lambda form: form.replace(b"Response: Say \"cat\"\n",
                               b"Response: Say \"cat\", twice\n"), 0),
    ("edit 1 -, CR LF and a byte order mark", ["edit", "1", "-"],
     lambda form: b"\xef\xbb\xbf" + form.replace(
         b"Question: Any comments", b"Question: Comments").replace(
             b"\n", b"\r\n"), 0),
    ("edit 1 -, refused", ["edit", "1", "-"],
     lambda form: form.replace(b"Response: Say \"cat\"\n", b""), 1),
    ("edit 4 -, a slot without questions", ["edit", "4", "-"],
     lambda form: b"Description: New\nMONO bulletin: m\nCOLOR bulletin: c\n"
                  b"Question: First?\nResponse: Yes, sure\n", 0),
    ("edit 2, damaged", ["edit", "2", "--print"], lambda form: b"", 1),
]


# The bulletins of slot 1 are the files that the session's input is read
# from and its output written to, as `survey-maint < replies > log.txt`
# makes them: both are spared, and the rest of the survey is emptied.
REDIRECTED_REPLIES = lines("1", "2", "1", "", "", "3", "2")
REDIRECTED_FILES = {
    "SURVEY.DAT": e2e.catalog_file(
        [("Piped", "replies", "log.txt")] + [("None", "", "")] * 9),
    "SURVEY01.QST": b" 1 \r\nOld question, 1\r\nOther ...,0\r\n",
    "SURVEY01.USR": b"answers of survey 1\r\n",
    "replies": REDIRECTED_REPLIES,
}


def make_folder(test, files):
    base = tempfile.mkdtemp(prefix="survey-piped-")
    test.addCleanup(shutil.rmtree, base, ignore_errors=True)
    for path, content in files.items():
        full = os.path.join(base, path)
        if content is None:
            os.makedirs(full)
            continue
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(content)
    return base


class PipedSessionsTest(unittest.TestCase):
    def test_commands_are_the_same_on_both_builds(self):
        for name, arguments, expected_status in COMMANDS:
            with self.subTest(command=name):
                results = []
                for command in ([POSIX], ["wine", WINDOWS]):
                    base = make_folder(self, SHOW_FILES)
                    status, out, err = run(command + arguments, base, b"")
                    results.append((status, out, err, snapshot(base)))
                posix, windows = results
                self.assertEqual(posix[0], expected_status, name)
                self.assertEqual(posix[3], snapshot(make_folder(
                    self, SHOW_FILES)), name)
                for part, a, b in zip(("status", "output", "errors", "files"),
                                      posix, windows):
                    self.assertEqual(a, b, "%s: %s differ" % (name, part))

    def test_edits_are_the_same_on_both_builds(self):
        for name, arguments, change, expected_status in EDITS:
            with self.subTest(command=name):
                data = edit_form(self, change)
                results = []
                for command in ([POSIX], ["wine", WINDOWS]):
                    base = make_folder(self, SHOW_FILES)
                    status, out, err = run(command + arguments, base, data)
                    for after in (["history"], ["restore"]):
                        done = run(command + after, base, b"")
                        out += b"$ %s: %d\n" % (" ".join(after).encode(),
                                                done[0])
                        out += masked(done[1]) + b"(standard error)\n"
                        out += masked(done[2])
                    results.append((status, out, err, snapshot(base)))
                posix, windows = results
                self.assertEqual(posix[0], expected_status, posix[2])
                for part, a, b in zip(("status", "output", "errors", "files"),
                                      posix, windows):
                    self.assertEqual(a, b, "%s: %s differ" % (name, part))

    def test_sessions_are_the_same_on_both_builds(self):
        for name, files, data, expected, commands in SESSIONS:
            with self.subTest(session=name):
                results = []
                for command in ([POSIX], ["wine", WINDOWS]):
                    base = make_folder(self, files)
                    status, out, err = run(command, base, data)
                    for arguments in commands:
                        done = run(command + arguments, base, b"")
                        out += b"$ %s: %d\n" % (" ".join(arguments).encode(),
                                                done[0])
                        out += masked(done[1])
                        out += b"(standard error)\n" + masked(done[2])
                    results.append((status, out, err, snapshot(base)))
                posix, windows = results
                self.assertEqual(posix[0], 0, name)
                self.assertEqual(posix[2], b"", name)
                for key, content in expected.items():
                    self.assertEqual(posix[3].get(key), content, key)
                for part, a, b in zip(("status", "output", "errors", "files"),
                                      posix, windows):
                    self.assertEqual(a, b, "%s: %s differ" % (name, part))

    def test_redirected_streams_are_spared_on_both_builds(self):
        results = []
        for command in ([POSIX], ["wine", WINDOWS]):
            base = make_folder(self, REDIRECTED_FILES)
            with open(os.path.join(base, "replies"), "rb") as replies, \
                    open(os.path.join(base, "log.txt"), "wb") as log:
                status = subprocess.run(command, cwd=base, stdin=replies,
                                        stdout=log, stderr=subprocess.PIPE,
                                        timeout=TIMEOUT)
            results.append((status.returncode, status.stderr, snapshot(base)))
        posix, windows = results
        self.assertEqual(posix[:2], (0, b""))
        files = posix[2]
        self.assertEqual(files["replies"], REDIRECTED_REPLIES)
        for line in (b"replies is the program's standard input: not emptied",
                     b"log.txt is the program's standard output: not emptied"):
            self.assertIn(line, files["log.txt"])
        self.assertEqual(files["SURVEY01.USR"], b"")
        for part, a, b in zip(("status", "errors", "files"), posix, windows):
            self.assertEqual(a, b, "%s differ" % part)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit("usage: %s POSIX-PROGRAM WINDOWS-PROGRAM.exe" % sys.argv[0])
    POSIX = os.path.abspath(sys.argv[1])
    WINDOWS = os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
