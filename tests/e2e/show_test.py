"""`survey-maint show` on the built program: a survey typed through the
menus and then given tallies by hand is shown with every question,
response and tally, shares adding up to 100% and bars within the width;
its CSV reads back through Python's csv module; a damaged question file is
shown up to the line where it departs from its format; and no form of show
creates or changes a file, whatever stands in the place of the files."""

import csv
import io
import os
import random
import re
import select
import stat
import unittest

import e2e_support as e2e

# A survey typed at the menus: texts with commas, double quotes, a byte
# 0xBF of its own and a UTF-8 "¿", and a question left with its tallies 0.
QUESTIONS = [
    ("Best pet, cat or dog?", ["Cat, of course", 'Say "dog"', "Both,,"]),
    ('Caf\xc3\xa9 or "tea"', ["\xc2\xbfCaf\xc3\xa9?", "Tea"]),
    ("Any comments", []),
]
ZERO_QUESTION = 3
# The line question entry shows under a text that holds the byte 0xBF.
BF_NOTE = ("Note: this text holds the byte BF, which the survey door will "
           "read as a comma.")
CSV_HEADER = ["question", "question_text", "response", "response_text",
              "tally"]


def typed_survey(folder):
    """Types QUESTIONS into slot 1 through the menus."""
    replies = ["1", "1", "1", "Pets and drinks", "BULL\\PETS.BBS",
               "BULL\\PETS.CLR", "Y", "C"]
    for question, responses in QUESTIONS:
        replies += [question] + responses + [""]
    replies += [""] + [""] * len(QUESTIONS) + ["2"]
    status, out, err = e2e.run_piped(folder, replies)
    assert (status, err) == (0, b""), err
    # Under the one text that holds it, piped as on a terminal.
    assert out.count(BF_NOTE + "\n") == 1, out


def door(text):
    """`text` as the door reads it: every byte 0xBF a comma."""
    return text.replace("\xbf", ",")


def give_tallies(folder, tallies_for):
    """Replaces the tally of every response line of SURVEY01.QST by hand,
    as the door would: `tallies_for(question, response)` gives each."""
    lines = folder.read("SURVEY01.QST").split(b"\r\n")
    out, at = [lines[0]], 1
    for q in range(1, int(lines[0]) + 1):
        text, count = lines[at].rsplit(b",", 1)
        out.append(lines[at])
        at += 1
        for r in range(1, int(count) + 1):
            text, tally = lines[at].rsplit(b",", 1)
            assert tally == b"0"
            out.append(text + b",%d" % tallies_for(q, r))
            at += 1
    folder.write("SURVEY01.QST", b"\r\n".join(out) + b"\r\n")


def read_csv(data):
    rows = list(csv.reader(io.StringIO(data.decode("latin-1"), newline="")))
    return rows


