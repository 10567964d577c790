// The file system on POSIX systems. Every system call on files lives here,
// but the reading of an access ACL (owner_access.cc) and the removal of a
// temporary that a signal left behind (replacement_temporary.cc).
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/fs.h>
#endif

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "files/file_system.h"
#include "platform/posix/claim_name.h"
#include "platform/posix/host_path.h"
#include "platform/posix/owner_access.h"
#include "platform/posix/replacement_temporary.h"

namespace survey {
namespace {

constexpr int kMaxLinks = 40;

StatusCode codeOfError(int err) {
  switch (err) {
    case ENOENT:
      return StatusCode::kNotFound;
    case ENOTDIR:
      return StatusCode::kNotAFolder;
    case EACCES:
    case EPERM:
    case EROFS:
      return StatusCode::kPermission;
    case EISDIR:
      return StatusCode::kNotRegularFile;
    case ENOSPC:
    case EDQUOT:
      return StatusCode::kNoSpace;
    case EEXIST:
      return StatusCode::kExists;
    default:
      return StatusCode::kOther;
  }
}

Status posixError(int err, Blame blame = Blame::kFile) {
  return Status::failure(codeOfError(err), ::strerror(err), blame);
}

// Reads the names in the open folder `dir`, but "." and "..", sorted, and
// closes it.
Status readEntries(DIR* dir, std::vector<std::string>& names) {
  names.clear();
  errno = 0;
  while (struct dirent* entry = ::readdir(dir)) {
    std::string entryName = entry->d_name;
    if (entryName != "." && entryName != "..") names.push_back(entryName);
    errno = 0;
  }
  int err = errno;
  ::closedir(dir);
  if (err != 0) {
    names.clear();
    return posixError(err);
  }
  std::sort(names.begin(), names.end());
  return Status();
}

// The reason for refusing a file of type `mode` that is not a regular file.
Status notRegular(mode_t mode) {
  if (S_ISDIR(mode)) return posixError(EISDIR);
  return Status::failure(StatusCode::kNotRegularFile,
                         std::string(kNotARegularFile));
}

bool holdsNul(std::string_view name) {
  return name.find('\0') != std::string_view::npos;
}

Status nulRefused() {
  return Status::failure(StatusCode::kBadName, std::string(kNameHoldsNul));
}

std::string folderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return path.substr(0, slash + 1);
}

// The folder of `path` as a message names it: from the root, links
// resolved, with no trailing '/'.
std::string shownFolder(const std::string& path) {
  std::string folder = folderOf(path);
  char real[PATH_MAX + 1];
  if (::realpath(folder.empty() ? "." : folder.c_str(), real) != nullptr) {
    return real;
  }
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
  return Status::failure(codeOfError(err), ::strerror(err), Blame::kFolder,
                         shownFolder(path));
}

std::string folderPathOf(const std::string& path) {
  std::string folder = folderOf(path);
  return folder.empty() ? "." : folder;
}

// True when the folder of `path` refuses this process what a creation, a
// removal or a rename of `path` there needs: it may not be written, or it
// is sticky and `path` is another user's file.
bool folderRefuses(const std::string& path) {
  std::string folder = folderPathOf(path);
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    return isFolderError(errno);
  }
  struct stat dir, file;
  uid_t self = ::geteuid();
  return self != 0 && ::stat(folder.c_str(), &dir) == 0 &&
         (dir.st_mode & S_ISVTX) && dir.st_uid != self &&
         ::lstat(path.c_str(), &file) == 0 && file.st_uid != self;
}

// The failure `err` of renaming over, or creating, `path`: laid to the
// folder only when the folder's own check fails (a file that may not be
// replaced, append-only or immutable, is the file's fault).
Status renameRefused(int err, const std::string& path) {
  if (isFolderError(err) && folderRefuses(path)) return inFolder(err, path);
  return posixError(err);
}

// A folder shared with its group: set-group-ID, and writable by the group.
// Every file created there is readable and writable by that group, whatever
// the umask; what others get still follows the umask.
bool sharedWithGroup(const std::string& folder) {
  struct stat st;
  return ::stat(folder.c_str(), &st) == 0 && (st.st_mode & S_ISGID) &&
         (st.st_mode & S_IWGRP);
}

// While it lives, files created in the folder of `path` with mode 0666 get
// what a creation there should give: the umask's mode, with read and write
// for the group in a folder shared with its group. A default ACL of the
// folder overrides the umask in the system itself, so it is honoured too.
// The program runs one thread: the process's umask is its own.
class CreationMask {
 public:
  explicit CreationMask(const std::string& path) {
    // Elsewhere the umask is as it should be, and is not touched.
    if (!sharedWithGroup(folderPathOf(path))) return;
    previous_ = ::umask(0);
    ::umask(previous_ & ~static_cast<mode_t>(060));
    changed_ = true;
  }
  ~CreationMask() {
    if (changed_) ::umask(previous_);
  }
  CreationMask(const CreationMask&) = delete;
  CreationMask& operator=(const CreationMask&) = delete;

