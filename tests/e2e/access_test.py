"""The built program beside other users' files: catalogues and question
files that the operator may only read, or not even read; files of another
user in shared and sticky folders; folders that may not be written; FIFOs,
sockets, devices and links in the place of files; names holding a NUL; the
standard streams closed or a broken pipe; and a long session under a small
open-file limit.

The cases run as root and as the ordinary user `nobody`, the user being a
column of each table: CI runs as root, where permission checks always pass,
and a board runs the program as an ordinary user. A run as `nobody` drops
to it (setgroups, setgid, setuid) in a folder made for it under the
temporary folder. Every run must end normally, show exactly the failure
lines expected, each followed by the ENTER prompt, leave no temporary file,
and change no file but those expected."""

import os
import pwd
import resource
import shutil
import socket
import stat
import subprocess
import unittest

import e2e_support as e2e

NOBODY = pwd.getpwnam("nobody")
USERS = {"root": (0, 0), "nobody": (NOBODY.pw_uid, NOBODY.pw_gid)}
# A group that `nobody` is given for the shared-folder cases only.
SHARED_GROUP = 4242

# From the survey list to the warning screen, slot 1's description changed.
EDIT = ["1", "1", "Changed", "", "", "y"]
CHANGED = e2e.catalog_file([("Changed",) + e2e.DELETION_SLOTS[0][1:]] +
                           e2e.DELETION_SLOTS[1:])
DELETED = e2e.catalog_file([("None", " ", " ")] + e2e.DELETION_SLOTS[1:])
MONO = "e:\\qx\\doors\\test5\\MONO01.BBS"
COLOR = "e:\\qx\\doors\\test5\\COLOR01.CLR"
# The first use of the Doc file's worked example, every reply piped.
FIRST_USE = ["1", "1", "1", "Computer you use", MONO, COLOR, "Y", "C",
             "Best pet, cat or dog?", "Cat", "Dog", "", "Any comments", "",
             "", "", "", "2"]


def drop_to(user, groups=()):
    """A preexec_fn that makes the child `user`, or None for root."""
    if user == "root":
        return None
    uid, gid = USERS[user]

    def drop():
        os.setgroups(list(groups))
        os.setgid(gid)
        os.setuid(uid)
    return drop


def state(folder):
    """Every entry under the folder by what it is: a file's bytes, a link's
    target, "fifo", "socket", or None for a folder. The program's own
    folder SNAPSHOT is left out."""
    found = {}
    for root, dirs, names in os.walk(folder.path):
        if root == folder.path and "SNAPSHOT" in dirs:
            dirs.remove("SNAPSHOT")
        for name in dirs + names:
            path = os.path.join(root, name)
            st = os.lstat(path)
            key = os.path.relpath(path, folder.path)
            if stat.S_ISLNK(st.st_mode):
                found[key] = ("link", os.readlink(path))
            elif stat.S_ISDIR(st.st_mode):
                found[key] = None
            elif stat.S_ISFIFO(st.st_mode):
                found[key] = "fifo"
            elif stat.S_ISSOCK(st.st_mode):
                found[key] = "socket"
            elif stat.S_ISCHR(st.st_mode):
                found[key] = ("device", st.st_rdev)
            else:
                with open(path, "rb") as f:
                    found[key] = f.read()
    return found


def owner_and_mode(path):
    st = os.stat(path)
    return st.st_uid, st.st_gid, stat.S_IMODE(st.st_mode)


class Case(unittest.TestCase):
    """A survey folder for each case, open to `nobody` where it runs."""

    def new_folder(self, user, prepare=True):
        self.folder = e2e.SurveyFolder()
        self.addCleanup(self.folder.cleanup)
        os.chmod(self.folder.base, 0o755)
        if prepare:
            e2e.prepare_deletion_folder(self.folder)
        self.give(user)
        return self.folder

    def give(self, user, *names):
        """Gives the folder and everything in it (or only `names`) to
        `user`."""
        uid, gid = USERS[user]
        paths = [self.folder.file(n) for n in names]
        if not names:
            paths = [self.folder.path]
            for root, dirs, files in os.walk(self.folder.path):
                paths += [os.path.join(root, n) for n in dirs + files]
        for path in paths:
            os.lchown(path, uid, gid)

    def run_session(self, lines, failures, preexec_fn=None, timeout=20):
        return e2e.run_checked(self, self.folder, lines, failures, preexec_fn,
                               timeout, e2e.reachable_program())


