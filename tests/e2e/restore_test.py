"""A restore on the built program. Run as the ordinary user `nobody`
over a file it may not write, it writes nothing and names the file. Killed
at each of its file calls in turn, it leaves the folder as the deletion
left it, or as the restore leaves it, or with the restore's own snapshot,
from which `restore ID` gives back what the deletion left. Run again
without an id, it never undoes the restore it just did. The undo of an
edit keeps the votes the door counted since."""

import os
import pwd
import shutil
import subprocess
import unittest

import e2e_support as e2e

LOAD = ["1", "3", "2"]              # A load (SURVEY.DAT rewritten), exit.
DELETE_ONE = ["1", "2", "1", "2"]   # Survey 1 deleted, exit.
CALLS = ["openat", "mkdir", "ftruncate", "fsync", "rename", "unlink",
         "fchmod", "fchown", "write", "close", "link", "linkat", "renameat2"]


NOBODY = pwd.getpwnam("nobody")


def as_nobody():
    os.setgroups([])
    os.setgid(NOBODY.pw_gid)
    os.setuid(NOBODY.pw_uid)


def loosely(files):
    """`files` with SURVEY.DAT's blanks left out: a record put back is
    written as SURVEY.DAT reads it, where a blank path reads as empty."""
    found = dict(files)
    found["SURVEY.DAT"] = found["SURVEY.DAT"].replace(b" ", b"")
    return found


