"""Faults on the built program, driven through a pipe: writes cut off part
way by a file size limit, folders where files should be, a bulletin path
into a missing folder, and the end of input at every prompt of a long
session. Each shows its failure line, keeps the old files byte for byte,
and the run goes on or ends cleanly."""

import os
import resource
import unittest

import e2e_support as e2e

# Counted over the whole run, for the summary line at the end.
FIGURES = {"file failures shown": 0, "ends of input": 0}


def size_limit(limit):
    def apply():
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    return apply


def ten_questions():
    """Replies typing ten questions of eight responses each, the eleventh
    prompt answered empty, and the ten review screens."""
    lines = []
    for q in range(1, 11):
        lines.append("Question number %d, long enough to fill the file" % q)
        lines += ["Response %d of question %d, also long" % (r, q)
                  for r in range(1, 9)]
    return lines + [""] + [""] * 10


class FaultTest(unittest.TestCase):
    def setUp(self):
        self.folder = e2e.SurveyFolder()
        self.addCleanup(self.folder.cleanup)

    def run_session(self, lines, failures, preexec_fn=None):
        """Runs `lines`; checks the clean end and that exactly the lines in
        `failures` were shown, each followed by the ENTER prompt."""
        out = e2e.run_checked(self, self.folder, lines, failures, preexec_fn)
        FIGURES["file failures shown"] += len(failures)
        return out

    def test_catalogue_write_cut_off_part_way(self):
        e2e.prepare_deletion_folder(self.folder)
        before = self.folder.snapshot()
        self.assertGreater(len(before["SURVEY.DAT"]), 300)
        failure = "Cannot write SURVEY.DAT: File too large"
        out = self.run_session(
            ["1", "",                              # load: the save fails
             "1", "1", "New description", "", "", "y", "",  # at the warning
             "a",
             "1", "",                               # the next load
             "2", "2", "",                          # a deletion refused
             "2"],
            [failure] * 3 +
            ["Cannot write SNAPSHOT/00000001.SNP: File too large: "
             "nothing is emptied"], size_limit(150))
        # What was read is shown although it could not be written back.
        self.assertIn("  1   Computer you use\n", out)
        # The deletion's snapshot does not fit: nothing is emptied.
        self.assertEqual(self.folder.snapshot(), before)
        self.assertEqual(os.listdir(self.folder.file("SNAPSHOT")), [])

    def test_a_deletion_whose_catalogue_cannot_be_saved_empties_nothing(self):
        """The record is the deletion's commit point: its snapshot fits, the
        cleared SURVEY.DAT does not (a file size limit between the two, in
        place of a disk that fills), and no file is emptied."""
        slots = [("Short", "b1.BBS", "b1.CLR")] + [
            ("A description long enough to make the catalogue large %d" % n,
             "", "") for n in range(2, 11)]
        self.folder.write("SURVEY.DAT", e2e.catalog_file(slots))
        for name in ("b1.BBS", "b1.CLR", "SURVEY01.QST", "SURVEY01.USR"):
            self.folder.write(name, name + " bytes\r\n")
        before = self.folder.snapshot()
        self.assertGreater(len(before["SURVEY.DAT"]), 600)
        failure = "Cannot write SURVEY.DAT: File too large"
        self.run_session(["1", "", "2", "1", "", "2"],
                         [failure, failure + ": nothing is emptied"],
                         size_limit(600))
        self.assertEqual(self.folder.snapshot(), before)
        self.assertEqual(os.listdir(self.folder.file("SNAPSHOT")), [])

    def test_question_file_write_cut_off_part_way(self):
        e2e.prepare_deletion_folder(self.folder)
        before = self.folder.snapshot()
        self.run_session(
            ["1", "1", "1", "", "", "", "y", "c"] + ten_questions() +
            ["", "", "2"],
            ["Cannot write SURVEY01.QST: File too large: the questions are "
             "not written",
             "Cannot write SNAPSHOT/00000002.SNP: File too large: the "
             "questions typed are lost"], size_limit(1000))
        # The catalogue fits; the old questions and their answers stay. The
        # typed set does not fit in a snapshot either, and the snapshot of
        # the old files, which undoes nothing, is removed.
        self.assertEqual(self.folder.snapshot(), before)
        self.assertEqual(os.listdir(self.folder.file("SNAPSHOT")), [])

    def test_folders_where_files_should_be(self):
        cases = [
            # (folder made, replies, failures, what changes)
            ("SURVEY.DAT",                         # refused at the warning
             ["1", "", "1", "1", "Typed", "", "", "y", "", "2"],
             ["Cannot create SURVEY.DAT: Is a directory",
              e2e.CATALOG_NOT_READ], {}),
            ("SURVEY01.QST",                       # found at C
             ["1", "1", "1", "", "", "", "y", "c", "", "2"],
             ["Cannot read SURVEY01.QST: Is a directory"], {}),
            # Found at C, before anything is typed: both stay.
            ("SURVEY01.USR",
             ["1", "1", "1", "", "", "", "y", "c", "", "2"],
             ["Cannot empty SURVEY01.USR: Is a directory"], {}),
            ("SURVEY01.QST",                       # at a deletion
             ["1", "2", "1", "", "2"],
             ["Cannot empty SURVEY01.QST: Is a directory"],
             {"e:/qx/doors/test5/MONO01.BBS": b"",
              "e:/qx/doors/test5/COLOR01.CLR": b"", "SURVEY01.USR": b"",
              "SURVEY.DAT": e2e.catalog_file(
                  [("None", " ", " ")] + e2e.DELETION_SLOTS[1:])}),
        ]
        for made, replies, failures, changes in cases:
            with self.subTest(folder=made, replies=replies):
                self.folder = e2e.SurveyFolder()  # One for each case.
                self.addCleanup(self.folder.cleanup)
                if made != "SURVEY.DAT":
                    e2e.prepare_deletion_folder(self.folder)
                if os.path.exists(self.folder.file(made)):
                    os.remove(self.folder.file(made))
                os.mkdir(self.folder.file(made))
                expected = self.folder.snapshot()
                expected.update(changes)
                self.run_session(replies, failures)
                self.assertEqual(self.folder.snapshot(), expected)

    def test_bulletin_path_into_a_missing_folder(self):
        e2e.prepare_deletion_folder(self.folder)
        slots = list(e2e.DELETION_SLOTS)
        slots[0] = ("Lost", "nowhere\\MONO01.BBS", slots[0][2])
        self.folder.write("SURVEY.DAT", e2e.catalog_file(slots))
        before = self.folder.snapshot()
        self.run_session(
            ["1", "2", "1", "", "2"],
            ["Cannot empty nowhere\\MONO01.BBS: No such file or directory"])
        after = self.folder.snapshot()
        # The other three files are emptied all the same, and the slot
        # leaves the catalogue.
        for name in ["e:/qx/doors/test5/COLOR01.CLR", "SURVEY01.QST",
                     "SURVEY01.USR"]:
            self.assertEqual(after[name], b"", name)
            before[name] = b""
        before["SURVEY.DAT"] = e2e.catalog_file([("None", " ", " ")] +
                                                slots[1:])
        self.assertEqual(after, before)
        self.assertFalse(self.folder.exists("nowhere"))


