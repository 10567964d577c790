"""Shared pieces of the end-to-end tests of the built survey-maint.

Every test script is run as

    /usr/bin/python3 SCRIPT.py PATH/TO/survey-maint [unittest options]

and finds the program through `program()`. This module holds:

- the system's fixed texts and the two operator roads (first use, deletion)
  as a list of steps, each with the exact 80x25 screen it must produce;
- two real terminals to walk them in: tmux, and a pseudo-terminal rendered
  by pyte with back-colour erase;
- helpers for survey folders, the catalogue file layout, and running the
  program on a pipe;
- start, run and finish, which run a program in a process group of its
  own that no program of it outlives, the script's end included.
"""

import atexit
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

COLUMNS = 80
ROWS = 25
TIMEOUT = float(os.environ.get("SURVEY_E2E_TIMEOUT", "20"))

_program = None


def program():
    return _program


def source_file(name):
    """The path of `name` in the source tree (relative to its top)."""
    return os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                        name)


# Every temporary folder the tests made that is still there. A test removes
# its own in its cleanups; what one misses (a folder made outside them, a
# run ended by an interrupt) goes when the script ends, whatever its outcome:
# the script's own end, not that of a child forked from it.
_folders = set()
_script = os.getpid()


def temporary_folder(prefix):
    """A new folder in the temporary folder, removed by remove_folder or,
    at the latest, when the script ends."""
    path = tempfile.mkdtemp(prefix=prefix)
    _folders.add(path)
    return path


def remove_folder(path):
    """Removes `path` and all it holds. A program killed a moment ago may
    still be ending in it, and a test may have left a folder of it without
    write access, so a removal that fails is tried again, for a while, after
    the folders are opened to their owner."""
    deadline = time.monotonic() + 5
    while os.path.lexists(path):
        try:
            shutil.rmtree(path)
        except OSError:
            if time.monotonic() > deadline:
                raise
            for root, dirs, _ in os.walk(path):
                for name in [root] + [os.path.join(root, d) for d in dirs]:
                    if not os.path.islink(name):
                        try:
                            os.chmod(name, 0o700)
                        except OSError:
                            pass  # Another user's: the retry tells.
            time.sleep(0.05)
    _folders.discard(path)


@atexit.register
def _remove_folders():
    for path in list(_folders) if os.getpid() == _script else []:
        remove_folder(path)


# Programs the tests start ---------------------------------------------------
#
# Every program a test starts runs in a process group of its own, the
# program and whatever it starts (an editor, a shell, strace's child), and
# the test ends that group however the run went: done, failed, or past its
# time. A script killed outright runs no cleanup (ctest ends a test past
# its TIMEOUT with SIGKILL), so a guardian, forked at the first program a
# script starts, waits on a pipe from the script; when the script's end
# closes the pipe, the guardian ends every group and tmux server that the
# script had not ended itself.

_guardian = None


def _guardian_main(pipe):
    """The guardian: reads "+group N", "-group N", "+tmux NAME" and
    "-tmux NAME" lines until the pipe closes, then ends what is left."""
    groups, servers = set(), set()
    pending = b""
    while True:
        try:
            data = os.read(pipe, 4096)
        except InterruptedError:
            continue
        if not data:
            break
        pending += data
        *lines, pending = pending.split(b"\n")
        for line in lines:
            kind, name = line[1:].split(b" ", 1)
            held = groups if kind == b"group" else servers
            sign = line[:1]
            if sign == b"+":
                held.add(name)
            else:
                held.discard(name)
    for group in groups:
        try:
            os.killpg(int(group), signal.SIGKILL)
        except OSError:
            pass
    environment = dict(os.environ)
    environment.pop("TMUX", None)
    for server in servers:
        subprocess.run(["tmux", "-L", server.decode(), "kill-server"],
                       env=environment, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)


def _tell_guardian(line):
    """Tells the guardian of a group or tmux server started or ended,
    forking it first when the script has none yet."""
    global _guardian
    if _guardian is None:
        read, write = os.pipe()
        pid = os.fork()
        if pid == 0:
            try:
                os.setsid()  # Out of reach of the terminal's signals.
                null = os.open(os.devnull, os.O_RDWR)
                for fd in (0, 1, 2):
                    os.dup2(null, fd)
                os.closerange(3, read)
                os.closerange(read + 1, 1 << 16)
                _guardian_main(read)
            finally:
                os._exit(0)
        os.close(read)
        _guardian = write
    os.write(_guardian, (line + "\n").encode())


