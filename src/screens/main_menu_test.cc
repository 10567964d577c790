/*
 * Runs the main menu handler on a scripted console and checks the text shown, the colours and the
 * state returned. The replies are handed over up front, and a script that runs out stands for the
 * end of input. Each run gets a console, file system and context of its own, so no case depends on
 * another.
 */
#include "screens/main_menu.h"

#include "gtest/gtest.h"
#include "test_support.h"

namespace survey {
namespace {

// The last entry joins prompt and reply, because the console's record shows the reply on the
// prompt's line.
const std::vector<std::string> kMainMenuScreen = {
    "Welcome to the Survey Door Maintenaince Program",
    "",
    "",
    "This program is only designed to help you set up and maintain",
    "your survey's and help get you started your first time out.",
    "It is not a full fledged editor, nor was it meant to be!",
    "All data files are in standard ASCII and may be edited using",
    "Your favorite Word Processer. It must be capable of standard",
    "ASCII output.",
    "Format of how the data files are arranged can be found in the Doc file",
    "",
    "If any files do not exist they will be created!",
    "So if this is your first time. START AT 1",
    "",
    "<1> Create/Edit Surveys",
    "<2> Exit this program",
    ">>>>>>>2",
};

TEST(MainMenuTest, ShowsTheMenuBrightWhiteOnBlue) {
  ScriptedConsole console({"2"});
  MemoryFileSystem fs;
  RunContext context(fs);
  EXPECT_EQ(runMainMenu(console, context), ScreenState::Exit);
  EXPECT_EQ(console.screenLines(), kMainMenuScreen);
  EXPECT_EQ(console.screens().back().foreground, 15);
  EXPECT_EQ(console.screens().back().background, 1);
  EXPECT_EQ(console.screens().size(), 2u);  // Exactly one clear.
}

TEST(MainMenuTest, ReplyRules) {
  // Replies are compared as floats: 2.00000001 rounds to 2 and 0.99999999 to 1, so both count as
  // exact choices. With a single reply in the script, a second prompt would meet the end of input
  // and give Exit; the MainMenu rows for "" and 1e39 therefore also show that these are not asked
  // again.
  struct {
    const char* reply;
    ScreenState next;
  } kCases[] = {
      {"2", ScreenState::Exit},
      {"2.0", ScreenState::Exit},
      {"2.00000001", ScreenState::Exit},
      {"1", ScreenState::LoadCatalog},
      {"1.5", ScreenState::LoadCatalog},
      {"1.999", ScreenState::LoadCatalog},
      {"1.99999999", ScreenState::Exit},  // The float nearest to it is 2.
      {"0.99999999", ScreenState::LoadCatalog},
      {"0", ScreenState::MainMenu},
      {"-1", ScreenState::MainMenu},
      {"2.5", ScreenState::MainMenu},
      {"3", ScreenState::MainMenu},
      {"", ScreenState::MainMenu},
      {"1e39", ScreenState::MainMenu},
  };
  for (const auto& c : kCases) {
    ScriptedConsole console({c.reply});
    MemoryFileSystem fs;
    RunContext context(fs);
    EXPECT_EQ(runMainMenu(console, context), c.next) << c.reply;
  }
}

TEST(MainMenuTest, NotANumberIsAskedAgainOnTheNextLine) {
  ScriptedConsole console({"one", "1"});
  MemoryFileSystem fs;
  RunContext context(fs);
  EXPECT_EQ(runMainMenu(console, context), ScreenState::LoadCatalog);
  std::vector<std::string> lines = console.screenLines();
  // 16 lines of text and menu, the first prompt, the refusal and the second prompt make 19.
  ASSERT_EQ(lines.size(), 19u);
  EXPECT_EQ(lines[16], ">>>>>>>one");
  EXPECT_EQ(lines[17], kNotANumber);
  EXPECT_EQ(lines[18], ">>>>>>>1");
}

TEST(MainMenuTest, EndOfInputEndsTheRun) {
  ScriptedConsole console({});
  MemoryFileSystem fs;
  RunContext context(fs);
  EXPECT_EQ(runMainMenu(console, context), ScreenState::Exit);
}

}  // namespace
}  // namespace survey
