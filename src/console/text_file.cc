#include "console/text_file.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "console/number_text.h"

namespace survey {
namespace {

constexpr std::size_t kChunk = 65536;
constexpr int kMaxLinks = 40;

// The temporary file of the replacement under way, for the signal handler.
char pendingTemp[PATH_MAX + 1];
volatile sig_atomic_t pendingSet = 0;

void setPending(const std::string& path) {
  if (path.size() > PATH_MAX) return;
  pendingSet = 0;
  std::memcpy(pendingTemp, path.c_str(), path.size() + 1);
  pendingSet = 1;
}

void clearPending() { pendingSet = 0; }

std::string folderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return path.substr(0, slash + 1);
}

// Follows symbolic links from `path` to the file they name (which need not
// exist), so that a replacement is written where the link points; a relative
// link is taken from the folder of the link. Returns 0, or the error that
// stopped it: ELOOP when links still follow after kMaxLinks of them.
int resolveLinks(std::string& path) {
  for (int i = 0; i < kMaxLinks; ++i) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
      // A missing file or folder is reported when the file is made.
      return errno == ENOENT || errno == ENOTDIR ? 0 : errno;
    }
    if (!S_ISLNK(st.st_mode)) return 0;
    char target[PATH_MAX + 1];
    ssize_t n = ::readlink(path.c_str(), target, PATH_MAX);
    if (n < 0) return errno;
    if (n == 0) return ENOENT;
    std::string link(target, static_cast<std::size_t>(n));
    path = link.front() == '/' ? link : folderOf(path) + link;
  }
  return ELOOP;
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

// How a file name is shown in a message: a NUL byte as ^@.
std::string shownName(std::string_view name) {
  std::string shown;
  for (char c : name) {
    if (c == '\0') {
      shown += "^@";
    } else {
      shown += c;
    }
  }
  return shown;
}

// Errors of creating, renaming or removing a file in a folder that lie with
// the folder rather than the file.
bool isFolderError(int err) {
  return err == EACCES || err == EPERM || err == EROFS;
}

mode_t creationMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

bool isBlankOrLineEnd(char c) { return c == ' ' || c == '\r' || c == '\n'; }

// Returns the first comma, CR or LF in [start, end), or end. The bytes are
// searched a block at a time with memchr, which takes many bytes a step;
// each search stops at the nearest end found so far.
const char* findItemEnd(const char* start, const char* end) {
  constexpr std::size_t kBlock = 4096;
  for (const char* block = start; block != end;) {
    const char* blockEnd =
        block + std::min(kBlock, static_cast<std::size_t>(end - block));
    const char* found = blockEnd;
    for (char ender : {',', '\r', '\n'}) {
      const void* at =
          std::memchr(block, ender, static_cast<std::size_t>(found - block));
      if (at != nullptr) found = static_cast<const char*>(at);
    }
    if (found != blockEnd) return found;
    block = blockEnd;
  }
  return end;
}

std::string joined(const std::vector<std::string>& parts,
                   std::string_view last) {
  std::size_t size = last.size();
  for (const std::string& part : parts) size += part.size();
  std::string text;
  text.reserve(size);
  for (const std::string& part : parts) text += part;
  text += last;
  return text;
}

std::string withoutTrailingBlanks(std::string text) {
  std::size_t last = text.find_last_not_of(' ');
  text.resize(last == std::string::npos ? 0 : last + 1);
  return text;
}

}  // namespace

