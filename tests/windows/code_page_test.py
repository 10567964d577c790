"""The console's code page under Wine: Wine's cmd in tmux, set to code page
1252 with chcp before the program runs. While it runs, the program and its
commands read what is typed and show the files' bytes in the OEM code page
(437 here), in which the door reads them; when it ends, by its normal end or
by Ctrl-C, the console is in code page 1252 again.

    /usr/bin/python3 code_page_test.py survey-maint.exe run_in_code_page.exe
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
KEEPER = None
PAUSE = 0.4  # Seconds before each key: Wine can drop one typed too soon.
TIMEOUT = 30
CODE_PAGE_1252 = "Active code page: 1252"


def windows_path(path):
    """The name Wine gives the host's `path`."""
    return "Z:" + path.replace("/", "\\")


class WineConsole:
    """Wine's cmd in a tmux pane of 80x25, in `folder`."""

    def __init__(self, folder):
        self.socket = "survey-cp-%d-%s" % (os.getpid(),
                                          os.path.basename(folder))
        env = dict(os.environ)
        env.pop("TMUX", None)
        self.tmux("new-session", "-d", "-x", "80", "-y", "25", "-s", "cp",
                  "bash", "-c", 'cd "$1" && wine cmd; exec sleep 3600',
                  "bash", folder, env=env)
        self.wait_for(">")

    def tmux(self, *args, env=None):
        return subprocess.run(["tmux", "-L", self.socket] + list(args),
                              check=True, stdout=subprocess.PIPE, env=env,
                              timeout=TIMEOUT).stdout.decode("utf-8")

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"],
                       stderr=subprocess.DEVNULL)

    def pane(self):
        return self.tmux("capture-pane", "-p", "-t", "cp")

    def wait_for(self, text, after=0):
        """Waits until `text` is on the pane, the `after` times it was
        before not counted."""
        deadline = time.time() + TIMEOUT
        while time.time() < deadline:
            if self.pane().count(text) > after:
                return
            time.sleep(0.1)
        raise AssertionError("%r not shown:\n%s" % (text, self.pane()))

    def wait_for_prompt(self):
        """Waits until cmd's prompt ends the pane."""
        deadline = time.time() + TIMEOUT
        while time.time() < deadline:
            lines = self.pane().rstrip().split("\n")
            if lines[-1].startswith("Z:\\") and lines[-1].endswith(">"):
                return
            time.sleep(0.1)
        raise AssertionError("no prompt:\n%s" % self.pane())

    def type_line(self, text):
        time.sleep(PAUSE)
        if text:
            self.tmux("send-keys", "-t", "cp", "-l", text)
            time.sleep(PAUSE)
        self.tmux("send-keys", "-t", "cp", "Enter")

    def command(self, text, shows):
        before = self.pane().count(shows)
        self.type_line(text)
        self.wait_for(shows, before)


class CodePageTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="survey-cp-")
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)
        self.console = WineConsole(self.folder)
        self.addCleanup(self.console.close)
        self.console.command("chcp 1252", CODE_PAGE_1252)
        self.program = windows_path(PROGRAM)

    def assert_code_page_1252(self):
        self.console.command("chcp", CODE_PAGE_1252)

    def test_a_command_shows_the_files_bytes_in_the_oem_code_page(self):
        # é, “ and ” in code page 437 are ‚, “ and ” in code page 1252.
        with open(os.path.join(self.folder, "SURVEY.DAT"), "wb") as f:
            f.write(e2e.catalog_file([("Caf\x82 \x93Pets\x94", "", "")] +
                                     [("None", "", "")] * 9))
        self.console.command(self.program + " show", "10  None")
        self.assertIn(" 1  Caf\u00e9 \u00f4Pets\u00f6 ", self.console.pane())
        self.assert_code_page_1252()

    def test_what_is_typed_reaches_the_files_in_the_oem_code_page(self):
        self.console.command(self.program, "<2> Exit this program")
        for reply in ("1", "1", "1", "Caf\u00e9", "", ""):
            self.console.type_line(reply)
        self.console.command("y", "(C/A) >>>")
        self.console.command("a", "<2> Exit this program")
        self.console.type_line("2")
        self.console.wait_for_prompt()
        self.assert_code_page_1252()
        with open(os.path.join(self.folder, "SURVEY.DAT"), "rb") as f:
            first = f.read().split(b"\r\n")[0]
        self.assertTrue(first.startswith(b"Caf\x82,"), first)

    def test_ctrl_c_puts_the_code_pages_back(self):
        # Under Wine, Ctrl-C ends cmd along with the program: the program
        # runs in run_in_code_page, which outlives it and tells the code
        # pages that the program left.
        self.console.command("%s 1252 %s" % (windows_path(KEEPER),
                                             self.program),
                             "<2> Exit this program")
        time.sleep(PAUSE)
        self.console.tmux("send-keys", "-t", "cp", "C-c")
        self.console.wait_for("exit 130, input code page 1252, output code "
                              "page 1252")


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit("usage: %s survey-maint.exe run_in_code_page.exe" %
                 sys.argv[0])
    PROGRAM, KEEPER = (os.path.abspath(a) for a in sys.argv[1:3])
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
