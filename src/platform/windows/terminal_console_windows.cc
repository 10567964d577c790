// The console of a real run on Windows: standard input and standard output,
// a console window or pipes and files.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdlib>

#include "console/terminal_console.h"
#include "console/terminal_side.h"
#include "files/file_system.h"
#include "platform/windows/console_code_page.h"

// A console is told from a pipe or a file by GetConsoleMode (not _isatty,
// which is true for NUL). On a console whose virtual-terminal processing
// can be switched on, colours and clears are these escape sequences
// (nothing else is ever sent):
//   ESC [ 2 J        erase the whole screen, to the current background
//   ESC [ H          cursor to line 1, column 1
//   ESC [ 0 ; F ; B m  reset attributes, then select foreground F and
//                    background B (SGR 30-37 / 90-97, 40-47 / 100-107)
//   ESC [ ? 25 h     show the cursor, at every end of the run
//   ESC [ 0 m        reset attributes, at every end of the run
// On an older console they are SetConsoleTextAttribute and a fill of the
// screen buffer. Either way the console's modes and attributes are put back
// as they were found at every end of the run: its normal end, the end of
// input, and Ctrl-C, Ctrl-Break or the window closed.
//
// Replies are read with the console's own line input (echo and line
// editing by the console: arrows, Home, End, history). Ctrl-Z at a prompt
// (a line holding byte 0x1A) is the end of input, as it is for the C
// runtime. Pipes and files are read and written in binary: bytes pass
// unchanged, CR LF stays CR LF and 0x1A is a byte like any other.

namespace survey {
namespace {

// The exit status of a run ended by a console event, as a POSIX shell
// reports a run ended by Ctrl-C (128 + SIGINT).
constexpr UINT kInterruptedStatus = 130;

// The console as this run found it and as it has set it. There is one per
// process: the console-control handler, which runs on a thread of its own,
// reads it to put the console back.
struct ConsoleState {
  HANDLE input = INVALID_HANDLE_VALUE;
  HANDLE output = INVALID_HANDLE_VALUE;
  bool inputIsConsole = false;
  bool outputIsConsole = false;
  DWORD inputMode = 0;   // As found.
  DWORD outputMode = 0;  // As found.
  WORD attributes = 0;   // As found.
  bool virtualTerminal = false;
};

ConsoleState state;
// Set once a console event has begun to end the run: a read that the event
// cut short then waits for the end instead of taking it as end of input.
volatile LONG ending = 0;
// One end of the run puts the console back, not two.
volatile LONG restored = 0;

// The console's code pages as found, while they are changed; 0 for none.
volatile LONG foundInputCodePage = 0;
volatile LONG foundOutputCodePage = 0;

void writeAll(HANDLE handle, std::string_view data) {
  while (!data.empty()) {
    DWORD n = 0;
    DWORD chunk = static_cast<DWORD>(
        data.size() < (DWORD{1} << 30) ? data.size() : (DWORD{1} << 30));
    if (!::WriteFile(handle, data.data(), chunk, &n, nullptr) || n == 0) {
      return;  // The screen is gone; the run goes on until input ends.
    }
    data.remove_prefix(n);
  }
}

BOOL WINAPI onConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      break;
    default:
      return FALSE;
  }
  ::InterlockedExchange(&ending, 1);
  abandonPendingReplacement();
  restoreTerminalAtExit();
  ::ExitProcess(kInterruptedStatus);
  return TRUE;
}

HANDLE handleOf(int fd) {
  return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

// Fills the whole screen buffer with blanks in the current attributes and
// puts the cursor at its top left (consoles without escape sequences).
void clearConsoleBuffer() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!::GetConsoleScreenBufferInfo(state.output, &info)) return;
  DWORD cells =
      static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  COORD origin = {0, 0};
  DWORD written = 0;
  ::FillConsoleOutputCharacterA(state.output, ' ', cells, origin, &written);
  ::FillConsoleOutputAttribute(state.output, info.wAttributes, cells, origin,
                               &written);
  ::SetConsoleCursorPosition(state.output, origin);
}

}  // namespace

void useOemCodePages() {
  const UINT oem = ::GetOEMCP();
  const UINT input = ::GetConsoleCP();
  const UINT output = ::GetConsoleOutputCP();
  // No console (0), or set already by this run.
  if (input != 0 && input != oem && foundInputCodePage == 0 &&
      ::SetConsoleCP(oem)) {
    ::InterlockedExchange(&foundInputCodePage, static_cast<LONG>(input));
  }
  if (output != 0 && output != oem && foundOutputCodePage == 0 &&
      ::SetConsoleOutputCP(oem)) {
    ::InterlockedExchange(&foundOutputCodePage, static_cast<LONG>(output));
  }
}

void restoreCodePages() {
  if (LONG input = ::InterlockedExchange(&foundInputCodePage, 0); input != 0) {
    ::SetConsoleCP(static_cast<UINT>(input));
  }
  if (LONG output = ::InterlockedExchange(&foundOutputCodePage, 0);
      output != 0) {
    ::SetConsoleOutputCP(static_cast<UINT>(output));
  }
}

class WindowsTerminal final : public TerminalSide {
 public:
  WindowsTerminal(int input, int output);

