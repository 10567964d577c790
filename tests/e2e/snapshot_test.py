"""Snapshots on the built program: a survey deleted, or its questions
replaced, and `survey-maint restore` gives back its record and every file
byte for byte, as root and as the ordinary user `nobody`; a snapshot that
cannot be written (a folder the operator may not write) empties nothing;
and a kill at each file call of a deletion or a question entry leaves the
folder as it was, as the step leaves it, or with a snapshot from which
`restore` gives back what it was."""

import os
import pwd
import re
import shutil
import stat
import subprocess
import unittest

import e2e_support as e2e

NOBODY = pwd.getpwnam("nobody")
AS_ROOT = os.geteuid() == 0
USERS = ["root", "nobody"] if AS_ROOT else ["root"]

LOAD = ["1", "3", "2"]                  # A load (SURVEY.DAT rewritten), exit.
DELETE_ONE = ["1", "2", "1", "2"]       # Survey 1 deleted, exit.
# Survey 1 described anew and given one question of one response.
REPLACE_ONE = ["1", "1", "1", "Typed over", "", "", "y", "c",
               "New question", "Yes", "", "", "", "2"]
# Survey 1 given one question of one response, its record kept as it is.
REPLACE_KEPT = ["1", "1", "1", "", "", "", "y", "c", "New question", "Yes",
                "", "", "", "2"]
HISTORY_LINE = (r"ID  Time {17}Survey  Kind *  User bytes  Size  "
                r"Description\n"
                r" *(\d+)  \d{4}-\d\d-\d\d \d\d:\d\d:\d\d       1  %s  "
                r" *21  +(\d+)  Computer you use\n"
                r"SNAPSHOT holds (\d+) bytes in 1 snapshot\n")


def drop_to(user):
    if user == "root":
        return None

    def drop():
        os.setgroups([])
        os.setgid(NOBODY.pw_gid)
        os.setuid(NOBODY.pw_uid)
    return drop


