// The system's side of TerminalConsole: each system's file supplies one.
#ifndef SURVEY_CONSOLE_TERMINAL_SIDE_H_
#define SURVEY_CONSOLE_TERMINAL_SIDE_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "console/terminal_display.h"

namespace survey {

// What TerminalConsole asks of the system: bytes read and written, whether
// each stream is a terminal, the keyboard's modes while a reply is typed,
// the terminal's width, and word of a stop or a resize. The console keeps
// everything else (the output buffer, the line of output still open, the
// screen as written, the escape sequences, the line editor).
class TerminalSide {
 public:
  virtual ~TerminalSide() = default;

  // Whether the input, and the output, is a terminal.
  virtual bool inputIsTerminal() const = 0;
  virtual bool outputIsTerminal() const = 0;

  // Writes all of `bytes` to the output; stops where the output fails (the
  // screen is gone: the run goes on until input ends).
  virtual void write(std::string_view bytes) = 0;

  // Appends the next bytes of the input to `bytes`, waiting for them;
  // false, leaving it as it was, at the end of input. Read so, a terminal
  // gives a line of its own line input, which it has echoed.
  virtual bool read(std::string& bytes) = 0;

  // Whether the end of the input, typed at a terminal's own line input,
  // leaves the cursor at the start of a line of its own.
  virtual bool endOfInputEndsLine() const { return false; }

  // Whether the output takes the escape sequences of colours and clears.
  // When it does not (an older console), they are made by these calls, once
  // all output before them has been written.
  virtual bool takesEscapes() const { return true; }
  virtual void clearByCall() {}
  virtual void setColorsByCall(int /*foreground*/, int /*background*/) {}

  // What the output shows besides plain text, as the environment names it
  // (TERM, NO_COLOR and the locale on POSIX systems): read once, when the
  // side is made. Only asked when the output is a terminal.
  virtual TerminalDisplay display() const { return {}; }

  // Ends the run's use of the terminal (restoreTerminalAtExit), once all
  // output has been written.
  virtual void finish() = 0;

  // Whether replies are typed with the line editor: the input and the
  // output are terminals, and the keyboard's modes could be read. A side
  // that answers false needs none of what follows.
  virtual bool editsKeys() const { return false; }

  // Puts the keyboard in raw mode and appends to `out` what the terminal is
  // to be sent before the keys are read (bracketed paste switched on).
  // False, with nothing switched on and nothing appended, when the
  // terminal refuses.
  virtual bool startKeys(std::string& /*out*/) { return false; }

  // Puts the keyboard back in the modes the run found, writing what turns
  // off what startKeys switched on. Does nothing when they are not on.
  virtual void stopKeys() {}

  // What came while a reply is typed.
  enum class Keys {
    kRead,       // Keys were appended.
    kNone,       // None yet (a signal came first): wait again.
    kScreenDue,  // A stop or a resize came first: see screenLost.
    kEnded,      // The input has ended.
  };

  // Waits for keys and appends them to `bytes`.
  virtual Keys readKeys(std::string& /*bytes*/) { return Keys::kEnded; }

  // The terminal's width in columns.
  virtual std::size_t width() const { return 80; }

  // The terminal's height in rows; 0 when it is not known.
  virtual std::size_t height() const { return 0; }

  // The rows of the reply being typed below the cursor's row, for a stop to
  // move below the reply first, so that the shell's lines do not go over
  // it; 0 when no reply is typed.
  virtual void setRowsBelowCursor(std::size_t /*rows*/) {}

  // True when the screen is to be shown again now: the run has been
  // continued after a stop, or the window has changed its size while a
  // reply is `typing`, and the run is in the foreground. The keyboard is
  // then back in the modes the run found (stopKeys), which are read again
  // when a stop may have changed them. Takes the news: false until the next
  // stop or resize.
  virtual bool screenLost(bool /*typing*/) { return false; }
};

// Makes the system's side of a console on the streams numbered `input`
// and `output` (0 and 1 are the standard input and output).
std::unique_ptr<TerminalSide> makeTerminalSide(int input, int output);

}  // namespace survey

#endif  // SURVEY_CONSOLE_TERMINAL_SIDE_H_
