// survey-maint: sets up the surveys of a bulletin board's survey door.
#include "app/driver.h"
#include "console/terminal_console.h"

int main() {
  survey::TerminalConsole console;
  survey::installSignalHandlers();
  survey::runProgram(console);
  console.finish();
  return 0;
}
