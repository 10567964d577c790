// The floor of starting up: a minimal program that prints the text of the
// main menu with its prompt and reads one line.
#include <unistd.h>

#include "floor_text.h"

int main() {
  if (::write(1, kMainMenu.data(), kMainMenu.size()) < 0) return 1;
  char line[4096];
  return ::read(0, line, sizeof line) < 0 ? 1 : 0;
}
