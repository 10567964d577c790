#!/usr/bin/env python3
"""The include rules of src/, checked over its #include lines.

  include_rules.py SOURCE_DIR directions      each folder includes only
                                              the folders its layer may
  include_rules.py SOURCE_DIR system-headers  only the platform files
                                              include a system header

Prints each file and line that breaks the rule, and fails when there is
one. The layers are those of docs/design.md ("The folders and their
layers"); a folder of src/ that the table here does not name fails too,
so that a new folder is given its place in both.
"""

import pathlib
import re
import sys

# Each folder of src/ and the folders it may include besides its own.
LAYERS = {
    "text": set(),
    "files": {"text"},
    "console": {"text", "files"},
    "catalog": {"text", "files"},
    "questions": {"text", "files"},
    "undo": {"text", "files", "catalog", "questions"},
    "commands": {"text", "files", "console", "catalog", "questions", "undo"},
    "screens": {"text", "files", "console", "catalog", "questions", "undo"},
    "app": {"text", "files", "console", "catalog", "questions", "undo",
            "screens", "commands"},
    "platform/posix": {"text", "files", "console"},
    "platform/windows": {"text", "files", "console"},
}
# main wires the program: it alone may also include what the platform
# folders offer.
WIRING = {"app/main.cc": {"platform/posix", "platform/windows"}}
# Headers from outside src/ that the tests beside the code include.
OUTSIDE = ("gtest/", "gmock/", "test_support.h")

# The C++ standard library, less the headers through which a program
# reaches the system itself: signals, files and streams of the process,
# threads. Any other header in angle brackets (<unistd.h>, <sys/stat.h>,
# <windows.h>, <errno.h>, ...) is the system's.
STANDARD = set("""
algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv
cfloat charconv chrono cinttypes climits clocale cmath codecvt compare
complex concepts condition_variable coroutine csetjmp cstdarg cstddef
cstdint cstdlib cstring ctime cuchar cwchar cwctype deque exception
execution expected format forward_list functional initializer_list iomanip
ios iosfwd istream iterator latch limits list locale map memory
memory_resource mutex new numbers numeric optional ostream queue random
ranges ratio regex scoped_allocator semaphore set shared_mutex
source_location span sstream stack stdexcept stop_token streambuf string
string_view syncstream system_error tuple type_traits typeindex typeinfo
unordered_map unordered_set utility valarray variant vector version
""".split())
# Files that may include system headers: the platform folders, and the
# files named for their platform anywhere (tests of the system's side).
PLATFORM_NAME = re.compile(r"_(posix|windows)(_test)?\.(cc|h)$")

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def folder_of(relative):
    """The folder of LAYERS that holds `relative` (a path under src/)."""
    parts = relative.split("/")
    if len(parts) >= 3 and "/".join(parts[:2]) in LAYERS:
        return "/".join(parts[:2])
    if len(parts) >= 2 and parts[0] in LAYERS:
        return parts[0]
    return None


def sources(src):
    for path in sorted(src.rglob("*")):
        if path.is_file() and path.suffix in (".cc", ".h"):
            yield path, path.relative_to(src).as_posix()


def includes(path):
    with open(path, encoding="utf-8", errors="replace") as text:
        for number, line in enumerate(text, 1):
            match = INCLUDE.match(line)
            if match:
                yield number, match.group(1), match.group(2)


def check_directions(src):
    faults = []
    for folder in sorted(p.relative_to(src).as_posix()
                         for p in src.rglob("*") if p.is_dir()):
        if folder not in LAYERS and folder != "platform":
            faults.append(f"src/{folder}: a folder without a layer "
                          "(give it its row in tests/include_rules.py "
                          "and docs/design.md)")
    for path, relative in sources(src):
        own = folder_of(relative)
        if own is None:
            faults.append(f"src/{relative}: outside every folder of a layer")
            continue
        allowed = LAYERS[own] | {own} | WIRING.get(relative, set())
        for number, kind, name in includes(path):
            if kind == "<":
                continue
            target = folder_of(name)
            if target is None:
                if not name.startswith(OUTSIDE):
                    faults.append(f"src/{relative}:{number}: \"{name}\" is "
                                  "not named from src/")
            elif target not in allowed:
                faults.append(f"src/{relative}:{number}: {own}/ may not "
                              f"include {target}/ (\"{name}\")")
            elif not (src / name).is_file():
                faults.append(f"src/{relative}:{number}: no file src/{name}")
    return faults


def check_system_headers(src):
    faults = []
    for path, relative in sources(src):
        if relative.startswith("platform/") or PLATFORM_NAME.search(relative):
            continue
        for number, kind, name in includes(path):
            if kind == "<" and name not in STANDARD:
                faults.append(f"src/{relative}:{number}: <{name}> is the "
                              "system's: only the platform files include it")
    return faults


def main(argv):
    if len(argv) != 3 or argv[2] not in ("directions", "system-headers"):
        print(__doc__, file=sys.stderr)
        return 2
    src = pathlib.Path(argv[1]) / "src"
    check = check_directions if argv[2] == "directions" else \
        check_system_headers
    faults = check(src)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