std::string hostPath(std::string_view storedName) {
  std::string path(storedName);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

bool namesSameFile(std::string_view a, std::string_view b) {
  // A name holding a NUL names no file: it is not handed over cut short.
  if (a.find('\0') != std::string_view::npos ||
      b.find('\0') != std::string_view::npos) {
    return false;
  }
  std::string pathA = hostPath(a);
  std::string pathB = hostPath(b);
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

void abandonPendingReplacement() {
  if (pendingSet) {
    ::unlink(pendingTemp);
    pendingSet = 0;
  }
}

TextFile::TextFile(Mode mode, std::string_view name)
    : mode_(mode), name_(shownName(name)) {
  if (name.find('\0') != std::string_view::npos) fail(kNameHoldsNul);
}

TextFile::TextFile(TextFile&& other) noexcept
    : mode_(other.mode_),
      name_(std::move(other.name_)),
      targetPath_(std::move(other.targetPath_)),
      tempPath_(std::move(other.tempPath_)),
      fd_(other.fd_),
      error_(std::move(other.error_)),
      buffer_(std::move(other.buffer_)),
      pos_(other.pos_),
      eof_(other.eof_),
      column_(other.column_),
      copy_(other.copy_),
      expected_(other.expected_),
      superseded_(other.superseded_) {
  other.fd_ = -1;
  other.tempPath_.clear();
}

TextFile::~TextFile() { discard(); }

void TextFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!tempPath_.empty()) {
    ::unlink(tempPath_.c_str());
    tempPath_.clear();
    clearPending();
  }
}

void TextFile::fail(std::string_view reason, std::string_view where) {
  if (failed()) return;
  // What the file was opened for names what failed.
  static constexpr std::string_view kVerbs[] = {"read", "write", "empty",
                                                "create"};
  error_ = "Cannot ";
  error_ += kVerbs[static_cast<std::size_t>(mode_)];
  error_ += ' ';
  error_ += name_;
  error_ += where;
  error_ += ": ";
  error_ += reason;
  discard();
  eof_ = true;
}

void TextFile::fail(int err) { fail(std::string_view(::strerror(err))); }

void TextFile::failInFolder(int err) {
  fail(::strerror(err),
       " in the folder " + shownName(shownFolder(targetPath_)));
}

void TextFile::failNotRegular(unsigned mode) {
  if (S_ISDIR(mode)) {
    fail(EISDIR);
  } else {
    fail(kNotARegularFile);
  }
}

bool TextFile::openRegular(const std::string& path, int flags) {
  if (failed()) return false;
  // A FIFO, a device or a socket is never opened for what it is not: it is
  // refused on sight, and whatever is opened is checked again before any
  // byte is read or cut. O_NONBLOCK keeps a FIFO from holding the open.
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    failNotRegular(st.st_mode);
    return false;
  }
  fd_ = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    // A socket cannot be opened at all; a FIFO without a reader cannot be
    // opened for writing.
    int err = errno;
    if (err == ENXIO || err == EOPNOTSUPP) {
      fail(kNotARegularFile);
    } else {
      fail(err);
    }
    return false;
  }
  if (::fstat(fd_, &st) != 0) {
    fail(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    failNotRegular(st.st_mode);
    return false;
  }
  return true;
}

TextFile TextFile::openForReading(std::string_view name) {
  TextFile file(Mode::kReading, name);
  file.openRegular(hostPath(name), O_RDONLY);
  return file;
}

