// The helpers of the tests that stand on the file system, on Windows: a
// temporary working folder and folder listings.
#include <windows.h>

#include <algorithm>

#include "gtest/gtest.h"
#include "test_support.h"

namespace survey {
namespace {

// Works depth first, because RemoveDirectoryA only removes an empty folder. Failures are not
// reported, so whatever cannot be deleted stays behind, along with the folders above it.
void removeAll(const std::string& folder) {
  WIN32_FIND_DATAA entry;
  HANDLE find = ::FindFirstFileA((folder + "\\*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::string name = entry.cFileName;
      // In a do-while, continue still runs FindNextFileA. Without this skip, "." would recurse
      // into the same folder and ".." would climb to the parent.
      if (name == "." || name == "..") continue;
      std::string path = folder + "\\" + name;
      ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        removeAll(path);
      } else {
        ::DeleteFileA(path.c_str());
      }
    } while (::FindNextFileA(find, &entry));
    ::FindClose(find);
  }
  ::RemoveDirectoryA(folder.c_str());
}

}  // namespace

TempDir::TempDir() {
  char buffer[MAX_PATH];
  // On failure previous_ stays empty, which tells the destructor not to change back.
  if (::GetCurrentDirectoryA(MAX_PATH, buffer) > 0) previous_ = buffer;
  if (::GetTempPathA(MAX_PATH, buffer) == 0) ADD_FAILURE() << "GetTempPath";
  // The tick count is only a starting point: if survey-5000 is taken, survey-5001 is tried next.
  // Any error other than a taken name ends the loop.
  for (unsigned n = ::GetTickCount();; ++n) {
    path_ = std::string(buffer) + "survey-" + std::to_string(n);
    if (::CreateDirectoryA(path_.c_str(), nullptr)) break;
    if (::GetLastError() != ERROR_ALREADY_EXISTS) {
      ADD_FAILURE() << "CreateDirectory " << path_;
      break;
    }
  }
  if (!::SetCurrentDirectoryA(path_.c_str())) {
    ADD_FAILURE() << "SetCurrentDirectory " << path_;
  }
}

TempDir::~TempDir() {
  // Must come before removeAll, since Windows will not remove a process's current folder.
  if (!previous_.empty() && !::SetCurrentDirectoryA(previous_.c_str())) {
    ADD_FAILURE() << "SetCurrentDirectory back";
  }
  removeAll(path_);
}

bool fileExists(const std::string& name) {
  // True for folders as well as files.
  return ::GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void makeFolder(const std::string& name) {
  ASSERT_TRUE(::CreateDirectoryA(name.c_str(), nullptr)) << name;
}

const bool kDiskHasLinks = false;

void makeLink(const std::string& name, const std::string&) {
  ADD_FAILURE() << "no symbolic links on this disk: " << name;
}

const bool kDiskHoldsFolders = false;

bool renameOnDisk(const std::string& from, const std::string& to) {
  // MoveFileA fails when the target exists, rather than replacing it.
  return ::MoveFileA(from.c_str(), to.c_str()) != 0;
}

// A folder that cannot be read gives an empty list, with no test failure.
std::vector<std::string> listFolder(const std::string& path) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA entry;
  HANDLE find = ::FindFirstFileA((path + "\\*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::string name = entry.cFileName;
      if (name != "." && name != "..") names.push_back(name);
    } while (::FindNextFileA(find, &entry));
    ::FindClose(find);
  }
  // The system promises no order, so sorting keeps comparisons stable.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace survey
