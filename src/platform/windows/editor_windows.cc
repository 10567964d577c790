// The operator's editor on Windows: the form in a folder of its own in
// the user's temporary folder, the editor run through cmd, and standard
// input.
#include <windows.h>

#include <string>
#include <string_view>

#include "console/editor.h"
#include "platform/windows/windows_error.h"

namespace survey {
namespace {

// The value of the environment variable `name`, empty when it is unset.
std::wstring environmentValue(const wchar_t* name) {
  DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return L"";
  std::wstring value(size, L'\0');
  DWORD n = ::GetEnvironmentVariableW(name, value.data(), size);
  if (n == 0 || n >= size) return L"";
  value.resize(n);
  return value;
}

// The code page in which the file calls read names: the OEM one, as the
// file system selects it, unless the ANSI one is in force.
UINT fileCodePage() { return ::AreFileApisANSI() ? CP_ACP : CP_OEMCP; }

std::wstring widened(std::string_view bytes, UINT codePage) {
  if (bytes.empty()) return L"";
  int length = ::MultiByteToWideChar(
      codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0) {
    ::MultiByteToWideChar(codePage, 0, bytes.data(),
                          static_cast<int>(bytes.size()), wide.data(), length);
  }
  return wide;
}

std::string narrowed(std::wstring_view wide, UINT codePage) {
  if (wide.empty()) return "";
  int length = ::WideCharToMultiByte(codePage, 0, wide.data(),
                                     static_cast<int>(wide.size()), nullptr, 0,
                                     nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  if (length > 0) {
    ::WideCharToMultiByte(codePage, 0, wide.data(),
                          static_cast<int>(wide.size()), bytes.data(), length,
                          nullptr, nullptr);
  }
  return bytes;
}

// Takes Ctrl-C and Ctrl-Break while the editor runs, before the handler
// that ends the run sees them; a closed window still ends it.
BOOL WINAPI leaveInterruptToEditor(DWORD event) {
  return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

// How long a Ctrl-C that ended the editor is still taken for the
// editor's, in milliseconds.
constexpr DWORD kLateEvent = 500;

// Windows' status of a process ended by Ctrl-C or Ctrl-Break.
constexpr DWORD kControlCExit = 0xC000013A;

// How a run of cmd with the exit status `code` ended: 9009 is cmd's own
// for a command it did not find; a status of 0xC0000000 and above is an
// error status with which Windows ended the editor (cmd passes its
// editor's on).
EditorRun::Outcome outcomeOf(DWORD code) {
  if (code == 9009) return EditorRun::Outcome::kNotFound;
  if (code == kControlCExit) return EditorRun::Outcome::kInterrupted;
  if (code >= 0xC0000000) return EditorRun::Outcome::kEndedByStatus;
  return EditorRun::Outcome::kExited;
}

// Makes the file `name` anew, holding `bytes`.
Status writeNewFile(const std::string& name, std::string_view bytes) {
  HANDLE h = ::CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return windowsFailure(::GetLastError());
  while (!bytes.empty()) {
    DWORD n = 0;
    const DWORD chunk = static_cast<DWORD>(
        bytes.size() < (DWORD{1} << 30) ? bytes.size() : (DWORD{1} << 30));
    if (!::WriteFile(h, bytes.data(), chunk, &n, nullptr)) {
      const DWORD code = ::GetLastError();
      ::CloseHandle(h);
      ::DeleteFileA(name.c_str());
      return windowsFailure(code);
    }
    bytes.remove_prefix(n);
  }
  ::CloseHandle(h);
  return Status();
}

// The folder part of `path`, a form's name.
std::string folderOf(std::string_view path) {
  const std::size_t slash = path.find_last_of("\\/");
  return std::string(
      path.substr(0, slash == std::string_view::npos ? 0 : slash));
}

// Removes `folder` with what is in it, to a few levels; a link (a
// reparse point) is removed itself, never entered.
void removeFolder(const std::string& folder, int depth) {
  WIN32_FIND_DATAA found = {};
  HANDLE search = ::FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      const std::string entry = folder + "\\" + name;
      const bool isFolder =
          (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      const bool isLink =
          (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
      if (isFolder && !isLink && depth > 0) {
        removeFolder(entry, depth - 1);
      } else if (isFolder) {
        ::RemoveDirectoryA(entry.c_str());
      } else {
        ::SetFileAttributesA(entry.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileA(entry.c_str());
      }
    } while (::FindNextFileA(search, &found));
    ::FindClose(search);
  }
  ::RemoveDirectoryA(folder.c_str());
}

class WindowsEditor : public Editor {
 public:
  Status makeForm(std::string_view stem, std::string_view bytes,
                  std::string& path) override {
    // The user's temporary folder is the user's own: a folder made there
    // takes its permissions, which let no other user in.
    char temporary[MAX_PATH + 1] = {};
    if (::GetTempPathA(sizeof temporary, temporary) == 0) {
      return windowsFailure(::GetLastError());
    }
    const std::string cannot =
        "Cannot make the form's folder in " + std::string(temporary) + ": ";
    const DWORD unique = ::GetTickCount() ^ ::GetCurrentProcessId();
    for (DWORD attempt = 0; attempt < 100; ++attempt) {
      const std::string folder = std::string(temporary) + std::string(stem) +
                                 "-" + std::to_string(unique + attempt);
      if (!::CreateDirectoryA(folder.c_str(), nullptr)) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_ALREADY_EXISTS) continue;
        return Status::failure(StatusCode::kOther,
                               cannot + windowsFailure(code).message());
      }
      const std::string name = folder + "\\" + std::string(stem) + ".txt";
      if (Status written = writeNewFile(name, bytes); !written.ok()) {
        ::RemoveDirectoryA(folder.c_str());
        return Status::failure(StatusCode::kOther,
                               "Cannot make the form's file in " + folder +
                                   ": " + written.message());
      }
      folder_ = folder;
      path = name;
      return Status();
    }
    return Status::failure(
        StatusCode::kOther,
        cannot + windowsFailure(ERROR_ALREADY_EXISTS).message());
  }

  Status rewriteForm(std::string_view path, std::string_view bytes) override {
    const std::string name = folderOf(path) + "\\~form.new";
    ::DeleteFileA(name.c_str());
    if (Status written = writeNewFile(name, bytes); !written.ok()) {
      return written;
    }
    if (!::MoveFileExA(name.c_str(), std::string(path).c_str(),
                       MOVEFILE_REPLACE_EXISTING)) {
      const DWORD code = ::GetLastError();
      ::DeleteFileA(name.c_str());
      return windowsFailure(code);
    }
    return Status();
  }

  void removeForm(std::string_view path) override {
    // Only the folder this run made for its form.
    if (folder_.empty() || folderOf(path) != folder_) return;
    removeFolder(folder_, 3);
    folder_.clear();
  }

  EditorRun edit(std::string_view path) override {
    EditorRun run;
    std::wstring command;
    for (const wchar_t* name : {L"VISUAL", L"EDITOR"}) {
      command = environmentValue(name);
      if (!command.empty()) break;
    }
    if (command.empty()) command = L"notepad";
    // Named in messages in the console's code page.
    run.command = narrowed(command, CP_OEMCP);
    // Through cmd, as other tools run an editor, so that a command with
    // arguments works; /s keeps the quotes around the form's name. The line
    // goes to the system in UTF-16: the editor as the environment holds
    // it, and the form's name as the file calls read its bytes.
    std::wstring line = L"cmd.exe /d /s /c \"" + command + L" \"" +
                        widened(path, fileCodePage()) + L"\"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // Ctrl-C typed while the editor runs is the editor's, as on POSIX: the
    // run is not ended by it, and learns from the editor's end.
    ::SetConsoleCtrlHandler(leaveInterruptToEditor, TRUE);
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0,
                          nullptr, nullptr, &startup, &process)) {
      ::SetConsoleCtrlHandler(leaveInterruptToEditor, FALSE);
      run.outcome = EditorRun::Outcome::kNotRun;
      run.reason = windowsFailure(::GetLastError()).message();
      return run;
    }
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    run.outcome = outcomeOf(code);
    // The system tells each process of a Ctrl-C on a thread of its own:
    // this one's may come after the editor has ended by it, and is taken
    // too.
    if (run.outcome == EditorRun::Outcome::kInterrupted) ::Sleep(kLateEvent);
    ::SetConsoleCtrlHandler(leaveInterruptToEditor, FALSE);
    run.code = static_cast<int>(code);
    return run;
  }

  std::optional<std::string> readReply() override {
    HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    std::string line;
    for (;;) {
      char c = 0;
      DWORD n = 0;
      if (!::ReadFile(input, &c, 1, &n, nullptr) || n == 0) {
        if (line.empty()) return std::nullopt;
        break;
      }
      if (c == '\n') break;
      line += c;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }

  Status readStandardInput(std::string& bytes, std::size_t limit) override {
    bytes.clear();
    HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    std::string block(64 * 1024, '\0');
    for (;;) {
      DWORD n = 0;
      if (!::ReadFile(input, block.data(), static_cast<DWORD>(block.size()), &n,
                      nullptr)) {
        const DWORD code = ::GetLastError();
        // The end of a pipe.
        if (code == ERROR_BROKEN_PIPE) return Status();
        return windowsFailure(code);
      }
      if (n == 0) return Status();
      if (bytes.size() + n > limit) {
        return Status::failure(StatusCode::kOther,
                               "Larger than the most a form may hold");
      }
      bytes.append(block.data(), n);
    }
  }

 private:
  std::string folder_;  // The form's, while it is there.
};

}  // namespace

Editor& systemEditor() {
  static WindowsEditor editor;
  return editor;
}

}  // namespace survey
