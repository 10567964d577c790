// The terminal console on POSIX systems: file descriptors, termios and
// signals.
//
// Escape sequences written to a terminal (nothing else is ever sent):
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
// and, by the line editor while a reply is typed (console/line_editor.h):
//   CR, LF             to the start of the row; to the row below
//   ESC [ n A / B      cursor up / down n rows
//   ESC [ n C / D      cursor right / left n columns
//   ESC [ J            erase from the cursor to the end of the screen
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include "console/line_editor.h"
#include "console/terminal_console.h"
#include "console/terminal_side.h"
#include "files/text_file.h"

namespace survey {
namespace {

constexpr std::string_view kPasteOn = "\x1b[?2004h";
constexpr std::string_view kPasteOff = "\x1b[?2004l";

// The screen since the last clear is kept to be shown again; past this
// size its oldest lines go (more than any terminal shows at once).
constexpr std::size_t kMaxScreenRecord = 1 << 20;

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

// Puts the terminal back as the run found it. Async-signal-safe.
void resetTerminal() {
  int fd = terminal.outputFd;
  if (fd < 0) return;
  if (terminal.pasting) writeAll(fd, kPasteOff);
  terminal.pasting = 0;
  writeAll(fd, kShowAndReset);
  if (terminal.raw && terminal.inputFd >= 0) {
    ::tcsetattr(terminal.inputFd, TCSANOW, &terminal.found);
  }
  terminal.raw = 0;
}

bool inForeground(int fd) { return ::tcgetpgrp(fd) == ::getpgrp(); }

extern "C" void onTerminatingSignal(int sig) {
  if (keepTerminatingSignal(sig)) return;  // Raised again in a moment.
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

  void clearScreen() override;
  void setColors(int foreground, int background) override;
  void write(std::string_view text) override;
  std::optional<std::string> readLine() override;
  bool repliesNeedEcho() const override { return echoReplies_; }
  bool outputIsTerminal() const override { return colorOutput_; }
  void finish() override;

 private:
  void flush();
  void flushLines();
  void record(std::string_view text);
  std::optional<std::string> readPlainLine();
  std::optional<std::string> readEditedLine();
  bool waitForInput();
  void showAgainIfDue();
  void showScreenAgain();
  bool startKeys(std::string& out);
  bool enterRawMode();
  void leaveRawMode();
  std::size_t width() const;

  int inputFd_;
  int outputFd_;
  bool colorOutput_;
  bool echoReplies_;
  bool editing_;
  std::string output_;
  InputLines input_;
  struct termios rawModes_ = {};

  // The screen as it stands, to be shown again after a stop or a resize.
  std::string colors_;
  bool cleared_ = false;
  std::string screen_;      // The output since the last clear.
  std::string lastLine_;    // The output since the last line end.
  bool typing_ = false;     // A reply is being typed.
  bool redrawDue_ = false;  // The screen was shown again while typing.
  LineEditor editor_;
};

PosixTerminal::PosixTerminal(int input, int output)
    : inputFd_(input),
      outputFd_(output),
      colorOutput_(::isatty(output) == 1),
      echoReplies_(::isatty(input) != 1),
      editing_(colorOutput_ && !echoReplies_) {
  if (editing_ && ::tcgetattr(inputFd_, &terminal.found) != 0) {
    editing_ = false;
  }
  if (colorOutput_) {
    terminal.outputFd = outputFd_;
    terminal.inputFd = editing_ ? inputFd_ : -1;
    terminal.raw = 0;
    terminal.pasting = 0;
    terminal.ended = 0;
    terminal.resumed = 0;
    terminal.away = 0;
    terminal.resized = 0;
  }
}

PosixTerminal::~PosixTerminal() {
  flush();
  if (colorOutput_ && terminal.outputFd == outputFd_) {
    terminal.outputFd = -1;
    terminal.inputFd = -1;
  }
}

void PosixTerminal::clearScreen() {
  if (!colorOutput_) return;
  output_ += kClearSequence;
  cleared_ = true;
  screen_.clear();
  lastLine_.clear();
}

void PosixTerminal::setColors(int foreground, int background) {
  if (!colorOutput_) return;
  colors_ = colorSequence(foreground, background);
  output_ += colors_;
  record(colors_);
}

void PosixTerminal::write(std::string_view text) {
  output_ += text;
  if (colorOutput_) record(text);
}

void PosixTerminal::record(std::string_view text) {
  screen_ += text;
  std::size_t end = text.rfind('\n');
  if (end == std::string_view::npos) {
    lastLine_ += text;
  } else {
    lastLine_.assign(text.substr(end + 1));
  }
  if (screen_.size() > kMaxScreenRecord) {
    std::size_t cut = screen_.find('\n', screen_.size() - kMaxScreenRecord / 2);
    if (cut != std::string::npos) screen_.erase(0, cut + 1);
  }
}

void PosixTerminal::flush() {
  writeAll(outputFd_, output_);
  output_.clear();
}

void PosixTerminal::finish() {
  // The input ended after a prompt: the shell's prompt goes on a line of
  // its own.
  if (colorOutput_ && input_.ended && !lastLine_.empty()) output_ += '\n';
  flush();
  if (colorOutput_ && terminal.outputFd == outputFd_) restoreTerminalAtExit();
}

void PosixTerminal::flushLines() {
  std::size_t end = output_.rfind('\n');
  if (end == std::string::npos) return;
  writeAll(outputFd_, std::string_view(output_).substr(0, end + 1));
  output_.erase(0, end + 1);
}

std::optional<std::string> PosixTerminal::readLine() {
  if (input_.ended || !editing_) {
    flush();
    if (input_.ended) return std::nullopt;
    showAgainIfDue();
    return readPlainLine();
  }
  // The prompt's own row is written once the keyboard is in raw mode (it
  // holds no line end, which raw mode would not take back to the first
  // column), so that a reply typed the moment the prompt shows is not
  // echoed by the terminal's own line mode.
  flushLines();
  showAgainIfDue();
  return readEditedLine();
}

std::optional<std::string> PosixTerminal::readPlainLine() {
  return input_.next([this](std::string& bytes) {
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
  });
}

std::optional<std::string> PosixTerminal::readEditedLine() {
  std::string out = std::move(output_);
  output_.clear();
  if (!startKeys(out)) {
    editing_ = false;  // The terminal's own line input, then.
    output_ = std::move(out);
    flush();
    return readPlainLine();
  }
  typing_ = true;
  editor_.begin(width(), textColumns(lastLine_), out);
  writeAll(outputFd_, out);
  auto typing = [&] {
    return editor_.state() == LineEditor::State::Typing ||
           editor_.state() == LineEditor::State::DroppingPaste;
  };
  while (typing()) {
    out.clear();
    if (input_.pos < input_.bytes.size()) {
      std::string_view keys(input_.bytes);
      input_.pos += editor_.feed(keys.substr(input_.pos), out);
      writeAll(outputFd_, out);
      continue;
    }
    input_.bytes.clear();
    input_.pos = 0;
    // After the screen was shown again (a stop, a resize), the keyboard
    // goes back to raw mode and then the reply is drawn again, before any
    // key is read; where raw mode is refused, it is tried before each wait.
    if (redrawDue_ && startKeys(out)) {
      redrawDue_ = false;
      editor_.redraw(width(), textColumns(lastLine_), out);
      writeAll(outputFd_, out);
      out.clear();
    }
    if (!waitForInput()) continue;
    char buffer[4096];
    ssize_t n = ::read(inputFd_, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || wouldBlock(errno))) continue;
    if (n <= 0) {
      editor_.endOfInput(out);
      writeAll(outputFd_, out);
      break;
    }
    input_.bytes.append(buffer, static_cast<std::size_t>(n));
  }
  typing_ = false;
  leaveRawMode();
  if (editor_.state() != LineEditor::State::Entered) {
    input_.ended = true;
    record("\n");  // The editor went to a fresh line.
    return std::nullopt;
  }
  record(editor_.shownLine());
  record("\n");
  return editor_.line();
}

// Waits until the keyboard has bytes to read. Returns false when a stop or
// a resize came first (the screen is then shown again).
bool PosixTerminal::waitForInput() {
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
    showAgainIfDue();
    return false;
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
  if (ready < 0 && error != EINTR) return true;  // Let read report it.
  return ready > 0;
}

void PosixTerminal::showAgainIfDue() {
  if (!colorOutput_ || !(terminal.resumed || terminal.resized)) return;
  // In the background the terminal is the shell's: a later `fg`
  // continues the run again.
  bool resumed = terminal.resumed;
  terminal.resumed = 0;
  terminal.resized = 0;
  if (!inForeground(outputFd_)) return;
  if (!resumed && !typing_) return;  // A resize between replies.
  showScreenAgain();
}

void PosixTerminal::showScreenAgain() {
  terminal.away = 0;
  output_.clear();  // The screen record holds it too.
  bool wasRaw = terminal.raw;
  if (wasRaw) leaveRawMode();
  // The modes may have been changed while the run was stopped.
  if (editing_ && !wasRaw) ::tcgetattr(inputFd_, &terminal.found);
  std::string again = colors_;
  if (cleared_) again += kClearSequence;
  again += screen_;
  writeAll(outputFd_, again);
  // A reply being typed is drawn again by the typing loop, once the
  // keyboard is back in raw mode.
  redrawDue_ = typing_;
}

// Puts the keyboard in raw mode and then adds to `out` the sequence that
// switches bracketed paste on. False, with neither switched on, when the
// terminal refuses raw mode.
bool PosixTerminal::startKeys(std::string& out) {
  if (!enterRawMode()) return false;
  out += kPasteOn;
  terminal.pasting = 1;
  return true;
}

bool PosixTerminal::enterRawMode() {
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
  return true;
}

void PosixTerminal::leaveRawMode() {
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
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    ::sigaction(sig, &action, nullptr);
  }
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
