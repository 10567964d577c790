// hold_file PATH [MILLISECONDS]
//
// Holds the file PATH open for reading, sharing its reading, writing and
// deletion with every other program, as a survey door, a virus scanner or
// an indexer holds the files it reads. Prints "held" on a line of its own
// once the file is open, then keeps it open until its standard input ends
// or, when MILLISECONDS is given, for that long. Exits 0 after closing the
// file, 1 when the file cannot be opened, 2 on a wrong command line.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fputs("usage: hold_file PATH [MILLISECONDS]\n", stderr);
    return 2;
  }
  HANDLE held =
      ::CreateFileA(argv[1], GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (held == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "hold_file: cannot open %s: error %lu\n", argv[1],
                 static_cast<unsigned long>(::GetLastError()));
    return 1;
  }
  std::fputs("held\n", stdout);
  std::fflush(stdout);
  if (argc == 3) {
    ::Sleep(static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10)));
  } else {
    char buffer[256];
    DWORD n = 0;
    HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    while (::ReadFile(input, buffer, sizeof buffer, &n, nullptr) && n > 0) {
    }
  }
  ::CloseHandle(held);
  return 0;
}
