/*
 * Drives the warning screen with scripted replies and checks the returned state, the screens shown
 * and what is left of SURVEY.DAT. The fixture supplies what earlier screens would have set: named
 * slots, a selected slot and a catalogue marked as read. Failures are forced by a folder in the
 * file's place or by a failing step of the save.
 */
#include "screens/warning.h"

#include "gtest/gtest.h"
#include "screens/load_catalog.h"
#include "test_support.h"

namespace survey {
namespace {

const std::vector<std::string> kWarningScreen = {
    "<<< WARNING >>>",
    "",
    "If you go any farther with this edit",
    "All existing questions IN THIS SURVEY will be DELETED",
    "UNLESS THIS IS GOING TO BE A NEW SURVEY",
    "I recommend you use a Text editor",
    "",
    "",
};

// A context whose slot 1 is selected and named, in a fresh folder.
class WarningTest : public ::testing::Test {
 protected:
  WarningTest() {
    for (int n = 1; n <= 10; ++n) {
      // The list screen, which normally names the slots, does not run here, so the names SURVEY01
      // to SURVEY10 are set by hand.
      context_.catalog.slot(n).baseName =
          n < 10 ? "SURVEY0" + std::to_string(n) : "SURVEY10";
    }
    context_.catalog.slot(1).description = "Pets";
    context_.selectedSlot = 1;
    context_.catalogRead = true;
  }

  MemoryFileSystem fs_;
  RunContext context_{fs_};
};

TEST_F(WarningTest, SavesAndReadsTheReply) {
  struct {
    const char* reply;
    ScreenState next;
  } kCases[] = {
      {"C", ScreenState::QuestionEntry},  {"c", ScreenState::QuestionEntry},
      {"A", ScreenState::MainMenu},       {"a", ScreenState::MainMenu},
      {"Continue", ScreenState::Warning}, {" ", ScreenState::Warning},
      {"", ScreenState::Warning},
  };
  for (const auto& c : kCases) {
    // The file and the remembered content are reset together; otherwise the next save would
    // compare a missing file with what the previous case wrote.
    fs_.remove("SURVEY.DAT");
    context_.catalogFile = {};  // Each case a run of its own.
    ScriptedConsole console({c.reply});
    EXPECT_EQ(runWarning(console, context_), c.next) << c.reply;
    std::vector<std::string> expected = kWarningScreen;
    expected.push_back(std::string("<C>ontinue or <A>bort (C/A) >>> ") +
                       c.reply);
    EXPECT_EQ(console.screenLines(), expected);
    // Checked for each reply, A included, because the save happens before the question is asked.
    EXPECT_EQ(fs_.content("SURVEY.DAT").value_or("").substr(0, 5), "Pets,")
        << c.reply;
  }
}

TEST_F(WarningTest, RefusedAfterAFailedLoad) {
  context_.catalogRead = false;
  // The empty reply answers the notice. The C is left over on purpose: if the handler went on to
  // the warning, it would return QuestionEntry instead of MainMenu.
  ScriptedConsole console({"", "C"});
  EXPECT_EQ(runWarning(console, context_), ScreenState::MainMenu);
  EXPECT_EQ(console.transcript(),
            std::string(kCatalogNotRead) + "\npress enter to continue\n");
  EXPECT_EQ(fs_.names(), std::vector<std::string>{});

  ScriptedConsole ended({});
  EXPECT_EQ(runWarning(ended, context_), ScreenState::Exit);
}

TEST_F(WarningTest, ShowsASaveFailureFirst) {
  fs_.addFolder("SURVEY.DAT");
  // The empty reply dismisses the failure notice and A answers the warning, which is still shown
  // after it.
  ScriptedConsole console({"", "A"});
  EXPECT_EQ(runWarning(console, context_), ScreenState::MainMenu);
  EXPECT_EQ(splitLines(console.screens()[0].text),
            (std::vector<std::string>{"Cannot write SURVEY.DAT: Is a directory",
                                      "press enter to continue"}));
  EXPECT_EQ(console.screenLines()[0], "<<< WARNING >>>");
}

TEST_F(WarningTest, EachFailingStepOfTheSaveIsShown) {
  using Step = MemoryFileSystem::Step;
  for (Step step : {Step::kCreate, Step::kWrite, Step::kSync, Step::kClose,
                    Step::kRename}) {
    MemoryFileSystem fs;
    // The context borrows this pass's file system, so a failure set for one step does not carry
    // over to the next.
    context_.fileSystem = &fs;
    fs.addFile("SURVEY.DAT", "old\r\n");
    fs.failStep(step, StatusCode::kNoSpace, "No space left on device");
    ScriptedConsole console({"", "A"});
    EXPECT_EQ(runWarning(console, context_), ScreenState::MainMenu);
    EXPECT_EQ(splitLines(console.screens()[0].text),
              (std::vector<std::string>{
                  "Cannot write SURVEY.DAT: No space left on device",
                  "press enter to continue"}));
    // Whichever step fails, the old content must survive whole, and the list of names shows that
    // no partly written file stays beside it.
    EXPECT_EQ(fs.content("SURVEY.DAT"), "old\r\n");
    EXPECT_EQ(fs.names(), std::vector<std::string>{"SURVEY.DAT"});
  }
}

}  // namespace
}  // namespace survey
