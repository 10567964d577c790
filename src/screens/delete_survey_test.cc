#include "screens/delete_survey.h"

#include <functional>
#include <optional>

#include "gtest/gtest.h"
#include "screens/load_catalog.h"
#include "test_support.h"
#include "undo/snapshot_folder.h"

namespace survey {
namespace {

const char* const kPrompt =
    "Enter number of survey to delete (0 to exit delete) >>> ";

// A folder with slots 1 and 2 in use, every file of both holding text.
class DeleteSurveyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context_.catalogRead = true;
    fs_.addFolder("bull");
    context_.catalog.slot(1) = {"First", "bull\\M1.BBS", "bull\\C1.CLR", ""};
    context_.catalog.slot(2) = {"Second", "bull\\M2.BBS", "bull\\C2.CLR", ""};
    for (const char* name :
         {"bull/M1.BBS", "bull/C1.CLR", "SURVEY01.QST", "SURVEY01.USR",
          "bull/M2.BBS", "bull/C2.CLR", "SURVEY02.QST", "SURVEY02.USR"}) {
      fs_.addFile(name, "content\r\n");
    }
  }

  MemoryFileSystem fs_;
  RunContext context_{fs_};
};

TEST_F(DeleteSurveyTest, ScreenIsTheListTheNoticeAndOnePrompt) {
  ScriptedConsole console({"0"});
  EXPECT_EQ(runDeleteSurvey(console, context_), ScreenState::LoadCatalog);
  std::vector<std::string> lines = console.screenLines();
  ASSERT_EQ(lines.size(), 18u);
  EXPECT_EQ(lines[0], "You presently have the Following Surveys listed:");
  EXPECT_EQ(lines[1], "  1   First");
  EXPECT_EQ(lines[12], "");
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 13, lines.end()),
            (std::vector<std::string>{
                "When you delete a survey all related files will be made",
                "into ZERO byte files",
                "YOU May then delete all the zero byte files or save them",
                "For future surveys. ", std::string(kPrompt) + "0"}));
}

TEST_F(DeleteSurveyTest, RefusedWithoutShowingTheListAfterAFailedLoad) {
  context_.catalogRead = false;
  SurveyCatalog before = context_.catalog;
  ScriptedConsole console({"", "1"});
  EXPECT_EQ(runDeleteSurvey(console, context_), ScreenState::MainMenu);
  EXPECT_EQ(console.transcript(),
            std::string(kCatalogNotRead) + "\npress enter to continue\n");
  EXPECT_EQ(console.repliesLeft(), 1u);
  EXPECT_EQ(context_.catalog, before);
  EXPECT_EQ(fs_.names(),
            (std::vector<std::string>{"SURVEY01.QST", "SURVEY01.USR",
                                      "SURVEY02.QST", "SURVEY02.USR", "bull"}));
  EXPECT_EQ(fs_.content("SURVEY01.USR"), "content\r\n");

  ScriptedConsole ended({});
  EXPECT_EQ(runDeleteSurvey(ended, context_), ScreenState::Exit);
}

TEST_F(DeleteSurveyTest, OutOfRangeCancelsAndTouchesNothing) {
  for (const char* reply : {"0", "11", "-1", "0.4", "10.3"}) {
    ScriptedConsole console({reply});
    EXPECT_EQ(runDeleteSurvey(console, context_), ScreenState::LoadCatalog);
    EXPECT_EQ(fs_.content("bull/M1.BBS"), "content\r\n") << reply;
    EXPECT_EQ(fs_.content("SURVEY01.USR"), "content\r\n") << reply;
    EXPECT_FALSE(fs_.exists("SURVEY.DAT")) << reply;
    EXPECT_EQ(context_.catalog.slot(1).description, "First");
  }
}

TEST_F(DeleteSurveyTest, DeletionEmptiesFourFilesAndClearsTheSlot) {
  ScriptedConsole console({"1.4"});
  EXPECT_EQ(runDeleteSurvey(console, context_), ScreenState::MainMenu);
  for (const char* name :
       {"bull/M1.BBS", "bull/C1.CLR", "SURVEY01.QST", "SURVEY01.USR"}) {
    EXPECT_EQ(fs_.content(name), "") << name;
  }
  for (const char* name :
       {"bull/M2.BBS", "bull/C2.CLR", "SURVEY02.QST", "SURVEY02.USR"}) {
    EXPECT_EQ(fs_.content(name), "content\r\n") << name;
  }
  EXPECT_EQ(context_.catalog.slot(1),
            (SurveySlot{"None", " ", " ", "SURVEY01"}));
  EXPECT_EQ(context_.catalog.slot(2).description, "Second");
  std::string file = fs_.content("SURVEY.DAT").value();
  EXPECT_EQ(file.substr(0, 31), "None," + std::string(9, ' ') + " ," +
                                    std::string(12, ' ') + " \r\n");
  EXPECT_EQ(file.substr(31, 6), "Second");
}

