// The standard streams of a command on Windows.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdlib>

#include "console/command_output.h"
#include "console/terminal_display.h"
#include "platform/windows/console_code_page.h"
#include "platform/windows/windows_error.h"

namespace survey {
namespace {

// Writes all of `bytes` to `handle`; any error stops the write and is
// returned. A pipe whose reader has gone fails with ERROR_NO_DATA, or with
// ERROR_BROKEN_PIPE once it is closed.
Status writeWhole(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD n = 0;
    const DWORD chunk = static_cast<DWORD>(
        bytes.size() < (DWORD{1} << 30) ? bytes.size() : (DWORD{1} << 30));
    if (!::WriteFile(handle, bytes.data(), chunk, &n, nullptr)) {
      const DWORD code = ::GetLastError();
      if (code == ERROR_NO_DATA || code == ERROR_BROKEN_PIPE) {
        return Status::failure(StatusCode::kClosedPipe, "Broken pipe");
      }
      return windowsFailure(code);
    }
    // A write of nothing would be tried again for ever.
    if (n == 0) {
      return Status::failure(StatusCode::kOther, "Input/output error");
    }
    bytes.remove_prefix(n);
  }
  return Status();
}

// A console is told from a pipe or a file by GetConsoleMode. Colour is
// sent only to a console that already takes escape sequences: a command
// changes no console mode. It sets the console's code pages to the OEM one
// while it runs, as the interactive program does, so that its lines show
// the files' bytes as the door reads them; they are put back when it
// exits, and by the console-control handler on Ctrl-C or a closed window.
class WindowsCommandOutput : public CommandOutput {
 public:
  WindowsCommandOutput()
      : out_(::GetStdHandle(STD_OUTPUT_HANDLE)),
        error_(::GetStdHandle(STD_ERROR_HANDLE)) {
    ::_setmode(1, _O_BINARY);
    ::_setmode(2, _O_BINARY);
    DWORD mode = 0;
    console_ = ::GetConsoleMode(out_, &mode) != 0;
    DWORD errorMode = 0;
    errorConsole_ = ::GetConsoleMode(error_, &errorMode) != 0;
    DWORD inputMode = 0;
    if (console_ || errorConsole_ ||
        ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &inputMode)) {
      useOemCodePages();
      std::atexit(restoreCodePages);
    }
    display_ = systemTerminalDisplay();
    colour_ = console_ && (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 &&
              display_.colours;
    columns_ = columnsNamed(std::getenv("COLUMNS"));
  }

  bool outputIsTerminal() const override { return console_; }
  bool errorIsTerminal() const override { return errorConsole_; }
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

 protected:
  Status writeOutBytes(std::string_view bytes) override {
    return writeWhole(out_, bytes);
  }
  void writeErrorBytes(std::string_view bytes) override {
    (void)writeWhole(error_, bytes);
  }

 private:
  HANDLE out_;
  HANDLE error_;
  bool console_ = false;
  bool errorConsole_ = false;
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
