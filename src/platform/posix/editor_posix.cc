// The operator's editor on a POSIX system: the form in a private
// temporary folder, the editor run through the shell, and standard input.
#include <dirent.h>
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

// Writes all of `bytes` to `fd`; returns 0 or the error.
int writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// Removes the entry `name` of the folder `parent`, a folder with what is
// in it (to a few levels: an editor's own folder of backups); a link is
// removed itself, never followed.
void removeEntry(int parent, const char* name, int depth) {
  if (::unlinkat(parent, name, 0) == 0 || depth == 0) return;
  const int fd =
      ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  DIR* folder = ::fdopendir(fd);
  if (folder == nullptr) {
    ::close(fd);
    return;
  }
  while (const dirent* entry = ::readdir(folder)) {
    const std::string_view entryName = entry->d_name;
    if (entryName == "." || entryName == "..") continue;
    removeEntry(fd, entry->d_name, depth - 1);
  }
  ::closedir(folder);
  ::unlinkat(parent, name, AT_REMOVEDIR);
}

// The folder part of `path`, a form's name.
std::string folderOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(
      path.substr(0, slash == std::string_view::npos ? 0 : slash));
}

class PosixEditor : public Editor {
 public:
  Status makeForm(std::string_view stem, std::string_view bytes,
                  std::string& path) override {
    std::string temporary = environmentValue("TMPDIR");
    if (temporary.empty()) temporary = "/tmp";
    const std::string cannot =
        "Cannot make the form's folder in " + temporary + ": ";
    struct stat folderStat = {};
    if (::stat(temporary.c_str(), &folderStat) != 0) {
      return Status::failure(StatusCode::kOther, cannot + ::strerror(errno));
    }
    if (!S_ISDIR(folderStat.st_mode)) {
      return Status::failure(StatusCode::kOther, cannot + ::strerror(ENOTDIR));
    }
    // Where others may write the folder and its sticky bit does not keep
    // them off this user's entries, they could move the form's folder
    // away and put one of their own in its place.
    if ((folderStat.st_mode & (S_IWGRP | S_IWOTH)) != 0 &&
        (folderStat.st_mode & S_ISVTX) == 0) {
      return Status::failure(
          StatusCode::kOther,
          "The temporary folder " + temporary +
              " may be written by others and has no sticky bit: the form is "
              "not made there (set TMPDIR to a folder of your own)");
    }
    // mkdtemp makes the folder anew with the bits 0700 whatever the umask:
    // the form holds the survey's texts, which need not be the board's,
    // and an editor's backups and swap files go in it too.
    std::string folder = temporary + "/" + std::string(stem) + "-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) {
      return Status::failure(StatusCode::kOther, cannot + ::strerror(errno));
    }
    const std::string name = folder + "/" + std::string(stem) + ".txt";
    const int fd =
        ::open(name.c_str(),
               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    int error = fd < 0 ? errno : writeAll(fd, bytes);
    if (fd >= 0 && ::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
      ::unlink(name.c_str());
      ::rmdir(folder.c_str());
      return Status::failure(StatusCode::kOther,
                             "Cannot make the form's file in " + folder + ": " +
                                 ::strerror(error));
    }
    folder_ = folder;
    path = name;
    return Status();
  }

  Status rewriteForm(std::string_view path, std::string_view bytes) override {
    const std::string folder = folderOf(path);
    std::string name = folder + "/.form-XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return errnoFailure(errno);
    int error = writeAll(fd, bytes);
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(name.c_str(), std::string(path).c_str()) != 0) {
      error = errno;
    }
    if (error != 0) {
      ::unlink(name.c_str());
      return errnoFailure(error);
    }
    return Status();
  }

  void removeForm(std::string_view path) override {
    // Only the folder this run made for its form.
    if (folder_.empty() || folderOf(path) != folder_) return;
    removeEntry(AT_FDCWD, folder_.c_str(), 3);
    folder_.clear();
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

 private:
  std::string folder_;  // The form's, while it is there.
};

}  // namespace

Editor& systemEditor() {
  static PosixEditor editor;
  return editor;
}

}  // namespace survey
