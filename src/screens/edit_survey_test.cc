/*
 * Drives the slot prompt and the edit screen with scripted replies, then checks the returned
 * state, the catalogue in memory and the text shown. Each scripted string answers one prompt in
 * order, so the reply lists follow the sequence slot, description, mono path, colour path,
 * confirmation. A list that runs out stands for the end of input.
 */
#include "screens/edit_survey.h"

#include "gtest/gtest.h"
#include "screens/survey_list.h"
#include "test_support.h"

namespace survey {
namespace {

// Five replies outside 1 to 10 come before the accepted one. 10.2 is among them because the range
// is checked before rounding, while 9.6 passes and becomes 10. A single screen at the end proves
// that no repeat cleared it.
TEST(EditSurveyTest, SlotPromptRepeatsOnTheNextLineWithoutClearing) {
  struct {
    const char* reply;
    int slot;
  } kCases[] = {{"2.4", 2}, {"9.6", 10}, {"10", 10}, {"1", 1}};
  for (const auto& c : kCases) {
    ScriptedConsole console({"0", "11", "-2", "0.4", "10.2", c.reply});
    EXPECT_EQ(askSlotNumber(console), c.slot) << c.reply;
    EXPECT_EQ(console.screens().size(), 1u);
    EXPECT_EQ(
        console.screenLines(),
        (std::vector<std::string>{
            "Enter number of Survey >>>>>0", "Enter number of Survey >>>>>11",
            "Enter number of Survey >>>>>-2", "Enter number of Survey >>>>>0.4",
            "Enter number of Survey >>>>>10.2",
            std::string("Enter number of Survey >>>>>") + c.reply}));
  }
}

// The empty third field reply keeps "old colour", and the lower-case y confirms. The empty mono
// path still takes up a line of its own on the screen.
TEST(EditSurveyTest, EditScreenShowsAndReplacesTheFields) {
  ScriptedConsole console({"1", "Computer you use", "e:\\x\\M.BBS", "", "y"});
  MemoryFileSystem fs;
  RunContext context(fs);
  context.catalog.slot(1) = {"None", "", "old colour", "SURVEY01"};
  EXPECT_EQ(runEditSurvey(console, context), ScreenState::Warning);
  EXPECT_EQ(context.selectedSlot, 1);
  EXPECT_EQ(context.catalog.slot(1),
            (SurveySlot{"Computer you use", "e:\\x\\M.BBS", "old colour",
                        "SURVEY01"}));
  EXPECT_EQ(console.screenLines(),
            (std::vector<std::string>{
                "Present description of survey is:",
                "None",
                "Change description to : Computer you use",
                "",
                "Present Path and name for MONO bulletin is:",
                "",
                "New path and name for MONO bulletin is >>> e:\\x\\M.BBS",
                "",
                "Present Path and name for COLOR bulletin is:",
                "old colour",
                "New path and name for COLOR bulletin is >>> ",
                "",
                "Is this all correct (Y/N)y",
            }));
}

TEST(EditSurveyTest, PresentValuesShowTheirControlBytesOnATerminal) {
  ScriptedConsole console({"1", "", "", "", "y"});
  console.setOutputIsTerminal(true);
  MemoryFileSystem fs;
  RunContext context(fs);
  context.catalog.slot(1) = {"\x1b[?1049hD", "M\x0e", "C\x1b[0m", "SURVEY01"};
  EXPECT_EQ(runEditSurvey(console, context), ScreenState::Warning);
  std::vector<std::string> lines = console.screenLines();
  EXPECT_EQ(lines[1], "^[[?1049hD");
  EXPECT_EQ(lines[5], "M^N");
  EXPECT_EQ(lines[9], "C^[[0m");
  EXPECT_EQ(context.catalog.slot(1),
            (SurveySlot{"\x1b[?1049hD", "M\x0e", "C\x1b[0m", "SURVEY01"}));
}

TEST(EditSurveyTest, AnythingButYShowsTheChangedValuesAgain) {
  ScriptedConsole console({"3",                   // Slot.
                           "First", "", "", "N",  // First showing.
                           "", "None", "", "",    // Empty confirmation.
                           "", "", "", "YES",     // A longer word.
                           "", "", "", "Y"});
  MemoryFileSystem fs;
  RunContext context(fs);
  EXPECT_EQ(runEditSurvey(console, context), ScreenState::Warning);
  EXPECT_EQ(context.selectedSlot, 3);
  EXPECT_EQ(console.screens().size(), 5u);  // Slot prompt and four edits.
  // Screen 0 holds the slot prompt and screen 1 the first showing, so screen 2 is the first to
  // present the new value. The 40 characters are the 34 of the heading line and the 6 of "First",
  // line ends counted.
  EXPECT_EQ(console.screens()[2].text.substr(0, 40),
            "Present description of survey is:\nFirst\n");
  // "None" is stored as typed; the list applies the defaults later.
  EXPECT_EQ(context.catalog.slot(3), (SurveySlot{"First", "None", "", ""}));
}

// A refused reply uses up one script entry and repeats the same prompt, so the mono path takes
// four: comma, carriage return, NUL, then an empty one that keeps it empty. The explicit length 3
// is needed because a plain literal would stop at the NUL.
TEST(EditSurveyTest, ReplyThatWouldSplitTheRecordIsRefused) {
  ScriptedConsole console({"1", "Pets, cats", "Pets", "a,b", "a\rb",
                           std::string("a\0b", 3), "", ",", "c", "Y"});
  MemoryFileSystem fs;
  RunContext context(fs);
  EXPECT_EQ(runEditSurvey(console, context), ScreenState::Warning);
  EXPECT_EQ(context.catalog.slot(1), (SurveySlot{"Pets", "", "c", ""}));
  std::vector<std::string> lines = console.screenLines();
  EXPECT_EQ(lines[2], "Change description to : Pets, cats");
  EXPECT_EQ(lines[3], kNoCommaHere);
  EXPECT_EQ(lines[4], "Change description to : Pets");
  EXPECT_EQ(lines[11], kNoReturnHere);
  EXPECT_EQ(lines[13], kNoNulHere);
}

TEST(EditSurveyTest, EndOfInputAtAnyPromptEndsTheRun) {
  const std::vector<std::string> kSession = {"1", "d", "m", "c", "n"};
  // With n replies, input ends at prompt n + 1: n = 0 stops at the slot number and n = 4 at the
  // confirmation. The final "n" only sets the loop bound and is never supplied.
  for (std::size_t n = 0; n < kSession.size(); ++n) {
    ScriptedConsole console(
        std::vector<std::string>(kSession.begin(), kSession.begin() + n));
    MemoryFileSystem fs;
    RunContext context(fs);
    EXPECT_EQ(runEditSurvey(console, context), ScreenState::Exit) << n;
  }
}

}  // namespace
}  // namespace survey
