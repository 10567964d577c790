#include "commands/command_line.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "test_support.h"

namespace survey {
namespace {

struct CommandRun {
  int status;
  RecordingOutput output;
};

// The context only refers to run.output, so what the command wrote stays in the returned value
// after the context is gone. The clock and the editor are left at their defaults.
CommandRun runWith(std::vector<std::string_view> arguments) {
  MemoryFileSystem fs;
  CommandRun run{0, {}};
  CommandContext context{fs, run.output};
  run.status = runCommandLine(arguments, context);
  EXPECT_TRUE(fs.names().empty()) << "a command wrote a file it should not";
  return run;
}

TEST(CommandLineTest, HelpAndVersionOnStandardOutput) {
  CommandRun help = runWith({"--help"});
  EXPECT_EQ(help.status, kCommandDone);
  EXPECT_EQ(help.output.out, usageText());
  // rfind from position 0 can match only at the front, so 0 means the text starts this way.
  EXPECT_EQ(help.output.out.rfind("Usage: survey-maint ", 0), 0u);
  EXPECT_NE(help.output.out.find("--version"), std::string::npos);
  EXPECT_EQ(help.output.error, "");

  CommandRun version = runWith({"--version"});
  EXPECT_EQ(version.status, kCommandDone);
  EXPECT_EQ(version.output.out.rfind("survey-maint ", 0), 0u);
  EXPECT_EQ(version.output.out.back(), '\n');
  EXPECT_EQ(version.output.error, "");
}

// A first argument that names no command is named on standard error before
// the usage; one that names a command or option with arguments it does not
// take gets the usage alone.
TEST(CommandLineTest, AnythingElseIsTheUsageOnStandardError) {
  const std::vector<std::pair<std::vector<std::string_view>, std::string>>
      kCases = {
          {{"bogus"}, "survey-maint: there is no command bogus\n"},
          {{"HISTORY", "2"}, "survey-maint: there is no command HISTORY\n"},
          {{"-h"}, "survey-maint: there is no option -h\n"},
          {{"--bogus"}, "survey-maint: there is no option --bogus\n"},
          {{"--help", "extra"}, ""},
          {{"--version", "2"}, ""},
          {{""}, ""},
      };
  for (const auto& [arguments, named] : kCases) {
    CommandRun run = runWith(arguments);
    EXPECT_EQ(run.status, kCommandUsage) << arguments.front();
    EXPECT_EQ(run.output.out, "") << arguments.front();
    EXPECT_EQ(run.output.error, named + usageText()) << arguments.front();
  }
}

TEST(CommandLineTest, UsageSummariesStartInOneColumn) {
  std::vector<std::string> lines = splitLines(usageText());
  lines.pop_back();  // The closing sentence.
  std::size_t column = std::string::npos;
  for (const std::string& line : lines) {
    // The search starts at 7 to skip "Usage: ", or the blanks as wide as it on the other lines,
    // which would be taken for the gap. The next two blanks end the words, and the first non-blank
    // after them begins the summary.
    const std::size_t summary = line.find_first_not_of(' ', line.find("  ", 7));
    if (column == std::string::npos) column = summary;
    EXPECT_EQ(summary, column) << line;
    EXPECT_LE(line.size(), 79u) << line;
  }
}

// Every command whose standard output fails says so on standard error
// after its own lines, and ends with status 1; a pipe closed by its reader
// ends it as it would have ended, with no line.
TEST(CommandLineTest, OutputThatCannotBeWrittenWhole) {
  const std::vector<std::vector<std::string_view>> kCommands = {
      {"--help"},    {"--version"},          {"show"},
      {"show", "1"}, {"show", "1", "--csv"}, {"history"}};
  for (const auto& arguments : kCommands) {
    for (std::size_t room : {std::size_t{0}, std::size_t{5}}) {
      MemoryFileSystem fs;
      fs.addFile("SURVEY.DAT", emptyCatalogFile());
      fs.addFile("SURVEY01.QST", " 1 \r\nQ, 1\r\nA,3\r\n");
      RecordingOutput whole, full, closed;
      full.room = closed.room = room;
      // Both limited recorders stop after `room` bytes and differ only in the status they report;
      // `full` keeps its default, whose message is expected below.
      closed.full = Status::failure(StatusCode::kClosedPipe, "Broken pipe");
      CommandContext wholeContext{fs, whole}, fullContext{fs, full},
          closedContext{fs, closed};
      const int status = runCommandLine(arguments, wholeContext);
      ASSERT_EQ(status, kCommandDone) << arguments.front();
      // Were the whole output no longer than the room, the limited runs would not fail and would
      // prove nothing.
      ASSERT_GT(whole.out.size(), room);

      EXPECT_EQ(runCommandLine(arguments, fullContext), kCommandFailed)
          << arguments.front() << " " << room;
      EXPECT_EQ(full.out, whole.out.substr(0, room));
      // None of these commands has a doneWork text, so the line is the general one.
      EXPECT_EQ(full.error,
                "survey-maint: write error: No space left on device\n");

      EXPECT_EQ(runCommandLine(arguments, closedContext), status);
      EXPECT_EQ(closed.out, whole.out.substr(0, room));
      EXPECT_EQ(closed.error, "");
    }
  }
}

// Standard output whose one write fails and whose later writes succeed, as
// a disk does that fills and is freed again, or a write cut short by a
// signal: what follows the failure would only be a piece after a hole.
class OnceFailingOutput : public RecordingOutput {
 public:
  int failing = 2;  // The write that fails, counted from 1.