// The reply is held as a 32-bit float: the one nearest to 0.99999999 is 1,
// which deletes survey 1, while 0.9999 stays below 1 and deletes nothing.
TEST_F(DeleteSurveyTest, ReplyIsTheNearestFloat) {
  ScriptedConsole kept({"0.9999"});
  EXPECT_EQ(runDeleteSurvey(kept, context_), ScreenState::LoadCatalog);
  EXPECT_EQ(fs_.content("SURVEY01.USR"), "content\r\n");
  ScriptedConsole console({"0.99999999"});
  EXPECT_EQ(runDeleteSurvey(console, context_), ScreenState::MainMenu);
  EXPECT_EQ(fs_.content("SURVEY01.USR"), "");
  EXPECT_EQ(context_.catalog.slot(1).description, "None");
}

TEST_F(DeleteSurveyTest, MissingFilesAreCreatedEmpty) {
  ScriptedConsole console({"9.6"});
  context_.catalog.slot(10) = {"Ten", "bull\\M10.BBS", "bull\\C10.CLR", ""};
  EXPECT_EQ(runDeleteSurvey(console, context_), ScreenState::MainMenu);
  for (const char* name :
       {"bull/M10.BBS", "bull/C10.CLR", "SURVEY10.QST", "SURVEY10.USR"}) {
    EXPECT_EQ(fs_.content(name), "") << name;
  }
}

TEST_F(DeleteSurveyTest, BlankPathsAreSkippedAndFailuresReported) {
  context_.catalog.slot(1).monoPath = " ";
  context_.catalog.slot(1).colorPath = "nofolder\\C1.CLR";
  ScriptedConsole console({"1", ""});
  EXPECT_EQ(runDeleteSurvey(console, context_), ScreenState::MainMenu);
  std::vector<std::string> lines = console.screenLines();
  EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
            (std::vector<std::string>{
                "Cannot empty nofolder\\C1.CLR: No such file or directory",
                "press enter to continue"}));
  EXPECT_EQ(fs_.content("SURVEY01.QST"), "");
  EXPECT_EQ(fs_.content("SURVEY01.USR"), "");
  EXPECT_FALSE(fs_.exists(" "));
  EXPECT_EQ(context_.catalog.slot(1).description, "None");
  EXPECT_TRUE(fs_.exists("SURVEY.DAT"));
}

TEST_F(DeleteSurveyTest, EndOfInputAtANoticeStillCompletesTheDeletion) {
  context_.catalog.slot(1).monoPath = "nofolder\\M1.BBS";
  ScriptedConsole console({"1"});
  EXPECT_EQ(runDeleteSurvey(console, context_), ScreenState::Exit);
  EXPECT_EQ(fs_.content("bull/C1.CLR"), "");
  EXPECT_EQ(fs_.content("SURVEY01.USR"), "");
  EXPECT_EQ(fs_.content("SURVEY.DAT").value_or("").substr(0, 6), "None, ");
  EXPECT_EQ(console.screen().find("press enter"),
            console.screen().rfind("press enter"));
}

