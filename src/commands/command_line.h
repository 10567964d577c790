// The program's commands: one job done from the command line, then exit.
#ifndef SURVEY_COMMANDS_COMMAND_LINE_H_
#define SURVEY_COMMANDS_COMMAND_LINE_H_

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "console/command_output.h"
#include "console/editor.h"
#include "files/clock.h"
#include "files/file_system.h"

namespace survey {

// The exit statuses of a command.
inline constexpr int kCommandDone = 0;    // The job was done.
inline constexpr int kCommandFailed = 1;  // It failed; standard error says why.
inline constexpr int kCommandUsage = 2;   // The arguments were not understood.
// Returned by a command that has said on standard error what is wrong with
// its arguments: the exit status is kCommandUsage, without the usage.
inline constexpr int kCommandUsageTold = -2;

// What every command works with: the survey folder (the current folder)
// through `fileSystem`, the standard streams, the clock for what a
// command records, and the operator's editor with standard input.
struct CommandContext {
  FileSystem& fileSystem;
  CommandOutput& output;
  Clock& clock = systemClock();
  Editor& editor = systemEditor();
  // Set by a command once its change is made, where the doneWork of its
  // entry would not tell it (one entry that may change nothing).
  std::string_view doneWork = {};
};

// One command. `run` gets the arguments after the command's name and
// returns its exit status; kCommandUsage makes the caller print the usage
// on standard error.
struct Command {
  std::string_view name;
  std::string_view arguments;  // As the usage shows them: "[ID]".
  std::string_view summary;    // What it does, in a few words.
  int (*run)(std::span<const std::string_view> arguments,
             CommandContext& context);
  // For a command that changes files, what its success has done ("the
  // restore is done"), told when its report could not be written, so that
  // the operator does not do the job again; empty for one that only reads.
  std::string_view doneWork = {};
};

// The usage text: one line for each command, then --help and --version.
std::string usageText();

// Runs the command that `arguments` (the program's arguments after its
// own name, at least one) name and returns the exit status: --help prints
// the usage on standard output (0), --version the version (0); a first
// argument that names no command gets a line naming it ("survey-maint:
// there is no command bogus", "option" for one that starts with '-'), then
// the usage, on standard error (2).
// Where standard output could not be written whole, one line on standard
// error says so ("survey-maint: write error: No space left on device", or
// what a command that changes files has done) and the status is 1; a pipe
// closed by its reader is not told, and leaves the status as it was.
int runCommandLine(std::span<const std::string_view> arguments,
                   CommandContext& context);

// The survey number of a command's argument N: one or two digits that
// make 1 to 10; 0 for any other argument.
int surveyNumber(std::string_view text);

// `text` as it may be shown on the command's standard output: through
// visibleText on a terminal, as stored otherwise. Standard error decides
// for itself (CommandOutput::writeError): a line for it takes the stored
// text as it is.
std::string shownText(std::string_view text, const CommandContext& context);

// Writes the line of an argument that names no survey on standard error
// ("survey-maint: there is no survey 11: surveys are numbered 1 to 10")
// and returns kCommandUsageTold.
int noSuchSurvey(std::string_view argument, CommandContext& context);

// Writes the line of an argument that names no snapshot kept on standard
// error ("survey-maint: there is no snapshot x: survey-maint history lists
// them") and returns kCommandUsageTold.
int noSuchSnapshot(std::string_view argument, CommandContext& context);

// The columns of the character of `text` (already shown) at `at`, whose
// bytes it sets `length` to: a valid UTF-8 sequence takes what the width
// table gives it, any other byte one column.
std::size_t columnsAt(std::string_view text, std::size_t at,
                      std::size_t& length);

// `text` (already shown) and blanks after it to fill `columns` columns, as
// textColumns counts them in `charset`.
std::string leftAligned(std::string_view text, std::size_t columns,
                        Charset charset);

// Blanks, then `text`, to fill `columns` columns.
std::string rightAligned(std::string_view text, std::size_t columns,
                         Charset charset);

// `text` in bold when colour is wanted, else `text` itself.
std::string emphasised(std::string_view text, const CommandContext& context);

}  // namespace survey

#endif  // SURVEY_COMMANDS_COMMAND_LINE_H_