def guard_group(group):
    """Counts the process group `group` among those to end."""
    _tell_guardian("+group %d" % group)


def end_group(group):
    """Kills every process of the group `group` that is left."""
    try:
        os.killpg(group, signal.SIGKILL)
    except (ProcessLookupError, PermissionError):
        pass  # None left, or the number taken by another's group since.
    _tell_guardian("-group %d" % group)


def start(arguments, **options):
    """subprocess.Popen of `arguments` in a process group of its own, which
    finish (or, at the latest, the script's end) ends."""
    process = subprocess.Popen(arguments, process_group=0, **options)
    guard_group(process.pid)
    return process


def finish(process):
    """Ends the group of `process`, a start's, and waits for it."""
    end_group(process.pid)
    process.wait()
    for stream in (process.stdin, process.stdout, process.stderr):
        if stream:
            stream.close()


def run(arguments, input=None, timeout=None, check=False, **options):
    """subprocess.run of `arguments`, the program started as start does and
    its group ended when it returns or its time is up (TimeoutExpired)."""
    if input is not None:
        options["stdin"] = subprocess.PIPE
    with start(arguments, **options) as process:
        try:
            out, err = process.communicate(input, timeout=timeout)
        finally:
            finish(process)
    if check and process.returncode != 0:
        raise subprocess.CalledProcessError(process.returncode, arguments,
                                            out, err)
    return subprocess.CompletedProcess(arguments, process.returncode, out,
                                       err)


_reachable = None


def reachable_program():
    """The program where every user may run it. A clone in a private folder
    (under /root, or one that mktemp made) is out of other users' reach, so
    the program is copied, once, into a folder of its own that anyone may
    enter, and run from there by the tests that drop to another user."""
    global _reachable
    if _reachable is None:
        folder = temporary_folder("survey-e2e-program-")
        os.chmod(folder, 0o755)
        _reachable = os.path.join(folder, os.path.basename(_program))
        shutil.copy2(_program, _reachable)
        os.chmod(_reachable, 0o755)
    return _reachable


def main():
    """Runs the unittest cases of the calling script on the program given
    as the first argument."""
    global _program
    if len(sys.argv) < 2:
        sys.exit("usage: %s PATH/TO/survey-maint [unittest options]" % sys.argv[0])
    _program = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)


# The system's texts ----------------------------------------------------------

MAIN_MENU = [
    "Welcome to the Survey Door Maintenaince Program",
    "",
    "",
    "This program is only designed to help you set up and maintain",
    "your survey's and help get you started your first time out.",
    "It is not a full fledged editor, nor was it meant to be!",
    "All data files are in standard ASCII and may be edited using",
    "Your favorite Word Processer. It must be capable of standard",
    "ASCII output.",
    "Format of how the data files are arranged can be found in the Doc file",
    "",
    "If any files do not exist they will be created!",
    "So if this is your first time. START AT 1",
    "",
    "<1> Create/Edit Surveys",
    "<2> Exit this program",
]
MAIN_PROMPT = ">>>>>>>"
LIST_TITLE = "You presently have the Following Surveys listed:"
SURVEY_MENU = [
    "<1> Edit a survey or Description",
    "<2> DELETE a survey",
    "<3> Return to Main Menu",
]
CHOICE_PROMPT = "Choice > "
SLOT_PROMPT = "Enter number of Survey >>>>>"
EDIT_FIELDS = [
    ("Present description of survey is:", "Change description to : "),
    ("Present Path and name for MONO bulletin is:",
     "New path and name for MONO bulletin is >>> "),
    ("Present Path and name for COLOR bulletin is:",
     "New path and name for COLOR bulletin is >>> "),
]
CONFIRM_PROMPT = "Is this all correct (Y/N)"
WARNING = [
    "<<< WARNING >>>",
    "",
    "If you go any farther with this edit",
    "All existing questions IN THIS SURVEY will be DELETED",
    "UNLESS THIS IS GOING TO BE A NEW SURVEY",
    "I recommend you use a Text editor",
    "",
    "",
]
WARNING_PROMPT = "<C>ontinue or <A>bort (C/A) >>> "
QUESTION_PROMPT = ">>> "
PRESS_ENTER = "press enter to continue"
DELETE_NOTICE = [
    "When you delete a survey all related files will be made",
    "into ZERO byte files",
    "YOU May then delete all the zero byte files or save them",
    "For future surveys. ",
]
DELETE_PROMPT = "Enter number of survey to delete (0 to exit delete) >>> "
NOT_A_NUMBER = "Please type a number."
# Shown by the warning and delete screens after a load that failed to read.
CATALOG_NOT_READ = "Nothing is saved or deleted: SURVEY.DAT could not be read."


