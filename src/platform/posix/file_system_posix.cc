// The file system on POSIX systems. Every system call on files lives here.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "files/file_system.h"
#include "platform/posix/host_path.h"

namespace survey {
namespace {

constexpr int kMaxLinks = 40;

// The hand-off between a replacement under way and the signal handler that
// ends the run: the name of the temporary file, kept in storage that the
// handler may read at any moment. `hold` keeps the terminating signals
// waiting while a temporary is created and named here, so that no signal
// can end the run between the two and leave it behind.
namespace pending {

char tempName[PATH_MAX + 1];
volatile sig_atomic_t named = 0;

// Blocks SIGINT, SIGTERM, SIGHUP and SIGQUIT while it lives.
class TerminatingSignalsHeld {
 public:
  TerminatingSignalsHeld() {
    sigset_t terminating;
    sigemptyset(&terminating);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
      sigaddset(&terminating, sig);
    }
    ::sigprocmask(SIG_BLOCK, &terminating, &previous_);
  }
  ~TerminatingSignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  TerminatingSignalsHeld(const TerminatingSignalsHeld&) = delete;
  TerminatingSignalsHeld& operator=(const TerminatingSignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// Records `path` as the temporary of the replacement under way.
void name(const std::string& path) {
  if (path.size() > PATH_MAX) return;
  named = 0;
  std::memcpy(tempName, path.c_str(), path.size() + 1);
  named = 1;
}

// Forgets the temporary: it was renamed into place or removed.
void forget() { named = 0; }

// Removes the temporary, if one is named. Async-signal-safe.
void abandon() {
  if (named) {
    ::unlink(tempName);
    named = 0;
  }
}

}  // namespace pending

Status posixError(int err, Blame blame = Blame::kFile) {
  return Status::failure(::strerror(err), blame);
}

// The reason for refusing a file of type `mode` that is not a regular file.
Status notRegular(mode_t mode) {
  if (S_ISDIR(mode)) return posixError(EISDIR);
  return Status::failure(std::string(kNotRegularFile));
}

bool holdsNul(std::string_view name) {
  return name.find('\0') != std::string_view::npos;
}

Status nulRefused() { return Status::failure(std::string(kNameHoldsNul)); }

std::string folderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return path.substr(0, slash + 1);
}

// The folder of `path` as a message names it: from the root.
std::string shownFolder(const std::string& path) {
  std::string folder = folderOf(path);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (!folder.empty() && folder.front() == '/') return folder;
  char cwd[PATH_MAX + 1];
  if (::getcwd(cwd, sizeof cwd) == nullptr) {
    return folder.empty() ? "." : folder;
  }
  std::string shown = cwd;
  if (!folder.empty()) shown += (shown == "/" ? "" : "/") + folder;
  return shown;
}

// Errors of creating, renaming or removing a file in a folder that lie with
// the folder rather than the file.
bool isFolderError(int err) {
  return err == EACCES || err == EPERM || err == EROFS;
}

// The failure `err` of making or renaming `path` in its folder.
Status inFolder(int err, const std::string& path) {
  if (!isFolderError(err)) return posixError(err);
  return Status::failure(::strerror(err), Blame::kFolder, shownFolder(path));
}

// Opens `path` with `flags` when it is a regular file, into `fd`. A FIFO, a
// device or a socket is refused on sight, and whatever is opened is checked
// again before any byte is read or cut; O_NONBLOCK keeps a FIFO from
// holding the open.
Status openRegular(const std::string& path, int flags, int& fd) {
  fd = -1;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    return notRegular(st.st_mode);
  }
  fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) {
    // A socket cannot be opened at all; a FIFO without a reader cannot be
    // opened for writing.
    int err = errno;
    if (err == ENXIO || err == EOPNOTSUPP) {
      return Status::failure(std::string(kNotRegularFile));
    }
    return posixError(err);
  }
  Status status;
  if (::fstat(fd, &st) != 0) {
    status = posixError(errno);
  } else if (!S_ISREG(st.st_mode)) {
    status = notRegular(st.st_mode);
  }
  if (!status.ok()) {
    ::close(fd);
    fd = -1;
  }
  return status;
}

