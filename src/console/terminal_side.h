// The system's side of TerminalConsole: each system's file supplies one.
#ifndef SURVEY_CONSOLE_TERMINAL_SIDE_H_
#define SURVEY_CONSOLE_TERMINAL_SIDE_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace survey {

// What TerminalConsole asks of the system; each operation has the contract
// of the TerminalConsole operation of the same name.
class TerminalSide {
 public:
  virtual ~TerminalSide() = default;

  virtual void clearScreen() = 0;
  virtual void setColors(int foreground, int background) = 0;
  virtual void write(std::string_view text) = 0;
  virtual std::optional<std::string> readLine() = 0;
  virtual bool repliesNeedEcho() const = 0;
  virtual bool outputIsTerminal() const = 0;
  virtual void finish() = 0;
};

// Makes the system's side of a console on the streams numbered `input`
// and `output` (0 and 1 are the standard input and output).
std::unique_ptr<TerminalSide> makeTerminalSide(int input, int output);

}  // namespace survey

#endif  // SURVEY_CONSOLE_TERMINAL_SIDE_H_
