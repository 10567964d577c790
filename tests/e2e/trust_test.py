"""Snapshots trusted only as far as their writer, on the built program: in
a set-group-ID folder shared with the door's user (`daemon`) through a
group, as root and as the ordinary user `nobody`, the door may write every
file that a deletion or a restore leaves, a file that restore makes anew
gets the bits it had, no snapshot is writable by the door, and a snapshot
the door plants is refused. A replacement's temporary, and a snapshot's,
is private from the moment it is made (strace shows the mode of each)."""

import ctypes
import errno
import os
import pwd
import re
import shutil
import stat
import subprocess
import sys
import unittest

import e2e_support as e2e

SHIM = os.path.abspath(sys.argv.pop(2)) if len(sys.argv) > 2 else None
NOBODY = pwd.getpwnam("nobody")
DOOR = pwd.getpwnam("daemon")
SHARED_GROUP = 4242
DELETE_ONE = ["1", "2", "1", "2"]       # Survey 1 deleted, exit.


def as_user(user, groups, mask=0o022):
    """A preexec_fn: `user` (a passwd entry, or None for root) in the
    supplementary `groups`, with the umask `mask`."""
    def run():
        if user is not None:
            os.setgroups(list(groups))
            os.setgid(user.pw_gid)
            os.setuid(user.pw_uid)
        os.umask(mask)
    return run


def acl_of(path):
    """What getfacl tells of `path`'s ACLs, without its heading."""
    return subprocess.run(["getfacl", "-c", path], stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL).stdout