def question_heading(q):
    return ["This is Question # %d " % q, "",
            "Enter the context of your Question (ENTER to end)"]


def response_prompt(r):
    return "Response # %d >>> " % r


def survey_list(descriptions):
    """The 13 rows of the survey list for ten descriptions."""
    rows = [LIST_TITLE]
    for n, description in enumerate(descriptions, 1):
        rows.append("%3d   %s" % (n, description))
    return rows + ["", ""]


# The catalogue file ----------------------------------------------------------

def zoned(text):
    """`text`, a line so far, followed by the blanks that carry it to the
    start of the next 14-column zone (at least one)."""
    return text + " " * (14 - len(text) % 14)


def catalog_line(description, mono, color):
    return zoned(zoned(description + ",") + mono + ",") + color + "\r\n"


def catalog_file(slots):
    """The bytes of SURVEY.DAT for ten (description, mono, color) slots."""
    assert len(slots) == 10
    return "".join(catalog_line(*s) for s in slots).encode("latin-1")


EMPTY_SLOT = ("", "", "")
EMPTY_CATALOG = catalog_file([EMPTY_SLOT] * 10)


# Survey folders ---------------------------------------------------------------

class SurveyFolder:
    """A temporary survey folder (the program's current directory), with a
    private scratch folder beside it for the test's own files."""

    def __init__(self):
        self.base = temporary_folder("survey-e2e-")
        self.path = os.path.join(self.base, "work")
        self.scratch = os.path.join(self.base, "scratch")
        os.mkdir(self.path)
        os.mkdir(self.scratch)

    def cleanup(self):
        remove_folder(self.base)

    def file(self, name):
        return os.path.join(self.path, name)

    def write(self, name, data):
        path = self.file(name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode("latin-1"))

    def read(self, name):
        with open(self.file(name), "rb") as f:
            return f.read()

    def exists(self, name):
        return os.path.lexists(self.file(name))

    def snapshot(self, kept=False):
        """Every file under the folder, path -> bytes (folders as None). The
        folder SNAPSHOT, where the program keeps what deletions and new
        question sets replace, is left out unless `kept`."""
        files = {}
        for root, dirs, names in os.walk(self.path):
            if not kept and root == self.path and "SNAPSHOT" in dirs:
                dirs.remove("SNAPSHOT")
            for d in dirs:
                files[os.path.relpath(os.path.join(root, d), self.path)] = None
            for n in names:
                p = os.path.join(root, n)
                with open(p, "rb") as f:
                    files[os.path.relpath(p, self.path)] = f.read()
        return files

    def leftovers(self):
        """Names of temporary replacement files (".NAME.XXXXXX") anywhere in
        the folder."""
        found = []
        for root, _, names in os.walk(self.path):
            found += [os.path.relpath(os.path.join(root, n), self.path)
                      for n in names if n.startswith(".")]
        return sorted(found)


def run_piped(folder, lines, preexec_fn=None, timeout=60, path=None,
              env=None):
    """Runs the program (or the one at `path`) in `folder` on a pipe
    holding `lines` (each ended by a line end), with the environment `env`
    when given, and returns (exit status, output as text)."""
    data = "".join(line + "\n" for line in lines).encode("latin-1")
    result = run([path or program()], cwd=folder.path, input=data,
                 stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                 preexec_fn=preexec_fn, timeout=timeout, env=env)
    return result.returncode, result.stdout.decode("latin-1"), result.stderr