 private:
  mode_t previous_ = 0;
  bool changed_ = false;
};

// While it lives, the umask is `mask`; the program runs one thread.
class UmaskSet {
 public:
  explicit UmaskSet(mode_t mask) : previous_(::umask(mask)) {}
  ~UmaskSet() { ::umask(previous_); }
  UmaskSet(const UmaskSet&) = delete;
  UmaskSet& operator=(const UmaskSet&) = delete;

 private:
  mode_t previous_;
};

// The umask of the process, which can only be read by setting it.
mode_t currentUmask() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// The user `uid` by name, or by number where no user has it.
std::string userName(uid_t uid) {
  struct passwd* user = ::getpwuid(uid);
  return user != nullptr ? std::string(user->pw_name) : std::to_string(uid);
}

// Creates a new file of a name that no file holds yet, "." + the last name
// of `target` + "." + six letters, in the folder of `target`, open for
// writing, with `mode` as open(2) takes it; stores its name in `temp`, and
// records it for the signal handler in the same moment, in `slot`. With
// `dir`, `target` and `temp` are names in the folder open as `dir`, and
// the handler's record is `recordedFolder` + `temp`.
int createTemporary(const std::string& target, mode_t mode, std::string& temp,
                    int& slot, int dir = AT_FDCWD,
                    const std::string& recordedFolder = "") {
  slot = pending::kNoSlot;
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static unsigned long long state = 0;
  std::string folder = folderOf(target);
  std::string base = folder + "." + target.substr(folder.size()) + ".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    state = state * 6364136223846793005ULL + 1442695040888963407ULL +
            static_cast<unsigned long long>(now.tv_nsec) +
            (static_cast<unsigned long long>(::getpid()) << 32);
    unsigned long long bits = state >> 16;
    temp = base;
    for (int i = 0; i < 6; ++i, bits /= 62) temp += kLetters[bits % 62];
    // Made before the file: the name is recorded with nothing to allocate.
    const std::string recorded = recordedFolder + temp;
    int fd;
    int err;
    {
      pending::Creation creation;
      fd = ::openat(dir, temp.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
      err = errno;
      if (fd >= 0) slot = creation.name(recorded);
    }
    errno = err;
    if (fd >= 0 || err != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Removes the ACL `attribute` (the access or the default one) from the
// file open as `fd`. A file system that keeps no ACLs has none to remove;
// any other failure, or one that says so of a file that has an ACL after
// all, leaves what the ACL grants, and is the caller's to refuse.
Status cutAcl(int fd, const char* attribute) {
  if (::fremovexattr(fd, attribute) == 0 || errno == ENODATA) return Status();
  int err = errno;
  if (err == ENOTSUP && ::fgetxattr(fd, attribute, nullptr, 0) < 0 &&
      (errno == ENODATA || errno == ENOTSUP)) {
    return Status();
  }
  return posixError(err);
}

// Gives the new file `fd` of a replacement what the old file `old` (of
// `path`) has: its owner and group where this process may give them (its
// group alone where this user is a member of it), its access ACL and its
// mode bits. Where the owner cannot be kept, the old owner must keep at
// least the access it had, through the group or the ACL; else nothing may
// be replaced.
Status keepOwnerAndAccess(int fd, const std::string& path,
                          const struct stat& old) {
  std::string acl;
  if (!readAccessAcl(path, acl)) return posixError(errno);
  // Where the owner and group are given, the new file has them; else it
  // is looked at.
  struct stat now = old;
  if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
    if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
      // Nor the group: the new file keeps the one it was created with.
    }
    if (::fstat(fd, &now) != 0) return posixError(errno);
  }
  if (now.st_uid != old.st_uid && old.st_uid != 0) {
    mode_t had = (old.st_mode >> 6) & 7;
    std::string name;
    std::vector<gid_t> groups = groupsOf(old.st_uid, name);
    if (!keepsAccess(old.st_uid, groups, had, now.st_gid, old.st_mode & 0777,
                     acl)) {
      return Status::failure(StatusCode::kPermission,
                             "its owner " + name + " would lose access to it");
    }
  }
  // A default ACL of the folder gave the new file an ACL of its own: it
  // gets the old one's, or none.
  if (!acl.empty()) {
    if (::fsetxattr(fd, kAccessAcl, acl.data(), acl.size(), 0) != 0) {
      return posixError(errno);
    }
  } else if (Status status = cutAcl(fd, kAccessAcl); !status.ok()) {
    return status;
  }
  if (::fchmod(fd, old.st_mode & 07777) != 0) return posixError(errno);
  return Status();
}

// Opens `path` with `flags` when it is a regular file, into `fd`, and gives
// what fstat tells of it in `opened`. A FIFO, a device or a socket is
// refused on sight, and whatever is opened is checked again before any byte
// is read or cut; O_NONBLOCK keeps a FIFO from holding the open.
Status resolveLinks(std::string& path);

Status openLookedAt(const std::string& path, int flags, bool missing, int& fd,
                    struct stat& st);

Status openRegular(const std::string& path, int flags, int& fd,
                   struct stat& opened) {
  fd = -1;
  bool missing = false;
  if (::stat(path.c_str(), &opened) == 0) {
    if (!S_ISREG(opened.st_mode)) return notRegular(opened.st_mode);
  } else {
    missing = errno == ENOENT && (flags & O_CREAT);
  }
  return openLookedAt(path, flags, missing, fd, opened);
}

// The opening of openRegular, once a look found `path` a regular file or,
// with `missing`, no file at all.
Status openLookedAt(const std::string& path, int flags, bool missing, int& fd,
                    struct stat& st) {
  fd = -1;
  // A file made here gets the mode of a creation in the folder it lands
  // in, at the end of any links. Only a missing file can be made.
  std::string made = path;
  {
    std::optional<CreationMask> mask;
    if (missing) {
      // A link that cannot be followed is the opening's to report.
      static_cast<void>(resolveLinks(made));
      mask.emplace(made);
    }
    fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  }
  if (fd < 0) {
    // A socket cannot be opened at all; a FIFO without a reader cannot be
    // opened for writing.
    int err = errno;
    if (err == ENXIO || err == EOPNOTSUPP) {
      return Status::failure(StatusCode::kNotRegularFile,
                             std::string(kNotARegularFile));
    }
    // A folder that refuses the new file is named.
    if (missing && isFolderError(err) && folderRefuses(made)) {
      return inFolder(err, made);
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

// Success unless the file open as `fd` carries a flag that keeps it from
// being cut or replaced (append-only, immutable), where the system keeps
// such flags; a file system without them has none set.
Status flagsAllowChange(int fd) {
#if defined(__linux__) && defined(FS_IOC_GETFLAGS)
  int flags = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
      (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL))) {
    return posixError(EPERM);
  }
#else
  static_cast<void>(fd);
#endif
  return Status();
}

// Success when the regular file `path` may be changed as an emptying or a
// replacement changes it: it is opened as they open it, for writing, but
// neither made, nor cut, nor waited on (a FIFO is refused), and its flags
// are read. Otherwise the reason the change would give.
Status mayChange(const std::string& path) {
  int fd;
  struct stat st;
  Status status = openLookedAt(path, O_WRONLY, false, fd, st);
  if (!status.ok()) return status;
  status = flagsAllowChange(fd);
  ::close(fd);
  return status;
}

// Success when a file may be made in the folder `folder`: it may be
// written and searched, and is not immutable.
Status mayMakeIn(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    // A folder that may not be read may still be written.
    if (errno != EACCES) return posixError(errno);
  } else {
    Status status = flagsAllowChange(fd);
    ::close(fd);
    if (!status.ok()) return status;
  }
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    return posixError(errno);
  }
  return Status();
}

