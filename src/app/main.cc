// survey-maint: sets up the surveys of a bulletin board's survey door.
// Without arguments it is the interactive program; with arguments it does
// the one job they name and exits with its status.
#include <new>
#include <string_view>
#include <vector>

#include "app/driver.h"
#include "commands/command_line.h"
#include "console/command_output.h"
#include "console/terminal_console.h"
#include "files/file_system.h"

int main(int argc, char** argv) {
  if (!survey::reserveStandardDescriptors()) return 1;
  std::set_new_handler(survey::endRunOutOfMemory);
  if (argc > 1) {
    survey::installSignalHandlers();
    std::vector<std::string_view> arguments(argv + 1, argv + argc);
    survey::CommandContext context{survey::systemFileSystem(),
                                   survey::systemCommandOutput()};
    return survey::runCommandLine(arguments, context);
  }
  survey::TerminalConsole console;
  survey::installSignalHandlers();
  survey::runProgram(console, survey::systemFileSystem());
  console.finish();
  return 0;
}