// Follows symbolic links from `path` to the file they name, which need not
// exist, so that a replacement is written where the link points; a relative
// link is taken from the folder of the link. Fails with ELOOP when links
// still follow after kMaxLinks of them.
Status resolveLinks(std::string& path) {
  for (int i = 0; i < kMaxLinks; ++i) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
      // A missing file or folder is reported when the file is made.
      if (errno == ENOENT || errno == ENOTDIR) return Status();
      return posixError(errno);
    }
    if (!S_ISLNK(st.st_mode)) return Status();
    char target[PATH_MAX + 1];
    ssize_t n = ::readlink(path.c_str(), target, PATH_MAX);
    if (n < 0) return posixError(errno);
    if (n == 0) return posixError(ENOENT);
    std::string link(target, static_cast<std::size_t>(n));
    path = link.front() == '/' ? link : folderOf(path) + link;
  }
  return posixError(ELOOP);
}

mode_t creationMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

Status closeChecked(int fd) {
  if (::close(fd) != 0) return posixError(errno);
  return Status();
}

class PosixReadableFile : public ReadableFile {
 public:
  PosixReadableFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  ~PosixReadableFile() override { ::close(fd_); }
  PosixReadableFile(const PosixReadableFile&) = delete;
  PosixReadableFile& operator=(const PosixReadableFile&) = delete;

  std::uint64_t size() const override { return size_; }

  Status read(char* dest, std::size_t count, std::size_t& got) override {
    got = 0;
    while (got < count) {
      ssize_t n = ::read(fd_, dest + got, count - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        got = 0;
        return posixError(errno);
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    return Status();
  }

 private:
  int fd_;
  std::uint64_t size_;
};

class PosixReplacement : public Replacement {
 public:
  PosixReplacement(int fd, std::string temp, std::string target)
      : fd_(fd), temp_(std::move(temp)), target_(std::move(target)) {}
  ~PosixReplacement() override { discard(); }
  PosixReplacement(const PosixReplacement&) = delete;
  PosixReplacement& operator=(const PosixReplacement&) = delete;

  Status write(std::string_view bytes) override {
    if (fd_ < 0) return posixError(EBADF);
    synced_ = false;
    while (!bytes.empty()) {
      ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return failed(errno);
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return Status();
  }

  Status sync() override {
    if (fd_ < 0) return posixError(EBADF);
    if (::fsync(fd_) != 0) return failed(errno);
    synced_ = true;
    return Status();
  }

  Status commit() override {
    if (fd_ < 0) return posixError(EBADF);
    if (!synced_ && ::fsync(fd_) != 0) return failed(errno);
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return failed(errno);
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
      Status status = inFolder(errno, target_);
      discard();
      return status;
    }
    pending::forget();
    temp_.clear();
    std::string folder = folderOf(target_);
    int dir = ::open(folder.empty() ? "." : folder.c_str(),
                     O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);  // The new content is in place either way.
      ::close(dir);
    }
    return Status();
  }

 private:
  Status failed(int err) {
    discard();
    return posixError(err);
  }

  // Closes the temporary and removes it, unless it was put in place.
  void discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) {
      ::unlink(temp_.c_str());
      pending::forget();
      temp_.clear();
    }
  }

  int fd_;
  std::string temp_;
  std::string target_;
  bool synced_ = false;
};

class PosixFileSystem : public FileSystem {
 public:
  Status openForReading(std::string_view name,
                        std::unique_ptr<ReadableFile>& file) override {
    file.reset();
    if (holdsNul(name)) return nulRefused();
    int fd;
    if (Status status = openRegular(hostPath(name), O_RDONLY, fd);
        !status.ok()) {
      return status;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
      Status status = posixError(errno);
      ::close(fd);
      return status;
    }
    file = std::make_unique<PosixReadableFile>(
        fd, static_cast<std::uint64_t>(st.st_size));
    return Status();
  }