Status openRegular(const std::string& path, int flags, int& fd) {
  struct stat opened;
  return openRegular(path, flags, fd, opened);
}

// Follows symbolic links from `path` to the file they name, which need not
// exist, so that a replacement is written where the link points; a relative
// link is taken from the folder of the link. Fails with ELOOP when links
// still follow after kMaxLinks of them. On success `st` is what lstat, and
// so stat, tells of the file reached, or `lookErr` why it cannot tell
// (ENOENT, ENOTDIR).
Status resolveLinks(std::string& path, struct stat& st, int& lookErr) {
  for (int i = 0; i < kMaxLinks; ++i) {
    lookErr = 0;
    if (::lstat(path.c_str(), &st) != 0) {
      // A missing file or folder is reported when the file is made.
      lookErr = errno;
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

Status resolveLinks(std::string& path) {
  struct stat st;
  int lookErr;
  return resolveLinks(path, st, lookErr);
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
    // A regular file gives fewer bytes than asked only at its end, so one
    // read tells it: no second read is made to find the end. A file that
    // grew meanwhile fills the read, and the next read goes on. Only a read
    // of a gibibyte or more, which the system may cut short, is followed.
    constexpr std::size_t kCappedRead = std::size_t{1} << 30;
    while (got < count) {
      ssize_t n = ::read(fd_, dest + got, count - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        got = 0;
        return posixError(errno);
      }
      got += static_cast<std::size_t>(n);
      if (static_cast<std::size_t>(n) < kCappedRead) break;
    }
    return Status();
  }

  Status seek(std::uint64_t offset) override {
    if (offset >
        static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
      return posixError(EINVAL);
    }
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
      return posixError(errno);
    }
    return Status();
  }

 private:
  int fd_;
  std::uint64_t size_;
};

class PosixReplacement : public Replacement {
 public:
  // `readable`: the target exists and this process may read it; it must
  // still be so when the new content takes its place.
  // `slot` is the temporary's in the signal handler's record. With `dir`,
  // a folder held open that the replacement then owns, `temp` and `target`
  // are names in it, and `shownFolder` is its path, as messages name it.
  PosixReplacement(int fd, std::string temp, int slot, std::string target,
                   bool existed, bool readable, int dir = AT_FDCWD,
                   std::string shownFolder = "")
      : fd_(fd),
        temp_(std::move(temp)),
        slot_(slot),
        target_(std::move(target)),
        existed_(existed),
        readable_(readable),
        dir_(dir),
        shownFolder_(std::move(shownFolder)) {}
  ~PosixReplacement() override {
    discard();
    if (dir_ != AT_FDCWD) ::close(dir_);
  }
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

  // Widens the new file, made private, to what each of `originals` lets
  // every user, or every member of the new file's group, read (see
  // FileSystem::beginCopy), within the umask; never to a write of its group
  // or others. A default ACL of the folder gave it an ACL: it goes.
  Status widenTo(std::span<const std::string> originals) {
    struct stat own;
    if (::fstat(fd_, &own) != 0) return failed(errno);
    mode_t mode = (0644 & ~currentUmask()) | 0600;
    for (const std::string& original : originals) {
      if (holdsNul(original)) continue;
      std::string path = hostPath(original);
      struct stat st;
      if (::stat(path.c_str(), &st) != 0) continue;
      std::string acl;
      // An ACL that cannot be read may grant anything to anyone: only its
      // owner reads the copy.
      LeastAccess least{0, 0};
      if (readAccessAcl(path, acl)) least = leastAccess(st.st_mode, acl);
      mode_t granted = 0600 | (least.anyone & 4) | (least.anyone & 4) << 3;
      if (st.st_gid == own.st_gid) granted |= (least.member & 4) << 3;
      mode &= granted;
    }
    if (Status status = cutAcl(fd_, kAccessAcl); !status.ok()) {
      discard();
      return status;
    }
    if (::fchmod(fd_, mode) != 0) return failed(errno);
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
    // A target removed, or made unreadable, since it was last looked at is
    // not made anew: it was changed meanwhile.
    // Where it could be read, one look tells both.
    if (existed_ && ::faccessat(dir_, target_.c_str(), readable_ ? R_OK : F_OK,
                                readable_ ? AT_EACCESS : 0) != 0) {
      discard();
      return Status::failure(StatusCode::kChangedElsewhere,
                             std::string(kChangedMeanwhile));
    }
    if (::renameat(dir_, temp_.c_str(), dir_, target_.c_str()) != 0) {
      Status status = renameRefused(errno, shownFolder_ + target_);
      discard();
      return status;
    }
    forgetTemporary();
    syncFolder();
    return Status();
  }

  Status claim(std::string_view name) override {
    if (holdsNul(name)) return nulRefused();
    if (fd_ >= 0) {
      if (!synced_ && ::fsync(fd_) != 0) return failed(errno);
      int fd = fd_;
      fd_ = -1;
      if (::close(fd) != 0) return failed(errno);
    }
    // Closed by an earlier claim whose name was taken, or removed by a
    // failure.
    if (temp_.empty()) return posixError(EBADF);
    std::string path = hostPath(name);
    // In a folder held open, the name is its last one, in that folder.
    if (dir_ != AT_FDCWD) path = path.substr(folderOf(path).size());
    if (int err = claimNameIn(dir_, temp_, path); err != 0) {
      if (err == EEXIST) return posixError(err);
      discard();
      return renameRefused(err, shownFolder_ + path);
    }
    forgetTemporary();
    syncFolder();
    return Status();
  }

 private:
  // Flushes the folder of the target, which now holds the new content
  // whether or not this succeeds.
  void syncFolder() {
    if (dir_ != AT_FDCWD) {
      ::fsync(dir_);
      return;
    }
    std::string folder = folderOf(target_);
    int dir = ::open(folder.empty() ? "." : folder.c_str(),
                     O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
  }

  Status failed(int err) {
    discard();
    return posixError(err);
  }

  // Closes the temporary and removes it, unless it was put in place.
  void discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) {
      ::unlinkat(dir_, temp_.c_str(), 0);
      forgetTemporary();
    }
  }

  // The temporary was renamed into place or removed.
  void forgetTemporary() {
    pending::forget(slot_);
    slot_ = pending::kNoSlot;
    temp_.clear();
  }

  int fd_;
  std::string temp_;
  int slot_;
  std::string target_;
  bool existed_;
  bool readable_;
  int dir_;
  std::string shownFolder_;
  bool synced_ = false;
};

