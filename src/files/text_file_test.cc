/*
 * Checks TextFile on an in-memory file system: how bytes split into items, how print zones are
 * padded, how failures are worded and how few reads are made. Output goes through
 * openForReplacing, so it appears under its name only once close has flushed the buffer and
 * committed it; the output tests therefore close first and compare the stored bytes afterwards.
 * Reading tests put the bytes in with addFile, and two of them count read calls to show when a
 * block was fetched.
 */
#include "files/text_file.h"

#include <vector>

#include "gtest/gtest.h"
#include "test_support.h"

namespace survey {
namespace {

// Takes a plain function pointer, so a lambda passed in cannot capture; whatever it writes must be
// spelled out inside it.
std::string written(void (*write)(TextFile&)) {
  MemoryFileSystem fs;
  TextFile file = TextFile::openForReplacing(fs, "OUT");
  write(file);
  EXPECT_TRUE(file.close().ok());
  // An absent file becomes a text that no case expects, so the comparison fails readably instead
  // of an empty optional being used.
  return fs.content("OUT").value_or("<missing>");
}

TEST(TextFileTest, ZoneAdvanceReachesTheNextZone) {
  struct {
    std::string before;  // Already on the line.
    std::string item;
    // The padding is 14 less the column modulo 14, so an item that exactly fills its zone gets a
    // whole zone more, not none: 14 characters give 14 - 0 = 14, and 20 give 14 - 6 = 8. An item
    // of 29 that starts at column 14 reaches 43 and gives 14 - 1 = 13.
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
    MemoryFileSystem fs;
    TextFile file = TextFile::openForReplacing(fs, "OUT");
    // One character is held back because writeZoned adds at least one blank: 13 + 1 puts the item
    // at column 14, while all 14 would be padded to 28.
    if (!c.before.empty()) file.writeZoned(c.before.substr(0, 13));
    file.writeZoned(c.item);
    ASSERT_TRUE(file.close().ok());
    std::string start = c.before.empty() ? "" : c.before.substr(0, 13) + " ";
    std::string expected = start + c.item + std::string(c.blanks, ' ');
    EXPECT_EQ(fs.content("OUT"), expected) << c.item;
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
  // "None," takes 5 columns and 9 blanks, "x," goes on from 14 to 16 and takes 12 more, so "y"
  // lands at column 28 and the line is 29 bytes before its CR LF.
  EXPECT_EQ(line, "None," + std::string(9, ' ') + "x," + std::string(12, ' ') +
                      "y\r\n");
  EXPECT_EQ(line.size(), 29u + 2u);
}

TEST(TextFileTest, ItemReading) {
  struct {
    const char* name;
    // A std::string, so that the NUL case can give its length of 7; built from the bare literal it
    // would end at the first NUL.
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
    MemoryFileSystem fs;
    fs.addFile("IN", c.content);
    TextFile file = TextFile::openForReading(fs, "IN");
    for (const std::string& item : c.items) {
      // Asked before the last item too: in "a, \r\n" a blank and a line end still follow the
      // comma, and they make one more, empty item.
      EXPECT_FALSE(file.atEnd()) << c.name;
      EXPECT_EQ(file.readItem(), item) << c.name;
    }
    EXPECT_TRUE(file.atEnd()) << c.name;
    // Reading past the end is no failure and looks just like an empty item, so a caller needs
    // atEnd to tell the two apart.
    EXPECT_EQ(file.readItem(), "") << c.name;
    EXPECT_TRUE(file.close().ok()) << c.name;
  }
}

TEST(TextFileTest, OnlyBlankLeftLooksPastBlanksAndLineEnds) {
  MemoryFileSystem fs;
  fs.addFile("IN", "a\r\n  \r\n\n \r");
  TextFile file = TextFile::openForReading(fs, "IN");
  EXPECT_FALSE(file.onlyBlankLeft());
  EXPECT_EQ(file.readItem(), "a");
  // The look ahead uses its own offset and takes nothing, so the seven blanks and line ends are
  // still unread and atEnd stays false.
  EXPECT_TRUE(file.onlyBlankLeft());
  EXPECT_FALSE(file.atEnd());
}

TEST(TextFileTest, ItemsLongerThanTheReadBuffer) {
  MemoryFileSystem fs;
  std::string big(200'000, 'q');
  // At 500,004 bytes the file is under the 1 MiB limit and comes in with one read; the long items
  // exercise the search for an item's end beyond its first 64 bytes.
  fs.addFile("IN", big + "," + big + "\r\n" + std::string(100'000, ' ') + "z");
  TextFile file = TextFile::openForReading(fs, "IN");
  EXPECT_EQ(file.readItem(), big);
  EXPECT_EQ(file.readItem(), big);
  EXPECT_FALSE(file.onlyBlankLeft());
  EXPECT_EQ(file.readItem(), "z");
  EXPECT_TRUE(file.atEnd());
}

// A file of more than 1 MiB is read 64 KiB at a time: a NUL byte before a
// CR LF that a read splits, a NUL byte as the last byte of a read, and a
// long last item that ends at the end of the file.
TEST(TextFileTest, ItemsAcrossReadBoundaries) {
  MemoryFileSystem fs;
  std::string first(65'535, 'a');
  first[65'534] = '\0';
  // This item starts at byte 65,537, after the CR at 65,535 and the LF at 65,536, so its NUL is
  // byte 131,071, the last of the second block.
  std::string last = std::string(65'534, 'b') + '\0' + "b";
  // Brings the file to 1,231,077 bytes; below 1,048,576 it would be read whole and no read would
  // split anything.
  std::string more(1'100'000, 'c');
  fs.addFile("IN", first + "\r\n" + last + "," + more + "   ");
  TextFile file = TextFile::openForReading(fs, "IN");
  EXPECT_EQ(file.readItem(), first);
  EXPECT_EQ(file.readItem(), last);
  // The LF after the first item needs the second read, and the "b" and comma after the NUL need
  // the third.
  EXPECT_EQ(fs.calls(MemoryFileSystem::Step::kRead), 3);
  EXPECT_EQ(file.readItem(), more);
  EXPECT_TRUE(file.atEnd());
  EXPECT_TRUE(file.close().ok());
}

// A small file is read whole with one read; a large one only as far as
// the items taken from it.
TEST(TextFileTest, ReadsTakeOnlyWhatTheItemsNeed) {
  struct {
    std::size_t records;
    int reads;  // To take ten records' items.
  } kCases[] = {{10, 1}, {2'000, 1}, {200'000, 1}};
  // The sizes are 70, 14,000 and 1,400,000 bytes. Only the last is over the limit, and its first
  // 64 KiB block already holds the 30 items.
  for (const auto& c : kCases) {
    MemoryFileSystem fs;
    std::string content;
    for (std::size_t n = 0; n < c.records; ++n) content += "d,m,c\r\n";
    fs.addFile("IN", content);
    TextFile file = TextFile::openForReading(fs, "IN");
    for (int item = 0; item < 30; ++item) EXPECT_EQ(file.readItem().size(), 1u);
    EXPECT_EQ(fs.calls(MemoryFileSystem::Step::kRead), c.reads) << c.records;
  }
}

TEST(TextFileTest, AppendingCreatesOrKeepsAndWritingEmpties) {
  MemoryFileSystem fs;
  ASSERT_TRUE(ensureFileExists(fs, "NEW").ok());
  EXPECT_EQ(fs.content("NEW"), "");
  fs.addFile("OLD", "keep\r\n");
  ASSERT_TRUE(ensureFileExists(fs, "OLD").ok());
  EXPECT_EQ(fs.content("OLD"), "keep\r\n");
  // Opening alone cuts the file to nothing; close only reports whether that worked.
  TextFile empty = TextFile::openForWriting(fs, "OLD");
  ASSERT_TRUE(empty.close().ok());
  EXPECT_EQ(fs.content("OLD"), "");
}

TEST(TextFileTest, FailuresNameTheFileAndTheReason) {
  MemoryFileSystem fs;
  fs.addFolder("D");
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
    TextFile file = c.open(fs, c.name);
    // The open has already failed, so this read and the write after it must do nothing and leave
    // the first message in place.
    file.readItem();
    file.writeLine("text");
    Status status = file.close();
    EXPECT_FALSE(status.ok()) << c.message;
    EXPECT_EQ(status.message(), c.message);
  }
  // The refused opens must leave no new file and no temporary behind.
  EXPECT_EQ(fs.names(), std::vector<std::string>{"D"});
}

// The line of a failure keeps the code of the failure under it.
TEST(TextFileTest, FailureKeepsItsCode) {
  MemoryFileSystem fs;
  fs.addFolder("D");
  EXPECT_EQ(TextFile::openForReading(fs, "MISSING").close().code(),
            StatusCode::kNotFound);
  EXPECT_EQ(TextFile::openForWriting(fs, "D").close().code(),
            StatusCode::kNotRegularFile);
  fs.failStep(MemoryFileSystem::Step::kWrite, "No space left on device");
  TextFile file = TextFile::openForReplacing(fs, "NEW");
  // These three bytes stay in the buffer, so the failing write is first reached when close flushes
  // it.
  file.writeLine("x");
  Status status = file.close();
  EXPECT_EQ(status.message(), "Cannot write NEW: No space left on device");
  EXPECT_EQ(status.code(), StatusCode::kNoSpace);
}

}  // namespace
}  // namespace survey
