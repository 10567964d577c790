"""Kills the program at random moments of a session that saves the
catalogue over and over, and checks after every kill that SURVEY.DAT is one
whole version, the old or a new one, never a mix or a truncation.

The catalogue is made large (about 70 kB, more than one write) so that a
replacement in place would be caught part way. Most kills are SIGKILL, which
may leave a temporary file behind (the program never reads it); every
other kill is SIGTERM, after which no temporary may be left.

SURVEY_KILLS sets the number of kills (default 200).

It also holds the tests of the support's own promise: no program that a
test starts outlives it, a run past its time and a script killed outright
alike."""

import os
import random
import signal
import subprocess
import sys
import time
import unittest

import e2e_support as e2e

KILLS = int(os.environ.get("SURVEY_KILLS", "200"))
EDITS = 12  # Confirmed edits per session; each saves three times.
WIDTH = 7000  # Bytes of each description.


def description(run, edit, slot):
    letter = chr(ord("A") + (run * 7 + edit * 3 + slot) % 26)
    return "run %d edit %d " % (run, edit) + letter * WIDTH


def session(run, state):
    """The replies of one run and the catalogue versions its saves write,
    in order, starting from the slots `state`."""
    lines = ["1"]  # The load saves what it read: the old version.
    versions = []
    state = list(state)
    for edit in range(EDITS):
        slot = (run + edit) % 10 + 1
        text = description(run, edit, slot)
        lines += ["1", str(slot), text, "", "", "y",  # saved at the warning
                  "again",                              # saved again
                  "a", "1"]                             # and by the load
        state[slot - 1] = (text,) + tuple(state[slot - 1][1:])
        versions.append((e2e.catalog_file(state), list(state)))
    return lines + ["3", "2"], versions


class KillTest(unittest.TestCase):
    def test_catalogue_is_always_one_whole_version(self):
        folder = e2e.SurveyFolder()
        self.addCleanup(folder.cleanup)
        state = [(description(-1, 0, n), "M%02d.BBS" % n, "C%02d.CLR" % n)
                 for n in range(1, 11)]
        folder.write("SURVEY.DAT", e2e.catalog_file(state))
        rng = random.Random(int(os.environ.get("SURVEY_KILL_SEED", "5")))

        # One whole run first, to learn how long a session takes.
        lines, versions = session(0, state)
        started = time.monotonic()
        self.run_once(folder, lines, None)
        span = time.monotonic() - started
        self.assertEqual(folder.read("SURVEY.DAT"), versions[-1][0])
        state = versions[-1][1]

        killed = finished = mid_replacement = 0
        for run in range(1, KILLS + 1):
            old = folder.read("SURVEY.DAT")
            lines, versions = session(run, state)
            by_content = {old: state}
            by_content.update({v: s for v, s in versions})
            sig = signal.SIGTERM if run % 2 == 0 else signal.SIGKILL
            temps_before = set(folder.leftovers())
            ended = self.run_once(folder, lines, (rng.uniform(0, span), sig))
            data = folder.read("SURVEY.DAT")
            self.assertTrue(data in by_content,
                            "run %d: SURVEY.DAT is no whole version (%d bytes)"
                            % (run, len(data)))
            state = by_content[data]
            new_temps = set(folder.leftovers()) - temps_before
            # Keep the moments spread over the session as its speed
            # changes (the disk's flushes vary): a run that ended before
            # its kill makes the next wait shorter.
            if ended:
                finished += 1
                span *= 0.8
            else:
                killed += 1
                span *= 1.05
            if sig == signal.SIGTERM:
                self.assertEqual(new_temps, set(), "run %d" % run)
            elif new_temps:
                mid_replacement += 1
        left = len(folder.leftovers())
        print("\nkills survived: %d of %d runs killed (%d SIGKILLs inside a "
              "replacement, %d temporaries left and never read; %d runs "
              "ended first); SURVEY.DAT whole after every one"
              % (killed, KILLS, mid_replacement, left, finished))
        # Most runs must really be cut short, or the test proves little.
        self.assertGreater(killed, KILLS // 4)

    def run_once(self, folder, lines, kill):
        """Runs the session; with `kill` = (delay, signal), sends the signal
        after the delay. Returns True when the run ended by itself."""
        path = os.path.join(folder.scratch, "input")
        with open(path, "wb") as f:
            f.write("".join(l + "\n" for l in lines).encode("latin-1"))
        with open(path, "rb") as stdin:
            child = e2e.start([e2e.program()], cwd=folder.path, stdin=stdin,
                              stdout=subprocess.DEVNULL)
        try:
            if kill is None:
                self.assertEqual(child.wait(timeout=120), 0)
                return True
            delay, sig = kill
            time.sleep(delay)
            ended = child.poll() is not None
            if not ended:
                child.send_signal(sig)
            status = child.wait(timeout=60)
            self.assertIn(status, (0, -sig))
            return ended or status == 0
        finally:
            e2e.finish(child)


def sleeping(length):
    """The ids of the live processes that are `sleep LENGTH`."""
    found = []
    wanted = b"sleep\0" + length.encode() + b"\0"
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/cmdline" % entry, "rb") as f:
                    if f.read() == wanted:
                        found.append(int(entry))
            except OSError:
                pass  # Ended meanwhile.
    return found


class NoProgramOutlivesItsTestTest(unittest.TestCase):
    def marker(self):
        """A sleep's length that no other process has."""
        return "%d.%06d" % (900 + os.getpid() % 100, random.randrange(10**6))

    def test_a_run_past_its_time_ends_what_it_started(self):
        marker = self.marker()
        with self.assertRaises(subprocess.TimeoutExpired):
            e2e.run(["sh", "-c", 'sleep "$1" & sleep "$1"', "sh", marker],
                    timeout=0.5)
        self.assertTrue(e2e.wait_until(lambda: not sleeping(marker), 5),
                        sleeping(marker))

    def test_a_script_killed_outright_leaves_nothing_running(self):
        # As ctest ends a script past its TIMEOUT: SIGKILL, no cleanup.
        marker = self.marker()
        script = ("import sys, time\n"
                  "sys.path.insert(0, %r)\n"
                  "import e2e_support as e2e\n"
                  "e2e.start(['sh', '-c', 'sleep \"$1\" & sleep \"$1\"',"
                  " 'sh', %r])\n"
                  "print('started', flush=True)\n"
                  "time.sleep(600)\n" %
                  (os.path.dirname(os.path.abspath(__file__)), marker))
        child = e2e.start([sys.executable, "-c", script],
                          stdout=subprocess.PIPE)
        self.addCleanup(e2e.finish, child)
        self.assertEqual(child.stdout.readline(), b"started\n")
        self.assertTrue(e2e.wait_until(lambda: len(sleeping(marker)) == 2, 5))
        child.kill()
        child.wait()
        self.assertTrue(e2e.wait_until(lambda: not sleeping(marker), 5),
                        sleeping(marker))


if __name__ == "__main__":
    e2e.main()
