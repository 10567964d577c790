"""The examples of README.md and of the man page run as shown, read from
the documents themselves, so that an example changed or added later is
checked too.

An example is marked in the text, where a reader does not see it:

- in README.md, by a comment on the line before its block:
  `<!-- example: FIXTURE -->` before a block of `$ COMMAND` lines, each
  followed by exactly what that command prints (a transcript, run in one
  folder in turn), or `<!-- example: FIXTURE: COMMAND -->` before a block
  of lines that COMMAND prints (among others, in that order, one after
  another);
- in the man page, by `.\\" example: FIXTURE: COMMAND` on the line before
  the `.RS` of a display, whose lines COMMAND prints so; a display that
  cannot be run here says why in `.\\" example not run: REASON`.

Every block of README.md holding a `$ ` line and every display of the man
page's COMMANDS section must be marked. FIXTURE names a survey folder
made below (FIXTURES); COMMAND runs in bash there, `survey-maint` being the
program under test, its standard error with its standard output, piped,
with COLUMNS unset."""

import os
import re
import subprocess
import unittest

import e2e_support as e2e

README = e2e.source_file("README.md")
MAN_PAGE = e2e.source_file("man/survey-maint.1")

README_MARK = re.compile(
    r"^\s*<!-- example: (?P<fixture>[\w-]+)(?:: (?P<command>.*?))? -->\s*$")
README_UNRUN = re.compile(r"^\s*<!-- example not run: .+ -->\s*$")
MAN_MARK = re.compile(r'^\.\\" example: (?P<fixture>[\w-]+): (?P<command>.+)$')
MAN_UNRUN = re.compile(r'^\.\\" example not run: .+$')


# The fixtures ----------------------------------------------------------------

def slots(**given):
    """Ten (description, mono, color) slots: those given by number
    (slot2=(...)), the others empty."""
    return [given.get("slot%d" % n, ("None", "", "")) for n in range(1, 11)]


def sized(word, data):
    """A text of a snapshot: its word and length on a line, its bytes, and
    a line end."""
    return b"%s %d\r\n" % (word, len(data)) + data + b"\r\n"


def snapshot(kind, time, slot, record, files):
    """The bytes of a snapshot of `slot`, whose record (description, mono,
    color) is `record`, keeping `files`: (name, bytes, or None where the
    file was missing)."""
    description, mono, color = (t.encode("latin-1") for t in record)
    out = (b"SURVEY-MAINT SNAPSHOT\r\nKIND %s\r\nTIME %s\r\nSURVEY %d\r\n"
           % (kind, time, slot))
    out += sized(b"DESCRIPTION", description) + sized(b"MONO", mono)
    out += sized(b"COLOR", color) + sized(b"NAMED-MONO", mono)
    out += sized(b"NAMED-COLOR", color) + b"FILES %d\r\n" % len(files)
    for name, data in files:
        out += sized(b"FILE", name)
        out += b"MISSING\r\n" if data is None else (b"MODE 0644\r\n" +
                                                    sized(b"SIZE", data))
    return out + b"END\r\n"


FOOD = ("Favorite food", "e:\\M02.BBS", "e:\\C02.CLR")
# Two questions, the first answered 14 times: Cat 10, Dog 4.
ANSWERED = (b" 2 \r\nBest pet\xbf cat or dog?, 3\r\nCat,10\r\nDog,4\r\n"
            b"Other ...,0\r\nAny comments, 1\r\nOther ...,2\r\n")


def empty_folder(folder):
    """A folder with nothing in it."""


def answered_survey_2(folder):
    """Survey 2, "Favorite food", its first question answered 14 times
    (Cat 10, Dog 4), with six snapshots kept: the next is 7."""
    folder.write("SURVEY.DAT", e2e.catalog_file(slots(slot2=FOOD)))
    folder.write("SURVEY02.QST", ANSWERED)
    folder.write("SURVEY02.USR", b"7,1,2\r\n9,2,1\r\n")
    for n in range(1, 7):
        folder.write("SNAPSHOT/%08d.SNP" % n, snapshot(
            b"edited", b"2026-12-25 09:%02d:00" % n, 2, FOOD,
            [(b"SURVEY02.QST", ANSWERED)]))


