// What only the Windows file system does, on a real folder: the read-only
// attribute, files held open by another program, device names, the OEM
// code page of file names, and the temporary of a replacement never left
// behind.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "files/file_system.h"
#include "gtest/gtest.h"
#include "test_support.h"

namespace survey {
namespace {

// The names in the current folder, as the system holds them (UTF-16).
std::vector<std::wstring> folderNames() {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW entry;
  HANDLE find = ::FindFirstFileW(L"*", &entry);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    std::wstring name = entry.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (::FindNextFileW(find, &entry));
  ::FindClose(find);
  return names;
}

Status replace(FileSystem& fs, std::string_view name, std::string_view bytes) {
  std::unique_ptr<Replacement> replacement;
  Status status = fs.beginReplacement(name, replacement);
  if (!status.ok()) return status;
  status = replacement->write(bytes);
  if (!status.ok()) return status;
  return replacement->commit();
}

std::string readAll(FileSystem& fs, std::string_view name, Status& status) {
  std::unique_ptr<ReadableFile> file;
  status = fs.openForReading(name, file);
  if (!status.ok()) return "";
  std::string bytes(static_cast<std::size_t>(file->size()), '\0');
  std::size_t got = 0;
  status = file->read(bytes.data(), bytes.size(), got);
  bytes.resize(got);
  return bytes;
}

// The reason each operation gives for `name`, in the order read, replace,
// empty, make sure it exists.
std::vector<std::string> reasons(FileSystem& fs, std::string_view name) {
  Status read;
  readAll(fs, name, read);
  return {read.message(), replace(fs, name, "new\r\n").message(),
          fs.emptyFile(name).message(), fs.ensureFileExists(name).message()};
}

class WindowsFileSystemTest : public ::testing::Test {
 protected:
  TempDir dir_;
  FileSystem& fs_ = systemFileSystem();
};

TEST_F(WindowsFileSystemTest, ReplacesInPlaceAndLeavesOnlyTheFile) {
  writeFile("SURVEY.DAT", "old\r\n");
  ASSERT_TRUE(replace(fs_, "SURVEY.DAT", "new\r\n\x1a\xbf").ok());
  EXPECT_EQ(readFile("SURVEY.DAT"), "new\r\n\x1a\xbf");
  ASSERT_TRUE(replace(fs_, "SURVEY01.QST", "").ok());
  EXPECT_EQ(readFile("SURVEY01.QST"), "");
  EXPECT_EQ(folderNames(),
            (std::vector<std::wstring>{L"SURVEY.DAT", L"SURVEY01.QST"}));
  Status status;
  EXPECT_EQ(readAll(fs_, "SURVEY.DAT", status), "new\r\n\x1a\xbf");
  EXPECT_TRUE(status.ok()) << status.message();
}

TEST_F(WindowsFileSystemTest, ReplacementKeepsHiddenSystemAndArchive) {
  writeFile("SURVEY.DAT", "old\r\n");
  const DWORD kept =
      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
  ASSERT_TRUE(::SetFileAttributesA("SURVEY.DAT", kept));
  ASSERT_TRUE(replace(fs_, "SURVEY.DAT", "new\r\n").ok());
  EXPECT_EQ(readFile("SURVEY.DAT"), "new\r\n");
  EXPECT_EQ(::GetFileAttributesA("SURVEY.DAT") & kept, kept);
  EXPECT_EQ(folderNames(), std::vector<std::wstring>{L"SURVEY.DAT"});
}

TEST_F(WindowsFileSystemTest, NativePathsWithDriveAndBackslashes) {
  ASSERT_TRUE(::CreateDirectoryA("BULL", nullptr));
  char full[MAX_PATH];
  ASSERT_GT(::GetFullPathNameA("BULL\\MONO01.BBS", MAX_PATH, full, nullptr),
            0u);
  for (std::string name : {std::string("BULL\\MONO01.BBS"),
                           std::string("BULL/MONO01.BBS"), std::string(full)}) {
    SCOPED_TRACE(name);
    writeFile("BULL\\MONO01.BBS", "bulletin\r\n");
    EXPECT_TRUE(fs_.emptyFile(name).ok());
    EXPECT_EQ(readFile("BULL\\MONO01.BBS"), "");
  }
  EXPECT_TRUE(fs_.sameFile("BULL\\MONO01.BBS", full));
  EXPECT_TRUE(fs_.sameFile("bull\\mono01.bbs", ".\\BULL\\MONO01.BBS"));
  ASSERT_TRUE(fs_.ensureFileExists("BULL\\COLOR01.CLR").ok());
  EXPECT_FALSE(fs_.sameFile("BULL\\MONO01.BBS", "BULL\\COLOR01.CLR"));
  EXPECT_FALSE(fs_.sameFile("BULL\\MONO01.BBS", "BULL\\MISSING.BBS"));
  // Two missing files are the same where both would make one file: the
  // file system does not count case.
  static const struct {
    const char* first;
    const char* second;
    bool same;
  } kMissing[] = {
      {"survey01.qst", "SURVEY01.QST", true},
      {"BULL\\NEW.BBS", ".\\bull\\new.bbs", true},
      {"BULL\\NEW.BBS", "NEW.BBS", false},
      {"NO\\NEW.BBS", "NO\\NEW.BBS", false},
  };
  for (const auto& c : kMissing) {
    EXPECT_EQ(fs_.sameFile(c.first, c.second), c.same)
        << c.first << " " << c.second;
  }
}

TEST_F(WindowsFileSystemTest, ReadOnlyFileIsNotReplacedNorEmptied) {
  writeFile("SURVEY.DAT", "kept\r\n");
  ASSERT_TRUE(::SetFileAttributesA("SURVEY.DAT", FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(reasons(fs_, "SURVEY.DAT"),
            (std::vector<std::string>{"", "Permission denied",
                                      "Permission denied", ""}));
  EXPECT_EQ(fs_.mayEmpty("SURVEY.DAT").message(), "Permission denied");
  EXPECT_EQ(readFile("SURVEY.DAT"), "kept\r\n");
  EXPECT_EQ(folderNames(), std::vector<std::wstring>{L"SURVEY.DAT"});
}

TEST_F(WindowsFileSystemTest, FileHeldOpenByAnotherProgramIsInUse) {
  static const struct {
    const char* holder;
    DWORD share;  // What the other program lets others do.
    std::vector<std::string> expected;
  } kCases[] = {
      {"no sharing",
       0,
       {"File is in use by another program",
        "File is in use by another program",
        "File is in use by another program", ""}},
      // As a C runtime opens a file to read it: reading and writing shared,
      // deletion (and so a rename over it) not.
      {"read and write shared",
       FILE_SHARE_READ | FILE_SHARE_WRITE,
       {"", "File is in use by another program", "", ""}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.holder);
    writeFile("SURVEY.DAT", "held\r\n");
    HANDLE held = ::CreateFileA("SURVEY.DAT", GENERIC_READ, c.share, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::vector<std::string> got = reasons(fs_, "SURVEY.DAT");
    ::CloseHandle(held);
    EXPECT_EQ(got, c.expected);
    // Emptied only where the other program lets it be written.
    EXPECT_EQ(readFile("SURVEY.DAT"), c.share ? "" : "held\r\n");
    EXPECT_EQ(folderNames(), std::vector<std::wstring>{L"SURVEY.DAT"});
  }
}

// Held by another program that shares everything (the door, a virus
// scanner, an indexer): the file is replaced once that program lets it go
// within the wait. Held throughout, it is replaced where the system renames
// with POSIX semantics (the holder goes on reading the old file), and else,
// as under Wine, refused after the wait as a file in use: the file's
// failure, not its folder's.
TEST_F(WindowsFileSystemTest, FileHeldWithFullSharingIsReplacedOnceLetGo) {
  const DWORD kShareAll =
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  writeFile("SURVEY.DAT", "old\r\n");
  static HANDLE held;
  held = ::CreateFileA("SURVEY.DAT", GENERIC_READ, kShareAll, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  HANDLE thread = ::CreateThread(
      nullptr, 0,
      [](void*) -> DWORD {
        ::Sleep(300);
        ::CloseHandle(held);
        return 0;
      },
      nullptr, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  Status status = replace(fs_, "SURVEY.DAT", "new\r\n");
  ::WaitForSingleObject(thread, INFINITE);
  ::CloseHandle(thread);
  EXPECT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(readFile("SURVEY.DAT"), "new\r\n");
  EXPECT_EQ(folderNames(), std::vector<std::wstring>{L"SURVEY.DAT"});

  held = ::CreateFileA("SURVEY.DAT", GENERIC_READ, kShareAll, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const ULONGLONG start = ::GetTickCount64();
  status = replace(fs_, "SURVEY.DAT", "next\r\n");
  const ULONGLONG waited = ::GetTickCount64() - start;
  char bytes[16] = {};
  DWORD n = 0;
  ::ReadFile(held, bytes, sizeof bytes - 1, &n, nullptr);
  ::CloseHandle(held);
  EXPECT_STREQ(bytes, "new\r\n");  // The holder's file, either way.
  if (status.ok()) {
    EXPECT_EQ(readFile("SURVEY.DAT"), "next\r\n");
  } else {
    EXPECT_EQ(status.message(), "File is in use by another program");
    EXPECT_EQ(status.blame(), Blame::kFile);
    EXPECT_GE(waited, 1900u);
    EXPECT_EQ(readFile("SURVEY.DAT"), "new\r\n");
  }
  EXPECT_EQ(folderNames(), std::vector<std::wstring>{L"SURVEY.DAT"});
}

// Double quotes (Explorer's "Copy as path"), wildcards and the other
// characters that no Windows file name holds make a name that no file can
// have, as a NUL does: there is no such file to lose. The system's own
// prefix "\\?\" is a path like any other.
TEST_F(WindowsFileSystemTest, NamesThatNoFileCanHave) {
  for (const char* name : {"\"x.bbs\"", "BULL\\*.BBS", "what?.bbs", "a|b",
                           "a<b", "a>b", "tab\there"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(reasons(fs_, name),
              std::vector<std::string>(4, "no file can have this name"));
    EXPECT_EQ(fs_.mayEmpty(name).code(), StatusCode::kBadName);
  }
  EXPECT_TRUE(folderNames().empty());
  char full[MAX_PATH];
  ASSERT_GT(::GetFullPathNameA("X.BBS", MAX_PATH, full, nullptr), 0u);
  const std::string prefixed = std::string("\\\\?\\") + full;
  EXPECT_EQ(
      reasons(fs_, prefixed),
      (std::vector<std::string>{"No such file or directory", "", "", ""}));
  EXPECT_EQ(folderNames(), std::vector<std::wstring>{L"X.BBS"});
}

TEST_F(WindowsFileSystemTest, DevicesAreNotRegularFiles) {
  ASSERT_TRUE(::CreateDirectoryA("BULL", nullptr));
  for (const char* name :
       {"NUL", "con", "Aux", "PRN", "COM1", "lpt9", "NUL.BBS", "nul .txt",
        "BULL\\COM2.CLR", "e:\\qx\\doors\\LPT1", "CONOUT$", "\\\\.\\NUL",
        "//./COM1", "\\\\.\\pipe\\survey",
        // A colon ends a device name as a period does, but for a drive's.
        "CON:", "nul:", "COM1:", "Lpt1:", "aux :", "PRN:.txt",
        "NUL.BBS:", "BULL\\com3:", "e:\\qx\\doors\\LPT2:", "e:con", "e:CON:"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(reasons(fs_, name),
              std::vector<std::string>(4, std::string(kNotARegularFile)));
    EXPECT_FALSE(fs_.sameFile(name, name));
  }
  // Windows takes a superscript 1, 2 or 3 for the digit of a port, where
  // the OEM code page has it.
  for (const wchar_t* wide : {L"COM\u00b9", L"lpt\u00b2", L"COM\u00b3.BBS"}) {
    char name[16];
    BOOL lost = FALSE;
    int n = ::WideCharToMultiByte(CP_OEMCP, 0, wide, -1, name, sizeof name,
                                  nullptr, &lost);
    if (n == 0 || lost) continue;
    SCOPED_TRACE(name);
    EXPECT_EQ(reasons(fs_, name),
              std::vector<std::string>(4, std::string(kNotARegularFile)));
  }
  // Names that only look like devices are files (the first is read
  // before it exists).
  for (const char* name : {"COM10", "LPT0", "CONSOLE", "NULL.BBS", "XCON"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(
        reasons(fs_, name),
        (std::vector<std::string>{"No such file or directory", "", "", ""}));
  }
  EXPECT_EQ(folderNames().size(), 6u);  // BULL and the five files.
}

// The system's own words for a failure that has no POSIX wording, on one
// line and without the final period, as the other reasons read.
TEST_F(WindowsFileSystemTest, SystemErrorsAreGivenInWords) {
  std::unique_ptr<Replacement> replacement;
  ASSERT_TRUE(fs_.beginReplacement("SURVEY.DAT", replacement).ok());
  ASSERT_TRUE(replacement->commit().ok());
  // Its handle is closed: a write now is ERROR_INVALID_HANDLE.
  std::string words = replacement->write("late\r\n").message();
  EXPECT_FALSE(words.empty());
  EXPECT_EQ(words.find("Windows error"), std::string::npos) << words;
  EXPECT_EQ(words.find_first_of("\r\n"), std::string::npos) << words;
  EXPECT_NE(words.back(), '.') << words;
  EXPECT_NE(words.back(), ' ') << words;
}

TEST_F(WindowsFileSystemTest, FolderIsReportedAsAFolder) {
  ASSERT_TRUE(::CreateDirectoryA("SURVEY.DAT", nullptr));
  EXPECT_EQ(reasons(fs_, "SURVEY.DAT"),
            std::vector<std::string>(4, "Is a directory"));
  EXPECT_EQ(folderNames(), std::vector<std::wstring>{L"SURVEY.DAT"});
}

TEST_F(WindowsFileSystemTest, MissingFolder) {
  EXPECT_EQ(reasons(fs_, "MISSING\\MONO01.BBS"),
            std::vector<std::string>(4, "No such file or directory"));
  EXPECT_TRUE(folderNames().empty());
}

TEST_F(WindowsFileSystemTest, NameWithNulIsRefused) {
  EXPECT_EQ(reasons(fs_, std::string_view("A\0B", 3)),
            std::vector<std::string>(4, std::string(kNameHoldsNul)));
  EXPECT_TRUE(folderNames().empty());
}

TEST_F(WindowsFileSystemTest, TemporaryNeverStaysBehind) {
  writeFile("SURVEY.DAT", "old\r\n");
  {
    std::unique_ptr<Replacement> replacement;
    ASSERT_TRUE(fs_.beginReplacement("SURVEY.DAT", replacement).ok());
    ASSERT_TRUE(replacement->write("abandoned\r\n").ok());
    EXPECT_EQ(folderNames().size(), 2u);  // The temporary beside it.
  }
  EXPECT_EQ(folderNames(), std::vector<std::wstring>{L"SURVEY.DAT"});
  EXPECT_EQ(readFile("SURVEY.DAT"), "old\r\n");

  // Made read-only while the replacement is under way: the rename fails.
  std::unique_ptr<Replacement> replacement;
  ASSERT_TRUE(fs_.beginReplacement("SURVEY.DAT", replacement).ok());
  ASSERT_TRUE(replacement->write("refused\r\n").ok());
  ASSERT_TRUE(::SetFileAttributesA("SURVEY.DAT", FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(replacement->commit().message(), "Permission denied");
  ::SetFileAttributesA("SURVEY.DAT", FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(folderNames(), std::vector<std::wstring>{L"SURVEY.DAT"});
  EXPECT_EQ(readFile("SURVEY.DAT"), "old\r\n");
}

TEST_F(WindowsFileSystemTest, ConsoleEventRemovesTheReplacementUnderWay) {
  writeFile("SURVEY.DAT", "old\r\n");
  std::unique_ptr<Replacement> replacement;
  ASSERT_TRUE(fs_.beginReplacement("SURVEY.DAT", replacement).ok());
  ASSERT_TRUE(replacement->write("new\r\n").ok());
  // As the console-control handler does, from a thread of its own.
  HANDLE thread = ::CreateThread(
      nullptr, 0,
      [](void*) -> DWORD {
        abandonPendingReplacement();
        return 0;
      },
      nullptr, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  ::WaitForSingleObject(thread, INFINITE);
  ::CloseHandle(thread);
  EXPECT_FALSE(replacement->commit().ok());
  replacement.reset();
  EXPECT_EQ(folderNames(), std::vector<std::wstring>{L"SURVEY.DAT"});
  EXPECT_EQ(readFile("SURVEY.DAT"), "old\r\n");
  abandonPendingReplacement();  // Nothing under way: does nothing.
  EXPECT_TRUE(replace(fs_, "SURVEY.DAT", "next\r\n").ok());
  EXPECT_EQ(readFile("SURVEY.DAT"), "next\r\n");
}

TEST_F(WindowsFileSystemTest, NamesAreBytesOfTheOemCodePage) {
  // A name as the console gives it: bytes of the OEM code page.
  const std::string name = "\x81\x9a\xa4.BBS";
  ASSERT_TRUE(replace(fs_, name, "x").ok());
  wchar_t wide[16];
  int n = ::MultiByteToWideChar(CP_OEMCP, 0, name.data(),
                                static_cast<int>(name.size()), wide, 16);
  ASSERT_GT(n, 0);
  EXPECT_EQ(folderNames(), std::vector<std::wstring>{std::wstring(wide, n)});
  EXPECT_TRUE(fs_.ensureFileExists(name).ok());
  Status status;
  EXPECT_EQ(readAll(fs_, name, status), "x");
  EXPECT_TRUE(fs_.emptyFile(name).ok());
  EXPECT_EQ(folderNames().size(), 1u);
}

TEST_F(WindowsFileSystemTest, EnsureFileExistsKeepsEveryByte) {
  writeFile("SURVEY.DAT", "kept\r\n");
  EXPECT_TRUE(fs_.ensureFileExists("SURVEY.DAT").ok());
  EXPECT_EQ(readFile("SURVEY.DAT"), "kept\r\n");
  EXPECT_TRUE(fs_.ensureFileExists("SURVEY01.USR").ok());
  EXPECT_EQ(readFile("SURVEY01.USR"), "");
}

// A handle on `path` such as Wine gives a program for a stream it inherits
// from the host: made from the host's descriptor, it has no name, and
// GetFileInformationByHandle fails on it. INVALID_HANDLE_VALUE where the
// system is not Wine. The host's descriptor stays open until the tests end:
// Wine gives a program no call that closes it.
HANDLE hostHandle(const char* path, DWORD access) {
  using ToDescriptor = LONG(CDECL*)(HANDLE, unsigned, int*, unsigned*);
  using ToHandle = LONG(CDECL*)(int, unsigned, unsigned, HANDLE*);
  HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
  auto toDescriptor = reinterpret_cast<ToDescriptor>(reinterpret_cast<void*>(
      ::GetProcAddress(ntdll, "wine_server_handle_to_fd")));
  auto toHandle = reinterpret_cast<ToHandle>(reinterpret_cast<void*>(
      ::GetProcAddress(ntdll, "wine_server_fd_to_handle")));
  if (!toDescriptor || !toHandle) return INVALID_HANDLE_VALUE;
  HANDLE named = ::CreateFileA(
      path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (named == INVALID_HANDLE_VALUE) return named;
  int descriptor = -1;
  unsigned options = 0;
  HANDLE host = INVALID_HANDLE_VALUE;
  if (toDescriptor(named, access, &descriptor, &options) == 0) {
    if (toHandle(descriptor, access | SYNCHRONIZE, 0, &host) != 0) {
      host = INVALID_HANDLE_VALUE;
    }
  }
  ::CloseHandle(named);
  return host;
}

// A name reaches a standard stream when it opens the same file (the same
// volume and file index), however it is spelt; a stream inherited from the
// host, which the system cannot describe by GetFileInformationByHandle, is
// told by the identifier of its file.
TEST_F(WindowsFileSystemTest, StandardStreamsAreKnownByAnyName) {
  writeFile("IN.TXT", "replies\r\n");
  writeFile("OUT.TXT", "log\r\n");
  writeFile("OTHER.TXT", "");
  static const struct {
    const char* opened;
    HANDLE (*open)(const char* path, DWORD access);
  } kOpenings[] = {
      {"by the program",
       [](const char* path, DWORD access) {
         return ::CreateFileA(
             path, access,
             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
       }},
      {"by the host", hostHandle},
  };
  for (const auto& c : kOpenings) {
    SCOPED_TRACE(c.opened);
    HANDLE in = c.open("IN.TXT", GENERIC_READ);
    HANDLE out = c.open("OUT.TXT", GENERIC_WRITE);
    if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE) {
      ASSERT_EQ(c.open, hostHandle) << "CreateFile";
      ::CloseHandle(in);
      ::CloseHandle(out);
      continue;  // Not Wine: no host to inherit from.
    }
    HANDLE savedIn = ::GetStdHandle(STD_INPUT_HANDLE);
    HANDLE savedOut = ::GetStdHandle(STD_OUTPUT_HANDLE);
    ASSERT_TRUE(::SetStdHandle(STD_INPUT_HANDLE, in));
    ASSERT_TRUE(::SetStdHandle(STD_OUTPUT_HANDLE, out));
    bool same = fs_.isStandardStream("IN.TXT", 0);
    bool spelt = fs_.isStandardStream(".\\in.txt", 0);
    bool output = fs_.isStandardStream("out.txt", 1);
    bool otherStream = fs_.isStandardStream("IN.TXT", 1);
    bool otherFile = fs_.isStandardStream("OTHER.TXT", 0);
    bool missing = fs_.isStandardStream("MISSING.TXT", 0);
    ::SetStdHandle(STD_INPUT_HANDLE, savedIn);
    ::SetStdHandle(STD_OUTPUT_HANDLE, savedOut);
    ::CloseHandle(in);
    ::CloseHandle(out);
    EXPECT_TRUE(same);
    EXPECT_TRUE(spelt);
    EXPECT_TRUE(output);
    EXPECT_FALSE(otherStream);
    EXPECT_FALSE(otherFile);
    EXPECT_FALSE(missing);
  }
  EXPECT_EQ(readFile("IN.TXT"), "replies\r\n");
  EXPECT_EQ(readFile("OUT.TXT"), "log\r\n");
}

}  // namespace
}  // namespace survey
