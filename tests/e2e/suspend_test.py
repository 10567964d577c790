"""Ctrl-Z and `fg` in an interactive shell with job control, in tmux: the
shell gets its terminal back in its own colours with the cursor shown, and
`fg` brings back the same screen, bright white on blue, with the reply
typed so far, to be finished where it was left."""

import os
import re
import subprocess
import unittest

import e2e_support as e2e

SHELL_PROMPT = "$ "
DESCRIPTION_PROMPT = e2e.EDIT_FIELDS[0][1]


def cell_colours(captured):
    """The rows of `tmux capture-pane -e` output as lists of (character,
    foreground, background), the colours as SGR numbers (None: the
    terminal's default)."""
    rows = []
    fg = bg = None
    for line in captured.split("\n"):
        row = []
        for part in re.split(r"(\x1b\[[0-9;]*m)", line):
            if part.startswith("\x1b["):
                codes = [int(c) if c else 0 for c in part[2:-1].split(";")]
                for code in codes:
                    if code == 0:
                        fg = bg = None
                    elif 30 <= code <= 37 or 90 <= code <= 97:
                        fg = code
                    elif code == 39:
                        fg = None
                    elif 40 <= code <= 47 or 100 <= code <= 107:
                        bg = code
                    elif code == 49:
                        bg = None
            else:
                row += [(c, fg, bg) for c in part]
        rows.append(row)
    return rows


class ShellInTmux(e2e.TmuxTerminal):
    """An interactive bash (job control on, no start-up files) in an 80x25
    tmux session, in the survey folder."""

    def __init__(self, folder):
        self.socket = "survey-e2e-%d-%s" % (os.getpid(),
                                           os.path.basename(folder.base))
        env = dict(os.environ)
        env.pop("TMUX", None)
        self.env = env
        self.tmux("new-session", "-d", "-x", str(e2e.COLUMNS), "-y",
                  str(e2e.ROWS), "-s", "road", "-c", folder.path,
                  "env", "PS1=" + SHELL_PROMPT, "bash", "--norc",
                  "--noprofile", "-i")

    def colours(self):
        return cell_colours(self.tmux("capture-pane", "-p", "-e", "-t", "road"))

    def cursor_shown(self):
        return self.tmux("display", "-p", "-t", "road",
                         "#{cursor_flag}").strip() == "1"


class SuspendTest(unittest.TestCase):
    def setUp(self):
        self.folder = e2e.SurveyFolder()
        self.addCleanup(self.folder.cleanup)
        self.shell = ShellInTmux(self.folder)
        self.addCleanup(self.shell.close)

    def wait_prompt(self, prompt):
        self.assertTrue(
            self.shell.wait_for(lambda: e2e.at_prompt(self.shell, prompt)),
            "waiting for %r:\n%s" % (prompt, "\n".join(self.shell.screen()[0])))

    def type_to(self, reply, prompt):
        self.shell.send_line(reply)
        self.wait_prompt(prompt)

    def assert_blue(self, rows):
        """Every character of the first `rows` rows is bright white on blue."""
        wrong = [(y, c) for y, row in enumerate(self.shell.colours()[:rows])
                 for c in row if c[0] != " " and c[1:] != (97, 44)]
        self.assertEqual(wrong[:5], [])

    def test_ctrl_z_gives_the_shell_its_terminal_and_fg_the_same_screen(self):
        self.wait_prompt(SHELL_PROMPT)
        self.type_to(e2e.program(), e2e.MAIN_PROMPT)
        for reply, prompt in [("1", e2e.CHOICE_PROMPT), ("1", e2e.SLOT_PROMPT),
                              ("1", DESCRIPTION_PROMPT)]:
            self.type_to(reply, prompt)
        self.shell.send_keys("-l", "Half typed")
        self.shell.send_keys("Left", "Left")
        typing = e2e.edit_screen_rows(("None", "", ""), [])
        typing[-1] += "Half typed"
        expected = (typing + [""] * (e2e.ROWS - len(typing)),
                    (len(typing[-1]) - 2, len(typing) - 1))
        self.assertTrue(self.shell.wait_for(
            lambda: self.shell.screen() == expected), self.shell.screen())

        self.shell.send_keys("C-z")
        self.wait_prompt(SHELL_PROMPT)
        self.shell.send_line("echo plain")
        self.assertTrue(self.shell.wait_for(
            lambda: "plain" in self.shell.screen()[0]))
        self.assertTrue(self.shell.cursor_shown())
        rows = self.shell.colours()
        stopped = [r for r in rows if "".join(c[0] for c in r).strip()
                   in ("plain", "$ echo plain")]
        self.assertEqual(len(stopped), 2, rows)
        for row in stopped:
            self.assertEqual({c[1:] for c in row}, {(None, None)})

        self.shell.send_line("fg")
        self.assertTrue(self.shell.wait_for(
            lambda: self.shell.screen() == expected), self.shell.screen())
        self.assert_blue(len(typing))

        self.shell.send_keys("-l", "X")
        self.type_to("", e2e.EDIT_FIELDS[1][1])
        for reply, prompt in [("", e2e.EDIT_FIELDS[2][1]),
                              ("", e2e.CONFIRM_PROMPT),
                              ("y", e2e.WARNING_PROMPT),
                              ("a", e2e.MAIN_PROMPT)]:
            self.type_to(reply, prompt)
        self.type_to("2", SHELL_PROMPT)
        first = self.folder.read("SURVEY.DAT").split(b"\r\n")[0]
        self.assertEqual(first.split(b",")[0].rstrip(), b"Half typXed")


if __name__ == "__main__":
    e2e.main()
