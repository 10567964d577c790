// The file system on Windows, through the byte-string (ANSI) functions of
// the Win32 API with the OEM code page selected for file names: a name
// typed at the console arrives as bytes of the OEM code page, so that it
// names the file the console shows, as under DOS. Names are used exactly as
// stored: drive letters and backslashes are the system's own.
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "files/file_system.h"
#include "platform/windows/windows_error.h"

namespace survey {
namespace {

// The code of the Windows error `code`, as the POSIX build takes the code
// of the matching errno.
StatusCode codeOf(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_PATHNAME:
      return StatusCode::kNotFound;
    case ERROR_DIRECTORY:
      return StatusCode::kNotAFolder;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return StatusCode::kPermission;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return StatusCode::kNoSpace;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return StatusCode::kExists;
    default:
      return StatusCode::kOther;
  }
}

// The system's own words for the Windows error `code`, on one line and
// without the final period, as the other reasons are worded, in the OEM
// code page in which the console shows them. A code for which the system
// has no text is named by its number.
std::string systemWords(DWORD code) {
  wchar_t wide[512];
  DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      0, wide, sizeof wide / sizeof wide[0], nullptr);
  char bytes[sizeof wide];
  int size = length == 0 ? 0
                         : ::WideCharToMultiByte(
                               CP_OEMCP, 0, wide, static_cast<int>(length),
                               bytes, sizeof bytes, nullptr, nullptr);
  std::string words;
  for (int i = 0; i < size; ++i) {
    // A line break within the text reads as a space.
    char c = bytes[i] == '\r' || bytes[i] == '\n' ? ' ' : bytes[i];
    if (c != ' ' || (!words.empty() && words.back() != ' ')) words += c;
  }
  while (!words.empty() && words.back() == ' ') words.pop_back();
  if (!words.empty() && words.back() == '.') words.pop_back();
  if (words.empty()) return "Windows error " + std::to_string(code);
  return words;
}

// The reason for the Windows error `code`, worded as the POSIX build words
// the matching errno, so that the screens read the same on both.
std::string reasonFor(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_PATHNAME:
      return "No such file or directory";
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_NETWORK_ACCESS_DENIED:
      return "Permission denied";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
      return "File is in use by another program";
    case ERROR_WRITE_PROTECT:
      return "Read-only file system";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "No space left on device";
    case ERROR_FILE_TOO_LARGE:
      return "File too large";
    case ERROR_CANT_RESOLVE_FILENAME:
      return "Too many levels of symbolic links";
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
      return "File name too long";
    case ERROR_DIRECTORY:
      return "Not a directory";
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
      return "Invalid argument";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return "File exists";
    case ERROR_TOO_MANY_OPEN_FILES:
      return "Too many open files";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return "Cannot allocate memory";
    case ERROR_NOT_READY:
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
    case ERROR_SEEK:
    case ERROR_SECTOR_NOT_FOUND:
      return "Input/output error";
    default:
      return systemWords(code);
  }
}

Status failure(DWORD code, Blame blame = Blame::kFile) {
  return Status::failure(codeOf(code), reasonFor(code), blame);
}

// A folder named where a file is wanted, worded as the POSIX build words
// EISDIR.
Status isAFolder() {
  return Status::failure(StatusCode::kNotRegularFile, "Is a directory");
}

// A device, or anything else that is not a file on a disk.
Status notRegular() {
  return Status::failure(StatusCode::kNotRegularFile,
                         std::string(kNotARegularFile));
}

