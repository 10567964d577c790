// survey-maint: sets up the surveys of a bulletin board's survey door.
#include <unistd.h>

#include "app/driver.h"
#include "console/terminal_console.h"

int main() {
  survey::installSignalHandlers(STDOUT_FILENO);
  survey::TerminalConsole console(STDIN_FILENO, STDOUT_FILENO);
  survey::runProgram(console);
  console.finish();
  return 0;
}
