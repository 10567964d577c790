// What a terminal shows beyond plain text, as the run's environment names
// it.
#ifndef SURVEY_CONSOLE_TERMINAL_DISPLAY_H_
#define SURVEY_CONSOLE_TERMINAL_DISPLAY_H_

#include "text/visible_text.h"

namespace survey {

// What the program may send a terminal besides the screens' characters.
struct TerminalDisplay {
  // Escape sequences at all: clears, the line editor's cursor moves,
  // bracketed paste, the reset at the end. Without them (TERM unset, empty
  // or "dumb": an editor's shell buffer, a serial log) the screens are
  // written as plain text and replies are typed in the terminal's own line
  // mode, with its echo and Backspace.
  bool escapes = true;
  // Colours, where escapes are sent: not on a terminal without colours
  // (vt100), nor where NO_COLOR is set and not empty.
  bool colours = true;
  // How the terminal reads the bytes from 0x80 up: the locale's character
  // set.
  Charset charset = Charset::kUtf8;
};

// The display that the values of TERM and NO_COLOR (nullptr when unset)
// and the name of the locale's character set (nl_langinfo(CODESET))
// describe. A TERM of the VT family ("vt100", "vt220") or with the
// monochrome suffix of terminfo's names ("-m", "-mono") has no colours; any
// other names a terminal that has them. "UTF-8" and "utf8", in any case,
// name UTF-8; every other character set is read as eight-bit.
TerminalDisplay terminalDisplayFor(const char* term, const char* noColor,
                                   const char* codeset);

// The width that the value of COLUMNS (nullptr when unset) gives output
// that is not a terminal: its number when it is a whole number from 1 to
// 9999, else 0 (none given).
int columnsNamed(const char* columns);

// The display the run's environment names for its standard streams, read
// from it by each system's file (terminal_console_posix.cc,
// terminal_console_windows.cc).
TerminalDisplay systemTerminalDisplay();

}  // namespace survey

#endif  // SURVEY_CONSOLE_TERMINAL_DISPLAY_H_
