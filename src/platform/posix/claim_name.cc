#include "platform/posix/claim_name.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace survey {
namespace {

// True when `err` says that the file system, not the names, refused the
// way tried: another way may still claim the name.
bool wayUnsupported(int err) {
  return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP ||
         err == ENOTSUP || err == EPERM;
}

int renameNoReplace(int dir, const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0) {
    return 0;
  }
  return errno;
#else
  static_cast<void>(dir);
  static_cast<void>(from);
  static_cast<void>(to);
  return ENOSYS;
#endif
}

int hardLink(int dir, const std::string& from, const std::string& to) {
  if (::linkat(dir, from.c_str(), dir, to.c_str(), 0) != 0) return errno;
  // The file is in place under its new name; the old name, a temporary,
  // is passed over by every reader, and removed by the signal handler
  // should the run end here.
  ::unlinkat(dir, from.c_str(), 0);
  return 0;
}

int placeholder(int dir, const std::string& from, const std::string& to) {
  int fd = ::openat(
      dir, to.c_str(),
      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) return errno;
  ::close(fd);
  // The name is this process's now: the rename replaces only the empty
  // file it made.
  if (::renameat(dir, from.c_str(), dir, to.c_str()) != 0) {
    int err = errno;
    ::unlinkat(dir, to.c_str(), 0);
    return err;
  }
  return 0;
}

}  // namespace

int claimName(const std::string& from, const std::string& to, ClaimWay first) {
  return claimNameIn(AT_FDCWD, from, to, first);
}

int claimNameIn(int folder, const std::string& from, const std::string& to,
                ClaimWay first) {
  int err = 0;
  switch (first) {
    case ClaimWay::kRenameNoReplace:
      err = renameNoReplace(folder, from, to);
      if (!wayUnsupported(err)) return err;
      [[fallthrough]];
    case ClaimWay::kHardLink:
      err = hardLink(folder, from, to);
      if (!wayUnsupported(err)) return err;
      [[fallthrough]];
    case ClaimWay::kPlaceholder:
      return placeholder(folder, from, to);
  }
  return err;
}

}  // namespace survey
