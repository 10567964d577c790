/*
 * Turns unsigned numbers into blank-padded decimal text and back, with helpers for ASCII upper
 * case and for rounding a float to an int.
 */
#include "console/number_text.h"

#include <cmath>

namespace survey {

std::string numberText(unsigned n) { return " " + std::to_string(n); }

std::string numberItem(unsigned n) { return numberText(n) + " "; }

// Reading stops at the first non-digit: " 12 " gives 12, and text without a leading number gives
// 0.
unsigned numberValue(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  unsigned value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + static_cast<unsigned>(text[i] - '0');
  }
  return value;
}

std::string upperCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

int toIndex(float value) { return static_cast<int>(std::lround(value)); }

}  // namespace survey
