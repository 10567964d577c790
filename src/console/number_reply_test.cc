/*
 * Checks parseNumberReply and nearestWhole against tables of inputs, comparing floats exactly.
 * Well-formed replies must give a value even when they overflow to infinity or underflow to zero,
 * while malformed ones must give nullopt. Very long replies check that neither digit count nor
 * leading zeros mislead the parser.
 */
#include "console/number_reply.h"

#include <cmath>
#include <limits>

#include "gtest/gtest.h"

namespace survey {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(NumberReplyTest, AcceptedReplies) {
  struct {
    const char* reply;
    float value;
  } kCases[] = {
      {"1", 1.0f},
      {"1.5", 1.5f},
      {"  2  ", 2.0f},
      {"", 0.0f},
      {"   ", 0.0f},
      {"-1", -1.0f},
      {"+3", 3.0f},
      {".5", 0.5f},
      {"5.", 5.0f},
      {"2.0", 2.0f},
      {"1e1", 10.0f},
      {"1e+1", 10.0f},
      {"1E+1", 10.0f},
      {"25E-1", 2.5f},
      {"0.99999999", 1.0f},
      {"2.00000001", 2.0f},
      {"1e39", kInf},
      {"-1e39", -kInf},
      {"1e-60", 0.0f},
      {"007", 7.0f},
      {"1e999999999999999999999", kInf},
      {"1e-999999999999999999999", 0.0f},
      {"0.0000000000001e-300", 0.0f},
      {"+000007777000000000000000000000000000000000e300", kInf},
      {"7777e-3", 7.777f},
      {"0.0e999999", 0.0f},
  };
  for (const auto& c : kCases) {
    std::optional<float> value = parseNumberReply(c.reply);
    // Stops the test here on nullopt, since the next line dereferences the optional.
    ASSERT_TRUE(value.has_value()) << '"' << c.reply << '"';
    EXPECT_EQ(*value, c.value) << '"' << c.reply << '"';
  }
}

TEST(NumberReplyTest, RefusedReplies) {
  // Only spaces are trimmed, so a tab or a carriage return next to a digit is refused.
  const char* kCases[] = {"a",   "1O",    "nan", "inf", "infinity", "0x10",
                          "1 2", ".",     "-",   "+",   "1e",       "e5",
                          "1,5", "1.2.3", "--1", "\t1", "1\r"};
  for (const char* reply : kCases) {
    EXPECT_FALSE(parseNumberReply(reply).has_value()) << '"' << reply << '"';
  }
}

// Beyond a double too, the place of the first digit other than zero, with
// the exponent, tells whether the value is too large or too small.
TEST(NumberReplyTest, SizeBeyondADoubleFollowsTheDigitsAndTheExponent) {
  // 400 zeros pass a double's range of about 1e308. "7777", these zeros and "e-3" have order 404 -
  // 3 = 401, so infinity; "0.", the zeros and "1e3" have order 1 - 401 + 3 = -397, so zero.
  const std::string kZeros(400, '0');
  struct {
    std::string reply;
    float value;
  } kCases[] = {
      {"7777" + kZeros + "e-3", kInf},
      {"-7777" + kZeros + "e-3", -kInf},
      {"0." + kZeros + "1e3", 0.0f},
      {"0." + kZeros + "1e500", kInf},
      {kZeros + "1" + kZeros + "e-390", 1e10f},
      {"1" + kZeros + "e-750", 0.0f},
  };
  for (const auto& c : kCases) {
    std::optional<float> value = parseNumberReply(c.reply);
    ASSERT_TRUE(value.has_value()) << c.reply.substr(0, 20);
    EXPECT_EQ(*value, c.value) << c.reply.substr(0, 20);
  }
}

TEST(NumberReplyTest, LongReplyIsReadWithoutCrash) {
  std::string digits(3'000'000, '9');
  EXPECT_EQ(parseNumberReply(digits), kInf);
  // The nearest float to a long run of nines after the point is 1 itself.
  EXPECT_EQ(parseNumberReply("0." + digits), 1.0f);
}

TEST(NumberReplyTest, NearestWholeRoundsHalfwayUp) {
  struct {
    // 1.5f is held exactly in binary, so it is a true halfway case.
    float value;
    int whole;
  } kCases[] = {{1.4f, 1},  {1.6f, 2}, {2.4f, 2},
                {9.6f, 10}, {1.5f, 2}, {10.0f, 10}};
  for (const auto& c : kCases) {
    EXPECT_EQ(nearestWhole(c.value), c.whole) << c.value;
  }
}

}  // namespace
}  // namespace survey