def run_command(folder, arguments, preexec_fn=None, timeout=60, path=None,
                env=None, stdin=b""):
    """Runs the program (or the one at `path`) in `folder` with `arguments`
    and `stdin` on its standard input; returns (exit status, standard
    output, standard error), the two streams as bytes."""
    result = run([path or program()] + list(arguments), cwd=folder.path,
                 input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                 preexec_fn=preexec_fn, timeout=timeout, env=env)
    return result.returncode, result.stdout, result.stderr


def run_checked(test, folder, lines, failures, preexec_fn=None, timeout=60,
                path=None, env=None):
    """Runs `lines` as run_piped does and checks, through `test`, the clean
    end, that exactly the lines in `failures` were shown (the file failures
    and the refusal after a catalogue that could not be read), each followed
    by the ENTER prompt, and that no temporary is left. Returns the output."""
    status, out, err = run_piped(folder, lines, preexec_fn, timeout, path,
                                 env)
    test.assertEqual((status, err), (0, b""), out[-2000:])
    shown = [line for line in out.split("\n")
             if line.startswith("Cannot ") or line == CATALOG_NOT_READ]
    test.assertEqual(shown, failures, out[-3000:])
    for failure in failures:
        test.assertIn(failure + "\n" + PRESS_ENTER + "\n", out)
    test.assertEqual(folder.leftovers(), [])
    return out


# Screens and roads -------------------------------------------------------------

class Step:
    """One reply typed (None: none, the program's first screen) and the
    screen it must lead to: the rows from the top (the rest blank), and the
    cursor as (column, row) counted from 0. `check`, when given, is called
    with the survey folder once the screen stands."""

    def __init__(self, name, reply, rows, cursor, check=None):
        self.name = name
        self.reply = reply
        # Terminals show no trailing blanks; the cursor shows them.
        self.rows = [r.rstrip() for r in rows] + [""] * (ROWS - len(rows))
        self.cursor = cursor
        self.check = check
        assert len(self.rows) == ROWS, name


def prompt_step(name, reply, rows, check=None):
    """A step whose screen ends in a prompt that waits on the last row
    given: the cursor stands right after it."""
    return Step(name, reply, rows, (len(rows[-1]), len(rows) - 1), check)


def edit_screen_rows(present, replies):
    """The edit screen for the present (description, mono, color), with the
    replies typed so far."""
    rows = []
    for i, (label, prompt) in enumerate(EDIT_FIELDS):
        if i > len(replies):
            break
        rows += [label, present[i]]
        if i == len(replies):
            rows.append(prompt)
            return rows
        rows += [prompt + replies[i], ""]
    return rows + [CONFIRM_PROMPT]


def edit_steps(name, present, lead, typed):
    """The steps of one pass over the edit screen: `lead` is the reply that
    shows it (the slot number, or a refusal to confirm), `present` the
    values it shows, `typed` the three replies to its prompts; the last
    step stands at the confirmation prompt."""
    steps = [prompt_step(name + ": description", lead,
                         edit_screen_rows(present, []))]
    for i, reply in enumerate(typed):
        steps.append(prompt_step("%s: after %r" % (name, reply), reply,
                                 edit_screen_rows(present, typed[:i + 1])))
    return steps


