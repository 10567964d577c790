/*
 * Puts zero and numbers of one to three digits through both printed forms, then reads the number
 * text back, so that writer and reader are held to agree.
 */
#include "text/number_text.h"

#include "gtest/gtest.h"

namespace survey {
namespace {

TEST(NumberTextTest, ItemAndTextForms) {
  struct {
    unsigned n;
    const char* text;
    const char* item;
  } kCases[] = {{0, " 0", " 0 "},
                {3, " 3", " 3 "},
                {10, " 10", " 10 "},
                {200, " 200", " 200 "}};
  for (const auto& c : kCases) {
    EXPECT_EQ(numberText(c.n), c.text) << c.n;
    EXPECT_EQ(numberItem(c.n), c.item) << c.n;
    EXPECT_EQ(numberValue(numberText(c.n)), c.n) << c.n;
  }
}

}  // namespace
}  // namespace survey
