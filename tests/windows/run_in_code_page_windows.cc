// run_in_code_page CODE-PAGE PROGRAM [ARGUMENT...]
//
// Sets the input and output code pages of its console to CODE-PAGE (as
// chcp does), runs PROGRAM with its arguments in the same console and
// waits for it, then prints the program's exit status and the console's
// code pages as it left them:
//   exit 130, input code page 1252, output code page 1252
// Ctrl-C and Ctrl-Break end the program, not this one, which outlives it
// (cmd under Wine is ended by them along with its program).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

BOOL WINAPI outlive(DWORD event) {
  return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

// The rest of this program's command line after its first two arguments,
// as the system gave it.
const wchar_t* afterTwoArguments(const wchar_t* line) {
  for (int argument = 0; argument < 2; ++argument) {
    while (*line == L' ' || *line == L'\t') ++line;
    bool quoted = false;
    for (; *line != L'\0' && (quoted || (*line != L' ' && *line != L'\t'));
         ++line) {
      if (*line == L'"') quoted = !quoted;
    }
  }
  while (*line == L' ' || *line == L'\t') ++line;
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: run_in_code_page CODE-PAGE PROGRAM [ARGUMENT...]\n",
               stderr);
    return 2;
  }
  const UINT codePage = static_cast<UINT>(std::strtoul(argv[1], nullptr, 10));
  if (!::SetConsoleCP(codePage) || !::SetConsoleOutputCP(codePage)) {
    std::fprintf(stderr, "run_in_code_page: cannot set code page %u\n",
                 codePage);
    return 1;
  }
  ::SetConsoleCtrlHandler(outlive, TRUE);
  std::wstring line = afterTwoArguments(::GetCommandLineW());
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0,
                        nullptr, nullptr, &startup, &process)) {
    std::fprintf(stderr, "run_in_code_page: cannot run it: error %lu\n",
                 static_cast<unsigned long>(::GetLastError()));
    return 1;
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  ::GetExitCodeProcess(process.hProcess, &status);
  std::printf("exit %lu, input code page %u, output code page %u\n",
              static_cast<unsigned long>(status), ::GetConsoleCP(),
              ::GetConsoleOutputCP());
  std::fflush(stdout);
  return 0;
}