 protected:
  Status writeOutBytes(std::string_view bytes) override {
    return ++writes_ == failing ? full : RecordingOutput::writeOutBytes(bytes);
  }

 private:
  int writes_ = 0;
};

TEST(CommandLineTest, OutputWithAHoleIsNeverCountedWhole) {
  OnceFailingOutput output;
  for (std::string_view piece : {"one\n", "two\n", "three\n"}) {
    output.writeOut(piece);
  }
  EXPECT_EQ(output.out, "one\n");
  EXPECT_EQ(output.outputStatus().code(), StatusCode::kNoSpace);

  // A survey shown in blocks, its second block lost: the command says so.
  MemoryFileSystem fs;
  fs.addFile("SURVEY.DAT", emptyCatalogFile());
  std::string questions = " 1 \r\nQ, 2000\r\n";
  for (int r = 0; r < 2000; ++r) {
    questions += std::string(100, 'r') + ",1\r\n";
  }
  fs.addFile("SURVEY01.QST", questions);
  OnceFailingOutput shown;
  CommandContext context{fs, shown};
  std::string_view arguments[] = {"show", "1"};
  EXPECT_EQ(runCommandLine(arguments, context), kCommandFailed);
  EXPECT_EQ(shown.error,
            "survey-maint: write error: No space left on device\n");
}

TEST(CommandLineTest, StandardErrorDecidesForItselfWhatATerminalIsShown) {
  const std::string_view kAsked = "\x1b]2;owned\x07";
  for (bool outputTerminal : {false, true}) {
    MemoryFileSystem fs;
    RecordingOutput output;
    output.terminal = outputTerminal;
    CommandContext context{fs, output};
    std::vector<std::string_view> arguments = {"show", kAsked};
    // kCommandUsageTold from the command becomes 2 here, and the usage does not follow the line.
    EXPECT_EQ(runCommandLine(arguments, context), kCommandUsage);
    EXPECT_EQ(output.error, "survey-maint: there is no survey " +
                                std::string(kAsked) +
                                ": surveys are numbered 1 to 10\n");
    output.error.clear();
    output.errorTerminal = true;
    EXPECT_EQ(runCommandLine(arguments, context), kCommandUsage);
    EXPECT_EQ(output.error,
              "survey-maint: there is no survey ^[]2;owned^G: surveys are "
              "numbered 1 to 10\n");
  }
  // Line by line: the line ends stay, a CR does not.
  RecordingOutput output;
  output.errorTerminal = true;
  output.writeError("one\r\x1b[2J\ntwo\n\nthree");
  EXPECT_EQ(output.error, "one^M^[[2J\ntwo\n\nthree");
}

TEST(CommandLineTest, StoredTextsAndColourFollowTheOutput) {
  MemoryFileSystem fs;
  RecordingOutput output;
  CommandContext context{fs, output};
  EXPECT_EQ(shownText("a\x1b[2Jb", context), "a\x1b[2Jb");
  EXPECT_EQ(emphasised("Survey 1", context), "Survey 1");
  output.terminal = true;
  EXPECT_EQ(shownText("a\x1b[2Jb", context), "a^[[2Jb");
  EXPECT_EQ(emphasised("Survey 1", context), "Survey 1");
  output.colour = true;
  EXPECT_EQ(emphasised("Survey 1", context), "\x1b[1mSurvey 1\x1b[0m");
  // A lone 0x9B and U+009B by the terminal's character set; piped, as
  // stored.
  const std::string stored = "R\x9b\xc2\x9b";
  // As UTF-8, the lone 0x9B is an invalid byte and C2 9B is one character, U+009B: two marks. In
  // the eight-bit set below each byte stands alone, so 0xC2 stays between them.
  EXPECT_EQ(shownText(stored, context), "RM-^[M-^[");
  output.characterSet = Charset::kEightBit;
  EXPECT_EQ(shownText(stored, context), "RM-^[\xc2M-^[");
  output.terminal = false;
  EXPECT_EQ(shownText(stored, context), stored);
}

}  // namespace
}  // namespace survey