def first_use_road():
    """From an empty folder: main menu, 1, the list of ten empty slots, an
    edit of slot 1 (with refused slot numbers and an unconfirmed pass), the
    warning screen, the two questions of the Doc file's worked example,
    their review screens, the main menu, and 2."""
    description = "Computer you use"
    mono = "e:\\qx\\doors\\test5\\MONO01.BBS"
    color = "e:\\qx\\doors\\test5\\COLOR01.CLR"
    menu = MAIN_MENU + [MAIN_PROMPT]
    listed = survey_list(["None"] * 10) + SURVEY_MENU + [CHOICE_PROMPT]
    slot_rows = listed[:-1] + [CHOICE_PROMPT + "1"]

    def created(folder):
        assert folder.read("SURVEY.DAT") == EMPTY_CATALOG, "first load"

    def saved(folder):
        data = folder.read("SURVEY.DAT")
        assert data == catalog_file([(description, mono, color)] +
                                    [("None", "", "")] * 9), data
        assert len(data.split(b"\r\n")[0]) == 99

    def written(folder):
        assert folder.read("SURVEY01.QST") == WORKED_QUESTION_FILE
        assert folder.read("SURVEY01.USR") == b""
        assert folder.leftovers() == []

    steps = [
        prompt_step("main menu", None, menu),
        prompt_step("survey list", "1", listed, created),
        prompt_step("slot prompt", "1", slot_rows + [SLOT_PROMPT]),
        prompt_step("slot 0 repeats", "0",
                    slot_rows + [SLOT_PROMPT + "0", SLOT_PROMPT]),
        prompt_step("slot 11 repeats", "11",
                    slot_rows + [SLOT_PROMPT + "0", SLOT_PROMPT + "11",
                                 SLOT_PROMPT]),
        prompt_step("not a number", "x",
                    slot_rows + [SLOT_PROMPT + "0", SLOT_PROMPT + "11",
                                 SLOT_PROMPT + "x", NOT_A_NUMBER,
                                 SLOT_PROMPT]),
    ]
    steps += edit_steps("first edit", ("None", "", ""), "1",
                        [description, mono, color])
    steps += edit_steps("unconfirmed", (description, mono, color), "n",
                        ["", "", ""])
    menu_again = MAIN_MENU + [MAIN_PROMPT]
    steps += [
        prompt_step("warning", "y", WARNING + [WARNING_PROMPT], saved),
        prompt_step("question 1", "c",
                    question_heading(1) + [QUESTION_PROMPT]),
    ]
    q1 = question_heading(1) + [QUESTION_PROMPT + "Best pet, cat or dog?", ""]
    steps += [
        prompt_step("response 1", "Best pet, cat or dog?",
                    q1 + [response_prompt(1)]),
        prompt_step("response 2", "Cat",
                    q1 + [response_prompt(1) + "Cat", response_prompt(2)]),
        prompt_step("response 3", "Dog",
                    q1 + [response_prompt(1) + "Cat", response_prompt(2) + "Dog",
                          response_prompt(3)]),
        prompt_step("question 2", "", question_heading(2) + [QUESTION_PROMPT]),
        prompt_step("question 2 response 1", "Any comments",
                    question_heading(2) + [QUESTION_PROMPT + "Any comments", "",
                                           response_prompt(1)]),
        prompt_step("question 3", "", question_heading(3) + [QUESTION_PROMPT]),
        prompt_step("review 1", "",
                    ["Question #; 1 ", "Best pet, cat or dog?",
                     "Response # 1 >>> Cat", "Response # 2 >>> Dog",
                     "Response # 3 >>> Other ...", PRESS_ENTER]),
        prompt_step("review 2", "",
                    ["Question #; 2 ", "Any comments",
                     "Response # 1 >>> Other ...", PRESS_ENTER]),
        prompt_step("main menu after entry", "", menu_again, written),
        # 2 ends the run: the menu stays as it was, the reply after the
        # prompt, and the cursor on the next line.
        Step("end of run", "2", MAIN_MENU + [MAIN_PROMPT + "2"], (0, 17)),
    ]
    return steps


# The question file of the Doc file's worked example: 7 lines, 88 bytes.
WORKED_QUESTION_FILE = (b" 2 \r\nBest pet\xbf cat or dog?, 3\r\nCat,0\r\nDog,0\r\n"
                        b"Other ...,0\r\nAny comments, 1\r\nOther ...,0\r\n")
assert len(WORKED_QUESTION_FILE) == 88

DELETION_SLOTS = [
    ("Computer you use", "e:\\qx\\doors\\test5\\MONO01.BBS",
     "e:\\qx\\doors\\test5\\COLOR01.CLR"),
    ("Favorite food", "D:\\BULL\\FOOD.BBS", "D:\\BULL\\FOOD.CLR"),
] + [("None", "", "")] * 8

