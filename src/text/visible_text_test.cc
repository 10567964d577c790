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
      // Bytes that are not part of a sequence: DOS letters, a cut C2, a
      // lone BF, an overlong form.
      {"\x81\x9b\xbf\xc2", "M-^AM-^[M-?M-B"},
      {"\xc0\xaf\xff", "M-@M-/M-^?"},
      // 0x89 and 0x8A hold a TAB and an LF in their low bits.
      {"\x89\x8a\xc2\x89", "M-^IM-^JM-^I"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(visibleText(c.stored, Charset::kUtf8), c.shown) << c.stored;
  }
}

// An eight-bit terminal reads 0x9B as ESC [ and its letters from 0xA0 up.
TEST(VisibleTextTest, EightBitShowsOnlyTheC1BytesOfItsCharset) {
  struct {
    std::string stored;
    const char* shown;
  } kCases[] = {
      {"Red\x9b"
       "31mALERT",
       "RedM-^[31mALERT"},
      {"\x90\x9d\x80\x9f", "M-^PM-^]M-^@M-^_"},  // CP437's É and ¥
      {"\x89", "M-^I"},
      {"\xa0\xe9\xff\xc3\xa9", "\xa0\xe9\xff\xc3\xa9"},
      {"\xc2\x9b\x1b", "\xc2M-^[^["},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(visibleText(c.stored, Charset::kEightBit), c.shown) << c.stored;
  }
}

// A console whose code page gives every byte a letter shows each as it is,
// and only the control bytes below 0x80 are made visible.
TEST(VisibleTextTest, ACodePageShowsEveryByteFrom0x80AsItsLetter) {
  EXPECT_EQ(visibleText("\x90\x9d\x9b\xa0\xff\x1b", Charset::kCodePage),
            "\x90\x9d\x9b\xa0\xff^[");
}

// A code page that maps some bytes to controls (code page 1252 maps 81,
// 8D, 8F, 90 and 9D to C1 controls) shows only those as controls; its
// letters in 0x80 to 0x9F (quotes, the euro sign) stay as they are.
TEST(VisibleTextTest, ACodePageShowsOnlyTheBytesItMapsToControls) {
  constexpr Charset kCp1252 = Charset::codePage([](unsigned char byte) {
    return byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 ||
           byte == 0x9D;
  });
  EXPECT_EQ(visibleText("\x93Pets\x94 \x80 caf\xe9 \x81\x8d\x8f\x90\x9d\x1b",
                        kCp1252),
            "\x93Pets\x94 \x80 caf\xe9 M-^AM-^MM-^OM-^PM-^]^[");
  EXPECT_TRUE(kCp1252.isControl(0x90));
  EXPECT_FALSE(kCp1252.isControl(0x91));
  EXPECT_FALSE(kCp1252.isControl(0x10));  // Below 0x80: never asked.
  EXPECT_NE(kCp1252, Charset::kCodePage);
  EXPECT_NE(kCp1252, Charset::kEightBit);
}

}  // namespace
}  // namespace survey
