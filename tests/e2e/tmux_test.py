"""The operator's roads walked in tmux at 80x25: the rows of every screen,
the cursor right after each prompt, the slot prompt repeated on the next
line without a clear, and the screen left as it was when 2 ends the run;
and a reply of wide characters, combining marks and bytes of no character
shown in the columns tmux gives them."""

import unittest

import e2e_support as e2e


class TmuxRoadTest(unittest.TestCase):
    def setUp(self):
        self.folder = e2e.SurveyFolder()
        self.addCleanup(self.folder.cleanup)

    def start(self):
        terminal = e2e.TmuxTerminal(self.folder)
        self.addCleanup(terminal.close)
        self.assertEqual(terminal.size(), (e2e.COLUMNS, e2e.ROWS))
        return terminal

    def finish(self, terminal, last_screen):
        self.assertEqual(terminal.exit_status(), 0)
        # Nothing is printed at the end: the last screen stays as it was.
        self.assertEqual(terminal.screen(), (last_screen.rows,
                                             last_screen.cursor))

    def test_first_use_road(self):
        steps = e2e.first_use_road()
        terminal = self.start()
        e2e.walk(self, terminal, self.folder, steps)
        self.finish(terminal, steps[-1])

    def test_deletion_road(self):
        e2e.prepare_deletion_folder(self.folder)
        steps = e2e.deletion_road()
        terminal = self.start()
        e2e.walk(self, terminal, self.folder, steps)
        self.finish(terminal, steps[-1])

    def test_two_at_the_first_menu_touches_nothing(self):
        terminal = self.start()
        steps = e2e.first_use_road()
        e2e.walk(self, terminal, self.folder, [steps[0], steps[-1]])
        self.finish(terminal, steps[-1])
        self.assertEqual(self.folder.snapshot(), {})


class TmuxColumnsTest(unittest.TestCase):
    """The line shows what the reply holds, the cursor where it is."""

    def setUp(self):
        self.folder = e2e.SurveyFolder()
        self.addCleanup(self.folder.cleanup)
        self.terminal = e2e.TmuxTerminal(self.folder)
        # A UTF-8 client, which shows wide characters and marks as they are.
        self.terminal.env["LC_ALL"] = "C.UTF-8"
        self.addCleanup(self.terminal.close)
        for reply, prompt in [(None, e2e.MAIN_PROMPT),
                              ("1", e2e.CHOICE_PROMPT),
                              ("1", e2e.SLOT_PROMPT),
                              ("1", e2e.EDIT_FIELDS[0][1])]:
            if reply is not None:
                self.terminal.send_line(reply)
            self.assertTrue(self.terminal.wait_for(
                lambda: e2e.at_prompt(self.terminal, prompt)))

    def screen(self):
        """The rows (as text) and the cursor's cell."""
        text = self.terminal.tmux("capture-pane", "-p", "-t", "road")
        rows = text.encode("latin-1").decode("utf-8").split("\n")
        x, y = self.terminal.tmux("display", "-p", "-t", "road",
                                  "#{cursor_x} #{cursor_y}").split()
        return [r.rstrip() for r in rows[:e2e.ROWS]], (int(x), int(y))

    def expect(self, rows, cursor):
        expected = (rows + [""] * (e2e.ROWS - len(rows)), cursor)
        self.assertTrue(self.terminal.wait_for(
            lambda: self.screen() == expected),
            "%r\nexpected %r" % (self.screen(), expected))

    def saved(self):
        for reply, prompt in [("", e2e.EDIT_FIELDS[1][1]),
                              ("", e2e.EDIT_FIELDS[2][1]),
                              ("", e2e.CONFIRM_PROMPT),
                              ("y", e2e.WARNING_PROMPT),
                              ("a", e2e.MAIN_PROMPT)]:
            self.terminal.send_line(reply)
            self.assertTrue(self.terminal.wait_for(
                lambda: e2e.at_prompt(self.terminal, prompt)))
        self.terminal.send_line("2")
        self.assertEqual(self.terminal.exit_status(), 0)
        first = self.folder.read("SURVEY.DAT").split(b"\r\n")[0]
        return first.split(b",")[0].rstrip(b" ")

    def test_wide_characters_take_two_columns(self):
        prompt = e2e.EDIT_FIELDS[0][1]
        head = ["Present description of survey is:", "None"]
        self.terminal.send_keys("-l", "\u65e5\u672c\u8a9e x")
        self.terminal.send_keys("Left", "Left", "Left")
        self.terminal.send_keys("-l", "Z")
        line = prompt + "\u65e5\u672cZ\u8a9e x"
        self.expect(head + [line], (len(prompt) + 5, 2))
        # At the end of the row a wide character starts the next one.
        self.terminal.send_keys("End")
        self.terminal.send_keys("-l", "a" * (80 - len(prompt) - 10) + "\u8a9e")
        self.expect(head + [line + "a" * (80 - len(prompt) - 10), "\u8a9e"],
                    (2, 3))
        self.assertEqual(self.saved(), (
            "\u65e5\u672cZ\u8a9e x" + "a" * (80 - len(prompt) - 10) +
            "\u8a9e").encode())

    def test_marks_take_none_and_stray_bytes_their_visible_form(self):
        prompt = e2e.EDIT_FIELDS[0][1]
        head = ["Present description of survey is:", "None"]
        # A byte of no character, drawn as every screen shows it ("M-^?"), a
        # combining acute, then "ab".
        self.terminal.send_keys("-H", "ff", "cc", "81", "61", "62")
        self.terminal.send_keys("Left", "Left", "Left")
        self.expect(head + [prompt + "M-^?\u0301ab"], (len(prompt), 2))
        self.terminal.send_keys("-l", "e\u0301")
        self.expect(head + [prompt + "e\u0301M-^?\u0301ab"],
                    (len(prompt) + 1, 2))
        self.assertEqual(self.saved(),
                         b"e\xcc\x81\xff\xcc\x81ab")


if __name__ == "__main__":
    e2e.main()
