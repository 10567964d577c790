/*
 * Runs the survey list against a scripted console and an in-memory file system, then checks three
 * things: the lines on the screen, the slots left in the catalogue and the state returned. The
 * scripts answer the menu with one reply, mostly 3, since showing the list is what changes the
 * slots. An empty script stands for the end of input.
 */
#include "screens/survey_list.h"

#include "catalog/slot_names.h"
#include "gtest/gtest.h"
#include "test_support.h"

namespace survey {
namespace {

// Builds the expected screen down to the two empty lines, without the menu. Numbers are
// right-aligned to three columns, so 10 gets one space before it; a number of more than three
// digits would make the subtraction wrap around.
std::vector<std::string> listLines(const std::vector<std::string>& names) {
  std::vector<std::string> lines = {
      "You presently have the Following Surveys listed:"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string number = std::to_string(i + 1);
    lines.push_back(std::string(3 - number.size(), ' ') + number + "   " +
                    names[i]);
  }
  lines.push_back("");
  lines.push_back("");
  return lines;
}

const std::vector<std::string> kMenu = {"<1> Edit a survey or Description",
                                        "<2> DELETE a survey",
                                        "<3> Return to Main Menu"};

TEST(SurveyListTest, EmptyCatalogueShowsNoneForEverySlot) {
  ScriptedConsole console({"3"});
  MemoryFileSystem fs;
  RunContext context(fs);
  // The outer spaces show that a description is printed untrimmed and that a filled slot is not
  // replaced by "None".
  context.catalog.slot(4).description = "  Typed, as is ";
  EXPECT_EQ(runSurveyList(console, context), ScreenState::MainMenu);
  std::vector<std::string> names(10, "None");
  names[3] = "  Typed, as is ";
  std::vector<std::string> expected = listLines(names);
  expected.insert(expected.end(), kMenu.begin(), kMenu.end());
  expected.push_back("Choice > 3");
  EXPECT_EQ(console.screenLines(), expected);
  EXPECT_EQ(console.screenLines()[1], "  1   None");
  EXPECT_EQ(console.screenLines()[10], " 10   None");
  for (int n = 1; n <= 10; ++n) {
    EXPECT_EQ(context.catalog.slot(n).baseName, "SURVEY" + twoDigitNumber(n));
  }
  EXPECT_EQ(context.catalog.slot(1).description, "None");
}

TEST(SurveyListTest, ADescriptionsControlBytesShowVisiblyOnATerminalOnly) {
  const std::string stored = "\x1b[?7l\x1b[4hOdd\x7f \xc2\x9b\x01 caf\xc3\xa9";
  for (bool onTerminal : {true, false}) {
    ScriptedConsole console({"3"});
    console.setOutputIsTerminal(onTerminal);
    MemoryFileSystem fs;
    RunContext context(fs);
    context.catalog.slot(1).description = stored;
    runSurveyList(console, context);
    // On a terminal ESC shows as ^[, DEL as ^?, byte 01 as ^A and the pair C2 9B, a control
    // character in UTF-8, as M-^[. The accented letter is also two bytes but is printable, so it
    // stays.
    EXPECT_EQ(console.screenLines()[1],
              "  1   " +
                  (onTerminal ? "^[[?7l^[[4hOdd^? M-^[^A caf\xc3\xa9" : stored))
        << onTerminal;
    // Only the display changes; the catalogue keeps the raw bytes.
    EXPECT_EQ(context.catalog.slot(1).description, stored);
  }
}

TEST(SurveyListTest, ShowingTheListAppliesTheDefaultPaths) {
  ScriptedConsole console({"3"});
  MemoryFileSystem fs;
  RunContext context(fs);
  context.catalog.slot(2) = {"", "None", "typed", ""};
  runSurveyList(console, context);
  // Slot 2 ends with both default paths, numbered after the slot, and even the typed colour path
  // is replaced. Slot 3 started with empty paths and keeps them empty.
  EXPECT_EQ(context.catalog.slot(2),
            (SurveySlot{"None", "e:\\qx\\doors\\test5\\MONO02.BBS",
                        "e:\\qx\\doors\\test5\\COLOR02.CLR", "SURVEY02"}));
  EXPECT_EQ(context.catalog.slot(3), (SurveySlot{"None", "", "", "SURVEY03"}));
}

TEST(SurveyListTest, ReplyRules) {
  struct {
    const char* reply;
    ScreenState next;
  } kCases[] = {
      {"1", ScreenState::EditSurvey},   {"2", ScreenState::DeleteSurvey},
      {"3", ScreenState::MainMenu},     {"0", ScreenState::SurveyList},
      {"4", ScreenState::SurveyList},   {"-1", ScreenState::SurveyList},
      {"1.5", ScreenState::SurveyList}, {"2.5", ScreenState::SurveyList},
      {"3.0", ScreenState::MainMenu},
  };
  for (const auto& c : kCases) {
    ScriptedConsole console({c.reply});
    MemoryFileSystem fs;
    RunContext context(fs);
    EXPECT_EQ(runSurveyList(console, context), c.next) << c.reply;
  }
  ScriptedConsole console({});
  MemoryFileSystem fs;
  RunContext context(fs);
  // With no reply left the handler must leave the run instead of asking again.
  EXPECT_EQ(runSurveyList(console, context), ScreenState::Exit);
}

}  // namespace
}  // namespace survey
