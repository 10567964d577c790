#include "console/text_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "console/host_path.h"
#include "gtest/gtest.h"
#include "test_support.h"

namespace survey {
namespace {

std::string written(void (*write)(TextFile&)) {
  TempDir dir;
  TextFile file = TextFile::openForReplacing(systemFileSystem(), "OUT");
  write(file);
  EXPECT_TRUE(file.close()) << file.error();
  return readFile("OUT").value_or("<missing>");
}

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
    TextFile file = TextFile::openForReplacing(systemFileSystem(), "OUT");
    if (!c.before.empty()) file.writeZoned(c.before.substr(0, 13));
    file.writeZoned(c.item);
    ASSERT_TRUE(file.close());
    std::string start = c.before.empty() ? "" : c.before.substr(0, 13) + " ";
    std::string expected = start + c.item + std::string(c.blanks, ' ');
    EXPECT_EQ(readFile("OUT"), expected) << c.item;
  }
}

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
    TextFile file = TextFile::openForReading(systemFileSystem(), "IN");
    for (const std::string& item : c.items) {
      EXPECT_FALSE(file.atEnd()) << c.name;
      EXPECT_EQ(file.readItem(), item) << c.name;
    }
    EXPECT_TRUE(file.atEnd()) << c.name;
    EXPECT_EQ(file.readItem(), "") << c.name;
    EXPECT_TRUE(file.close()) << c.name;
  }
}

TEST(TextFileTest, OnlyBlankLeftLooksPastBlanksAndLineEnds) {
  TempDir dir;
  writeFile("IN", "a\r\n  \r\n\n \r");
  TextFile file = TextFile::openForReading(systemFileSystem(), "IN");
  EXPECT_FALSE(file.onlyBlankLeft());
  EXPECT_EQ(file.readItem(), "a");
  EXPECT_TRUE(file.onlyBlankLeft());
  EXPECT_FALSE(file.atEnd());
}

TEST(TextFileTest, ItemsLongerThanTheReadBuffer) {
  TempDir dir;
  std::string big(200'000, 'q');
  writeFile("IN", big + "," + big + "\r\n" + std::string(100'000, ' ') + "z");
  TextFile file = TextFile::openForReading(systemFileSystem(), "IN");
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
  TempDir dir;
  std::string first(65'535, 'a');
  first[65'534] = '\0';
  std::string last = std::string(65'534, 'b') + '\0' + "b";
  std::string more(150'000, 'c');
  writeFile("IN", first + "\r\n" + last + "," + more + "   ");
  TextFile file = TextFile::openForReading(systemFileSystem(), "IN");
  EXPECT_EQ(file.readItem(), first);
  EXPECT_EQ(file.readItem(), last);
  EXPECT_EQ(file.readItem(), more);
  EXPECT_TRUE(file.atEnd());
  EXPECT_TRUE(file.close());
}

TEST(TextFileTest, AppendingCreatesOrKeepsAndWritingEmpties) {
  TempDir dir;
  std::string error;
  ASSERT_TRUE(ensureFileExists(systemFileSystem(), "NEW", error)) << error;
  EXPECT_EQ(readFile("NEW"), "");
  writeFile("OLD", "keep\r\n");
  ASSERT_TRUE(ensureFileExists(systemFileSystem(), "OLD", error)) << error;
  EXPECT_EQ(readFile("OLD"), "keep\r\n");
  TextFile empty = TextFile::openForWriting(systemFileSystem(), "OLD");
  ASSERT_TRUE(empty.close());
  EXPECT_EQ(readFile("OLD"), "");
}

TEST(TextFileTest, FailuresNameTheFileAndTheReason) {
  TempDir dir;
  ASSERT_EQ(::mkdir("D", 0755), 0);
  struct {
    const char* name;
    TextFile (*open)(FileSystem&, std::string_view);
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
    TextFile file = c.open(systemFileSystem(), c.name);
    file.readItem();
    file.writeLine("text");
    EXPECT_FALSE(file.close()) << c.message;
    EXPECT_EQ(file.error(), c.message);
  }
  EXPECT_EQ(listFolder("."), std::vector<std::string>{"D"});
}

TEST(TextFileTest, ReplacementCutOffLeavesTheOldFileWhole) {
  TempDir dir;
  std::string old = "old content\r\n";
  writeFile("DATA", old);
  {
    FileSizeLimit limit(100);
    TextFile file = TextFile::openForReplacing(systemFileSystem(), "DATA");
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
    TextFile file = TextFile::openForReplacing(systemFileSystem(), "DATA");
    file.writeLine("new");
  }
  EXPECT_EQ(readFile("DATA"), "old");
  EXPECT_EQ(listFolder("."), std::vector<std::string>{"DATA"});
}

TEST(TextFileTest, ReplacementKeepsModeAndWritesThroughLinks) {
  TempDir dir;
  ASSERT_EQ(::mkdir("real", 0755), 0);
  writeFile("real/DATA", "old");
  ASSERT_EQ(::chmod("real/DATA", 0640), 0);
  bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown("real/DATA", 1234, 5678), 0);
  }
  ASSERT_EQ(::symlink("real/DATA", "LINK"), 0);
  TextFile file = TextFile::openForReplacing(systemFileSystem(), "LINK");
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
  mode_t mask = ::umask(022);
  TextFile file = TextFile::openForReplacing(systemFileSystem(), "NEW");
  ASSERT_TRUE(file.close());
  ::umask(mask);
  struct stat st;
  ASSERT_EQ(::stat("NEW", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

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
  ASSERT_EQ(::symlink("bulletins", "e:"), 0);
  writeFile("bulletins/MONO01.BBS", "text");
  TextFile file =
      TextFile::openForWriting(systemFileSystem(), "e:\\MONO01.BBS");
  ASSERT_TRUE(file.close()) << file.error();
  EXPECT_EQ(readFile("bulletins/MONO01.BBS"), "");
}

}  // namespace
}  // namespace survey
