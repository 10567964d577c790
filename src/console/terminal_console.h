// The console of a real run: standard input and standard output.
#ifndef SURVEY_CONSOLE_TERMINAL_CONSOLE_H_
#define SURVEY_CONSOLE_TERMINAL_CONSOLE_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/line_editor.h"
#include "console/terminal_display.h"

namespace survey {

class TerminalSide;

// The input of a console: bytes read in pieces and handed out a line at a
// time.
struct InputLines {
  std::string bytes;    // Read and not all taken yet.
  std::size_t pos = 0;  // The first byte not taken.
  bool ended = false;   // The input has ended: no more bytes come.

  // Returns the next line: the bytes before the next LF, which is taken
  // too, or, once the input has ended, the bytes after the last LF;
  // nullopt once the input has ended and every byte has been taken.
  // `readMore` appends the next bytes of the input to the string it is
  // given, and returns false, leaving it as it was, at the end of input.
  // A long line is searched for its end only in the bytes each read adds,
  // and the bytes taken are let go before each read.
  template <typename ReadMore>
  std::optional<std::string> next(ReadMore&& readMore) {
    std::size_t searched = pos;  // No line end before this position.
    for (;;) {
      std::size_t end = bytes.find('\n', searched);
      if (end != std::string::npos || ended) return take(end);
      bytes.erase(0, pos);
      pos = 0;
      searched = bytes.size();
      if (!readMore(bytes)) ended = true;
    }
  }

 private:
  // The line that ends at `end` (npos: at the end of input), if any.
  std::optional<std::string> take(std::size_t end);
};

// A console on the process's standard input and output (or, for tests, on
// two other streams of the system).
//
// When the output is a terminal, colours and clears are escape sequences,
// stored texts show their control bytes visibly in the terminal's
// character set (printStoredLine), and the terminal is left as it was
// found at every end of the run: its attributes reset and its cursor shown
// (after a fresh line when the input ended), and its modes restored. What
// the terminal's display allows (TerminalDisplay) bounds this: a terminal
// that takes no escape sequence gets none, and replies typed in its own
// line mode; one without colours gets the clears and the line editor, and
// no colour. A clear with nothing shown since the last one is not sent
// again. Otherwise nothing but the plain text is written, stored texts byte
// for byte. When the input is not a terminal,
// each reply read is written after its prompt, with an end of line, so
// that the output reads as the screen would.
//
// When both are a terminal that takes escape sequences, each reply is typed
// with the keys of a line editor (see console/line_editor.h), the terminal
// in raw mode only while the reply is typed, the reply no taller than the
// window. The run may then be suspended: it resumes with the
// current screen shown again, with the reply typed so far.
//
// Output is gathered in a buffer and written in one piece before each line
// is read and when the console is finished.
class TerminalConsole : public Console {
 public:
  // A console on the standard input and the standard output.
  TerminalConsole();
  // A console on the streams numbered `input` and `output` (file
  // descriptors on POSIX systems).
  TerminalConsole(int input, int output);
  // A console on `side` (the tests' own, for one).
  explicit TerminalConsole(std::unique_ptr<TerminalSide> side);
  ~TerminalConsole() override;

  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  void clearScreen() override;
  void setColors(int foreground, int background) override;

  // Writes what is still buffered and, on a terminal, ends the run's use of
  // it (restoreTerminalAtExit), without clearing it, so that the shell
  // after the run finds it as it was. Called once at the end of the run.
  void finish();

 protected:
  void write(std::string_view text) override;
  std::optional<std::string> readLine() override;
  bool repliesNeedEcho() const override;
  bool outputIsTerminal() const override;
  Charset charset() const override;

 private:
  void flush();
  void flushLines();
  // Records `text` written to a terminal: in the screen, and in the line
  // it leaves open; recordScreen only in the screen.
  void record(std::string_view text);
  void recordScreen(std::string_view text);
  std::optional<std::string> readPlainLine();
  std::optional<std::string> readEditedLine();
  void showAgainIfDue();
  // The columns of the prompt the reply is typed after.
  std::size_t promptColumns() const;
  // Writes what the line editor gave, and tells the side where the cursor
  // stands in the reply.
  void writeReply(std::string_view out);

  std::unique_ptr<TerminalSide> side_;  // In the file of each system.
  // Asked once: it does not change within the run, and every piece of
  // output asks it.
  bool terminalOutput_;      // The output is a terminal.
  TerminalDisplay display_;  // What it shows besides plain text.
  bool editing_;             // Replies are typed with the line editor.
  std::string output_;       // Not written yet.
  InputLines input_;

  // The screen as it stands on a terminal, to be shown again after a stop
  // or a resize.
  std::string colors_;      // The colours last set.
  bool cleared_ = false;    // Cleared since the run began.
  std::string screen_;      // The output since the last clear.
  std::string lastLine_;    // The text since the last line end.
  bool typing_ = false;     // A reply is being typed.
  bool redrawDue_ = false;  // The screen was shown again while typing.
  LineEditor editor_;
};

// The SGR parameters that select palette colour `color` (0 to 15) as the
// foreground, or as the background: "97" for bright white, "44" for a blue
// background.
std::string sgrForeground(int color);
std::string sgrBackground(int color);

// The escape sequences of a terminal, the same on every system: reset the
// attributes and select a foreground and background ("\x1b[0;97;44m");
// erase the screen, to the current background, and put the cursor at its
// top left; show the cursor and reset the attributes, at every end of the
// run.
std::string colorSequence(int foreground, int background);
inline constexpr std::string_view kClearSequence = "\x1b[2J\x1b[H";
inline constexpr std::string_view kShowAndReset = "\x1b[?25h\x1b[0m";

// Makes SIGINT, SIGTERM, SIGHUP and SIGQUIT end the run the way its normal
// end does: a replacement file under way is abandoned, the terminal of the
// console on the standard streams is restored (restoreTerminalAtExit), and
// the process then ends by the signal. On a terminal, SIGTSTP restores the
// terminal before the run stops, and the run shows its screen again when
// it is in the foreground again (after `fg`, or `bg` then `fg`); continued
// in the background it leaves the keyboard to the shell. A read of the
// keyboard from the background stops the run by SIGTTIN, and it shows its
// screen again in the same way when it is continued; SIGTTOU only stops
// it. SIGPIPE and SIGXFSZ are ignored, so that a write past a file
// size limit fails with an error the program reports. Called once, after the
// console is made.
void installSignalHandlers();

// Restores the terminal of the latest console made, when it is one, as the
// end of the run leaves it: bracketed paste off when a reply was being
// typed, the cursor shown, the attributes reset, and the modes the run
// found. Does nothing when called again, or when no console is on a
// terminal. Safe to call from a signal handler and when memory is
// exhausted: it allocates nothing.
void restoreTerminalAtExit();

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
