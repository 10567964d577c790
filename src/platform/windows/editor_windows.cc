// The operator's editor on Windows: the form's temporary file in the
// user's own temporary folder, the editor run through cmd, and standard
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

class WindowsEditor : public Editor {
 public:
  Status makePrivateFile(std::string_view stem, std::string_view bytes,
                         std::string& path) override {
    // The user's temporary folder is the user's own: a file made there
    // takes its folder's permissions, which let no other user read it.
    char folder[MAX_PATH + 1] = {};
    if (::GetTempPathA(sizeof folder, folder) == 0) {
      return windowsFailure(::GetLastError());
    }
    const DWORD unique = ::GetTickCount() ^ ::GetCurrentProcessId();
    for (DWORD attempt = 0; attempt < 100; ++attempt) {
      std::string name = std::string(folder) + std::string(stem) + "-" +
                         std::to_string(unique + attempt) + ".txt";
      HANDLE h = ::CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_FILE_EXISTS) continue;
        return windowsFailure(code);
      }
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
      path = std::move(name);
      return Status();
    }
    return windowsFailure(ERROR_FILE_EXISTS);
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
};

}  // namespace

Editor& systemEditor() {
  static WindowsEditor editor;
  return editor;
}

}  // namespace survey
