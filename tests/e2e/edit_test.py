"""`survey-maint edit` on the built program: EDITOR set to small scripts
that edit the form as an operator would (in place, or by writing a new file
and renaming it over the form), an editor that fails, is missing or is
killed, a tally the door raises while the editor is open, `edit N -` and
`--print` with CR LF ends, a restore that undoes an edit, the form's own
folder, and edits typed in real editors (vim.tiny, nano) in tmux: an
ordinary change, and a move that is refused."""

import os
import shutil
import stat
import subprocess
import unittest

import e2e_support as e2e

QUESTIONS = (b" 2 \r\nBest pet\xbf cat or dog?, 3\r\nCat,10\r\nDog,4\r\n"
             b"Other ...,0\r\nAny comments, 1\r\nOther ...,2\r\n")
USER_FILE = b"7,1,2\r\n9,2,1\r\n"


class EditTest(unittest.TestCase):
    def setUp(self):
        self.folder = e2e.SurveyFolder()
        self.addCleanup(self.folder.cleanup)
        self.folder.write("SURVEY.DAT", e2e.catalog_file(
            [("One", "a", "b"), ("Favorite food", "None", "")] +
            [e2e.EMPTY_SLOT] * 8))
        self.folder.write("SURVEY02.QST", QUESTIONS)
        self.folder.write("SURVEY02.USR", USER_FILE)
        self.tmp = os.path.join(self.folder.scratch, "tmp")
        os.mkdir(self.tmp)

    def editor(self, body, name="editor"):
        """An editor script: `body` runs with the form's name as $1."""
        path = os.path.join(self.folder.scratch, name + ".sh")
        with open(path, "w") as f:
            f.write("#!/bin/sh\n" + body + "\n")
        os.chmod(path, 0o755)
        return path

    def run_edit(self, editor, arguments=("2",), stdin=b""):
        env = dict(os.environ, EDITOR=editor, TMPDIR=self.tmp)
        env.pop("VISUAL", None)
        return e2e.run_command(self.folder, ["edit"] + list(arguments),
                               env=env, stdin=stdin)

    def test_a_text_edit_keeps_every_tally_and_the_user_file(self):
        marks = os.path.join(self.folder.scratch, "mode")
        # Every folder on the way open to others: the form's bits alone
        # keep them out.
        for folder in (self.folder.base, self.folder.scratch):
            os.chmod(folder, 0o755)
        os.chmod(self.tmp, 0o1777)
        # Saves as many editors do: a new file renamed over the form. As
        # root, it also tries to read the form as nobody.
        editor = self.editor(
            'stat -c %%a "$1" > %s\n'
            'if [ "$(id -u)" = 0 ] && setpriv --reuid=nobody --regid=nogroup'
            ' --clear-groups cat "$1" > /dev/null 2>&1; then\n'
            '  echo readable by nobody >> %s; fi\n'
            'sed "s/^Response: Cat$/Response: Cat, or kitten/" "$1" > "$1.new"'
            ' && mv "$1.new" "$1"' % (marks, marks))
        status, out, err = self.run_edit(editor)
        self.assertEqual((status, err), (0, b""), err)
        self.assertIn(b"Survey 2 is edited", out)
        self.assertEqual(self.folder.read("SURVEY02.QST"), QUESTIONS.replace(
            b"Cat,10", b"Cat\xbf or kitten,10"))
        self.assertEqual(self.folder.read("SURVEY02.USR"), USER_FILE)
        with open(marks) as f:
            self.assertEqual(f.read().strip(), "600")
        self.assertEqual(os.listdir(self.tmp), [])
        # restore undoes it.
        status, _, err = e2e.run_command(self.folder, ["restore"])
        self.assertEqual((status, err), (0, b""))
        self.assertEqual(self.folder.read("SURVEY02.QST"), QUESTIONS)

    def test_a_tally_raised_while_the_form_is_open_is_kept(self):
        editor = self.editor(
            'sed -i "s/^Cat,10/Cat,11/" SURVEY02.QST\n'
            'sed -i "s/^Response: Dog$/Response: Hound/" "$1"')
        status, _, err = self.run_edit(editor)
        self.assertEqual((status, err), (0, b""), err)
        self.assertIn(b"Cat,11\r\nHound,4\r\n",
                      self.folder.read("SURVEY02.QST"))

        # A question file whose questions changed keeps the form out.
        self.folder.write("SURVEY02.QST", QUESTIONS)
        editor = self.editor(
            'printf " 0 \\r\\n" > SURVEY02.QST\n'
            'sed -i "s/^Response: Dog$/Response: Hound/" "$1"')
        status, _, err = self.run_edit(editor)
        self.assertEqual(status, 1)
        self.assertIn(b"was changed while the form was open", err)
        kept = os.listdir(self.tmp)
        self.assertEqual(len(kept), 1)
        form = os.path.join(self.tmp, kept[0], "SURVEY02-form.txt")
        self.assertIn(b"the form is kept in %s (survey-maint edit 2 - < %s "
                      b"installs it).\n" % (form.encode(), form.encode()),
                      err)
        with open(form, "rb") as f:
            self.assertIn(b"Response: Hound\n", f.read())

    def test_a_record_changed_while_the_form_is_open_is_kept(self):
        """Another run gives survey 2 new bulletin paths while the form is
        open: the form, which changed a response only, installs over them,
        and the snapshot holds the new paths."""
        changed = e2e.catalog_file(
            [("One", "a", "b"), ("Favorite food", "NEW.BBS", "NEW.CLR")] +
            [e2e.EMPTY_SLOT] * 8)
        self.folder.write("changed.dat", changed)
        editor = self.editor(
            'cp changed.dat SURVEY.DAT\n'
            'sed -i "s/^Response: Dog$/Response: Hound/" "$1"')
        status, _, err = self.run_edit(editor)
        self.assertEqual((status, err), (0, b""), err)
        self.assertEqual(self.folder.read("SURVEY.DAT"), changed)
        self.assertIn(b"Hound,4\r\n", self.folder.read("SURVEY02.QST"))
        self.assertIn(b"NEW.BBS", self.folder.read("SNAPSHOT/00000001.SNP"))

    def test_an_editor_that_fails_installs_nothing(self):
        for editor, line in [
                (self.editor('echo x >> "$1"; exit 3', "exits"),
                 b") exited with status 3: nothing is installed; the form is "
                 b"kept in "),
                (self.editor('echo x >> "$1"; kill -9 $$', "killed"),
                 b") was ended by signal 9: nothing is installed; the form "
                 b"is kept in "),
                ("no-such-editor-anywhere",
                 b"The editor (no-such-editor-anywhere) was not found: set "
                 b"VISUAL or EDITOR to the one you use: nothing is "
                 b"installed.\n")]:
            status, _, err = self.run_edit(editor)
            self.assertEqual(status, 1)
            self.assertIn(line, err)
            self.assertEqual(self.folder.read("SURVEY02.QST"), QUESTIONS)
            self.assertFalse(self.folder.exists("SNAPSHOT"))
            for name in os.listdir(self.tmp):
                shutil.rmtree(os.path.join(self.tmp, name))

    def test_an_empty_entry_of_path_finds_editor_in_the_current_folder(self):
        """Without VISUAL and EDITOR the program is `editor` where PATH finds
        one, else vi; an empty entry of PATH, first, last or between two, is
        the current folder, as the shell reads it."""
        with open(self.folder.file("editor"), "w") as f:
            f.write("#!/bin/sh\nexit 0\n")
        os.chmod(self.folder.file("editor"), 0o755)
        # A vi that fails, so that a run that misses `editor` is seen.
        fakes = os.path.join(self.folder.scratch, "fakes")
        os.mkdir(fakes)
        with open(os.path.join(fakes, "vi"), "w") as f:
            f.write("#!/bin/sh\nexit 7\n")
        os.chmod(os.path.join(fakes, "vi"), 0o755)
        for path in (":" + fakes, fakes + ":", fakes + "::" + fakes):
            with self.subTest(path=path):
                env = dict(os.environ, PATH=path, TMPDIR=self.tmp)
                for name in ("VISUAL", "EDITOR"):
                    env.pop(name, None)
                status, out, err = e2e.run_command(self.folder, ["edit", "2"],
                                                   env=env)
                self.assertEqual((status, out, err),
                                 (0, b"No change: survey 2 is as it was.\n",
                                  b""))

    def test_a_refused_form_declined_is_kept(self):
        editor = self.editor('sed -i "s/^Response: Dog$//" "$1"')
        status, out, err = self.run_edit(editor, stdin=b"n\n")
        self.assertEqual(status, 1)
        self.assertIn(b"Edit the form again (Y/N)? ", out)
        self.assertIn(b"question 1 has 14 answers: its responses keep their "
                      b"place; change their texts only\n", err)
        self.assertEqual(self.folder.read("SURVEY02.QST"), QUESTIONS)
        self.assertEqual(len(os.listdir(self.tmp)), 1)

    def test_the_forms_folder_goes_with_the_editors_backups(self):
        # Saved with a backup and a swap file beside it, as nano -B and vim
        # leave them: they hold the texts as they were.
        editor = self.editor(
            'cp "$1" "$1~"; cp "$1" "$(dirname "$1")/.form.swp"\n'
            'sed -i "s/^Response: Dog$/Response: Hound/" "$1"')
        status, _, err = self.run_edit(editor)
        self.assertEqual((status, err), (0, b""), err)
        self.assertEqual(os.listdir(self.tmp), [])

    def test_a_temporary_folder_others_may_take_or_none_is_refused(self):
        os.chmod(self.tmp, 0o777)
        editor = self.editor('sed -i "s/^Response: Dog$/Response: Hound/" "$1"')
        status, _, err = self.run_edit(editor)
        self.assertEqual(status, 1)
        self.assertEqual(err, b"The temporary folder %s may be written by "
                         b"others and has no sticky bit: the form is not made "
                         b"there (set TMPDIR to a folder of your own)\n"
                         % self.tmp.encode())
        self.assertEqual(os.listdir(self.tmp), [])
        missing = os.path.join(self.tmp, "missing")
        env = dict(os.environ, EDITOR=editor, TMPDIR=missing)
        status, _, err = e2e.run_command(self.folder, ["edit", "2"], env=env)
        self.assertEqual((status, err), (1, b"Cannot make the form's folder "
                         b"in %s: No such file or directory\n"
                         % missing.encode()))
        self.assertEqual(self.folder.read("SURVEY02.QST"), QUESTIONS)

    def test_print_and_standard_input_with_crlf_ends(self):
        status, form, err = self.run_edit("false", ["2", "--print"])
        self.assertEqual((status, err), (0, b""))
        crlf = form.replace(b"\n", b"\r\n").replace(
            b"Question: Any comments\r\n", b"Question: Any comments?\r\n")
        status, out, err = self.run_edit("false", ["2", "-"], stdin=crlf)
        self.assertEqual((status, err), (0, b""), err)
        self.assertIn(b"Any comments?, 1\r\nOther ...,2\r\n",
                      self.folder.read("SURVEY02.QST"))
        status, out, _ = self.run_edit("false", ["2", "-"], stdin=crlf)
        self.assertEqual(out, b"No change: survey 2 is as it was.\n")


