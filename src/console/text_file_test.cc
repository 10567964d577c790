/*
 * Exercises TextFile and its helpers against a real file system: print zones and item parsing,
 * failure messages, links, special files, and replacements that either take effect whole or leave
 * the old file alone. Apart from the tests of the descriptors and of hostPath, each works in its
 * own TempDir and opens files by relative names. A typical path is open, read or write, `close`,
 * then a look at the disk, because a replacement shows under its own name once `close` has
 * succeeded. Listing the folder afterwards proves that no temporary file stayed behind.
 */
#include "console/text_file.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "gtest/gtest.h"
#include "test_support.h"

namespace survey {
namespace {

// Gives the bytes that `write` leaves in a new file. The content is read after `close`, since
// before it the lines are still in the temporary, and before `dir` goes out of scope. A file that
// is missing gives "<missing>", so the caller's comparison fails with a readable value.
std::string written(void (*write)(TextFile&)) {
  TempDir dir;
  TextFile file = TextFile::openForReplacing("OUT");
  write(file);
  EXPECT_TRUE(file.close()) << file.error();
  return readFile("OUT").value_or("<missing>");
}

// `blanks` counts the one blank that follows every zoned item plus the padding to a multiple of
// 14. An item of 14 bytes thus gets 14 blanks (14 + 1 + 13 = 28), not none, and one of 29 bytes
// starting at column 14 ends at 43 and is padded by 13 to 56.
TEST(TextFileTest, ZoneAdvanceReachesTheNextZone) {
  struct {
    std::string before;  // Already on the line.
    std::string item;
    std::size_t blanks;
  } kCases[] = {
      {"", "a", 13},
      {"", "abcde", 9},
      {"", std::string(14, 'x'), 14},
      {"", std::string(20, 'x'), 8},
      {std::string(14, '-'), "ab", 12},
      {std::string(14, '-'), std::string(29, 'x'), 13},
  };
  for (const auto& c : kCases) {
    TempDir dir;
    TextFile file = TextFile::openForReplacing("OUT");
    // Writes 13 of the 14 characters, because the obligatory blank is the 14th and brings the line
    // exactly to the next zone. All 14 would push the item on to column 28.
    if (!c.before.empty()) file.writeZoned(c.before.substr(0, 13));
    file.writeZoned(c.item);
    ASSERT_TRUE(file.close());
    std::string start = c.before.empty() ? "" : c.before.substr(0, 13) + " ";
    std::string expected = start + c.item + std::string(c.blanks, ' ');
    EXPECT_EQ(readFile("OUT"), expected) << c.item;
  }
}

// The zoned line adds up as 5 + 9 = 14 for "None,", 2 + 12 = 14 for "x,", and 1 for "y": 29 bytes,
// and 2 more for CR LF.
TEST(TextFileTest, LinesAndNumberLines) {
  EXPECT_EQ(written([](TextFile& f) { f.writeNumberLine(3); }), " 3 \r\n");
  EXPECT_EQ(written([](TextFile& f) { f.writeNumberLine(0); }), " 0 \r\n");
  EXPECT_EQ(written([](TextFile& f) { f.writeLine(""); }), "\r\n");
  std::string line = written([](TextFile& f) {
    f.writeZoned("None,");
    f.writeZoned("x,");
    f.writeLine("y");
  });
  EXPECT_EQ(line, "None," + std::string(9, ' ') + "x," + std::string(12, ' ') +
                      "y\r\n");
  EXPECT_EQ(line.size(), 29u + 2u);
}

// The rows fix what separates items and what is plain data. A comma before a line end still leaves
// one empty item, a blank line is an empty item, and quotes do not protect a comma. A tab is not a
// blank, so it survives as an item. The NUL row passes explicit lengths, since a plain literal
// would end at its first NUL.
TEST(TextFileTest, ItemReading) {
  struct {
    const char* name;
    std::string content;
    std::vector<std::string> items;
  } kCases[] = {
      {"written line", "None,         x,            y\r\n", {"None", "x", "y"}},
      {"empty items", ",             ,             \r\n", {"", "", ""}},
      {"blank after last comma", "a, \r\n", {"a", ""}},
      {"two lines", "a,b,c\r\nd,e,f\r\n", {"a", "b", "c", "d", "e", "f"}},
      {"items across lines",
       "a,b\r\nc,d,e,f\r\n",
       {"a", "b", "c", "d", "e", "f"}},
      {"no final line end", "a,b,c", {"a", "b", "c"}},
      {"lone LF and CR", "a,b\nc\rd\r\n", {"a", "b", "c", "d"}},
      {"blanks around items", "  a  ,  b c  \r\n", {"a", "b c"}},
      {"quotes are bytes", "\"a,b\",\"c\"\r\n", {"\"a", "b\"", "\"c\""}},
      {"blank line", "a\r\n\r\nb\r\n", {"a", "", "b"}},
      {"high bytes", "\xbf\xff,\t\r\n", {"\xbf\xff", "\t"}},
      {"NUL bytes",
       std::string("\0a\0,\0\r\n", 7),
       {std::string("\0a\0", 3), std::string("\0", 1)}},
  };
  for (const auto& c : kCases) {
    TempDir dir;
    writeFile("IN", c.content);
    TextFile file = TextFile::openForReading("IN");
    for (const std::string& item : c.items) {
      // Holds before empty items too: the comma or line end that closes them is still unread.
      // Reading the item consumes it, which is why `atEnd` turns true right after the last one.
      EXPECT_FALSE(file.atEnd()) << c.name;
      EXPECT_EQ(file.readItem(), item) << c.name;
    }
    EXPECT_TRUE(file.atEnd()) << c.name;
    // Reading past the end gives empty text and is not a failure, so `close` still succeeds.
    // Callers have to ask `atEnd` to tell this from an empty item.
    EXPECT_EQ(file.readItem(), "") << c.name;
    EXPECT_TRUE(file.close()) << c.name;
  }
}

// Reading "a" also takes its CR LF, leaving blanks and line ends of all three kinds.
// `onlyBlankLeft` is then true while `atEnd` is false, as bytes do remain. The first call must not
// consume anything, or the item "a" after it would be lost.
TEST(TextFileTest, OnlyBlankLeftLooksPastBlanksAndLineEnds) {
  TempDir dir;
  writeFile("IN", "a\r\n  \r\n\n \r");
  TextFile file = TextFile::openForReading("IN");
  EXPECT_FALSE(file.onlyBlankLeft());
  EXPECT_EQ(file.readItem(), "a");
  EXPECT_TRUE(file.onlyBlankLeft());
  EXPECT_FALSE(file.atEnd());
}

// Each long item spans several reads, so `readItem` has to join pieces across refills. The 100,000
// blanks are also longer than one read: `onlyBlankLeft` must look on past them to find the "z",
// and still leave it for `readItem`.
TEST(TextFileTest, ItemsLongerThanTheReadBuffer) {
  TempDir dir;
  std::string big(200'000, 'q');
  writeFile("IN", big + "," + big + "\r\n" + std::string(100'000, ' ') + "z");
  TextFile file = TextFile::openForReading("IN");
  EXPECT_EQ(file.readItem(), big);
  EXPECT_EQ(file.readItem(), big);
  EXPECT_FALSE(file.onlyBlankLeft());
  EXPECT_EQ(file.readItem(), "z");
  EXPECT_TRUE(file.atEnd());
}

// Files are read 64 KiB at a time: a NUL byte before a CR LF that a read
// splits, a NUL byte as the last byte of a read, and a long last item that
// ends at the end of the file.
TEST(TextFileTest, ItemsAcrossReadBoundaries) {
  // With reads of 65,536 bytes, the NUL that ends `first` is at offset 65,534, the CR at 65,535
  // ends the first read and the LF opens the second. `last` starts at 65,537, so its NUL, 65,534
  // bytes further, is at 131,071, the last byte of the second read. The three final blanks must be
  // dropped although no line end follows them.
  TempDir dir;
  std::string first(65'535, 'a');
  first[65'534] = '\0';
  std::string last = std::string(65'534, 'b') + '\0' + "b";
  std::string more(150'000, 'c');
  writeFile("IN", first + "\r\n" + last + "," + more + "   ");
  TextFile file = TextFile::openForReading("IN");
  EXPECT_EQ(file.readItem(), first);
  EXPECT_EQ(file.readItem(), last);
  EXPECT_EQ(file.readItem(), more);
  EXPECT_TRUE(file.atEnd());
  EXPECT_TRUE(file.close());
}

// The two ways to open without writing differ on an existing file: making sure of it keeps "keep",
// while openForWriting followed by `close` leaves zero bytes.
TEST(TextFileTest, AppendingCreatesOrKeepsAndWritingEmpties) {
  TempDir dir;
  std::string error;
  ASSERT_TRUE(ensureFileExists("NEW", error)) << error;
  EXPECT_EQ(readFile("NEW"), "");
  writeFile("OLD", "keep\r\n");
  ASSERT_TRUE(ensureFileExists("OLD", error)) << error;
  EXPECT_EQ(readFile("OLD"), "keep\r\n");
  TextFile empty = TextFile::openForWriting("OLD");
  ASSERT_TRUE(empty.close());
  EXPECT_EQ(readFile("OLD"), "");
}

// Each mode has its own verb, and the message shows the stored name, backslash included, although
// the file system was given "no/X".
TEST(TextFileTest, FailuresNameTheFileAndTheReason) {
  TempDir dir;
  ASSERT_EQ(::mkdir("D", 0755), 0);
  struct {
    const char* name;
    TextFile (*open)(std::string_view);
    const char* message;
  } kCases[] = {
      {"D", TextFile::openForReading, "Cannot read D: Is a directory"},
      {"MISSING", TextFile::openForReading,
       "Cannot read MISSING: No such file or directory"},
      {"D", TextFile::openForReplacing, "Cannot write D: Is a directory"},
      {"no\\X", TextFile::openForReplacing,
       "Cannot write no\\X: No such file or directory"},
      {"D", TextFile::openForWriting, "Cannot empty D: Is a directory"},
      {"no\\X", TextFile::openForAppending,
       "Cannot create no\\X: No such file or directory"},
  };
  for (const auto& c : kCases) {
    TextFile file = c.open(c.name);
    // Both calls run whatever the mode. After the failed opening they must do nothing, so the
    // message compared below is still the first one.
    file.readItem();
    file.writeLine("text");
    EXPECT_FALSE(file.close()) << c.message;
    EXPECT_EQ(file.error(), c.message);
  }
  // No failed opening may have created a file or left a temporary.
  EXPECT_EQ(listFolder("."), std::vector<std::string>{"D"});
}

// Binds a socket at `name`; returns its descriptor.
int bindSocket(const char* name) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  // Copies at most one byte less than the array holds; the zeroed structure supplies the closing
  // NUL.
  std::strncpy(address.sun_path, name, sizeof address.sun_path - 1);
  // Binding is what creates the socket's entry in the current folder. The entry outlives the
  // descriptor, which the caller has to close.
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address),
            0);
  return fd;
}

// "NULL" is a link, so the kind of file has to be judged on what the link leads to, here a
// character device.
TEST(TextFileTest, OnlyRegularFilesAreOpened) {
  TempDir dir;
  ASSERT_EQ(::mkfifo("FIFO", 0644), 0);
  int socket = bindSocket("SOCKET");
  ASSERT_EQ(::symlink("/dev/null", "NULL"), 0);
  struct {
    TextFile (*open)(std::string_view);
    const char* verb;
  } kModes[] = {
      {TextFile::openForReading, "read"},
      {TextFile::openForReplacing, "write"},
      {TextFile::openForWriting, "empty"},
      {TextFile::openForAppending, "create"},
  };
  // None may wait for a writer or a reader of the FIFO.
  for (const auto& mode : kModes) {
    for (const char* name : {"FIFO", "SOCKET", "NULL"}) {
      TextFile file = mode.open(name);
      file.readItem();
      file.writeLine("text");
      EXPECT_FALSE(file.close()) << mode.verb << " " << name;
      EXPECT_EQ(file.error(), std::string("Cannot ") + mode.verb + " " + name +
                                  ": " + std::string(kNotARegularFile));
    }
  }
  struct stat st;
  ASSERT_EQ(::lstat("FIFO", &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(::lstat("SOCKET", &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  // A replacement follows links, so with enough rights a wrong one would rename an ordinary file
  // over the device itself. This checks that /dev/null is still a device.
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(listFolder("."),
            (std::vector<std::string>{"FIFO", "NULL", "SOCKET"}));
  ::close(socket);
}

// Covers a link to itself and a pair that point at each other. Every mode must report the loop
// rather than follow it endlessly, and a replacement must not put a regular file where the link
// was.
TEST(TextFileTest, LinksThatCannotBeResolvedAreReportedAndKept) {
  TempDir dir;
  ASSERT_EQ(::symlink("LOOP", "LOOP"), 0);
  ASSERT_EQ(::symlink("B", "A"), 0);
  ASSERT_EQ(::symlink("A", "B"), 0);
  struct {
    const char* name;
    TextFile (*open)(std::string_view);
    const char* message;
  } kCases[] = {
      {"LOOP", TextFile::openForReplacing,
       "Cannot write LOOP: Too many levels of symbolic links"},
      {"A", TextFile::openForReplacing,
       "Cannot write A: Too many levels of symbolic links"},
      {"LOOP", TextFile::openForAppending,
       "Cannot create LOOP: Too many levels of symbolic links"},
      {"LOOP", TextFile::openForWriting,
       "Cannot empty LOOP: Too many levels of symbolic links"},
      {"LOOP", TextFile::openForReading,
       "Cannot read LOOP: Too many levels of symbolic links"},
  };
  for (const auto& c : kCases) {
    TextFile file = c.open(c.name);
    file.writeLine("text");
    EXPECT_FALSE(file.close()) << c.message;
    EXPECT_EQ(file.error(), c.message);
  }
  for (const char* name : {"LOOP", "A", "B"}) {
    // `lstat` looks at the link itself; `stat` would fail on the loop.
    struct stat st;
    ASSERT_EQ(::lstat(name, &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << name;
  }
  EXPECT_EQ(listFolder("."), (std::vector<std::string>{"A", "B", "LOOP"}));
}

// The target's folder exists but the target does not, so the empty file must appear at data/REAL,
// with the link left in place.
TEST(TextFileTest, DanglingLinkCreatesItsTarget) {
  TempDir dir;
  ASSERT_EQ(::mkdir("data", 0755), 0);
  ASSERT_EQ(::symlink("data/REAL", "LINK"), 0);
  std::string error;
  ASSERT_TRUE(ensureFileExists("LINK", error)) << error;
  EXPECT_EQ(readFile("data/REAL"), "");
  struct stat st;
  ASSERT_EQ(::lstat("LINK", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// Each relative target counts from the folder of the link that holds it, not from the current
// directory: LINK leads to a/L1, "b/L2" there means a/b/L2, and "../../data/REAL" from a/b means
// data/REAL.
TEST(TextFileTest, ReplacementFollowsAChainOfRelativeLinks) {
  TempDir dir;
  for (const char* folder : {"a", "a/b", "data"}) {
    ASSERT_EQ(::mkdir(folder, 0755), 0);
  }
  writeFile("data/REAL", "old");
  ASSERT_EQ(::symlink("a/L1", "LINK"), 0);
  ASSERT_EQ(::symlink("b/L2", "a/L1"), 0);  // a/b/L2
  ASSERT_EQ(::symlink("../../data/REAL", "a/b/L2"), 0);
  TextFile file = TextFile::openForReplacing("LINK");
  file.writeLine("new");
  ASSERT_TRUE(file.close()) << file.error();
  EXPECT_EQ(readFile("data/REAL"), "new\r\n");
  EXPECT_EQ(listFolder("data"), std::vector<std::string>{"REAL"});
  for (const char* link : {"LINK", "a/L1", "a/b/L2"}) {
    struct stat st;
    ASSERT_EQ(::lstat(link, &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << link;
  }
}

TEST(TextFileTest, NameHoldingANulIsNeverCutShort) {
  TempDir dir;
  writeFile("MONO", "kept");
  // The length 9 keeps the NUL and what follows it. Taken as a C string the name would be "MONO",
  // the existing file, which emptying or replacing would then destroy.
  const std::string kName("MONO\0.BBS", 9);
  struct {
    TextFile (*open)(std::string_view);
    const char* verb;
  } kModes[] = {
      {TextFile::openForReading, "read"},
      {TextFile::openForReplacing, "write"},
      {TextFile::openForWriting, "empty"},
      {TextFile::openForAppending, "create"},
  };
  for (const auto& mode : kModes) {
    TextFile file = mode.open(kName);
    file.writeLine("text");
    EXPECT_FALSE(file.close()) << mode.verb;
    EXPECT_EQ(file.error(), std::string("Cannot ") + mode.verb +
                                " MONO^@.BBS: " + std::string(kNameHoldsNul));
  }
  EXPECT_EQ(readFile("MONO"), "kept");
  EXPECT_EQ(listFolder("."), std::vector<std::string>{"MONO"});
  EXPECT_FALSE(namesSameFile(kName, "MONO"));
  EXPECT_FALSE(namesSameFile("MONO", kName));
}

TEST(TextFileTest, ClosedStandardDescriptorsAreOpenedOnDevNull) {
  // Runs in a child process, as closing the standard descriptors would cut off the test program's
  // own output. The child reports by exit status, a different one for each step that fails, and
  // leaves by `_exit` so that it runs none of the exit handlers inherited from the parent.
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(0);
    ::close(2);
    // `open` takes the lowest free number. This leaves 0 open and 1 and 2 closed, so the call
    // below has to fill two gaps and keep its hands off 0.
    int taken = ::open("/dev/null", O_RDONLY);  // Takes 0.
    ::close(1);
    if (!reserveStandardDescriptors()) ::_exit(2);
    struct stat null, st;
    ::stat("/dev/null", &null);
    for (int fd : {1, 2}) {
      // Equal device numbers show that the descriptor is /dev/null, whatever path opened it. The
      // next check wants both output descriptors to be write-only.
      if (::fstat(fd, &st) != 0 || st.st_rdev != null.st_rdev) ::_exit(3);
      if ((::fcntl(fd, F_GETFL) & O_ACCMODE) != O_WRONLY) ::_exit(4);
    }
    ::_exit(taken == 0 && ::fcntl(0, F_GETFD) != -1 ? 0 : 5);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(TextFileTest, ReplacementCutOffLeavesTheOldFileWhole) {
  TempDir dir;
  std::string old = "old content\r\n";
  writeFile("DATA", old);
  {
    // Twenty lines of 12 bytes make 240, well past the limit of 100, so writing breaks off
    // partway. The block ends the limit before the old content is checked.
    FileSizeLimit limit(100);
    TextFile file = TextFile::openForReplacing("DATA");
    for (int i = 0; i < 20; ++i) file.writeLine("0123456789");
    EXPECT_FALSE(file.close());
    EXPECT_EQ(file.error(), "Cannot write DATA: File too large");
  }
  EXPECT_EQ(readFile("DATA"), old);
  EXPECT_EQ(listFolder("."), std::vector<std::string>{"DATA"});
}

TEST(TextFileTest, UnclosedReplacementChangesNothing) {
  TempDir dir;
  writeFile("DATA", "old");
  {
    // Leaving the block destroys the file without `close`, which must drop the temporary and keep
    // "old".
    TextFile file = TextFile::openForReplacing("DATA");
    file.writeLine("new");
  }
  EXPECT_EQ(readFile("DATA"), "old");
  EXPECT_EQ(listFolder("."), std::vector<std::string>{"DATA"});
}

// There are three outcomes: true, false, and nullopt for a file that cannot be read. Knowing
// nothing matches even a missing file, whereas knowing that the file was empty is real knowledge,
// which a single added byte contradicts.
TEST(TextFileTest, StillHoldsComparesWithWhatWasKnown) {
  const KnownContent kWhole = {"abc", true};
  const KnownContent kStart = {"abc", false};
  struct {
    const char* name;
    KnownContent known;
    std::optional<std::string> file;  // nullopt: no file.
    std::optional<bool> holds;
  } kCases[] = {
      {"nothing known, no file", {}, std::nullopt, true},
      {"nothing known, a file", {}, "xyz", true},
      {"whole, the same", kWhole, "abc", true},
      {"whole, a byte added", kWhole, "abcd", false},
      {"whole, a byte less", kWhole, "ab", false},
      {"whole, a byte changed", kWhole, "abX", false},
      {"whole, emptied", kWhole, "", false},
      {"known empty file, the same", {"", true}, "", true},
      {"known empty file, written", {"", true}, "a", false},
      {"start, bytes after it", kStart, "abcdef", true},
      {"start, a byte less", kStart, "ab", false},
      {"whole, no file", kWhole, std::nullopt, std::nullopt},
  };
  for (const auto& c : kCases) {
    TempDir dir;
    if (c.file) writeFile("DATA", *c.file);
    std::string error;
    EXPECT_EQ(TextFile::stillHolds("DATA", c.known, error), c.holds) << c.name;
    // Tests for nullopt, not for false: a row that expects false has a value and sets no demand on
    // `error`.
    if (!c.holds) {
      EXPECT_EQ(error, "Cannot read DATA: No such file or directory") << c.name;
    }
  }
}

// `copy` is declared before both files because it must outlive them. While writing, `whole` waits
// for `close`, since until then the bytes are not in place under the name.
TEST(TextFileTest, KeptCopyIsWhatWasReadOrWritten) {
  TempDir dir;
  KnownContent copy;
  TextFile out = TextFile::openForReplacing("DATA");
  out.keepCopy(copy);
  out.writeZoned("a,");
  out.writeLine("b");
  EXPECT_FALSE(copy.whole);
  ASSERT_TRUE(out.close());
  EXPECT_EQ(copy.bytes, readFile("DATA"));
  EXPECT_TRUE(copy.whole);

  TextFile in = TextFile::openForReading("DATA");
  // Starting a new copy clears the bytes left by the writer and, as the check further down shows,
  // `whole` too.
  in.keepCopy(copy);
  EXPECT_EQ(copy.bytes, "");
  EXPECT_EQ(in.readItem(), "a");
  EXPECT_FALSE(in.atEnd());
  EXPECT_FALSE(copy.whole);  // Not yet known to be all of it.
  EXPECT_EQ(in.readItem(), "b");
  EXPECT_TRUE(in.atEnd());
  EXPECT_TRUE(copy.whole);
  EXPECT_EQ(copy.bytes, readFile("DATA"));
}

// What counts is the content at the moment of `close`. Writing the same bytes again therefore does
// not stop the replacement, while "other" makes `close` fail, sets `superseded` and stays on disk.
TEST(TextFileTest, ReplacementOnlyIfStillTheKnownContent) {
  struct {
    const char* name;
    const char* meanwhile;  // Written by another program; nullptr: nothing.
    bool replaced;
  } kCases[] = {
      {"unchanged", nullptr, true},
      {"changed", "other", false},
      {"same bytes written again", "old", true},
  };
  for (const auto& c : kCases) {
    TempDir dir;
    writeFile("DATA", "old");
    const KnownContent known = {"old", true};
    TextFile file = TextFile::openForReplacing("DATA");
    file.replaceOnlyIfStill(known);
    file.writeLine("new");
    // Comes after the new line is written and before `close`, the gap in which another program's
    // change must be noticed.
    if (c.meanwhile) writeFile("DATA", c.meanwhile);
    EXPECT_EQ(file.close(), c.replaced) << c.name;
    EXPECT_EQ(file.superseded(), !c.replaced) << c.name;
    // `meanwhile` may be nullptr, but it is turned into a string just for the row that is not
    // replaced, which has one.
    EXPECT_EQ(readFile("DATA"),
              c.replaced ? "new\r\n" : std::string(c.meanwhile))
        << c.name;
    EXPECT_EQ(listFolder("."), std::vector<std::string>{"DATA"}) << c.name;
  }
}

TEST(TextFileTest, ReplacementKeepsModeAndWritesThroughLinks) {
  TempDir dir;
  ASSERT_EQ(::mkdir("real", 0755), 0);
  writeFile("real/DATA", "old");
  ASSERT_EQ(::chmod("real/DATA", 0640), 0);
  bool root = ::geteuid() == 0;
  // Giving a file to another owner takes privileges, so ownership is set up and checked only when
  // running as root.
  if (root) {
    ASSERT_EQ(::chown("real/DATA", 1234, 5678), 0);
  }
  ASSERT_EQ(::symlink("real/DATA", "LINK"), 0);
  TextFile file = TextFile::openForReplacing("LINK");
  file.writeLine("new");
  ASSERT_TRUE(file.close()) << file.error();
  struct stat st;
  ASSERT_EQ(::lstat("LINK", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(readFile("real/DATA"), "new\r\n");
  ASSERT_EQ(::stat("real/DATA", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 5678u);
  }
  EXPECT_EQ(listFolder("real"), std::vector<std::string>{"DATA"});
}

TEST(TextFileTest, NewFileGetsTheUsualMode) {
  TempDir dir;
  // The mask belongs to the whole process: it is fixed for a predictable result and put back after
  // `close`. A new file has no earlier mode to keep, and 0666 without the bits of 022 is 0644.
  mode_t mask = ::umask(022);
  TextFile file = TextFile::openForReplacing("NEW");
  ASSERT_TRUE(file.close());
  ::umask(mask);
  struct stat st;
  ASSERT_EQ(::stat("NEW", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// Only backslashes change. The colon of a drive letter stays, with or without a backslash after
// it.
TEST(TextFileTest, HostPathReadsBackslashesAsSlashes) {
  struct {
    const char* stored;
    const char* host;
  } kCases[] = {
      {"e:\\qx\\doors\\test5\\MONO01.BBS", "e:/qx/doors/test5/MONO01.BBS"},
      {"\\BULL\\A.BBS", "/BULL/A.BBS"},
      {"SURVEY.DAT", "SURVEY.DAT"},
      {"d:x", "d:x"},
  };
  for (const auto& c : kCases) EXPECT_EQ(hostPath(c.stored), c.host);
}

TEST(TextFileTest, DriveLetterOpensAFolderOfTheCurrentDirectory) {
  TempDir dir;
  ASSERT_EQ(::mkdir("bulletins", 0755), 0);
  // A link named "e:" stands in for the drive, so "e:\MONO01.BBS" becomes e:/MONO01.BBS and
  // reaches the file in bulletins.
  ASSERT_EQ(::symlink("bulletins", "e:"), 0);
  writeFile("bulletins/MONO01.BBS", "text");
  TextFile file = TextFile::openForWriting("e:\\MONO01.BBS");
  ASSERT_TRUE(file.close()) << file.error();
  EXPECT_EQ(readFile("bulletins/MONO01.BBS"), "");
}

}  // namespace
}  // namespace survey
