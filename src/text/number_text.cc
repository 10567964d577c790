/*
 * Converts between unsigned numbers and their decimal text without using the locale. The two
 * printing forms share one helper, and numberValue reads them back leniently, stopping at the
 * first byte that does not fit. wholeNumberIn is strict, refusing the whole text instead, and
 * snapshotIdIn narrows it further by length and by excluding zero.
 */
#include "text/number_text.h"

#include <charconv>

namespace survey {

namespace {

// The blank, the digits of `n` and, when `trailingBlank`, one more blank:
// formed in place, as these are made for every number shown.
std::string blankAndDigits(unsigned n, bool trailingBlank) {
  char text[16];
  text[0] = ' ';
  char* end = std::to_chars(text + 1, text + sizeof text - 1, n).ptr;
  if (trailingBlank) *end++ = ' ';
  return std::string(text, end);
}

}  // namespace

std::string numberText(unsigned n) { return blankAndDigits(n, false); }

std::string numberItem(unsigned n) { return blankAndDigits(n, true); }

unsigned numberValue(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  unsigned value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + static_cast<unsigned>(text[i] - '0');
  }
  return value;
}

std::optional<std::uint64_t> wholeNumberIn(std::string_view text,
                                           std::string_view around) {
  const std::size_t first = text.find_first_not_of(around);
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t last = text.find_last_not_of(around);
  std::uint64_t value = 0;
  for (char c : text.substr(first, last - first + 1)) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, since unsigned overflow would wrap silently. With value
    // 1844674407370955161, a digit 5 passes and gives 2^64-1, while a 6 lowers the limit to
    // 1844674407370955160 and is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<unsigned> snapshotIdIn(std::string_view text) {
  constexpr std::size_t kLongestId = 8;
  // Leading zeros count towards the length. Eight digits reach at most 99999999, so the cast below
  // loses nothing.
  if (text.size() > kLongestId) return std::nullopt;
  const std::optional<std::uint64_t> id = wholeNumberIn(text, "");
  if (!id || *id == 0) return std::nullopt;
  return static_cast<unsigned>(*id);
}

}  // namespace survey