DELETION_FILES = {
    "e:/qx/doors/test5/MONO01.BBS": b"mono bulletin of survey 1\r\n",
    "e:/qx/doors/test5/COLOR01.CLR": b"\x1b[33mcolour bulletin\r\n",
    "SURVEY01.QST": b" 1 \r\nOld question, 1\r\nOther ...,0\r\n",
    "SURVEY01.USR": b"answers of survey 1\r\n",
    "D:/BULL/FOOD.BBS": b"food mono\r\n",
    "D:/BULL/FOOD.CLR": b"food colour\r\n",
    "SURVEY02.QST": b" 0 \r\n",
    "SURVEY02.USR": b"answers of survey 2\r\n",
}


def prepare_deletion_folder(folder):
    folder.write("SURVEY.DAT", catalog_file(DELETION_SLOTS))
    for name, data in DELETION_FILES.items():
        folder.write(name, data)


def deletion_road():
    """From a folder with two surveys and their files: the list, the delete
    screen cancelled with 0 (the catalogue read again, a hand edit made
    meanwhile shown), then slot 1 deleted, the list showing it empty, the
    main menu and 2."""
    descriptions = [s[0] for s in DELETION_SLOTS]
    hand_edited = list(descriptions)
    hand_edited[2] = "Added by hand"
    menu = MAIN_MENU + [MAIN_PROMPT]
    delete_rows = lambda d: survey_list(d) + DELETE_NOTICE + [DELETE_PROMPT]

    def edit_by_hand(folder):
        slots = list(DELETION_SLOTS)
        slots[2] = ("Added by hand", "", "")
        folder.write("SURVEY.DAT", catalog_file(slots))

    def deleted(folder):
        for name, data in DELETION_FILES.items():
            expected = b"" if "01" in name else data
            assert folder.read(name) == expected, name
        slots = list(DELETION_SLOTS)
        slots[0] = ("None", " ", " ")
        slots[2] = ("Added by hand", "", "")
        data = folder.read("SURVEY.DAT")
        assert data == catalog_file(slots), data
        assert len(data.split(b"\r\n")[0]) == 29
        assert folder.leftovers() == []

    after = list(hand_edited)
    after[0] = "None"
    return [
        prompt_step("main menu", None, menu),
        prompt_step("survey list", "1",
                    survey_list(descriptions) + SURVEY_MENU + [CHOICE_PROMPT]),
        prompt_step("delete screen", "2", delete_rows(descriptions),
                    edit_by_hand),
        prompt_step("cancelled: read again", "0",
                    survey_list(hand_edited) + SURVEY_MENU + [CHOICE_PROMPT]),
        prompt_step("delete screen again", "2", delete_rows(hand_edited)),
        prompt_step("deleted: main menu", "1", menu, deleted),
        prompt_step("list after deletion", "1",
                    survey_list(after) + SURVEY_MENU + [CHOICE_PROMPT]),
        prompt_step("back to the main menu", "3", menu),
        Step("end of run", "2", MAIN_MENU + [MAIN_PROMPT + "2"], (0, 17)),
    ]


def walk(test, terminal, folder, steps, on_screen=None):
    """Types each step's reply and waits until the terminal shows its
    screen and cursor; fails `test` with the difference otherwise."""
    for step in steps:
        if step.reply is not None:
            wait_to_type = getattr(terminal, "wait_until_typing", None)
            if wait_to_type:
                wait_to_type()
            terminal.send_line(step.reply)
        expected = (step.rows, step.cursor)
        if not terminal.wait_for(lambda: terminal.screen() == expected):
            rows, cursor = terminal.screen()
            diff = ["row %2d: expected %r\n        shown    %r" % (i, e, s)
                    for i, (e, s) in enumerate(zip(step.rows, rows)) if e != s]
            test.fail("screen %r: cursor expected %s, at %s\n%s" %
                      (step.name, step.cursor, cursor, "\n".join(diff)))
        if step.check:
            step.check(folder)
        if on_screen:
            on_screen(step)


def at_prompt(terminal, text):
    """True once the cursor stands right after `text` on its row."""
    rows, (x, y) = terminal.screen()
    return rows[y].endswith(text.rstrip()) and x == len(rows[y]) + (
        len(text) - len(text.rstrip()))


def wait_until(predicate, timeout=TIMEOUT, interval=0.02):
    deadline = time.monotonic() + timeout
    while True:
        if predicate():
            return True
        if time.monotonic() > deadline:
            return False
        time.sleep(interval)