@unittest.skipUnless(os.geteuid() == 0, "needs root to make files of others")
class SharedFolderTrustTest(unittest.TestCase):
    def shared_folder(self):
        """The survey folder root's, set-group-ID and the group's to write,
        with two surveys' files as the operator `nobody` made them there:
        the group's to read and write, the user file of survey 1 not
        others' to read. (The door's user is a member of the group only in
        the processes the test makes, not in the system's list of groups,
        so the files are not the door's: a replacement would find that the
        door loses access to them.)"""
        self.folder = e2e.SurveyFolder()
        self.addCleanup(self.folder.cleanup)
        os.chmod(self.folder.base, 0o755)
        e2e.prepare_deletion_folder(self.folder)
        for root, dirs, names in os.walk(self.folder.path):
            os.chown(root, NOBODY.pw_uid if root != self.folder.path else 0,
                     SHARED_GROUP)
            os.chmod(root, 0o2775)
            for name in names:
                path = os.path.join(root, name)
                os.chown(path, NOBODY.pw_uid, SHARED_GROUP)
                os.chmod(path, 0o660 if name == "SURVEY01.USR" else 0o664)

    def door(self, action):
        """Runs `action` as the door's user in the shared group; returns
        the exception it raised, or None."""
        read, write = os.pipe()
        pid = os.fork()
        if pid == 0:
            os.close(read)
            as_user(DOOR, [SHARED_GROUP])()
            try:
                action()
                message = b""
            except OSError as error:
                message = str(error).encode() or b"?"
            os.write(write, message)
            os._exit(0)
        os.close(write)
        with os.fdopen(read, "rb") as f:
            message = f.read()
        os.waitpid(pid, 0)
        return message.decode() or None

    def files_the_door_cannot_write(self):
        """Every file outside SNAPSHOT that the door may not append to."""
        names = []
        for name, data in self.folder.snapshot().items():
            if data is None:
                continue
            path = self.folder.file(name)

            def append(path=path):
                with open(path, "ab"):
                    pass
            if self.door(append) is not None:
                names.append(name)
        return names

    def test_door_writes_what_each_step_leaves_and_its_snapshot_is_refused(
            self):
        for operator in ["root", "nobody"]:
            with self.subTest(operator=operator):
                self.shared_folder()
                # The umask of a shared folder's users, which would leave
                # SNAPSHOT the group's to write.
                run = as_user(None if operator == "root" else NOBODY,
                              [SHARED_GROUP], 0o002)
                e2e.run_checked(self, self.folder, DELETE_ONE, [], run,
                                path=e2e.reachable_program())
                self.assertEqual(self.folder.read("SURVEY01.USR"), b"")
                self.assertEqual(self.files_the_door_cannot_write(), [])
                kept = self.folder.file("SNAPSHOT")
                for path in [kept] + [os.path.join(kept, n)
                                      for n in os.listdir(kept)]:
                    self.assertEqual(os.stat(path).st_mode & 0o022, 0, path)

                # Made anew by restore, the user file has the bits it had,
                # the group's to write as every new file there.
                os.unlink(self.folder.file("SURVEY01.USR"))
                status, out, err = e2e.run_command(
                    self.folder, ["restore"], run,
                    path=e2e.reachable_program())
                self.assertEqual((status, err), (0, b""), out)
                st = os.stat(self.folder.file("SURVEY01.USR"))
                self.assertEqual((stat.S_IMODE(st.st_mode), st.st_gid),
                                 (0o660, SHARED_GROUP))
                self.assertEqual(self.folder.read("SURVEY01.USR"),
                                 b"answers of survey 1\r\n")
                self.assertEqual(self.files_the_door_cannot_write(), [])

                # The door can write no snapshot into SNAPSHOT; a SNAPSHOT
                # of its own making is refused, and nothing is written.
                planted = self.folder.read("SNAPSHOT/00000001.SNP")

                def plant_beside():
                    with open(os.path.join(kept, "00000009.SNP"), "wb") as f:
                        f.write(planted)
                self.assertIsNotNone(self.door(plant_beside))
                shutil.rmtree(kept)

                def plant_folder():
                    os.mkdir(kept)
                    with open(os.path.join(kept, "00000001.SNP"), "wb") as f:
                        f.write(planted)
                self.assertIsNone(self.door(plant_folder))
                before = self.folder.snapshot(kept=True)
                status, out, err = e2e.run_command(
                    self.folder, ["restore", "1"], run,
                    path=e2e.reachable_program())
                runner = ("it does not belong to root, who runs survey-maint"
                          if operator == "root" else
                          "it belongs to neither root nor nobody, who runs "
                          "survey-maint")
                self.assertEqual(
                    (status, out, err.decode()),
                    (1, b"", "Cannot trust SNAPSHOT, of daemon: %s; nothing "
                     "restored\n" % runner))
                self.assertEqual(self.folder.snapshot(kept=True), before)
                # Reading it is not refused.
                status, out, err = e2e.run_command(
                    self.folder, ["history"], run,
                    path=e2e.reachable_program())
                self.assertEqual((status, err), (0, b""))

    def test_the_owners_run_closes_the_folder_left_open_and_no_snapshot(
            self):
        """An earlier version left SNAPSHOT, and its snapshots, open to the
        group in the shared folder. The operator's next restore closes the
        folder, and no snapshot: the operator's own, which the door could
        have written, is refused with the way to trust it, and restored
        once the operator closed it; the folder's entries that are links
        are never followed, nor the files they name narrowed."""
        self.shared_folder()
        run = as_user(NOBODY, [SHARED_GROUP])
        e2e.run_checked(self, self.folder, DELETE_ONE, [], run,
                        path=e2e.reachable_program())
        kept = self.folder.file("SNAPSHOT")
        own = os.path.join(kept, "00000001.SNP")
        os.chmod(kept, 0o2775)
        os.chmod(own, 0o664)
        os.symlink("..", os.path.join(kept, "00000099.SNP"))
        os.symlink("../SURVEY02.USR", os.path.join(kept, "00000098.SNP"))
        acl = shutil.which("setfacl") and subprocess.run(
            ["setfacl", "-m", "u:daemon:rw", self.folder.file("SURVEY02.USR")],
            stderr=subprocess.DEVNULL).returncode == 0
        status, out, err = e2e.run_command(self.folder, ["restore", "1"], run,
                                           path=e2e.reachable_program())
        self.assertEqual(stat.S_IMODE(os.stat(self.folder.path).st_mode),
                         0o2775)
        user_file = os.stat(self.folder.file("SURVEY02.USR"))
        self.assertEqual(stat.S_IMODE(user_file.st_mode), 0o664)
        if acl:
            self.assertIn(b"user:daemon:rw-",
                          acl_of(self.folder.file("SURVEY02.USR")))
        self.assertEqual(stat.S_IMODE(os.stat(kept).st_mode), 0o2755)
        self.assertEqual(stat.S_IMODE(os.stat(own).st_mode), 0o664)
        self.assertEqual(
            (status, err.decode()),
            (1, "Cannot trust SNAPSHOT/00000001.SNP, of nobody: its group "
             "may write it; survey-maint history 1 shows what it holds, then "
             "chmod go-w SNAPSHOT/00000001.SNP trusts it; nothing "
             "restored\n"))
        os.chmod(own, 0o644)
        os.remove(os.path.join(kept, "00000099.SNP"))
        os.remove(os.path.join(kept, "00000098.SNP"))
        status, out, err = e2e.run_command(self.folder, ["restore", "1"], run,
                                           path=e2e.reachable_program())
        self.assertEqual((status, err), (0, b""), out)

    def test_door_plants_no_snapshot_while_the_folder_is_made(self):
        """The door's user, a member of the group, tries over and over to
        hard-link a file it may write, holding a snapshot of its own making,
        into SNAPSHOT under the first number while a deletion makes the
        folder. SNAPSHOT is never open to it, and `restore 1` never writes
        the door's bytes."""
        self.shared_folder()
        run = as_user(NOBODY, [SHARED_GROUP], 0o002)
        e2e.run_checked(self, self.folder, DELETE_ONE, [], run,
                        path=e2e.reachable_program())
        crafted = self.folder.read("SNAPSHOT/00000001.SNP").replace(
            b"answers of survey 1\r\n", b"bytes of the door!!\r\n")
        for operator in ["root", "nobody"]:
            run = as_user(None if operator == "root" else NOBODY,
                          [SHARED_GROUP], 0o002)
            for round in range(8):
                with self.subTest(operator=operator, round=round):
                    self.shared_folder()
                    bait = self.folder.file("SURVEY02.USR")
                    with open(bait, "wb") as f:
                        f.write(crafted)
                    target = self.folder.file("SNAPSHOT/00000001.SNP")
                    door = self.door_trying(lambda: os.link(bait, target))
                    e2e.run_checked(self, self.folder, DELETE_ONE, [], run,
                                    path=e2e.reachable_program())
                    won = self.door_stops(door)
                    self.assertFalse(won, "the door linked its file in")
                    e2e.run_command(self.folder, ["restore", "1"], run,
                                    path=e2e.reachable_program())
                    self.assertNotEqual(self.folder.read("SURVEY01.USR"),
                                        b"bytes of the door!!\r\n")

    def door_trying(self, action):
        """Starts the door's user doing `action` over and over until it
        succeeds; door_stops tells whether it did."""
        read, write = os.pipe()
        pid = os.fork()
        if pid == 0:
            os.close(read)
            as_user(DOOR, [SHARED_GROUP])()
            while True:
                try:
                    action()
                    os.write(write, b"won")
                    os._exit(0)
                except OSError:
                    pass
        os.close(write)
        return pid, read

    def door_stops(self, door):
        pid, read = door
        try:
            os.kill(pid, 9)
        except ProcessLookupError:
            pass
        os.waitpid(pid, 0)
        with os.fdopen(read, "rb") as f:
            return f.read() == b"won"

    def test_door_swapping_snapshot_gets_no_copy_and_no_restore(self):
        """The door's user, a member of the group, swaps SNAPSHOT with a
        folder of its own over and over (renameat2 with RENAME_EXCHANGE),
        its folder holding a snapshot of its own making under the number
        the operator restores, while the operator restores snapshot 1 and
        deletes survey 1 again, round after round. No restore writes the
        door's bytes, and no copy of the operator's lands in the door's
        folder: each run reads and writes in the SNAPSHOT it judged, or
        refuses."""
        rounds = 100
        for operator in ["root", "nobody"]:
            with self.subTest(operator=operator):
                self.shared_folder()
                run = as_user(None if operator == "root" else NOBODY,
                              [SHARED_GROUP], 0o002)
                e2e.run_checked(self, self.folder, DELETE_ONE, [], run,
                                path=e2e.reachable_program())
                crafted = self.folder.read("SNAPSHOT/00000001.SNP").replace(
                    b"answers of survey 1\r\n", b"bytes of the door!!\r\n")
                self.assertIn(b"bytes of the door!!", crafted)
                own = self.folder.file("door")

                def make_own():
                    os.mkdir(own)
                    with open(os.path.join(own, "00000001.SNP"), "wb") as f:
                        f.write(crafted)
                self.assertIsNone(self.door(make_own))
                door = self.door_looping(self.swapper(
                    self.folder.file("SNAPSHOT"), own))
                written = 0
                try:
                    for _ in range(rounds):
                        status, out, err = e2e.run_command(
                            self.folder, ["restore", "1"], run,
                            path=e2e.reachable_program())
                        user_file = self.folder.read("SURVEY01.USR")
                        self.assertNotEqual(user_file,
                                            b"bytes of the door!!\r\n",
                                            err)
                        written += status == 0
                        e2e.run_piped(self.folder, DELETE_ONE, run,
                                      path=e2e.reachable_program())
                finally:
                    self.door_stops(door)
                # Wherever the swaps left it, the door's folder holds its
                # own file alone.
                for name in ["SNAPSHOT", "door"]:
                    path = self.folder.file(name)
                    if os.stat(path).st_uid != DOOR.pw_uid:
                        continue
                    self.assertEqual(os.listdir(path), ["00000001.SNP"])
                    with open(os.path.join(path, "00000001.SNP"), "rb") as f:
                        self.assertEqual(f.read(), crafted)
                # The race let some restores through: they were tried.
                self.assertGreater(written, 0)

    def test_a_snapshot_whose_other_name_is_its_temporary_is_refused(self):
        """A claim by hard link cut short leaves the snapshot under its
        number and under its temporary's name: restore refuses it, and
        says to remove the temporary; once it is removed, it restores."""
        self.shared_folder()
        run = as_user(NOBODY, [SHARED_GROUP])
        e2e.run_checked(self, self.folder, DELETE_ONE, [], run,
                        path=e2e.reachable_program())
        temporary = "SNAPSHOT/.00000001.SNP.Ab12Cd"
        os.link(self.folder.file("SNAPSHOT/00000001.SNP"),
                self.folder.file(temporary))
        status, out, err = e2e.run_command(self.folder, ["restore", "1"], run,
                                           path=e2e.reachable_program())
        self.assertEqual(
            (status, err.decode()),
            (1, "Cannot trust SNAPSHOT/00000001.SNP, of nobody: its other "
             "name is %s, the temporary of a write cut short (remove it: rm "
             "%s); nothing restored\n" % (temporary, temporary)))
        os.unlink(self.folder.file(temporary))
        status, out, err = e2e.run_command(self.folder, ["restore", "1"], run,
                                           path=e2e.reachable_program())
        self.assertEqual((status, err), (0, b""), out)

    def test_a_restore_removes_no_file_through_a_link(self):
        """A bulletin that was missing when survey 1 was deleted, and whose
        name is now a symbolic link to an empty file in another folder, is
        left as it is by the restore: the link stays, and so does the file
        it names."""
        self.shared_folder()
        run = as_user(NOBODY, [SHARED_GROUP])
        bulletin = self.folder.file("e:/qx/doors/test5/COLOR01.CLR")
        os.unlink(bulletin)
        e2e.run_checked(self, self.folder, DELETE_ONE, [], run,
                        path=e2e.reachable_program())
        elsewhere = self.folder.file("elsewhere")
        os.mkdir(elsewhere)
        os.chown(elsewhere, NOBODY.pw_uid, SHARED_GROUP)
        precious = os.path.join(elsewhere, "precious")
        open(precious, "wb").close()
        os.chown(precious, NOBODY.pw_uid, SHARED_GROUP)
        # The deletion left it empty, as it leaves every file it names.
        os.unlink(bulletin)
        os.symlink(precious, bulletin)
        status, out, err = e2e.run_command(self.folder, ["restore", "1"], run,
                                           path=e2e.reachable_program())
        self.assertEqual((status, err), (0, b""), out)
        self.assertIn(b" as it is: it is now a link\n", out)
        self.assertTrue(os.path.islink(bulletin))
        self.assertTrue(os.path.exists(precious))

    def swapper(self, first, second):
        """An action that gives `first` and `second` each other's names in
        one step, as renameat2 with RENAME_EXCHANGE does."""
        libc = ctypes.CDLL(None, use_errno=True)
        at_fdcwd, rename_exchange = -100, 2
        names = (os.fsencode(first), os.fsencode(second))

        def swap():
            if libc.renameat2(at_fdcwd, names[0], at_fdcwd, names[1],
                              rename_exchange) != 0:
                raise OSError(ctypes.get_errno(), "renameat2")
        return swap

    def door_looping(self, action):
        """Starts the door's user doing `action` over and over, whatever
        each comes to, until door_stops ends it."""
        pid = os.fork()
        if pid == 0:
            as_user(DOOR, [SHARED_GROUP])()
            while True:
                try:
                    action()
                except OSError:
                    pass
        read, write = os.pipe()
        os.close(write)
        return pid, read

    def test_a_snapshot_folder_that_is_no_folder_is_refused(self):
        """A SNAPSHOT that is a link to the bulletins' folder, or a file, is
        refused by a deletion before anything is emptied, and the folder it
        names keeps its group's write and its default ACL; a restore
        refuses it too."""
        bulletins = "e:/qx/doors/test5"
        for kind in ["link", "file"]:
            with self.subTest(kind=kind):
                self.shared_folder()
                run = as_user(NOBODY, [SHARED_GROUP], 0o002)
                kept = self.folder.file("SNAPSHOT")
                if kind == "link":
                    os.symlink(bulletins, kept)
                    acl = subprocess.run(
                        ["setfacl", "-d", "-m", "u:daemon:rwx",
                         self.folder.file(bulletins)],
                        stderr=subprocess.DEVNULL).returncode == 0
                    line = ("Cannot keep snapshots in SNAPSHOT: it is a "
                            "symbolic link")
                else:
                    with open(kept, "wb") as f:
                        f.write(b"the operator's notes\r\n")
                    line = ("Cannot keep snapshots in SNAPSHOT: it is not a "
                            "folder (rename it)")
                before = self.folder.snapshot()
                e2e.run_checked(self, self.folder, ["1", "2", "1", "", "2"],
                                [line + ": nothing is emptied"], run,
                                path=e2e.reachable_program())
                self.assertEqual(self.folder.snapshot(), before)
                if kind == "link":
                    self.assertEqual(stat.S_IMODE(os.stat(
                        self.folder.file(bulletins)).st_mode), 0o2775)
                    if acl:
                        self.assertIn(b"default:user:daemon:rwx",
                                      acl_of(self.folder.file(bulletins)))

    def test_an_append_only_file_refuses_the_deletion_before_anything(self):
        """A user file the system keeps append-only passes a look at its
        permission bits, but not its emptying: the deletion refuses before
        any file is emptied or the record cleared."""
        for operator in ["root", "nobody"]:
            with self.subTest(operator=operator):
                self.shared_folder()
                user_file = self.folder.file("SURVEY01.USR")
                if subprocess.run(["chattr", "+a", user_file],
                                  stderr=subprocess.DEVNULL).returncode != 0:
                    self.skipTest("the file system refuses chattr")
                self.addCleanup(subprocess.run, ["chattr", "-a", user_file])
                before = self.folder.snapshot()
                run = as_user(None if operator == "root" else NOBODY,
                              [SHARED_GROUP])
                e2e.run_checked(self, self.folder, ["1", "2", "1", "", "2"],
                                ["Cannot empty SURVEY01.USR: Operation not "
                                 "permitted: nothing is emptied"], run,
                                path=e2e.reachable_program())
                self.assertEqual(self.folder.snapshot(), before)
                self.assertFalse(self.folder.exists("SNAPSHOT/00000001.SNP"))


