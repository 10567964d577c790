// The standard streams of a command on a POSIX system.
#include <errno.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>

#include "console/command_output.h"
#include "console/terminal_display.h"

namespace survey {
namespace {

// Writes all of `bytes` to `fd`, waiting while a non-blocking stream is
// full; gives up on any other error.
void writeWhole(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        struct pollfd wait = {fd, POLLOUT, 0};
        ::poll(&wait, 1, -1);
        continue;
      }
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

class PosixCommandOutput : public CommandOutput {
 public:
  PosixCommandOutput()
      : terminal_(::isatty(STDOUT_FILENO) == 1),
        display_(systemTerminalDisplay()),
        columns_(columnsNamed(std::getenv("COLUMNS"))) {}

  void writeOut(std::string_view bytes) override {
    writeWhole(STDOUT_FILENO, bytes);
  }
  void writeError(std::string_view bytes) override {
    writeWhole(STDERR_FILENO, bytes);
  }
  bool outputIsTerminal() const override { return terminal_; }
  bool colourWanted() const override { return terminal_ && display_.colours; }
  Charset charset() const override { return display_.charset; }
  int width() const override {
    struct winsize size = {};
    if (terminal_ && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 &&
        size.ws_col > 0) {
      return size.ws_col;
    }
    return columns_ > 0 ? columns_ : 80;
  }

 private:
  bool terminal_;
  TerminalDisplay display_;
  int columns_;  // What COLUMNS gives, or 0.
};

}  // namespace

CommandOutput& systemCommandOutput() {
  static PosixCommandOutput output;
  return output;
}

}  // namespace survey
