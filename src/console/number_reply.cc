#include "console/number_reply.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace survey {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Checks the grammar of a trimmed reply without its sign. Sets
// `exponentNegative` when an exponent with a minus sign is present.
bool isPlainDecimal(std::string_view s, bool& exponentNegative) {
  std::size_t i = 0;
  std::size_t intDigits = 0;
  while (i < s.size() && isDigit(s[i])) ++i, ++intDigits;
  std::size_t fracDigits = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && isDigit(s[i])) ++i, ++fracDigits;
  }
  if (intDigits + fracDigits == 0) return false;
  exponentNegative = false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      exponentNegative = s[i] == '-';
      ++i;
    }
    std::size_t expDigits = 0;
    while (i < s.size() && isDigit(s[i])) ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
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
  bool exponentNegative = false;
  if (!isPlainDecimal(s, exponentNegative)) return std::nullopt;

  float value = 0.0f;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value,
                                   std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // Too large or too small for a float. A double tells which, and when
    // even a double cannot hold it, the exponent's sign does.
    double wide = 0.0;
    auto wideResult = std::from_chars(s.data(), s.data() + s.size(), wide,
                                      std::chars_format::general);
    bool tiny =
        wideResult.ec == std::errc() ? std::fabs(wide) < 1.0 : exponentNegative;
    value = tiny ? 0.0f : std::numeric_limits<float>::infinity();
  } else if (ec != std::errc() || ptr != s.data() + s.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

}  // namespace survey