_preload = None


def preload():
    """LD_PRELOAD for the shim: after the sanitizer's runtime when the
    program is linked with one."""
    global _preload
    if _preload is None:
        runtimes = []
        ldd = subprocess.run(["ldd", e2e.program()], stdout=subprocess.PIPE,
                             text=True).stdout
        for line in ldd.splitlines():
            match = re.search(r"(lib[at]san\.so\S*) => (\S+)", line)
            if match:
                runtimes.append(match.group(2))
        _preload = ":".join(runtimes + [SHIM])
    return _preload


@unittest.skipUnless(SHIM, "needs the path of call_shim.so")
class FailedCallsTest(unittest.TestCase):
    """Calls of the system made to fail where a file system may fail them:
    the claim of a snapshot's number falls back to a hard link, and an ACL
    that cannot be read or removed never widens what others may do."""

    def setUp(self):
        self.folder = e2e.SurveyFolder()
        self.addCleanup(self.folder.cleanup)
        e2e.prepare_deletion_folder(self.folder)

    def shimmed(self, fail):
        return dict(os.environ, LD_PRELOAD=preload(), SURVEY_SHIM_FAIL=fail)

    def test_a_claim_without_renameat2_takes_the_number_by_hard_link(self):
        e2e.run_checked(self, self.folder, DELETE_ONE, [],
                        env=self.shimmed("renameat2:0:%d" % errno.EINVAL))
        kept = self.folder.file("SNAPSHOT")
        self.assertEqual(os.listdir(kept), ["00000001.SNP"])
        self.assertEqual(os.stat(os.path.join(kept, "00000001.SNP")).st_nlink,
                         1)
        self.assertEqual(self.folder.read("SURVEY01.USR"), b"")

    def test_an_acl_that_cannot_be_removed_from_a_copy_refuses_it(self):
        """The snapshot is made in SNAPSHOT, whose default ACL gives it an
        entry for another user: where that entry cannot be taken away, no
        snapshot is written and nothing is emptied."""
        kept = self.folder.file("SNAPSHOT")
        os.mkdir(kept, 0o755)
        if subprocess.run(["setfacl", "-d", "-m", "u:nobody:rw", kept],
                          stderr=subprocess.DEVNULL).returncode != 0:
            self.skipTest("setfacl is missing or refused")
        before = self.folder.snapshot()
        n = self.copys_removal(before)
        for err in [errno.ENOTSUP, errno.EIO]:
            with self.subTest(errno=errno.errorcode[err]):
                e2e.run_checked(
                    self, self.folder, ["1", "2", "1", "", "2"],
                    ["Cannot write SNAPSHOT/00000001.SNP: %s: nothing is "
                     "emptied" % os.strerror(err)],
                    env=self.shimmed("fremovexattr:%d:%d" % (n, err)))
                self.assertEqual(self.folder.snapshot(), before)
                self.assertEqual(os.listdir(self.folder.file("SNAPSHOT")),
                                 [])

    def copys_removal(self, before):
        """The number of the call of fremovexattr that takes the ACL from
        the snapshot's new file in a deletion, as a traced run tells; the
        folder is then put back as `before`."""
        trace = os.path.join(self.folder.scratch, "trace")
        e2e.run_checked(self, self.folder, DELETE_ONE, [],
                        env=dict(self.shimmed(""), SURVEY_SHIM_TRACE=trace))
        copy = None
        with open(trace) as f:
            for line in f:
                name, n, args = line.split(" = ")[0].split(" ", 2)
                result = line.rstrip("\n").rsplit(" = ", 1)[1]
                # Made in SNAPSHOT as held open: a name in that folder.
                if name == "open" and re.search(r"(^|/)\.00000001\.SNP\.",
                                                args):
                    copy = result
                elif name == "fremovexattr" and args == copy:
                    n_found = int(n)
                    break
        shutil.rmtree(self.folder.file("SNAPSHOT/"))
        os.mkdir(self.folder.file("SNAPSHOT"), 0o755)
        subprocess.run(["setfacl", "-d", "-m", "u:nobody:rw",
                        self.folder.file("SNAPSHOT")], check=True)
        for name, data in before.items():
            if data is not None:
                self.folder.write(name, data)
        return n_found

    def test_an_acl_that_cannot_be_read_refuses_the_restore(self):
        e2e.run_checked(self, self.folder, DELETE_ONE, [])
        before = self.folder.snapshot(kept=True)
        status, out, err = e2e.run_command(
            self.folder, ["restore"],
            env=self.shimmed("getxattr:0:%d" % errno.EIO))
        self.assertEqual((status, out), (1, b""))
        self.assertTrue(err.endswith(b": Input/output error; nothing "
                                     b"restored\n"), err)
        self.assertEqual(self.folder.snapshot(kept=True), before)

    def test_root_is_told_a_command_that_runs_as_the_folders_owner(self):
        """Root is refused a restore in nobody's folder; the line names
        runuser with a path of the program that nobody may run, and that
        command restores. A program in a folder nobody cannot enter is not
        named: the line gives the scripts/run form alone."""
        self.folder = e2e.SurveyFolder()
        self.addCleanup(self.folder.cleanup)
        os.chmod(self.folder.base, 0o755)
        e2e.prepare_deletion_folder(self.folder)
        for root, _, names in os.walk(self.folder.path):
            for path in [root] + [os.path.join(root, n) for n in names]:
                os.chown(path, NOBODY.pw_uid, NOBODY.pw_gid)
        e2e.run_checked(self, self.folder, DELETE_ONE, [],
                        as_user(NOBODY, []), path=e2e.reachable_program())
        private = e2e.temporary_folder("survey-e2e-private-")
        os.chmod(private, 0o700)
        hidden = os.path.join(private, "survey-maint")
        shutil.copy2(e2e.reachable_program(), hidden)
        where = os.path.realpath(self.folder.path)
        refusal = ("Cannot restore as root in %s, which belongs to nobody: "
                   "run it as nobody, with %%sscripts/run %s restore 1 from "
                   "a clone; nothing restored\n" % (where, where))
        for program, runuser in (
                (e2e.reachable_program(),
                 "runuser -u nobody -- %s restore 1, or "
                 % e2e.reachable_program()),
                (hidden, "")):
            with self.subTest(program=program):
                status, out, err = e2e.run_command(self.folder,
                                                   ["restore", "1"],
                                                   path=program)
                self.assertEqual((status, out, err.decode()),
                                 (1, b"", refusal % runuser))
        named = refusal % "runuser -u nobody -- %s restore 1, or " % (
            e2e.reachable_program())
        command = named[named.index("runuser"):named.index(", or")]
        done = subprocess.run(command.split(), cwd=self.folder.path,
                              stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=60)
        self.assertEqual((done.returncode, done.stderr), (0, b""),
                         done.stdout)
        self.assertEqual(self.folder.read("SURVEY01.USR"),
                         b"answers of survey 1\r\n")