// The folder that holds `path`, as a message names it: a full path.
std::string shownFolder(const std::string& path) {
  char full[MAX_PATH * 4];
  char* last = nullptr;
  DWORD n = ::GetFullPathNameA(path.c_str(), sizeof full, full, &last);
  if (n == 0 || n >= sizeof full || last == nullptr) return "";
  std::string folder(full, static_cast<std::size_t>(last - full));
  // "C:\" keeps its backslash; "C:\surveys\" loses it.
  if (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
  return folder;
}

// A failure to make or rename `path` in a folder that this process may not
// write is the folder's; anything else is laid to the file.
Status folderFailure(DWORD code, const std::string& path) {
  bool folder = code == ERROR_ACCESS_DENIED || code == ERROR_WRITE_PROTECT ||
                code == ERROR_PRIVILEGE_NOT_HELD;
  if (!folder) return failure(code);
  return Status::failure(codeOf(code), reasonFor(code), Blame::kFolder,
                         shownFolder(path));
}

bool isSlash(char c) { return c == '\\' || c == '/'; }

char upper(char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

// True for the character that ends a device name of a port: a digit from
// 1 to 9, or a superscript 1, 2 or 3 (a byte of the OEM code page), which
// Windows takes for the same ports.
bool isPortDigit(char c) {
  if (c >= '1' && c <= '9') return true;
  wchar_t wide = 0;
  return ::MultiByteToWideChar(CP_OEMCP, MB_ERR_INVALID_CHARS, &c, 1, &wide,
                               1) == 1 &&
         (wide == L'\u00b9' || wide == L'\u00b2' || wide == L'\u00b3');
}

// True for a name that reaches a device rather than a file: one whose
// last part is a reserved device name (CON, PRN, AUX, NUL, COM1 to COM9,
// LPT1 to LPT9, CONIN$, CONOUT$, in any case), ended as Windows ends it: by
// the end of the name, a period (an extension) or a colon ("CON:"), less
// the blanks before that; and any name in the device namespace ("\\.\").
bool namesDevice(std::string_view name) {
  if (name.size() >= 4 && isSlash(name[0]) && isSlash(name[1]) &&
      name[2] == '.' && isSlash(name[3])) {
    return true;
  }
  // A drive's colon ("E:CON") is no end of a device name.
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') ||
       (name[0] >= 'a' && name[0] <= 'z'))) {
    name.remove_prefix(2);
  }
  std::size_t start = name.find_last_of("\\/");
  std::string_view last =
      start == std::string_view::npos ? name : name.substr(start + 1);
  last = last.substr(0, last.find_first_of(".:"));
  while (!last.empty() && last.back() == ' ') last.remove_suffix(1);
  std::string stem;
  for (char c : last) stem += upper(c);
  for (std::string_view device :
       {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (stem == device) return true;
  }
  return stem.size() == 4 &&
         (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
         isPortDigit(stem[3]);
}

// The reason given for a name that no Windows file can have.
constexpr std::string_view kNoSuchName = "no file can have this name";

// True when `name` holds a character that no Windows file name holds: a
// control character, a double quote (a path copied with its quotes), `*`,
// `?`, `<`, `>` or `|`. The `?` of the prefixes "\\?\" and "\??\" is the
// system's own, and the second byte of a character of a double-byte OEM
// code page is part of its letter.
bool holdsForbiddenCharacter(std::string_view name) {
  if (name.size() >= 4 && isSlash(name[0]) && name[3] == '\\' &&
      ((isSlash(name[1]) && name[2] == '?') ||
       (name[1] == '?' && name[2] == '?'))) {
    name.remove_prefix(4);
  }
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte >= 0x80 && ::IsDBCSLeadByteEx(CP_OEMCP, byte)) {
      ++i;
      continue;
    }
    if (byte < 0x20 || std::string_view("\"*?<>|").find(
                           static_cast<char>(byte)) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

// Refuses names that are not names of files: a NUL byte, a character that
// no Windows file name holds, a device. Either of the first two is a name
// that no file can have, so that no file of that name has anything to lose.
Status checkName(std::string_view name, std::string& path) {
  if (name.find('\0') != std::string_view::npos) {
    return Status::failure(StatusCode::kBadName, std::string(kNameHoldsNul));
  }
  if (holdsForbiddenCharacter(name)) {
    return Status::failure(StatusCode::kBadName, std::string(kNoSuchName));
  }
  if (namesDevice(name)) return notRegular();
  path.assign(name);
  return Status();
}

constexpr DWORD kShareAll =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Why opening `path` failed with `code`: a folder cannot be opened as a
// file (ERROR_ACCESS_DENIED), and is reported as a folder.
Status openFailure(const std::string& path, DWORD code) {
  if (code == ERROR_ACCESS_DENIED) {
    DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return isAFolder();
    }
  }
  return failure(code);
}

// Closes a handle when it goes out of scope.
class Handle {
 public:
  explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  ~Handle() { reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  // Gives the handle up to the caller, who closes it.
  HANDLE release() {
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle;
  }
  // Closes the handle held, if any, and holds `handle`.
  void adopt(HANDLE handle) {
    reset();
    handle_ = handle;
  }
  // Closes the handle; false when closing failed.
  bool reset() {
    if (!valid()) return true;
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return ::CloseHandle(handle) != 0;
  }

 private:
  HANDLE handle_;
};

// Opens `path` with `access`, for an existing file or as `disposition`
// says, and makes sure that it is a file on a disk.
Status openRegular(const std::string& path, DWORD access, DWORD disposition,
                   Handle& handle) {
  HANDLE h = ::CreateFileA(path.c_str(), access, kShareAll, nullptr,
                           disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return openFailure(path, ::GetLastError());
  Handle opened(h);
  if (::GetFileType(h) != FILE_TYPE_DISK) {
    return notRegular();
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h, &info)) {
    return failure(::GetLastError());
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    return isAFolder();
  }
  // Windows refuses to write a read-only file, but a process that the
  // system lets bypass it (Wine as root) would not be stopped: the
  // attribute is the operator's word that the file stays as it is.
  if ((access & GENERIC_WRITE) &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)) {
    return failure(ERROR_ACCESS_DENIED);
  }
  handle.adopt(opened.release());
  return Status();
}

// The replacement under way, for the console-control handler, which runs
// on a thread of its own: it takes the lock, removes the temporary and ends
// the process, while the replacement takes the same lock whenever it
// creates, renames or removes its temporary.
SRWLOCK pendingLock = SRWLOCK_INIT;
// Guarded by pendingLock; empty for none. Never destroyed, as the handler
// may run while the process exits.
std::string& pendingTemp = *new std::string;

class PendingLock {
 public:
  PendingLock() { ::AcquireSRWLockExclusive(&pendingLock); }
  ~PendingLock() { ::ReleaseSRWLockExclusive(&pendingLock); }
  PendingLock(const PendingLock&) = delete;
  PendingLock& operator=(const PendingLock&) = delete;
};

class WindowsReadableFile : public ReadableFile {
 public:
  WindowsReadableFile(HANDLE handle, std::uint64_t size)
      : handle_(handle), size_(size) {}

  std::uint64_t size() const override { return size_; }

  Status read(char* dest, std::size_t count, std::size_t& got) override {
    got = 0;
    while (got < count) {
      DWORD chunk = static_cast<DWORD>(
          std::min<std::size_t>(count - got, std::size_t{1} << 30));
      DWORD n = 0;
      if (!::ReadFile(handle_.get(), dest + got, chunk, &n, nullptr)) {
        DWORD code = ::GetLastError();
        if (code == ERROR_HANDLE_EOF) break;
        got = 0;
        return failure(code);
      }
      if (n == 0) break;
      got += n;
    }
    return Status();
  }

  Status seek(std::uint64_t offset) override {
    if (offset >
        static_cast<std::uint64_t>(std::numeric_limits<LONGLONG>::max())) {
      return failure(ERROR_NEGATIVE_SEEK);
    }
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    if (!::SetFilePointerEx(handle_.get(), to, nullptr, FILE_BEGIN)) {
      return failure(::GetLastError());
    }
    return Status();
  }

 private:
  Handle handle_;
  std::uint64_t size_;
};

// How long a replacement tries again to rename its temporary over a file
// that others hold open, in milliseconds.
constexpr ULONGLONG kInUseWait = 2000;

// The information class FileRenameInfoEx (Windows 10, version 1607), and
// its flags, which MinGW's headers name only for some targets.
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
constexpr DWORD kRenameReplaceIfExists = 0x1;
constexpr DWORD kRenamePosixSemantics = 0x2;

// `path`, bytes of the OEM code page, as a full path in UTF-16; empty when
// it cannot be made.
std::wstring fullWidePath(const std::string& path) {
  int length = ::MultiByteToWideChar(CP_OEMCP, 0, path.data(),
                                     static_cast<int>(path.size()), nullptr, 0);
  if (length <= 0) return L"";
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_OEMCP, 0, path.data(), static_cast<int>(path.size()),
                        wide.data(), length);
  DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return L"";
  std::wstring full(size, L'\0');
  DWORD n = ::GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  if (n == 0 || n >= size) return L"";
  full.resize(n);
  return full;
}

// Renames `from` over `to` with POSIX semantics: the name passes to the
// new file at once, and a process that holds the old file open, sharing
// its deletion, goes on reading the old file. NO_ERROR, or the error.
DWORD renameWithPosixSemantics(const std::string& from, const std::string& to) {
  std::wstring target = fullWidePath(to);
  if (target.empty()) return ERROR_INVALID_NAME;
  Handle source(::CreateFileA(from.c_str(), DELETE | SYNCHRONIZE, kShareAll,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr));
  if (!source.valid()) return ::GetLastError();
  const std::size_t nameBytes = target.size() * sizeof(wchar_t);
  // Room for the name and its NUL, in a buffer aligned for the structure.
  std::vector<std::uint64_t> buffer((offsetof(FILE_RENAME_INFO, FileName) +
                                     nameBytes + sizeof(wchar_t) +
                                     sizeof(std::uint64_t) - 1) /
                                    sizeof(std::uint64_t));
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  // The flags share their place with ReplaceIfExists, at the start.
  const DWORD flags = kRenameReplaceIfExists | kRenamePosixSemantics;
  std::memcpy(info, &flags, sizeof flags);
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(nameBytes);
  std::memcpy(info->FileName, target.c_str(), nameBytes + sizeof(wchar_t));
  if (!::SetFileInformationByHandle(
          source.get(), kFileRenameInfoEx, info,
          static_cast<DWORD>(buffer.size() * sizeof(std::uint64_t)))) {
    return ::GetLastError();
  }
  return NO_ERROR;
}

// Renames `from` over `to`: with POSIX semantics where the system and the
// file system have them, which replace a file that others hold open with
// delete sharing; else with MoveFileEx, which refuses any file that is
// open at all. NO_ERROR, or the error.
DWORD renameOver(const std::string& from, const std::string& to) {
  DWORD code = renameWithPosixSemantics(from, to);
  if (code == NO_ERROR || code == ERROR_SHARING_VIOLATION ||
      code == ERROR_FILE_NOT_FOUND) {
    return code;
  }
  // Not known to this system (Windows before 10, Wine) or to this file
  // system (FAT, some network shares), or refused: MoveFileEx says which.
  if (::MoveFileExA(from.c_str(), to.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return NO_ERROR;
  }
  return ::GetLastError();
}

// Opens `path` for deletion, sharing everything, and closes it at once:
// NO_ERROR where this process may delete it and no other holds it open
// without sharing its deletion, else the error.
DWORD openForDeletion(const std::string& path) {
  Handle handle(::CreateFileA(path.c_str(), DELETE, kShareAll, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return handle.valid() ? NO_ERROR : ::GetLastError();
}

class WindowsReplacement : public Replacement {
 public:
  WindowsReplacement(HANDLE temp, std::string tempPath, std::string target)
      : temp_(temp),
        tempPath_(std::move(tempPath)),
        target_(std::move(target)) {}

  ~WindowsReplacement() override { discard(); }

  Status write(std::string_view bytes) override {
    if (!temp_.valid()) return failure(ERROR_INVALID_HANDLE);
    while (!bytes.empty()) {
      DWORD chunk = static_cast<DWORD>(
          std::min<std::size_t>(bytes.size(), std::size_t{1} << 30));
      DWORD n = 0;
      if (!::WriteFile(temp_.get(), bytes.data(), chunk, &n, nullptr)) {
        Status status = failure(::GetLastError());
        discard();
        return status;
      }
      bytes.remove_prefix(n);
      synced_ = false;
    }
    return Status();
  }

  Status sync() override {
    if (!temp_.valid()) return failure(ERROR_INVALID_HANDLE);
    if (!::FlushFileBuffers(temp_.get())) {
      Status status = failure(::GetLastError());
      discard();
      return status;
    }
    synced_ = true;
    return Status();
  }

  Status commit() override {
    if (!temp_.valid()) return failure(ERROR_INVALID_HANDLE);
    if (!synced_) {
      if (Status status = sync(); !status.ok()) return status;
    }
    if (!temp_.reset()) {
      Status status = failure(::GetLastError());
      discard();
      return status;
    }
    // Others may hold the target, or the temporary just closed, open for a
    // moment (the door, a virus scanner, an indexer, another run of this
    // program reading it): the rename is tried again for a while, with the
    // console-control handler let in between the tries.
    const ULONGLONG deadline = ::GetTickCount64() + kInUseWait;
    for (DWORD pause = 10;; pause = std::min<DWORD>(pause * 2, 100)) {
      {
        PendingLock lock;
        // Made read-only since the replacement began: not replaced,
        // although a rename over it may be allowed.
        DWORD attributes = ::GetFileAttributesA(target_.c_str());
        bool retry = false;
        Status failed;
        if (attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_READONLY)) {
          failed = failure(ERROR_ACCESS_DENIED);
        } else if (DWORD code = renameOver(tempPath_, target_);
                   code == NO_ERROR) {
          pendingTemp.clear();
          tempPath_.clear();
          return Status();
        } else {
          failed = renameFailure(code, retry);
        }
        if (!retry || ::GetTickCount64() >= deadline) {
          ::DeleteFileA(tempPath_.c_str());
          pendingTemp.clear();
          tempPath_.clear();
          return failed;
        }
      }
      ::Sleep(pause);
    }
  }

  Status claim(std::string_view name) override {
    std::string path;
    if (Status status = checkName(name, path); !status.ok()) return status;
    if (temp_.valid()) {
      if (!synced_) {
        if (Status status = sync(); !status.ok()) return status;
      }
      if (!temp_.reset()) {
        Status status = failure(::GetLastError());
        discard();
        return status;
      }
    }
    // Closed by an earlier claim whose name was taken, or removed by a
    // failure.
    if (tempPath_.empty()) return failure(ERROR_INVALID_HANDLE);
    PendingLock lock;
    // Without MOVEFILE_REPLACE_EXISTING the move refuses a name that any
    // entry holds, in any case of its letters.
    if (!::MoveFileExA(tempPath_.c_str(), path.c_str(),
                       MOVEFILE_WRITE_THROUGH)) {
      DWORD code = ::GetLastError();
      if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) {
        return failure(code);
      }
      ::DeleteFileA(tempPath_.c_str());
      pendingTemp.clear();
      tempPath_.clear();
      return folderFailure(code, path);
    }
    pendingTemp.clear();
    tempPath_.clear();
    return Status();
  }

 private:
  // Why the rename of the temporary over the target failed with `code`;
  // `retry` is set where others hold one of the two open, which may end
  // soon. A refusal of a file that this process may delete is laid to a
  // handle open on it: Windows refuses to rename over a file that any
  // process holds open, whatever it shares, where the rename cannot take
  // POSIX semantics.
  Status renameFailure(DWORD code, bool& retry) const {
    retry = false;
    if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) {
      retry = true;
      return failure(ERROR_SHARING_VIOLATION);
    }
    if (code != ERROR_ACCESS_DENIED) return folderFailure(code, target_);
    DWORD attributes = ::GetFileAttributesA(target_.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return isAFolder();
    }
    for (const std::string* path : {&target_, &tempPath_}) {
      DWORD opened = openForDeletion(*path);
      if (opened == ERROR_SHARING_VIOLATION) break;
      if (opened != NO_ERROR && opened != ERROR_FILE_NOT_FOUND) {
        return folderFailure(code, target_);
      }
    }
    retry = true;
    return failure(ERROR_SHARING_VIOLATION);
  }

  void discard() {
    temp_.reset();
    if (tempPath_.empty()) return;
    PendingLock lock;
    ::DeleteFileA(tempPath_.c_str());
    pendingTemp.clear();
    tempPath_.clear();
  }

  Handle temp_;
  bool synced_ = false;   // Flushed by sync() since the last write.
  std::string tempPath_;  // Empty once renamed or removed.
  std::string target_;
};

// The folder part of `path`, with its final separator ("" for none).
std::string folderOf(const std::string& path) {
  std::size_t end = path.find_last_of("\\/:");
  return end == std::string::npos ? "" : path.substr(0, end + 1);
}

// The file a symbolic link (or other name-surrogate reparse point) leads
// to, as a full path, so that a replacement writes through the link.
Status resolveLink(std::string& path) {
  HANDLE h =
      ::CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return failure(::GetLastError());
  Handle opened(h);
  char buffer[MAX_PATH * 4];
  DWORD n = ::GetFinalPathNameByHandleA(h, buffer, sizeof buffer,
                                        FILE_NAME_NORMALIZED);
  if (n == 0 || n >= sizeof buffer) return failure(::GetLastError());
  path.assign(buffer, n);
  return Status();
}

// For an existing `path` with `attributes`: follows a link to its target
// (both then name the target) and refuses a folder ("Is a directory") and a
// read-only file ("Permission denied": a read-only file is not replaced or
// removed, as on POSIX a file that this process may not write is not).
Status checkWritableFile(std::string& path, DWORD& attributes) {
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    Status status = resolveLink(path);
    if (!status.ok()) return status;
    attributes = ::GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      return failure(::GetLastError());
    }
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    return isAFolder();
  }
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    return failure(ERROR_ACCESS_DENIED);
  }
  return Status();
}

