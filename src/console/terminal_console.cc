#include "console/terminal_console.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <array>

#include "console/text_file.h"

// Escape sequences written to a terminal (nothing else is ever sent):
//   ESC [ 2 J        erase the whole screen, to the current background
//   ESC [ H          cursor to line 1, column 1
//   ESC [ 0 ; F ; B m  reset attributes, then select foreground F and
//                    background B (SGR 30-37 / 90-97, 40-47 / 100-107)
//   ESC [ 0 m        reset attributes, at the end of the run

namespace survey {
namespace {

constexpr std::string_view kClear = "\x1b[2J\x1b[H";
constexpr std::string_view kReset = "\x1b[0m";

// The text palette lists blue, green, cyan, red, magenta, brown and light
// grey in that order after black; ANSI lists red before blue. This maps a
// palette colour 0-7 to its ANSI colour number.
constexpr std::array<int, 8> kPaletteToAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

void writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // The screen is gone; the run goes on until input ends.
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

int signalOutputFd = -1;

// The one way out of a run cut short: the replacement under way removed and
// the terminal's attributes reset.
void abandonRun() {
  abandonPendingReplacement();
  if (signalOutputFd >= 0) {
    ssize_t ignored = ::write(signalOutputFd, kReset.data(), kReset.size());
    (void)ignored;
  }
}

extern "C" void onTerminatingSignal(int sig) {
  abandonRun();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

std::string sgrForeground(int color) {
  int ansi = kPaletteToAnsi[static_cast<std::size_t>(color & 7)];
  return std::to_string((color & 8 ? 90 : 30) + ansi);
}

std::string sgrBackground(int color) {
  int ansi = kPaletteToAnsi[static_cast<std::size_t>(color & 7)];
  return std::to_string((color & 8 ? 100 : 40) + ansi);
}

TerminalConsole::TerminalConsole(int inputFd, int outputFd)
    : inputFd_(inputFd),
      outputFd_(outputFd),
      colorOutput_(::isatty(outputFd) == 1),
      echoReplies_(::isatty(inputFd) != 1) {}

TerminalConsole::~TerminalConsole() { flush(); }

void TerminalConsole::clearScreen() {
  if (colorOutput_) output_ += kClear;
}

void TerminalConsole::setColors(int foreground, int background) {
  if (!colorOutput_) return;
  output_ += "\x1b[0;";
  output_ += sgrForeground(foreground);
  output_ += ';';
  output_ += sgrBackground(background);
  output_ += 'm';
}

void TerminalConsole::finish() {
  if (colorOutput_) output_ += kReset;
  flush();
}

void TerminalConsole::write(std::string_view text) { output_ += text; }

void TerminalConsole::flush() {
  writeAll(outputFd_, output_);
  output_.clear();
}

std::optional<std::string> TerminalConsole::readLine() {
  flush();
  if (inputEnded_) return std::nullopt;
  std::size_t searched = inputPos_;  // No line end before this position.
  for (;;) {
    std::size_t end = input_.find('\n', searched);
    if (end != std::string::npos || inputEnded_) {
      if (end == std::string::npos && inputPos_ == input_.size()) {
        return std::nullopt;
      }
      if (end == std::string::npos) end = input_.size();
      std::string line = input_.substr(inputPos_, end - inputPos_);
      inputPos_ = end < input_.size() ? end + 1 : end;
      return line;
    }
    // Keep only the unread part, then read more. A long line is searched
    // for its end only in the bytes that each read adds.
    input_.erase(0, inputPos_);
    inputPos_ = 0;
    searched = input_.size();
    // A terminal gives a line a read. Piped input comes 4 KiB at a time, so
    // that a long session needs no more memory than a short one.
    char buffer[4096];
    ssize_t n = ::read(inputFd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      inputEnded_ = true;
      continue;
    }
    input_.append(buffer, static_cast<std::size_t>(n));
  }
}

void endRunOutOfMemory() {
  abandonRun();
  static constexpr char kLine[] = "survey-maint: out of memory\n";
  static_assert(std::string_view(kLine).substr(0, sizeof kLine - 2) ==
                kOutOfMemory);
  ssize_t ignored = ::write(STDERR_FILENO, kLine, sizeof kLine - 1);
  (void)ignored;
  ::_exit(1);
}

void installSignalHandlers(int outputFd) {
  signalOutputFd = ::isatty(outputFd) == 1 ? outputFd : -1;
  struct sigaction action = {};
  action.sa_handler = onTerminatingSignal;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &action, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace survey
