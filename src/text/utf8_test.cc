/*
 * Sets valid sequences of two to four bytes beside the forms that must give 0, with starts inside
 * a text and at its end.
 */
#include "text/utf8.h"

#include <string>

#include "gtest/gtest.h"

namespace survey {
namespace {

TEST(Utf8Test, LengthOfTheSequenceAtAByte) {
  struct {
    std::string text;
    std::size_t at;
    std::size_t length;
  } kCases[] = {
      {"a", 0, 0},
      {"\xc2\xbf", 0, 2},
      {"\xc3\xbf", 0, 2},
      {"\xef\xbf\xa1", 0, 3},
      {"\xf0\x9f\x98\x80", 0, 4},
      {"\xbf", 0, 0},
      {"\xc2", 0, 0},
      {"\xe6\x97", 0, 0},
      {"\xc0\xaf", 0, 0},
      {"\xe0\x80\xaf", 0, 0},
      {"\xed\xa0\x80", 0, 0},
      {"\xf4\x90\x80\x80", 0, 0},
      {"x\xc2\xbf", 1, 2},
      {"x", 1, 0},
  };
  // ED A0 80 would be U+D800, the first surrogate, and F4 90 80 80 would be U+110000, one past the
  // limit.
  for (const auto& c : kCases) {
    EXPECT_EQ(utf8SequenceLength(c.text, c.at), c.length)
        << testing::PrintToString(c.text) << " at " << c.at;
  }
}

}  // namespace
}  // namespace survey
