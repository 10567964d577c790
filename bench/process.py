#!/usr/bin/python3
"""Whole-process benchmarks of survey-maint, each beside its floor.

Sessions: the built program on a piped session of N rounds, each round the
main menu, reply 1 (the catalogue is loaded and saved and the survey list
shown), reply 3 (back to the main menu); a final reply 2 ends the run. The
same session goes to bench/floor_screens, which prints the same bytes and
makes the same file system calls, and nothing else. Reported: wall time
per round, user and system time, and peak resident memory (from
/usr/bin/time), for the program and the floor, and their ratio.

Start-up: the time from spawning a process to the arrival of the main
menu's prompt on its output, for the program and for bench/floor_start.

Before timing, one short session of the program and of the floor must give
the same output bytes and the same SURVEY.DAT, or the script stops: the
floor is only a floor while it does the same visible work. The smoke run
(--smoke) only says so, and goes on.

Show: the peak resident memory and the time of `survey-maint show 1` on a
question file just under its 64 MiB limit, beside the same on a small one,
the worked example of SURVEY.DOC; standard output goes to /dev/null.

Instructions: the instructions that a piped session of 2,000 loads costs
(reply 1 then 3, 2,000 times, then 2), start-up included, counted by
valgrind's callgrind; counts are the same from run to run where times are
not. A report, not a target. Not measured in the smoke run.

System calls: the calls that a piped session of 1,000 loads makes, less
those of a session that only exits (reply 2), divided by 1,000, as
`strace -c -f` counts them, for the program and the floor, both in a folder
whose SURVEY.DAT an earlier session of one load made (the first load in an
empty folder creates it, once: some ten calls more). A report, not a
target.

Large files: a deletion of a survey whose MONO bulletin is 1 MiB, 100 MiB
and 1 GiB (the snapshot copies it, then the deletion empties it), and the
restore that puts it back, each beside bench/floor_copy, which copies the
same bytes into one new file, flushes it and its folder, and cuts and
flushes the original. Reported: the wall time of each and its ratio to
the floor's, and each one's peak resident memory beside that of a
deletion of a small survey. At 1 MiB the catalogue's own save, with its
two flushes, is most of the time. The file is written once for each size,
and read from the page cache by the program and the floor alike.

With --bench-json FILE (the JSON output of survey_bench), the read of the
10 MiB catalogue is set beside the single read() of the same file: a
report, with no target.

Every figure is reported; no timing makes the script fail.
"""

import argparse
import json
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

PROMPT = b">>>>>>>"
TIME = "/usr/bin/time"  # GNU time, Debian package "time".
SETARCH = "/usr/bin/setarch"  # util-linux.


def session_input(rounds):
    return b"1\n3\n" * rounds + b"2\n"


def spawn(argv, folder, stdin_fd, stdout_fd):
    """Starts `argv` in `folder` with the given standard input and output."""
    actions = [
        (os.POSIX_SPAWN_DUP2, stdin_fd, 0),
        (os.POSIX_SPAWN_DUP2, stdout_fd, 1),
    ]
    previous = os.getcwd()
    os.chdir(folder)
    try:
        return os.posix_spawn(argv[0], argv, {}, file_actions=actions)
    finally:
        os.chdir(previous)


def run_session(path, folder, rounds, output=None):
    """Runs one session under /usr/bin/time; returns wall seconds, user and
    system seconds, and peak resident KiB of the program alone.

    The peak comes from /usr/bin/time because a process spawned straight
    from this script would start its count from the script's own size."""
    data = session_input(rounds)
    usage_file = os.path.join(folder, ".usage")
    read_end, write_end = os.pipe()
    out_fd = os.open(output or os.devnull, os.O_WRONLY | os.O_CREAT | os.O_TRUNC)

    def feed():
        view = memoryview(data)
        while view:
            view = view[os.write(write_end, view[:65536]):]
        os.close(write_end)

    # Without address space randomisation the peak is the same from run to
    # run; with it, it varies by some 100 KiB.
    argv = [SETARCH, "-R", TIME, "-f", "%U %S %M", "-o", usage_file, path]
    start = time.perf_counter()
    pid = spawn(argv, folder, read_end, out_fd)
    os.close(read_end)
    os.close(out_fd)
    writer = threading.Thread(target=feed)
    writer.start()
    _, status = os.waitpid(pid, 0)
    wall = time.perf_counter() - start
    writer.join()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{path} ended with status {status}")
    with open(usage_file) as f:
        user, system, peak = f.read().split()
    os.remove(usage_file)
    return wall, float(user), float(system), int(peak)


