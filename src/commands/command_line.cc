/*
 * Turns the words of a command line into one command call and an exit status. One table serves
 * both the lookup and the usage text, so a row added there shows up in both. runCommandLine picks
 * the row, runs its function on the remaining words and gives toldOutput the last say, since
 * output can fail after the work itself is done. The remaining functions build error lines with
 * the status to return, measure and pad text, parse survey numbers, and fit text to where the
 * output goes.
 */
#include "commands/command_line.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "catalog/survey_catalog.h"
#include "commands/edit_command.h"
#include "commands/show_command.h"
#include "commands/snapshot_commands.h"
#include "text/char_width.h"
#include "text/number_text.h"
#include "text/utf8.h"
#include "text/visible_text.h"

namespace survey {
namespace {

// Every command, in the order the usage lists them.
constexpr std::array kCommands = {
    // One command, three rows: the usage shows each form of it.
    Command{"edit", "N", "edit survey N's texts in your editor", runEdit},
    Command{"edit", "N --print", "print survey N's form", runEdit},
    Command{"edit", "N -", "install a form from standard input", runEdit},
    Command{"history", "[ID]", "list the snapshots, or show what ID holds",
            runHistory},
    Command{"restore", "[ID]", "put a snapshot back (the newest)", runRestore,
            "the restore is done"},
    Command{"show", "[N [--csv]]", "show the surveys, or survey N's tallies",
            runShow},
};

constexpr std::string_view kProgram = "survey-maint";

// Returns the first row with this name, or null. The three "edit" rows share one function, so it
// does not matter that the first always wins; a row that differed in function or doneWork would
// never be reached.
const Command* findCommand(std::string_view name) {
  for (const Command& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

// One line of the usage: `lead`, the program's name and `words`, and the
// summary from `column` on.
void addUsageLine(std::string& text, std::string_view lead,
                  std::string_view words, std::size_t column,
                  std::string_view summary) {
  std::string line(lead);
  line += kProgram;
  if (!words.empty()) {
    line += ' ';
    line += words;
  }
  line += ' ';
  // The blank added above keeps words and summary apart even when the line already reaches
  // `column`.
  if (line.size() < column) line.resize(column, ' ');
  line += summary;
  text += line;
  text += '\n';
}

std::string commandWords(const Command& command) {
  std::string words(command.name);
  if (!command.arguments.empty()) {
    words += ' ';
    words += command.arguments;
  }
  return words;
}

// The exit status of a command that returned `status`, once what became
// of its standard output is told.
int toldOutput(const Command* command, int status, CommandContext& context) {
  // Checked after the command has run, because the writeOut calls here leave their result unread.
  // A closed pipe means the reader has left, as `head` does, and keeps the command's own status.
  const Status& written = context.output.outputStatus();
  if (written.ok() || written.code() == StatusCode::kClosedPipe) {
    return status;
  }
  std::string line(kProgram);
  // What the command noted in the context during its run goes before the fixed text of its table
  // row; `command` is null for --help, --version and unknown words.
  const std::string_view doneWork = !context.doneWork.empty() ? context.doneWork
                                    : command != nullptr ? command->doneWork
                                                         : std::string_view();
  // Finished work is named so that the operator does not repeat it merely because the report was
  // lost. Either way the exit status becomes kCommandFailed.
  if (status == kCommandDone && !doneWork.empty()) {
    line +=
        ": " + std::string(doneWork) + "; its report could not be written: ";
  } else {
    line += ": write error: ";
  }
  context.output.writeError(line + written.message() + "\n");
  return kCommandFailed;
}

}  // namespace

std::string usageText() {
  constexpr std::string_view kLead = "Usage: ";
  // The summaries start in one column, two blanks after the longest line
  // of words.
  std::size_t longest = std::string_view("--version").size();
  for (const Command& command : kCommands) {
    longest = std::max(longest, commandWords(command).size());
  }
  // With "show [N [--csv]]" the longest at 16, this is 7 + 12 + 1 + 16 + 2 = 38. The seven blanks
  // that lead the later lines match the width of "Usage: ".
  const std::size_t column = kLead.size() + kProgram.size() + 1 + longest + 2;
  std::string text;
  addUsageLine(text, kLead, "", column, "set up the surveys (the menus)");
  for (const Command& command : kCommands) {
    addUsageLine(text, "       ", commandWords(command), column,
                 command.summary);
  }
  addUsageLine(text, "       ", "--help", column, "show this text");
  addUsageLine(text, "       ", "--version", column, "show the version");
  text += "Commands work on the files of the current folder.\n";
  return text;
}

// `arguments` excludes the program's name and must hold at least one word, as front() is undefined
// on an empty span.
int runCommandLine(std::span<const std::string_view> arguments,
                   CommandContext& context) {
  const std::string_view first = arguments.front();
  if (arguments.size() == 1 && first == "--help") {
    context.output.writeOut(usageText());
    return toldOutput(nullptr, kCommandDone, context);
  }
  if (arguments.size() == 1 && first == "--version") {
    context.output.writeOut(std::string(kProgram) + " " + SURVEY_VERSION +
                            "\n");
    return toldOutput(nullptr, kCommandDone, context);
  }
  // Stays so when no command is found: an unknown word, an empty one, or --help with further words
  // all end in the usage text on the error output.
  int status = kCommandUsage;
  const Command* command = findCommand(first);
  if (command != nullptr) {
    status = command->run(arguments.subspan(1), context);
  } else if (!first.empty() && first != "--help" && first != "--version") {
    // The word that names nothing is told before the usage, so that a
    // slip of the keyboard is seen for one.
    context.output.writeError(
        std::string(kProgram) + ": there is no " +
        (first.starts_with('-') ? "option " : "command ") + std::string(first) +
        "\n");
  }
  if (status == kCommandUsage) context.output.writeError(usageText());
  // Must follow the test above: a command that has told its own error line skips the usage text,
  // yet exits with the same status.
  if (status == kCommandUsageTold) status = kCommandUsage;
  return toldOutput(command, status, context);
}

int noSuchSurvey(std::string_view argument, CommandContext& context) {
  context.output.writeError(
      std::string(kProgram) + ": there is no survey " + std::string(argument) +
      ": surveys are numbered 1 to " + std::to_string(kSlotCount) + "\n");
  return kCommandUsageTold;
}

int noSuchSnapshot(std::string_view argument, CommandContext& context) {
  context.output.writeError(std::string(kProgram) + ": there is no snapshot " +
                            std::string(argument) + ": " +
                            std::string(kProgram) + " history lists them\n");
  return kCommandUsageTold;
}

std::size_t columnsAt(std::string_view text, std::size_t at,
                      std::size_t& length) {
  length = utf8SequenceLength(text, at);
  // A byte that starts no valid sequence counts as one byte and one column, so a caller stepping
  // by `length` always moves on.
  if (length == 0) {
    length = 1;
    return 1;
  }
  const auto lead = static_cast<unsigned char>(text[at]);
  char32_t point = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    point = (point << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  }
  return static_cast<std::size_t>(charColumns(point));
}

// Pads by columns on the screen, not bytes. The min keeps the unsigned subtraction from wrapping:
// text 8 columns wide in a cell of 5 gets 5 - 5 = 0 blanks and is returned whole, not cut.
std::string leftAligned(std::string_view text, std::size_t columns,
                        Charset charset) {
  std::string cell(text);
  cell.append(columns - std::min(columns, textColumns(text, charset)), ' ');
  return cell;
}

std::string rightAligned(std::string_view text, std::size_t columns,
                         Charset charset) {
  std::string cell(columns - std::min(columns, textColumns(text, charset)),
                   ' ');
  cell += text;
  return cell;
}

// Returns 0 for whatever names no survey: "10" gives 10, "11" gives 0, and "010" is refused for
// its length alone.
int surveyNumber(std::string_view text) {
  if (text.size() > 2) return 0;
  const std::optional<std::uint64_t> n = wholeNumberIn(text, "");
  return n && *n >= 1 && *n <= kSlotCount ? static_cast<int>(*n) : 0;
}

// Output to a file or pipe keeps its exact bytes; only a terminal gets the visible form.
std::string shownText(std::string_view text, const CommandContext& context) {
  if (context.output.outputIsTerminal()) {
    return visibleText(text, context.output.charset());
  }
  return std::string(text);
}

std::string emphasised(std::string_view text, const CommandContext& context) {
  if (!context.output.colourWanted()) return std::string(text);
  // The closing sequence resets all attributes, not just bold, so styling begun before this text
  // ends here too.
  return "\x1b[1m" + std::string(text) + "\x1b[0m";
}

}  // namespace survey
