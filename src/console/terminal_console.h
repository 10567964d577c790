// The console of a real run: standard input and standard output.
#ifndef SURVEY_CONSOLE_TERMINAL_CONSOLE_H_
#define SURVEY_CONSOLE_TERMINAL_CONSOLE_H_

#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"

namespace survey {

// A console on file descriptors 0 and 1. The terminal stays in canonical
// mode: it echoes and edits the typed line itself.
//
// When standard output is a terminal, colours and clears are ANSI escape
// sequences; otherwise nothing but the plain text is written. When standard
// input is not a terminal, each reply read is written after its prompt,
// with an end of line, so that the output reads as the screen would.
//
// Output is gathered in a buffer and written in one piece before each line
// is read and when the console is finished.
class TerminalConsole : public Console {
 public:
  TerminalConsole(int inputFd, int outputFd);
  ~TerminalConsole() override;

  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  void clearScreen() override;
  void setColors(int foreground, int background) override;

  // Writes what is still buffered and, on a terminal, resets its attributes
  // (without clearing it), so that the shell after the run is not left in
  // the program's colours. Called once at the end of the run.
  void finish();

 protected:
  void write(std::string_view text) override;
  std::optional<std::string> readLine() override;
  bool echoesReplies() const override { return echoReplies_; }

 private:
  void flush();

  int inputFd_;
  int outputFd_;
  bool colorOutput_;
  bool echoReplies_;
  bool inputEnded_ = false;
  std::string output_;
  std::string input_;
  std::size_t inputPos_ = 0;
};

// The SGR parameters that select palette colour `color` (0 to 15) as the
// foreground, or as the background: "97" for bright white, "44" for a blue
// background.
std::string sgrForeground(int color);
std::string sgrBackground(int color);

// Makes SIGINT, SIGTERM and SIGHUP end the run the way its normal end does:
// a replacement file under way is abandoned, the terminal's attributes are
// reset when `outputFd` is a terminal, and the process then ends by the
// signal. SIGPIPE and SIGXFSZ are ignored, so that a write past a file size
// limit fails with an error the program reports.
void installSignalHandlers(int outputFd);

// The line written to standard error when memory runs out.
inline constexpr std::string_view kOutOfMemory = "survey-maint: out of memory";

// Ends the run when memory runs out, for std::set_new_handler: the
// replacement file under way is abandoned (the old file stays whole), the
// terminal's attributes are reset as at a terminating signal, kOutOfMemory
// is written to standard error as one line, and the process exits with
// status 1. Nothing here allocates.
[[noreturn]] void endRunOutOfMemory();

}  // namespace survey

#endif  // SURVEY_CONSOLE_TERMINAL_CONSOLE_H_
