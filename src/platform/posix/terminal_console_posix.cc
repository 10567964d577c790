// The terminal console on POSIX systems: file descriptors, termios and
// signals.
//
// Escape sequences written to a terminal (nothing else is ever sent, and
// none of them where TERM is unset, empty or "dumb", nor the colours where
// the terminal has none or NO_COLOR is set; console/terminal_display.h):
//   ESC [ 2 J          erase the whole screen, to the current background
//   ESC [ H            cursor to line 1, column 1
//   ESC [ 0 ; F ; B m  reset attributes, then select foreground F and
//                      background B (SGR 30-37 / 90-97, 40-47 / 100-107)
//   ESC [ 0 m          reset attributes, at every end of the run and before
//                      a stop
//   ESC [ ? 25 h       show the cursor, at every end and before a stop
//   ESC [ ? 2004 h     bracketed paste on, while a reply is typed
//   ESC [ ? 2004 l     bracketed paste off, when the reply ends, at every
//                      end and before a stop
//   ESC [ n B          before a stop, cursor down n rows to the last row
//                      of a reply being typed
// and, by the line editor while a reply is typed (console/line_editor.h):
//   CR, LF             to the start of the row; to the row below
//   ESC [ n A / B      cursor up / down n rows
//   ESC [ n C / D      cursor right / left n columns
//   ESC [ J            erase from the cursor to the end of the screen
#include <errno.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "console/terminal_console.h"
#include "console/terminal_side.h"
#include "files/file_system.h"
#include "platform/posix/replacement_temporary.h"

