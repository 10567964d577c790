// The standard streams of a command on Windows.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdlib>

#include "console/command_output.h"
#include "console/terminal_display.h"

namespace survey {
namespace {

void writeWhole(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD n = 0;
    const DWORD chunk = static_cast<DWORD>(
        bytes.size() < (DWORD{1} << 30) ? bytes.size() : (DWORD{1} << 30));
    if (!::WriteFile(handle, bytes.data(), chunk, &n, nullptr) || n == 0) {
      return;
    }
    bytes.remove_prefix(n);
  }
}

// A console is told from a pipe or a file by GetConsoleMode. Colour is
// sent only to a console that already takes escape sequences: a command
// changes no console mode, so it has none to put back.
class WindowsCommandOutput : public CommandOutput {
 public:
  WindowsCommandOutput()
      : out_(::GetStdHandle(STD_OUTPUT_HANDLE)),
        error_(::GetStdHandle(STD_ERROR_HANDLE)) {
    ::_setmode(1, _O_BINARY);
    ::_setmode(2, _O_BINARY);
    DWORD mode = 0;
    console_ = ::GetConsoleMode(out_, &mode) != 0;
    display_ = systemTerminalDisplay();
    colour_ = console_ && (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 &&
              display_.colours;
    columns_ = columnsNamed(std::getenv("COLUMNS"));
  }

  void writeOut(std::string_view bytes) override { writeWhole(out_, bytes); }
  void writeError(std::string_view bytes) override {
    writeWhole(error_, bytes);
  }
  bool outputIsTerminal() const override { return console_; }
  bool colourWanted() const override { return colour_; }
  Charset charset() const override { return display_.charset; }
  int width() const override {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (console_ && ::GetConsoleScreenBufferInfo(out_, &info)) {
      const int columns = info.srWindow.Right - info.srWindow.Left + 1;
      if (columns > 0) return columns;
    }
    return columns_ > 0 ? columns_ : 80;
  }

 private:
  HANDLE out_;
  HANDLE error_;
  bool console_ = false;
  bool colour_ = false;
  TerminalDisplay display_;
  int columns_ = 0;  // What COLUMNS gives, or 0.
};

}  // namespace

CommandOutput& systemCommandOutput() {
  static WindowsCommandOutput output;
  return output;
}

}  // namespace survey