TextFile TextFile::openForReplacing(std::string_view name) {
  TextFile file(Mode::kReplacing, name);
  if (file.failed()) return file;
  file.targetPath_ = hostPath(name);
  if (int err = resolveLinks(file.targetPath_)) {
    file.fail(err);
    return file;
  }
  mode_t mode = creationMode();
  struct stat st;
  bool exists = ::stat(file.targetPath_.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) {
    file.fail(errno);
    return file;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    file.failNotRegular(st.st_mode);
    return file;
  }
  std::string folder = folderOf(file.targetPath_);
  const char* folderPath = folder.empty() ? "." : folder.c_str();
  if (exists) {
    // A file is replaced only where it could have been written in place.
    mode = st.st_mode & 07777;
    if (::faccessat(AT_FDCWD, file.targetPath_.c_str(), W_OK, AT_EACCESS) !=
        0) {
      file.fail(errno);
      return file;
    }
    // In a sticky folder only the owner of the file or of the folder may
    // rename over it.
    struct stat dir;
    uid_t self = ::geteuid();
    if (self != 0 && ::stat(folderPath, &dir) == 0 && (dir.st_mode & S_ISVTX) &&
        st.st_uid != self && dir.st_uid != self) {
      file.failInFolder(EPERM);
      return file;
    }
  }
  if (::faccessat(AT_FDCWD, folderPath, W_OK | X_OK, AT_EACCESS) != 0 &&
      isFolderError(errno)) {
    file.failInFolder(errno);
    return file;
  }
  std::string temp =
      folder + "." + file.targetPath_.substr(folder.size()) + ".XXXXXX";
  // SIGINT, SIGTERM, SIGHUP and SIGQUIT wait until their handler knows the
  // new temporary, so that none can end the run in between and leave it
  // behind.
  sigset_t terminating, previous;
  sigemptyset(&terminating);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    sigaddset(&terminating, sig);
  }
  ::sigprocmask(SIG_BLOCK, &terminating, &previous);
  file.fd_ = ::mkostemp(temp.data(), O_CLOEXEC);
  int err = errno;
  if (file.fd_ >= 0) setPending(temp);
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (file.fd_ < 0) {
    if (isFolderError(err)) {
      file.failInFolder(err);
    } else {
      file.fail(err);
    }
    return file;
  }
  file.tempPath_ = temp;
  // The file keeps its owner and group where this process may give them
  // (the survey door may run as another user), else at least its group
  // where this user is a member of it, and its permission bits. Otherwise
  // the new file keeps the owner and group it was created with.
  if (exists && ::fchown(file.fd_, st.st_uid, st.st_gid) != 0 &&
      ::fchown(file.fd_, static_cast<uid_t>(-1), st.st_gid) != 0) {
    // Neither may be given.
  }
  if (::fchmod(file.fd_, mode) != 0) file.fail(errno);
  return file;
}

TextFile TextFile::openForWriting(std::string_view name) {
  TextFile file(Mode::kWriting, name);
  // Cut only once it is known to be a regular file.
  if (file.openRegular(hostPath(name), O_WRONLY | O_CREAT) &&
      ::ftruncate(file.fd_, 0) != 0) {
    file.fail(errno);
  }
  return file;
}

TextFile TextFile::openForAppending(std::string_view name) {
  TextFile file(Mode::kAppending, name);
  if (file.failed()) return file;
  std::string path = hostPath(name);
  // An existing file is not opened at all: it may be one that this user
  // may read but not write.
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) file.failNotRegular(st.st_mode);
    return file;
  }
  if (errno != ENOENT) {
    file.fail(errno);  // A loop of links is never made a file.
    return file;
  }
  // A dangling link creates the file it names.
  file.openRegular(path, O_WRONLY | O_CREAT | O_APPEND);
  return file;
}

std::optional<bool> TextFile::stillHolds(std::string_view name,
                                         const KnownContent& known,
                                         std::string& error) {
  if (known.bytes.empty() && !known.whole) return true;
  TextFile file = openForReading(name);
  KnownContent now;
  file.keepCopy(now);
  while (now.bytes.size() <= known.bytes.size() && file.fill()) {
  }
  if (!file.close(error)) return std::nullopt;
  if (now.bytes.compare(0, known.bytes.size(), known.bytes) != 0) return false;
  return !known.whole || now.bytes.size() == known.bytes.size();
}

void TextFile::keepCopy(KnownContent& copy) {
  copy = KnownContent{};
  copy_ = &copy;
}

void TextFile::replaceOnlyIfStill(const KnownContent& known) {
  expected_ = &known;
}

bool ensureFileExists(std::string_view name, std::string& error) {
  return TextFile::openForAppending(name).close(error);
}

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

bool TextFile::close(std::string& error) {
  if (close()) return true;
  error = error_;
  return false;
}

bool TextFile::fill() {
  if (eof_ || fd_ < 0) return false;
  buffer_.erase(0, pos_);
  pos_ = 0;
  std::size_t old = buffer_.size();
  buffer_.resize(old + kChunk);
  for (;;) {
    ssize_t n = ::read(fd_, buffer_.data() + old, kChunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      buffer_.resize(old);
      fail(errno);
      return false;
    }
    buffer_.resize(old + static_cast<std::size_t>(n));
    if (copy_ != nullptr) {
      copy_->bytes.append(buffer_, old, static_cast<std::size_t>(n));
      if (n == 0) copy_->whole = true;
    }
    if (n == 0) eof_ = true;
    return n > 0;
  }
}