namespace survey {
namespace {

constexpr std::string_view kPasteOn = "\x1b[?2004h";
constexpr std::string_view kPasteOff = "\x1b[?2004l";

// What the signal handlers need of the console on a terminal. Written by
// the console, read by the handlers; the termios modes are written only
// while no reply is typed (`raw` is 0).
struct TerminalState {
  volatile sig_atomic_t outputFd = -1;  // The terminal, or -1.
  volatile sig_atomic_t inputFd = -1;   // Its keyboard when editing, or -1.
  volatile sig_atomic_t raw = 0;        // The keyboard is in raw mode.
  volatile sig_atomic_t pasting = 0;    // Bracketed paste is on.
  volatile sig_atomic_t ended = 0;      // The end of the run restored it.
  volatile sig_atomic_t resumed = 0;    // Continued after a stop.
  volatile sig_atomic_t away = 0;       // A stop reset it; not shown since.
  volatile sig_atomic_t resized = 0;    // The window changed its size.
  volatile sig_atomic_t escapes = 1;    // It takes escape sequences.
  volatile sig_atomic_t rowsBelow = 0;  // Rows of the reply below the cursor.
  struct termios found;                 // The modes the run found.
};

TerminalState terminal;

// Waits until `fd` (a stream set non-blocking by whoever shares it) is
// ready for `events`; false when it cannot be waited for. Async-signal-safe.
bool waitReady(int fd, short events) {
  struct pollfd ready = {fd, events, 0};
  for (;;) {
    int n = ::poll(&ready, 1, -1);
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

bool wouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// Writes all of `data`, waiting while a non-blocking stream is full; stops
// where the stream fails (the screen is gone: the run goes on until input
// ends). Async-signal-safe.
void writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && wouldBlock(errno) && waitReady(fd, POLLOUT)) continue;
    if (n <= 0) return;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Writes ESC [ n B, which moves the cursor down n rows. Async-signal-safe.
void writeCursorDown(int fd, unsigned long rows) {
  char sequence[32] = {'\x1b', '['};
  char digits[20];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + rows % 10);
    rows /= 10;
  } while (rows != 0);
  std::size_t length = 2;
  while (count > 0) sequence[length++] = digits[--count];
  sequence[length++] = 'B';
  writeAll(fd, std::string_view(sequence, length));
}

// Puts the terminal back as the run found it. Async-signal-safe.
void resetTerminal() {
  int fd = terminal.outputFd;
  if (fd < 0) return;
  if (terminal.pasting) writeAll(fd, kPasteOff);
  terminal.pasting = 0;
  if (terminal.escapes) writeAll(fd, kShowAndReset);
  if (terminal.raw && terminal.inputFd >= 0) {
    ::tcsetattr(terminal.inputFd, TCSANOW, &terminal.found);
  }
  terminal.raw = 0;
}

bool inForeground(int fd) { return ::tcgetpgrp(fd) == ::getpgrp(); }

extern "C" void onTerminatingSignal(int sig) {
  abandonPendingReplacement();
  restoreTerminalAtExit();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

extern "C" void onStopSignal(int sig);

// Catches SIGTSTP, or SIGTTIN. A read of the keyboard from the background
// is cut short by SIGTTIN (no SA_RESTART) once the run is continued, so
// that the screen is shown again, the keyboard in raw mode, before the
// reply is read on: restarted, the read would take the rest of the reply
// in the terminal's own line mode.
void catchStop(int sig) {
  struct sigaction action = {};
  action.sa_handler = onStopSignal;
  action.sa_flags = sig == SIGTTIN ? 0 : SA_RESTART;
  sigemptyset(&action.sa_mask);
  ::sigaction(sig, &action, nullptr);
}

extern "C" void onStopSignal(int sig) {
  int saved = errno;
  int fd = terminal.outputFd;
  if (fd >= 0 && !terminal.ended && inForeground(fd)) {
    // Below a reply that wraps, so that the shell's lines go under it.
    if (terminal.raw && terminal.rowsBelow > 0) {
      writeCursorDown(fd, static_cast<unsigned long>(terminal.rowsBelow));
    }
    resetTerminal();
    terminal.away = 1;
  }
  // Stop as the default action does, then catch the next stop again.
  ::signal(sig, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(sig);
  catchStop(sig);
  errno = saved;
}

extern "C" void onContinue(int) { terminal.resumed = 1; }
extern "C" void onResize(int) { terminal.resized = 1; }

}  // namespace

class PosixTerminal final : public TerminalSide {
 public:
  PosixTerminal(int input, int output);
  ~PosixTerminal() override;

  bool inputIsTerminal() const override { return inputIsTerminal_; }
  bool outputIsTerminal() const override { return outputIsTerminal_; }
  void write(std::string_view bytes) override { writeAll(outputFd_, bytes); }
  bool read(std::string& bytes) override;
  void finish() override;
  TerminalDisplay display() const override { return display_; }
  bool editsKeys() const override { return editing_; }
  bool startKeys(std::string& out) override;
  void stopKeys() override;
  Keys readKeys(std::string& bytes) override;
  std::size_t width() const override;
  std::size_t height() const override;
  void setRowsBelowCursor(std::size_t rows) override {
    terminal.rowsBelow = static_cast<sig_atomic_t>(rows);
  }
  bool screenLost(bool typing) override;

 private:
  int inputFd_;
  int outputFd_;
  bool outputIsTerminal_;
  bool inputIsTerminal_;
  TerminalDisplay display_;
  bool editing_;  // Both are a terminal that takes escape sequences, whose
                  // modes were read.
  struct termios rawModes_ = {};
};

PosixTerminal::PosixTerminal(int input, int output)
    : inputFd_(input),
      outputFd_(output),
      outputIsTerminal_(::isatty(output) == 1),
      inputIsTerminal_(::isatty(input) == 1),
      display_(systemTerminalDisplay()),
      editing_(outputIsTerminal_ && inputIsTerminal_ && display_.escapes) {
  if (editing_ && ::tcgetattr(inputFd_, &terminal.found) != 0) {
    editing_ = false;
  }
  if (outputIsTerminal_) {
    terminal.outputFd = outputFd_;
    terminal.inputFd = editing_ ? inputFd_ : -1;
    terminal.raw = 0;
    terminal.pasting = 0;
    terminal.ended = 0;
    terminal.resumed = 0;
    terminal.away = 0;
    terminal.resized = 0;
    terminal.escapes = display_.escapes ? 1 : 0;
    terminal.rowsBelow = 0;
  }
}

PosixTerminal::~PosixTerminal() {
  if (outputIsTerminal_ && terminal.outputFd == outputFd_) {
    terminal.outputFd = -1;
    terminal.inputFd = -1;
  }
}

void PosixTerminal::finish() {
  if (outputIsTerminal_ && terminal.outputFd == outputFd_) {
    restoreTerminalAtExit();
  }
}

bool PosixTerminal::read(std::string& bytes) {
  for (;;) {
    // A terminal gives a line a read. Piped input comes 4 KiB at a time,
    // so that a long session needs no more memory than a short one.
    char buffer[4096];
    ssize_t n = ::read(inputFd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // A non-blocking stream with nothing in it yet: only its end ends
    // the input.
    if (n < 0 && wouldBlock(errno) && waitReady(inputFd_, POLLIN)) continue;
    if (n <= 0) return false;
    bytes.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
}

// Waits until the keyboard has bytes to read, unless a stop or a resize
// comes first, and reads them.
TerminalSide::Keys PosixTerminal::readKeys(std::string& bytes) {
  sigset_t events, previous;
  sigemptyset(&events);
  sigaddset(&events, SIGCONT);
  sigaddset(&events, SIGWINCH);
  ::sigprocmask(SIG_BLOCK, &events, &previous);
  // After a stop the terminal is the shell's until the run is in the
  // foreground again, and then the screen is shown before any key is read.
  // (A shell's `fg` of a run that `bg` continued sends no SIGCONT.)
  bool away = terminal.away;
  if (away && inForeground(outputFd_)) terminal.resumed = 1;
  if (terminal.resumed || terminal.resized) {
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    return Keys::kScreenDue;
  }
  int ready;
  if (away) {
    // In the background: its keys are the shell's. Look again in a while,
    // or at the next SIGCONT.
    static const struct timespec kWhile = {0, 100'000'000};
    ::pselect(0, nullptr, nullptr, nullptr, &kWhile, &previous);
    ready = 0;
  } else {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(inputFd_, &readable);
    ready = ::pselect(inputFd_ + 1, &readable, nullptr, nullptr, nullptr,
                      &previous);
  }
  int error = errno;
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
  // A failed wait lets the read report it.
  if (ready == 0 || (ready < 0 && error == EINTR)) return Keys::kNone;
  char buffer[4096];
  ssize_t n = ::read(inputFd_, buffer, sizeof buffer);
  if (n < 0 && (errno == EINTR || wouldBlock(errno))) return Keys::kNone;
  if (n <= 0) return Keys::kEnded;
  bytes.append(buffer, static_cast<std::size_t>(n));
  return Keys::kRead;
}

bool PosixTerminal::screenLost(bool typing) {
  if (!outputIsTerminal_ || !(terminal.resumed || terminal.resized)) {
    return false;
  }
  // In the background the terminal is the shell's: a later `fg`
  // continues the run again.
  bool resumed = terminal.resumed;
  terminal.resumed = 0;
  terminal.resized = 0;
  if (!inForeground(outputFd_)) return false;
  if (!resumed && !typing) return false;  // A resize between replies.
  terminal.away = 0;
  bool wasRaw = terminal.raw;
  if (wasRaw) stopKeys();
  // The modes may have been changed while the run was stopped.
  if (editing_ && !wasRaw) ::tcgetattr(inputFd_, &terminal.found);
  return true;
}

// Puts the keyboard in raw mode and then adds to `out` the sequence that
// switches bracketed paste on.
bool PosixTerminal::startKeys(std::string& out) {
  rawModes_ = terminal.found;
  // As typed: no echo, no line editing, no extended keys (Ctrl-V, Ctrl-O),
  // no flow control (Ctrl-S, Ctrl-Q), CR kept as CR, all 8 bits, output
  // as written. The signal keys stay: Ctrl-C, Ctrl-\ and Ctrl-Z.
  rawModes_.c_lflag &= static_cast<tcflag_t>(~(ECHO | ICANON | IEXTEN));
  rawModes_.c_iflag &=
      static_cast<tcflag_t>(~(BRKINT | ICRNL | INPCK | ISTRIP | IXON));
  rawModes_.c_oflag &= static_cast<tcflag_t>(~OPOST);
  rawModes_.c_cflag |= CS8;
  rawModes_.c_cc[VMIN] = 1;
  rawModes_.c_cc[VTIME] = 0;
  if (::tcsetattr(inputFd_, TCSANOW, &rawModes_) != 0) return false;
  terminal.raw = 1;
  out += kPasteOn;
  terminal.pasting = 1;
  return true;
}

void PosixTerminal::stopKeys() {
  if (terminal.pasting) writeAll(outputFd_, kPasteOff);
  terminal.pasting = 0;
  if (terminal.raw) {
    terminal.raw = 0;
    ::tcsetattr(inputFd_, TCSANOW, &terminal.found);
  }
}

std::size_t PosixTerminal::width() const {
  struct winsize size = {};
  if (::ioctl(outputFd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    return size.ws_col;
  }
  return 80;
}

std::size_t PosixTerminal::height() const {
  struct winsize size = {};
  if (::ioctl(outputFd_, TIOCGWINSZ, &size) == 0) return size.ws_row;
  return 0;
}

namespace {

// The name of the character set that the locale's variables name, where
// the locale itself cannot be set (it is not installed): the first of
// LC_ALL, LC_CTYPE and LANG that is set and not empty ("en_US.UTF-8").
std::string codesetOfLocaleName() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') continue;
    std::string name = value;
    std::size_t dot = name.find('.');
    if (dot == std::string::npos) return "";
    return name.substr(dot + 1, name.find('@', dot) - dot - 1);
  }
  return "";
}

}  // namespace

TerminalDisplay systemTerminalDisplay() {
  // The locale's character set, read with LC_CTYPE set from the
  // environment and then put back, so that nothing else of the run depends
  // on the locale.
  const char* current = ::setlocale(LC_CTYPE, nullptr);
  const std::string saved = current == nullptr ? "C" : current;
  std::string codeset;
  if (::setlocale(LC_CTYPE, "") != nullptr) {
    codeset = ::nl_langinfo(CODESET);
  } else {
    codeset = codesetOfLocaleName();
  }
  ::setlocale(LC_CTYPE, saved.c_str());
  return terminalDisplayFor(std::getenv("TERM"), std::getenv("NO_COLOR"),
                            codeset.c_str());
}

std::unique_ptr<TerminalSide> makeTerminalSide(int input, int output) {
  return std::make_unique<PosixTerminal>(input, output);
}

void restoreTerminalAtExit() {
  if (terminal.ended || terminal.outputFd < 0) return;
  terminal.ended = 1;
  resetTerminal();
}

void endRunOutOfMemory() {
  abandonPendingReplacement();
  restoreTerminalAtExit();
  static constexpr char kLine[] = "survey-maint: out of memory\n";
  static_assert(std::string_view(kLine).substr(0, sizeof kLine - 2) ==
                kOutOfMemory);
  writeAll(STDERR_FILENO, std::string_view(kLine, sizeof kLine - 1));
  ::_exit(1);
}

void installSignalHandlers() {
  struct sigaction action = {};
  action.sa_handler = onTerminatingSignal;
  sigemptyset(&action.sa_mask);
  for (int sig : kTerminatingSignals) ::sigaction(sig, &action, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
  if (terminal.outputFd < 0) return;  // Not a terminal: nothing to redo.
  catchStop(SIGTSTP);
  if (terminal.inputFd >= 0) catchStop(SIGTTIN);
  struct sigaction event = {};
  event.sa_flags = SA_RESTART;
  sigemptyset(&event.sa_mask);
  event.sa_handler = onContinue;
  ::sigaction(SIGCONT, &event, nullptr);
  if (terminal.inputFd >= 0) {
    event.sa_handler = onResize;
    ::sigaction(SIGWINCH, &event, nullptr);
  }
}

}  // namespace survey