def is_whole_catalog(data):
    """True when `data` is ten lines exactly as the catalogue is written."""
    lines = data.split(b"\r\n")
    if len(lines) != 11 or lines[-1] != b"":
        return False
    for line in lines[:10]:
        items = line.decode("latin-1").split(",")
        if len(items) != 3:
            return False
        fields = [i.strip(" ") for i in items]
        # A stored blank (a deleted slot's path) reads back as empty.
        for blanks in ([], [1], [2], [1, 2]):
            trial = [(" " if i in blanks else f) for i, f in enumerate(fields)]
            if e2e.catalog_line(*trial).encode("latin-1") == line + b"\r\n":
                break
        else:
            return False
    return True


class EndOfInputTest(unittest.TestCase):
    """A session that meets every prompt of the program, cut after each of
    its lines: the run must end at once at the next prompt, with exit
    status 0, having written everything up to that prompt and nothing
    after it, and no file half-written."""

    LINES = [
        "0", "x", "1",                 # main menu: out of range, not a number
        "5", "1",                      # survey list again, then edit
        "0", "1",                      # slot prompt repeated
        "Desc, with comma", "New desc", "", "",   # a comma refused
        "n", "", "", "", "y",          # unconfirmed, then confirmed
        "what", "c",                   # warning shown again, continue
        "Q1, with comma", "R1", "R2", "", "Q2", "", "",
        "", "",                        # two review screens
        "1", "2", "1", "",             # delete slot 1 (a bulletin fails)
        "1", "3", "2",
    ]
    # The reply that ends the last review screen: the question file is
    # written only after it.
    LAST_REVIEW = 26
    # The ENTER after the failed bulletin of slot 1. The deletion is already
    # under way: an end of input there still empties the rest of its files
    # and saves the cleared slot.
    DELETION = 30
    NEW_QUESTIONS = (b" 2 \r\nQ1\xbf with comma, 3\r\nR1,0\r\nR2,0\r\n"
                     b"Other ...,0\r\nQ2, 1\r\nOther ...,0\r\n")

    def test_end_of_input_at_every_prompt(self):
        lines = self.LINES
        full_folder = self.fresh_folder()
        self.addCleanup(full_folder.cleanup)
        status, full, _ = e2e.run_piped(full_folder, lines)
        self.assertEqual(status, 0)
        self.assertEqual(full.count("Cannot empty nowhere"), 1)
        for k in range(len(lines)):
            with self.subTest(lines_typed=k, next_reply=lines[k]):
                folder = self.fresh_folder()
                try:
                    self.check_cut(folder, lines, k, full)
                finally:
                    folder.cleanup()
                FIGURES["ends of input"] += 1

    def fresh_folder(self):
        folder = e2e.SurveyFolder()
        e2e.prepare_deletion_folder(folder)
        slots = list(e2e.DELETION_SLOTS)
        slots[0] = (slots[0][0], "nowhere\\MONO01.BBS", slots[0][2])
        folder.write("SURVEY.DAT", e2e.catalog_file(slots))
        return folder

    def check_cut(self, folder, lines, k, full):
        before = folder.snapshot()
        status, out, err = e2e.run_piped(folder, lines[:k])
        self.assertEqual((status, err), (0, b""))
        # Everything up to the prompt that met the end, and nothing more.
        self.assertTrue(full.startswith(out), out[-500:])
        self.assertTrue(full[len(out):].startswith(lines[k] + "\n"),
                        "stopped at %r" % out[-200:])
        self.assertEqual(folder.leftovers(), [])
        after = folder.snapshot()
        self.assertTrue(is_whole_catalog(after["SURVEY.DAT"]),
                        after["SURVEY.DAT"])
        if k <= self.LAST_REVIEW:
            expected = before["SURVEY01.QST"], before["SURVEY01.USR"]
        elif k < self.DELETION:
            expected = self.NEW_QUESTIONS, b""
        else:
            expected = b"", b""
        self.assertEqual((after["SURVEY01.QST"], after["SURVEY01.USR"]),
                         expected)


def tearDownModule():
    print("\nfaults injected: %d file failures shown, %d ends of input; "
          "old files kept byte for byte" % (FIGURES["file failures shown"],
                                            FIGURES["ends of input"]))


if __name__ == "__main__":
    e2e.main()