// Any one of the four emptyings failing is shown as its line, with the
// snapshot that holds the file, and the other three files are still
// emptied; a failed save of the catalogue, the step's commit point, is
// shown, leaves the file as it was and empties nothing.
TEST_F(DeleteSurveyTest, EachFailingStepIsShownAndLosesNothing) {
  using Step = MemoryFileSystem::Step;
  const char* const kFiles[] = {"bull/M1.BBS", "bull/C1.CLR", "SURVEY01.QST",
                                "SURVEY01.USR"};
  const char* const kLines[] = {
      "Cannot empty bull\\M1.BBS: Input/output error",
      "Cannot empty bull\\C1.CLR: Input/output error",
      "Cannot empty SURVEY01.QST: Input/output error",
      "Cannot empty SURVEY01.USR: Input/output error",
  };
  for (int failing = 0; failing < 4; ++failing) {
    SetUp();
    fs_.failStepOf(kFiles[failing], Step::kEmpty, StatusCode::kOther,
                   "Input/output error");
    ScriptedConsole console({"1", ""});
    EXPECT_EQ(runDeleteSurvey(console, context_), ScreenState::MainMenu);
    std::vector<std::string> lines = console.screenLines();
    // The cleared record no longer names the file: the snapshot holds it.
    std::vector<unsigned> ids;
    ASSERT_TRUE(listSnapshots(fs_, ids).ok());
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(
        std::vector<std::string>(lines.end() - 2, lines.end()),
        (std::vector<std::string>{
            std::string(kLines[failing]) +
                "; survey 1 is deleted and snapshot " +
                std::to_string(ids.back()) + " holds " +
                std::string(kLines[failing])
                    .substr(13, std::string(kLines[failing]).find(':') - 13),
            "press enter to continue"}));
    for (int n = 0; n < 4; ++n) {
      EXPECT_EQ(fs_.content(kFiles[n]), n == failing ? "content\r\n" : "")
          << kFiles[n];
    }
  }
  for (Step step : {Step::kCreate, Step::kWrite, Step::kSync, Step::kClose,
                    Step::kRename}) {
    SetUp();
    fs_.addFile("SURVEY.DAT", "old\r\n");
    // A replacement is also begun, and abandoned, when SURVEY.DAT is
    // looked at first.
    fs_.failStepOf("SURVEY.DAT", step, StatusCode::kOther, "Input/output error",
                   step == Step::kCreate ? 2 : 1);
    ScriptedConsole console({"2", ""});
    EXPECT_EQ(runDeleteSurvey(console, context_), ScreenState::MainMenu);
    std::vector<std::string> lines = console.screenLines();
    // The record is the commit point: a save that fails empties nothing.
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
              (std::vector<std::string>{
                  "Cannot write SURVEY.DAT: Input/output error: nothing is "
                  "emptied",
                  "press enter to continue"}));
    EXPECT_EQ(fs_.content("SURVEY.DAT"), "old\r\n");
    EXPECT_EQ(fs_.content("SURVEY02.USR"), "content\r\n");
  }
}

// A file the deletion would empty that could not be kept and emptied now,
// or a SURVEY.DAT that could not take the cleared slot, stops the deletion
// before anything is touched: one line for each, then ENTER, and the slot
// stays. A file missing in a missing folder has nothing to lose.
TEST_F(DeleteSurveyTest, AFileThatWouldRefuseStopsTheWholeDeletion) {
  struct {
    const char* what;
    std::function<void(MemoryFileSystem&)> setUp;
    std::vector<std::string> lines;
  } kCases[] = {
      {"a question file that may not be written",
       [](MemoryFileSystem& fs) { fs.setWritable("SURVEY01.QST", false); },
       {"Cannot empty SURVEY01.QST: Permission denied: nothing is emptied"}},
      {"a user file that may not be read for the snapshot",
       [](MemoryFileSystem& fs) { fs.setReadable("SURVEY01.USR", false); },
       {"Cannot read SURVEY01.USR: Permission denied: nothing is emptied"}},
      {"both bulletins and SURVEY.DAT",
       [](MemoryFileSystem& fs) {
         fs.setWritable("bull/M1.BBS", false);
         fs.setReadable("bull/C1.CLR", false);
         fs.setWritable("SURVEY.DAT", false);
       },
       {"Cannot empty bull\\M1.BBS: Permission denied: nothing is emptied",
        "Cannot read bull\\C1.CLR: Permission denied: nothing is emptied",
        "Cannot write SURVEY.DAT: Permission denied: nothing is emptied"}},
      {"SURVEY.DAT that may not be read",
       [](MemoryFileSystem& fs) { fs.setReadable("SURVEY.DAT", false); },
       {"Cannot read SURVEY.DAT: Permission denied: nothing is emptied"}},
  };
  for (const auto& c : kCases) {
    fs_ = MemoryFileSystem();
    SetUp();
    fs_.addFile("SURVEY.DAT", emptyCatalogFile());
    c.setUp(fs_);
    ScriptedConsole console({"1", ""});
    EXPECT_EQ(runDeleteSurvey(console, context_), ScreenState::MainMenu)
        << c.what;
    std::vector<std::string> expected = c.lines;
    expected.push_back("press enter to continue");
    std::vector<std::string> lines = console.screenLines();
    EXPECT_EQ(
        std::vector<std::string>(lines.end() - expected.size(), lines.end()),
        expected)
        << c.what;
    for (const char* name :
         {"bull/M1.BBS", "bull/C1.CLR", "SURVEY01.QST", "SURVEY01.USR"}) {
      fs_.setReadable(name, true);
      EXPECT_EQ(fs_.content(name), "content\r\n") << c.what << ": " << name;
    }
    fs_.setReadable("SURVEY.DAT", true);
    EXPECT_EQ(fs_.content("SURVEY.DAT"), emptyCatalogFile()) << c.what;
    EXPECT_EQ(context_.catalog.slot(1).description, "First") << c.what;
    EXPECT_FALSE(fs_.exists("SNAPSHOT")) << c.what;
  }

  // Missing, even in a missing folder: passed over, and the deletion done.
  fs_ = MemoryFileSystem();
  SetUp();
  context_.catalog.slot(1).monoPath = "gone\\M1.BBS";
  fs_.remove("SURVEY01.USR");
  ScriptedConsole console({"1", ""});
  EXPECT_EQ(runDeleteSurvey(console, context_), ScreenState::MainMenu);
  EXPECT_EQ(console.screenLines().end()[-2],
            "Cannot empty gone\\M1.BBS: No such file or directory");
  EXPECT_EQ(fs_.content("SURVEY01.QST"), "");
  EXPECT_EQ(context_.catalog.slot(1).description, "None");
}

