"""The operator's roads walked in tmux at 80x25: the rows of every screen,
the cursor right after each prompt, the slot prompt repeated on the next
line without a clear, and the screen left as it was when 2 ends the run."""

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


if __name__ == "__main__":
    e2e.main()
