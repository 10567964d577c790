"""The roads on a pseudo-terminal rendered by pyte (with back-colour
erase): bright white on blue over the whole screen after every clear, the
terminal's attributes reset when the run ends, and Ctrl-C in the middle of
an edit or a question entry ending the run with no file half-written."""

import os
import signal
import unittest

import e2e_support as e2e


at_prompt = e2e.at_prompt


class ColourTest(unittest.TestCase):
    def setUp(self):
        self.folder = e2e.SurveyFolder()
        self.addCleanup(self.folder.cleanup)
        self.terminal = e2e.PtyTerminal(self.folder)
        self.addCleanup(self.terminal.close)

    def assert_blue_screen(self, step):
        # pyte shows SGR 97 (bright white) as white with the bold flag.
        wrong = [(y, x, c.fg, c.bold, c.bg)
                 for y, x, c in self.terminal.cells()
                 if (c.fg, c.bold, c.bg) != ("white", True, "blue")]
        self.assertEqual(wrong[:5], [], "screen %r" % step.name)

    def assert_reset_at_end(self):
        status = self.terminal.wait_exit()
        cursor = self.terminal.screen_.cursor.attrs
        self.assertEqual((cursor.fg, cursor.bg, cursor.bold, cursor.reverse),
                         ("default", "default", False, False))
        self.assertTrue(self.terminal.raw.endswith(b"\x1b[0m"),
                        self.terminal.raw[-20:])
        return status

    def walk_road(self, steps):
        e2e.walk(self, self.terminal, self.folder, steps,
                 on_screen=self.assert_blue_screen)
        status = self.assert_reset_at_end()
        self.assertTrue(os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0)
        # The reset does not clear: the last screen stays, still blue.
        self.assertEqual(self.terminal.screen(),
                         (steps[-1].rows, steps[-1].cursor))
        self.assert_blue_screen(steps[-1])

    def test_first_use_road_is_white_on_blue(self):
        self.walk_road(e2e.first_use_road())

    def test_deletion_road_is_white_on_blue(self):
        e2e.prepare_deletion_folder(self.folder)
        self.walk_road(e2e.deletion_road())

    def interrupt(self):
        self.terminal.send(b"\x03")  # Ctrl-C: the terminal sends SIGINT.
        status = self.assert_reset_at_end()
        self.assertTrue(os.WIFSIGNALED(status), status)
        self.assertEqual(os.WTERMSIG(status), signal.SIGINT)
        self.assertEqual(self.folder.leftovers(), [])

    def type_to(self, reply, prompt):
        self.terminal.send_line(reply)
        self.assertTrue(self.terminal.wait_for(
            lambda: at_prompt(self.terminal, prompt)),
            "waiting for %r after %r:\n%s" % (
                prompt, reply, "\n".join(self.terminal.screen()[0])))

    def test_ctrl_c_during_an_edit_writes_nothing(self):
        self.terminal.wait_for(lambda: at_prompt(self.terminal, e2e.MAIN_PROMPT))
        for reply, prompt in [("1", e2e.CHOICE_PROMPT), ("1", e2e.SLOT_PROMPT),
                              ("1", e2e.EDIT_FIELDS[0][1]),
                              ("Half done", e2e.EDIT_FIELDS[1][1])]:
            self.type_to(reply, prompt)
        self.terminal.send(b"e:\\half")
        self.interrupt()
        self.assertEqual(self.folder.snapshot(),
                         {"SURVEY.DAT": e2e.EMPTY_CATALOG})

    def test_ctrl_c_during_question_entry_keeps_the_old_questions(self):
        e2e.prepare_deletion_folder(self.folder)
        before = self.folder.snapshot()
        self.terminal.wait_for(lambda: at_prompt(self.terminal, e2e.MAIN_PROMPT))
        for reply, prompt in [
                ("1", e2e.CHOICE_PROMPT), ("1", e2e.SLOT_PROMPT),
                ("1", e2e.EDIT_FIELDS[0][1]), ("Edited", e2e.EDIT_FIELDS[1][1]),
                ("", e2e.EDIT_FIELDS[2][1]), ("", e2e.CONFIRM_PROMPT),
                ("y", e2e.WARNING_PROMPT), ("c", e2e.QUESTION_PROMPT),
                ("First question", e2e.response_prompt(1)),
                ("Yes", e2e.response_prompt(2)), ("", e2e.QUESTION_PROMPT)]:
            self.type_to(reply, prompt)
        self.terminal.send(b"Second quest")
        self.interrupt()
        after = self.folder.snapshot()
        slots = list(e2e.DELETION_SLOTS)
        slots[0] = ("Edited",) + slots[0][1:]
        self.assertEqual(after.pop("SURVEY.DAT"), e2e.catalog_file(slots))
        before.pop("SURVEY.DAT")
        self.assertEqual(after, before)


if __name__ == "__main__":
    e2e.main()
