// survey-maint: sets up the surveys of a bulletin board's survey door.
#include <unistd.h>

#include <new>

#include "app/driver.h"
#include "console/terminal_console.h"
#include "console/text_file.h"

int main() {
  if (!survey::reserveStandardDescriptors()) return 1;
  std::set_new_handler(survey::endRunOutOfMemory);
  survey::installSignalHandlers(STDOUT_FILENO);
  survey::TerminalConsole console(STDIN_FILENO, STDOUT_FILENO);
  survey::runProgram(console);
  console.finish();
  return 0;
}
