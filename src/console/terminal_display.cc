/*
 * Turns environment values passed in as C strings into display settings and a width, keeping no
 * state, so each result depends on the arguments alone.
 */
#include "console/terminal_display.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include "text/number_text.h"

namespace survey {
namespace {

bool endsWith(std::string_view text, std::string_view end) {
  // The size test must come first: for a shorter text the subtraction would wrap and substr would
  // throw.
  return text.size() >= end.size() &&
         text.substr(text.size() - end.size()) == end;
}

// Drops every hyphen and lowers ASCII letters only, independent of the locale, so "UTF-8" folds to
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
  // A string_view must not be built from a null pointer, so an unset TERM becomes an empty name.
  const std::string_view name = term == nullptr ? "" : term;
  display.escapes = !name.empty() && name != "dumb";
  // A "vt" name containing "color", such as "vt100-color", escapes the family rule but not the
  // suffix tests.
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
  constexpr std::uint64_t kWidest = 9999;
  if (columns == nullptr) return 0;
  const std::optional<std::uint64_t> value = wholeNumberIn(columns, "");
  // Testing the range before the cast keeps a huge value from being narrowed; 10000 gives 0.
  return value && *value <= kWidest ? static_cast<int>(*value) : 0;
}

}  // namespace survey
