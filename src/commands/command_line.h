// The program's commands: one job done from the command line, then exit.
#ifndef SURVEY_COMMANDS_COMMAND_LINE_H_
#define SURVEY_COMMANDS_COMMAND_LINE_H_

#include <span>
#include <string>
#include <string_view>

#include "console/command_output.h"
#include "files/clock.h"
#include "files/file_system.h"

namespace survey {

// The exit statuses of a command.
inline constexpr int kCommandDone = 0;    // The job was done.
inline constexpr int kCommandFailed = 1;  // It failed; standard error says why.
inline constexpr int kCommandUsage = 2;   // The arguments were not understood.

// What every command works with: the survey folder (the current folder)
// through `fileSystem`, the standard streams, and the clock for what a
// command records.
struct CommandContext {
  FileSystem& fileSystem;
  CommandOutput& output;
  Clock& clock = systemClock();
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
};

// The usage text: one line for each command, then --help and --version.
std::string usageText();

// Runs the command that `arguments` (the program's arguments after its
// own name, at least one) name and returns the exit status: --help prints
// the usage on standard output (0), --version the version (0); any other
// argument that names no command prints the usage on standard error (2).
int runCommandLine(std::span<const std::string_view> arguments,
                   CommandContext& context);

// `text` as it may be shown on the command's standard output: through
// visibleText on a terminal, as stored otherwise.
std::string shownText(std::string_view text, const CommandContext& context);

// `text` in bold when colour is wanted, else `text` itself.
std::string emphasised(std::string_view text, const CommandContext& context);

}  // namespace survey

#endif  // SURVEY_COMMANDS_COMMAND_LINE_H_