def deleted_survey_2(folder):
    """Survey 2, "Favorite food", deleted at 2026-12-25 09:40:12 with a
    user file of 1234 bytes: snapshot 2, of 1689 bytes, the only one."""
    folder.write("SURVEY.DAT", e2e.catalog_file(slots(slot2=("None", " ",
                                                            " "))))
    # As much of the question file as fills the snapshot to its size.
    for pad in range(len(ANSWERED) + 1):
        kept = snapshot(b"deleted", b"2026-12-25 09:40:12", 2, FOOD,
                        [(b"e:\\M02.BBS", None), (b"e:\\C02.CLR", None),
                         (b"SURVEY02.QST", ANSWERED[:pad]),
                         (b"SURVEY02.USR", b"x" * 1232 + b"\r\n")])
        if len(kept) >= 1689:
            break
    assert len(kept) == 1689, len(kept)
    folder.write("SNAPSHOT/00000002.SNP", kept)


def damaged_survey_1(folder):
    """Survey 1, "Pets", whose question file holds a tally "x" at line 4."""
    folder.write("SURVEY.DAT", e2e.catalog_file(slots(slot1=("Pets", "",
                                                            ""))))
    folder.write("SURVEY01.QST", b" 1 \r\nBest pet?, 2\r\nCat,3\r\nDog,x\r\n")


FIXTURES = {
    "empty-folder": empty_folder,
    "answered-survey-2": answered_survey_2,
    "deleted-survey-2": deleted_survey_2,
    "damaged-survey-1": damaged_survey_1,
}


# The examples ----------------------------------------------------------------

class Example:
    """One example: where it stands, its fixture, and either a transcript
    (steps of a command and its whole output) or one command and lines
    that its output holds in a row."""

    def __init__(self, where, fixture, command=None, lines=None, steps=None):
        self.where = where
        self.fixture = fixture
        self.command = command
        self.lines = lines
        self.steps = steps

    def __repr__(self):
        return self.where


def markdown_blocks(lines):
    """(line number of its first line, its lines dedented, the line before
    it that is not blank) for each code block: fenced, or indented by four
    columns more than the text around it."""
    blocks = []
    i = 0
    while i < len(lines):
        line = lines[i]
        before = next((lines[j] for j in range(i - 1, -1, -1)
                       if lines[j].strip()), "")
        if line.strip().startswith("```"):
            end = i + 1
            while end < len(lines) and not lines[end].strip().startswith(
                    "```"):
                end += 1
            blocks.append((i + 2, lines[i + 1:end], before))
            i = end + 1
            continue
        indent = len(line) - len(line.lstrip())
        text_indent = len(before) - len(before.lstrip())
        if (line.strip() and i > 0 and not lines[i - 1].strip()
                and indent >= text_indent + 4):
            end = i
            while end < len(lines) and (not lines[end].strip() or len(
                    lines[end]) - len(lines[end].lstrip()) >= indent):
                end += 1
            while not lines[end - 1].strip():
                end -= 1
            blocks.append((i + 1, [l[indent:] for l in lines[i:end]],
                           before))
            i = end
            continue
        i += 1
    return blocks


def readme_examples():
    with open(README, encoding="utf-8") as f:
        lines = f.read().split("\n")
    examples, unmarked = [], []
    for number, block, before in markdown_blocks(lines):
        where = "README.md:%d" % number
        mark = README_MARK.match(before)
        transcript = any(l.startswith("$ ") for l in block)
        if not mark:
            if transcript and not README_UNRUN.match(before):
                unmarked.append(where)
            continue
        if mark.group("command"):
            examples.append(Example(where, mark.group("fixture"),
                                    command=mark.group("command"),
                                    lines=block))
            continue
        steps = []
        for line in block:
            if line.startswith("$ "):
                steps.append((line[2:], []))
            else:
                steps[-1][1].append(line)
        examples.append(Example(where, mark.group("fixture"), steps=steps))
    return examples, unmarked