// The slot's own question or user file that is another protected file, by
// a link, is not emptied: its line names it as the spared bulletins' lines
// do, and the rest of the deletion goes on. The two may reach each other:
// both are the slot's own, and both are emptied.
// A file that passed the look but can no longer be read when the snapshot
// copies it (another program changed its permissions meanwhile) stops the
// deletion all the same: nothing is emptied that is not kept.
TEST_F(DeleteSurveyTest, AFileUnreadableAtTheCopyStopsTheDeletion) {
  fs_.addFile("SURVEY.DAT", emptyCatalogFile());
  // SURVEY.DAT is looked at last, by a replacement begun and dropped; the
  // snapshot opens each file after it.
  fs_.onStep(MemoryFileSystem::Step::kCreate,
             [this] { fs_.setReadable("SURVEY01.USR", false); });
  ScriptedConsole console({"1", ""});
  EXPECT_EQ(runDeleteSurvey(console, context_), ScreenState::MainMenu);
  std::vector<std::string> lines = console.screenLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2],
            "Cannot read SURVEY01.USR: Permission denied: nothing is emptied");
  fs_.setReadable("SURVEY01.USR", true);
  for (const char* name :
       {"bull/M1.BBS", "bull/C1.CLR", "SURVEY01.QST", "SURVEY01.USR"}) {
    EXPECT_EQ(fs_.content(name), "content\r\n") << name;
  }
  EXPECT_EQ(context_.catalog.slot(1).description, "First");
}

TEST_F(DeleteSurveyTest, SlotFilesThatAreOtherFilesAreSpared) {
  struct {
    const char* link;
    const char* target;
    const char* line;  // Empty: emptied as usual.
  } kCases[] = {
      {"SURVEY01.USR", "SURVEY02.QST",
       "SURVEY01.USR is the question file of survey 2: not emptied"},
      {"SURVEY01.QST", "SURVEY02.USR",
       "SURVEY01.QST is the user file of survey 2: not emptied"},
      {"SURVEY01.QST", "SURVEY.DAT",
       "SURVEY01.QST is the survey catalogue: not emptied"},
      {"SURVEY01.USR", "SURVEY01.QST", ""},
      {"SURVEY01.QST", "SURVEY01.USR", ""},
  };
  for (const auto& c : kCases) {
    SetUp();
    fs_.addFile("SURVEY.DAT", emptyCatalogFile());
    context_.catalogFile = {emptyCatalogFile(), true};
    fs_.addLink(c.link, c.target);
    if (std::string_view(c.target) != "SURVEY.DAT") {
      fs_.addFile(c.target, "content\r\n");
    }
    ScriptedConsole console({"1", ""});
    EXPECT_EQ(runDeleteSurvey(console, context_), ScreenState::MainMenu)
        << c.link;
    std::vector<std::string> lines = console.screenLines();
    if (*c.line != '\0') {
      EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
                (std::vector<std::string>{c.line, "press enter to continue"}))
          << c.link;
      EXPECT_EQ(console.repliesLeft(), 0u) << c.link;
    } else {
      EXPECT_EQ(lines.back(), std::string(kPrompt) + "1") << c.link;
    }
    const bool spared = *c.line != '\0';
    if (std::string_view(c.target) != "SURVEY.DAT") {
      EXPECT_EQ(fs_.content(c.target), spared ? "content\r\n" : "") << c.link;
    }
    for (const char* name : {"bull/M1.BBS", "bull/C1.CLR"}) {
      EXPECT_EQ(fs_.content(name), "") << c.link;
    }
    std::string other = std::string_view(c.link) == "SURVEY01.QST"
                            ? "SURVEY01.USR"
                            : "SURVEY01.QST";
    EXPECT_EQ(fs_.content(other), "") << c.link;
    EXPECT_EQ(fs_.content("SURVEY.DAT").value_or("").substr(0, 6), "None, ")
        << c.link;
  }
}

