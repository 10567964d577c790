// The standard streams of a command on a POSIX system.
#include <errno.h>
#include <poll.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>

#include "console/command_output.h"
#include "console/terminal_display.h"

namespace survey {
namespace {

// Writes all of `bytes` to `fd`, waiting while a non-blocking stream is
// full; any other error stops the write and is returned.
Status writeWhole(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      const int err = errno;
      if (err == EINTR) continue;
      if (err == EAGAIN || err == EWOULDBLOCK) {
        struct pollfd wait = {fd, POLLOUT, 0};
        ::poll(&wait, 1, -1);
        continue;
      }
      const StatusCode code = err == EPIPE ? StatusCode::kClosedPipe
                              : err == ENOSPC || err == EDQUOT
                                  ? StatusCode::kNoSpace
                                  : StatusCode::kOther;
      return Status::failure(code, ::strerror(err));
    }
    // A write of nothing would be tried again for ever.
    if (n == 0) return Status::failure(StatusCode::kOther, ::strerror(EIO));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return Status();
}

class PosixCommandOutput : public CommandOutput {
 public:
  PosixCommandOutput()
      : terminal_(::isatty(STDOUT_FILENO) == 1),
        errorTerminal_(::isatty(STDERR_FILENO) == 1),
        display_(systemTerminalDisplay()),
        columns_(columnsNamed(std::getenv("COLUMNS"))) {}

  bool outputIsTerminal() const override { return terminal_; }
  bool errorIsTerminal() const override { return errorTerminal_; }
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

 protected:
  Status writeOutBytes(std::string_view bytes) override {
    return writeWhole(STDOUT_FILENO, bytes);
  }
  void writeErrorBytes(std::string_view bytes) override {
    (void)writeWhole(STDERR_FILENO, bytes);
  }

 private:
  bool terminal_;
  bool errorTerminal_;
  TerminalDisplay display_;
  int columns_;  // What COLUMNS gives, or 0.
};

}  // namespace

CommandOutput& systemCommandOutput() {
  static PosixCommandOutput output;
  return output;
}

}  // namespace survey
