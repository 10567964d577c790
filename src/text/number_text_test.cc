/*
 * Table-driven tests of the number texts: each row holds an input and the expected result, and one
 * loop runs them all. The expectations do not stop the loop, so a failing row still lets the later
 * ones run, and the streamed input tells which row failed. Strict parsing is tested mostly at its
 * limits and on refused texts.
 */
#include "text/number_text.h"

#include <cstdint>
#include <optional>
#include <string>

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
    // Reading the printed form back must give the same number, which ties the leading blank to the
    // blanks numberValue skips.
    EXPECT_EQ(numberValue(numberText(c.n)), c.n) << c.n;
  }
}

// Digits alone, with only the bytes named around them, and no number past
// the largest one of 64 bits.
TEST(NumberTextTest, WholeNumberInAText) {
  // The twenty-digit rows ending in 615 and 616 sit on either side of the overflow check. The last
  // row is built with its length, so the NUL counts as a second byte and is refused like any other
  // non-digit.
  const struct {
    std::string text;
    std::string_view around;
    std::optional<std::uint64_t> value;
  } kCases[] = {
      {"0", "", 0},
      {"007", "", 7},
      {"18446744073709551615", "", UINT64_MAX},
      {"18446744073709551616", "", std::nullopt},
      {"99999999999999999999", "", std::nullopt},
      {"", "", std::nullopt},
      {" 3", "", std::nullopt},
      {"  3  ", " ", 3},
      {"\t3 ", " ", std::nullopt},
      {"\t3 ", " \t", 3},
      {"   ", " ", std::nullopt},
      {"3 4", " ", std::nullopt},
      {"-3", "", std::nullopt},
      {"+3", "", std::nullopt},
      {"3x", "", std::nullopt},
      {std::string("3\0", 2), "", std::nullopt},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(wholeNumberIn(c.text, c.around), c.value)
        << "'" << c.text << "' around '" << c.around << "'";
  }
}

// One to eight digits, not all zeros, and nothing else.
TEST(NumberTextTest, SnapshotIdInAText) {
  // "00000001" and "000000001" both spell 1, but the ninth digit alone gets the second refused.
  // "00000000" has an allowed length and fails only because its value is zero.
  const struct {
    std::string_view text;
    std::optional<unsigned> id;
  } kCases[] = {
      {"1", 1u},
      {"00000001", 1u},
      {"99999999", 99999999u},
      {"0", std::nullopt},
      {"00000000", std::nullopt},
      {"123456789", std::nullopt},
      {"000000001", std::nullopt},
      {"", std::nullopt},
      {" 1", std::nullopt},
      {"1.0", std::nullopt},
      {"-1", std::nullopt},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(snapshotIdIn(c.text), c.id) << "'" << c.text << "'";
  }
}

}  // namespace
}  // namespace survey
