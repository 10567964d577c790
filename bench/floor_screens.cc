// The floor of a session of screens: a minimal program that prints the same
// bytes as survey-maint does on a piped session of main menu, catalogue
// list and back, and makes the same file system calls for each list: make
// sure SURVEY.DAT exists, read it, write its ten lines to a temporary file,
// flush it to disk, rename it over SURVEY.DAT and flush the folder. It
// knows nothing else: the catalogue it writes is the empty one.
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "floor_text.h"

namespace {

constexpr std::string_view kSurveyList =
    "You presently have the Following Surveys listed:\n"
    "  1   None\n"
    "  2   None\n"
    "  3   None\n"
    "  4   None\n"
    "  5   None\n"
    "  6   None\n"
    "  7   None\n"
    "  8   None\n"
    "  9   None\n"
    " 10   None\n"
    "\n"
    "\n"
    "<1> Edit a survey or Description\n"
    "<2> DELETE a survey\n"
    "<3> Return to Main Menu\n"
    "Choice > ";

constexpr std::string_view kEmptyRecord = ",             ,             \r\n";

std::string output;
std::string input;
std::size_t inputPos = 0;

void flush() {
  std::string_view data = output;
  while (!data.empty()) {
    ssize_t n = ::write(1, data.data(), data.size());
    if (n <= 0) break;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  output.clear();
}

// Prints what is pending, reads one line and echoes it; false at the end.
bool ask(std::string_view prompt, std::string& line) {
  output += prompt;
  flush();
  std::size_t end;
  while ((end = input.find('\n', inputPos)) == std::string::npos) {
    input.erase(0, inputPos);
    inputPos = 0;
    char buffer[4096];  // As survey-maint reads its input.
    ssize_t n = ::read(0, buffer, sizeof buffer);
    if (n <= 0) return false;
    input.append(buffer, static_cast<std::size_t>(n));
  }
  line.assign(input, inputPos, end - inputPos);
  inputPos = end + 1;
  output += line;
  output += '\n';
  return true;
}

void loadAndSave() {
  int fd =
      ::open("SURVEY.DAT", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  ::close(fd);
  fd = ::open("SURVEY.DAT", O_RDONLY | O_CLOEXEC);
  char buffer[65536];
  ssize_t n = ::read(fd, buffer, sizeof buffer);
  (void)n;
  ::close(fd);
  std::string bytes;
  for (int slot = 0; slot < 10; ++slot) bytes += kEmptyRecord;
  fd =
      ::open(".SURVEY.DAT.new", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  n = ::write(fd, bytes.data(), bytes.size());
  ::fsync(fd);
  ::close(fd);
  ::rename(".SURVEY.DAT.new", "SURVEY.DAT");
  fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

int main() {
  std::string reply;
  while (ask(kMainMenu, reply) && reply == "1") {
    loadAndSave();
    if (!ask(kSurveyList, reply) || reply != "3") break;
  }
  flush();
  return 0;
}
