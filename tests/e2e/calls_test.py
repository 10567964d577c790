"""The real system's file calls of a replacement, seen from outside the
program: a library preloaded into it (call_shim.cc) traces its calls of
open, write, fsync, close and rename, fails a chosen one with a chosen
errno, or removes the target (or takes its permissions) right before a
chosen call. The save at the end of a load replaces SURVEY.DAT:

- the order of its calls: the temporary opened, written, flushed, closed,
  renamed over the target, and the folder flushed after;
- a failing write, fsync or rename is reported, and the old file is kept;
- a SURVEY.DAT removed, or made unreadable, between the last look and the
  rename is not made anew.

    calls_test.py PATH/TO/survey-maint PATH/TO/call_shim.so

Under the sanitizer build the sanitizer's runtime is preloaded first, as
it must come first."""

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
# The load's save refused: its line, then the survey list, main menu, 2.
REFUSED = ["1", "", "3", "2"]
TEMP = re.compile(r"^(.*/)?\.SURVEY\.DAT\.[A-Za-z0-9]{6}$")

_preload = None


def preload():
    """LD_PRELOAD for the shim: after the sanitizer's runtime when the
    program is linked with one. A copy of the shim that every user may read
    is used, for the runs that drop to `nobody`."""
    global _preload
    if _preload is None:
        folder = e2e.temporary_folder("survey-e2e-shim-")
        os.chmod(folder, 0o755)
        shim = os.path.join(folder, "call_shim.so")
        shutil.copy2(SHIM, shim)
        os.chmod(shim, 0o755)
        runtimes = []
        ldd = subprocess.run(["ldd", e2e.reachable_program()],
                             stdout=subprocess.PIPE, text=True).stdout
        for line in ldd.splitlines():
            match = re.search(r"(lib[at]san\.so\S*) => (\S+)", line)
            if match:
                runtimes.append(match.group(2))
        _preload = ":".join(runtimes + [shim])
    return _preload


def events(trace_file):
    """The trace as (name, n, args, result) tuples."""
    found = []
    with open(trace_file) as f:
        for line in f:
            head, result = line.rstrip("\n").rsplit(" = ", 1)
            name, n, args = (head.split(" ", 2) + [""])[:3]
            found.append((name, int(n), args, int(result)))
    return found


def replacement_calls(trace):
    """The calls of the first replacement of SURVEY.DAT, from the opening
    of its temporary to the closing of the folder flushed after the
    rename; writes in a row as one."""
    calls = []
    temp_fd = folder_fd = None
    renamed = False
    for name, n, args, result in trace:
        if name == "open" and temp_fd is None and not renamed and \
                TEMP.match(args):
            temp_fd = result
            calls.append("open temporary")
        elif temp_fd is not None and name in ("write", "fsync", "close") \
                and args == str(temp_fd):
            if not (name == "write" and calls[-1] == "write"):
                calls.append(name)
            if name == "close":
                temp_fd = -1
        elif name == "rename" and args.endswith(" SURVEY.DAT") and \
                not renamed:
            calls.append("rename")
            renamed = True
        elif renamed and name == "open" and args.endswith("(folder)") and \
                folder_fd is None:
            folder_fd = result
            calls.append("open folder")
        elif folder_fd is not None and name in ("fsync", "close") and \
                args == str(folder_fd):
            calls.append(name + " folder")
            if name == "close":
                break
    return calls


def as_nobody():
    os.setgroups([])
    os.setgid(NOBODY.pw_gid)
    os.setuid(NOBODY.pw_uid)


@unittest.skipUnless(SHIM, "needs the path of call_shim.so")
class CallsTest(unittest.TestCase):
    def setUp(self):
        self.folder = e2e.SurveyFolder()
        self.addCleanup(self.folder.cleanup)
        e2e.prepare_deletion_folder(self.folder)
        # Zone blanks the save does not write: a replaced file differs.
        self.old = self.folder.read("SURVEY.DAT") + b"\r\n\r\n"
        self.folder.write("SURVEY.DAT", self.old)
        self.trace = os.path.join(self.folder.scratch, "trace")
        for path in (self.folder.base, self.folder.path, self.folder.scratch):
            os.chmod(path, 0o777 if path != self.folder.base else 0o755)

    def run_shimmed(self, lines, failures, **shim):
        preexec = shim.pop("preexec", None)
        env = dict(os.environ, LD_PRELOAD=preload(),
                   SURVEY_SHIM_TRACE=self.trace)
        for key, value in shim.items():
            env["SURVEY_SHIM_" + key.upper()] = value
        if os.path.exists(self.trace):
            os.remove(self.trace)
        return e2e.run_checked(self, self.folder, lines, failures, preexec,
                               path=e2e.reachable_program(), env=env)

    def test_replacement_calls_in_order(self):
        self.run_shimmed(["1", "3", "2"], [])
        self.assertEqual(replacement_calls(events(self.trace)),
                         ["open temporary", "write", "fsync", "close",
                          "rename", "open folder", "fsync folder",
                          "close folder"])
        self.assertNotEqual(self.folder.read("SURVEY.DAT"), self.old)

    def test_failing_calls_keep_the_old_file(self):
        cases = [
            # (call, errno, the line)
            ("write", errno.ENOSPC, "No space left on device"),
            ("fsync", errno.EIO, "Input/output error"),
            ("rename", errno.EIO, "Input/output error"),
            ("rename", errno.EXDEV, "Invalid cross-device link"),
        ]
        for call, err, reason in cases:
            with self.subTest(call=call, errno=errno.errorcode[err]):
                before = os.stat(self.folder.file("SURVEY.DAT"))
                self.run_shimmed(REFUSED,
                                 ["Cannot write SURVEY.DAT: " + reason],
                                 fail="%s:1:%d" % (call, err))
                after = os.stat(self.folder.file("SURVEY.DAT"))
                self.assertEqual(self.folder.read("SURVEY.DAT"), self.old)
                self.assertEqual(after.st_ino, before.st_ino)
                self.assertIn(call, [e[0] for e in events(self.trace)])

    def test_target_gone_or_unreadable_before_the_rename(self):
        # The close of the temporary comes after the last look at the
        # target (its read) and right before the rename.
        self.run_shimmed(["1", "3", "2"], [])
        trace = events(self.trace)
        opened = next(i for i, (name, _, args, _) in enumerate(trace)
                      if name == "open" and TEMP.match(args))
        temp_fd = trace[opened][3]
        close_n = next(n for name, n, args, _ in trace[opened:]
                       if name == "close" and args == str(temp_fd))
        target = self.folder.file("SURVEY.DAT")
        cases = [
            # (what, action, user, file afterwards)
            ("removed", "unlink", None, None),
            ("made unreadable", "chmod0", as_nobody, 0),
        ]
        for what, action, user, mode in cases:
            with self.subTest(what):
                self.folder.write("SURVEY.DAT", self.old)
                os.chown(target, NOBODY.pw_uid, NOBODY.pw_gid)
                os.chmod(target, 0o644)
                self.run_shimmed(
                    REFUSED,
                    ["Cannot write SURVEY.DAT: it was changed meanwhile"],
                    before="close:%d:%s:%s" % (close_n, action, target),
                    preexec=user)
                if mode is None:
                    self.assertFalse(os.path.lexists(target))
                else:
                    self.assertEqual(stat.S_IMODE(os.stat(target).st_mode),
                                     mode)
                    self.assertEqual(self.folder.read("SURVEY.DAT"), self.old)


if __name__ == "__main__":
    e2e.main()
