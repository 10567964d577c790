#include "console/terminal_console.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/terminal_side.h"
#include "gtest/gtest.h"

namespace survey {
namespace {

// The input handed out a line at a time, however its bytes come in pieces.
TEST(InputLinesTest, LinesAcrossReadsAndAtTheEnd) {
  struct {
    std::vector<std::string> reads;
    std::vector<std::string> lines;
  } kCases[] = {
      {{}, {}},
      {{"1\n3\n2\n"}, {"1", "3", "2"}},
      {{"1", "\n3", "\n", "2"}, {"1", "3", "2"}},
      {{"\n\n"}, {"", ""}},
      {{"no end"}, {"no end"}},
      {{"a\r\n", "b\r"}, {"a\r", "b\r"}},
      {{std::string(10000, 'x') + "\n"}, {std::string(10000, 'x')}},
  };
  for (const auto& c : kCases) {
    InputLines input;
    std::size_t next = 0;
    auto readMore = [&](std::string& bytes) {
      if (next == c.reads.size()) return false;
      bytes += c.reads[next++];
      return true;
    };
    std::vector<std::string> lines;
    while (std::optional<std::string> line = input.next(readMore)) {
      lines.push_back(*line);
    }
    EXPECT_EQ(lines, c.lines) << c.reads.size();
    EXPECT_TRUE(input.ended);
    EXPECT_FALSE(input.next(readMore).has_value());
  }
}

// A system's side that logs, in one string, the bytes written and, in
// brackets, every other call that shows on the terminal.
class LoggingSide final : public TerminalSide {
 public:
  struct Setup {
    bool inputIsTerminal = false;
    bool outputIsTerminal = true;
    bool endOfInputEndsLine = false;
    bool takesEscapes = true;
    bool editsKeys = false;
    TerminalDisplay display = {};
    std::vector<std::string> reads = {};  // What each read gives, then the end.
    // What each wait for keys gives: keys, or an empty string for a stop.
    std::vector<std::string> keys = {};
  };

  LoggingSide(Setup setup, std::string& log)
      : setup_(std::move(setup)), log_(log) {}

  bool inputIsTerminal() const override { return setup_.inputIsTerminal; }
  bool outputIsTerminal() const override { return setup_.outputIsTerminal; }
  void write(std::string_view bytes) override { log_ += bytes; }
  bool read(std::string& bytes) override {
    log_ += "[read]";
    if (next_ == setup_.reads.size()) return false;
    bytes += setup_.reads[next_++];
    return true;
  }
  bool endOfInputEndsLine() const override { return setup_.endOfInputEndsLine; }
  bool takesEscapes() const override { return setup_.takesEscapes; }
  void clearByCall() override { log_ += "[clear]"; }
  void setColorsByCall(int foreground, int background) override {
    log_ += "[colors " + std::to_string(foreground) + ' ' +
            std::to_string(background) + ']';
  }
  void finish() override { log_ += "[finish]"; }
  bool editsKeys() const override { return setup_.editsKeys; }
  TerminalDisplay display() const override { return setup_.display; }
  bool startKeys(std::string& out) override {
    log_ += "[raw]";
    out += "<paste on>";
    return true;
  }
  void stopKeys() override { log_ += "[keys off]"; }
  Keys readKeys(std::string& bytes) override {
    if (nextKeys_ == setup_.keys.size()) return Keys::kEnded;
    const std::string& keys = setup_.keys[nextKeys_++];
    if (keys.empty()) {
      lost_ = true;
      return Keys::kScreenDue;
    }
    bytes += keys;
    return Keys::kRead;
  }
  bool screenLost(bool typing) override {
    if (!lost_) return false;
    lost_ = false;
    log_ += typing ? "[lost while typing]" : "[lost]";
    return true;
  }

