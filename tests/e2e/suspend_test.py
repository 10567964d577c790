"""Ctrl-Z and `fg` in an interactive shell with job control, in tmux: the
shell gets its terminal back in its own colours with the cursor shown, and
`fg` brings back the same screen, bright white on blue, with the reply
typed so far, to be finished where it was left; the same after `bg` then
`fg`, and after a second Ctrl-Z; and modes set with `stty` while the run
was stopped are the ones it leaves at its end."""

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
    tmux session, in the survey folder; or dash, which leaves the terminal's
    modes as each job leaves them (bash puts its own back after a job that
    was stopped)."""

    def __init__(self, folder, shell=("bash", "--norc", "--noprofile", "-i")):
        self.socket = "survey-e2e-%d-%s" % (os.getpid(),
                                           os.path.basename(folder.base))
        env = dict(os.environ)
        env.pop("TMUX", None)
        self.env = env
        self.tmux("new-session", "-d", "-x", str(e2e.COLUMNS), "-y",
                  str(e2e.ROWS), "-s", "road", "-c", folder.path,
                  "env", "PS1=" + SHELL_PROMPT, *shell)

    def colours(self):
        return cell_colours(self.tmux("capture-pane", "-p", "-e", "-t", "road"))

    def cursor_shown(self):
        return self.tmux("display", "-p", "-t", "road",
                         "#{cursor_flag}").strip() == "1"


class SuspendTest(unittest.TestCase):
    def setUp(self):
        self.folder = e2e.SurveyFolder()
        self.addCleanup(self.folder.cleanup)
        self.shell = ShellInTmux(self.folder, *(
            [("dash", "-i")] if "dash" in self._testMethodName else []))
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

    def to_half_typed(self):
        """Starts the program from the shell and types "Half typed" at the
        description prompt, the cursor two characters back; returns the
        screen and cursor that shows."""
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
        self.typing_rows = len(typing)
        return expected

    def suspend(self):
        """Ctrl-Z: the shell's prompt comes back, and what the shell then
        writes is in its own colours, with the cursor shown."""
        self.shell.send_keys("C-z")
        self.wait_prompt(SHELL_PROMPT)
        self.shell.send_keys("C-l")  # A clear screen for the shell's lines.
        self.wait_prompt(SHELL_PROMPT)
        self.shell.send_line("echo plain")
        self.assertTrue(self.shell.wait_for(
            lambda: "plain" in self.shell.screen()[0]))
        self.wait_prompt(SHELL_PROMPT)
        self.assertTrue(self.shell.cursor_shown())
        rows = self.shell.colours()
        stopped = [r for r in rows if "".join(c[0] for c in r).strip()
                   in ("plain", "$ echo plain")]
        self.assertEqual(len(stopped), 2, rows)
        for row in stopped:
            self.assertEqual({c[1:] for c in row}, {(None, None)})

    def resume(self, commands, expected):
        """Runs `commands` at the shell's prompt (the last of them `fg`);
        the screen comes back as it was, in its colours."""
        for command in commands[:-1]:
            self.type_to(command, SHELL_PROMPT)
        self.shell.send_line(commands[-1])
        self.assertTrue(self.shell.wait_for(
            lambda: self.shell.screen() == expected), self.shell.screen())
        self.assert_blue(self.typing_rows)

    def finish(self):
        """Ends the edit and the run from the MONO prompt's screen; returns
        the description saved."""
        for reply, prompt in [("", e2e.EDIT_FIELDS[2][1]),
                              ("", e2e.CONFIRM_PROMPT),
                              ("y", e2e.WARNING_PROMPT),
                              ("a", e2e.MAIN_PROMPT)]:
            self.type_to(reply, prompt)
        self.type_to("2", SHELL_PROMPT)
        first = self.folder.read("SURVEY.DAT").split(b"\r\n")[0]
        return first.split(b",")[0].rstrip()

    def test_ctrl_z_gives_the_shell_its_terminal_and_fg_the_same_screen(self):
        expected = self.to_half_typed()
        self.suspend()
        self.resume(["fg"], expected)
        self.suspend()  # A second stop is as clean as the first.
        self.resume(["fg"], expected)
        self.shell.send_keys("-l", "X")
        self.type_to("", e2e.EDIT_FIELDS[1][1])
        self.assertEqual(self.finish(), b"Half typXed")

    def test_modes_set_while_stopped_are_left_at_the_end_under_dash(self):
        expected = self.to_half_typed()
        self.shell.send_keys("C-z")
        self.wait_prompt(SHELL_PROMPT)
        self.assertEqual(self.ixany(), "-ixany")
        self.type_to("stty ixany", SHELL_PROMPT)
        self.resume(["fg"], expected)
        self.type_to("", e2e.EDIT_FIELDS[1][1])
        self.assertEqual(self.finish(), b"Half typed")
        self.assertEqual(self.ixany(), "ixany")

    def test_bg_then_fg_brings_back_the_screen_and_the_reply(self):
        expected = self.to_half_typed()
        self.suspend()
        # In the background the run leaves the keyboard to the shell; `fg`
        # (which sends no SIGCONT to a running job) gives it back.
        self.resume(["bg", "fg"], expected)
        self.shell.send_keys("Left")
        self.shell.send_keys("-l", "X")
        self.type_to("", e2e.EDIT_FIELDS[1][1])
        self.assertEqual(self.finish(), b"Half tyXped")

    def test_ctrl_z_in_a_wrapped_reply_stops_below_it(self):
        """The shell's lines go below a reply of two rows when the cursor
        stands in its first."""
        self.to_half_typed()
        tail = "x" * 70
        self.shell.send_keys("-l", tail)
        self.shell.send_keys("C-a")
        self.assertTrue(self.shell.wait_for(
            lambda: self.shell.screen()[1][1] == self.typing_rows - 1))
        rows = self.shell.screen()[0]
        reply = rows[self.typing_rows - 1:self.typing_rows + 1]
        self.shell.send_keys("C-z")
        self.wait_prompt(SHELL_PROMPT)
        after = self.shell.screen()[0]
        self.assertEqual(after[self.typing_rows - 1:self.typing_rows + 1],
                         reply, after)
        self.assertIn("Stopped", "\n".join(after[self.typing_rows + 1:]))

    def ixany(self):
        """Whether the terminal's IXANY mode is on, as `stty -a` at the
        shell's prompt shows it: "ixany" or "-ixany"."""
        self.shell.send_line("echo modes: $(stty -a | grep -o -e '-*ixany')")
        def shown():
            rows = [r for r in self.shell.screen()[0] if r.startswith("modes:")]
            return rows[-1][len("modes: "):] if rows else None
        self.assertTrue(self.shell.wait_for(lambda: shown() is not None))
        self.wait_prompt(SHELL_PROMPT)
        return shown()

if __name__ == "__main__":
    e2e.main()
