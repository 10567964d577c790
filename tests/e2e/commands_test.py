"""The command line of the built program: --help and --version on standard
output, anything else the usage on standard error with status 2, and no
file made or changed by either; without arguments it is the interactive
program. A command whose standard output cannot be written (a file at the
size limit, a closed descriptor) says so and exits 1; a pipe closed by its
reader ends it quietly."""

import os
import re
import resource
import subprocess
import tempfile
import unittest

import e2e_support as e2e


class CommandLineTest(unittest.TestCase):
    def setUp(self):
        self.folder = e2e.SurveyFolder()
        self.addCleanup(self.folder.cleanup)

    def test_help_and_version(self):
        status, out, err = e2e.run_command(self.folder, ["--help"])
        self.assertEqual((status, err), (0, b""))
        self.assertTrue(out.startswith(b"Usage: survey-maint "), out)
        self.assertIn(b"--version", out)
        status, out, err = e2e.run_command(self.folder, ["--version"])
        self.assertEqual((status, err), (0, b""))
        self.assertRegex(out.decode(), r"\Asurvey-maint \d+\.\d+\.\d+\n\Z")
        self.assertEqual(self.folder.snapshot(), {})

    def test_unknown_arguments_are_the_usage(self):
        _, usage, _ = e2e.run_command(self.folder, ["--help"])
        for arguments, named in (
                (["bogus"], b"survey-maint: there is no command bogus\n"),
                (["-x"], b"survey-maint: there is no option -x\n"),
                (["--help", "1"], b""), ([""], b"")):
            status, out, err = e2e.run_command(self.folder, arguments)
            self.assertEqual((status, out, err), (2, b"", named + usage),
                             arguments)
        self.assertEqual(self.folder.snapshot(), {})

    def test_an_argument_that_names_nothing_kept_is_told(self):
        for arguments, line in [
                (["show", "11"], b"there is no survey 11: surveys are "
                                 b"numbered 1 to 10"),
                (["history", "x"], b"there is no snapshot x: survey-maint "
                                   b"history lists them"),
                (["restore", "0"], b"there is no snapshot 0: survey-maint "
                                   b"history lists them")]:
            status, out, err = e2e.run_command(self.folder, arguments)
            self.assertEqual((status, out, err),
                             (2, b"", b"survey-maint: " + line + b"\n"))
        self.assertEqual(self.folder.snapshot(), {})

    def test_no_arguments_is_the_interactive_program(self):
        status, output, _ = e2e.run_piped(self.folder, ["2"])
        self.assertEqual(status, 0)
        self.assertIn("<1> Create/Edit Surveys", output)

    def run_into(self, arguments, stdout, preexec_fn=None):
        result = e2e.run([e2e.program()] + arguments, cwd=self.folder.path,
                         stdin=subprocess.DEVNULL, stdout=stdout,
                         stderr=subprocess.PIPE, preexec_fn=preexec_fn,
                         timeout=60)
        return result.returncode, result.stderr

    def test_output_that_cannot_be_written(self):
        # Standard output is a file that holds 4096 bytes, as many as the
        # size limit lets any file hold: every write to it fails, and the
        # survey's own small files can still be written.
        LIMIT = 4096

        def limited():
            resource.setrlimit(resource.RLIMIT_FSIZE, (LIMIT, LIMIT))

        e2e.prepare_deletion_folder(self.folder)
        e2e.run_checked(self, self.folder, ["1", "2", "1", "2"], [])
        commands = [["--help"], ["--version"], ["show"], ["show", "1"],
                    ["show", "1", "--csv"], ["history"], ["history", "1"]]
        for arguments in commands:
            with tempfile.TemporaryFile() as out:
                out.write(b"x" * LIMIT)
                out.flush()
                status, err = self.run_into(arguments, out, limited)
                self.assertEqual(
                    (status, err),
                    (1, b"survey-maint: write error: File too large\n"),
                    arguments)
                out.seek(0)
                self.assertEqual(out.read(), b"x" * LIMIT)
            # Closed: the descriptor is reserved, and fails as closed.
            status, err = self.run_into(arguments, subprocess.DEVNULL,
                                        lambda: os.close(1))
            self.assertEqual(
                (status, err),
                (1, b"survey-maint: write error: Bad file descriptor\n"),
                arguments)
        before = self.folder.snapshot()
        with tempfile.TemporaryFile() as out:
            out.write(b"x" * LIMIT)
            out.flush()
            status, err = self.run_into(["restore"], out, limited)
        self.assertEqual((status, err), (
            1, b"survey-maint: the restore is done; its report could not be "
               b"written: File too large\n"))
        self.assertNotEqual(self.folder.snapshot(), before)

    def test_a_pipe_closed_by_its_reader_ends_quietly(self):
        e2e.prepare_deletion_folder(self.folder)
        for arguments in (["--help"], ["show"], ["history"]):
            reader, writer = os.pipe()
            os.close(reader)
            try:
                status, err = self.run_into(arguments, writer)
            finally:
                os.close(writer)
            self.assertEqual((status, err), (0, b""), arguments)

    def test_version_agrees_with_the_build(self):
        with open(e2e.source_file("CMakeLists.txt")) as f:
            version = re.search(r"project\(survey-maint VERSION (\S+)",
                                f.read()).group(1)
        _, out, _ = e2e.run_command(self.folder, ["--version"])
        self.assertEqual(out.decode(), "survey-maint %s\n" % version)


if __name__ == "__main__":
    e2e.main()
