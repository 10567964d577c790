#include "commands/command_line.h"

#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"
#include "test_support.h"

namespace survey {
namespace {

struct CommandRun {
  int status;
  RecordingOutput output;
};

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
  EXPECT_EQ(help.output.out.rfind("Usage: survey-maint ", 0), 0u);
  EXPECT_NE(help.output.out.find("--version"), std::string::npos);
  EXPECT_EQ(help.output.error, "");

  CommandRun version = runWith({"--version"});
  EXPECT_EQ(version.status, kCommandDone);
  EXPECT_EQ(version.output.out.rfind("survey-maint ", 0), 0u);
  EXPECT_EQ(version.output.out.back(), '\n');
  EXPECT_EQ(version.output.error, "");
}

TEST(CommandLineTest, AnythingElseIsTheUsageOnStandardError) {
  const std::vector<std::vector<std::string_view>> kCases = {
      {"bogus"},          {"-h"}, {"--help", "extra"},
      {"--version", "2"}, {""},   {"HISTORY"}};
  for (const auto& arguments : kCases) {
    CommandRun run = runWith(arguments);
    EXPECT_EQ(run.status, kCommandUsage) << arguments.front();
    EXPECT_EQ(run.output.out, "") << arguments.front();
    EXPECT_EQ(run.output.error, usageText()) << arguments.front();
  }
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
  EXPECT_EQ(shownText(stored, context), "RM-^[M-^[");
  output.characterSet = Charset::kEightBit;
  EXPECT_EQ(shownText(stored, context), "RM-^[\xc2M-^[");
  output.terminal = false;
  EXPECT_EQ(shownText(stored, context), stored);
}

}  // namespace
}  // namespace survey
