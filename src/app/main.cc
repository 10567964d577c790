// survey-maint: sets up the surveys of a bulletin board's survey door.
#include <new>

#include "app/driver.h"
#include "console/terminal_console.h"
#include "files/file_system.h"

int main() {
  if (!survey::reserveStandardDescriptors()) return 1;
  std::set_new_handler(survey::endRunOutOfMemory);
  survey::TerminalConsole console;
  survey::installSignalHandlers();
  survey::runProgram(console);
  console.finish();
  return 0;
}
