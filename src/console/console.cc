/*
 * Builds the screen operations on the primitives a concrete console supplies. Prompts go through
 * askText, which trims the typed line and echoes it where needed; askNumber and the notices are
 * built on it. An end of input travels up through them as nullopt or false.
 */
#include "console/console.h"

#include "console/number_reply.h"
#include "files/status.h"
#include "text/number_text.h"
#include "text/visible_text.h"

namespace survey {

void Console::printLine(std::string_view text) {
  write(text);
  write("\n");
}

void Console::printText(std::string_view text) { write(text); }

void Console::printNumber(unsigned n) { write(numberItem(n)); }

void Console::printNumberLine(unsigned n) {
  printNumber(n);
  write("\n");
}

void Console::printStoredLine(std::string_view text) {
  if (outputIsTerminal()) {
    write(visibleText(text, charset()));
  } else {
    write(text);
  }
  write("\n");
}

std::optional<std::string> Console::askText(std::string_view prompt) {
  write(prompt);
  std::optional<std::string> line = readLine();
  if (!line) return line;
  // One CR at most is taken off: "12\r\r" becomes "12\r".
  if (!line->empty() && line->back() == '\r') line->pop_back();
  if (repliesNeedEcho()) printStoredLine(*line);
  return line;
}

std::optional<float> Console::askNumber(std::string_view prompt) {
  for (;;) {
    std::optional<std::string> reply = askText(prompt);
    if (!reply) return std::nullopt;
    // This tests whether a number was parsed, not its value, so a reply of 0 is accepted.
    if (std::optional<float> value = parseNumberReply(*reply)) return value;
    printLine(kNotANumber);
  }
}

bool showFailure(Console& console, const Status& status) {
  return status.ok() || showNotice(console, status.message());
}

bool showNotice(Console& console, std::string_view message) {
  console.printStoredLine(message);
  return console.askText(kPressEnter).has_value();
}

bool showNotices(Console& console, std::span<const std::string> lines) {
  // The last line is left to showNotice, which prints it and waits for ENTER.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    console.printStoredLine(lines[i]);
  }
  return showNotice(console, lines.back());
}

}  // namespace survey