class ShowTest(unittest.TestCase):
    def setUp(self):
        self.folder = e2e.SurveyFolder()
        self.addCleanup(self.folder.cleanup)

    def snapshot(self):
        """Every entry of the folder: a regular file's bytes, else its
        kind and times (a FIFO is never opened)."""
        entries = {}
        for name in os.listdir(self.folder.path):
            st = os.lstat(self.folder.file(name))
            if stat.S_ISREG(st.st_mode):
                entries[name] = (self.folder.read(name), st.st_mtime_ns)
            else:
                entries[name] = (stat.S_IFMT(st.st_mode), st.st_mtime_ns)
        return entries

    def run_show(self, *arguments):
        before = self.snapshot()
        status, out, err = e2e.run_command(self.folder,
                                           ["show"] + list(arguments))
        self.assertEqual(self.snapshot(), before, arguments)
        return status, out, err

    def test_typed_survey_given_tallies_by_hand(self):
        typed_survey(self.folder)
        rng = random.Random(23)
        tallies = {}

        def tally(q, r):
            value = 0 if q == ZERO_QUESTION else rng.choice(
                [0, 1, 6, 99, rng.randrange(10 ** 6), 2 ** 64 - 1])
            tallies[(q, r)] = value
            return value

        give_tallies(self.folder, tally)

        status, out, err = self.run_show("1", "--csv")
        self.assertEqual((status, err), (0, b""))
        self.assertTrue(out.endswith(b"\r\n"))
        self.assertNotIn(b"\n", out.replace(b"\r\n", b""))
        rows = read_csv(out)
        expected = [CSV_HEADER]
        for q, (question, responses) in enumerate(QUESTIONS, 1):
            for r, response in enumerate(responses + ["Other ..."], 1):
                expected.append([str(q), door(question), str(r),
                                 door(response), str(tallies[(q, r)])])
        self.assertEqual(rows, expected)

        status, out, err = self.run_show("1")
        self.assertEqual((status, err), (0, b""))
        text = out.decode("latin-1")
        self.assertTrue(text.startswith(
            "Survey 1: Pets and drinks\n"
            "  MONO bulletin:   BULL\\PETS.BBS\n"
            "  COLOR bulletin:  BULL\\PETS.CLR\n"
            "  Question file:   SURVEY01.QST, 3 questions, tallies adding up "
            "to %d\n"
            "  User file:       SURVEY01.USR, 0 bytes in 0 lines\n\n"
            % sum(tallies.values())), text)
        blocks = text.split("\nQuestion ")[1:]
        self.assertEqual(len(blocks), len(QUESTIONS))
        for q, ((question, responses), block) in enumerate(
                zip(QUESTIONS, blocks), 1):
            lines = block.rstrip("\n").split("\n")
            self.assertEqual(lines[0], "%d: %s" % (q, door(question)))
            responses = responses + ["Other ..."]
            shares = []
            for r, response in enumerate(responses, 1):
                self.assertEqual(lines[2 * r - 1],
                                 "  %d. %s" % (r, door(response)))
                figures = lines[2 * r]
                self.assertLess(len(figures), 80, figures)
                m = re.fullmatch(r" +(\d+) +(\d+\.\d)%(?:  (#+))?", figures)
                self.assertIsNotNone(m, figures)
                self.assertEqual(int(m.group(1)), tallies[(q, r)])
                shares.append(float(m.group(2)))
                total = sum(tallies[(q, k)] for k in
                            range(1, len(responses) + 1))
                exact = tallies[(q, r)] / total * 100 if total else 0
                self.assertAlmostEqual(shares[-1], exact, delta=0.05)
            if q == ZERO_QUESTION:
                self.assertEqual(shares, [0.0] * len(responses))
            else:
                self.assertAlmostEqual(sum(shares), 100,
                                       delta=0.05 * len(responses))
            self.assertEqual(lines[-1], "  Total: %d" % total)

        status, out, err = self.run_show()
        self.assertEqual((status, err), (0, b""))
        total = sum(tallies.values())
        lines = out.split(b"\n")
        self.assertEqual((len(lines), lines[-1]), (12, b""))
        self.assertRegex(lines[0], rb"\A N  Description +Questions  Answers"
                                   rb"  User lines\Z")
        self.assertRegex(lines[1], rb"\A 1  Pets and drinks +3 +%d +0\Z"
                         % total)
        for line in lines[:-1]:
            self.assertEqual(len(line), 79, line)

    def test_damaged_file_shown_up_to_the_damage(self):
        typed_survey(self.folder)
        give_tallies(self.folder, lambda q, r: q * 10 + r)
        data = self.folder.read("SURVEY01.QST")
        lines = data.split(b"\r\n")
        cases = [
            # name, file, line of the departure, CSV rows read before it
            ("cut after line 4", b"\r\n".join(lines[:4]) + b"\r\n", 5, 2),
            ("tally by hand not a number",
             data.replace(b"Tea,22", b"Tea,lots"), 9, 5),
            ("a comma typed into a text",
             data.replace(b"Tea,22", b"Tea, green,22"), 9, 5),
            ("binary after line 3",
             b"\r\n".join(lines[:3]) + b"\r\n\x00\x01\xff\xfe" * 50, 4, 1),
        ]
        for name, content, line, rows in cases:
            with self.subTest(name):
                self.folder.write("SURVEY01.QST", content)
                status, out, err = self.run_show("1", "--csv")
                self.assertEqual(status, 1)
                self.assertRegex(err.decode("latin-1"),
                                 r"\ASURVEY01.QST departs from its format at "
                                 r"line %d: [^\n]+\n\Z" % line)
                read = read_csv(out)
                self.assertEqual(read[0], CSV_HEADER)
                self.assertEqual(len(read), rows + 1)
                for row in read[1:]:
                    self.assertEqual(int(row[4]),
                                     int(row[0]) * 10 + int(row[2]))
                status, shown, err2 = self.run_show("1")
                self.assertEqual((status, err2), (1, err))
                self.assertEqual(shown.count(b"\nQuestion "),
                                 len({row[0] for row in read[1:]}))
                self.assertEqual(shown.count(b"\n  Total: "),
                                 len({row[0] for row in read[1:]}))
                status, _, err3 = self.run_show()
                self.assertEqual((status, err3), (1, err))

    def test_files_in_odd_states(self):
        # No catalogue: one line, status 1, nothing made.
        for arguments in ([], ["1"], ["1", "--csv"]):
            status, out, err = self.run_show(*arguments)
            self.assertEqual(
                (status, out, err),
                (1, b"", b"Cannot read SURVEY.DAT: No such file or directory\n"))
        self.assertEqual(self.snapshot(), {})

        # A FIFO in the place of the catalogue, and of a question file:
        # refused at once, never waited on.
        os.mkfifo(self.folder.file("SURVEY.DAT"))
        status, out, err = self.run_show()
        self.assertEqual((status, out, err),
                         (1, b"", b"Cannot read SURVEY.DAT: Not a regular file\n"))
        os.remove(self.folder.file("SURVEY.DAT"))
        self.folder.write("SURVEY.DAT", e2e.catalog_file([("None", "", "")] * 10))
        os.mkfifo(self.folder.file("SURVEY02.QST"))
        os.mkdir(self.folder.file("SURVEY02.USR"))
        self.folder.write("SURVEY03.QST", b"")
        self.folder.write("SURVEY03.USR", b"one\r\ntwo")
        status, out, err = self.run_show()
        self.assertEqual(status, 1)
        lines = out.split(b"\n")
        self.assertRegex(lines[2], rb"\A 2  None +unreadable +- +unreadable\Z")
        self.assertRegex(lines[3], rb"\A 3  None +empty +- +2\Z")
        self.assertEqual(err, b"Cannot read SURVEY02.QST: Not a regular file\n"
                              b"Cannot read SURVEY02.USR: Is a directory\n")
        status, out, err = self.run_show("2", "--csv")
        self.assertEqual((status, out, err),
                         (1, b"", b"Cannot read SURVEY02.QST: Not a regular "
                                  b"file\n"))
        status, out, err = self.run_show("2")
        self.assertEqual(status, 1)
        self.assertIn(b"  Question file:   SURVEY02.QST cannot be read: "
                      b"Not a regular file\n"
                      b"  User file:       SURVEY02.USR cannot be read: "
                      b"Is a directory\n", out)
        status, out, err = self.run_show("3")
        self.assertEqual((status, err), (0, b""))
        self.assertTrue(out.endswith(
            b"  Question file:   SURVEY03.QST, empty\n"
            b"  User file:       SURVEY03.USR, 8 bytes in 2 lines\n"), out)

        # Larger than 64 MiB: refused without being read.
        with open(self.folder.file("SURVEY04.QST"), "wb") as f:
            f.truncate((64 << 20) + 1)
        status, out, err = self.run_show("4", "--csv")
        self.assertEqual((status, out), (1, b""))
        self.assertEqual(err, b"Cannot read SURVEY04.QST: Larger than 64 MiB, "
                              b"the most a question file may hold\n")

    def test_on_a_terminal(self):
        self.folder.write("SURVEY.DAT", e2e.catalog_file(
            [("Pets \x1b[2J", "", "")] + [("None", "", "")] * 9))
        self.folder.write("SURVEY01.QST",
                          b" 1 \r\nBest\xbf \x1b]0;x\x07?, 2\r\nCat,3\r\nDog,1\r\n")
        for columns, no_colour in ((50, ""), (50, "1"), (120, "")):
            with self.subTest(columns=columns, no_colour=no_colour):
                status, out = run_on_pty(self.folder, ["show", "1"], columns,
                                         {"NO_COLOR": no_colour})
                self.assertEqual(status, 0)
                bold = b"\x1b[1m" if not no_colour else b""
                end = b"\x1b[0m" if not no_colour else b""
                lines = out.split(b"\r\n")
                self.assertEqual(lines[0],
                                 bold + b"Survey 1:" + end + b" Pets ^[[2J")
                self.assertEqual(lines[6], bold + b"Question 1:" + end +
                                 b" Best, ^[]0;x^G?")
                bar = columns - 1 - len(b"     3   75.0%  ")
                self.assertEqual(lines[8], b"     3   75.0%  " +
                                 b"#" * round(bar * 0.75))
                self.assertLess(len(lines[8]), columns)
                self.assertEqual(lines[10], b"     1   25.0%  " +
                                 b"#" * round(bar * 0.25))
                # The overview fits the terminal, or 80 columns.
                status, out = run_on_pty(self.folder, ["show"], columns,
                                         {"NO_COLOR": no_colour})
                lines = out.replace(bold, b"").replace(end, b"").split(b"\r\n")
                self.assertEqual(len(lines), 12)
                self.assertRegex(lines[1], rb"\A 1  Pets \^\[\[2J +1 +4 +no file\Z")
                for line in lines[:-1]:
                    self.assertEqual(len(line), min(columns, 80) - 1, line)


def run_on_pty(folder, arguments, columns, environment):
    """Runs the program with `arguments` on a pseudo-terminal `columns`
    wide; returns its exit status and all it wrote."""
    import fcntl
    import pty
    import struct
    import termios
    pid, fd = pty.fork()
    if pid == 0:
        try:
            fcntl.ioctl(1, termios.TIOCSWINSZ,
                        struct.pack("HHHH", 25, columns, 0, 0))
            os.chdir(folder.path)
            env = dict(os.environ, TERM="xterm", **environment)
            os.execve(e2e.program(), [e2e.program()] + arguments, env)
        finally:
            os._exit(127)
    e2e.guard_group(pid)  # The child leads a session of its own.
    out = b""
    while True:
        ready, _, _ = select.select([fd], [], [], e2e.TIMEOUT)
        if not ready:
            break
        try:
            data = os.read(fd, 65536)
        except OSError:
            break
        if not data:
            break
        out += data
    e2e.end_group(pid)  # Still writing after TIMEOUT: it is ended.
    _, status = os.waitpid(pid, 0)
    os.close(fd)
    return os.waitstatus_to_exitcode(status), out


if __name__ == "__main__":
    e2e.main()