def roff_text(line):
    """A text line of the man page as the reader sees it."""
    for escape, text in ((r"\-", "-"), (r"\(lq", '"'), (r"\(rq", '"'),
                         (r"\&", ""), (r"\e", "\\"), (r"\\", "\\")):
        line = line.replace(escape, text)
    return line


def man_examples():
    with open(MAN_PAGE, encoding="utf-8") as f:
        lines = f.read().split("\n")
    examples, unmarked = [], []
    section = ""
    for i, line in enumerate(lines):
        if line.startswith(".SH "):
            section = line[4:]
        if line != ".RS":
            continue
        where = "man/survey-maint.1:%d" % (i + 1)
        before = lines[i - 1]
        mark = MAN_MARK.match(before)
        if not mark:
            if section == "COMMANDS" and not MAN_UNRUN.match(before):
                unmarked.append(where)
            continue
        end = lines.index(".RE", i)
        shown = [roff_text(l) for l in lines[i + 1:end]
                 if not l.startswith(".")]
        examples.append(Example(where, mark.group("fixture"),
                                command=mark.group("command"), lines=shown))
    return examples, unmarked


# Running them ----------------------------------------------------------------

class DocsExamplesTest(unittest.TestCase):
    def run_in(self, folder, command):
        """What `command` prints in `folder`, standard error included."""
        env = {"PATH": self.bin + ":/usr/bin:/bin", "HOME": self.home,
               "LC_ALL": "C.UTF-8", "TZ": "UTC", "TMPDIR": self.home}
        done = subprocess.run(["bash", "-c", command], cwd=folder.path,
                              env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=60)
        return done.stdout.decode("utf-8", "replace")

    def setUp(self):
        scratch = e2e.temporary_folder("survey-e2e-docs-")
        self.addCleanup(e2e.remove_folder, scratch)
        self.bin = os.path.join(scratch, "bin")
        self.home = os.path.join(scratch, "home")
        os.mkdir(self.bin)
        os.mkdir(self.home)
        os.symlink(e2e.program(), os.path.join(self.bin, "survey-maint"))

    def check(self, example):
        self.assertIn(example.fixture, FIXTURES)
        folder = e2e.SurveyFolder()
        self.addCleanup(folder.cleanup)
        FIXTURES[example.fixture](folder)
        if example.steps is not None:
            for command, shown in example.steps:
                out = self.run_in(folder, command)
                self.assertEqual(out, "".join(l + "\n" for l in shown),
                                 "$ " + command)
            return
        out = self.run_in(folder, example.command).split("\n")
        wanted = [l.rstrip() for l in example.lines]
        got = [l.rstrip() for l in out]
        found = any(got[i:i + len(wanted)] == wanted
                    for i in range(len(got) - len(wanted) + 1))
        self.assertTrue(found, "%s printed:\n%s\nnot the lines\n%s" % (
            example.command, "\n".join(out), "\n".join(wanted)))

    def test_every_example_is_marked(self):
        _, readme = readme_examples()
        _, man = man_examples()
        self.assertEqual(readme + man, [],
                         "examples with no mark of their fixture")

    def test_readme_examples_run_as_shown(self):
        examples, _ = readme_examples()
        self.assertGreaterEqual(len(examples), 3)
        for example in examples:
            with self.subTest(example=example):
                self.check(example)

    def test_man_page_examples_run_as_shown(self):
        examples, _ = man_examples()
        self.assertGreaterEqual(len(examples), 6)
        for example in examples:
            with self.subTest(example=example):
                self.check(example)


if __name__ == "__main__":
    e2e.main()
