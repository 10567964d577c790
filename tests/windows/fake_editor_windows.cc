// fake_editor STATUS [FILE]
//
// Stands in for the operator's editor: opens FILE, the form, by the name
// it was given in UTF-16, and ends with the exit status STATUS, given in
// hexadecimal (C0000005), as Windows ends a process by an error status of
// its own. FILE is left as it is; a FILE that cannot be opened ends it
// with status 3 instead.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cwchar>

int main() {
  int count = 0;
  wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (arguments == nullptr || count < 2) return 2;
  const UINT status =
      static_cast<UINT>(std::wcstoul(arguments[1], nullptr, 16));
  if (count > 2) {
    HANDLE form =
        ::CreateFileW(arguments[2], GENERIC_READ | GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (form == INVALID_HANDLE_VALUE) return 3;
    ::CloseHandle(form);
  }
  ::ExitProcess(status);
}