 private:
  Setup setup_;
  std::string& log_;
  std::size_t next_ = 0;
  std::size_t nextKeys_ = 0;
  bool lost_ = false;
};

// The line of output left open when the input ends gets its line end
// before the terminal is let go, and only then.
TEST(TerminalConsoleTest, FinalLineEndOnlyWhereTheInputEndedAnOpenLine) {
  struct Case {
    const char* name;
    LoggingSide::Setup setup;
    std::vector<const char*> prompts;  // Each asked in turn.
    const char* log;
  } kCases[] = {
      {"piped input ends at a prompt", {}, {"> "}, "> [read]\n[finish]"},
      {"after a reply",
       {.reads = {"a\n"}},
       {"> ", "> "},
       "> [read]a\n> [read]\n[finish]"},
      {"output not a terminal",
       {.outputIsTerminal = false},
       {"> "},
       "> [read][finish]"},
      {"the end typed at the terminal's line input ended the line",
       {.inputIsTerminal = true, .endOfInputEndsLine = true},
       {"> "},
       "> [read][finish]"},
      {"the end typed at the terminal's line input left the line open",
       {.inputIsTerminal = true},
       {"> "},
       "> [read]\n[finish]"},
      {"a reply typed at the terminal's line input ended its line",
       {.inputIsTerminal = true, .reads = {"a\n"}},
       {"> ", ""},
       "> [read][read][finish]"},
      {"ended in the line editor, which went to a fresh line",
       {.inputIsTerminal = true, .editsKeys = true},
       {"> "},
       "[raw]> <paste on>\r\n[keys off][finish]"},
  };
  for (const Case& c : kCases) {
    std::string log;
    {
      TerminalConsole console(std::make_unique<LoggingSide>(c.setup, log));
      for (const char* prompt : c.prompts) console.askText(prompt);
      console.finish();
    }
    EXPECT_EQ(log, c.log) << c.name;
  }
}

// Colours and clears are escape sequences in the output, or calls made
// once the output before them has been written.
TEST(TerminalConsoleTest, ColoursAndClearsInTheOutputOrByCalls) {
  for (bool escapes : {true, false}) {
    std::string log;
    {
      TerminalConsole console(std::make_unique<LoggingSide>(
          LoggingSide::Setup{.takesEscapes = escapes}, log));
      console.printText("Hi");
      console.setColors(14, 1);
      console.clearScreen();
      console.printText("X");
      console.finish();
    }
    EXPECT_EQ(log, escapes ? "Hi\x1b[0;93;44m\x1b[2J\x1b[HX[finish]"
                           : "Hi[colors 14 1][clear]X[finish]");
  }
}

TEST(TerminalDisplayTest, TermNoColorAndTheCharacterSet) {
  struct {
    const char *term, *noColor, *codeset;
    bool escapes, colours;
    Charset charset;
  } kCases[] = {
      {"xterm-256color", nullptr, "UTF-8", true, true, Charset::kUtf8},
      {"linux", "", "utf8", true, true, Charset::kUtf8},
      {nullptr, nullptr, "UTF-8", false, false, Charset::kUtf8},
      {"", nullptr, "UTF-8", false, false, Charset::kUtf8},
      {"dumb", nullptr, "UTF-8", false, false, Charset::kUtf8},
      {"vt100", nullptr, "ISO-8859-1", true, false, Charset::kEightBit},
      {"vt220", nullptr, "ANSI_X3.4-1968", true, false, Charset::kEightBit},
      {"xterm-mono", nullptr, nullptr, true, false, Charset::kEightBit},
      {"screen", "1", "UTF-8", true, false, Charset::kUtf8},
  };
  for (const auto& c : kCases) {
    TerminalDisplay display = terminalDisplayFor(c.term, c.noColor, c.codeset);
    const char* name = c.term == nullptr ? "(unset)" : c.term;
    EXPECT_EQ(display.escapes, c.escapes) << name;
    EXPECT_EQ(display.colours, c.colours) << name;
    EXPECT_EQ(display.charset, c.charset) << name;
  }
  for (int columns : {1, 9, 10, 40, 80, 100, 120, 132, 1000, 9999}) {
    EXPECT_EQ(columnsNamed(std::to_string(columns).c_str()), columns);
  }
  for (const char* columns : {static_cast<const char*>(nullptr), "", "0",
                              "0x10", "-5", "8O", " 80", "10000", "100000"}) {
    EXPECT_EQ(columnsNamed(columns), 0) << (columns ? columns : "(unset)");
  }
}

// What each display leaves of the escape sequences: a terminal that takes
// none gets the screen's characters alone and replies in its own line
// mode; one without colours its clears. A clear with nothing shown since
// the last one is not sent again, and a stored text is shown visibly in the
// terminal's character set.
TEST(TerminalConsoleTest, WhatTheDisplayTakes) {
  const std::string stored =
      "R\x9b"
      "31m\xc2\x9b";
  struct {
    TerminalDisplay display;
    std::string log;
  } kCases[] = {
      {{},
       "\x1b[0;97;44m\x1b[2J\x1b[HTitle\nRM-^[31mM-^[\n[raw]Name: <paste "
       "on>x\r\n[keys off][finish]"},
      {{.escapes = false, .colours = false},
       "Title\nRM-^[31mM-^[\nName: [read][finish]"},
      {{.colours = false, .charset = Charset::kEightBit},
       "\x1b[2J\x1b[HTitle\nRM-^[31m\xc2M-^[\n[raw]Name: <paste "
       "on>x\r\n[keys off][finish]"},
  };
  for (const auto& c : kCases) {
    std::string log;
    {
      TerminalConsole console(std::make_unique<LoggingSide>(
          LoggingSide::Setup{.inputIsTerminal = true,
                             .editsKeys = true,
                             .display = c.display,
                             .reads = {"x\n"},
                             .keys = {"x\r"}},
          log));
      console.setColors(15, 1);
      console.clearScreen();
      console.clearScreen();
      console.printLine("Title");
      console.printStoredLine(stored);
      EXPECT_EQ(console.askText("Name: "), "x");
      console.finish();
    }
    EXPECT_EQ(log, c.log);
  }
}

// A stop while a reply is typed: the screen since the last clear is shown
// again, in its colours, and then the reply typed so far.
TEST(TerminalConsoleTest, ScreenShownAgainAfterAStopWhileTyping) {
  std::string log;
  {
    TerminalConsole console(std::make_unique<LoggingSide>(
        LoggingSide::Setup{.inputIsTerminal = true,
                           .editsKeys = true,
                           .keys = {"ab", "", "c\r"}},
        log));
    console.setColors(15, 1);
    console.printLine("Before");
    console.clearScreen();
    console.printLine("Title");
    EXPECT_EQ(console.askText("Name: "), "abc");
    console.printText("Next");
    console.finish();
  }
  std::string screen = "\x1b[0;97;44m\x1b[2J\x1b[HTitle\n";
  EXPECT_EQ(log,
            "\x1b[0;97;44mBefore\n\x1b[2J\x1b[HTitle\n"
            "[raw]Name: <paste on>ab[lost while typing]" +
                screen + "Name: [raw]<paste on>abc\r\n[keys off]Next[finish]");
}

}  // namespace
}  // namespace survey