def untraced_leaks():
    """The environment, but that a sanitizer build looks for no leaks: the
    leak check cannot run under strace, and would end the run with 1."""
    options = os.environ.get("ASAN_OPTIONS", "")
    return dict(os.environ, ASAN_OPTIONS=options + ":detect_leaks=0")


@unittest.skipUnless(shutil.which("strace"), "needs strace")
class PrivateTemporaryTest(unittest.TestCase):
    def test_temporaries_of_replacements_and_snapshots_are_made_private(self):
        """A deletion replaces SURVEY.DAT twice and writes a snapshot: each
        temporary is created 0600, never readable by others before it is
        narrowed or widened to its file's bits."""
        self.folder = e2e.SurveyFolder()
        self.addCleanup(self.folder.cleanup)
        e2e.prepare_deletion_folder(self.folder)
        trace = os.path.join(self.folder.scratch, "trace")
        e2e.run(["strace", "-qq", "-f", "-o", trace, "-e",
                 "trace=open,openat", e2e.program()],
                cwd=self.folder.path,
                input="".join(l + "\n" for l in DELETE_ONE).encode(),
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                timeout=60, check=True, env=untraced_leaks(),
                preexec_fn=lambda: os.umask(0))
        made = []
        with open(trace) as f:
            for line in f:
                found = re.search(r'"([^"]*)", ([A-Z_|]*O_EXCL[A-Z_|]*), '
                                  r'(0\d*)\)', line)
                if found:
                    made.append((found.group(1), found.group(3)))
        names = [os.path.basename(name).split(".")[1] for name, _ in made]
        self.assertEqual(sorted(set(names)), ["00000001", "SNAPSHOT", "SURVEY"],
                         made)
        for name, mode in made:
            self.assertEqual(mode, "0600", name)
        self.assertEqual(
            stat.S_IMODE(os.stat(self.folder.file("SURVEY.DAT")).st_mode),
            0o644)


if __name__ == "__main__":
    e2e.main()