class SnapshotTest(unittest.TestCase):
    def new_folder(self, user):
        self.folder = e2e.SurveyFolder()
        self.addCleanup(self.folder.cleanup)
        os.chmod(self.folder.base, 0o755)
        e2e.prepare_deletion_folder(self.folder)
        if user != "root":
            for root, dirs, files in os.walk(self.folder.path):
                for name in [root] + [os.path.join(root, n)
                                      for n in dirs + files]:
                    os.lchown(name, NOBODY.pw_uid, NOBODY.pw_gid)
        self.drop = drop_to(user)
        self.session(LOAD, [])
        return self.folder.snapshot()

    def session(self, lines, failures):
        return e2e.run_checked(self, self.folder, lines, failures, self.drop,
                               path=e2e.reachable_program())

    def command(self, *arguments):
        return e2e.run_command(self.folder, list(arguments), self.drop,
                               path=e2e.reachable_program())

    def test_each_step_then_restore_gives_back_every_byte(self):
        for user in USERS:
            for lines, kind in [(DELETE_ONE, "deleted"),
                                (REPLACE_ONE, "questions replaced")]:
                with self.subTest(user=user, kind=kind):
                    before = self.new_folder(user)
                    self.session(lines, [])
                    after = self.folder.snapshot()
                    self.assertNotEqual(after, before)
                    status, out, err = self.command("history")
                    self.assertEqual((status, err), (0, b""))
                    self.assertRegex(out.decode("latin-1"),
                                     r"\A%s\Z" % HISTORY_LINE % kind)
                    # Its preview sets the answers kept beside the emptied
                    # user file, and changes nothing.
                    status, out, err = self.command("history", "1")
                    self.assertEqual((status, err), (0, b""))
                    self.assertRegex(out.decode("latin-1"),
                                     r"\nSURVEY01\.USR +21 bytes +0 bytes\n")
                    self.assertEqual(self.folder.snapshot(), after)
                    status, out, err = self.command("restore")
                    self.assertEqual((status, err), (0, b""), out)
                    self.assertEqual(self.folder.snapshot(), before)
                    # A restore of the restore gives back what the step left
                    # (the record as SURVEY.DAT reads it).
                    status, _, err = self.command("restore", "2")
                    self.assertEqual((status, err), (0, b""))
                    restored = self.folder.snapshot()
                    self.assertEqual(restored.pop("SURVEY.DAT").replace(
                        b", ", b",").replace(b" ", b""),
                        after.pop("SURVEY.DAT").replace(b", ", b",")
                        .replace(b" ", b""))
                    self.assertEqual(restored, after)
                    self.check_modes()
                    self.assertEqual(self.folder.leftovers(), [])

    def check_modes(self):
        """No snapshot is readable by more users than SURVEY.DAT."""
        catalog = os.stat(self.folder.file("SURVEY.DAT")).st_mode
        kept = self.folder.file("SNAPSHOT")
        for name in os.listdir(kept):
            mode = os.stat(os.path.join(kept, name)).st_mode
            self.assertEqual(mode & 0o077 & ~catalog, 0, name)

    @unittest.skipUnless(AS_ROOT, "needs root to make a folder of another")
    def test_a_snapshot_that_cannot_be_written_empties_nothing(self):
        # SNAPSHOT is root's, and nobody may not write in it; or the survey
        # folder is root's: nobody may write its files, but neither save
        # SURVEY.DAT nor make SNAPSHOT, which the deletion finds before it
        # takes the snapshot.
        for made in [True, False]:
            with self.subTest(snapshot_folder_made=made):
                before = self.new_folder("nobody")
                if made:
                    os.mkdir(self.folder.file("SNAPSHOT"), 0o755)
                    kept = "SNAPSHOT/00000001.SNP in the folder %s" % (
                        self.folder.file("SNAPSHOT"))
                    failures = ["Cannot write %s: Permission denied: nothing "
                                "is emptied" % kept]
                else:
                    os.lchown(self.folder.path, 0, 0)
                    os.chmod(self.folder.path, 0o755)
                    catalog = ("Cannot write SURVEY.DAT in the folder %s: "
                               "Permission denied" % self.folder.path)
                    failures = [catalog, catalog + ": nothing is emptied"]
                self.session(["1", "", "2", "1", "", "2"] if not made else
                             ["1", "2", "1", "", "2"], failures)
                self.assertEqual(self.folder.snapshot(), before)
                self.assertEqual(self.folder.leftovers(), [])

    @unittest.skipUnless(shutil.which("strace"), "needs strace")
    def test_a_kill_at_each_file_call_of_a_step(self):
        """Each call of a deletion's session, and of a question entry's, on
        a file is, in turn, the one at which the program is killed: the
        folder is then as it was, or as the step leaves it, or holds a
        whole snapshot that `restore` turns back into what it was."""
        for name, lines in [("deletion", DELETE_ONE),
                            ("question entry", REPLACE_KEPT)]:
            with self.subTest(name):
                self.kill_at_each_call(lines)

    def kill_at_each_call(self, lines):
        before = self.new_folder("root")
        trace = os.path.join(self.folder.scratch, "trace")
        calls = ["openat", "mkdir", "ftruncate", "fsync", "rename", "unlink",
                 "fchmod", "fchown", "write", "close"]
        self.strace(lines, ["-o", trace, "-e", "trace=" + ",".join(calls)])
        after = self.files()
        self.assertNotEqual(after, before)
        occurrences, counts, started = [], {}, False
        with open(trace) as f:
            for line in f:
                call = line.split("(")[0]
                if call not in calls:
                    continue
                counts[call] = counts.get(call, 0) + 1
                started = started or '"SURVEY.DAT"' in line
                if started:
                    occurrences.append((call, counts[call]))
        self.assertGreater(len(occurrences), 30)
        restored = 0
        for call, nth in occurrences:
            with self.subTest(call=call, nth=nth):
                shutil.rmtree(self.folder.path)
                os.mkdir(self.folder.path)
                for name, data in before.items():
                    if data is None:
                        os.makedirs(self.folder.file(name), exist_ok=True)
                    else:
                        self.folder.write(name, data)
                status = self.strace(lines, [
                    "-o", trace, "-e", "trace=" + call, "-e",
                    "inject=%s:signal=KILL:when=%d" % (call, nth)])
                self.assertIn(status, (-9, 128 + 9, 0))
                if self.files() not in (before, after):
                    status, out, err = self.command("restore")
                    self.assertEqual((status, err), (0, b""), out)
                    restored += 1
                    self.assertEqual(self.files(), before)
        print("\n%d kills, one at each file call; %d restored"
              % (len(occurrences), restored))
        self.assertGreater(restored, 1)

    def files(self):
        """The folder's files, but a temporary that a SIGKILL left."""
        return {name: data for name, data in self.folder.snapshot().items()
                if not os.path.basename(name).startswith(".")}

    def strace(self, lines, options):
        path = os.path.join(self.folder.scratch, "input")
        with open(path, "wb") as f:
            f.write("".join(l + "\n" for l in lines).encode())
        with open(path, "rb") as stdin:
            return e2e.run(["strace", "-qq"] + options +
                           [e2e.program()], cwd=self.folder.path,
                           stdin=stdin, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL,
                           timeout=60).returncode


if __name__ == "__main__":
    e2e.main()
