"""SURVEY.DAT changed by another process while the built program waits at
a prompt: the edit at the confirmation prompt, and a deletion at the
number prompt. The save keeps what the other process wrote, puts the
operator's slot on top, and says so in one line."""

import os
import select
import subprocess
import time
import unittest

import e2e_support as e2e


class Conversation:
    """The program on two pipes: waits for a text at the end of what it has
    written so far, then types a line."""

    def __init__(self, folder):
        self.process = e2e.start(
            [e2e.program()], cwd=folder.path, stdin=subprocess.PIPE,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.output = b""

    def wait_for(self, text):
        """Reads until the output ends in `text`; returns the output."""
        wanted = text.encode("latin-1")
        deadline = time.monotonic() + e2e.TIMEOUT
        fd = self.process.stdout.fileno()
        while not self.output.endswith(wanted):
            left = deadline - time.monotonic()
            ready, _, _ = select.select([fd], [], [], max(left, 0))
            data = os.read(fd, 65536) if ready else b""
            if not data:
                raise AssertionError("waited for %r; the output ends in %r" %
                                     (text, self.output[-400:]))
            self.output += data
        return self.output.decode("latin-1")

    def type(self, line):
        self.process.stdin.write(line.encode("latin-1") + b"\n")
        self.process.stdin.flush()

    def finish(self):
        """Types 2 at the main menu and returns the exit status, stderr."""
        self.wait_for(e2e.MAIN_PROMPT)
        self.type("2")
        rest, err = self.process.communicate(timeout=e2e.TIMEOUT)
        self.output += rest
        return self.process.returncode, err


def changed_line(slot):
    return ("SURVEY.DAT was changed elsewhere: survey %d is saved into the "
            "new version" % slot)


class ConcurrentEditTest(unittest.TestCase):
    def setUp(self):
        self.folder = e2e.SurveyFolder()
        self.addCleanup(self.folder.cleanup)
        e2e.prepare_deletion_folder(self.folder)

    def edit_elsewhere(self, slot, record):
        """Rewrites SURVEY.DAT in place, as a word processor saves it, with
        slot `slot` holding `record`."""
        slots = list(e2e.DELETION_SLOTS)
        slots[slot - 1] = record
        with open(self.folder.file("SURVEY.DAT"), "r+b") as f:
            f.truncate(0)
            f.write(e2e.catalog_file(slots))

    def test_edit_confirmed_after_another_slot_was_changed(self):
        run = Conversation(self.folder)
        self.addCleanup(e2e.finish, run.process)
        for prompt, reply in [(e2e.MAIN_PROMPT, "1"),
                              (e2e.CHOICE_PROMPT, "1"),
                              (e2e.SLOT_PROMPT, "3"),
                              (e2e.EDIT_FIELDS[0][1], "Cars"),
                              (e2e.EDIT_FIELDS[1][1], "C.BBS"),
                              (e2e.EDIT_FIELDS[2][1], "C.CLR")]:
            run.wait_for(prompt)
            run.type(reply)
        run.wait_for(e2e.CONFIRM_PROMPT)
        self.edit_elsewhere(5, ("Music", "M.BBS", "M.CLR"))
        run.type("y")
        run.wait_for(changed_line(3) + "\n" + e2e.PRESS_ENTER)
        run.type("")
        out = run.wait_for("\n".join(e2e.WARNING) + "\n" + e2e.WARNING_PROMPT)
        run.type("a")
        self.assertEqual(run.finish(), (0, b""))
        self.assertEqual(out.count(e2e.PRESS_ENTER), 1)
        slots = list(e2e.DELETION_SLOTS)
        slots[2] = ("Cars", "C.BBS", "C.CLR")
        slots[4] = ("Music", "M.BBS", "M.CLR")
        self.assertEqual(self.folder.read("SURVEY.DAT"), e2e.catalog_file(slots))
        self.assertEqual(self.folder.leftovers(), [])

    def test_deletion_after_another_slot_was_changed(self):
        run = Conversation(self.folder)
        self.addCleanup(e2e.finish, run.process)
        for prompt, reply in [(e2e.MAIN_PROMPT, "1"), (e2e.CHOICE_PROMPT, "2")]:
            run.wait_for(prompt)
            run.type(reply)
        run.wait_for(e2e.DELETE_PROMPT)
        renamed = ("Favourite food", "D:\\BULL\\FOOD.BBS", "D:\\BULL\\FOOD.CLR")
        self.edit_elsewhere(2, renamed)
        run.type("1")
        run.wait_for(changed_line(1) + "\n" + e2e.PRESS_ENTER)
        run.type("")
        self.assertEqual(run.finish(), (0, b""))
        slots = list(e2e.DELETION_SLOTS)
        slots[0] = ("None", " ", " ")
        slots[1] = renamed
        self.assertEqual(self.folder.read("SURVEY.DAT"), e2e.catalog_file(slots))
        for name, data in e2e.DELETION_FILES.items():
            self.assertEqual(self.folder.read(name),
                             b"" if "01" in name else data, name)
        self.assertEqual(self.folder.leftovers(), [])


if __name__ == "__main__":
    e2e.main()