  bool inputIsTerminal() const override { return state.inputIsConsole; }
  bool outputIsTerminal() const override { return state.outputIsConsole; }
  void write(std::string_view bytes) override { writeAll(state.output, bytes); }
  bool read(std::string& bytes) override;
  // At the console's own line input, the ENTER after Ctrl-Z ends the line.
  bool endOfInputEndsLine() const override { return state.inputIsConsole; }
  bool takesEscapes() const override { return state.virtualTerminal; }
  void clearByCall() override { clearConsoleBuffer(); }
  void setColorsByCall(int foreground, int background) override;
  TerminalDisplay display() const override { return systemTerminalDisplay(); }
  void finish() override { restoreTerminalAtExit(); }
};

WindowsTerminal::WindowsTerminal(int input, int output) {
  ::_setmode(input, _O_BINARY);
  ::_setmode(output, _O_BINARY);
  state.input = handleOf(input);
  state.output = handleOf(output);
  state.inputIsConsole = ::GetConsoleMode(state.input, &state.inputMode) != 0;
  state.outputIsConsole =
      ::GetConsoleMode(state.output, &state.outputMode) != 0;
  restored = 0;
  // What the operator types reaches the file calls, and the screens show
  // the files' texts, in the OEM code page, as the door reads them.
  if (state.inputIsConsole || state.outputIsConsole) useOemCodePages();
  if (state.outputIsConsole) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (::GetConsoleScreenBufferInfo(state.output, &info)) {
      state.attributes = info.wAttributes;
    }
    state.virtualTerminal =
        ::SetConsoleMode(state.output,
                         state.outputMode | ENABLE_PROCESSED_OUTPUT |
                             ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
  }
  if (state.inputIsConsole) {
    // The console edits and echoes the line; Ctrl-C and Ctrl-Break reach
    // the handler. Insert and quick-edit stay as the operator set them.
    DWORD kept =
        state.inputMode &
        (ENABLE_INSERT_MODE | ENABLE_QUICK_EDIT_MODE | ENABLE_EXTENDED_FLAGS);
    ::SetConsoleMode(state.input, kept | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                      ENABLE_PROCESSED_INPUT);
  }
}

void WindowsTerminal::setColorsByCall(int foreground, int background) {
  ::SetConsoleTextAttribute(
      state.output,
      static_cast<WORD>((foreground & 15) | (background & 15) << 4));
}

bool WindowsTerminal::read(std::string& bytes) {
  // The console gives a line a read; piped input comes 4 KiB at a time.
  char buffer[4096];
  DWORD n = 0;
  if (!state.inputIsConsole) {
    if (!::ReadFile(state.input, buffer, sizeof buffer, &n, nullptr)) n = 0;
    bytes.append(buffer, n);
    return n > 0;
  }
  if (!::ReadConsoleA(state.input, buffer, sizeof buffer, &n, nullptr) ||
      n == 0) {
    // Ctrl-C or Ctrl-Break cut the line short: the handler, on its own
    // thread, is about to end the run.
    for (int i = 0; i < 200 && !ending; ++i) ::Sleep(10);
    if (ending) ::Sleep(INFINITE);
    return false;
  }
  // Ctrl-Z: the end of input; the line typed with it is dropped.
  if (std::string_view(buffer, n).find('\x1a') != std::string_view::npos) {
    return false;
  }
  bytes.append(buffer, n);
  return true;
}

Charset charsetOf(unsigned codePage) {
  if (codePage == CP_UTF8) return Charset::kUtf8;
  return Charset::codePage([codePage](unsigned char byte) {
    const char in = static_cast<char>(byte);
    wchar_t out = 0;
    return ::MultiByteToWideChar(codePage, 0, &in, 1, &out, 1) == 1 &&
           (out < 0x20 || (out >= 0x7F && out < 0xA0));
  });
}

// A console names itself in no TERM: it takes escape sequences or their
// calls, and colours unless NO_COLOR is set and not empty; its character
// set is its output code page.
TerminalDisplay systemTerminalDisplay() {
  const char* noColor = std::getenv("NO_COLOR");
  TerminalDisplay display;
  display.colours = noColor == nullptr || *noColor == '\0';
  display.charset = charsetOf(::GetConsoleOutputCP());
  return display;
}

std::unique_ptr<TerminalSide> makeTerminalSide(int input, int output) {
  return std::make_unique<WindowsTerminal>(input, output);
}

// Puts the console's modes and attributes back as they were found and
// shows the cursor: the one way out for every end of the run.
void restoreTerminalAtExit() {
  restoreCodePages();
  if (!state.outputIsConsole && !state.inputIsConsole) return;
  if (::InterlockedExchange(&restored, 1) != 0) return;
  if (state.outputIsConsole) {
    if (state.virtualTerminal) writeAll(state.output, kShowAndReset);
    ::SetConsoleTextAttribute(state.output, state.attributes);
    CONSOLE_CURSOR_INFO cursor;
    if (::GetConsoleCursorInfo(state.output, &cursor) && !cursor.bVisible) {
      cursor.bVisible = TRUE;
      ::SetConsoleCursorInfo(state.output, &cursor);
    }
    ::SetConsoleMode(state.output, state.outputMode);
  }
  if (state.inputIsConsole) ::SetConsoleMode(state.input, state.inputMode);
}

void endRunOutOfMemory() {
  abandonPendingReplacement();
  restoreTerminalAtExit();
  static constexpr char kLine[] = "survey-maint: out of memory\n";
  static_assert(std::string_view(kLine).substr(0, sizeof kLine - 2) ==
                kOutOfMemory);
  writeAll(::GetStdHandle(STD_ERROR_HANDLE),
           std::string_view(kLine, sizeof kLine - 1));
  ::ExitProcess(1);
}

void installSignalHandlers() { ::SetConsoleCtrlHandler(onConsoleEvent, TRUE); }

}  // namespace survey
