// The screen and the keyboard, as every screen of the program sees them.
#ifndef SURVEY_CONSOLE_CONSOLE_H_
#define SURVEY_CONSOLE_CONSOLE_H_

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "text/visible_text.h"

namespace survey {

class Status;

// The console of the run. A concrete console supplies the five primitive
// operations (clearing, colours, output, reading one line, and whether the
// replies it reads need echoing); the screen operations built on them are
// the same for every console. Abstract so that the screens can be driven by
// a scripted console in tests.
//
// End of input: once the keyboard has no more lines to give, every prompt
// returns nullopt and the caller ends the run without further output.
class Console {
 public:
  virtual ~Console() = default;

  // Clears the whole screen to the current background colour and puts the
  // cursor in the first column of the first line.
  virtual void clearScreen() = 0;

  // Makes later output, prompts, replies and clears use `foreground` on
  // `background`, each a colour 0 to 15 of the 16-colour text palette (in
  // which 1 is blue and 15 bright white).
  virtual void setColors(int foreground, int background) = 0;

  // Prints the text at the cursor, then an end of line.
  void printLine(std::string_view text);

  // Prints the text at the cursor; the next output continues the same line.
  void printText(std::string_view text);

  // Prints the number item of `n` (" 3 "), without an end of line.
  void printNumber(unsigned n);

  // Prints the number item of `n`, then an end of line.
  void printNumberLine(unsigned n);

  // Prints a stored text (a description, a path, a question or a response,
  // or a message that names a file), then an end of line. On a terminal its
  // control bytes are shown as visibleText shows them (text/visible_text.h)
  // in the terminal's character set, so that no stored byte can change the
  // terminal's modes; on any other output it is written byte for byte, as
  // printLine writes it.
  void printStoredLine(std::string_view text);

  // Prints `prompt` exactly as it is and returns the line typed after it,
  // without its line end (and without a CR right before it). Every other
  // byte of the line is kept. Returns nullopt at the end of input. A reply
  // echoed (repliesNeedEcho) is shown as printStoredLine shows it.
  std::optional<std::string> askText(std::string_view prompt);

  // Prints `prompt` and reads the typed line as a decimal number, the
  // nearest 32-bit float; an empty or all-blank reply gives 0. A reply that
  // is not a number gets one line saying that a number is wanted, and the
  // prompt is asked again on the next line. Returns nullopt at the end of
  // input; the value returned is never NaN.
  std::optional<float> askNumber(std::string_view prompt);

 protected:
  // Writes `text` at the cursor; "\n" ends a line.
  virtual void write(std::string_view text) = 0;

  // Reads one typed line, after all output so far has reached the screen.
  // Returns the line without its LF, or nullopt at the end of input.
  virtual std::optional<std::string> readLine() = 0;

  // True when the keyboard does not show what is typed (input that is not
  // a terminal): askText then writes each reply and an end of line after
  // its prompt, so that the output reads as the screen would.
  virtual bool repliesNeedEcho() const = 0;

  // True when the output is a terminal: printStoredLine, and the echo of
  // each reply (which will be stored), then show control bytes visibly.
  virtual bool outputIsTerminal() const { return false; }

  // How the terminal reads the bytes from 0x80 up, which visibleText shows
  // visibly by it.
  virtual Charset charset() const { return Charset::kUtf8; }
};

// The line printed before a numeric prompt is asked again.
inline constexpr std::string_view kNotANumber = "Please type a number.";

// The prompt that holds a message on the screen until ENTER is pressed.
inline constexpr std::string_view kPressEnter = "press enter to continue";

// Shows `message` (a failed file operation, for example) on a line of its
// own, as a stored text (it may name a stored path), and waits for ENTER,
// so that the next clear does not wipe it. Returns false when the input
// has ended.
bool showNotice(Console& console, std::string_view message);

// Shows each of `lines` (at least one) on a line of its own, as notices
// are shown, and waits for ENTER once, after the last. Returns false when
// the input has ended.
bool showNotices(Console& console, std::span<const std::string> lines);

// Shows the failure that `status` holds, if any, as a notice (above).
// Returns false only when the input ended at its prompt: true after a
// success, and after a failure shown and ENTER pressed.
bool showFailure(Console& console, const Status& status);

}  // namespace survey

#endif  // SURVEY_CONSOLE_CONSOLE_H_
