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

int renameNoReplace(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(),
                  RENAME_NOREPLACE) == 0) {
    return 0;
  }
  return errno;
#else
  static_cast<void>(from);
  static_cast<void>(to);
  return ENOSYS;
#endif
}

int hardLink(const std::string& from, const std::string& to) {
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  // The file is in place under its new name; the old name, a temporary,
  // is passed over by every reader, and removed by the signal handler
  // should the run end here.
  ::unlink(from.c_str());
  return 0;
}

int placeholder(const std::string& from, const std::string& to) {
  int fd = ::open(
      to.c_str(),
      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) return errno;
  ::close(fd);
  // The name is this process's now: the rename replaces only the empty
  // file it made.
  if (::rename(from.c_str(), to.c_str()) != 0) {
    int err = errno;
    ::unlink(to.c_str());
    return err;
  }
  return 0;
}

}  // namespace

int claimName(const std::string& from, const std::string& to, ClaimWay first) {
  int err = 0;
  switch (first) {
    case ClaimWay::kRenameNoReplace:
      err = renameNoReplace(from, to);
      if (!wayUnsupported(err)) return err;
      [[fallthrough]];
    case ClaimWay::kHardLink:
      err = hardLink(from, to);
      if (!wayUnsupported(err)) return err;
      [[fallthrough]];
    case ClaimWay::kPlaceholder:
      return placeholder(from, to);
  }
  return err;
}

}  // namespace survey
