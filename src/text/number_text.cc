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

}  // namespace survey