class RealEditorTest(unittest.TestCase):
    """Edits typed in a real editor in tmux: an ordinary change installs,
    a response moved within an answered question is refused."""

    EDITORS = {"vim.tiny": "vim.tiny -u NONE -i NONE -N",
               "nano": "nano --ignorercfiles -B"}

    def setUp(self):
        self.folder = e2e.SurveyFolder()
        self.addCleanup(self.folder.cleanup)
        self.folder.write("SURVEY.DAT", e2e.catalog_file(
            [("One", "a", "b"), ("Favorite food", "None", "")] +
            [e2e.EMPTY_SLOT] * 8))
        self.folder.write("SURVEY02.QST", QUESTIONS)
        self.folder.write("SURVEY02.USR", USER_FILE)
        self.tmp = os.path.join(self.folder.scratch, "tmp")
        os.mkdir(self.tmp)

    def open_form(self, editor):
        if not shutil.which(editor):
            self.skipTest("%s is not installed (scripts/check installs it)"
                          % editor)
        terminal = e2e.TmuxTerminal(
            self.folder, arguments=["edit", "2"],
            env={"EDITOR": self.EDITORS[editor], "TMPDIR": self.tmp})
        self.addCleanup(terminal.close)
        self.assertTrue(terminal.wait_for(
            lambda: any("Description: Favorite food" in r
                        for r in terminal.screen()[0])), terminal.screen())
        return terminal

    def shows(self, terminal, text):
        return terminal.wait_for(
            lambda: any(text in row for row in terminal.screen()[0]))

    def nano_keys(self, terminal, *steps):
        """Each step a key or, in a tuple, a search for a text."""
        for step in steps:
            if isinstance(step, tuple):
                terminal.send_keys("C-w")
                terminal.send_line(step[0])
            else:
                terminal.send_keys(step)

    def save_nano(self, terminal):
        terminal.send_keys("C-o")
        self.assertTrue(self.shows(terminal, "File Name to Write"),
                        terminal.screen())
        terminal.send_keys("Enter")
        self.assertTrue(self.shows(terminal, "Wrote"), terminal.screen())
        terminal.send_keys("C-x")

    def change(self, editor, terminal):
        if editor == "nano":
            self.nano_keys(terminal, ("Response: Dog",), "End")
            terminal.tmux("send-keys", "-t", "road", "-l", ", or puppy")
            self.save_nano(terminal)
        else:
            terminal.send_keys("Escape")
            terminal.send_line(":%s/^Response: Dog$/Response: Dog, or puppy/")
            terminal.send_line(":wq")

    def move(self, editor, terminal):
        """Moves the line of response 2 (Dog) above response 1 (Cat)."""
        if editor == "nano":
            self.nano_keys(terminal, ("Response: Dog",), "C-k", "Up", "Up",
                           "C-u")
            self.save_nano(terminal)
        else:
            terminal.send_keys("Escape")
            terminal.send_line(":/^Response: Dog$/m/^Question: Best/")
            terminal.send_line(":wq")

    def ordinary_change_installs(self, editor):
        terminal = self.open_form(editor)
        self.change(editor, terminal)
        self.assertEqual(terminal.exit_status(), 0, terminal.screen())
        self.assertEqual(self.folder.read("SURVEY02.QST"),
                         QUESTIONS.replace(b"Dog,4", b"Dog\xbf or puppy,4"))
        self.assertEqual(self.folder.read("SURVEY02.USR"), USER_FILE)
        self.assertTrue(self.shows(terminal, "Survey 2 is edited"))
        # nano -B left its backup in the form's folder: gone with it.
        self.assertEqual(os.listdir(self.tmp), [])

    def move_is_refused(self, editor):
        terminal = self.open_form(editor)
        self.move(editor, terminal)
        self.assertTrue(self.shows(terminal, "Edit the form again"),
                        terminal.screen())
        # The line named is the moved one's in the form as it is reopened,
        # under the two lines of faults at its top.
        screen = "".join(terminal.screen()[0])
        self.assertIn("line 25: question 1 has 14 answers: response 1 holds "
                      "the text of response 2, moved: its responses keep "
                      "their place; change their texts only", screen)
        terminal.send_line("n")
        self.assertEqual(terminal.exit_status(), 1, terminal.screen())
        self.assertEqual(self.folder.read("SURVEY02.QST"), QUESTIONS)
        self.assertFalse(self.folder.exists("SNAPSHOT"))
        (kept,) = os.listdir(self.tmp)
        with open(os.path.join(self.tmp, kept, "SURVEY02-form.txt"),
                  "rb") as f:
            self.assertIn(b"Response: Dog\nResponse: Cat\n", f.read())

    def test_an_ordinary_change_installs_in_vim(self):
        self.ordinary_change_installs("vim.tiny")

    def test_an_ordinary_change_installs_in_nano(self):
        self.ordinary_change_installs("nano")

    def test_a_response_moved_in_vim_is_refused(self):
        self.move_is_refused("vim.tiny")

    def test_a_response_moved_in_nano_is_refused(self):
        self.move_is_refused("nano")


if __name__ == "__main__":
    e2e.main()
