"""The Windows build under Wine beside other programs:

- hold_file stands in for the door, a virus scanner or an indexer: it holds
  SURVEY.DAT, a question file, a user file or a bulletin open with read,
  write and delete sharing. A file held for a moment is replaced once it is
  let go; one held throughout is a file in use, named as such, and a
  deletion, an edit and a restore beside it are each whole or nothing.
  Ten runs started at once on one catalogue print no failure.
- A bulletin named with double quotes or a wildcard names no file: the
  deletion goes on and says so when that bulletin's turn comes.
- fake_editor stands in for the operator's editor: named by a path that
  holds an accented letter, it is found and opens the form, whose folder
  holds one too; ended by an error status of Windows, its end is told in
  words.

    /usr/bin/python3 beside_other_programs_test.py survey-maint.exe \\
        hold_file.exe fake_editor.exe

Wine has no rename with POSIX semantics (it refuses FileRenameInfoEx), so
the program falls back to MoveFileEx there, which refuses to replace a file
that any process holds open: a file held throughout is in use under Wine,
where Windows 10 and later would replace it.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "e2e"))
import e2e_support as e2e  # noqa: E402

PROGRAM = None
HOLD = None
EDITOR = None
TIMEOUT = 60

FILES = {
    "SURVEY.DAT": e2e.catalog_file(
        [("Pets", "BULL\\PETS.BBS", "BULL\\PETS.CLR")] +
        [("None", "", "")] * 9),
    "SURVEY01.QST": b" 1 \r\nBest pet?, 2\r\nCat,0\r\nOther ...,0\r\n",
    "SURVEY01.USR": b"caller,1\r\n",
    "BULL/PETS.BBS": b"mono\r\n",
    "BULL/PETS.CLR": b"colour\r\n",
}
# The interactive program: the first load, the list, survey 1 deleted,
# then the end.
DELETE_SURVEY_1 = b"1\n2\n1\n\n\n3\n2\n"


def windows_path(path):
    """The name Wine gives the host's `path`."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def make_folder(test, files):
    base = tempfile.mkdtemp(prefix="survey-beside-")
    test.addCleanup(shutil.rmtree, base, ignore_errors=True)
    for path, content in files.items():
        full = os.path.join(base, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(content)
    return base


def read(folder, path):
    with open(os.path.join(folder, path), "rb") as f:
        return f.read()


def files_of(folder):
    """The bytes of each file of FILES in `folder`, None for one missing."""
    found = {}
    for name in FILES:
        path = os.path.join(folder, name)
        found[name] = read(folder, name) if os.path.exists(path) else None
    return found


def run(folder, arguments, data=b"", env=None):
    result = subprocess.run(["wine", PROGRAM] + arguments, cwd=folder,
                            input=data, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, timeout=TIMEOUT, env=env)
    return result.returncode, result.stdout, result.stderr


class Holder:
    """hold_file on `path` in `folder`: for `milliseconds`, or until
    release() when None."""

    def __init__(self, folder, path, milliseconds=None):
        command = ["wine", HOLD, path]
        if milliseconds is not None:
            command.append(str(milliseconds))
        self.process = subprocess.Popen(command, cwd=folder,
                                        stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE)
        line = self.process.stdout.readline()
        if line.strip() != b"held":
            self.release()
            raise AssertionError("hold_file did not hold %s" % path)

    def release(self):
        self.process.stdin.close()
        self.process.wait(timeout=TIMEOUT)
        self.process.stdout.close()


class HeldFilesTest(unittest.TestCase):
    # Each file that a restore replaces, and the line it prints for it.
    HELD = [("SURVEY.DAT", b"Restored survey 1 in SURVEY.DAT: Pets"),
            ("SURVEY01.QST", b"Restored SURVEY01.QST (39 bytes)"),
            ("SURVEY01.USR", b"Restored SURVEY01.USR (10 bytes)"),
            ("BULL\\PETS.BBS", b"Restored BULL\\PETS.BBS (6 bytes)")]

    def deleted(self):
        folder = make_folder(self, FILES)
        status, _, err = run(folder, [], DELETE_SURVEY_1)
        self.assertEqual((status, err), (0, b""))
        self.assertEqual(read(folder, "SURVEY01.QST"), b"")
        return folder

    def test_a_file_held_for_a_moment_is_replaced_once_let_go(self):
        for path, line in self.HELD:
            with self.subTest(held=path):
                folder = self.deleted()
                holder = Holder(folder, path, 700)
                try:
                    status, out, err = run(folder, ["restore"])
                finally:
                    holder.release()
                self.assertEqual((status, err), (0, b""), err)
                self.assertIn(line, out)
                for name, content in FILES.items():
                    self.assertEqual(read(folder, name), content, name)

    def test_a_file_held_throughout_is_in_use(self):
        for path in ("SURVEY.DAT", "SURVEY01.QST", "BULL\\PETS.BBS"):
            with self.subTest(held=path):
                folder = self.deleted()
                holder = Holder(folder, path)
                try:
                    status, _, err = run(folder, ["restore"])
                finally:
                    holder.release()
                self.assertEqual(status, 1, err)
                self.assertIn(b"Cannot write %s: File is in use by another "
                              b"program" % path.encode(), err)
                self.assertNotIn(b"in the folder", err)

    def test_each_step_is_whole_or_nothing_beside_a_held_file(self):
        # Each step, from the folder it starts in, with its arguments and
        # input; its end as it is with no file held is the whole step.
        form = self.changed_form()
        steps = [("deletion", lambda: make_folder(self, FILES), [],
                  DELETE_SURVEY_1),
                 ("edit", lambda: make_folder(self, FILES), ["edit", "1", "-"],
                  form),
                 ("restore", self.deleted, ["restore"], b"")]
        for step, start, arguments, data in steps:
            folder = start()
            before = files_of(folder)
            status, _, err = run(folder, arguments, data)
            self.assertEqual((status, err), (0, b""), step)
            whole = files_of(folder)
            for path, _ in self.HELD:
                with self.subTest(step=step, held=path):
                    folder = start()
                    holder = Holder(folder, path)
                    try:
                        status, out, err = run(folder, arguments, data)
                    finally:
                        holder.release()
                    after = files_of(folder)
                    self.assertIn(after, (before, whole), out + err)
                    if after == before:
                        self.assertIn(b"Cannot write %s: File is in use by "
                                      b"another program" % path.encode(),
                                      out + err)

    def changed_form(self):
        folder = make_folder(self, FILES)
        status, form, err = run(folder, ["edit", "1", "--print"])
        self.assertEqual((status, err), (0, b""))
        return form.replace(b"Response: Cat", b"Response: Cat, of course")

    def test_ten_runs_at_once_print_no_failure(self):
        folder = make_folder(self, FILES)
        form = self.changed_form()
        # Each reads the form from a file of its own, so that all ten are
        # under way at once.
        runs = []
        for i in range(10):
            path = os.path.join(folder, "..", "%s-form%d" % (
                os.path.basename(folder), i))
            self.addCleanup(os.remove, path)
            with open(path, "wb") as f:
                f.write(form)
            with open(path, "rb") as f:
                runs.append(subprocess.Popen(
                    ["wine", PROGRAM, "edit", "1", "-"], cwd=folder, stdin=f,
                    stdout=subprocess.PIPE, stderr=subprocess.PIPE))
        ends = [r.communicate(timeout=TIMEOUT) for r in runs]
        failures = [err for _, err in ends if err]
        self.assertEqual(failures, [])
        self.assertEqual([r.returncode for r in runs], [0] * 10)
        # The comma typed is stored as the door's 0xBF.
        self.assertIn(b"Cat\xbf of course", read(folder, "SURVEY01.QST"))
        self.assertEqual(read(folder, "SURVEY.DAT"), FILES["SURVEY.DAT"])
        leftovers = [n for n in os.listdir(folder) if n.startswith(".")]
        self.assertEqual(leftovers, [])


class NamesTest(unittest.TestCase):
    def test_a_name_no_file_can_have_is_passed_by_the_deletion(self):
        files = dict(FILES)
        files["SURVEY.DAT"] = e2e.catalog_file(
            [("Pets", '"x.bbs"', "BULL\\*.CLR")] + [("None", "", "")] * 9)
        folder = make_folder(self, files)
        status, out, err = run(folder, [], DELETE_SURVEY_1)
        self.assertEqual((status, err), (0, b""))
        self.assertIn(b'Cannot empty "x.bbs": no file can have this name',
                      out)
        self.assertIn(b"Cannot empty BULL\\*.CLR: no file can have this name",
                      out)
        self.assertNotIn(b"nothing is emptied", out)
        self.assertEqual(read(folder, "SURVEY01.QST"), b"")
        self.assertEqual(read(folder, "SURVEY01.USR"), b"")
        self.assertTrue(read(folder, "SURVEY.DAT").startswith(b"None,"))


class EditorTest(unittest.TestCase):
    def edit(self, visual, temp=None):
        """`edit 1` on FILES with VISUAL set to `visual`, run through cmd so
        that TMP (which Wine sets itself) may be set to `temp`."""
        folder = make_folder(self, FILES)
        env = dict(os.environ, VISUAL=visual)
        env.pop("EDITOR", None)
        sets = "" if temp is None else "set TMP=%s&& " % temp
        result = subprocess.run(
            ["wine", "cmd", "/d", "/c", sets + windows_path(PROGRAM) +
             " edit 1"], cwd=folder, stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT,
            env=env)
        self.assertEqual(read(folder, "SURVEY01.QST"), FILES["SURVEY01.QST"])
        return result.returncode, result.stdout, result.stderr

    def test_an_editor_ended_by_windows_is_told_in_words(self):
        editor = windows_path(EDITOR)
        for status, words in (
                ("C0000005", b"was ended by status 0xC0000005"),
                ("C000013A", b"was interrupted"),
                ("3", b"exited with status 3")):
            with self.subTest(status=status):
                code, _, err = self.edit(editor + " " + status)
                self.assertEqual(code, 1, err)
                self.assertIn(b"The editor (" + editor.encode() + b" " +
                              status.encode() + b") " + words +
                              b": nothing is installed.", err)

    def test_accented_letters_in_the_editor_and_the_form_path(self):
        base = tempfile.mkdtemp(prefix="survey-editor-")
        self.addCleanup(shutil.rmtree, base, ignore_errors=True)
        folder = os.path.join(base, "Jos\u00e9")
        temp = os.path.join(folder, "Temp")
        os.makedirs(temp)
        editor = os.path.join(folder, "\u00e9diteur.exe")
        shutil.copy(EDITOR, editor)
        # The form is opened and left as it was: nothing to install.
        code, out, err = self.edit(windows_path(editor) + " 0",
                                   windows_path(temp))
        self.assertEqual((code, err), (0, b""), err)
        self.assertEqual(os.listdir(temp), [])


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.exit("usage: %s survey-maint.exe hold_file.exe fake_editor.exe"
                 % sys.argv[0])
    PROGRAM, HOLD, EDITOR = (os.path.abspath(a) for a in sys.argv[1:4])
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)
