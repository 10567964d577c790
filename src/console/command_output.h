// Where a command writes: the program's standard output and standard
// error, and what the command may ask of them.
#ifndef SURVEY_CONSOLE_COMMAND_OUTPUT_H_
#define SURVEY_CONSOLE_COMMAND_OUTPUT_H_

#include <string_view>

#include "files/status.h"
#include "text/visible_text.h"

namespace survey {

// The standard streams as a command sees them. Abstract so that commands
// can be tested on a recording fake; each platform supplies the real one
// (command_output_posix.cc, command_output_windows.cc), which makes the
// writes. What is kept of them, and how standard error is shown, is
// written once here, so that every command gets it.
class CommandOutput {
 public:
  virtual ~CommandOutput() = default;

  // Writes `bytes` to standard output, whole and unchanged. A write that
  // fails is kept in outputStatus(), and nothing more is written to
  // standard output after it: the command goes on with its job, and
  // runCommandLine then says that its output is not whole.
  void writeOut(std::string_view bytes);

  // Writes `bytes`, whole lines, to standard error. On a terminal their
  // control bytes are shown by visibleText, the line ends kept, so that a
  // stored text in a line (a name from a snapshot) cannot steer the
  // terminal; elsewhere they are written as they are. A write that fails
  // is dropped: there is no stream left to tell it on.
  void writeError(std::string_view bytes);

  // How the writes to standard output have gone: success while every
  // byte was written, else the first failure (kClosedPipe when the reader
  // of a pipe closed it).
  const Status& outputStatus() const { return outputStatus_; }

  // True when standard output is a terminal. Stored texts are then shown
  // through visibleText, so that their bytes cannot steer the terminal;
  // piped output carries them as stored.
  virtual bool outputIsTerminal() const = 0;

  // True when standard error is a terminal; see writeError.
  virtual bool errorIsTerminal() const = 0;

  // True when standard output is a terminal that takes escape sequences
  // and colours (TERM names one with colours) and the environment variable
  // NO_COLOR is unset or empty.
  virtual bool colourWanted() const = 0;

  // How standard output's terminal reads the bytes from 0x80 up (the
  // locale's character set), by which stored texts are made visible; the
  // same for standard error's, as the locale is one.
  virtual Charset charset() const { return Charset::kUtf8; }

  // The width of standard output's terminal in columns; where it is not a
  // terminal, or its width is not known, COLUMNS when it holds a number,
  // and 80 otherwise.
  virtual int width() const = 0;

 protected:
  // The system's writes of all of `bytes` to standard output, returning
  // the failure that stopped them, and to standard error.
  virtual Status writeOutBytes(std::string_view bytes) = 0;
  virtual void writeErrorBytes(std::string_view bytes) = 0;

 private:
  Status outputStatus_;
};

// The system's standard streams, made once for the run.
CommandOutput& systemCommandOutput();

}  // namespace survey

#endif  // SURVEY_CONSOLE_COMMAND_OUTPUT_H_
