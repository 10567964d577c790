// The helpers of the tests that stand on a POSIX system: a temporary
// working folder, folder listings and a file size limit.
#include <dirent.h>
#include <ftw.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "gtest/gtest.h"
#include "test_support.h"

namespace survey {

namespace {

// Deletes one entry for the nftw walk in ~TempDir: remove() takes files and empty folders alike,
// and a nonzero result ends the walk.
int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
  return ::remove(path);
}

}  // namespace

TempDir::TempDir() {
  char cwd[4096];
  // On failure previous_ stays empty, and the destructor then skips the change back.
  if (::getcwd(cwd, sizeof cwd) != nullptr) previous_ = cwd;
  const char* base = ::getenv("TMPDIR");
  std::string pattern = std::string(base ? base : "/tmp") + "/survey-XXXXXX";
  // mkdtemp overwrites the six X's in place, so pattern afterwards holds the folder's real name.
  if (::mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed";
  }
  path_ = pattern;
  if (::chdir(path_.c_str()) != 0) ADD_FAILURE() << "chdir " << path_;
}

// FTW_DEPTH visits a folder's contents before the folder, which must be empty to be removed;
// FTW_PHYS keeps the walk from following links out of the tree.
TempDir::~TempDir() {
  if (!previous_.empty() && ::chdir(previous_.c_str()) != 0) {
    ADD_FAILURE() << "chdir back";
  }
  ::nftw(path_.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

bool fileExists(const std::string& name) {
  struct stat st;
  // lstat does not follow links, so a link whose target is missing still counts as existing.
  return ::lstat(name.c_str(), &st) == 0;
}

const bool kDiskHasLinks = true;

void makeFolder(const std::string& name) {
  ASSERT_EQ(::mkdir(name.c_str(), 0755), 0) << name;
}

void makeLink(const std::string& name, const std::string& target) {
  ASSERT_EQ(::symlink(target.c_str(), name.c_str()), 0) << name;
}

const bool kDiskHoldsFolders = true;

bool renameOnDisk(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

std::vector<std::string> listFolder(const std::string& path) {
  std::vector<std::string> names;
  // A folder that cannot be opened gives an empty list, just as an empty one does.
  if (DIR* dir = ::opendir(path.c_str())) {
    while (struct dirent* entry = ::readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

FileSizeLimit::FileSizeLimit(unsigned long bytes) {
  struct rlimit limit;
  ::getrlimit(RLIMIT_FSIZE, &limit);
  previousSoft_ = limit.rlim_cur;
  // Only the soft limit changes: an unprivileged process may raise it again up to the hard limit,
  // so the destructor can restore it.
  limit.rlim_cur = bytes;
  ::setrlimit(RLIMIT_FSIZE, &limit);
  previousHandler_ = ::signal(SIGXFSZ, SIG_IGN);
}

FileSizeLimit::~FileSizeLimit() {
  struct rlimit limit;
  ::getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = previousSoft_;
  ::setrlimit(RLIMIT_FSIZE, &limit);
  ::signal(SIGXFSZ, previousHandler_);
}

}  // namespace survey
