// The built program on a real pseudo-terminal: colours, clears, the reset
// at the end and on signals.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "test_support.h"

namespace survey {
namespace {

const std::string kColours = "\x1b[0;97;44m";
const std::string kClear = "\x1b[2J\x1b[H";
const std::string kReset = "\x1b[0m";
const std::string kShowAndReset = "\x1b[?25h\x1b[0m";
// Bracketed paste is on while a reply is typed.
const std::string kPasteOn = "\x1b[?2004h";
const std::string kPasteOff = "\x1b[?2004l";

class TerminalRun {
 public:
  // A run with the environment's variables `set` ("TERM=dumb") on top of
  // the tests' own.
  explicit TerminalRun(std::vector<std::string> set = {}) {
    struct winsize size = {25, 80, 0, 0};
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      for (std::string& variable : set) ::putenv(variable.data());
      ::execl(SURVEY_MAINT_PATH, "survey-maint", static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~TerminalRun() {
    if (pid_ > 0 && status_ < 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(master_);
  }

  void type(const std::string& keys) {
    ASSERT_EQ(::write(master_, keys.data(), keys.size()),
              static_cast<ssize_t>(keys.size()));
  }

  // Reads until the output ends with `text` (and, when replies are typed
  // with the line editor, the switch to bracketed paste that starts a
  // reply), or for at most ten seconds.
  bool waitFor(const std::string& prompt, bool editing = true) {
    const std::string text = editing ? prompt + kPasteOn : prompt;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (output_.size() < text.size() ||
           output_.compare(output_.size() - text.size(), text.size(), text) !=
               0) {
      if (std::chrono::steady_clock::now() > deadline || !readSome())
        return false;
    }
    return true;
  }

  // Reads everything until the program ends, and returns its wait status.
  int finish() {
    while (readSome()) {
    }
    ::waitpid(pid_, &status_, 0);
    return status_;
  }

  pid_t pid() const { return pid_; }
  const std::string& output() const { return output_; }

 private:
  bool readSome() {
    struct pollfd p = {master_, POLLIN, 0};
    if (::poll(&p, 1, 10000) <= 0) return false;
    char buffer[4096];
    ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    output_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  int master_ = -1;
  pid_t pid_ = -1;
  int status_ = -1;
  std::string output_;
};

TEST(TerminalTest, MainMenuIsBrightWhiteOnBlueAndTheEndResets) {
  TempDir dir;
  TerminalRun run;
  ASSERT_TRUE(run.waitFor(">>>>>>>"));
  EXPECT_EQ(run.output().substr(0, kColours.size() + kClear.size() + 7),
            kColours + kClear + "Welcome");
  run.type("2\r");
  int status = run.finish();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The echoed reply, then only the reset: no clear, nothing else.
  const std::string end =
      ">>>>>>>" + kPasteOn + "2\r\n" + kPasteOff + kShowAndReset;
  EXPECT_EQ(run.output().substr(run.output().size() - end.size()), end);
  EXPECT_TRUE(listFolder(".").empty());
}

TEST(TerminalTest, EveryClearIsBlue) {
  TempDir dir;
  TerminalRun run;
  ASSERT_TRUE(run.waitFor(">>>>>>>"));
  run.type("1\r");
  ASSERT_TRUE(run.waitFor("Choice > "));
  run.type("3\r");
  ASSERT_TRUE(run.waitFor(">>>>>>>"));
  run.type("2\r");
  run.finish();
  // Colours are set before the first clear and never changed after.
  const std::string& out = run.output();
  EXPECT_EQ(out.find(kColours), 0u);
  std::size_t colours = 0, clears = 0;
  for (std::size_t at = 0; (at = out.find(kColours, at)) != std::string::npos;
       ++at) {
    ++colours;
  }
  for (std::size_t at = 0; (at = out.find(kClear, at)) != std::string::npos;
       ++at) {
    ++clears;
  }
  EXPECT_EQ(colours, 2u);  // Each main menu sets them.
  // Menu, list, menu: the list follows the load's clear with nothing shown
  // between them, and is not cleared a second time.
  EXPECT_EQ(clears, 3u);
}

// Where TERM names no terminal that takes escape sequences, the screens
// come as plain text, a reply is read in the terminal's own line mode (its
// echo), and a stored text's bytes are still shown visibly; on a terminal
// without colours only the colours go.
TEST(TerminalTest, WhatTermAndNoColorLeave) {
  struct {
    std::vector<std::string> environment;
    bool escapes, colours;
  } kCases[] = {
      {{"TERM=dumb"}, false, false},
      {{"TERM="}, false, false},
      {{"TERM=vt100"}, true, false},
      {{"TERM=xterm", "NO_COLOR=1"}, true, false},
      {{"TERM=xterm", "NO_COLOR="}, true, true},
  };
  for (const auto& c : kCases) {
    TempDir dir;
    TerminalRun run(c.environment);
    const std::string& name = c.environment[0];
    ASSERT_TRUE(run.waitFor(">>>>>>>", c.escapes)) << name;
    run.type("1\r");
    ASSERT_TRUE(run.waitFor("Choice > ", c.escapes)) << name;
    run.type("3\r");
    ASSERT_TRUE(run.waitFor(">>>>>>>", c.escapes)) << name;
    run.type("2\r");
    EXPECT_EQ(run.finish(), 0) << name;
    const std::string& out = run.output();
    const std::string reply =
        "Choice > " + (c.escapes ? kPasteOn : "") + "3\r\n";
    EXPECT_NE(out.find(reply), std::string::npos) << name;
    EXPECT_EQ(out.find('\x1b') != std::string::npos, c.escapes) << name;
    EXPECT_EQ(out.find(kClear) != std::string::npos, c.escapes) << name;
    EXPECT_EQ(out.find(kColours) != std::string::npos, c.colours) << name;
  }
}

TEST(TerminalTest, SignalResetsTheTerminalAndLeavesNoTemporary) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    TempDir dir;
    TerminalRun run;
    ASSERT_TRUE(run.waitFor(">>>>>>>"));
    run.type("1\r1\r1\r");
    ASSERT_TRUE(run.waitFor("Change description to : "));
    ::kill(run.pid(), sig);
    int status = run.finish();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig;
    EXPECT_EQ(run.output().substr(run.output().size() - kReset.size()), kReset);
    EXPECT_EQ(listFolder("."), std::vector<std::string>{"SURVEY.DAT"});
    EXPECT_EQ(readFile("SURVEY.DAT"), emptyCatalogFile());
  }
}

}  // namespace
}  // namespace survey
