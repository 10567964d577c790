// The operator's editor on a POSIX system: the form's private temporary
// file, the editor run through the shell, and standard input.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "console/editor.h"

extern char** environ;

namespace survey {
namespace {

Status errnoFailure(int error) {
  return Status::failure(error == ENOENT ? StatusCode::kNotFound
                         : error == EACCES || error == EPERM
                             ? StatusCode::kPermission
                             : StatusCode::kOther,
                         ::strerror(error));
}

std::string environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// True when `name` is a program that PATH finds.
bool onPath(const std::string& name) {
  const std::string path = environmentValue("PATH");
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t end = path.find(':', at);
    if (end == std::string::npos) end = path.size();
    std::string folder = path.substr(at, end - at);
    if (folder.empty()) folder = ".";
    const std::string candidate = folder + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return true;
    at = end + 1;
  }
  return false;
}

// The editor to run: VISUAL, else EDITOR, else Debian's editor, else vi.
std::string editorCommand() {
  for (const char* name : {"VISUAL", "EDITOR"}) {
    std::string value = environmentValue(name);
    if (!value.empty()) return value;
  }
  return onPath("editor") ? "editor" : "vi";
}

class PosixEditor : public Editor {
 public:
  Status makePrivateFile(std::string_view stem, std::string_view bytes,
                         std::string& path) override {
    std::string folder = environmentValue("TMPDIR");
    if (folder.empty()) folder = "/tmp";
    std::string name = folder + "/" + std::string(stem) + "-XXXXXX.txt";
    // mkstemps makes the file anew with the bits 0600 whatever the umask:
    // the form holds the survey's texts, which need not be the board's.
    const int fd = ::mkstemps(name.data(), 4);
    if (fd < 0) return errnoFailure(errno);
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        const int error = errno;
        ::close(fd);
        ::unlink(name.c_str());
        return errnoFailure(error);
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    if (::close(fd) != 0) {
      const int error = errno;
      ::unlink(name.c_str());
      return errnoFailure(error);
    }
    path = std::move(name);
    return Status();
  }

  EditorRun edit(std::string_view path) override {
    EditorRun run;
    run.command = editorCommand();
    // Through the shell as other tools run an editor, so that "code
    // --wait" works; the form's name is passed as an argument, never
    // spliced into the command. The shell becomes the editor (exec), so
    // that a signal that ends the editor is seen as such.
    const std::string script = "exec " + run.command + " \"$1\"";
    const std::string file(path);
    const char* argv[] = {"sh", "-c",         script.c_str(),
                          "sh", file.c_str(), nullptr};
    // While the editor runs, an interrupt typed at the terminal is its own
    // to handle, as system() leaves it.
    struct sigaction ignore = {}, oldInt = {}, oldQuit = {};
    ignore.sa_handler = SIG_IGN;
    ::sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, &oldInt);
    ::sigaction(SIGQUIT, &ignore, &oldQuit);
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    sigset_t defaults;
    ::sigemptyset(&defaults);
    ::sigaddset(&defaults, SIGINT);
    ::sigaddset(&defaults, SIGQUIT);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, "/bin/sh", nullptr, &attributes,
                                      const_cast<char* const*>(argv), environ);
    ::posix_spawnattr_destroy(&attributes);
    int status = 0;
    if (spawned == 0) {
      while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
    }
    ::sigaction(SIGINT, &oldInt, nullptr);
    ::sigaction(SIGQUIT, &oldQuit, nullptr);
    if (spawned != 0) {
      run.outcome = EditorRun::Outcome::kNotRun;
      run.reason = ::strerror(spawned);
    } else if (WIFSIGNALED(status)) {
      run.outcome = EditorRun::Outcome::kKilled;
      run.code = WTERMSIG(status);
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
      // The shell's status for a command it did not find.
      run.outcome = EditorRun::Outcome::kNotFound;
    } else {
      run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    }
    return run;
  }

  std::optional<std::string> readReply() override {
    // A byte at a time, so that nothing after the line is taken from the
    // input.
    std::string line;
    for (;;) {
      char c = 0;
      const ssize_t n = ::read(STDIN_FILENO, &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (line.empty()) return std::nullopt;
        return line;
      }
      if (c == '\n') break;
      line += c;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }

  Status readStandardInput(std::string& bytes, std::size_t limit) override {
    bytes.clear();
    std::string block(64 * 1024, '\0');
    for (;;) {
      const ssize_t n = ::read(STDIN_FILENO, block.data(), block.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return errnoFailure(errno);
      }
      if (n == 0) return Status();
      if (bytes.size() + static_cast<std::size_t>(n) > limit) {
        return Status::failure(StatusCode::kOther,
                               "Larger than the most a form may hold");
      }
      bytes.append(block.data(), static_cast<std::size_t>(n));
    }
  }
};

}  // namespace

Editor& systemEditor() {
  static PosixEditor editor;
  return editor;
}

}  // namespace survey
