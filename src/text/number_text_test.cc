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

TEST(NumberTextTest, UpperCaseChangesOnlyLetters) {
  EXPECT_EQ(upperCase("y"), "Y");
  EXPECT_EQ(upperCase("yes"), "YES");
  EXPECT_EQ(upperCase(std::string("a\0z\xe9{", 5)),
            std::string("A\0Z\xe9{", 5));
}

TEST(NumberTextTest, ToIndexRoundsToNearest) {
  struct {
    float value;
    int index;
  } kCases[] = {{1.4f, 1},  {1.6f, 2}, {2.4f, 2},
                {9.6f, 10}, {1.5f, 2}, {10.0f, 10}};
  for (const auto& c : kCases) EXPECT_EQ(toIndex(c.value), c.index) << c.value;
}

}  // namespace
}  // namespace survey
