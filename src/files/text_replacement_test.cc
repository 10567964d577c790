/*
 * Checks the bytes that a TextReplacement leaves in a file held in memory: zone padding, line
 * ends, and long content with its copy. Each test opens a replacement of OUT, writes through it
 * and closes it before looking at the content, because close flushes the last buffer and commits.
 */
#include "files/text_replacement.h"

#include <string>

#include "gtest/gtest.h"
#include "test_support.h"

namespace survey {
namespace {

// Takes a plain function pointer, so the lambdas passed in cannot capture. The fallback text tells
// an absent file from an empty one.
std::string written(void (*write)(TextReplacement&)) {
  MemoryFileSystem fs;
  TextReplacement file = TextReplacement::openForReplacing(fs, "OUT");
  write(file);
  EXPECT_TRUE(file.close().ok());
  return fs.content("OUT").value_or("<missing>");
}

TEST(TextReplacementTest, ZoneAdvanceReachesTheNextZone) {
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
    MemoryFileSystem fs;
    TextReplacement file = TextReplacement::openForReplacing(fs, "OUT");
    // Thirteen bytes take one blank, which leaves the column at 14, the start of the second zone;
    // "ab" then ends at 16 and needs 12 blanks.
    if (!c.before.empty()) file.writeZoned(c.before.substr(0, 13));
    file.writeZoned(c.item);
    ASSERT_TRUE(file.close().ok());
    std::string start = c.before.empty() ? "" : c.before.substr(0, 13) + " ";
    std::string expected = start + c.item + std::string(c.blanks, ' ');
    EXPECT_EQ(fs.content("OUT"), expected) << c.item;
  }
}

TEST(TextReplacementTest, LinesAndNumberLines) {
  EXPECT_EQ(written([](TextReplacement& f) { f.writeNumberLine(3); }),
            " 3 \r\n");
  EXPECT_EQ(written([](TextReplacement& f) { f.writeNumberLine(0); }),
            " 0 \r\n");
  EXPECT_EQ(written([](TextReplacement& f) { f.writeLine(""); }), "\r\n");
  std::string line = written([](TextReplacement& f) {
    f.writeZoned("None,");
    f.writeZoned("x,");
    f.writeLine("y");
  });
  EXPECT_EQ(line, "None," + std::string(9, ' ') + "x," + std::string(12, ' ') +
                      "y\r\n");
  EXPECT_EQ(line.size(), 29u + 2u);
}

// A content of many buffers' worth, with lines longer than the room kept
// at first, is written whole and in order, a buffer at a time, and the
// copy holds every byte of it.
TEST(TextReplacementTest, LongContentIsWrittenWhole) {
  MemoryFileSystem fs;
  KnownContent copy;
  TextReplacement file = TextReplacement::openForReplacing(fs, "OUT");
  file.keepCopy(copy);
  std::string expected;
  char fill = 'a';
  for (std::size_t length : {10, 5'000, 70'000, 0, 200'000, 3}) {
    std::string line(length, fill++);
    file.writeLine(line);
    expected += line + "\r\n";
  }
  ASSERT_TRUE(file.close().ok());
  EXPECT_EQ(fs.content("OUT"), expected);
  EXPECT_EQ(copy.bytes, expected);
  EXPECT_TRUE(copy.whole);
  // The buffer is flushed on reaching 65536 bytes: at 75014 with the third line, at 200004 with
  // the fifth, and in close with the last 7.
  EXPECT_EQ(fs.calls(MemoryFileSystem::Step::kWrite), 3);
}

}  // namespace
}  // namespace survey