// A file that is the program's standard input, output or error, by any
// name, is never emptied, as a bulletin or as the slot's own file.
TEST_F(DeleteSurveyTest, TheProgramsOwnStreamsAreNeverEmptied) {
  fs_.addFile("replies.txt", "1\n\n");
  fs_.addFile("log.txt", "the screens so far\n");
  fs_.addFile("errors.txt", "earlier\n");
  fs_.setStandardStream(0, "replies.txt");
  fs_.setStandardStream(1, "log.txt");
  fs_.setStandardStream(2, "errors.txt");
  fs_.addLink("IN.LNK", "replies.txt");
  context_.catalog.slot(1).monoPath = "IN.LNK";
  context_.catalog.slot(1).colorPath = ".\\log.txt";
  fs_.addLink("SURVEY01.USR", "errors.txt");
  ScriptedConsole console({"1", "", "", ""});
  EXPECT_EQ(runDeleteSurvey(console, context_), ScreenState::MainMenu);
  std::vector<std::string> lines = console.screenLines();
  EXPECT_EQ(std::vector<std::string>(lines.end() - 6, lines.end()),
            (std::vector<std::string>{
                "IN.LNK is the program's standard input: not emptied",
                "press enter to continue",
                ".\\log.txt is the program's standard output: not emptied",
                "press enter to continue",
                "SURVEY01.USR is the program's standard error: not emptied",
                "press enter to continue"}));
  EXPECT_EQ(fs_.content("replies.txt"), "1\n\n");
  EXPECT_EQ(fs_.content("log.txt"), "the screens so far\n");
  EXPECT_EQ(fs_.content("errors.txt"), "earlier\n");
  EXPECT_EQ(fs_.content("SURVEY01.QST"), "");
}

// Once the input has ended at a notice, the deletion is carried through
// without writing another notice or prompt for the files after it.
TEST_F(DeleteSurveyTest, NothingIsShownAfterTheInputEndedAtANotice) {
  context_.catalog.slot(1).monoPath = "nofolder\\M1.BBS";
  context_.catalog.slot(1).colorPath = "nofolder\\C1.CLR";
  fs_.addFolder("SURVEY01.USR");
  ScriptedConsole console({"1"});
  EXPECT_EQ(runDeleteSurvey(console, context_), ScreenState::Exit);
  const std::string& text = console.transcript();
  const std::string kEnd =
      "Cannot empty nofolder\\M1.BBS: No such file or directory\n"
      "press enter to continue";
  ASSERT_GE(text.size(), kEnd.size());
  EXPECT_EQ(text.substr(text.size() - kEnd.size()), kEnd);
  EXPECT_EQ(console.endsOfInput(), 1);
  EXPECT_EQ(fs_.content("SURVEY01.QST"), "");
  EXPECT_EQ(fs_.content("SURVEY.DAT").value_or("").substr(0, 6), "None, ");
}

// A bulletin path naming the folder of the snapshots, or a snapshot in
// it, is spared with its line from the first deletion on, before the
// folder exists, as after; the rest of the deletion goes on.
TEST_F(DeleteSurveyTest, PathsIntoTheSnapshotFolderAreSpared) {
  for (bool folderExists : {false, true}) {
    SCOPED_TRACE(folderExists);
    SetUp();
    if (folderExists) fs_.addFolder("SNAPSHOT");
    context_.catalog.slot(1).monoPath = "SNAPSHOT";
    context_.catalog.slot(1).colorPath = "SNAPSHOT\\00000001.SNP";
    ScriptedConsole console({"1", "", ""});
    EXPECT_EQ(runDeleteSurvey(console, context_), ScreenState::MainMenu);
    std::vector<std::string> lines = console.screenLines();
    EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
              (std::vector<std::string>{
                  "SNAPSHOT is the folder of the snapshots: not emptied",
                  "press enter to continue",
                  "SNAPSHOT\\00000001.SNP is a snapshot: not emptied",
                  "press enter to continue"}));
    EXPECT_EQ(fs_.content("SURVEY01.QST"), "");
    EXPECT_EQ(fs_.content("SURVEY01.USR"), "");
    fs_.remove("SNAPSHOT/00000001.SNP");
    fs_.remove("SNAPSHOT");
  }
}

}  // namespace
}  // namespace survey
