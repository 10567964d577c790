#include <fcntl.h>
#include <locale.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "console/terminal_console.h"
#include "console/terminal_display.h"
#include "gtest/gtest.h"

namespace survey {
namespace {

// Reads everything from `fd` until it is closed.
std::string drain(int fd) {
  std::string all;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) all.append(buffer, n);
  return all;
}

// Runs `session` on a console reading `input` from a pipe and writing to a
// pipe, and returns what it wrote.
template <typename Session>
std::string runPiped(const std::string& input, Session session) {
  int in[2], out[2];
  EXPECT_EQ(::pipe(in), 0);
  EXPECT_EQ(::pipe(out), 0);
  std::thread feeder([&] {
    std::string_view rest = input;
    while (!rest.empty()) {
      ssize_t n = ::write(in[1], rest.data(), rest.size());
      if (n <= 0) break;
      rest.remove_prefix(n);
    }
    ::close(in[1]);
  });
  std::string output;
  std::thread reader([&] { output = drain(out[0]); });
  {
    TerminalConsole console(in[0], out[1]);
    session(console);
    console.finish();
  }
  ::close(out[1]);
  feeder.join();
  reader.join();
  ::close(in[0]);
  ::close(out[0]);
  return output;
}

// A locale that is not installed (LANG=en_US.UTF-8 on a system with only
// C.utf8) is read from its name: the character set after the dot, up to a
// modifier. LC_ALL, then LC_CTYPE, then LANG, the first that is set.
TEST(TerminalDisplayTest, ALocaleNotInstalledIsReadFromItsName) {
  const char* kVariables[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  std::vector<std::optional<std::string>> saved;
  for (const char* variable : kVariables) {
    const char* value = ::getenv(variable);
    saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
  }
  const struct {
    const char *all, *ctype, *lang;
    Charset charset;
  } kCases[] = {
      {nullptr, nullptr, "xx_YY.UTF-8", Charset::kUtf8},
      {nullptr, nullptr, "xx_YY.utf8@euro", Charset::kUtf8},
      {"", "xx_YY.UTF-8", "xx_YY.ISO-8859-1", Charset::kUtf8},
      {"xx_YY.ISO-8859-1", nullptr, "xx_YY.UTF-8", Charset::kEightBit},
      {nullptr, nullptr, "xx_YY", Charset::kEightBit},
  };
  for (const auto& c : kCases) {
    const char* values[] = {c.all, c.ctype, c.lang};
    for (int i = 0; i < 3; ++i) {
      if (values[i] == nullptr) {
        ::unsetenv(kVariables[i]);
      } else {
        ::setenv(kVariables[i], values[i], 1);
      }
    }
    ASSERT_EQ(::newlocale(LC_CTYPE_MASK, "", nullptr), nullptr)
        << "a locale xx_YY is installed";
    EXPECT_EQ(systemTerminalDisplay().charset, c.charset)
        << (c.all ? c.all : "-") << " " << (c.ctype ? c.ctype : "-") << " "
        << c.lang;
  }
  for (int i = 0; i < 3; ++i) {
    if (saved[i]) {
      ::setenv(kVariables[i], saved[i]->c_str(), 1);
    } else {
      ::unsetenv(kVariables[i]);
    }
  }
}

TEST(TerminalConsoleTest, PaletteMapsOntoSgrCodes) {
  struct {
    int color;
    const char* foreground;
    const char* background;
  } kCases[] = {{0, "30", "40"},  {1, "34", "44"},   {2, "32", "42"},
                {3, "36", "46"},  {4, "31", "41"},   {5, "35", "45"},
                {6, "33", "43"},  {7, "37", "47"},   {8, "90", "100"},
                {9, "94", "104"}, {12, "91", "101"}, {14, "93", "103"},
                {15, "97", "107"}};
  for (const auto& c : kCases) {
    EXPECT_EQ(sgrForeground(c.color), c.foreground) << c.color;
    EXPECT_EQ(sgrBackground(c.color), c.background) << c.color;
  }
}

TEST(TerminalConsoleTest, PipedSessionIsPlainTextWithRepliesEchoed) {
  std::string output = runPiped("abc\r\nxyz", [](Console& console) {
    console.setColors(15, 1);
    console.clearScreen();
    console.printLine("Title");
    EXPECT_EQ(console.askText("Name: "), "abc");
    EXPECT_EQ(console.askText("Next: "), "xyz");
    EXPECT_EQ(console.askText("More: "), std::nullopt);
  });
  EXPECT_EQ(output, "Title\nName: abc\nNext: xyz\nMore: ");
}

TEST(TerminalConsoleTest, RepliesKeepEveryByte) {
  std::string nul("a\0b\xbf\x01", 5);
  std::string big(5'000'000, 'x');
  runPiped(nul + "\n\n" + big + "\n", [&](Console& console) {
    EXPECT_EQ(console.askText(""), nul);
    EXPECT_EQ(console.askText(""), "");
    EXPECT_EQ(console.askText(""), big);
    EXPECT_EQ(console.askText(""), std::nullopt);
    EXPECT_EQ(console.askText(""), std::nullopt);
  });
}

TEST(TerminalConsoleTest, NumberPromptIsAskedAgainUntilANumber) {
  std::string output = runPiped("x\n1O\n 2.5 \n", [](Console& console) {
    EXPECT_EQ(console.askNumber("N> "), 2.5f);
    EXPECT_EQ(console.askNumber("N> "), std::nullopt);
  });
  std::string again = std::string(kNotANumber) + "\n";
  EXPECT_EQ(output, "N> x\n" + again + "N> 1O\n" + again + "N>  2.5 \nN> ");
}

TEST(TerminalConsoleTest, TerminalGetsColoursClearsAndAFinalReset) {
  int master, slave;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  int in[2];
  ASSERT_EQ(::pipe(in), 0);
  ::close(in[1]);  // No input: the prompt meets the end of input.
  {
    TerminalConsole console(in[0], slave);
    console.setColors(15, 1);
    console.clearScreen();
    console.printText("Hi");
    EXPECT_EQ(console.askText("> "), std::nullopt);
    console.finish();
  }
  ::close(slave);
  std::string output;
  char buffer[256];
  ssize_t n;
  while ((n = ::read(master, buffer, sizeof buffer)) > 0)
    output.append(buffer, n);
  ::close(master);
  ::close(in[0]);
  // The input ended after the prompt: a fresh line, then the cursor shown
  // and the attributes reset.
  EXPECT_EQ(output, "\x1b[0;97;44m\x1b[2J\x1b[HHi> \r\n\x1b[?25h\x1b[0m");
}

// A session on a pseudo-terminal that is the controlling terminal of a
// child, as the program's is, each reply typed once the line editor has
// switched bracketed paste on for it. In raw mode the extended keys are off
// (IEXTEN), so that Ctrl-V and Ctrl-O reach the line editor and Ctrl-V
// cannot quote the Ctrl-C after it; and a resize between two replies shows
// nothing again.
TEST(TerminalConsoleTest, RawModeAndAResizeBetweenReplies) {
  int master;
  struct winsize size = {25, 80, 0, 0};
  pid_t child = ::forkpty(&master, nullptr, nullptr, &size);
  ASSERT_GE(child, 0);
  if (child == 0) {
    {
      TerminalConsole console;
      installSignalHandlers();
      console.printLine("Title");
      bool typed = console.askText("A: ") == "a";
      ::raise(SIGWINCH);
      typed = typed && console.askText("B: ") == "b";
      console.finish();
      ::_exit(typed ? 0 : 1);
    }
  }
  int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  const std::string pasteOn = "\x1b[?2004h";
  const char* const replies[] = {"a\x16\x0f\r", "b\r"};
  std::string output;
  std::vector<bool> extended;  // IEXTEN while each reply is typed.
  std::size_t typed = 0, searched = 0;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(master, buffer, sizeof buffer)) > 0) {
    output.append(buffer, static_cast<std::size_t>(n));
    std::size_t at;
    while (typed < 2 &&
           (at = output.find(pasteOn, searched)) != std::string::npos) {
      searched = at + pasteOn.size();
      struct termios modes = {};
      ::tcgetattr(slave, &modes);
      extended.push_back((modes.c_lflag & IEXTEN) != 0);
      std::string_view keys = replies[typed++];
      ASSERT_EQ(::write(master, keys.data(), keys.size()),
                static_cast<ssize_t>(keys.size()));
      // Held open, the terminal would outlive the child.
      if (typed == 2) ::close(slave);
    }
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  EXPECT_EQ(extended, (std::vector<bool>{false, false}));
  EXPECT_EQ(output.find("Title"), output.rfind("Title")) << output;
}

// Reads one byte from `fd`; false at its end.
bool readByte(int fd) {
  char byte;
  return ::read(fd, &byte, 1) == 1;
}

// A key typed while the run is in the background, reading the keyboard: the
// read is stopped by SIGTTIN, and once a shell brings the run back to the
// foreground (`fg`: the terminal given back, then SIGCONT) the read
// returns, so that the screen and the reply are shown again, the keyboard
// in raw mode, before the key is read. A read restarted instead would take
// the key at once, in whatever mode the shell left the terminal.
//
// The child of forkpty plays the shell: it starts the run in a process
// group of its own, in the foreground; takes the terminal back once the
// run waits for a key (the test tells it so through a pipe) and tells the
// test; waits until the key typed then stops the run; and gives the
// terminal back with SIGCONT.
TEST(TerminalConsoleTest, AReadStoppedInTheBackgroundReturnsAtTheForeground) {
  int toShell[2], fromShell[2];
  ASSERT_EQ(::pipe(toShell), 0);
  ASSERT_EQ(::pipe(fromShell), 0);
  int master;
  struct winsize size = {25, 80, 0, 0};
  pid_t shell = ::forkpty(&master, nullptr, nullptr, &size);
  ASSERT_GE(shell, 0);
  if (shell == 0) {
    ::setenv("TERM", "xterm", 1);
    ::signal(SIGTTOU, SIG_IGN);  // As a shell, which sets the foreground.
    pid_t run = ::fork();
    if (run == 0) {
      for (int fd : {toShell[0], toShell[1], fromShell[0], fromShell[1]}) {
        ::close(fd);
      }
      ::setpgid(0, 0);
      ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
      ::signal(SIGTTOU, SIG_DFL);
      TerminalConsole console;
      installSignalHandlers();
      console.printLine("Title");
      bool typed = console.askText("A: ") == "z";
      console.finish();
      ::_exit(typed ? 0 : 1);
    }
    ::setpgid(run, run);
    ::close(toShell[1]);
    ::close(fromShell[0]);
    int code = 2;
    if (readByte(toShell[0]) && ::tcsetpgrp(STDIN_FILENO, ::getpgrp()) == 0 &&
        ::write(fromShell[1], "b", 1) == 1) {
      int status = 0;
      ::waitpid(run, &status, WUNTRACED);
      code = WIFSTOPPED(status) && WSTOPSIG(status) == SIGTTIN ? 0 : 3;
      ::tcsetpgrp(STDIN_FILENO, run);
      ::kill(run, SIGCONT);
    }
    int status = 0;
    ::waitpid(run, &status, 0);
    if (code == 0 && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
      code = 4;
    }
    ::_exit(code);
  }
  ::close(toShell[0]);
  ::close(fromShell[1]);
  const std::string pasteOn = "\x1b[?2004h";
  std::string output;
  std::size_t shown = 0, searched = 0;         // Replies shown so far.
  std::size_t shownAgain = std::string::npos;  // Where the second ends.
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(master, buffer, sizeof buffer)) > 0) {
    output.append(buffer, static_cast<std::size_t>(n));
    std::size_t at;
    while ((at = output.find(pasteOn, searched)) != std::string::npos) {
      searched = at + pasteOn.size();
      if (++shown == 1) {
        // The run waits for the key: to the background, then the key.
        ASSERT_EQ(::write(toShell[1], "b", 1), 1);
        ASSERT_TRUE(readByte(fromShell[0]));
        ASSERT_EQ(::write(master, "z", 1), 1);
      } else if (shown == 2) {
        shownAgain = searched;
        ASSERT_EQ(::write(master, "\r", 1), 1);
      }
    }
  }
  int status = 0;
  ::waitpid(shell, &status, 0);
  ::close(master);
  ::close(toShell[1]);
  ::close(fromShell[0]);
  // 3: not stopped by SIGTTIN; 4: the reply was not "z".
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << WEXITSTATUS(status) << "\n"
      << output;
  // The reply is shown again before the key typed is read and echoed.
  EXPECT_EQ(shown, 2u) << output;
  EXPECT_EQ(output.find('z'), shownAgain) << output;
}

}  // namespace
}  // namespace survey