@unittest.skipUnless(os.geteuid() == 0, "needs root to make files of others")
class PermissionTest(Case):
    def test_catalogue_and_question_file_of_limited_access(self):
        denied = "Cannot write SURVEY.DAT: Permission denied"
        read_denied = "Cannot read SURVEY.DAT: Permission denied"
        not_read = e2e.CATALOG_NOT_READ
        question_denied = "Cannot write SURVEY01.QST: Permission denied"
        new_questions = b" 1 \r\nQ, 1\r\nOther ...,0\r\n"
        # Main menu to the end of question entry: one question, no
        # responses, its review screen.
        questions = ["1", "1", "1", "", "", "", "y", "c", "Q", "", "", ""]
        # Refused at C, before a question is typed.
        refused_at_c = ["1", "1", "1", "", "", "", "y", "c", ""]

        def catalogue(owner, mode):
            def setup(test):
                test.give(owner, "SURVEY.DAT")
                os.chmod(test.folder.file("SURVEY.DAT"), mode)
            return setup

        def question_file(test):
            test.give("root", "SURVEY01.QST")

        def user_file(test):
            test.give("root", "SURVEY01.USR")

        cases = [
            # (what, user, setup, replies, failures, changes, file, kept)
            ("own catalogue, read-only", "nobody", catalogue("nobody", 0o444),
             ["1", ""] + EDIT + ["", "a", "2"], [denied, denied], {},
             "SURVEY.DAT", ("nobody", 0o444)),
            ("own catalogue, read-only", "root", catalogue("root", 0o444),
             ["1"] + EDIT + ["a", "2"], [], {"SURVEY.DAT": CHANGED},
             "SURVEY.DAT", ("root", 0o444)),
            # No save, no question entry and no deletion on the strength of
            # slots that were not read; each load tries again.
            ("root's catalogue, unreadable", "nobody", catalogue("root", 0o600),
             ["1", ""] + EDIT + ["", "1", "", "2", "", "2"],
             [read_denied, not_read, read_denied, not_read], {},
             "SURVEY.DAT", ("root", 0o600)),
            ("root's catalogue, unreadable", "root", catalogue("root", 0o600),
             ["1"] + EDIT + ["a", "2"], [], {"SURVEY.DAT": CHANGED},
             "SURVEY.DAT", ("root", 0o600)),
            ("root's catalogue, readable", "nobody", catalogue("root", 0o644),
             ["1", ""] + EDIT + ["", "a", "2"], [denied, denied], {},
             "SURVEY.DAT", ("root", 0o644)),
            # The answers stay with the questions they answer.
            ("root's question file", "nobody", question_file,
             refused_at_c + ["2"], [question_denied], {},
             "SURVEY01.QST", ("root", 0o644)),
            ("root's question file", "root", question_file,
             questions + ["2"], [],
             {"SURVEY01.QST": new_questions, "SURVEY01.USR": b""},
             "SURVEY01.QST", ("root", 0o644)),
            # Checked before the questions are typed: the new questions
            # never stand beside answers that cannot be cleared.
            ("root's user file", "nobody", user_file,
             refused_at_c + ["2"],
             ["Cannot empty SURVEY01.USR: Permission denied"], {},
             "SURVEY01.USR", ("root", 0o644)),
            ("root's user file", "root", user_file, questions + ["2"], [],
             {"SURVEY01.QST": new_questions, "SURVEY01.USR": b""},
             "SURVEY01.USR", ("root", 0o644)),
            # A deletion that could not empty a file, or save the cleared
            # slot, empties nothing: the survey stays with its answers.
            ("root's question file, deleted", "nobody", question_file,
             ["1", "2", "1", "", "2"],
             ["Cannot empty SURVEY01.QST: Permission denied: nothing is "
              "emptied"], {}, "SURVEY01.QST", ("root", 0o644)),
            ("own catalogue, read-only, deleted", "nobody",
             catalogue("nobody", 0o444), ["1", "", "2", "1", "", "2"],
             [denied, denied + ": nothing is emptied"], {}, "SURVEY.DAT",
             ("nobody", 0o444)),
        ]
        for what, user, setup, replies, failures, changes, name, kept in cases:
            with self.subTest(what, user=user):
                self.new_folder("nobody")
                setup(self)
                expected = state(self.folder)
                expected.update(changes)
                out = self.run_session(replies, failures, drop_to(user))
                self.assertEqual(state(self.folder), expected)
                uid, gid, mode = owner_and_mode(self.folder.file(name))
                self.assertEqual((uid, mode), (USERS[kept[0]][0], kept[1]))
                # What could be read is shown, whether or not it may be
                # written back.
                self.assertEqual("  1   Computer you use\n" in out,
                                 read_denied not in failures)

    def test_shared_sticky_and_locked_folders(self):
        def folder_denied(reason):
            path = os.path.realpath(self.folder.path)
            return "Cannot write SURVEY.DAT in the folder %s: %s" % (path,
                                                                     reason)

        def shared(mode):
            def setup(test):
                test.give("root")
                os.chown(test.folder.path, 0, SHARED_GROUP)
                os.chmod(test.folder.path, mode)
                os.chown(test.folder.file("SURVEY.DAT"), 0, SHARED_GROUP)
                os.chmod(test.folder.file("SURVEY.DAT"), 0o664)
            return setup

        def locked(test):
            os.chmod(test.folder.path, 0o555)

        saved = ["1"] + EDIT + ["a", "2"]
        refused = ["1", ""] + EDIT + ["", "a", "2"]
        cases = [
            # (what, user, setup, replies, failure reason, owner, group, mode)
            # The file of another user stays writable to the group; its
            # owner becomes the operator, as the system keeps no other.
            ("shared setgid folder", "nobody", shared(0o2775), saved, None,
             NOBODY.pw_uid, SHARED_GROUP, 0o664),
            ("shared setgid folder", "root", shared(0o2775), saved, None,
             0, SHARED_GROUP, 0o664),
            ("sticky shared folder", "nobody", shared(0o3775), refused,
             "Operation not permitted", 0, SHARED_GROUP, 0o664),
            ("sticky shared folder", "root", shared(0o3775), saved, None,
             0, SHARED_GROUP, 0o664),
            ("folder not writable", "nobody", locked, refused,
             "Permission denied", NOBODY.pw_uid, NOBODY.pw_gid, 0o644),
            ("folder not writable", "root", locked, saved, None,
             NOBODY.pw_uid, NOBODY.pw_gid, 0o644),
        ]
        for what, user, setup, replies, reason, uid, gid, mode in cases:
            with self.subTest(what, user=user):
                self.new_folder("nobody")
                setup(self)
                expected = state(self.folder)
                failures = []
                if reason:
                    failures = [folder_denied(reason)] * 2
                else:
                    expected["SURVEY.DAT"] = CHANGED
                self.run_session(replies, failures,
                                 drop_to(user, [SHARED_GROUP]))
                self.assertEqual(state(self.folder), expected)
                self.assertEqual(owner_and_mode(self.folder.file("SURVEY.DAT")),
                                 (uid, gid, mode))