def run_command(argv, folder):
    """Runs `argv` in `folder` under /usr/bin/time, its output to /dev/null;
    returns wall seconds and peak resident KiB."""
    usage_file = os.path.join(folder, ".usage")
    null_in = os.open(os.devnull, os.O_RDONLY)
    null_out = os.open(os.devnull, os.O_WRONLY)
    start = time.perf_counter()
    pid = spawn([SETARCH, "-R", TIME, "-f", "%M", "-o", usage_file] + argv,
                folder, null_in, null_out)
    os.close(null_in)
    os.close(null_out)
    _, status = os.waitpid(pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{argv[0]} {' '.join(argv[1:])} ended with status {status}")
    with open(usage_file) as f:
        peak = int(f.read().split()[-1])
    os.remove(usage_file)
    return wall, peak


SMALL_QUESTIONS = (b" 2 \r\nBest pet\xbf cat or dog?, 3\r\nCat,6\r\nDog,4\r\n"
                   b"Other ...,0\r\nAny comments, 1\r\nOther ...,0\r\n")
QUESTION_LIMIT = 64 << 20


def write_large_questions(path, size):
    """Writes a question file of at most `size` bytes, as near it as whole
    questions of nine responses of 80-byte texts come."""
    text = b"x" * 79
    question = [b"Q" + text + b", 9\r\n"]
    question += [b"R" + text + b"," + str(r * 37).encode() + b"\r\n"
                 for r in range(1, 10)]
    block = b"".join(question)
    count = (size - 16) // len(block)
    with open(path, "wb") as f:
        f.write(b" " + str(count).encode() + b" \r\n")
        for _ in range(count):
            f.write(block)


def measure_show(program, scratch, size, repeats):
    """The largest peak and the median time of `show 1` over `repeats` runs,
    on a small question file and on one of about `size` bytes."""
    figures = {}
    for name in ("small", "large"):
        folder = fresh_folder(scratch, "show-" + name)
        with open(os.path.join(folder, "SURVEY.DAT"), "wb") as f:
            f.write(b"Pets, PET.BBS, PET.CLR\r\n")
        questions = os.path.join(folder, "SURVEY01.QST")
        if name == "small":
            with open(questions, "wb") as f:
                f.write(SMALL_QUESTIONS)
        else:
            write_large_questions(questions, size)
        with open(os.path.join(folder, "SURVEY01.USR"), "wb") as f:
            f.write(b"a caller\r\n" * 1000)
        runs = [run_command([program, "show", "1"], folder)
                for _ in range(repeats)]
        figures[name] = {
            "bytes": os.path.getsize(questions),
            "seconds": statistics.median(r[0] for r in runs),
            "maxrss_kib": max(r[1] for r in runs),
        }
    return figures


def time_to_prompt(path, folder):
    """Seconds from spawning `path` to its main menu prompt on the output."""
    in_read, in_write = os.pipe()
    out_read, out_write = os.pipe()
    start = time.perf_counter()
    pid = spawn([path], folder, in_read, out_write)
    os.close(in_read)
    os.close(out_write)
    seen = b""
    while not seen.endswith(PROMPT):
        chunk = os.read(out_read, 65536)
        if not chunk:
            sys.exit(f"{path} ended before its prompt")
        seen += chunk
    elapsed = time.perf_counter() - start
    os.close(in_write)  # End of input: the run ends at the prompt.
    while os.read(out_read, 65536):
        pass
    os.close(out_read)
    os.waitpid(pid, 0)
    return elapsed


def check_floor(program, floor, scratch, stop=True):
    """Stops unless program and floor give the same bytes on a session; with
    stop false, only says so."""
    results = []
    for name, path in (("program", program), ("floor", floor)):
        folder = os.path.join(scratch, "check-" + name)
        os.mkdir(folder)
        output = os.path.join(folder, "OUTPUT")
        run_session(path, folder, 3, output)
        with open(output, "rb") as f, \
                open(os.path.join(folder, "SURVEY.DAT"), "rb") as g:
            results.append((f.read(), g.read()))
    if results[0] != results[1]:
        message = ("floor_screens does not print or write what survey-maint "
                   "does on the same session; the floor must be mended")
        if stop:
            sys.exit(message)
        print(f"warning: {message}", file=sys.stderr)


INSTRUCTION_LOADS = 2000
VALGRIND = "/usr/bin/valgrind"


def measure_instructions(program, scratch):
    """Instructions per load of a session of INSTRUCTION_LOADS loads, start-up
    included, as callgrind counts them; None without valgrind."""
    if not os.access(VALGRIND, os.X_OK):
        return None
    folder = fresh_folder(scratch, "instructions")
    counts = os.path.join(folder, "callgrind.out")
    result = subprocess.run(
        [VALGRIND, "--tool=callgrind", f"--callgrind-out-file={counts}",
         program], cwd=folder, input=session_input(INSTRUCTION_LOADS),
        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=True)
    for line in result.stderr.decode(errors="replace").splitlines():
        if "Collected :" in line:
            return int(line.split(":")[-1].replace(",", "")) / INSTRUCTION_LOADS
    return None


CALL_LOADS = 1000
STRACE = "/usr/bin/strace"


def count_calls(path, folder, data):
    """The system calls of one piped session of `path`, as strace -c -f
    counts them."""
    summary = os.path.join(folder, ".calls")
    subprocess.run([STRACE, "-c", "-f", "-o", summary, path], cwd=folder,
                   input=data, stdout=subprocess.DEVNULL, check=True)
    with open(summary) as f:
        for line in f:
            if line.split()[-1:] == ["total"]:
                return int(line.split()[3])
    sys.exit(f"no total in the strace summary of {path}")


def measure_calls(program, floor, scratch, loads):
    """System calls a load of the program and of the floor: a session of
    `loads` loads less one that only exits, divided by `loads`; None
    without strace."""
    if not os.access(STRACE, os.X_OK):
        return None
    figures = {}
    for name, path in (("program", program), ("floor", floor)):
        folder = fresh_folder(scratch, "calls-" + name)
        subprocess.run([path], cwd=folder, input=session_input(1),
                       stdout=subprocess.DEVNULL, check=True)
        both = count_calls(path, folder, session_input(loads))
        exits = count_calls(path, folder, session_input(0))
        figures[name] = (both - exits) / loads
    return figures


def fresh_folder(scratch, name):
    folder = os.path.join(scratch, name)
    shutil.rmtree(folder, ignore_errors=True)
    os.mkdir(folder)
    return folder


def measure_sessions(program, floor, scratch, rounds, repeats):
    """Median times and the largest peak of `repeats` sessions of `rounds`
    rounds for each."""
    figures = {}
    runs = {"program": [], "floor": []}
    for _ in range(repeats):
        # Alternate, so that both meet the same conditions of the machine.
        for name, path in (("program", program), ("floor", floor)):
            folder = fresh_folder(scratch, f"{name}-{rounds}")
            runs[name].append(run_session(path, folder, rounds))
    for name, samples in runs.items():
        wall = statistics.median(s[0] for s in samples)
        figures[name] = {
            "per_round_us": wall / rounds * 1e6,
            "user_us": statistics.median(s[1] for s in samples) / rounds * 1e6,
            "system_us": statistics.median(s[2] for s in samples) / rounds
            * 1e6,
            "maxrss_kib": max(s[3] for s in samples),
        }
    return figures


def measure_start(program, floor, scratch, count):
    folder = fresh_folder(scratch, "start")
    times = {"program": [], "floor": []}
    for _ in range(count):
        for name, path in (("program", program), ("floor", floor)):
            times[name].append(time_to_prompt(path, folder))
    return {name: statistics.median(t) * 1e6 for name, t in times.items()}


# Main menu 1 (load and list), 2 (delete), survey 1, then 2 (exit).
DELETE_SLOT_ONE = b"1\n2\n1\n2\n"
LARGE_NAME = "BIG.BBS"
HISTORY_SNAPSHOTS = 50  # As many as are kept.


def zoned(text):
    """`text` and the blanks that carry it to the next 14-column zone."""
    return text + " " * (14 - len(text) % 14)


def large_folder(scratch, name, size):
    """A survey folder whose slot 1 has the MONO bulletin BIG.BBS of `size`
    bytes, a question file and a user file; the other slots are empty."""
    folder = fresh_folder(scratch, name)
    line = zoned(zoned("Large bulletin,") + LARGE_NAME + ",") + "\r\n"
    empty = zoned(zoned("None,") + ",") + "\r\n"
    with open(os.path.join(folder, "SURVEY.DAT"), "w", newline="") as f:
        f.write(line + empty * 9)
    with open(os.path.join(folder, "SURVEY01.QST"), "wb") as f:
        f.write(b" 1 \r\nA question, 1\r\nOther ...,0\r\n")
    with open(os.path.join(folder, "SURVEY01.USR"), "wb") as f:
        f.write(b"a caller,1\r\n")
    piece = bytes(range(256)) * 4096  # 1 MiB.
    with open(os.path.join(folder, LARGE_NAME), "wb") as f:
        left = size
        while left > 0:
            left -= f.write(piece[:left])
    return folder


def run_timed(argv, folder, data=b""):
    """Wall seconds and peak resident KiB of one run of `argv` in `folder`
    with `data` on its standard input."""
    usage_file = os.path.join(folder, ".usage")
    start = time.perf_counter()
    result = subprocess.run([SETARCH, "-R", TIME, "-f", "%M", "-o",
                             usage_file] + argv, cwd=folder, input=data,
                            stdout=subprocess.DEVNULL)
    wall = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit(f"{argv[0]} ended with status {result.returncode}")
    with open(usage_file) as f:
        peak = int(f.read().split()[-1])
    os.remove(usage_file)
    return wall, peak


def large_size(folder):
    return os.path.getsize(os.path.join(folder, LARGE_NAME))


def measure_large(program, floor, scratch, sizes, repeats):
    """For each size: median wall times of the deletion and the restore and
    of the floor's two copies, taken in turn, and the largest peaks; and
    the peak of a deletion of a small survey, under "small"."""
    figures = {}
    folder = large_folder(scratch, "large-small", 27)
    figures["small"] = max(run_timed([program], folder, DELETE_SLOT_ONE)[1]
                           for _ in range(repeats))
    for size in sizes:
        folder = large_folder(scratch, f"large-{size}", size)
        runs = {key: [] for key in ("delete", "restore", "floor_delete",
                                    "floor_restore")}
        for _ in range(repeats):
            runs["delete"].append(run_timed([program], folder,
                                            DELETE_SLOT_ONE))
            if large_size(folder) != 0:
                sys.exit("the deletion left the bulletin as it was")
            runs["restore"].append(run_timed([program, "restore"], folder))
            if large_size(folder) != size:
                sys.exit("the restore did not put the bulletin back whole")
            shutil.rmtree(os.path.join(folder, "SNAPSHOT"))
            runs["floor_delete"].append(
                run_timed([floor, LARGE_NAME, "FLOOR.CPY"], folder))
            runs["floor_restore"].append(
                run_timed([floor, "FLOOR.CPY", "FLOOR.NEW"], folder))
            os.replace(os.path.join(folder, "FLOOR.NEW"),
                       os.path.join(folder, LARGE_NAME))
            os.remove(os.path.join(folder, "FLOOR.CPY"))
        figures[size] = {
            key: (statistics.median(r[0] for r in samples),
                  max(r[1] for r in samples))
            for key, samples in runs.items()}
        shutil.rmtree(folder)
    return figures


def measure_history(program, scratch, size, count, repeats):
    """The median time of `history` over `repeats` runs in a SNAPSHOT of
    `count` snapshots of a small survey, and of `count` snapshots each
    keeping a bulletin of `size` bytes: what it reads must not grow with
    the bytes the snapshots keep."""
    figures = {}
    for name, bulletin in (("small", 27), ("large", size)):
        folder = large_folder(scratch, "history-" + name, bulletin)
        run_timed([program], folder, DELETE_SLOT_ONE)
        first = os.path.join(folder, "SNAPSHOT", "00000001.SNP")
        for n in range(2, count + 1):
            shutil.copyfile(first, os.path.join(folder, "SNAPSHOT",
                                                f"{n:08d}.SNP"))
        os.remove(os.path.join(folder, LARGE_NAME))
        runs = [run_timed([program, "history"], folder)
                for _ in range(repeats)]
        figures[name] = {
            "bytes": os.path.getsize(first) * count,
            "seconds": statistics.median(r[0] for r in runs),
            "maxrss_kib": max(r[1] for r in runs),
        }
        shutil.rmtree(folder)
    return figures


def show_size(size):
    return f"{size >> 30} GiB" if size >= 1 << 30 else f"{size >> 20} MiB"


def read_figures(path):
    """Median real and CPU times (ns) of the benchmarks in survey_bench's
    JSON, by name."""
    with open(path) as f:
        report = json.load(f)
    times = {}
    for b in report["benchmarks"]:
        if b.get("aggregate_name", "median") != "median":
            continue
        name = b.get("run_name", b["name"])
        scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b["time_unit"]]
        times[name] = (b["real_time"] * scale, b["cpu_time"] * scale)
    return times


