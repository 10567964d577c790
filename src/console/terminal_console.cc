#include "console/terminal_console.h"

#include <array>

namespace survey {
namespace {

// The text palette lists blue, green, cyan, red, magenta, brown and light
// grey in that order after black; ANSI lists red before blue. This maps a
// palette colour 0-7 to its ANSI colour number.
constexpr std::array<int, 8> kPaletteToAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

std::string sgrForeground(int color) {
  int ansi = kPaletteToAnsi[static_cast<std::size_t>(color & 7)];
  return std::to_string((color & 8 ? 90 : 30) + ansi);
}

std::string sgrBackground(int color) {
  int ansi = kPaletteToAnsi[static_cast<std::size_t>(color & 7)];
  return std::to_string((color & 8 ? 100 : 40) + ansi);
}

}  // namespace survey
