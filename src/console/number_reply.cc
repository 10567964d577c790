#include "console/number_reply.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace survey {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

constexpr long kOrderLimit = 1'000'000'000;

// Checks the grammar of a trimmed reply without its sign. Sets `order` to
// the decimal order of its value: the value lies in [10^(order-1),
// 10^order), or `order` is 0 when every digit is zero. Orders far beyond
// any float are held at +-kOrderLimit.
bool isPlainDecimal(std::string_view s, long& order) {
  std::size_t i = 0;
  std::size_t intDigits = 0;
  std::size_t leadingZeros = 0;  // Zeros before the first other digit.
  bool seenNonZero = false;
  auto takeDigit = [&] {
    if (s[i] != '0') seenNonZero = true;
    if (!seenNonZero) ++leadingZeros;
    ++i;
  };
  while (i < s.size() && isDigit(s[i])) takeDigit(), ++intDigits;
  std::size_t fracDigits = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && isDigit(s[i])) takeDigit(), ++fracDigits;
  }
  if (intDigits + fracDigits == 0) return false;
  long exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool exponentNegative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      exponentNegative = s[i] == '-';
      ++i;
    }
    std::size_t expDigits = 0;
    for (; i < s.size() && isDigit(s[i]); ++i, ++expDigits) {
      exponent = std::min(kOrderLimit, exponent * 10 + (s[i] - '0'));
    }
    if (expDigits == 0) return false;
    if (exponentNegative) exponent = -exponent;
  }
  // The first significant digit stands intDigits - leadingZeros places
  // before the point (a negative count: after it).
  long digitsBeforePoint =
      static_cast<long>(std::min<std::size_t>(intDigits, kOrderLimit)) -
      static_cast<long>(std::min<std::size_t>(leadingZeros, kOrderLimit));
  order = seenNonZero ? std::clamp(digitsBeforePoint + exponent, -kOrderLimit,
                                   kOrderLimit)
                      : 0;
  return i == s.size();
}

}  // namespace

std::optional<float> parseNumberReply(std::string_view reply) {
  std::size_t first = reply.find_first_not_of(' ');
  if (first == std::string_view::npos) return 0.0f;
  std::size_t last = reply.find_last_not_of(' ');
  std::string_view s = reply.substr(first, last - first + 1);

  bool negative = false;
  if (s.front() == '+' || s.front() == '-') {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  long order = 0;
  if (!isPlainDecimal(s, order)) return std::nullopt;

  float value = 0.0f;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value,
                                   std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // Too large or too small for a float: the decimal order tells which.
    value = order <= 0 ? 0.0f : std::numeric_limits<float>::infinity();
  } else if (ec != std::errc() || ptr != s.data() + s.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

int nearestWhole(float value) { return static_cast<int>(std::lround(value)); }

}  // namespace survey
