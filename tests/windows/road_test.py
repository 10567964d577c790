"""The Windows build in a real terminal: tmux at 80x25 running the program
under Wine, in Wine's console. The first-use road screen by screen, bright
white on blue, the console's attributes put back when the run ends; and
Ctrl-C in the middle of an edit ending the run with status 130, the
attributes put back and no file half-written.

    /usr/bin/python3 road_test.py PATH/TO/survey-maint.exe

Wine can drop a key typed the very instant a prompt appears, so each reply
is typed a short while after its screen stands.
"""

import os
import stat
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "e2e"))
import e2e_support as e2e  # noqa: E402

PAUSE = 0.3  # Seconds between a screen standing and the next key.
AFTER_RUN = "after the run"  # What the launcher prints when the run ends.


class WineTmuxTerminal(e2e.TmuxTerminal):
    """The program in tmux as e2e.TmuxTerminal runs it, but from bash: Wine
    turns Ctrl-C into a console event and the program ends with status
    130, and bash then goes on to write that status as a shell does (sh
    would end at the SIGINT that the terminal sends its process group)."""

    def __init__(self, folder):
        self.socket = "survey-wine-%d-%s" % (os.getpid(),
                                            os.path.basename(folder.base))
        self.status_file = os.path.join(folder.scratch, "status")
        self.env = dict(os.environ)
        self.env.pop("TMUX", None)
        command = 'cd "$1" && "$2"; echo $? > "$3"; exec sleep 3600'
        self.tmux("new-session", "-d", "-x", str(e2e.COLUMNS), "-y",
                  str(e2e.ROWS), "-s", "road", "bash", "-c", command, "bash",
                  folder.path, e2e.program(), self.status_file)

    def send_line(self, text):
        time.sleep(PAUSE)
        super().send_line(text)

    def styled_rows(self):
        """The rows of the pane with their escape sequences."""
        return self.tmux("capture-pane", "-p", "-e", "-t",
                         "road").split("\n")[:e2e.ROWS]


def styled_cells(rows):
    """(row, column, character, foreground, background) for each cell that
    tmux shows on `rows` (capture-pane -e), the colours as SGR numbers (39
    and 49 for the defaults)."""
    cells = []
    fg, bg = 39, 49
    for y, row in enumerate(rows):
        x = i = 0
        while i < len(row):
            if row.startswith("\x1b[", i):
                end = i + 2
                while not row[end].isalpha():
                    end += 1
                params = [int(p or 0) for p in row[i + 2:end].split(";")]
                for p in params if row[end] == "m" else []:
                    if p == 0:
                        fg, bg = 39, 49
                    elif 30 <= p <= 39 or 90 <= p <= 97:
                        fg = p
                    elif 40 <= p <= 49 or 100 <= p <= 107:
                        bg = p
                i = end + 1
                continue
            cells.append((y, x, row[i], fg, bg))
            x += 1
            i += 1
    return cells


class WindowsRoadTest(unittest.TestCase):
    def setUp(self):
        self.folder = e2e.SurveyFolder()
        self.addCleanup(self.folder.cleanup)
        self.terminal = WineTmuxTerminal(self.folder)
        self.addCleanup(self.terminal.close)

    def assert_white_on_blue(self, step):
        # Every character shown is bright white on blue (a blank, whose
        # foreground does not show, need only be on blue).
        wrong = [(y, x, ch, fg, bg)
                 for y, x, ch, fg, bg in styled_cells(
                     self.terminal.styled_rows())
                 if bg != 44 or (ch != " " and fg != 97)]
        self.assertEqual(wrong[:5], [], "screen %r" % step.name)

    def assert_reset_after_run(self, row):
        """The launcher's line after the run ends `row`, in the terminal's
        default colours."""
        rows = self.terminal.styled_rows()
        cells = [c for c in styled_cells(rows) if c[0] == row]
        while cells and cells[-1][2] == " ":
            cells.pop()
        tail = cells[-len(AFTER_RUN):]
        self.assertEqual("".join(c[2] for c in tail), AFTER_RUN, rows)
        self.assertEqual({(c[3], c[4]) for c in tail}, {(39, 49)})

    def test_first_use_road(self):
        steps = e2e.first_use_road()
        last = steps[-1]
        e2e.walk(self, self.terminal, self.folder, steps[:-1],
                 on_screen=self.assert_white_on_blue)
        self.terminal.send_line(last.reply)
        self.assertEqual(self.terminal.exit_status(), 0)
        # Nothing is printed at the end: the last screen stays as it was.
        rows, _ = self.terminal.screen()
        row = last.cursor[1]
        self.assertEqual(rows[:row] + rows[row + 1:],
                         last.rows[:row] + last.rows[row + 1:])
        self.assert_reset_after_run(row)

    def test_ctrl_c_during_an_edit_writes_nothing(self):
        steps = e2e.first_use_road()
        # Up to the MONO path of the first edit, typed but not entered.
        upto = next(i for i, s in enumerate(steps)
                    if s.name == "first edit: after 'Computer you use'")
        e2e.walk(self, self.terminal, self.folder, steps[:upto + 1])
        before = self.folder.snapshot()
        time.sleep(PAUSE)
        self.terminal.send_keys("-l", "e:\\half")
        time.sleep(PAUSE)
        self.terminal.send_keys("C-c")
        self.assertEqual(self.terminal.exit_status(), 130,
                         "\n".join(self.terminal.screen()[0]))
        self.assertEqual(self.folder.snapshot(), before)
        self.assertEqual(self.folder.leftovers(), [])
        # Nothing more is printed: the shell goes on after the reply typed.
        self.assert_reset_after_run(steps[upto].cursor[1])


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: %s PATH/TO/survey-maint.exe [unittest options]" %
                 sys.argv[0])
    exe = os.path.abspath(sys.argv[1])
    # tmux runs one program: a script that starts the .exe under Wine.
    scratch = tempfile.mkdtemp(prefix="survey-wine-")
    launcher = os.path.join(scratch, "survey-maint")
    with open(launcher, "w") as f:
        f.write('#!/bin/bash\nwine "%s"\nstatus=$?\necho "%s"\nexit $status\n' %
                (exe, AFTER_RUN))
    os.chmod(launcher, stat.S_IRWXU)
    e2e._program = launcher
    try:
        run = unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2,
                            exit=False)
    finally:
        os.unlink(launcher)
        os.rmdir(scratch)
    sys.exit(0 if run.result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