bool TextFile::atEnd() { return pos_ >= buffer_.size() && !fill(); }

bool TextFile::onlyBlankLeft() {
  std::size_t offset = 0;
  for (;;) {
    if (pos_ + offset >= buffer_.size() && !fill()) return true;
    if (!isBlankOrLineEnd(buffer_[pos_ + offset])) return false;
    ++offset;
  }
}

std::string TextFile::readItem() {
  while (!atEnd() && buffer_[pos_] == ' ') ++pos_;
  // An item that runs past the bytes read so far is gathered in parts,
  // joined once at its end, so that a long item is copied only once.
  std::vector<std::string> parts;
  while (!atEnd()) {
    const char* start = buffer_.data() + pos_;
    const char* end = buffer_.data() + buffer_.size();
    const char* stop = findItemEnd(start, end);
    if (stop == end) {
      if (pos_ == 0) {
        parts.push_back(std::move(buffer_));  // All of it is item.
      } else {
        parts.emplace_back(start, stop);
      }
      buffer_.clear();
      pos_ = 0;
      continue;
    }
    std::string item = joined(parts, std::string_view(start, stop - start));
    char ender = *stop;
    pos_ += static_cast<std::size_t>(stop - start) + 1;
    if (ender == '\r' && !atEnd() && buffer_[pos_] == '\n') ++pos_;
    return withoutTrailingBlanks(std::move(item));
  }
  return withoutTrailingBlanks(joined(parts, {}));
}

void TextFile::write(std::string_view bytes) {
  if (failed() || fd_ < 0) return;
  // The column counts the bytes after the last line end.
  const char* rest = bytes.data();
  const char* end = rest + bytes.size();
  while (const void* lineEnd = std::memchr(rest, '\n', end - rest)) {
    column_ = 0;
    rest = static_cast<const char*>(lineEnd) + 1;
  }
  column_ += static_cast<std::size_t>(end - rest);
  buffer_.append(bytes);
  if (copy_ != nullptr) copy_->bytes.append(bytes);
  if (buffer_.size() >= kChunk) flushBuffer();
}

void TextFile::flushBuffer() {
  std::string_view data = buffer_;
  while (!data.empty() && !failed()) {
    ssize_t n = ::write(fd_, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      fail(errno);
      break;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  buffer_.clear();
}

void TextFile::writeLine(std::string_view text) {
  write(text);
  write(kLineEnd);
}

void TextFile::writeZoned(std::string_view text) {
  write(text);
  std::size_t blanks = kZoneWidth - column_ % kZoneWidth;
  write(std::string(blanks, ' '));
}

void TextFile::writeNumberLine(unsigned n) { writeLine(numberItem(n)); }

bool TextFile::close() {
  if (failed()) return false;
  if (mode_ != Mode::kReading) flushBuffer();
  if (mode_ == Mode::kReplacing && !failed() && ::fsync(fd_) != 0) {
    fail(errno);
  }
  if (failed()) return false;
  if (fd_ < 0) return true;  // Nothing was opened: the file existed.
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && mode_ != Mode::kReading) {
    fail(errno);
    return false;
  }
  if (mode_ == Mode::kReplacing) {
    // The last look at the old file, as close to the rename as it can be:
    // the new content is complete and on disk by now.
    std::string unreadable;
    if (expected_ != nullptr &&
        !stillHolds(name_, *expected_, unreadable).value_or(false)) {
      superseded_ = true;
      error_ = "Cannot write " + name_ + ": it was changed meanwhile";
      discard();
      return false;
    }
    if (::rename(tempPath_.c_str(), targetPath_.c_str()) != 0) {
      int err = errno;
      if (isFolderError(err)) {
        failInFolder(err);
      } else {
        fail(err);
      }
      return false;
    }
    tempPath_.clear();
    clearPending();
    if (copy_ != nullptr) copy_->whole = true;
    std::string folder = folderOf(targetPath_);
    int dir = ::open(folder.empty() ? "." : folder.c_str(),
                     O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);  // The new content is in place either way.
      ::close(dir);
    }
  }
  return true;
}

}  // namespace survey
