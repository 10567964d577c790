"""The command line of the built program: --help and --version on standard
output, anything else the usage on standard error with status 2, and no
file made or changed by either; without arguments it is the interactive
program."""

import re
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
        for arguments in (["bogus"], ["-x"], ["--help", "1"], [""]):
            status, out, err = e2e.run_command(self.folder, arguments)
            self.assertEqual((status, out, err), (2, b"", usage), arguments)
        self.assertEqual(self.folder.snapshot(), {})

    def test_no_arguments_is_the_interactive_program(self):
        status, output, _ = e2e.run_piped(self.folder, ["2"])
        self.assertEqual(status, 0)
        self.assertIn("<1> Create/Edit Surveys", output)

    def test_version_agrees_with_the_build(self):
        with open(e2e.source_file("CMakeLists.txt")) as f:
            version = re.search(r"project\(survey-maint VERSION (\S+)",
                                f.read()).group(1)
        _, out, _ = e2e.run_command(self.folder, ["--version"])
        self.assertEqual(out.decode(), "survey-maint %s\n" % version)


if __name__ == "__main__":
    e2e.main()
