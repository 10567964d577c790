"""Replies typed on a pseudo-terminal rendered by pyte: the keys of the
line editor, a bracketed paste, a long reply wrapping, a resize, and the
terminal left as it was found at every end of the run (its modes, the
cursor shown, the attributes reset, a fresh line after Ctrl-D)."""

import fcntl
import os
import signal
import struct
import termios
import unittest

import e2e_support as e2e

LEFT = b"\x1b[D"
SHOW_AND_RESET = b"\x1b[?25h\x1b[0m"
DESCRIPTION_PROMPT = e2e.EDIT_FIELDS[0][1]
MONO_PROMPT = e2e.EDIT_FIELDS[1][1]


def fresh_modes():
    """The modes of a new pseudo-terminal, as the program finds its own."""
    master, slave = os.openpty()
    try:
        attrs = termios.tcgetattr(slave)
        return attrs[:4] + [attrs[6]]
    finally:
        os.close(master)
        os.close(slave)


class KeysTest(unittest.TestCase):
    def start(self, folder=None):
        self.folder = folder or e2e.SurveyFolder()
        self.addCleanup(self.folder.cleanup)
        self.terminal = e2e.PtyTerminal(self.folder)
        self.addCleanup(self.terminal.close)
        self.wait_prompt(e2e.MAIN_PROMPT)

    def wait_prompt(self, prompt):
        self.assertTrue(
            self.terminal.wait_for(lambda: e2e.at_prompt(self.terminal, prompt)),
            "waiting for %r:\n%s" % (prompt,
                                     "\n".join(self.terminal.screen()[0])))

    def type_to(self, reply, prompt):
        self.terminal.send_line(reply)
        self.wait_prompt(prompt)

    def to_description(self):
        self.start()
        for reply, prompt in [("1", e2e.CHOICE_PROMPT), ("1", e2e.SLOT_PROMPT),
                              ("1", DESCRIPTION_PROMPT)]:
            self.type_to(reply, prompt)

    def save_and_exit(self):
        """From the MONO prompt: keeps the paths, confirms, aborts at the
        warning and ends the run; returns the saved description."""
        for reply, prompt in [("", e2e.EDIT_FIELDS[2][1]),
                              ("", e2e.CONFIRM_PROMPT),
                              ("y", e2e.WARNING_PROMPT),
                              ("a", e2e.MAIN_PROMPT)]:
            self.type_to(reply, prompt)
        self.terminal.send_line("2")
        self.assert_left_as_found(self.terminal.wait_exit())
        first = self.folder.read("SURVEY.DAT").split(b"\r\n")[0]
        return first.split(b",")[0].rstrip(b" ")

    def assert_left_as_found(self, status):
        t = self.terminal
        self.assertIsNotNone(status)
        self.assertEqual(t.modes(), fresh_modes())
        self.assertFalse(t.screen_.cursor.hidden)
        cursor = t.screen_.cursor.attrs
        self.assertEqual((cursor.fg, cursor.bg, cursor.bold),
                         ("default", "default", False))
        self.assertTrue(t.raw.endswith(SHOW_AND_RESET), t.raw[-30:])
        # Bracketed paste, on while a reply is typed, is off again.
        on = t.raw.rfind(b"\x1b[?2004h")
        self.assertGreaterEqual(on, 0)
        self.assertIn(b"\x1b[?2004l", t.raw[on:])
        return status

    def test_keys_edit_the_reply_and_only_its_text_is_stored(self):
        self.to_description()
        self.terminal.send(b"Hello wrld" + LEFT * 3 + b"o\x01Say: \x05!"
                           b"\x1b[3~\x1b[15~\x1b[A junk\x17\x7f")
        shown = DESCRIPTION_PROMPT + "Say: Hello world!"
        self.assertTrue(self.terminal.wait_for(
            lambda: self.terminal.screen() ==
            (e2e.edit_screen_rows(("None", "", ""), [])[:-1] + [shown] +
             [""] * 22, (len(shown), 2))), self.terminal.screen())
        self.type_to("", MONO_PROMPT)
        self.assertEqual(self.save_and_exit(), b"Say: Hello world!")

    def test_a_paste_answers_one_prompt_only(self):
        self.to_description()
        self.terminal.send(b"\x1b[200~Pasted\r\ny\r3\r\x1b[201~")
        self.wait_prompt(MONO_PROMPT)
        self.terminal.pump(0.3)
        expected = e2e.Step("paste", None, e2e.edit_screen_rows(
            ("None", "", ""), ["Pasted"]), (len(MONO_PROMPT), 6))
        self.assertEqual(self.terminal.screen(),
                         (expected.rows, expected.cursor))
        self.assertEqual(self.save_and_exit(), b"Pasted")

    def test_a_reply_of_5000_bytes_wraps_and_is_stored_whole(self):
        self.to_description()
        text = "".join("%04d-" % i for i in range(1000))
        self.terminal.send_slowly(text.encode())
        line = DESCRIPTION_PROMPT + text
        rows = ["Present description of survey is:", "None"] + [
            line[at:at + e2e.COLUMNS] for at in range(0, len(line), e2e.COLUMNS)]
        cursor = (len(line) % e2e.COLUMNS, e2e.ROWS - 1)
        self.assertTrue(self.terminal.wait_for(
            lambda: self.terminal.screen() == (rows[-e2e.ROWS:], cursor)),
            self.terminal.screen())
        self.type_to("", MONO_PROMPT)
        self.assertEqual(self.save_and_exit(), text.encode())

    def test_a_resize_wraps_the_reply_at_the_new_width(self):
        self.to_description()
        self.terminal.send(b"x" * 50 + LEFT)
        line = DESCRIPTION_PROMPT + "x" * 50
        self.assertTrue(self.terminal.wait_for(
            lambda: self.terminal.screen()[0][2] == line))
        self.resize(40)
        rows = ["Present description of survey is:", "None", line[:40],
                line[40:]]
        self.assertTrue(self.terminal.wait_for(
            lambda: self.terminal.screen() ==
            (rows + [""] * 21, (len(line) - 41, 3))), self.terminal.screen())
        self.terminal.send(b"\r")
        self.assertTrue(self.terminal.wait_for(
            lambda: self.terminal.screen()[1] == (3, 9)))
        # Back to 80 columns at the next prompt: its screen is shown again.
        self.resize(e2e.COLUMNS)
        self.wait_prompt(MONO_PROMPT)
        self.assertEqual(self.terminal.screen()[0][:3],
                         ["Present description of survey is:", "None", line])
        self.assertEqual(self.save_and_exit(), b"x" * 50)

    def resize(self, columns):
        self.terminal.screen_.resize(e2e.ROWS, columns)
        fcntl.ioctl(self.terminal.fd, termios.TIOCSWINSZ,
                    struct.pack("HHHH", e2e.ROWS, columns, 0, 0))

    def test_every_end_leaves_the_terminal_as_it_was_found(self):
        cases = [("choice 2", b"2\r", 0, None), ("ctrl-d", b"\x04", 0, None),
                 ("ctrl-c", b"\x03", None, signal.SIGINT),
                 ("ctrl-backslash", b"\x1c", None, signal.SIGQUIT),
                 ("sigterm", None, None, signal.SIGTERM),
                 ("sighup", None, None, signal.SIGHUP)]
        for name, keys, code, sig in cases:
            with self.subTest(name):
                self.start()
                # A reply is being typed: the terminal is in raw mode (set
                # just after the prompt is written, so it may take a moment).
                self.assertTrue(self.terminal.wait_for(
                    lambda: self.terminal.modes() != fresh_modes()))
                if keys:
                    self.terminal.send(keys)
                else:
                    os.kill(self.terminal.pid, sig)
                status = self.assert_left_as_found(self.terminal.wait_exit())
                if sig is None:
                    self.assertTrue(os.WIFEXITED(status), status)
                    self.assertEqual(os.WEXITSTATUS(status), code)
                else:
                    self.assertTrue(os.WIFSIGNALED(status), status)
                    self.assertEqual(os.WTERMSIG(status), sig)

    def test_ctrl_d_ends_the_run_on_a_fresh_line(self):
        self.to_description()
        self.terminal.send(b"\x04")
        status = self.assert_left_as_found(self.terminal.wait_exit())
        self.assertTrue(os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0)
        rows, cursor = self.terminal.screen()
        self.assertEqual(rows[2], DESCRIPTION_PROMPT.rstrip())
        self.assertEqual(cursor, (0, 3))
        self.assertTrue(self.terminal.raw.endswith(
            b"\r\n\x1b[?2004l" + SHOW_AND_RESET), self.terminal.raw[-40:])

    def test_ctrl_backslash_ends_the_run_as_ctrl_c_does(self):
        self.to_description()
        self.terminal.send(b"Half")
        self.terminal.send(b"\x1c")
        status = self.assert_left_as_found(self.terminal.wait_exit())
        self.assertTrue(os.WIFSIGNALED(status), status)
        self.assertEqual(os.WTERMSIG(status), signal.SIGQUIT)
        self.assertEqual(self.folder.snapshot(),
                         {"SURVEY.DAT": e2e.EMPTY_CATALOG})

    def test_stored_escape_bytes_are_shown_not_obeyed(self):
        """A description holding escape sequences (autowrap off, the
        alternate screen, insert mode, the cursor hidden) and other control
        bytes is shown on the terminal as `cat -v` shows it, and changes
        none of its modes; piped, the same run writes it byte by byte."""
        stored = ("\x1b[?7l\x1b[?1049h\x1b[4h\x1b[?25lHidden\x07\x7f"
                  "\xc2\x9b2J caf\xc3\xa9")
        shown = "^[[?7l^[[?1049h^[[4h^[[?25lHidden^G^?M-^[2J caf\u00e9"
        folder = e2e.SurveyFolder()
        folder.write("SURVEY.DAT", e2e.catalog_file(
            [(stored, "", "")] + [e2e.EMPTY_SLOT] * 9))
        self.start(folder)
        self.type_to("1", e2e.CHOICE_PROMPT)
        rows, _ = self.terminal.screen()
        self.assertEqual(rows[1], "  1   " + shown)
        self.assertFalse(self.terminal.screen_.cursor.hidden)
        for sequence in (b"\x1b[?7l", b"\x1b[?1049h", b"\x1b[4h",
                         b"\x1b[?25l", b"\x07", b"\xc2\x9b"):
            self.assertNotIn(sequence, self.terminal.raw)
        self.type_to("1", e2e.SLOT_PROMPT)
        self.type_to("1", DESCRIPTION_PROMPT)
        self.assertEqual(self.terminal.screen()[0][1], shown)
        self.terminal.send_line("")
        self.wait_prompt(MONO_PROMPT)
        self.assertEqual(self.save_and_exit(), stored.encode("latin-1"))

        status, out, _ = e2e.run_piped(folder, ["1", "3", "2"])
        self.assertEqual(status, 0)
        self.assertIn("  1   " + stored + "\n", out)


if __name__ == "__main__":
    e2e.main()