class RestoreTest(unittest.TestCase):
    @unittest.skipUnless(os.geteuid() == 0, "needs root to drop to nobody")
    def test_a_file_nobody_may_not_write_stops_the_whole_restore(self):
        self.folder = e2e.SurveyFolder()
        self.addCleanup(self.folder.cleanup)
        os.chmod(self.folder.base, 0o755)
        e2e.prepare_deletion_folder(self.folder)
        e2e.run_checked(self, self.folder, LOAD, [])
        e2e.run_checked(self, self.folder, DELETE_ONE, [])
        for root, dirs, files in os.walk(self.folder.path):
            for name in [root] + [os.path.join(root, n) for n in dirs + files]:
                os.lchown(name, NOBODY.pw_uid, NOBODY.pw_gid)
        # The user file as the door rewrote it: its user's, 0644.
        os.lchown(self.folder.file("SURVEY01.USR"), 0, 0)
        os.chmod(self.folder.file("SURVEY01.USR"), 0o644)
        before = self.folder.snapshot(kept=True)
        status, out, err = e2e.run_command(
            self.folder, ["restore"], as_nobody,
            path=e2e.reachable_program())
        self.assertEqual(status, 1)
        self.assertEqual(out, b"")
        self.assertEqual(err, b"Cannot write SURVEY01.USR: Permission "
                              b"denied: nothing restored\n")
        self.assertEqual(self.folder.snapshot(kept=True), before)
        self.assertEqual(self.folder.leftovers(), [])

    @unittest.skipUnless(shutil.which("strace"), "needs strace")
    def test_a_kill_at_each_file_call_of_a_restore(self):
        self.folder = e2e.SurveyFolder()
        self.addCleanup(self.folder.cleanup)
        e2e.prepare_deletion_folder(self.folder)
        e2e.run_checked(self, self.folder, LOAD, [])
        restored = self.files()
        e2e.run_checked(self, self.folder, DELETE_ONE, [])
        deleted = self.files()
        self.assertNotEqual(deleted, restored)
        start = self.folder.snapshot(kept=True)

        trace = os.path.join(self.folder.scratch, "trace")
        self.strace(["-o", trace, "-e", "trace=" + ",".join(CALLS)])
        self.assertEqual(self.files(), restored)
        occurrences, counts, started = [], {}, False
        with open(trace) as f:
            for line in f:
                call = line.split("(")[0]
                if call not in CALLS:
                    continue
                counts[call] = counts.get(call, 0) + 1
                started = started or "SNAPSHOT" in line
                if started:
                    occurrences.append((call, counts[call]))
        self.assertGreater(len(occurrences), 30)

        undone = whole = 0
        for call, nth in occurrences:
            with self.subTest(call=call, nth=nth):
                self.put_back(start)
                status = self.strace(
                    ["-o", trace, "-e", "trace=" + call, "-e",
                     "inject=%s:signal=KILL:when=%d" % (call, nth)])
                self.assertIn(status, (-9, 128 + 9, 0))
                now = self.files()
                if now == restored:
                    whole += 1
                elif now != deleted:
                    # Part way: the newest snapshot is the restore's own,
                    # which a plain restore does not take unasked.
                    newest = max(
                        name for name in
                        os.listdir(self.folder.file("SNAPSHOT"))
                        if name.endswith(".SNP") and name[0] != ".")
                    status, out, err = e2e.run_command(
                        self.folder, ["restore", str(int(newest[:8]))])
                    self.assertEqual((status, err), (0, b""), out)
                    self.assertEqual(loosely(self.files()), loosely(deleted))
                    undone += 1
        print("\n%d kills, one at each file call of a restore; %d left it "
              "whole, %d part way and undone by restore"
              % (len(occurrences), whole, undone))
        self.assertGreater(undone, 3)

    def test_a_second_plain_restore_writes_nothing(self):
        self.folder = e2e.SurveyFolder()
        self.addCleanup(self.folder.cleanup)
        e2e.prepare_deletion_folder(self.folder)
        e2e.run_checked(self, self.folder, LOAD, [])
        restored = self.files()
        e2e.run_checked(self, self.folder, DELETE_ONE, [])
        status, out, err = e2e.run_command(self.folder, ["restore"])
        self.assertEqual((status, err), (0, b""), out)
        self.assertEqual(loosely(self.files()), loosely(restored))
        kept = self.folder.snapshot(kept=True)
        status, out, err = e2e.run_command(self.folder, ["restore"])
        self.assertEqual((status, out), (1, b""))
        self.assertEqual(err, b"The newest snapshot, 2, is one a restore "
                              b"kept: survey-maint restore 2 undoes that "
                              b"restore, and survey-maint restore 1 puts back "
                              b"the newest snapshot that is no restore's; "
                              b"nothing restored\n")
        self.assertEqual(self.folder.snapshot(kept=True), kept)

    def test_the_undo_of_an_edit_keeps_the_votes_counted_since(self):
        self.folder = e2e.SurveyFolder()
        self.addCleanup(self.folder.cleanup)
        questions = (b" 2 \r\nBest pet\xbf cat or dog?, 3\r\nCat,10\r\n"
                     b"Dog,4\r\nOther ...,0\r\nAny comments, 1\r\n"
                     b"Other ...,2\r\n")
        self.folder.write("SURVEY.DAT", b"One,a,b\r\nFavorite food,M.BBS,"
                                        b"C.BBS\r\n")
        self.folder.write("SURVEY02.QST", questions)
        self.folder.write("SURVEY02.USR", b"7,1,2\r\n")
        status, form, err = e2e.run_command(self.folder,
                                            ["edit", "2", "--print"])
        self.assertEqual((status, err), (0, b""))
        status, out, err = e2e.run_command(
            self.folder, ["edit", "2", "-"],
            stdin=form.replace(b"Response: Dog\n", b"Response: Dogs\n"))
        self.assertEqual((status, err), (0, b""), out)
        # The door counts a vote: it rewrites the question file and
        # appends the answer to the user file.
        self.folder.write("SURVEY02.QST", questions.replace(
            b"Cat,10\r\nDog,", b"Cat,11\r\nDogs,"))
        users = b"7,1,2\r\n5,1,1\r\n"
        self.folder.write("SURVEY02.USR", users)

        status, out, err = e2e.run_command(self.folder, ["restore"])
        self.assertEqual((status, err), (0, b""), out)
        self.assertEqual(self.folder.read("SURVEY02.QST"),
                         questions.replace(b"Cat,10", b"Cat,11"))
        self.assertEqual(self.folder.read("SURVEY02.USR"), users)
        status, out, err = e2e.run_command(self.folder, ["history"])
        self.assertIn(b"\n 2  ", out)
        self.assertEqual(out.split(b"\n")[1].split()[4], b"edited", out)
        # Run again, it finds the texts as kept and writes nothing.
        kept = self.folder.snapshot(kept=True)
        status, out, err = e2e.run_command(self.folder, ["restore", "1"])
        self.assertEqual((status, err), (0, b""))
        self.assertEqual(out, b"Nothing to restore: survey 2 already holds "
                              b"what snapshot 1 keeps (its record and every "
                              b"text)\n")
        self.assertEqual(self.folder.snapshot(kept=True), kept)

    def put_back(self, start):
        shutil.rmtree(self.folder.path)
        os.mkdir(self.folder.path)
        for name, data in start.items():
            if data is None:
                os.makedirs(self.folder.file(name), exist_ok=True)
            else:
                self.folder.write(name, data)

    def files(self):
        """The folder's files outside SNAPSHOT, but a temporary that a
        SIGKILL left."""
        return {name: data for name, data in self.folder.snapshot().items()
                if not os.path.basename(name).startswith(".")}

    def strace(self, options):
        return e2e.run(["strace", "-qq"] + options +
                       [e2e.program(), "restore", "1"],
                       cwd=self.folder.path, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL,
                       timeout=60).returncode


if __name__ == "__main__":
    e2e.main()