// Tells who owns the file open as `fd`, of which `st` is what fstat told,
// and who else may write it, its path shown as `path`.
Status ownershipOfOpen(int fd, const struct stat& st, const std::string& path,
                       Ownership& ownership) {
  std::string acl;
  if (!readAccessAcl(fd, acl)) return posixError(errno);
  uid_t self = ::geteuid();
  ownership.known = true;
  ownership.owner = userName(st.st_uid);
  ownership.ownedByRunner = st.st_uid == self;
  ownership.ownedByRoot = st.st_uid == 0;
  ownership.runner = userName(self);
  ownership.runnerIsRoot = self == 0;
  ownership.otherWriter = otherWriter(st.st_mode, acl);
  ownership.mode = static_cast<unsigned>(st.st_mode & 07777);
  ownership.links = static_cast<unsigned>(st.st_nlink);
  ownership.path = path;
  return Status();
}

// True when `entry` is one last name, which names an entry of a folder
// and nothing beyond it.
bool isEntryName(std::string_view entry) {
  return !entry.empty() && entry != "." && entry != ".." &&
         entry.find('/') == std::string_view::npos && !holdsNul(entry);
}

Status notAnEntry(std::string_view entry) {
  if (holdsNul(entry)) return nulRefused();
  return posixError(EINVAL);
}

