// How the Windows console's code page decides which bytes are shown as
// controls.
#include <string>

#include "gtest/gtest.h"
#include "platform/windows/console_code_page.h"

namespace survey {
namespace {

constexpr bool isCp1252Control(unsigned char byte) {
  return byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 ||
         byte == 0x9D;
}

// Only the bytes that a code page maps to controls are controls: none in
// code page 437, five in 1252, all of 0x80 to 0x9F in ISO 8859-1.
TEST(ConsoleCodePageTest, OnlyTheBytesACodePageMapsToControlsAreControls) {
  EXPECT_EQ(charsetOf(65001), Charset::kUtf8);
  EXPECT_EQ(charsetOf(437), Charset::kCodePage);
  EXPECT_EQ(charsetOf(28591), Charset::kEightBit);
  const Charset cp1252 = charsetOf(1252);
  EXPECT_EQ(cp1252, Charset::codePage(isCp1252Control));
  // As the line reads under code page 1252.
  EXPECT_EQ(visibleText("\x93Pets\x94 \x80 caf\xe9\x81\x9d", cp1252),
            "\x93Pets\x94 \x80 caf\xe9M-^AM-^]");
}

}  // namespace
}  // namespace survey
