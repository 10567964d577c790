/*
 * Turns environment values, passed in as C strings, into display settings and a column count that
 * depend on the arguments alone.
 */
#include "console/terminal_display.h"

#include <string_view>

namespace survey {
namespace {

bool endsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() &&
         text.substr(text.size() - end.size()) == end;
}

// Drops hyphens wherever they stand and folds only A to Z, whatever the locale, so "UTF-8" becomes
// "utf8".
bool namesUtf8(std::string_view codeset) {
  std::string folded;
  for (char c : codeset) {
    if (c == '-') continue;
    folded += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return folded == "utf8";
}

}  // namespace

TerminalDisplay terminalDisplayFor(const char* term, const char* noColor,
                                   const char* codeset) {
  TerminalDisplay display;
  const std::string_view name = term == nullptr ? "" : term;
  display.escapes = !name.empty() && name != "dumb";
  // A VT name containing "color" keeps its colours unless a monochrome suffix ends it.
  const bool monochrome = (name.substr(0, 2) == "vt" &&
                           name.find("color") == std::string_view::npos) ||
                          endsWith(name, "-m") || endsWith(name, "-mono");
  const bool noColorSet = noColor != nullptr && *noColor != '\0';
  display.colours = display.escapes && !monochrome && !noColorSet;
  display.charset = codeset != nullptr && namesUtf8(codeset)
                        ? Charset::kUtf8
                        : Charset::kEightBit;
  return display;
}

int columnsNamed(const char* columns) {
  if (columns == nullptr || *columns == '\0') return 0;
  int value = 0;
  for (const char* c = columns; *c != '\0'; ++c) {
    // Checked before multiplying, so value cannot overflow: 999 may take another 9, but 1000
    // refuses a fifth digit. Leading zeros pass: "0080" gives 80.
    if (*c < '0' || *c > '9' || value > 999) return 0;
    value = value * 10 + (*c - '0');
  }
  return value;
}

}  // namespace survey