// A folder held open by its descriptor: every call names its entries
// relative to it (openat, unlinkat, ...), never following a link.
class PosixOpenFolder : public OpenFolder {
 public:
  // `name` is the folder's name as the caller passed it, and `path` its
  // path on this system.
  PosixOpenFolder(int fd, std::string path) : fd_(fd), path_(std::move(path)) {
    char real[PATH_MAX + 1];
    shown_ = ::realpath(path_.c_str(), real) != nullptr ? real : path_;
  }
  ~PosixOpenFolder() override { ::close(fd_); }
  PosixOpenFolder(const PosixOpenFolder&) = delete;
  PosixOpenFolder& operator=(const PosixOpenFolder&) = delete;

  Status ownership(Ownership& ownership) override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return posixError(errno);
    return ownershipOfOpen(fd_, st, shown_, ownership);
  }

  Status list(std::vector<std::string>& names) override {
    names.clear();
    int fd = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return posixError(errno);
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
      int err = errno;
      ::close(fd);
      return posixError(err);
    }
    return readEntries(dir, names);
  }

  Status openForReading(std::string_view entry,
                        std::unique_ptr<ReadableFile>& file,
                        Ownership* ownership) override {
    file.reset();
    if (!isEntryName(entry)) return notAnEntry(entry);
    std::string name(entry);
    int fd =
        ::openat(fd_, name.c_str(),
                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      int err = errno;
      if (err == ELOOP) {
        return Status::failure(StatusCode::kNotRegularFile,
                               std::string(kSymbolicLink));
      }
      if (err == ENXIO || err == EOPNOTSUPP) {
        return Status::failure(StatusCode::kNotRegularFile,
                               std::string(kNotARegularFile));
      }
      return posixError(err);
    }
    struct stat st;
    Status status;
    if (::fstat(fd, &st) != 0) {
      status = posixError(errno);
    } else if (!S_ISREG(st.st_mode)) {
      status = notRegular(st.st_mode);
    } else if (ownership != nullptr) {
      status = ownershipOfOpen(fd, st, shown_ + "/" + name, *ownership);
    }
    if (!status.ok()) {
      ::close(fd);
      return status;
    }
    file = std::make_unique<PosixReadableFile>(
        fd, static_cast<std::uint64_t>(st.st_size));
    return Status();
  }

  Status beginCopy(std::string_view entry,
                   std::span<const std::string> originals,
                   std::unique_ptr<Replacement>& replacement) override {
    replacement.reset();
    if (!isEntryName(entry)) return notAnEntry(entry);
    std::string target(entry);
    struct stat st;
    bool exists = ::fstatat(fd_, target.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
      if (S_ISLNK(st.st_mode)) {
        return Status::failure(StatusCode::kNotRegularFile,
                               std::string(kSymbolicLink));
      }
      return notRegular(st.st_mode);
    }
    int dir = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (dir < 0) return posixError(errno);
    std::string temp;
    int slot = pending::kNoSlot;
    // Private until it is widened, whatever the umask leaves of 0600.
    int fd = createTemporary(target, 0600, temp, slot, dir, path_ + "/");
    if (fd < 0) {
      int err = errno;
      ::close(dir);
      if (isFolderError(err)) {
        return Status::failure(codeOfError(err), ::strerror(err),
                               Blame::kFolder, shown_);
      }
      return posixError(err);
    }
    auto made = std::make_unique<PosixReplacement>(
        fd, std::move(temp), slot, target, exists, false, dir, path_ + "/");
    if (Status status = made->widenTo(originals); !status.ok()) return status;
    replacement = std::move(made);
    return Status();
  }

  Status removeEntry(std::string_view entry) override {
    if (!isEntryName(entry)) return notAnEntry(entry);
    std::string name(entry);
    struct stat st;
    if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      return posixError(errno);
    }
    if (S_ISDIR(st.st_mode)) return posixError(EISDIR);
    if (::unlinkat(fd_, name.c_str(), 0) != 0) {
      int err = errno;
      if (isFolderError(err)) {
        return Status::failure(codeOfError(err), ::strerror(err),
                               Blame::kFolder, shown_);
      }
      return posixError(err);
    }
    return Status();
  }

  bool sameEntry(std::string_view first, std::string_view second) override {
    if (!isEntryName(first) || !isEntryName(second)) return false;
    struct stat a, b;
    return ::fstatat(fd_, std::string(first).c_str(), &a,
                     AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstatat(fd_, std::string(second).c_str(), &b,
                     AT_SYMLINK_NOFOLLOW) == 0 &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
  }

 private:
  int fd_;
  std::string path_;   // As this system names it, for the signal handler.
  std::string shown_;  // From the root, as messages name it.
};