def show_time(ns):
    for unit, size in (("ms", 1e6), ("µs", 1e3)):
        if ns >= size:
            return f"{ns / size:,.{1 if ns < 100 * size else 0}f} {unit}"
    return f"{ns:.0f} ns"


def machine(scratch):
    cpu = "unknown"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    df = subprocess.run(["df", "-hT", scratch], capture_output=True,
                        text=True).stdout.splitlines()[-1].split()
    device = os.path.basename(df[0])
    disk = f"{df[0]} ({df[1]}, {df[2]})"
    model = f"/sys/block/{device}/device/model"
    if os.path.exists(model):
        with open(model) as f:
            disk += " " + f.read().strip()
    return {
        "nproc": os.cpu_count(),
        "cpu": cpu,
        "kernel": platform.release(),
        "disk": disk,
        "load": os.getloadavg(),
    }


def verdict(ratio, limit):
    return "met" if ratio <= limit else "MISSED"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build-bench",
                        help="build folder with survey-maint and bench/")
    parser.add_argument("--rounds", default="1000,100000",
                        help="session lengths, comma-separated; the memory "
                             "target compares the last with the first")
    parser.add_argument("--repeats", type=int, default=3,
                        help="sessions of each length, the program's and "
                             "the floor's taken in turn; the medians of "
                             "the times are shown, and the largest peak")
    parser.add_argument("--starts", type=int, default=300,
                        help="start-ups timed for each of the two programs")
    parser.add_argument("--large", default="1,100,1024",
                        help="sizes in MiB of the bulletin that a deletion "
                             "keeps and a restore puts back, comma-separated")
    parser.add_argument("--large-repeats", type=int, default=3,
                        help="deletions and restores of each size, the "
                             "program's and the floor's taken in turn")
    parser.add_argument("--bench-json", help="survey_bench --benchmark_out")
    parser.add_argument("--smoke", action="store_true",
                        help="tiny sizes: check that everything runs")
    args = parser.parse_args()
    if args.smoke:
        args.rounds, args.repeats, args.starts = "10,100", 1, 3
        args.large, args.large_repeats = "1", 1

    program = os.path.abspath(os.path.join(args.build, "survey-maint"))
    floor_screens = os.path.abspath(
        os.path.join(args.build, "bench", "floor_screens"))
    floor_start = os.path.abspath(
        os.path.join(args.build, "bench", "floor_start"))
    floor_copy = os.path.abspath(os.path.join(args.build, "bench",
                                              "floor_copy"))
    for path in (program, floor_screens, floor_start, floor_copy, TIME,
                 SETARCH):
        if not os.access(path, os.X_OK):
            sys.exit(f"{path} is missing: build the benchmarks first")
    rounds = [int(r) for r in args.rounds.split(",")]

    scratch = tempfile.mkdtemp(prefix="survey-process.")
    try:
        check_floor(program, floor_screens, scratch, stop=not args.smoke)
        info = machine(scratch)
        print(f"Machine: {info['nproc']} CPUs, {info['cpu']}; "
              f"kernel {info['kernel']}; disk {info['disk']}")
        print(f"Load average at the start: "
              f"{' '.join(f'{x:.2f}' for x in info['load'])}")
        print()

        sessions = {}
        for n in rounds:
            sessions[n] = measure_sessions(program, floor_screens, scratch,
                                           n, args.repeats)
        print("| Rounds | Program µs/round (user, sys) | Floor µs/round "
              "(user, sys) | Ratio | Program peak KiB | Floor peak KiB |")
        print("|---:|---:|---:|---:|---:|---:|")
        for n, f in sessions.items():
            p, q = f["program"], f["floor"]
            print(f"| {n:,} | {p['per_round_us']:.0f} ({p['user_us']:.1f}, "
                  f"{p['system_us']:.1f}) | {q['per_round_us']:.0f} "
                  f"({q['user_us']:.1f}, {q['system_us']:.1f}) | "
                  f"{p['per_round_us'] / q['per_round_us']:.2f} | "
                  f"{p['maxrss_kib']:,} | {q['maxrss_kib']:,} |")
        print()

        start = measure_start(program, floor_start, scratch, args.starts)
        print(f"Start to first prompt (median of {args.starts}): program "
              f"{start['program']:.0f} µs, floor {start['floor']:.0f} µs")
        print()

        show = measure_show(program, scratch,
                            (1 << 20) if args.smoke
                            else QUESTION_LIMIT - (64 << 10), args.repeats)
        print("| show 1 | Question file | Time | Peak KiB |")
        print("|---|---:|---:|---:|")
        for name, f in show.items():
            print(f"| {name} | {f['bytes']:,} bytes | "
                  f"{f['seconds'] * 1e3:.1f} ms | {f['maxrss_kib']:,} |")
        print()

        sizes = [int(m) << 20 for m in args.large.split(",")]
        large = measure_large(program, floor_copy, scratch, sizes,
                              args.large_repeats)
        print(f"A deletion keeping the bulletin, and its restore (medians "
              f"of {args.large_repeats}; a small survey's deletion peaks at "
              f"{large['small']:,} KiB)")
        print()
        print("| Bulletin | Deletion s | Floor s | Ratio | Restore s | "
              "Floor s | Ratio | Deletion peak KiB | Restore peak KiB |")
        print("|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
        for size in sizes:
            f = large[size]
            print(f"| {show_size(size)} | {f['delete'][0]:.3f} | "
                  f"{f['floor_delete'][0]:.3f} | "
                  f"{f['delete'][0] / f['floor_delete'][0]:.2f} | "
                  f"{f['restore'][0]:.3f} | {f['floor_restore'][0]:.3f} | "
                  f"{f['restore'][0] / f['floor_restore'][0]:.2f} | "
                  f"{f['delete'][1]:,} | {f['restore'][1]:,} |")
        print()

        history_size = (1 << 20) if args.smoke else 20 << 20
        history = measure_history(program, scratch, history_size,
                                  HISTORY_SNAPSHOTS, args.repeats * 5)
        print(f"| history, {HISTORY_SNAPSHOTS} snapshots | SNAPSHOT holds | "
              "Time | Peak KiB |")
        print("|---|---:|---:|---:|")
        for name, f in history.items():
            print(f"| {name} | {f['bytes']:,} bytes | "
                  f"{f['seconds'] * 1e3:.1f} ms | {f['maxrss_kib']:,} |")
        print()

        instructions = None if args.smoke else measure_instructions(
            program, scratch)
        if instructions is not None:
            print(f"Instructions per load, {INSTRUCTION_LOADS:,} loads piped "
                  f"(callgrind): {instructions:,.0f}")
            print()
        elif not args.smoke:
            print(f"Instructions per load: {VALGRIND} is missing "
                  "(Debian package valgrind)")
            print()

        calls = measure_calls(program, floor_screens, scratch,
                              10 if args.smoke else CALL_LOADS)
        if calls is not None:
            print(f"System calls a load, "
                  f"{10 if args.smoke else CALL_LOADS:,} loads piped less a "
                  f"session that only exits (strace -c -f): program "
                  f"{calls['program']:.2f}, floor {calls['floor']:.2f}")
            print()
        else:
            print(f"System calls a load: {STRACE} is missing "
                  "(Debian package strace)")
            print()

        targets = []
        # Reports: counts that no user feels, printed as figures alone.
        reports = []
        if calls is not None and not args.smoke:
            reports.append(("System calls a load", f"{calls['program']:.2f}"))
        if instructions is not None:
            reports.append(("Instructions a load", f"{instructions:,.0f}"))
        first, last = sessions[rounds[0]], sessions[rounds[-1]]
        growth = (last["program"]["maxrss_kib"] /
                  first["program"]["maxrss_kib"])
        targets.append((f"Peak memory, {rounds[-1]:,} rounds / "
                        f"{rounds[0]:,} rounds", growth, 1.05))
        for n, f in sessions.items():
            targets.append((f"Time per round, program / floor, {n:,} rounds",
                            f["program"]["per_round_us"] /
                            f["floor"]["per_round_us"], 1.1))
        targets.append(("Start to first prompt, program / floor",
                        start["program"] / start["floor"], 1.3))
        targets.append(("show 1, peak above a small file's (MiB)",
                        (show["large"]["maxrss_kib"] -
                         show["small"]["maxrss_kib"]) / 1024, 8.0))
        targets.append((f"history of {HISTORY_SNAPSHOTS} snapshots of "
                        f"{show_size(history_size)} / of small ones",
                        history["large"]["seconds"] /
                        history["small"]["seconds"], 1.5))
        for size in sizes:
            if size < 100 << 20:
                continue  # Reported: the catalogue's save is most of it.
            f = large[size]
            for step in ("delete", "restore"):
                name = "Deletion" if step == "delete" else "Restore"
                targets.append((f"{name} of a {show_size(size)} bulletin, "
                                f"program / floor", f[step][0] /
                                f[f"floor_{step}"][0], 1.5))
        biggest = large[sizes[-1]]
        for step in ("delete", "restore"):
            name = "deletion" if step == "delete" else "restore"
            targets.append((f"Peak memory of the {show_size(sizes[-1])} "
                            f"{name} above a small deletion (MiB)",
                            (biggest[step][1] - large["small"]) / 1024, 8.0))
        if args.bench_json:
            times = read_figures(args.bench_json)
            print("| Benchmark (median) | Real time | CPU time |")
            print("|---|---:|---:|")
            for name, (real, cpu) in sorted(times.items()):
                print(f"| {name} | {show_time(real)} | {show_time(cpu)} |")
            print()
            # Reported beside one read() of the same file, with no target:
            # the file is ten times any catalogue a person writes.
            floor = times.get("BM_SingleRead/long_items")
            ratios = [(name, times[name][0] / floor[0])
                      for name in ("BM_ReadCatalog/long_items",
                                   "BM_ReadCatalog/long_items_reload",
                                   "BM_ReadItems/long_items")
                      if floor and name in times]
            if ratios:
                print("| Reading the 10 MiB catalogue | / one read() |")
                print("|---|---:|")
                for name, ratio in ratios:
                    print(f"| {name} | {ratio:.2f} |")
                print()
        print("| Target | Figure | Limit | |")
        print("|---|---:|---:|---|")
        for name, ratio, limit in targets:
            print(f"| {name} | {ratio:.2f} | {limit:.2f} | "
                  f"{verdict(ratio, limit)} |")
        if reports:
            print()
            print("| Report | Figure |")
            print("|---|---:|")
            for name, figure in reports:
                print(f"| {name} | {figure} |")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