# tmux --------------------------------------------------------------------------

class TmuxTerminal:
    """The program in a detached 80x25 tmux session on a socket of its own.
    When the program ends, the pane is left as it was (a silent `sleep`
    holds it) and its exit status is written to the scratch folder."""

    def __init__(self, folder, arguments=(), env=None):
        """Runs the program with `arguments`, and `env` added to the
        environment."""
        self.socket = "survey-e2e-%d-%s" % (os.getpid(),
                                           os.path.basename(folder.base))
        self.status_file = os.path.join(folder.scratch, "status")
        environment = dict(os.environ)
        environment.pop("TMUX", None)
        self.env = environment
        command = ('cd "$1" && p="$2" && s="$3" && shift 3 && "$p" "$@"; '
                   'echo $? > "$s"; exec sleep 3600')
        settings = []
        for name, value in (env or {}).items():
            settings += ["-e", "%s=%s" % (name, value)]
        _tell_guardian("+tmux " + self.socket)
        self.tmux("new-session", "-d", "-x", str(COLUMNS), "-y", str(ROWS),
                  *settings, "-s", "road", "sh", "-c", command, "sh",
                  folder.path, program(), self.status_file, *arguments)
        # The pane's shell leads a group of its own, the program in it.
        self.group = int(self.tmux("display", "-p", "-t", "road",
                                   "#{pane_pid}"))
        guard_group(self.group)

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null"] +
                              list(args), env=self.env, check=True,
                              stdout=subprocess.PIPE,
                              timeout=TIMEOUT).stdout.decode("latin-1")

    def close(self):
        if hasattr(self, "group"):
            end_group(self.group)
        subprocess.run(["tmux", "-L", self.socket, "kill-server"],
                       env=self.env, stderr=subprocess.DEVNULL)
        _tell_guardian("-tmux " + self.socket)

    def send_line(self, text):
        if text:
            self.tmux("send-keys", "-t", "road", "-l", text)
        self.tmux("send-keys", "-t", "road", "Enter")

    def send_keys(self, *keys):
        self.tmux("send-keys", "-t", "road", *keys)

    def size(self):
        w, h = self.tmux("display", "-p", "-t", "road",
                         "#{pane_width} #{pane_height}").split()
        return int(w), int(h)

    def screen(self):
        text = self.tmux("capture-pane", "-p", "-N", "-t", "road")
        rows = [row.rstrip() for row in text.split("\n")[:ROWS]]
        rows += [""] * (ROWS - len(rows))
        x, y = self.tmux("display", "-p", "-t", "road",
                         "#{cursor_x} #{cursor_y}").split()
        return rows, (int(x), int(y))

    def wait_for(self, predicate, timeout=TIMEOUT):
        return wait_until(predicate, timeout, 0.03)

    def exit_status(self, timeout=TIMEOUT):
        def written():
            try:
                with open(self.status_file) as f:
                    return f.read().strip()
            except FileNotFoundError:
                return ""
        if not wait_until(written, timeout):
            return None
        return int(written())


# A pseudo-terminal rendered by pyte ------------------------------------------

def _pyte():
    import pyte  # Debian's python3-pyte, for /usr/bin/python3.
    return pyte


def make_bce_screen(columns, rows):
    """A pyte screen with back-colour erase: an erase fills every cell it
    covers with the current attributes, and a line scrolled in at the
    bottom takes the current background, as real terminals do. (Plain pyte
    keeps a sparse buffer in which an erase touches only cells already
    written.)"""
    pyte = _pyte()

    class BceScreen(pyte.Screen):
        def _fill(self, y, xs):
            line = self.buffer[y]
            blank = self.cursor.attrs._replace(data=" ")
            for x in xs:
                line[x] = blank

        def erase_in_display(self, how=0, *args, **kwargs):
            super().erase_in_display(how, *args, **kwargs)
            if how == 0:
                ys = range(self.cursor.y + 1, self.lines)
            elif how == 1:
                ys = range(self.cursor.y)
            else:
                ys = range(self.lines)
            for y in ys:
                self._fill(y, range(self.columns))

        def erase_in_line(self, how=0, *args, **kwargs):
            super().erase_in_line(how, *args, **kwargs)
            if how == 0:
                xs = range(self.cursor.x, self.columns)
            elif how == 1:
                xs = range(self.cursor.x + 1)
            else:
                xs = range(self.columns)
            self._fill(self.cursor.y, xs)

        def index(self):
            top, bottom = self.margins or (0, self.lines - 1)
            at_bottom = self.cursor.y == bottom
            super().index()
            if at_bottom:
                self._fill(bottom, range(self.columns))

    return BceScreen(columns, rows)