std::string tempSuffix(unsigned attempt) {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned long long seed =
      ::GetTickCount64() * 2654435761ull ^
      (static_cast<unsigned long long>(::GetCurrentProcessId()) << 20) ^
      attempt * 40503ull;
  std::string suffix;
  for (int i = 0; i < 6; ++i) {
    suffix += kLetters[seed % 36];
    seed /= 36;
  }
  return suffix;
}

class WindowsFileSystem : public FileSystem {
 public:
  WindowsFileSystem() { ::SetFileApisToOEM(); }

  Status openForReading(std::string_view name,
                        std::unique_ptr<ReadableFile>& file) override {
    file.reset();
    std::string path;
    Status status = checkName(name, path);
    if (!status.ok()) return status;
    Handle handle;
    status = openRegular(path, GENERIC_READ, OPEN_EXISTING, handle);
    if (!status.ok()) return status;
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(handle.get(), &size)) {
      return failure(::GetLastError());
    }
    file = std::make_unique<WindowsReadableFile>(
        handle.release(), static_cast<std::uint64_t>(size.QuadPart));
    return Status();
  }

  Status beginReplacement(std::string_view name,
                          std::unique_ptr<Replacement>& replacement) override {
    replacement.reset();
    std::string target;
    Status status = checkName(name, target);
    if (!status.ok()) return status;
    DWORD attributes = ::GetFileAttributesA(target.c_str());
    DWORD newAttributes = FILE_ATTRIBUTE_NORMAL;
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      DWORD code = ::GetLastError();
      if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND) {
        return failure(code);
      }
    } else {
      status = checkWritableFile(target, attributes);
      if (!status.ok()) return status;
      // The target must be a file on a disk that may be written, and may
      // be renamed over: a file that another program holds open without
      // sharing its deletion is in use.
      Handle probe;
      status =
          openRegular(target, GENERIC_WRITE | DELETE, OPEN_EXISTING, probe);
      if (!status.ok()) return status;
      newAttributes =
          attributes &
          (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
           FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
      if (newAttributes == 0) newAttributes = FILE_ATTRIBUTE_NORMAL;
    }

    std::string folder = folderOf(target);
    std::string stem = folder + "." + target.substr(folder.size()) + ".";
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
      std::string tempPath = stem + tempSuffix(attempt);
      PendingLock lock;
      HANDLE h = ::CreateFileA(tempPath.c_str(), GENERIC_WRITE | DELETE,
                               FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                               CREATE_NEW, newAttributes, nullptr);
      if (h == INVALID_HANDLE_VALUE) {
        DWORD code = ::GetLastError();
        if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) {
          continue;
        }
        return folderFailure(code, target);
      }
      pendingTemp = tempPath;
      replacement = std::make_unique<WindowsReplacement>(h, std::move(tempPath),
                                                         std::move(target));
      return Status();
    }
    return failure(ERROR_FILE_EXISTS);
  }

  Status emptyFile(std::string_view name) override {
    std::string path;
    Status status = checkName(name, path);
    if (!status.ok()) return status;
    Handle handle;
    status = openRegular(path, GENERIC_WRITE, OPEN_ALWAYS, handle);
    if (!status.ok()) return status;
    if (!::SetEndOfFile(handle.get())) return failure(::GetLastError());
    if (!handle.reset()) return failure(::GetLastError());
    return Status();
  }

  Status ensureFileExists(std::string_view name) override {
    std::string path;
    Status status = checkName(name, path);
    if (!status.ok()) return status;
    DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      DWORD code = ::GetLastError();
      if (code != ERROR_FILE_NOT_FOUND) return failure(code);
      HANDLE h = ::CreateFileA(path.c_str(), GENERIC_WRITE, kShareAll, nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (h != INVALID_HANDLE_VALUE) {
        if (!::CloseHandle(h)) return failure(::GetLastError());
        return Status();
      }
      code = ::GetLastError();
      if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
        return openFailure(path, code);
      }
      // Made by another program meanwhile: check it as an existing file.
    }
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return isAFolder();
    }
    Handle handle;
    return openRegular(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, handle);
  }

  Status makeFolder(std::string_view name) override {
    std::string path;
    Status status = checkName(name, path);
    if (!status.ok()) return status;
    if (::CreateDirectoryA(path.c_str(), nullptr)) return Status();
    DWORD code = ::GetLastError();
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) {
      DWORD attributes = ::GetFileAttributesA(path.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES &&
          (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return Status();
      }
      return failure(ERROR_FILE_EXISTS);
    }
    return folderFailure(code, path);
  }

  Status listFolder(std::string_view name,
                    std::vector<std::string>& names) override {
    names.clear();
    std::string path;
    Status status = checkName(name, path);
    if (!status.ok()) return status;
    DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      return failure(::GetLastError());
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return failure(ERROR_DIRECTORY);
    }
    if (!path.empty() && !isSlash(path.back())) path += '\\';
    path += '*';
    WIN32_FIND_DATAA found;
    HANDLE h = ::FindFirstFileA(path.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) {
      DWORD code = ::GetLastError();
      if (code == ERROR_FILE_NOT_FOUND) return Status();  // No entry at all.
      return failure(code);
    }
    do {
      std::string entry = found.cFileName;
      if (entry != "." && entry != "..") names.push_back(entry);
    } while (::FindNextFileA(h, &found));
    DWORD code = ::GetLastError();
    ::FindClose(h);
    if (code != ERROR_NO_MORE_FILES) {
      names.clear();
      return failure(code);
    }
    std::sort(names.begin(), names.end());
    return Status();
  }

  Status removeFile(std::string_view name) override {
    std::string path;
    Status status = checkName(name, path);
    if (!status.ok()) return status;
    DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      return failure(::GetLastError());
    }
    status = checkWritableFile(path, attributes);
    if (!status.ok()) return status;
    Handle probe;
    status = openRegular(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, probe);
    if (!status.ok()) return status;
    probe.reset();
    if (!::DeleteFileA(path.c_str())) {
      return folderFailure(::GetLastError(), path);
    }
    return Status();
  }

  Status removeEntry(std::string_view name) override {
    std::string path;
    Status status = checkName(name, path);
    if (!status.ok()) return status;
    // The attributes of the entry itself: a link is not followed.
    DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      return failure(::GetLastError());
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        return isAFolder();
      }
      // A link to a folder is removed as a folder is; the folder it names
      // stays as it is.
      if (!::RemoveDirectoryA(path.c_str())) {
        return folderFailure(::GetLastError(), path);
      }
      return Status();
    }
    // Refused by the system itself, which would lay it to the folder.
    if (attributes & FILE_ATTRIBUTE_READONLY)
      return failure(ERROR_ACCESS_DENIED);
    if (!::DeleteFileA(path.c_str())) {
      return folderFailure(::GetLastError(), path);
    }
    return Status();
  }

  // Files made here get what their folder gives: the permissions of a
  // Windows file are its folder's inherited ones.
  Status beginCopy(std::string_view name, std::span<const std::string>,
                   std::unique_ptr<Replacement>& replacement) override {
    return beginReplacement(name, replacement);
  }

  // Windows keeps no mode bits: a file made anew gets what its folder
  // gives, as every file made there.
  Status beginRestoration(std::string_view name, unsigned,
                          std::unique_ptr<Replacement>& replacement) override {
    return beginReplacement(name, replacement);
  }

  Status identityOf(std::string_view name, FileIdentity& identity) override {
    std::string path;
    Status status = checkName(name, path);
    if (!status.ok()) return status;
    // Its attributes alone are asked for, so that a file the door holds
    // open for writing, or one that may not be read, is still told.
    Handle handle;
    status = openRegular(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, handle);
    if (!status.ok()) return status;
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(handle.get(), &info)) {
      return failure(::GetLastError());
    }
    identity.device = info.dwVolumeSerialNumber;
    identity.file =
        (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    identity.size =
        (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    std::uint64_t written =
        (std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
        info.ftLastWriteTime.dwLowDateTime;
    // FILETIME counts 100 ns; the seconds and the rest are kept apart as
    // POSIX keeps them.
    identity.changedSeconds = static_cast<std::int64_t>(written / 10000000);
    identity.changedFraction = static_cast<std::int64_t>(written % 10000000);
    return Status();
  }

  // Windows keeps no owners and permission bits that the program judges:
  // the folder's inherited permissions apply, and nothing is known.
  Status ownershipOf(std::string_view name, Ownership& ownership) override {
    if (Status status = entryExists(name); !status.ok()) return status;
    ownership.known = false;
    return Status();
  }

  // The folder's inherited permissions apply: it is made as makeFolder
  // makes it. A link of that name (a reparse point: a symbolic link or a
  // junction) is refused, and so is anything but a folder.
  Status makePrivateFolder(std::string_view name) override {
    std::string path;
    if (Status status = checkName(name, path); !status.ok()) return status;
    DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return makeFolder(name);
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      return Status::failure(StatusCode::kNotAFolder, "It is a symbolic link");
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return failure(ERROR_FILE_EXISTS);
    }
    return Status();
  }

  // Success when something of the name `name` exists, else why not.
  static Status entryExists(std::string_view name) {
    std::string path;
    if (Status status = checkName(name, path); !status.ok()) return status;
    if (::GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
      return failure(::GetLastError());
    }
    return Status();
  }

  bool sameFile(std::string_view first, std::string_view second) override {
    std::string a, b;
    if (!checkName(first, a).ok() || !checkName(second, b).ok()) return false;
    BY_HANDLE_FILE_INFORMATION infoA, infoB;
    bool existsA = identify(a, infoA);
    bool existsB = identify(b, infoB);
    if (existsA || existsB) {
      return existsA && existsB && sameIdentity(infoA, infoB);
    }
    // Neither exists: the same file would be made when the last names are
    // equal as the file system compares them (case not counting) and the
    // folders are one folder.
    std::string folderA, lastA, folderB, lastB;
    return split(a, folderA, lastA) && split(b, folderB, lastB) &&
           sameName(lastA, lastB) && identify(folderA, infoA) &&
           identify(folderB, infoB) && sameIdentity(infoA, infoB);
  }

  Status mayEmpty(std::string_view name) override {
    std::string path;
    Status status = checkName(name, path);
    if (!status.ok()) return status;
    DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      DWORD code = ::GetLastError();
      if (code != ERROR_FILE_NOT_FOUND) return failure(code);
      // Missing: its folder must be there to hold it.
      std::string folder = folderOf(path);
      DWORD folderAttributes =
          ::GetFileAttributesA(folder.empty() ? "." : folder.c_str());
      if (folderAttributes == INVALID_FILE_ATTRIBUTES) {
        return failure(::GetLastError());
      }
      if (!(folderAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return failure(ERROR_PATH_NOT_FOUND);
      }
      return Status();
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      return isAFolder();
    }
    // Opened for writing as it stands, which changes nothing, to learn
    // whether emptying it would be let through.
    Handle handle;
    return openRegular(path, GENERIC_WRITE, OPEN_EXISTING, handle);
  }

  bool isStandardStream(std::string_view name, int stream) override {
    static constexpr DWORD kStreams[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE,
                                         STD_ERROR_HANDLE};
    if (stream < 0 || stream > 2) return false;
    HANDLE h = ::GetStdHandle(kStreams[stream]);
    if (h == INVALID_HANDLE_VALUE || h == nullptr) return false;
    // A console, a pipe or a device is no file that a name could reach; a
    // type that cannot be learnt may be a file on a disk.
    ::SetLastError(NO_ERROR);
    DWORD type = ::GetFileType(h);
    if (type != FILE_TYPE_DISK &&
        (type != FILE_TYPE_UNKNOWN || ::GetLastError() == NO_ERROR)) {
      return false;
    }
    std::string path;
    if (!checkName(name, path).ok()) return false;
    Handle file(::CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll,
                              nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return file.valid() && mayBeOneFile(h, file.get());
  }

 private:
  static bool sameIdentity(const BY_HANDLE_FILE_INFORMATION& a,
                           const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
  }

  // True when the handles `stream` and `file` are open on one file, by the
  // first description of a file that the system gives for both: its volume
  // and file index; else its file identifier (Wine gives only this for a
  // stream it inherited from the host, and no serial for its volume, which
  // then does not count); else its final path. Where the system gives none
  // of them for both, they may be one file, and are taken for one: a stream
  // is spared rather than emptied on a guess.
  static bool mayBeOneFile(HANDLE stream, HANDLE file) {
    BY_HANDLE_FILE_INFORMATION streamInfo, fileInfo;
    if (::GetFileInformationByHandle(stream, &streamInfo) &&
        ::GetFileInformationByHandle(file, &fileInfo)) {
      return sameIdentity(streamInfo, fileInfo);
    }
    FILE_ID_INFO streamId, fileId;
    if (::GetFileInformationByHandleEx(stream, FileIdInfo, &streamId,
                                       sizeof streamId) &&
        ::GetFileInformationByHandleEx(file, FileIdInfo, &fileId,
                                       sizeof fileId)) {
      return std::memcmp(&streamId.FileId, &fileId.FileId,
                         sizeof fileId.FileId) == 0 &&
             (streamId.VolumeSerialNumber == 0 ||
              streamId.VolumeSerialNumber == fileId.VolumeSerialNumber);
    }
    std::wstring streamPath, filePath;
    if (finalPath(stream, streamPath) && finalPath(file, filePath)) {
      return ::CompareStringOrdinal(
                 streamPath.data(), static_cast<int>(streamPath.size()),
                 filePath.data(), static_cast<int>(filePath.size()),
                 TRUE) == CSTR_EQUAL;
    }
    return true;
  }

  // The full path of the file open on `handle`, links followed.
  static bool finalPath(HANDLE handle, std::wstring& path) {
    wchar_t buffer[MAX_PATH * 4];
    DWORD n = ::GetFinalPathNameByHandleW(
        handle, buffer, sizeof buffer / sizeof buffer[0], FILE_NAME_NORMALIZED);
    if (n == 0 || n >= sizeof buffer / sizeof buffer[0]) return false;
    path.assign(buffer, n);
    return true;
  }

  // Splits `path`, made a full path, into its folder and its last name.
  static bool split(const std::string& path, std::string& folder,
                    std::string& last) {
    char full[MAX_PATH * 4];
    DWORD n = ::GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    if (n == 0 || n >= sizeof full) return false;
    std::string whole(full, n);
    std::size_t end = whole.find_last_of('\\');
    if (end == std::string::npos || end + 1 == whole.size()) return false;
    folder = whole.substr(0, end + 1);
    last = whole.substr(end + 1);
    return true;
  }

  // True when the names are one name to the file system, which does not
  // count case. Names are bytes of the OEM code page.
  static bool sameName(const std::string& a, const std::string& b) {
    wchar_t wideA[MAX_PATH * 2], wideB[MAX_PATH * 2];
    int lengthA = ::MultiByteToWideChar(
        CP_OEMCP, 0, a.data(), static_cast<int>(a.size()), wideA, MAX_PATH * 2);
    int lengthB = ::MultiByteToWideChar(
        CP_OEMCP, 0, b.data(), static_cast<int>(b.size()), wideB, MAX_PATH * 2);
    return lengthA > 0 && lengthB > 0 &&
           ::CompareStringOrdinal(wideA, lengthA, wideB, lengthB, TRUE) ==
               CSTR_EQUAL;
  }

  static bool identify(std::string_view name,
                       BY_HANDLE_FILE_INFORMATION& info) {
    std::string path;
    if (!checkName(name, path).ok()) return false;
    Handle handle(::CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll,
                                nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return handle.valid() &&
           ::GetFileInformationByHandle(handle.get(), &info) != 0;
  }

  Status openFolder(std::string_view name,
                    std::unique_ptr<OpenFolder>& folder) override;
};

// A folder held open as far as Windows lets a program hold one: a handle
// of the folder itself (a reparse point of its name is not followed),
// shared for reading and writing but not for deletion, so that no other
// program renames or removes it while it is held. Its entries are named
// by their paths, and an entry that is a reparse point is refused where a
// link would be followed.
class WindowsOpenFolder : public OpenFolder {
 public:
  WindowsOpenFolder(FileSystem& fileSystem, std::string path, HANDLE held)
      : fileSystem_(fileSystem), path_(std::move(path)), held_(held) {}

  // Windows keeps no owners as the program judges them.
  Status ownership(Ownership& ownership) override {
    ownership.known = false;
    return Status();
  }

  Status list(std::vector<std::string>& names) override {
    return fileSystem_.listFolder(path_, names);
  }

  Status openForReading(std::string_view entry,
                        std::unique_ptr<ReadableFile>& file,
                        Ownership* ownership) override {
    file.reset();
    std::string path;
    if (Status status = entryPath(entry, path); !status.ok()) return status;
    if (ownership != nullptr) ownership->known = false;
    return fileSystem_.openForReading(path, file);
  }

  Status beginCopy(std::string_view entry,
                   std::span<const std::string> originals,
                   std::unique_ptr<Replacement>& replacement) override {
    replacement.reset();
    std::string path;
    if (Status status = entryPath(entry, path); !status.ok()) return status;
    return fileSystem_.beginCopy(path, originals, replacement);
  }

  Status removeEntry(std::string_view entry) override {
    std::string path;
    if (Status status = checkName(entry, path); !status.ok()) return status;
    return fileSystem_.removeEntry(path_ + "/" + path);
  }

  bool sameEntry(std::string_view first, std::string_view second) override {
    return fileSystem_.sameFile(path_ + "/" + std::string(first),
                                path_ + "/" + std::string(second));
  }

 private:
  // The path of `entry`, refused when it is a reparse point, which the
  // call that takes the path would follow.
  Status entryPath(std::string_view entry, std::string& path) {
    if (Status status = checkName(entry, path); !status.ok()) return status;
    if (path.find_first_of("/\\") != std::string::npos) {
      return failure(ERROR_INVALID_NAME);
    }
    path = path_ + "/" + path;
    DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      return Status::failure(StatusCode::kNotRegularFile,
                             std::string(kSymbolicLink));
    }
    return Status();
  }

  FileSystem& fileSystem_;
  std::string path_;
  Handle held_;
};

Status WindowsFileSystem::openFolder(std::string_view name,
                                     std::unique_ptr<OpenFolder>& folder) {
  folder.reset();
  std::string path;
  if (Status status = checkName(name, path); !status.ok()) return status;
  Handle held(::CreateFileA(
      path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
      nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!held.valid()) return failure(::GetLastError());
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(held.get(), &info)) {
    return failure(::GetLastError());
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    return Status::failure(StatusCode::kNotAFolder, std::string(kSymbolicLink));
  }
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return failure(ERROR_FILE_EXISTS);
  }
  folder = std::make_unique<WindowsOpenFolder>(*this, path, held.release());
  return Status();
}

}  // namespace

Status windowsFailure(DWORD code) { return failure(code); }

FileSystem& systemFileSystem() {
  static WindowsFileSystem* fileSystem = new WindowsFileSystem;
  return *fileSystem;
}

// Files are opened as handles, never as descriptors of the C runtime, so
// no file can take the place of a closed standard stream: a console on a
// missing stream reads the end of input and writes nowhere.
bool reserveStandardDescriptors() { return true; }

void abandonPendingReplacement() {
  PendingLock lock;
  if (!pendingTemp.empty()) {
    ::DeleteFileA(pendingTemp.c_str());
    pendingTemp.clear();
  }
}

}  // namespace survey
