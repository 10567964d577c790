#include "console/terminal_console.h"

#include <array>

#include "console/terminal_side.h"

namespace survey {
namespace {

// The text palette lists blue, green, cyan, red, magenta, brown and light
// grey in that order after black; ANSI lists red before blue. This maps a
// palette colour 0-7 to its ANSI colour number.
constexpr std::array<int, 8> kPaletteToAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

// 0 and 1 are the standard input and output on every system.
TerminalConsole::TerminalConsole() : TerminalConsole(0, 1) {}

TerminalConsole::TerminalConsole(int input, int output)
    : side_(makeTerminalSide(input, output)) {}

TerminalConsole::~TerminalConsole() = default;

void TerminalConsole::clearScreen() { side_->clearScreen(); }

void TerminalConsole::setColors(int foreground, int background) {
  side_->setColors(foreground, background);
}

void TerminalConsole::finish() { side_->finish(); }

void TerminalConsole::write(std::string_view text) { side_->write(text); }

std::optional<std::string> TerminalConsole::readLine() {
  return side_->readLine();
}

bool TerminalConsole::repliesNeedEcho() const {
  return side_->repliesNeedEcho();
}

bool TerminalConsole::outputIsTerminal() const {
  return side_->outputIsTerminal();
}

std::optional<std::string> InputLines::take(std::size_t end) {
  if (end == std::string::npos && pos == bytes.size()) return std::nullopt;
  if (end == std::string::npos) end = bytes.size();
  std::string line = bytes.substr(pos, end - pos);
  pos = end < bytes.size() ? end + 1 : end;
  return line;
}

std::string sgrForeground(int color) {
  int ansi = kPaletteToAnsi[static_cast<std::size_t>(color & 7)];
  return std::to_string((color & 8 ? 90 : 30) + ansi);
}

std::string sgrBackground(int color) {
  int ansi = kPaletteToAnsi[static_cast<std::size_t>(color & 7)];
  return std::to_string((color & 8 ? 100 : 40) + ansi);
}

std::string colorSequence(int foreground, int background) {
  return "\x1b[0;" + sgrForeground(foreground) + ';' +
         sgrBackground(background) + 'm';
}

}  // namespace survey
