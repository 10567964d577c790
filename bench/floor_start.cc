// The floor of starting up: a minimal program that prints the text of the
// main menu with its prompt and reads one line.
#include <unistd.h>

#include <string_view>

int main() {
  constexpr std::string_view kMainMenu =
      "Welcome to the Survey Door Maintenaince Program\n"
      "\n"
      "\n"
      "This program is only designed to help you set up and maintain\n"
      "your survey's and help get you started your first time out.\n"
      "It is not a full fledged editor, nor was it meant to be!\n"
      "All data files are in standard ASCII and may be edited using\n"
      "Your favorite Word Processer. It must be capable of standard\n"
      "ASCII output.\n"
      "Format of how the data files are arranged can be found in the Doc "
      "file\n"
      "\n"
      "If any files do not exist they will be created!\n"
      "So if this is your first time. START AT 1\n"
      "\n"
      "<1> Create/Edit Surveys\n"
      "<2> Exit this program\n"
      ">>>>>>>";
  if (::write(1, kMainMenu.data(), kMainMenu.size()) < 0) return 1;
  char line[4096];
  return ::read(0, line, sizeof line) < 0 ? 1 : 0;
}
