#include "text/visible_text.h"

#include <string>

#include "gtest/gtest.h"

namespace survey {
namespace {

TEST(VisibleTextTest, ControlBytesShownAsCatDoes) {
  struct {
    std::string stored;
    const char* shown;
  } kCases[] = {
      {"Cats and dogs", "Cats and dogs"},
      {"\x1b[?7l\x1b[?1049h", "^[[?7l^[[?1049h"},
      {std::string("a\0b", 3), "a^@b"},
      {"\x01\x1f\x7f", "^A^_^?"},
      {"one\rtwo", "one^Mtwo"},
      {"tab\there", "tab\there"},
      {"\xc2\x9b"
       "2J",
       "M-^[2J"},
      {"\xc2\x80\xc2\x9f", "M-^@M-^_"},
      {"\xc2\xbf \xc3\xa9 \xe6\x97\xa5", "\xc2\xbf \xc3\xa9 \xe6\x97\xa5"},
      {"\x81\x9b\xbf\xc2", "\x81\x9b\xbf\xc2"},  // DOS letters, a cut C2
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(visibleText(c.stored), c.shown) << c.stored;
  }
}

}  // namespace
}  // namespace survey