class PosixFileSystem : public FileSystem {
 public:
  Status openForReading(std::string_view name,
                        std::unique_ptr<ReadableFile>& file) override {
    file.reset();
    if (holdsNul(name)) return nulRefused();
    int fd;
    struct stat st;
    if (Status status = openRegular(hostPath(name), O_RDONLY, fd, st);
        !status.ok()) {
      return status;
    }
    file = std::make_unique<PosixReadableFile>(
        fd, static_cast<std::uint64_t>(st.st_size));
    return Status();
  }

  Status beginReplacement(std::string_view name,
                          std::unique_ptr<Replacement>& replacement) override {
    return startReplacement(name, NewFile::kAsTheFolderGives, 0, replacement);
  }

  Status beginRestoration(std::string_view name, unsigned mode,
                          std::unique_ptr<Replacement>& replacement) override {
    return startReplacement(name, NewFile::kOfMode, mode & 0777, replacement);
  }

  // What a file that a replacement makes new gets.
  enum class NewFile {
    kAsTheFolderGives,  // The umask's bits, or a default ACL's.
    kPrivate,           // 0600, to be widened once it is made.
    kOfMode,            // The bits given, whatever the umask.
  };

  Status startReplacement(std::string_view name, NewFile newFile,
                          mode_t newMode,
                          std::unique_ptr<Replacement>& replacement) {
    replacement.reset();
    if (holdsNul(name)) return nulRefused();
    std::string target = hostPath(name);
    // The last look of resolveLinks, at a file that is not a link, is the
    // look at the target.
    struct stat st;
    int lookErr;
    if (Status status = resolveLinks(target, st, lookErr); !status.ok()) {
      return status;
    }
    bool exists = lookErr == 0;
    if (!exists && lookErr != ENOENT) return posixError(lookErr);
    bool readable = false;
    if (exists) {
      if (!S_ISREG(st.st_mode)) return notRegular(st.st_mode);
      // Replaced only where it could have been written in place: the
      // rename itself needs only the folder's permission. Whether it may be
      // read is asked in the same call, as it mostly may.
      readable = ::faccessat(AT_FDCWD, target.c_str(), R_OK, AT_EACCESS) == 0;
      if (Status status = mayChange(target); !status.ok()) return status;
      // In a sticky folder only the owner of the file or of the folder may
      // rename over it.
      struct stat dir;
      uid_t self = ::geteuid();
      if (self != 0 && st.st_uid != self &&
          ::stat(folderPathOf(target).c_str(), &dir) == 0 &&
          (dir.st_mode & S_ISVTX) && dir.st_uid != self) {
        return inFolder(EPERM, target);
      }
    }
    // A folder that may not be written refuses the temporary, and is named
    // for it below.
    std::string temp;
    int slot = pending::kNoSlot;
    int fd;
    int err;
    {
      // A new file is created as any file made in that folder, or with the
      // bits it is to have; the replacement of a file is private (0600,
      // whatever the umask leaves of it) until it has the old one's owner,
      // ACL and mode, and so is a copy until it is widened. No one but its
      // owner can open a private temporary, and so read what is written
      // into it later.
      std::optional<CreationMask> mask;
      std::optional<UmaskSet> none;
      mode_t mode = 0600;
      if (!exists && newFile == NewFile::kAsTheFolderGives) {
        mask.emplace(target);
        mode = 0666;
      } else if (!exists && newFile == NewFile::kOfMode) {
        none.emplace(0);
        mode = newMode;
        if (sharedWithGroup(folderPathOf(target))) mode |= 060;
      }
      fd = createTemporary(target, mode, temp, slot);
      err = errno;
    }
    if (fd < 0) return inFolder(err, target);
    auto made = std::make_unique<PosixReplacement>(fd, std::move(temp), slot,
                                                   target, exists, readable);
    if (exists) {
      if (Status status = keepOwnerAndAccess(fd, target, st); !status.ok()) {
        return status;
      }
    }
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

  Status makeFolder(std::string_view name) override {
    if (holdsNul(name)) return nulRefused();
    std::string path = hostPath(name);
    struct stat st;
    if (::mkdir(path.c_str(), 0777) == 0) {
      // A default ACL of the folder above may leave its owner without the
      // right to enter it: the owner keeps the use of its own folder. The
      // bits are set on the folder made, never through a link put there
      // meanwhile.
      int fd =
          ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd >= 0) {
        if (::fstat(fd, &st) == 0 && (st.st_mode & 0700) != 0700) {
          ::fchmod(fd, (st.st_mode & 07777) | 0700);
        }
        ::close(fd);
      }
      return Status();
    }
    int err = errno;
    if (err == EEXIST) {
      if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        return Status();
      }
      return posixError(EEXIST);
    }
    return inFolder(err, path);
  }

  Status listFolder(std::string_view name,
                    std::vector<std::string>& names) override {
    names.clear();
    if (holdsNul(name)) return nulRefused();
    DIR* dir = ::opendir(hostPath(name).c_str());
    if (dir == nullptr) return posixError(errno);
    return readEntries(dir, names);
  }

  Status removeFile(std::string_view name) override {
    if (holdsNul(name)) return nulRefused();
    std::string path = hostPath(name);
    if (Status status = resolveLinks(path); !status.ok()) return status;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return posixError(errno);
    if (!S_ISREG(st.st_mode)) return notRegular(st.st_mode);
    if (::unlink(path.c_str()) != 0) return inFolder(errno, path);
    return Status();
  }

  Status removeEntry(std::string_view name) override {
    if (holdsNul(name)) return nulRefused();
    std::string path = hostPath(name);
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return posixError(errno);
    if (S_ISDIR(st.st_mode)) return posixError(EISDIR);
    if (::unlink(path.c_str()) != 0) return inFolder(errno, path);
    return Status();
  }

  Status beginCopy(std::string_view name,
                   std::span<const std::string> originals,
                   std::unique_ptr<Replacement>& replacement) override {
    std::string target = hostPath(name);
    struct stat st;
    bool existed = !holdsNul(name) && ::stat(target.c_str(), &st) == 0;
    Status status = startReplacement(name, NewFile::kPrivate, 0, replacement);
    if (!status.ok() || existed) return status;
    status = static_cast<PosixReplacement&>(*replacement).widenTo(originals);
    if (!status.ok()) replacement.reset();
    return status;
  }

  Status ownershipOf(std::string_view name, Ownership& ownership) override {
    if (holdsNul(name)) return nulRefused();
    std::string path = hostPath(name);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return posixError(errno);
    std::string acl;
    if (!readAccessAcl(path, acl)) return posixError(errno);
    uid_t self = ::geteuid();
    ownership.known = true;
    ownership.owner = userName(st.st_uid);
    ownership.ownedByRunner = st.st_uid == self;
    ownership.ownedByRoot = st.st_uid == 0;
    ownership.runner = userName(self);
    ownership.runnerIsRoot = self == 0;
    ownership.otherWriter = otherWriter(st.st_mode, acl);
    ownership.mode = static_cast<unsigned>(st.st_mode & 07777);
    ownership.links = static_cast<unsigned>(st.st_nlink);
    char real[PATH_MAX + 1];
    ownership.path = ::realpath(path.c_str(), real) != nullptr ? real : path;
    ownership.programForOwner =
        self == 0 && st.st_uid != 0 ? programRunnableBy(st.st_uid) : "";
    return Status();
  }

  // The path of the running program where `uid` may run it: the file is
  // executable for that user and every folder above it searchable, by the
  // owner's bits, the ACL or the groups as the system checks them; empty
  // where it is not, or the path cannot be told.
  static std::string programRunnableBy(uid_t uid) {
    char link[PATH_MAX + 1];
    const ssize_t length = ::readlink("/proc/self/exe", link, PATH_MAX);
    if (length <= 0 || link[0] != '/') return "";
    const std::string program(link, static_cast<std::size_t>(length));
    std::string name;
    const std::vector<gid_t> groups = groupsOf(uid, name);
    for (std::size_t end = 0; end != std::string::npos;) {
      end = program.find('/', end + 1);
      const std::string step =
          end == std::string::npos ? program : program.substr(0, end);
      struct stat st;
      std::string acl;
      if (::stat(step.c_str(), &st) != 0 || !readAccessAcl(step, acl)) {
        return "";
      }
      constexpr mode_t kExecute = 1;
      const bool runnable =
          st.st_uid == uid
              ? (st.st_mode & S_IXUSR) != 0
              : keepsAccess(uid, groups, kExecute, st.st_gid, st.st_mode, acl);
      if (!runnable) return "";
      if (end == std::string::npos && !S_ISREG(st.st_mode)) return "";
    }
    return program;
  }

  Status identityOf(std::string_view name, FileIdentity& identity) override {
    if (holdsNul(name)) return nulRefused();
    struct stat st;
    if (::stat(hostPath(name).c_str(), &st) != 0) return posixError(errno);
    if (!S_ISREG(st.st_mode)) return notRegular(st.st_mode);
    identity.device = static_cast<std::uint64_t>(st.st_dev);
    identity.file = static_cast<std::uint64_t>(st.st_ino);
    identity.size = static_cast<std::uint64_t>(st.st_size);
    identity.changedSeconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    identity.changedFraction = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
    return Status();
  }

  Status makePrivateFolder(std::string_view name) override {
    if (holdsNul(name)) return nulRefused();
    std::string path = hostPath(name);
    bool made = false;
    {
      // No one but its owner may enter it until its ACLs are cut: a
      // default ACL above gives it entries within these bits alone.
      UmaskSet none(0);
      if (::mkdir(path.c_str(), 0700) == 0) {
        made = true;
      } else if (errno != EEXIST) {
        return inFolder(errno, path);
      }
    }
    int fd =
        ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      // A link is refused as ENOTDIR, or ELOOP: which it was is only told.
      int err = errno;
      struct stat st;
      if (err == ELOOP || (err == ENOTDIR && ::lstat(path.c_str(), &st) == 0 &&
                           S_ISLNK(st.st_mode))) {
        return Status::failure(StatusCode::kNotAFolder,
                               "It is a symbolic link");
      }
      return posixError(err == ENOTDIR ? EEXIST : err);
    }
    Status status = closeFolder(fd, made);
    ::close(fd);
    return status;
  }

  Status openFolder(std::string_view name,
                    std::unique_ptr<OpenFolder>& folder) override {
    folder.reset();
    if (holdsNul(name)) return nulRefused();
    std::string path = hostPath(name);
    int fd =
        ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      int err = errno;
      struct stat st;
      if (err == ELOOP || (err == ENOTDIR && ::lstat(path.c_str(), &st) == 0 &&
                           S_ISLNK(st.st_mode))) {
        return Status::failure(StatusCode::kNotAFolder,
                               std::string(kSymbolicLink));
      }
      // Only a name that is itself no folder is taken: one on the way is
      // not a folder.
      if (err == ENOTDIR && ::lstat(path.c_str(), &st) == 0) err = EEXIST;
      return posixError(err);
    }
    folder = std::make_unique<PosixOpenFolder>(fd, path);
    return Status();
  }

  // Closes the folder open as `fd`, made by this run when `made`, to all
  // but its owner, if it is this user's: see makePrivateFolder.
  static Status closeFolder(int fd, bool made) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return posixError(errno);
    if (st.st_uid != ::geteuid()) return Status();
    std::string acl;
    if (!made) {
      if (!readAccessAcl(fd, acl)) return posixError(errno);
      // Closed already: what others may read of it stays.
      if (otherWriter(st.st_mode, acl).empty()) return Status();
    }
    for (const char* attribute : {kAccessAcl, kDefaultAcl}) {
      if (Status status = cutAcl(fd, attribute); !status.ok()) return status;
    }
    mode_t mode;
    if (made) {
      mode = (0755 & ~currentUmask()) | 0700 | (st.st_mode & S_ISGID);
    } else {
      mode_t group =
          groupBitsWithoutAcl(st.st_mode, acl) & ~static_cast<mode_t>(2);
      mode = (st.st_mode & 07705) | group << 3;
    }
    if (mode != (st.st_mode & 07777) && ::fchmod(fd, mode) != 0) {
      return posixError(errno);
    }
    return Status();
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
    static_cast<void>(resolveLinks(pathA));
    static_cast<void>(resolveLinks(pathB));
    std::string folderA = folderOf(pathA);
    std::string folderB = folderOf(pathB);
    if (pathA.substr(folderA.size()) != pathB.substr(folderB.size())) {
      return false;
    }
    return ::stat(folderA.empty() ? "." : folderA.c_str(), &stA) == 0 &&
           ::stat(folderB.empty() ? "." : folderB.c_str(), &stB) == 0 &&
           stA.st_dev == stB.st_dev && stA.st_ino == stB.st_ino;
  }

  Status mayEmpty(std::string_view name) override {
    if (holdsNul(name)) return nulRefused();
    std::string path = hostPath(name);
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
      if (!S_ISREG(st.st_mode)) return notRegular(st.st_mode);
      return mayChange(path);
    }
    if (errno != ENOENT) return posixError(errno);
    // Missing: it would be made in its folder, or, through a dangling
    // link, in the folder of the file that the link names.
    if (Status status = resolveLinks(path); !status.ok()) return status;
    return mayMakeIn(folderPathOf(path));
  }

  bool isStandardStream(std::string_view name, int stream) override {
    if (holdsNul(name) || stream < 0 || stream > 2) return false;
    struct stat streamSt, st;
    return ::fstat(stream, &streamSt) == 0 &&
           ::stat(hostPath(name).c_str(), &st) == 0 &&
           st.st_dev == streamSt.st_dev && st.st_ino == streamSt.st_ino;
  }
};

}  // namespace

FileSystem& systemFileSystem() {
  static PosixFileSystem* fileSystem = new PosixFileSystem;
  return *fileSystem;
}

bool reserveStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // Read-only, so that a write to a closed output fails as it would
    // have failed on the closed descriptor, and is reported.
    int opened = ::open("/dev/null", O_RDONLY);
    if (opened < 0) return false;
    if (opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
  return true;
}

}  // namespace survey