  Status beginReplacement(std::string_view name,
                          std::unique_ptr<Replacement>& replacement) override {
    replacement.reset();
    if (holdsNul(name)) return nulRefused();
    std::string target = hostPath(name);
    if (Status status = resolveLinks(target); !status.ok()) return status;
    mode_t mode = creationMode();
    struct stat st;
    bool exists = ::stat(target.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return posixError(errno);
    std::string folder = folderOf(target);
    const char* folderPath = folder.empty() ? "." : folder.c_str();
    if (exists) {
      if (!S_ISREG(st.st_mode)) return notRegular(st.st_mode);
      // Replaced only where it could have been written in place: the
      // rename itself needs only the folder's permission.
      if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
        return posixError(errno);
      }
      mode = st.st_mode & 07777;
      // In a sticky folder only the owner of the file or of the folder may
      // rename over it.
      struct stat dir;
      uid_t self = ::geteuid();
      if (self != 0 && ::stat(folderPath, &dir) == 0 &&
          (dir.st_mode & S_ISVTX) && st.st_uid != self && dir.st_uid != self) {
        return inFolder(EPERM, target);
      }
    }
    if (::faccessat(AT_FDCWD, folderPath, W_OK | X_OK, AT_EACCESS) != 0 &&
        isFolderError(errno)) {
      return inFolder(errno, target);
    }
    std::string temp = folder + "." + target.substr(folder.size()) + ".XXXXXX";
    int fd;
    int err;
    {
      pending::TerminatingSignalsHeld held;
      fd = ::mkostemp(temp.data(), O_CLOEXEC);
      err = errno;
      if (fd >= 0) pending::name(temp);
    }
    if (fd < 0) return inFolder(err, target);
    auto made = std::make_unique<PosixReplacement>(fd, std::move(temp),
                                                   std::move(target));
    // The file keeps its owner and group where this process may give them
    // (the survey door may run as another user), else at least its group
    // where this user is a member of it, and its permission bits. Otherwise
    // the new file keeps the owner and group it was created with.
    if (exists && ::fchown(fd, st.st_uid, st.st_gid) != 0 &&
        ::fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
      // Neither may be given.
    }
    if (::fchmod(fd, mode) != 0) return posixError(errno);
    replacement = std::move(made);
    return Status();
  }

  Status emptyFile(std::string_view name) override {
    if (holdsNul(name)) return nulRefused();
    int fd;
    // Cut only once it is known to be a regular file.
    Status status = openRegular(hostPath(name), O_WRONLY | O_CREAT, fd);
    if (!status.ok()) return status;
    if (::ftruncate(fd, 0) != 0) {
      status = posixError(errno);
      ::close(fd);
      return status;
    }
    return closeChecked(fd);
  }

  Status ensureFileExists(std::string_view name) override {
    if (holdsNul(name)) return nulRefused();
    std::string path = hostPath(name);
    // An existing file is not opened at all: it may be one that this user
    // may read but not write.
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
      return S_ISREG(st.st_mode) ? Status() : notRegular(st.st_mode);
    }
    // A loop of links is never made a file.
    if (errno != ENOENT) return posixError(errno);
    // Missing (a dangling link creates the file it names). Without
    // O_TRUNC, a file made in the meantime keeps its bytes.
    int fd;
    Status status = openRegular(path, O_WRONLY | O_CREAT | O_APPEND, fd);
    if (!status.ok()) return status;
    return closeChecked(fd);
  }

  bool sameFile(std::string_view first, std::string_view second) override {
    if (holdsNul(first) || holdsNul(second)) return false;
    std::string pathA = hostPath(first);
    std::string pathB = hostPath(second);
    struct stat stA, stB;
    bool existsA = ::stat(pathA.c_str(), &stA) == 0;
    bool existsB = ::stat(pathB.c_str(), &stB) == 0;
    if (existsA || existsB) {
      return existsA && existsB && stA.st_dev == stB.st_dev &&
             stA.st_ino == stB.st_ino;
    }
    // A dangling link would create its target: compare where it points. A
    // loop of links cannot be resolved: its last link is compared.
    resolveLinks(pathA);
    resolveLinks(pathB);
    std::string folderA = folderOf(pathA);
    std::string folderB = folderOf(pathB);
    if (pathA.substr(folderA.size()) != pathB.substr(folderB.size())) {
      return false;
    }
    return ::stat(folderA.empty() ? "." : folderA.c_str(), &stA) == 0 &&
           ::stat(folderB.empty() ? "." : folderB.c_str(), &stB) == 0 &&
           stA.st_dev == stB.st_dev && stA.st_ino == stB.st_ino;
  }
};

}  // namespace

FileSystem& systemFileSystem() {
  static PosixFileSystem* fileSystem = new PosixFileSystem;
  return *fileSystem;
}

void abandonPendingReplacement() { pending::abandon(); }

bool reserveStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened < 0) return false;
    if (opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
  return true;
}

}  // namespace survey
