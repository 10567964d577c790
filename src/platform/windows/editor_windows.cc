// The operator's editor on Windows: the form in a folder of its own in
// the user's temporary folder, the editor run through cmd, and standard
// input.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "console/editor.h"
#include "platform/windows/windows_error.h"

namespace survey {
namespace {

std::string environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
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
    for (const char* name : {"VISUAL", "EDITOR"}) {
      run.command = environmentValue(name);
      if (!run.command.empty()) break;
    }
    if (run.command.empty()) run.command = "notepad";
    // Through cmd, as other tools run an editor, so that a command with
    // arguments works; /s keeps the quotes around the form's name.
    std::string line = "cmd.exe /d /s /c \"" + run.command + " \"" +
                       std::string(path) + "\"\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0,
                          nullptr, nullptr, &startup, &process)) {
      run.outcome = EditorRun::Outcome::kNotRun;
      run.reason = windowsFailure(::GetLastError()).message();
      return run;
    }
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    // cmd's status for a command it did not find.
    if (code == 9009) {
      run.outcome = EditorRun::Outcome::kNotFound;
    } else {
      run.code = static_cast<int>(code);
    }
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
