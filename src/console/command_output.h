// Where a command writes: the program's standard output and standard
// error, and what the command may ask of them.
#ifndef SURVEY_CONSOLE_COMMAND_OUTPUT_H_
#define SURVEY_CONSOLE_COMMAND_OUTPUT_H_

#include <string_view>

#include "text/visible_text.h"

namespace survey {

// The standard streams as a command sees them. Abstract so that commands
// can be tested on a recording fake; each platform supplies the real one
// (command_output_posix.cc, command_output_windows.cc).
class CommandOutput {
 public:
  virtual ~CommandOutput() = default;

  // Writes `bytes` to standard output, or to standard error, whole and
  // unchanged. A write that fails (a closed pipe) is dropped: the command
  // goes on, and its exit status says how its job went.
  virtual void writeOut(std::string_view bytes) = 0;
  virtual void writeError(std::string_view bytes) = 0;

  // True when standard output is a terminal. Stored texts are then shown
  // through visibleText, so that their bytes cannot steer the terminal;
  // piped output carries them as stored.
  virtual bool outputIsTerminal() const = 0;

  // True when standard output is a terminal that takes escape sequences
  // and colours (TERM names one with colours) and the environment variable
  // NO_COLOR is unset or empty.
  virtual bool colourWanted() const = 0;

  // How standard output's terminal reads the bytes from 0x80 up (the
  // locale's character set), by which stored texts are made visible.
  virtual Charset charset() const { return Charset::kUtf8; }

  // The width of standard output's terminal in columns; where it is not a
  // terminal, or its width is not known, COLUMNS when it holds a number,
  // and 80 otherwise.
  virtual int width() const = 0;
};

// The system's standard streams, made once for the run.
CommandOutput& systemCommandOutput();

}  // namespace survey

#endif  // SURVEY_CONSOLE_COMMAND_OUTPUT_H_
