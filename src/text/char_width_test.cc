#include "text/char_width.h"

#include <string>

#include "gtest/gtest.h"

namespace survey {
namespace {

// A text as it is written: a UTF-8 sequence is one character in UTF-8 and
// a letter a byte in an eight-bit set; escape sequences and control bytes
// take no column, CR starts the line again and a TAB goes to its stop.
TEST(CharWidthTest, TheColumnsOfAWrittenText) {
  const struct {
    std::string text;
    std::size_t utf8, eightBit;
  } kCases[] = {
      {"Choice > ", 9, 9}, {"\x1b[0;97;44mab\xc3\xa9", 3, 4},
      {"abc\rd", 1, 1},    {"\xe6\x97\xa5", 2, 3},
      {"e\xcc\x81", 1, 3}, {"M-^[\x9b", 5, 5},
      {"a\tb", 9, 9},      {"\x01\x7f", 0, 0},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(textColumns(c.text, Charset::kUtf8), c.utf8) << c.text;
    EXPECT_EQ(textColumns(c.text, Charset::kEightBit), c.eightBit) << c.text;
  }
}

}  // namespace
}  // namespace survey