def acl_of(path):
    """The ACL entries of `path` as getfacl writes them, effective rights
    shown, with no comment lines."""
    out = subprocess.run(["getfacl", "-cpE", path], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True, check=True)
    return [line for line in out.stdout.splitlines() if line]


def set_acl(test, path, *args):
    """setfacl ARGS PATH, or skips the test with the reason it failed."""
    if shutil.which("setfacl") is None:
        test.skipTest("setfacl is not installed (the acl package)")
    result = subprocess.run(["setfacl"] + list(args) + [path],
                            stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        test.skipTest("setfacl refused: " + result.stderr.strip())


@unittest.skipUnless(os.geteuid() == 0, "needs root to make files of others")
class SharedFolderTest(Case):
    """A folder shared with the door's user through a group: the operator
    (`nobody`) and the door (`daemon`), both members of SHARED_GROUP."""

    DOOR = pwd.getpwnam("daemon")
    # Main menu, the first use (survey 1 written) and a deletion of
    # survey 2, whose files are made, empty; then 2.
    ROAD = (FIRST_USE[:-1] +
            ["1", "2", "2", "2"])
    CREATED = ["SURVEY.DAT", "SURVEY01.QST", "SURVEY01.USR", "SURVEY02.QST",
               "SURVEY02.USR"]

    def operator(self, mask):
        def run():
            os.setgroups([SHARED_GROUP])
            os.setgid(NOBODY.pw_gid)
            os.setuid(NOBODY.pw_uid)
            os.umask(mask)
        return run

    def door_writes(self):
        """As the door: answers appended to the user file, a tally written
        into the question file in place. True when both were written."""
        pid = os.fork()
        if pid == 0:
            try:
                os.setgroups([SHARED_GROUP])
                os.setgid(self.DOOR.pw_gid)
                os.setuid(self.DOOR.pw_uid)
                with open(self.folder.file("SURVEY01.USR"), "ab") as f:
                    f.write(b"an answer\r\n")
                with open(self.folder.file("SURVEY01.QST"), "r+b") as f:
                    f.write(b" 2 ")
                os._exit(0)
            except OSError:
                os._exit(1)
        return os.waitpid(pid, 0)[1] == 0

    def folder_of(self, mode, group=SHARED_GROUP):
        self.new_folder("root", prepare=False)
        os.chown(self.folder.path, 0, group)
        os.chmod(self.folder.path, mode)

    def test_files_made_in_a_set_group_id_folder_are_the_groups(self):
        cases = [
            # (folder mode, umask, mode of every file made, door may write)
            (0o2775, 0o022, 0o664, True),
            (0o2775, 0o077, 0o660, True),
            (0o2775, 0o002, 0o664, True),
            # Not shared: the umask decides.
            (0o0775, 0o022, 0o644, False),
            # Set-group-ID, but the group may not write: not shared.
            (0o2755, 0o022, 0o644, False),
        ]
        for folder_mode, mask, mode, door in cases:
            with self.subTest(folder=oct(folder_mode), umask=oct(mask)):
                self.folder_of(folder_mode)
                if not folder_mode & 0o020:
                    # The operator may still write there: it owns it.
                    os.chown(self.folder.path, NOBODY.pw_uid, SHARED_GROUP)
                self.run_session(self.ROAD, [], self.operator(mask))
                self.assertEqual(self.folder.read("SURVEY01.QST"),
                                 e2e.WORKED_QUESTION_FILE)
                for name in self.CREATED:
                    st = os.stat(self.folder.file(name))
                    self.assertEqual(stat.S_IMODE(st.st_mode), mode, name)
                    self.assertEqual(st.st_uid, NOBODY.pw_uid, name)
                self.assertEqual(self.door_writes(), door)
                if door:
                    self.assertEqual(self.folder.read("SURVEY01.USR"),
                                     b"an answer\r\n")
                # The operator's next save keeps what the files have.
                self.run_session(["1", "3", "2"], [], self.operator(mask))
                st = os.stat(self.folder.file("SURVEY.DAT"))
                group = SHARED_GROUP if folder_mode & 0o2000 else \
                    NOBODY.pw_gid
                self.assertEqual((stat.S_IMODE(st.st_mode), st.st_gid),
                                 (mode, group))

    def test_a_default_acl_decides_what_new_files_get(self):
        self.folder_of(0o2775)
        set_acl(self, self.folder.path, "-d", "-m",
                "u::rw,u:daemon:rw,g::r,m::rw,o::-")
        self.run_session(self.ROAD, [], self.operator(0o022))
        for name in self.CREATED:
            self.assertEqual(acl_of(self.folder.file(name)),
                             ["user::rw-", "user:daemon:rw-", "group::r--",
                              "mask::rw-", "other::---"], name)
        self.assertTrue(self.door_writes())


@unittest.skipUnless(os.geteuid() == 0, "needs root to make files of others")
class OwnerRuleTest(Case):
    """Every replacement keeps the mode, the group where it may and the
    access ACL; where the owner cannot be kept, only if the old owner keeps
    the access it had."""

    DOOR = pwd.getpwnam("daemon")
    SAVED = ["1", "3", "2"]
    REFUSED = ["1", "", "3", "2"]

    def test_owner_and_acl(self):
        lost = "Cannot write SURVEY.DAT: its owner daemon would lose access to it"
        door = (self.DOOR.pw_uid, self.DOOR.pw_gid)
        cases = [
            # (what, owner, mode, ACL, refusal, owner after)
            ("the door's, the operator in its ACL alone", door, 0o600,
             "u:nobody:rw", lost, None),
            ("the door's, others may write", door, 0o666, None, None,
             NOBODY.pw_uid),
            ("the door's, the door named in its ACL", door, 0o660,
             "u:nobody:rw,u:daemon:rw", None, NOBODY.pw_uid),
            ("the operator's own, with an ACL",
             (NOBODY.pw_uid, NOBODY.pw_gid), 0o640, "u:daemon:rw", None,
             NOBODY.pw_uid),
            ("root's, 0660 in the shared group", (0, SHARED_GROUP), 0o660,
             None, None, NOBODY.pw_uid),
        ]
        for what, owner, mode, acl, refusal, uid in cases:
            with self.subTest(what):
                self.new_folder("nobody")
                path = self.folder.file("SURVEY.DAT")
                os.chown(path, *owner)
                os.chmod(path, mode)
                if acl:
                    set_acl(self, path, "-m", acl)
                # An ACL's mask is the group bits of the mode.
                mode = owner_and_mode(path)[2]
                before = acl_of(path)
                if acl:
                    self.assertIn("user:daemon:rw-" if "daemon" in acl
                                  else "user:nobody:rw-", before)
                expected = state(self.folder)
                if refusal:
                    self.run_session(self.REFUSED, [refusal],
                                     drop_to("nobody", [SHARED_GROUP]))
                    self.assertEqual(state(self.folder), expected)
                    self.assertEqual(owner_and_mode(path), owner + (mode,))
                    self.assertEqual(acl_of(path), before)
                    continue
                self.run_session(self.SAVED, [],
                                 drop_to("nobody", [SHARED_GROUP]))
                st = os.stat(path)
                self.assertEqual((st.st_uid, stat.S_IMODE(st.st_mode)),
                                 (uid, mode))
                if owner[1] == SHARED_GROUP:
                    self.assertEqual(st.st_gid, SHARED_GROUP)
                self.assertEqual(acl_of(path), before)

    def test_sticky_folder_of_another_user(self):
        # The folder is root's; the operator's own catalogue is replaced,
        # the door's is not, though the operator may write it.
        sticky = "Cannot write SURVEY.DAT in the folder %s: " \
                 "Operation not permitted"
        for owner, refused in [(NOBODY, False), (self.DOOR, True)]:
            with self.subTest(owner=owner.pw_name):
                self.new_folder("root")
                os.chmod(self.folder.path, 0o1777)
                path = self.folder.file("SURVEY.DAT")
                os.chown(path, owner.pw_uid, owner.pw_gid)
                os.chmod(path, 0o666)
                before = os.stat(path)
                if refused:
                    self.run_session(
                        self.REFUSED,
                        [sticky % os.path.realpath(self.folder.path)],
                        drop_to("nobody"))
                else:
                    self.run_session(self.SAVED, [], drop_to("nobody"))
                after = os.stat(path)
                self.assertEqual(after.st_ino == before.st_ino, refused)
                self.assertEqual(after.st_uid, owner.pw_uid)

    def test_refusals_name_the_right_culprit(self):
        # A folder that refuses the new catalogue is named.
        self.new_folder("nobody", prepare=False)
        os.chmod(self.folder.path, 0o555)
        self.run_session(
            ["1", "", "3", "2"],
            ["Cannot create SURVEY.DAT in the folder %s: Permission denied"
             % os.path.realpath(self.folder.path)], drop_to("nobody"))
        # An append-only or immutable catalogue in a folder that may be
        # written: the file is at fault, not the folder.
        for flag in ["+a", "+i"]:
            with self.subTest(flag=flag):
                self.new_folder("root")
                path = self.folder.file("SURVEY.DAT")
                result = subprocess.run(["chattr", flag, path],
                                        stderr=subprocess.PIPE, text=True)
                if result.returncode != 0:
                    self.skipTest("chattr refused: " + result.stderr.strip())
                self.addCleanup(subprocess.run, ["chattr", "-ai", path])
                expected = state(self.folder)
                self.run_session(
                    self.REFUSED,
                    ["Cannot write SURVEY.DAT: Operation not permitted"])
                self.assertEqual(state(self.folder), expected)


class OddFileTest(Case):
    """FIFOs, sockets, device nodes (a null device made in the folder, never
    the system's own) and links that cannot be resolved in the place of the
    catalogue, a question file, a user file and bulletins: a failure line,
    no hang, and the odd file left as it was."""

    def place(self, kind, name):
        path = self.folder.file(name)
        if os.path.lexists(path):
            os.remove(path)
        if kind == "fifo":
            os.mkfifo(path)
        elif kind == "socket":
            s = socket.socket(socket.AF_UNIX)
            s.bind(path)
            self.addCleanup(s.close)
        elif kind == "null":
            # A link to a null device of the folder's own.
            if os.geteuid() != 0:
                self.skipTest("needs root to make a device node")
            device = self.folder.file("NULL.DEV")
            if not os.path.lexists(device):
                os.mknod(device, stat.S_IFCHR | 0o666, os.makedev(1, 3))
            os.symlink(os.path.relpath(device, os.path.dirname(path)), path)
        elif kind == "loop":
            os.symlink(os.path.basename(path), path)

    def test_odd_files(self):
        not_regular = "Cannot %s %s: Not a regular file"
        at_warning = ["1", ""] + EDIT + ["", "2"]
        cases = [
            # (what is placed where, replies, failures, changes)
            ([("fifo", "SURVEY.DAT")], at_warning,
             [not_regular % ("create", "SURVEY.DAT"), e2e.CATALOG_NOT_READ],
             {}),
            ([("socket", "SURVEY.DAT")], at_warning,
             [not_regular % ("create", "SURVEY.DAT"), e2e.CATALOG_NOT_READ],
             {}),
            ([("null", "SURVEY.DAT")], at_warning,
             [not_regular % ("create", "SURVEY.DAT"), e2e.CATALOG_NOT_READ],
             {}),
            ([("loop", "SURVEY.DAT")], at_warning,
             ["Cannot create SURVEY.DAT: Too many levels of symbolic links",
              e2e.CATALOG_NOT_READ], {}),
            # Looked at at C, before anything is typed: the old questions
            # stay with their answers.
            ([("fifo", "SURVEY01.QST")],
             ["1", "1", "1", "", "", "", "y", "c", "", "2"],
             [not_regular % ("read", "SURVEY01.QST")], {}),
            ([("null", "SURVEY01.QST")],
             ["1", "1", "1", "", "", "", "y", "c", "", "2"],
             [not_regular % ("read", "SURVEY01.QST")], {}),
            ([("fifo", "SURVEY01.USR")],
             ["1", "1", "1", "", "", "", "y", "c", "", "2"],
             [not_regular % ("empty", "SURVEY01.USR")], {}),
            ([("fifo", "e:/qx/doors/test5/MONO01.BBS"),
              ("null", "e:/qx/doors/test5/COLOR01.CLR")],
             ["1", "2", "1", "", "", "2"],
             [not_regular % ("empty", MONO), not_regular % ("empty", COLOR)],
             {"SURVEY01.QST": b"", "SURVEY01.USR": b"", "SURVEY.DAT": DELETED}),
        ]
        for user in USERS:
            for placed, replies, failures, changes in cases:
                with self.subTest(placed=placed, user=user):
                    self.new_folder("nobody")
                    for kind, name in placed:
                        self.place(kind, name)
                    self.give("nobody")
                    expected = state(self.folder)
                    expected.update(changes)
                    self.run_session(replies, failures, drop_to(user))
                    self.assertEqual(state(self.folder), expected)

    def test_links_and_names(self):
        nul_mono = MONO + "\0.OLD"
        slots = list(e2e.DELETION_SLOTS)
        slots[0] = (slots[0][0], nul_mono, slots[0][2])
        with_nul = e2e.catalog_file(slots)

        def dangling(test):
            os.remove(test.folder.file("SURVEY.DAT"))
            os.mkdir(test.folder.file("data"))
            os.symlink("data/REAL.DAT", test.folder.file("SURVEY.DAT"))

        def chain(test):
            for sub in ["a", "a/b", "data"]:
                os.mkdir(test.folder.file(sub))
            os.rename(test.folder.file("SURVEY.DAT"),
                      test.folder.file("data/REAL.DAT"))
            os.symlink("a/L1", test.folder.file("SURVEY.DAT"))
            os.symlink("b/L2", test.folder.file("a/L1"))
            os.symlink("../../data/REAL.DAT", test.folder.file("a/b/L2"))

        def nul_path(test):
            test.folder.write("SURVEY.DAT", with_nul)

        cases = [
            # (what, setup, replies, failures, changes)
            ("a dangling link creates its target", dangling, ["1", "3", "2"],
             [], {"data/REAL.DAT": e2e.EMPTY_CATALOG}),
            ("a chain of relative links writes the last target", chain,
             ["1"] + EDIT + ["a", "2"], [], {"data/REAL.DAT": CHANGED}),
            # The name cut short at the NUL is a file of its own, kept.
            ("a stored bulletin path holding a NUL", nul_path,
             ["1", "2", "1", "", "2"],
             ["Cannot empty %s^@.OLD: The name holds a NUL byte" % MONO],
             {"e:/qx/doors/test5/COLOR01.CLR": b"", "SURVEY01.QST": b"",
              "SURVEY01.USR": b"", "SURVEY.DAT": DELETED}),
        ]
        for user in USERS:
            for what, setup, replies, failures, changes in cases:
                with self.subTest(what, user=user):
                    self.new_folder("nobody")
                    setup(self)
                    self.give("nobody")
                    expected = state(self.folder)
                    expected.update(changes)
                    self.run_session(replies, failures, drop_to(user))
                    self.assertEqual(state(self.folder), expected)

    def test_nul_refused_at_the_edit_prompts(self):
        self.new_folder("root")
        out = self.run_session(["1", "1", "1", "a\0b", "", "x\0", "", "",
                                "y", "a", "2"], [])
        refusal = "A NUL byte cannot be used here: a file name cannot hold one."
        self.assertEqual(out.count("\n" + refusal + "\n"), 2)
        self.assertEqual(self.folder.read("SURVEY.DAT"),
                         e2e.catalog_file(e2e.DELETION_SLOTS))


class OtherFilesByOtherNamesTest(Case):
    """A slot's own question or user file that is, by a link or a second
    name, another survey's file or the catalogue; and the program's own
    standard streams named as bulletins."""

    def test_slot_files_that_are_other_files(self):
        def hard_link(test):
            os.remove(test.folder.file("SURVEY01.USR"))
            os.link(test.folder.file("SURVEY02.QST"),
                    test.folder.file("SURVEY01.USR"))

        def catalogue_link(test):
            os.remove(test.folder.file("SURVEY02.QST"))
            os.symlink("SURVEY.DAT", test.folder.file("SURVEY02.QST"))

        cases = [
            # (what, setup, replies, line, changes)
            ("deleting a survey whose user file is survey 2's questions",
             hard_link, ["1", "2", "1", "", "2"],
             "SURVEY01.USR is the question file of survey 2: not emptied",
             {"e:/qx/doors/test5/MONO01.BBS": b"",
              "e:/qx/doors/test5/COLOR01.CLR": b"", "SURVEY01.QST": b"",
              "SURVEY.DAT": DELETED}),
            ("questions of a survey whose question file links to SURVEY.DAT",
             catalogue_link,
             ["1", "1", "2", "", "", "", "y", "c", "", "2"],
             "SURVEY02.QST is the survey catalogue: not replaced", {}),
        ]
        for user in USERS:
            for what, setup, replies, line, changes in cases:
                with self.subTest(what, user=user):
                    self.new_folder("nobody")
                    setup(self)
                    self.give("nobody")
                    expected = state(self.folder)
                    expected.update(changes)
                    out = self.run_session(replies, [], drop_to(user))
                    self.assertIn("\n%s\n%s\n" % (line, e2e.PRESS_ENTER), out)
                    self.assertEqual(state(self.folder), expected)

    def test_own_streams_are_never_emptied(self):
        """Run as `survey-maint < replies > log 2>> errors`, with the
        bulletins of survey 1 naming the reply file (by its full path) and
        the log (by a link), and its user file a second name of the error
        file: the three are the program's own streams, and none is cut."""
        replies = "".join(line + "\n" for line in
                          ["1", "2", "1", "", "", "", "2"]).encode()
        lines = {
            "replies": "%s is the program's standard input: not emptied",
            "log": "%s is the program's standard output: not emptied",
            "errors": "%s is the program's standard error: not emptied",
        }
        for user in USERS:
            with self.subTest(user=user):
                self.new_folder("nobody")
                streams = os.path.join(self.folder.path, "streams")
                os.mkdir(streams)
                paths = {name: os.path.join(streams, name + ".txt")
                         for name in lines}
                for name, data in [("replies", replies), ("log", b""),
                                   ("errors", b"earlier errors\n")]:
                    with open(paths[name], "wb") as f:
                        f.write(data)
                os.symlink("streams/log.txt", self.folder.file("LOG.LNK"))
                os.remove(self.folder.file("SURVEY01.USR"))
                os.link(paths["errors"], self.folder.file("SURVEY01.USR"))
                slots = list(e2e.DELETION_SLOTS)
                slots[0] = (slots[0][0], paths["replies"], "LOG.LNK")
                self.folder.write("SURVEY.DAT", e2e.catalog_file(slots))
                self.give("nobody")
                with open(paths["replies"], "rb") as stdin, \
                        open(paths["log"], "wb") as stdout, \
                        open(paths["errors"], "ab") as stderr:
                    status = e2e.run(
                        [e2e.reachable_program()], cwd=self.folder.path,
                        stdin=stdin, stdout=stdout, stderr=stderr,
                        preexec_fn=drop_to(user), timeout=20).returncode
                with open(paths["log"], "rb") as f:
                    out = f.read().decode("latin-1")
                self.assertEqual(status, 0, out[-2000:])
                for name, shown in [("replies", paths["replies"]),
                                    ("log", "LOG.LNK"),
                                    ("errors", "SURVEY01.USR")]:
                    self.assertIn("\n%s\n%s\n" % (lines[name] % shown,
                                                   e2e.PRESS_ENTER), out)
                # The log holds the screens from its first byte on.
                self.assertTrue(out.startswith(e2e.MAIN_MENU[0]), out[:200])
                self.assertNotIn("\0", out)
                with open(paths["replies"], "rb") as f:
                    self.assertEqual(f.read(), replies)
                with open(paths["errors"], "rb") as f:
                    self.assertEqual(f.read(), b"earlier errors\n")
                self.assertEqual(self.folder.read("SURVEY01.QST"), b"")
                self.assertEqual(self.folder.read("SURVEY.DAT"),
                                 e2e.catalog_file([("None", " ", " ")] +
                                                  slots[1:]))


class StreamsAndLimitsTest(Case):
    FIRST_USE = FIRST_USE
    SAVED = e2e.catalog_file([("Computer you use", MONO, COLOR)] +
                             [("None", "", "")] * 9)

    def run_with(self, user, stdin, stdout, stderr, preexec, lines):
        drop = drop_to(user)

        def child():
            if drop:
                drop()
            preexec()
        data = "".join(line + "\n" for line in lines).encode("latin-1")
        process = e2e.start([e2e.reachable_program()], cwd=self.folder.path,
                            stdin=stdin, stdout=stdout, stderr=stderr,
                            preexec_fn=child)
        try:
            if stdin == subprocess.PIPE:
                try:
                    process.stdin.write(data)
                    process.stdin.close()
                except BrokenPipeError:
                    pass
            return process.wait(timeout=20)
        finally:
            e2e.finish(process)

    def test_closed_standard_streams_and_a_broken_pipe(self):
        def close(*fds):
            return lambda: [os.close(fd) for fd in fds]

        cases = [
            # (what, stdout, preexec, lines, files written)
            ("output closed", subprocess.DEVNULL, close(1), self.FIRST_USE,
             True),
            ("output and errors closed", subprocess.DEVNULL, close(1, 2),
             self.FIRST_USE, True),
            ("input closed", subprocess.DEVNULL, close(0), self.FIRST_USE,
             False),
            ("output a broken pipe", "broken", lambda: None, self.FIRST_USE,
             True),
        ]
        for user in USERS:
            for what, stdout, preexec, lines, written in cases:
                with self.subTest(what, user=user):
                    self.new_folder("nobody", prepare=False)
                    if stdout == "broken":
                        read_end, stdout = os.pipe()
                        os.close(read_end)
                    # SIGPIPE is at its default in the child.
                    status = self.run_with(user, subprocess.PIPE, stdout,
                                           subprocess.DEVNULL, preexec, lines)
                    if isinstance(stdout, int) and stdout >= 0:
                        os.close(stdout)
                    self.assertEqual(status, 0)
                    expected = {}
                    if written:
                        expected = {"SURVEY.DAT": self.SAVED,
                                    "SURVEY01.QST": e2e.WORKED_QUESTION_FILE,
                                    "SURVEY01.USR": b""}
                    self.assertEqual(state(self.folder), expected)

    def test_fifty_loads_under_an_open_file_limit_of_16(self):
        def limited(user):
            drop = drop_to(user)

            def apply():
                resource.setrlimit(resource.RLIMIT_NOFILE, (16, 16))
                if drop:
                    drop()
            return apply

        denied = "Cannot write SURVEY.DAT: Permission denied"
        cases = [
            # (user, owner of SURVEY.DAT, failure of each load)
            ("root", "root", []),
            ("nobody", "nobody", []),
            ("nobody", "root", [denied]),   # Every save refused.
        ]
        for user, owner, failure in cases:
            with self.subTest(user=user, owner=owner):
                self.new_folder("nobody")
                self.give(owner, "SURVEY.DAT")
                reply = ["1"] + [""] * len(failure) + ["3"]
                self.run_session(reply * 50 + ["2"], failure * 50,
                                 limited(user), timeout=60)


if __name__ == "__main__":
    e2e.main()
