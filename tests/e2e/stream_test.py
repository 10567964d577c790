"""Standard input and output that another program left non-blocking: the
run waits for a reply that comes slowly, and for a reader that is slow to
take what it writes, and loses neither."""

import os
import subprocess
import time
import unittest

import e2e_support as e2e

DESCRIPTION_PROMPT = e2e.EDIT_FIELDS[0][1]


class StreamTest(unittest.TestCase):
    def setUp(self):
        self.folder = e2e.SurveyFolder()
        self.addCleanup(self.folder.cleanup)

    def test_a_non_blocking_input_is_waited_for_until_its_end(self):
        read_end, write_end = os.pipe()
        os.set_blocking(read_end, False)  # The program's standard input.
        child = e2e.start([e2e.program()], cwd=self.folder.path,
                          stdin=read_end, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE)
        self.addCleanup(e2e.finish, child)
        os.close(read_end)
        try:
            for line in ["1", "1", "1", "Slow", "", "", "y", "a", "2"]:
                time.sleep(0.2)
                os.write(write_end, line.encode() + b"\n")
            time.sleep(0.2)
        except BrokenPipeError:
            pass  # The run ended early: the checks below say so.
        os.close(write_end)
        out, err = child.communicate(timeout=e2e.TIMEOUT)
        self.assertEqual((child.returncode, err), (0, b""), out[-500:])
        self.assertIn((DESCRIPTION_PROMPT + "Slow\n").encode(), out)
        self.assertEqual(self.folder.read("SURVEY.DAT").split(b"\r\n")[0]
                         .split(b",")[0], b"Slow")

    def test_a_non_blocking_output_gets_all_of_the_screens(self):
        # Ten descriptions of 20,000 bytes: each list is more than a pipe
        # holds.
        slots = [("%02d" % n + chr(ord("a") + n) * 20000, "", "")
                 for n in range(10)]
        self.folder.write("SURVEY.DAT", e2e.catalog_file(slots))
        replies = ["1", "3", "1", "3", "2"]
        status, expected, _ = e2e.run_piped(self.folder, replies)
        self.assertEqual(status, 0)

        read_end, write_end = os.pipe()
        os.set_blocking(write_end, False)  # The program's standard output.
        child = e2e.start([e2e.program()], cwd=self.folder.path,
                          stdin=subprocess.PIPE, stdout=write_end,
                          stderr=subprocess.PIPE)
        self.addCleanup(e2e.finish, child)
        os.close(write_end)
        child.stdin.write("".join(r + "\n" for r in replies).encode())
        child.stdin.close()
        time.sleep(0.5)  # The program fills the pipe and must wait.
        out = b""
        while True:
            data = os.read(read_end, 65536)
            if not data:
                break
            out += data
            time.sleep(0.01)
        os.close(read_end)
        self.assertEqual(child.wait(timeout=e2e.TIMEOUT), 0)
        self.assertEqual(child.stderr.read(), b"")
        self.assertEqual(len(out), len(expected.encode("latin-1")))
        self.assertEqual(out, expected.encode("latin-1"))


if __name__ == "__main__":
    e2e.main()
