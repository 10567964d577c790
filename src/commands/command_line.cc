#include "commands/command_line.h"

#include <array>

#include "commands/show_command.h"
#include "commands/snapshot_commands.h"
#include "text/visible_text.h"

namespace survey {
namespace {

// Every command, in the order the usage lists them.
constexpr std::array kCommands = {
    Command{"history", "", "list the snapshots, newest first", runHistory},
    Command{"restore", "[ID]", "put a snapshot back (the newest)", runRestore},
    Command{"show", "[N [--csv]]", "show the surveys, or survey N's tallies",
            runShow},
};

constexpr std::string_view kProgram = "survey-maint";

const Command* findCommand(std::string_view name) {
  for (const Command& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

void addUsageLine(std::string& text, std::string_view lead,
                  std::string_view words, std::string_view summary) {
  constexpr std::size_t kSummaryColumn = 34;
  std::string line(lead);
  line += kProgram;
  if (!words.empty()) {
    line += ' ';
    line += words;
  }
  line += ' ';
  if (line.size() < kSummaryColumn) line.resize(kSummaryColumn, ' ');
  line += summary;
  text += line;
  text += '\n';
}

}  // namespace

std::string usageText() {
  std::string text;
  addUsageLine(text, "Usage: ", "", "set up the surveys (the menus)");
  for (const Command& command : kCommands) {
    std::string words(command.name);
    if (!command.arguments.empty()) {
      words += ' ';
      words += command.arguments;
    }
    addUsageLine(text, "       ", words, command.summary);
  }
  addUsageLine(text, "       ", "--help", "show this text");
  addUsageLine(text, "       ", "--version", "show the version");
  text += "Commands work on the files of the current folder.\n";
  return text;
}

int runCommandLine(std::span<const std::string_view> arguments,
                   CommandContext& context) {
  const std::string_view first = arguments.front();
  if (arguments.size() == 1 && first == "--help") {
    context.output.writeOut(usageText());
    return kCommandDone;
  }
  if (arguments.size() == 1 && first == "--version") {
    context.output.writeOut(std::string(kProgram) + " " + SURVEY_VERSION +
                            "\n");
    return kCommandDone;
  }
  int status = kCommandUsage;
  if (const Command* command = findCommand(first)) {
    status = command->run(arguments.subspan(1), context);
  }
  if (status == kCommandUsage) context.output.writeError(usageText());
  return status;
}

std::string shownText(std::string_view text, const CommandContext& context) {
  if (context.output.outputIsTerminal()) {
    return visibleText(text, context.output.charset());
  }
  return std::string(text);
}

std::string emphasised(std::string_view text, const CommandContext& context) {
  if (!context.output.colourWanted()) return std::string(text);
  return "\x1b[1m" + std::string(text) + "\x1b[0m";
}

}  // namespace survey
