#include "console/terminal_console.h"

#include <optional>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace survey {
namespace {

// The input handed out a line at a time, however its bytes come in pieces.
TEST(InputLinesTest, LinesAcrossReadsAndAtTheEnd) {
  struct {
    std::vector<std::string> reads;
    std::vector<std::string> lines;
  } kCases[] = {
      {{}, {}},
      {{"1\n3\n2\n"}, {"1", "3", "2"}},
      {{"1", "\n3", "\n", "2"}, {"1", "3", "2"}},
      {{"\n\n"}, {"", ""}},
      {{"no end"}, {"no end"}},
      {{"a\r\n", "b\r"}, {"a\r", "b\r"}},
      {{std::string(10000, 'x') + "\n"}, {std::string(10000, 'x')}},
  };
  for (const auto& c : kCases) {
    InputLines input;
    std::size_t next = 0;
    auto readMore = [&](std::string& bytes) {
      if (next == c.reads.size()) return false;
      bytes += c.reads[next++];
      return true;
    };
    std::vector<std::string> lines;
    while (std::optional<std::string> line = input.next(readMore)) {
      lines.push_back(*line);
    }
    EXPECT_EQ(lines, c.lines) << c.reads.size();
    EXPECT_TRUE(input.ended);
    EXPECT_FALSE(input.next(readMore).has_value());
  }
}

}  // namespace
}  // namespace survey