class PtyTerminal:
    """The program on a pseudo-terminal of 80x25 (its controlling terminal,
    so that Ctrl-C reaches it as SIGINT), its output rendered by pyte."""

    def __init__(self, folder, columns=COLUMNS, rows=ROWS):
        import fcntl
        import pty
        import struct
        import termios
        pyte = _pyte()
        self.screen_ = make_bce_screen(columns, rows)
        self.stream = pyte.ByteStream(self.screen_)
        self.raw = b""
        self.status = None
        pid, fd = pty.fork()
        if pid == 0:
            try:
                import resource
                # SIGQUIT would leave a core file in the survey folder.
                resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
                os.chdir(folder.path)
                os.environ["TERM"] = "xterm"
                os.execv(program(), [program()])
            finally:
                os._exit(127)
        self.pid, self.fd = pid, fd
        guard_group(pid)  # The child leads a session of its own.
        fcntl.ioctl(fd, termios.TIOCSWINSZ,
                    struct.pack("HHHH", rows, columns, 0, 0))

    def close(self):
        end_group(self.pid)
        if self.status is None:
            self._reap(block=True)
        try:
            os.close(self.fd)
        except OSError:
            pass

    def _reap(self, block=False):
        if self.status is None:
            pid, status = os.waitpid(self.pid, 0 if block else os.WNOHANG)
            if pid:
                self.status = status
        return self.status

    def pump(self, wait):
        """Reads what the program wrote within `wait` seconds."""
        ready, _, _ = select.select([self.fd], [], [], wait)
        if not ready:
            return False
        try:
            data = os.read(self.fd, 65536)
        except OSError:  # EIO: the program has ended and closed the pty.
            data = b""
        if not data:
            self._reap()
            time.sleep(wait)
            return False
        self.raw += data
        self.stream.feed(data)
        return True

    def send(self, data):
        os.write(self.fd, data)

    def send_slowly(self, data, piece=256):
        """Sends `data` a piece at a time, reading what the program echoes
        in between, so that neither side waits on a full buffer."""
        for at in range(0, len(data), piece):
            self.send(data[at:at + piece])
            while self.pump(0.01):
                pass

    def modes(self):
        """The pseudo-terminal's termios modes (iflag, oflag, cflag, lflag
        and the control characters)."""
        import termios
        attrs = termios.tcgetattr(self.fd)
        return attrs[:4] + [attrs[6]]

    def send_line(self, text):
        self.send(text.encode("latin-1") + b"\r")  # ENTER sends CR.

    def wait_until_typing(self):
        """Waits until the program reads a reply in raw mode, which it sets
        a moment after the prompt is shown: keys sent before then would be
        echoed by the terminal itself, a line end moving the cursor."""
        import termios
        self.wait_for(lambda: not self.modes()[3] & termios.ICANON)

    def screen(self):
        s = self.screen_
        rows = [row.rstrip() for row in s.display]
        return rows, (s.cursor.x, s.cursor.y)

    def cells(self):
        """Every cell of the screen as (row, column, pyte Char)."""
        s = self.screen_
        for y in range(s.lines):
            for x in range(s.columns):
                yield y, x, s.buffer[y][x]

    def wait_for(self, predicate, timeout=TIMEOUT):
        deadline = time.monotonic() + timeout
        while not predicate():
            if time.monotonic() > deadline:
                return False
            self.pump(0.05)
        return True

    def wait_exit(self, timeout=TIMEOUT):
        """Reads until the program has ended; returns its wait status."""
        deadline = time.monotonic() + timeout
        while self._reap() is None and time.monotonic() < deadline:
            self.pump(0.05)
        while self.pump(0.05):
            pass
        return self.status
