#include "files/text_reader.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "test_support.h"

namespace survey {
namespace {

TEST(TextReaderTest, ItemReading) {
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
    MemoryFileSystem fs;
    fs.addFile("IN", c.content);
    TextReader file = TextReader::openForReading(fs, "IN");
    for (const std::string& item : c.items) {
      EXPECT_FALSE(file.atEnd()) << c.name;
      EXPECT_EQ(file.readItem(), item) << c.name;
    }
    EXPECT_TRUE(file.atEnd()) << c.name;
    EXPECT_EQ(file.readItem(), "") << c.name;
    EXPECT_TRUE(file.close().ok()) << c.name;
  }
}

TEST(TextReaderTest, OnlyBlankLeftLooksPastBlanksAndLineEnds) {
  MemoryFileSystem fs;
  fs.addFile("IN", "a\r\n  \r\n\n \r");
  TextReader file = TextReader::openForReading(fs, "IN");
  EXPECT_FALSE(file.onlyBlankLeft());
  EXPECT_EQ(file.readItem(), "a");
  EXPECT_TRUE(file.onlyBlankLeft());
  EXPECT_FALSE(file.atEnd());
}

TEST(TextReaderTest, ItemsLongerThanTheReadBuffer) {
  MemoryFileSystem fs;
  std::string big(200'000, 'q');
  fs.addFile("IN", big + "," + big + "\r\n" + std::string(100'000, ' ') + "z");
  TextReader file = TextReader::openForReading(fs, "IN");
  EXPECT_EQ(file.readItem(), big);
  EXPECT_EQ(file.readItem(), big);
  EXPECT_FALSE(file.onlyBlankLeft());
  EXPECT_EQ(file.readItem(), "z");
  EXPECT_TRUE(file.atEnd());
}

// A file of more than 1 MiB is read 64 KiB at a time: a NUL byte before a
// CR LF that a read splits, a NUL byte as the last byte of a read, and a
// long last item that ends at the end of the file.
TEST(TextReaderTest, ItemsAcrossReadBoundaries) {
  MemoryFileSystem fs;
  std::string first(65'535, 'a');
  first[65'534] = '\0';
  std::string last = std::string(65'534, 'b') + '\0' + "b";
  std::string more(1'100'000, 'c');
  fs.addFile("IN", first + "\r\n" + last + "," + more + "   ");
  TextReader file = TextReader::openForReading(fs, "IN");
  EXPECT_EQ(file.readItem(), first);
  EXPECT_EQ(file.readItem(), last);
  EXPECT_EQ(fs.calls(MemoryFileSystem::Step::kRead), 3);
  EXPECT_EQ(file.readItem(), more);
  EXPECT_TRUE(file.atEnd());
  EXPECT_TRUE(file.close().ok());
}

// A small file is read whole with one read; a large one only as far as
// the items taken from it.
TEST(TextReaderTest, ReadsTakeOnlyWhatTheItemsNeed) {
  struct {
    std::size_t records;
    int reads;  // To take ten records' items.
  } kCases[] = {{10, 1}, {2'000, 1}, {200'000, 1}};
  for (const auto& c : kCases) {
    MemoryFileSystem fs;
    std::string content;
    for (std::size_t n = 0; n < c.records; ++n) content += "d,m,c\r\n";
    fs.addFile("IN", content);
    TextReader file = TextReader::openForReading(fs, "IN");
    for (int item = 0; item < 30; ++item) EXPECT_EQ(file.readItem().size(), 1u);
    EXPECT_EQ(fs.calls(MemoryFileSystem::Step::kRead), c.reads) << c.records;
  }
}

}  // namespace
}  // namespace survey
